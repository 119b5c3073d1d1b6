#include "cli/series_command.h"

#include "cli/output_guard.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unistd.h>

#include "cli/number_range.h"
#include "cli/progress_display.h"
#include "cli/series_output.h"
#include "cli/series_estimate.h"
#include "cli/series_pieces.h"
#include "math/level/level_forms.h"
#include "cli/series_progress.h"
#include "cli/standard_output.h"
#include "export/series_naming.h"
#include "format/series_file_writer.h"
#include "format/series_text.h"
#include "io/atomic_output.h"
#include "math/forms/form_computation.h"
#include "series/catalogue.h"

namespace vgen {
namespace {

// Without --to: the catalogue's extent for its q, else S^(q^3), at most S^65536.
constexpr std::uint64_t kLargestDefaultPower = 1u << 16;

std::uint64_t default_last_power(FormKind kind, int q) {
  if (is_catalogue_q(q)) return catalogue_extent(kind, q);
  std::uint64_t last = 1;
  for (int i = 0; i < 3 && last <= kLargestDefaultPower; ++i) last *= static_cast<std::uint64_t>(q);
  return std::min(last, kLargestDefaultPower);
}

std::string kind_list() { return kind_aliases_text(); }

// The whole polynomial's degree, if it fits 64 bits without wrapping (2d log q < 62).
std::optional<std::uint64_t> whole_degree(FormKind kind, int q, int d) {
  std::uint64_t q_2d = 1;
  for (int i = 0; i < d; ++i) {
    if (q_2d > (std::uint64_t{1} << 60) / (static_cast<std::uint64_t>(q) * q)) return std::nullopt;
    q_2d *= static_cast<std::uint64_t>(q) * q;
  }
  return describe(kind).whole_degree(q, d);
}

std::string title(const SeriesInfo& info) {
  std::string name(kind_name(info.kind));
  if (kind_takes_d(info.kind)) name = name.substr(0, 2) + std::to_string(info.d);
  return name + (info.at_tz ? "(Tz)" : "") + " for q = " + std::to_string(info.q);
}

// A failure of the run whose message is complete, reported after the live line is gone.
struct ComputationFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int misuse(const SeriesStreams& streams, const std::string& message) {
  std::fprintf(streams.err, "velkor-gen series: %s\n", message.c_str());
  return 2;
}

int failure(const SeriesStreams& streams, const std::string& message) {
  std::fprintf(streams.err, "velkor-gen series: %s\n", message.c_str());
  return 1;
}

bool classical(const SeriesOptions& options) { return options.normalisation == "classical"; }

// Why --name and --normalisation do not go with the format or the form (when known:
// --combine learns it from the pieces, and write_output refuses it then), or nothing.
std::optional<std::string> presentation_problem(const SeriesOptions& options, const SeriesFormat& format,
                                                const SeriesInfo* info) {
  if (!options.name.empty()) {
    if (format.name == "velkor" || format.name == "text")
      return "--name names the series in an export: give --format " + export_format_choices();
    if (const auto problem = export_name_problem(options.name)) return problem;
  }
  if (classical(options)) {
    if (format.binary) return std::string("the velkor format holds the series in S: --normalisation classical needs "
                                          "another --format");
    if (info) return classical_problem(*info);
  }
  return std::nullopt;
}

// The series in the chosen format, into FILE (atomically, with its companion where the
// format has one) or onto standard output, streamed either way: a large series is not
// held twice, as series and as text (in the classical normalisation, the u-expansion
// is a copy).
void write_output(const SeriesOptions& options, const SeriesFormat& format, const Series& series,
                  SeriesInfo info, const SeriesStreams& streams) {
  Series expansion;
  SeriesView terms = series;
  info.name = options.name;
  if (classical(options)) {
    expansion = classical_expansion(series, info);
    terms = expansion;
  }
  if (options.output.empty())
    write_series_output(format, terms, info, streams.out);
  else
    write_series_output(options.output, format, terms, info, std::cout);
}

// The computed series in place, where the format writes it from its rows (the velkor and
// text layouts, on all jobs); else nothing, and the hand-off type is written.
std::unique_ptr<SeriesRows> rows_to_write(const SeriesOptions& options, const SeriesFormat& format,
                                          const ComputedSeries& computed, unsigned jobs) {
  if (classical(options) || !format.write_rows) return nullptr;
  std::unique_ptr<SeriesRows> rows = computed.rows(jobs);
  return writes_rows(format, *rows) ? std::move(rows) : nullptr;
}

void write_rows_output(const SeriesOptions& options, const SeriesFormat& format, const SeriesRows& rows,
                       SeriesInfo info, unsigned jobs, const SeriesStreams& streams) {
  info.name = options.name;
  if (options.output.empty())
    write_series_output(format, rows, info, jobs, streams.out);
  else
    write_series_output(options.output, format, rows, info, jobs, std::cout);
}

}  // namespace

CLI::App& SeriesCommand::declare(CLI::App& program) {
  CLI::App* series = program.add_subcommand(
      "series",
      "compute one form for any prime power q, exactly through S^N\n"
      "KIND: " + kind_list() + "\n"
      "All are series in S = u^(q-1) over F_p[T]: h is h~ = U^(q^2-1), Delta is Delta~ = U^((q^2-1)(q-1)),\n"
      "E is E/u = 1 + S U'/U, g = 1 - [1] S + ..., j is written from S^-1.");
  CLI::Option* kind =
      series->add_option("KIND", options.kind, "the form (see above); required unless --combine")->type_name("KIND");
  CLI::Option* q = series->add_option("-q,--q", options.q, "the field size, a prime power of characteristic at most 251, q <= 2^30")
                       ->type_name("Q");
  series->add_option("-d", options.d, "the degree d of U_d and P_d, 0 to 64")->type_name("D");
  series->add_option("--to", options.to,
                     "the last power N of S, inclusive, 0 to 2^20 = 1048576 (U_d and P_d: to 2^32 - 2; default: "
                     "the catalogue's extent for q <= 9, else S^(q^3), at most S^65536; U_d and P_d: the whole "
                     "polynomial)")
      ->type_name("N");
  series->add_option("--at", options.at, "print only the coefficient of S^N, in the viewer's text form; N as for --to")->type_name("N");
  series->add_option("-o,--output", options.output, "write into FILE (atomically) instead of standard output")
      ->type_name("FILE");
  series->add_option("--format", options.format,
                     "one of " + series_format_names() +
                         ": velkor is the viewer's binary file, with FILE.meta.json beside it (the default with -o), "
                         "text the viewer's export layout (the default without -o), the others those of export")
      ->type_name("FMT");
  series->add_option("--piece", options.piece,
                     "compute only piece i of k (i = 1..k; k a power of two) of h, U^-1 or Delta into -o "
                     "PIECEFILE, for a job array; join them with --combine")
      ->type_name("i/k");
  series->add_option("--combine", options.combine,
                     "write the series from all k pieces of one --piece computation, in any order, into -o FILE")
      ->type_name("PIECEFILE...");
  CLI::Option* combine = series->get_option("--combine");
  // KIND and -q are required unless --combine, which takes them from the pieces.
  series->parse_complete_callback([kind, q, combine] {
    if (combine->count() > 0) return;
    if (kind->count() == 0) throw CLI::RequiredError("KIND");
    if (q->count() == 0) throw CLI::RequiredError(q->get_name());
  });
  series->add_option("-j,--jobs", options.jobs, "threads, 1 to 1024 (default: 1)")
      ->check(whole_number("the number of jobs", 1, most_jobs));
  series->add_flag("--quiet", options.quiet, "no live progress line");
  series->add_flag("--at-Tz", options.at_tz,
                   "the form f(Tz) of the kind f (g, h, Delta, E), a form for Gamma_0(T): S(Tz) = S^q/(1+TS)^(q-1), "
                   "stored as the kind is (h(Tz) = -u(Tz) h~(S(Tz)), ...)");
  series->add_flag("--force", options.force,
                   "let -o replace a catalogue file or a companion (never a file the command reads), and start a "
                   "run onto the terminal although its bound (announced on standard error) exceeds 1 GB of output "
                   "or the machine's memory");
  series->add_option("--name", options.name,
                     "the one name a sage, gp, magma, json or csv export defines (default: the form and its "
                     "normalisation, e.g. htilde_3, or h_3 with --normalisation classical)")
      ->type_name("NAME");
  series->add_option("--normalisation,--normalization", options.normalisation,
                     normalisation_help() + "; not for the velkor format")
      ->check(CLI::IsMember(normalisation_names()));
  return *series;
}

int SeriesCommand::finish(const CLI::App&, const std::string& typed, std::ostream&) {
  options.command = typed;
  return 0;
}

int SeriesCommand::run() const { return run_series(options); }

namespace {

// Each step sets its part of info or returns the reason it cannot.

std::string parse_field(const std::string& text, SeriesInfo& info) {
  const auto q = parse_decimal(text);
  const FieldSizeFault fault = q ? field_size_fault(*q) : FieldSizeFault::NotPrimePower;
  if (fault == FieldSizeFault::TooLarge) return field_size_problem(*q);
  const int p = q ? prime_power_characteristic(*q) : 0;
  if (fault == FieldSizeFault::NotPrimePower) return "q must be a prime power (2, 3, 4, 5, 7, 8, 9, 11, 13, 16, ...), not '" + text + "'";
  info.q = static_cast<int>(*q);
  info.p = p;
  return {};
}

std::string parse_degree(const std::string& text, SeriesInfo& info) {
  if (!kind_takes_d(info.kind)) return text.empty() ? std::string() : "-d is only for U_d and P_d";
  if (text.empty()) return std::string(kind_name(info.kind)) + " needs -d D";
  const auto d = parse_decimal(text);
  if (!d || *d > 64) return "d must be a whole number from 0 to 64, not '" + text + "'";
  info.d = static_cast<int>(*d);
  return {};
}

// N from --to or --at, else the default; a truncation of U_d or P_d at or beyond its
// degree is the whole polynomial.
std::string parse_extent(const SeriesOptions& options, SeriesInfo& info) {
  if (!options.to.empty() && !options.at.empty()) return "give --to N or --at N, not both";
  const std::string& text = options.at.empty() ? options.to : options.at;
  if (info.power_offset < 0 && options.at == std::to_string(info.power_offset)) {
    info.precision = 0;  // a Laurent series (j) starts at S^power_offset
  } else if (!text.empty()) {
    const auto n = parse_decimal(text);
    if (!n) return "N must be a whole number >= 0, not '" + text + "'";
    info.precision = *n;
  } else if (kind_takes_d(info.kind)) {
    info.whole_polynomial = true;
  } else {
    info.precision = default_last_power(info.kind, info.q);
  }
  if (kind_takes_d(info.kind)) {
    const auto degree = whole_degree(info.kind, info.q, info.d);
    if (degree && (info.whole_polynomial || info.precision >= *degree)) {
      info.whole_polynomial = true;
      info.precision = *degree;
    }
  }
  return {};
}

}  // namespace

ParsedSeriesRequest parse_series_request(const SeriesOptions& options) {
  ParsedSeriesRequest r;
  SeriesInfo& info = r.info;
  const auto kind = parse_kind(options.kind);
  if (!kind) {
    r.error = "unknown kind '" + options.kind + "'; the kinds are " + kind_list();
    return r;
  }
  info = form_info(*kind, 0, 0);
  info.at_tz = options.at_tz;
  if (info.at_tz && !describe(*kind).at_tz) {
    r.error = "--at-Tz takes g, h, Delta or E (the forms for GL2(A) holomorphic at infinity, and E), not " +
              std::string(kind_name(*kind));
    return r;
  }
  r.error = parse_field(options.q, info);
  if (r.error.empty()) r.error = parse_degree(options.d, info);
  if (r.error.empty()) r.error = parse_extent(options, info);
  info.program = std::string("velkor-gen ") + VELKOR_VERSION;
  info.source = options.command;
  info.created = utc_now();
  return r;
}

namespace {

// -o onto a piece being combined, a catalogue file or a companion is refused before any work.
std::string protected_output_problem(const SeriesOptions& options, bool writes_companion) {
  if (options.output.empty()) return {};
  try {
    refuse_protected_output({options.output, options.combine, writes_companion, options.force});
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

int run_piece(const SeriesOptions& options, const SeriesInfo& info, const SeriesStreams& streams) {
  if (!options.at.empty() || !options.format.empty() || !options.name.empty() || !options.normalisation.empty())
    return misuse(streams, "--piece writes a piece file: no --at, --format, --name or --normalisation with it");
  if (options.output.empty()) return misuse(streams, "--piece needs -o PIECEFILE");
  PieceNumber number;
  try {
    check_form_request(info);
    number = parse_piece_request(options.piece, info);
  } catch (const std::invalid_argument& e) {
    return misuse(streams, e.what());
  }
  if (const std::string problem = protected_output_problem(options, true); !problem.empty())
    return failure(streams, problem);
  remove_temporaries_on_signal();
  try {
    write_series_piece(options.output, info, number, options.jobs);
  } catch (const PieceRequestError& e) {
    return misuse(streams, e.what());
  } catch (const std::bad_alloc&) {
    return failure(streams, "out of memory computing piece " + options.piece + " of " + title(info));
  } catch (const std::exception& e) {
    return failure(streams, "cannot compute piece " + options.piece + " of " + title(info) + ": " + e.what());
  }
  return 0;
}

int run_combine(const SeriesOptions& options, const SeriesStreams& streams) {
  if (!options.kind.empty() || !options.q.empty() || !options.d.empty() || !options.to.empty() ||
      !options.at.empty() || !options.piece.empty())
    return misuse(streams, "--combine takes the kind, q and N from the pieces: give only the piece files, -o and --format");
  if (options.output.empty()) return misuse(streams, "--combine needs -o FILE");
  const std::string format_name = options.format.empty() ? "velkor" : options.format;
  const SeriesFormat* format = find_series_format(format_name);
  if (!format) return misuse(streams, "unknown format '" + format_name + "'; the formats are " + series_format_names());
  if (const auto problem = presentation_problem(options, *format, nullptr)) return misuse(streams, *problem);
  SeriesInfo info;
  info.program = std::string("velkor-gen ") + VELKOR_VERSION;
  info.source = options.command;
  info.created = utc_now();
  if (const std::string problem = protected_output_problem(options, format->companion); !problem.empty())
    return failure(streams, problem);
  remove_temporaries_on_signal();
  try {
    const unsigned jobs = std::max(options.jobs, 1u);
    ComputedSeries computed = combine_piece_files(options.combine, jobs, info);
    if (const std::unique_ptr<SeriesRows> rows = rows_to_write(options, *format, computed, jobs))
      write_rows_output(options, *format, *rows, info, jobs, streams);
    else
      write_output(options, *format, computed.take_series(jobs), info, streams);
  } catch (const std::bad_alloc&) {
    return failure(streams, "out of memory combining the pieces");
  } catch (const std::exception& e) {
    return failure(streams, e.what());
  }
  return 0;
}

}  // namespace

int run_series(const SeriesOptions& options, const SeriesStreams& streams) {
  if (!options.combine.empty()) return run_combine(options, streams);
  if (options.kind.empty()) return misuse(streams, "give KIND (" + kind_list() + "), or --combine PIECEFILE...");
  if (options.q.empty()) return misuse(streams, "give -q Q, the field size");
  const ParsedSeriesRequest parsed = parse_series_request(options);
  if (!parsed.error.empty()) return misuse(streams, parsed.error);
  const SeriesInfo& info = parsed.info;
  if (!options.piece.empty() && info.at_tz) return misuse(streams, "--piece computes level-one forms: no --at-Tz with it");
  if (!options.piece.empty()) return run_piece(options, info, streams);
  const bool at = !options.at.empty();
  if (at && (!options.output.empty() || !options.format.empty() || !options.name.empty() ||
             !options.normalisation.empty()))
    return misuse(streams, "--at prints one coefficient of the series in S on standard output: no -o, --format, "
                           "--name or --normalisation with it");
  const std::string format_name = !options.format.empty() ? options.format : options.output.empty() ? "text" : "velkor";
  const SeriesFormat* format = find_series_format(format_name);
  if (!format) return misuse(streams, "unknown format '" + format_name + "'; the formats are " + series_format_names());
  if (format->binary && options.output.empty())
    return misuse(streams, "the " + format_name + " format is binary: give -o FILE (or --format text)");
  if (const auto problem = presentation_problem(options, *format, &info)) return misuse(streams, *problem);
  if (format->name == "velkor" && info.power_offset < 0)
    return misuse(streams, "the velkor format has no negative powers of S (j starts at S^-1); use --format text");
  try {
    check_form_request(info);
  } catch (const FormRequestError& e) {
    return misuse(streams, e.what());
  }
  if (const std::string problem = protected_output_problem(options, format->companion); !problem.empty())
    return failure(streams, problem);

  // A run that may write GBs or outgrow the machine is announced, and not started
  // onto a terminal unless forced.
  const SeriesSizeBound bound = series_size_bound(info, format->binary);
  const std::string notice = large_run_notice(title(info), bound, format->binary, !at, machine_memory());
  if (!notice.empty()) {
    std::fprintf(streams.err, "velkor-gen series: %s\n", notice.c_str());
    if (options.output.empty() && ProgressDisplay::is_terminal(streams.out) && !options.force)
      return misuse(streams, "not started onto a terminal: give -o FILE, or --force");
  }
  if (format->name == "velkor")
    if (const std::string layout = velkor_layout_notice(title(info), bound); !layout.empty())
      std::fprintf(streams.err, "velkor-gen series: %s\n", layout.c_str());

  remove_temporaries_on_signal();
  try {
    std::optional<SeriesProgress> progress;
    progress.emplace(title(info), !options.quiet && ProgressDisplay::is_terminal(streams.err), streams.err);
    const unsigned jobs = std::max(options.jobs, 1u);
    Series series;
    ComputedSeries computed;
    std::unique_ptr<SeriesRows> rows;  // the computed series in place, where the format writes it so
    try {
      computed = compute_any_form_computed(info, jobs, progress->report());
      // The velkor and text layouts are written from the computation's own layout, on all
      // jobs; the other formats, --at and the classical normalisation take the hand-off type.
      if (!at) rows = rows_to_write(options, *format, computed, jobs);
      if (!rows) {
        progress->stage("conversion");
        series = computed.take_series(jobs);
      }
    } catch (const std::bad_alloc&) {
      throw ComputationFailure("out of memory computing " + title(info) + " through S^" +
                               std::to_string(info.precision) + "; try a smaller N");
    } catch (const ComputationFailure&) {
      throw;
    } catch (const std::exception& e) {
      throw ComputationFailure("cannot compute " + title(info) + ": " + e.what());
    }
    // Text onto the terminal that shows the line would mix with it: the line goes first.
    if (options.output.empty() && ProgressDisplay::is_terminal(streams.out)) progress.reset();
    else progress->stage("writing");
    if (at) {
      // The power asked for, which may lie beyond the degree of a whole U_d or P_d.
      const auto n = parse_decimal(options.at);  // else the first power of a Laurent series
      const long long power = n ? static_cast<long long>(*n) : info.power_offset;
      const std::string line = coefficient_text_at(series, info, power) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), streams.out) != line.size() || std::fflush(streams.out) != 0)
        throw standard_output_error(errno);
    } else if (rows) {
      write_rows_output(options, *format, *rows, info, jobs, streams);
    } else {
      write_output(options, *format, series, info, streams);
    }
  } catch (const ComputationFailure& e) {
    return failure(streams, e.what());
  } catch (const std::bad_alloc&) {
    return failure(streams, "out of memory writing " + title(info));
  } catch (const std::exception& e) {
    return failure(streams, e.what());
  }
  return 0;
}

}  // namespace vgen
