#include "cli/export_command.h"

#include <cerrno>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <type_traits>

#include "cli/generate_command.h"
#include "cli/output_guard.h"
#include "cli/standard_output.h"
#include "export/series_export.h"
#include "export/series_naming.h"
#include "export/series_range.h"
#include "format/companion.h"
#include "format/series_file_reader.h"
#include "io/atomic_output.h"
#include "io/file_digest.h"
#include "io/file_status.h"
#include "io/path_names.h"
#include "series/catalogue.h"
#include "series/series_info.h"
#include "verify/catalogue_check.h"
#include "verify/description_check.h"
#include "verify/file_check.h"
#include "verify/series_identities.h"
#include "verify/series_properties.h"

namespace vgen {
namespace {

// A file that cannot be exported; the message names it and the fault.
class ExportFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExportItem {
  std::string path;
  Series series;      // the file's whole series, the one copy held
  SeriesView range;   // the part exported: into `series`, which a move of the item keeps in place
  SeriesInfo info;
  Provenance provenance;
};
// The range stays valid only if the items are moved, never copied, as their vector grows.
static_assert(std::is_nothrow_move_constructible_v<ExportItem>);

// Present, a link followed to its target.
bool exists(const std::string& path) {
  const FileKind kind = file_status(path).kind;
  return kind == FileKind::Regular || kind == FileKind::Folder || kind == FileKind::Other;
}

bool is_folder(const std::string& path) { return file_status(path).kind == FileKind::Folder; }

// What the properties check proves, for the export's header.
constexpr const char* kPropertiesDetail = "constant term 1, T-degree at most n at S^n, ";

// The facts verified of a file before it is exported, from the series read from it:
// its layout always (the reader refuses anything else), and what `check` proves of it:
// for a catalogue file check DIR's verdict, with P5_q from the same folder where its
// identity needs U, and where P5_q is absent or failed check FILE's, which computes U
// itself; for a file its companion describes check FILE's. A fault ends the export;
// what could not be proved is marked "not checked" with the reason.
std::vector<Verification> verify(const std::string& path, const Series& series, const SeriesInfo& info) {
  std::vector<Verification> verified;
  verified.push_back({"layout", "holds",
                      "the file's " + std::to_string(series.size()) + " terms: powers of S and T strictly ascending, "
                      "coefficients in 1..p-1, nothing after the last record"});
  const std::string at_points = ", at random points of a large field of characteristic p";
  const CatalogueEntry* entry = exists(companion_path(path)) ? nullptr : find_entry(name_of(path));
  if (entry) {
    const FileCheck check = check_catalogue_file(series_terms(series), folder_of(path), *entry, std::random_device()());
    if (check.verdict == Verdict::Failed) throw ExportFailure("check fails: " + check.detail);
    if (check.verdict == Verdict::Ok) {
      verified.push_back({"properties", "holds", kPropertiesDetail + std::string("the catalogue's extent")});
      verified.push_back({"identity", "holds", check.detail + at_points});
      return verified;
    }
  }
  const SeriesFileCheck check = check_series(series, info);
  if (!check.ok) throw ExportFailure("check fails: " + check.detail);
  if (check.layout_only) {
    verified.push_back({"properties", "not checked", check.detail});
    verified.push_back({"identity", "not checked", hecke_image_note(info)});
    return verified;
  }
  if (info.kind == FormKind::Eigenform) {
    // Its eigen-relation, T_P of the file against lambda times it, exactly: no properties of a form of the table.
    verified.push_back({"properties", "not checked", "an eigenform has none of the properties of a form of the table"});
    verified.push_back({"identity", "holds", check.detail});
    return verified;
  }
  verified.push_back({"properties", "holds",
                      kPropertiesDetail + std::string(entry ? "the catalogue's extent" : "its companion's extent")});
  verified.push_back({"identity", check.identity_checked ? "holds" : "not checked",
                      check.detail + (check.identity_checked ? at_points : "")});
  return verified;
}

// What an export could not prove of its file, in one line for standard error: the
// checks, and why the first was not made (the export's header says the rest).
void warn_unverified(const ExportItem& item, std::ostream& err) {
  std::string checks, why;
  for (const auto& fact : item.provenance.verified) {
    if (fact.outcome == "holds") continue;
    checks += (checks.empty() ? "" : " and ") + fact.check;
    if (why.empty()) why = fact.detail;
  }
  if (!checks.empty())
    err << "velkor-gen export: warning: " << item.path << ": " << checks << " not checked (" << why
        << "); exported all the same, marked \"not checked\" in the export\n";
}

// The file read once, as a stream: its series, and the digest of the bytes it came from.
ExportItem load(const std::string& path, const ExportRequest& request) {
  std::optional<SeriesInfo> info;
  try {
    series_file_size(path);  // first, so that a missing file is named as missing
    if (const auto note = piece_file_note(path)) throw ExportFailure(path + ": " + *note);
    info = describe_series_file(path);
  } catch (const SeriesFileError& e) {
    throw ExportFailure(e.what());
  } catch (const SeriesInfoError& e) {
    throw ExportFailure(e.what());
  }
  if (!info)
    throw ExportFailure(path + ": cannot tell what it holds: neither a catalogue name nor a companion " +
                        companion_path(path));
  ExportItem item{path, {}, {}, *info, program_provenance(request.command_line)};
  Sha256 digest;
  try {
    scan_series_file(
        path, info->p, [&](const SeriesTerm& term) { item.series.push_back(term); },
        [&](std::string_view block) { digest.add(block); });
    // A catalogue file is proved by verify below; a companion is held against the file here.
    if (exists(companion_path(path)))
      if (const auto contradiction = description_contradiction(*info, item.series)) throw ExportFailure(*contradiction);
    item.provenance.verified = verify(path, item.series, item.info);
    item.range = select_range(item.series, item.info, {request.from, request.to});
    item.info.name = request.name;
    if (*parse_normalisation(request.normalisation) == Normalisation::Classical) {
      const SeriesInfo tilde = item.info;
      item.series = classical_expansion(item.range, item.info);
      item.range = item.series;
      if (request.from) item.provenance.from = classical_power(tilde, *request.from);
    }
  } catch (const SeriesFileError& e) {
    throw ExportFailure(e.what());
  } catch (const SeriesLayoutError& e) {
    throw ExportFailure(path + ": not a well-formed series data file: " + e.what());
  } catch (const ExportFailure& e) {
    throw ExportFailure(path + ": " + e.what());
  } catch (const RangeError& e) {
    throw ExportFailure(path + ": " + e.what());
  } catch (const NormalisationError& e) {
    throw ExportFailure(path + ": " + e.what());
  }
  item.provenance.source_file = path;
  item.provenance.source_sha256 = digest.hex();
  if (!item.provenance.from) item.provenance.from = request.from;
  return item;
}

// An export written over the file it reads, or over that file's companion, would
// destroy the data it came from.
// Nor a catalogue file or a companion, without --force (cli/output_guard.h).
void refuse_overwriting_sources(const std::vector<ExportItem>& items, const std::vector<std::string>& paths,
                                bool force) {
  std::vector<std::string> sources;
  for (const auto& item : items) sources.push_back(item.path);
  for (const auto& path : paths) {
    try {
      refuse_protected_output({path, sources, false, force});
    } catch (const ProtectedOutputError& e) {
      throw ExportFailure(e.what());
    } catch (const OutputError& e) {
      throw ExportFailure(e.what());
    }
  }
}

// Where each item goes: OUT itself for one file (or OUT/NAME.EXT when OUT is a
// folder), OUT/NAME.EXT for several. Two files of one name would overwrite each other.
std::vector<std::string> targets(const std::vector<ExportItem>& items, const std::string& output, ExportFormat format,
                                 bool force) {
  const bool into_folder = items.size() > 1 || is_folder(output);
  if (!into_folder) {
    refuse_overwriting_sources(items, {output}, force);
    return {output};
  }
  if (const std::string problem = prepare_output_folder(output); !problem.empty()) throw ExportFailure(problem);
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const auto& item : items) {
    const std::string name = series_identifier(item.info) + std::string(export_file_extension(format));
    if (!seen.insert(name).second)
      throw ExportFailure("two of the files would both be written as " + output + "/" + name);
    paths.push_back(output + "/" + name);
  }
  refuse_overwriting_sources(items, paths, force);
  return paths;
}

int write_to_files(const std::vector<ExportItem>& items, const ExportRequest& request, ExportFormat format,
                   std::ostream& err) {
  std::vector<std::string> paths;
  try {
    paths = targets(items, request.output, format, request.force);
  } catch (const ExportFailure& e) {
    err << "velkor-gen export: " << e.what() << "\n";
    return 1;
  }
  int status = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    try {
      AtomicFile file(paths[i]);
      write_export(file.stream(), items[i].range, items[i].info, format, items[i].provenance);
      file.commit();
    } catch (const OutputError& e) {
      err << "velkor-gen export: " << e.what() << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

Provenance program_provenance(const std::string& command_line) {
  Provenance provenance;
  provenance.program = std::string("velkor-gen ") + VELKOR_VERSION;
  provenance.commit = VELKOR_SOURCE_COMMIT;
  provenance.command = command_line;
  provenance.created = utc_now();
  return provenance;
}

CLI::App& ExportCommand::declare(CLI::App& program) {
  CLI::App* command = program.add_subcommand(
      "export",
      "write series data files for Sage, PARI/GP, Magma, JSON or CSV; a file is known by its catalogue name "
      "or by its companion FILE.meta.json");
  command->add_option("FILE", request.files, "series data files")->required();
  command->add_option("--format", request.format, "the format: " + export_format_choices())
      ->required()
      ->check(CLI::IsMember(export_format_names()));
  command->add_option("-o,--output", request.output,
                      "output file (a folder for several files: NAME.EXT each); default: standard output");
  command->add_option("--from", request.from, "only the powers of S from N1 on, N1 within the file's powers")
      ->type_name("N1");
  command->add_option("--to", request.to, "only the powers of S up to N2 (0 or more); the export's precision is then N2 where the file reaches it")
      ->type_name("N2");
  command->add_flag("--force", request.force, "let -o replace a catalogue file or a companion (never a file the command reads)");
  command->add_option("--name", request.name,
                      "the one name the script defines (one FILE only; default: the form and its "
                      "normalisation, e.g. htilde_3, or h_3 with --normalisation classical)")
      ->type_name("NAME");
  command->add_option("--normalisation,--normalization", request.normalisation,
                      normalisation_help() + "; --from and --to count powers of S")
      ->check(CLI::IsMember(normalisation_names()));
  return *command;
}

int ExportCommand::finish(const CLI::App&, const std::string& typed, std::ostream&) {
  request.command_line = typed;
  return 0;
}

int ExportCommand::run() const { return run_export(request, std::cout, std::cerr); }

int run_export(const ExportRequest& request, std::ostream& out, std::ostream& err) {
  const ExportFormat format = *parse_export_format(request.format);
  if (request.output.empty() && request.files.size() > 1 &&
      (format == ExportFormat::Json || format == ExportFormat::Csv)) {
    err << "velkor-gen export: several files in " << request.format
        << " cannot share standard output: give -o FOLDER\n";
    return 2;
  }
  if (!request.name.empty() && request.files.size() > 1) {
    err << "velkor-gen export: --name names one export: give one FILE with it\n";
    return 2;
  }
  if (const auto problem = request.name.empty() ? std::nullopt : export_name_problem(request.name)) {
    err << "velkor-gen export: " << *problem << "\n";
    return 2;
  }
  if (request.from && request.to && *request.from > *request.to) {
    err << "velkor-gen export: --from " << *request.from << " is above --to " << *request.to << "\n";
    return 2;
  }
  remove_temporaries_on_signal();
  std::vector<ExportItem> items;
  bool failed = false;
  for (const auto& path : request.files) {
    try {
      items.push_back(load(path, request));
    } catch (const ExportFailure& e) {
      err << "velkor-gen export: " << e.what() << "\n";
      failed = true;
    }
  }
  if (failed) {
    err << "velkor-gen export: nothing written\n";
    return 1;
  }
  for (const auto& item : items) warn_unverified(item, err);
  if (!request.output.empty()) return write_to_files(items, request, format, err);
  for (const auto& item : items) write_export(out, item.range, item.info, format, item.provenance);
  errno = 0;
  out.flush();
  if (!out) {
    err << "velkor-gen export: " << standard_output_error(errno).what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace vgen
