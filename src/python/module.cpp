// The Python module velkor: the forms computed by the engine of velkor-gen, series data
// files read, checked and transformed by Hecke operators, handed to Python as flat
// arrays (buffer protocol) and to Sage and PARI as their own objects, with no text in
// between. Requests are checked by the command line's own functions, so that misuse
// gets the command line's messages, as Python exceptions. The kinds are those of the
// form table (series/form_descriptor.h): a form added there is a kind here, and options
// that `velkor-gen series` gains reach series() as keywords. A further subcommand gets its
// function here the same way: parse_subcommand<ItsCommand> for its options, its
// computation under run_interruptible, its result a FlatSeries or an object of
// client_objects.h.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/hecke_command.h"
#include "cli/hecke_matrix_command.h"
#include "cli/hecke_request.h"
#include "cli/level_report.h"
#include "cli/modpoly_command.h"
#include "cli/number_range.h"
#include "cli/polynomial_text.h"
#include "cli/series_command.h"
#include "cli/series_output.h"
#include "export/export_text.h"
#include "export/series_export.h"
#include "format/companion.h"
#include "format/series_file_reader.h"
#include "math/forms/form_computation.h"
#include "math/level/level_forms.h"
#include "math/hecke/hecke_matrix.h"
#include "math/modular_polynomial/modular_polynomial.h"
#include "math/products/characteristic_polynomial.h"
#include "math/products/polynomial_factoring.h"
#include "python/client_objects.h"
#include "python/flat_series.h"
#include "python/interruptible.h"
#include "series/catalogue.h"
#include "series/form_descriptor.h"
#include "util/job_runner.h"
#include "verify/description_check.h"
#include "verify/file_check.h"

namespace py = pybind11;

namespace vgen::python {
namespace {

using SharedSeries = std::shared_ptr<FlatSeries>;

// Python's exceptions, raised with the command line's messages.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

// OSError for a file that cannot be read, FileNotFoundError where it is missing.
[[noreturn]] void raise_file_error(const std::string& path, const std::string& message) {
  struct stat status {};
  const bool missing = ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
  raise(missing ? PyExc_FileNotFoundError : PyExc_OSError, message);
}

// The subcommand `velkor-gen ARGS` names, its options parsed and checked by the command
// line itself (CLI11 and the subcommand's own checks); ValueError with the command
// line's message on misuse.
template <class Command>
const Command& parse_subcommand(std::vector<std::string> args, CommandLine& line) {
  args.insert(args.begin(), "velkor-gen");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  line = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
  const auto* command = dynamic_cast<const Command*>(line.chosen);
  if (command == nullptr) {
    std::string message = err.str();
    message = message.substr(0, message.find('\n'));
    raise(PyExc_ValueError, message.empty() ? "not a request: velkor-gen " + args.at(1) : message);
  }
  return *command;
}

// "-q" and the value of a keyword argument, unless it is None.
void add_option(std::vector<std::string>& args, const char* option, const py::object& value) {
  if (value.is_none()) return;
  args.push_back(option);
  args.push_back(py::str(value));
}

// Further keyword arguments as further options of the subcommand, `name=value` as
// --name VALUE (underscores as dashes), `name=True` as the flag --name: options the
// command line gains (forms with parameters of their own) reach the module unchanged.
void add_options(std::vector<std::string>& args, const py::kwargs& options) {
  for (const auto& [key, value] : options) {
    std::string name = py::str(key);
    std::replace(name.begin(), name.end(), '_', '-');
    if (py::isinstance<py::bool_>(value)) {
      if (value.cast<bool>()) args.push_back("--" + name);
      continue;
    }
    add_option(args, ("--" + name).c_str(), py::reinterpret_borrow<py::object>(value));
  }
}

// The arguments of a subcommand: `start`, the options given (not None), the further
// keywords, and its one positional argument last, after "--" (so that it is never taken
// for an option).
std::vector<std::string> command_args(std::vector<std::string> start,
                                      std::initializer_list<std::pair<const char*, py::object>> given,
                                      const py::kwargs& further, const std::string& positional) {
  for (const auto& [option, value] : given) add_option(start, option, value);
  add_options(start, further);
  start.push_back("--");
  start.push_back(positional);
  return start;
}

// The text `velkor-gen ARGS --help` prints.
std::string command_help(std::vector<const char*> args) {
  args.insert(args.begin(), "velkor-gen");
  args.push_back("--help");
  std::ostringstream out, err;
  parse_command_line(static_cast<int>(args.size()), args.data(), out, err);
  return out.str();
}

std::string series_title(const SeriesInfo& info) {
  std::string name(kind_name(info.kind));
  if (kind_takes_d(info.kind)) name = name.substr(0, 2) + std::to_string(info.d);
  return name + " for q = " + std::to_string(info.q);
}

// ---- series(kind, q, to, d, jobs) ----

SharedSeries compute_series(const py::object& kind, const py::object& q, const py::object& to, const py::object& d,
                            const py::object& jobs, const py::kwargs& further) {
  const auto args = command_args({"series", "--quiet"}, {{"-q", q}, {"--to", to}, {"-d", d}, {"--jobs", jobs}},
                                 further, py::str(kind));
  CommandLine line;
  const SeriesOptions& options = parse_subcommand<SeriesCommand>(args, line).options;
  if (!options.at.empty() || !options.output.empty() || !options.format.empty() || !options.piece.empty() ||
      !options.combine.empty() || !options.name.empty() || !options.normalisation.empty() || options.force)
    raise(PyExc_ValueError, "series() computes the series in memory: no at, output, format, piece, combine, name, "
                            "normalisation or force");
  const ParsedSeriesRequest parsed = parse_series_request(options);
  if (!parsed.error.empty()) raise(PyExc_ValueError, parsed.error);
  const SeriesInfo info = parsed.info;
  try {
    check_form_request(info);
  } catch (const FormRequestError& e) {
    raise(PyExc_ValueError, e.what());
  }
  const unsigned threads = options.jobs;
  try {
    return run_interruptible([&] {
      SparsePolynomial terms = compute_any_form_polynomial(info, threads);
      return std::make_shared<FlatSeries>(flatten(std::move(terms), info, threads));
    });
  } catch (const std::bad_alloc&) {
    raise(PyExc_MemoryError, "out of memory computing " + series_title(info) + " through S^" +
                                 std::to_string(info.precision) + "; try a smaller N");
  } catch (const ThreadStartError& e) {
    raise(PyExc_MemoryError, "cannot compute " + series_title(info) + ": " + e.what());
  } catch (const std::overflow_error& e) {
    raise(PyExc_OverflowError, "cannot compute " + series_title(info) + ": " + e.what());
  } catch (const py::error_already_set&) {
    throw;
  } catch (const std::exception& e) {
    raise(PyExc_RuntimeError, "cannot compute " + series_title(info) + ": " + e.what());
  }
}

// ---- read(path) ----

// A name of the catalogue given alone, for a file that is not there, is looked up in
// the user's data folder.
std::string resolve_path(const std::string& path) {
  struct stat status {};
  if (path.find('/') != std::string::npos || ::stat(path.c_str(), &status) == 0 || find_entry(path) == nullptr)
    return path;
  const std::string folder = default_data_folder();
  return folder.empty() ? path : folder + "/" + path;
}

SharedSeries read_series(const std::string& given) {
  const std::string path = resolve_path(given);
  std::optional<SeriesInfo> info;
  try {
    series_file_size(path);  // first, so that a missing file is named as missing
    if (const auto note = piece_file_note(path)) raise(PyExc_ValueError, path + ": " + *note);
    info = describe_series_file(path);
  } catch (const SeriesFileError& e) {
    raise_file_error(path, e.what());
  } catch (const SeriesInfoError& e) {
    raise(PyExc_ValueError, e.what());
  }
  if (!info)
    raise(PyExc_ValueError, path + ": cannot tell what it holds: neither a catalogue name nor a companion " +
                                companion_path(path));
  try {
    return run_interruptible([&] {
      Series series = read_series_file(path, info->p);
      struct stat status {};
      if (::stat(companion_path(path).c_str(), &status) == 0)
        if (const auto contradiction = description_contradiction(*info, series))
          throw std::invalid_argument(path + ": " + *contradiction);
      return std::make_shared<FlatSeries>(flatten(std::move(series), *info));
    });
  } catch (const SeriesFileError& e) {
    raise_file_error(path, e.what());
  } catch (const SeriesLayoutError& e) {
    raise(PyExc_ValueError, path + ": not a well-formed series data file: " + e.what());
  } catch (const std::invalid_argument& e) {
    raise(PyExc_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    raise(PyExc_MemoryError, "out of memory reading " + path);
  }
}

// ---- catalogue(folder) ----

struct CatalogueFile {
  std::string name, kind, path;
  int q = 0, p = 0;
  std::optional<int> d;
  std::uint64_t extent = 0;
  bool present = false;
};

std::vector<CatalogueFile> list_catalogue(const std::optional<std::string>& given) {
  const std::string folder = given ? *given : default_data_folder();
  std::vector<CatalogueFile> files;
  for (const CatalogueEntry& entry : catalogue()) {
    CatalogueFile file;
    file.name = entry.name;
    file.kind = std::string(kind_name(entry.kind));
    file.q = entry.q;
    file.p = entry.p;
    if (kind_takes_d(entry.kind)) file.d = entry.d;
    file.extent = last_power(entry);
    if (!folder.empty()) {
      file.path = folder + "/" + entry.name;
      struct stat status {};
      file.present = ::stat(file.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }
    files.push_back(std::move(file));
  }
  return files;
}

// ---- check(path) ----

struct CheckResult {
  std::string path;
  bool ok = false;           // sound, its identity proved or (layout_only) none to prove
  bool layout_only = false;  // sound for its layout alone: no identity holds for what it is
  std::string verdict;       // "ok", "layout only" or "FAIL"
  std::string detail;        // what was proven, or the first fault
};

CheckResult check_file(const std::string& given) {
  const std::string path = resolve_path(given);
  std::ostringstream out;
  const int status = run_interruptible([&] { return run_series_file_check(path, "", "", true, out); });
  std::string line = out.str();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (status == 2) {
    const std::string prefix = "velkor-gen check: ";
    raise(PyExc_ValueError, line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
  }
  CheckResult result;
  result.path = path;
  for (const char* verdict : {"ok    ", "layout only  ", "FAIL  "}) {
    const std::string start = std::string(verdict) + path;
    if (line.rfind(start, 0) != 0) continue;
    result.verdict = std::string(verdict);
    result.verdict.erase(result.verdict.find_last_not_of(' ') + 1);
    result.detail = line.substr(start.size());
    result.detail.erase(0, result.detail.find_first_not_of(": "));
  }
  result.ok = result.verdict != "FAIL";
  result.layout_only = result.verdict == "layout only";
  return result;
}

// ---- hecke(P, f, ...) and hecke_matrix(q, k, m, P) ----

// A series of the module as a series data file with its companion in a scratch folder
// of its own (in $TMPDIR, else /tmp), removed with it: the input of hecke(P, series), which `hecke` reads as it
// reads any file (the velkor format, no text).
class ScratchSeriesFile {
 public:
  explicit ScratchSeriesFile(const FlatSeries& s) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velkor-python-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
      raise(PyExc_OSError, "cannot make a scratch folder " + folder + ": " + std::strerror(errno));
    folder_ = folder;
    path_ = folder_ + "/" + series_identifier(s.info);
    Series series;
    series.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto first = static_cast<std::ptrdiff_t>(s.offsets[i]), last = static_cast<std::ptrdiff_t>(s.offsets[i + 1]);
      series.push_back({s.powers[i], {{s.exponents.begin() + first, s.exponents.begin() + last},
                                      {s.coefficients.begin() + first, s.coefficients.begin() + last}}});
    }
    std::ostringstream unused;
    write_series_output(path_, *find_series_format("velkor"), series, s.info, unused);
  }
  ~ScratchSeriesFile() {
    std::remove(companion_path(path_).c_str());
    std::remove(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  ScratchSeriesFile(const ScratchSeriesFile&) = delete;
  ScratchSeriesFile& operator=(const ScratchSeriesFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
};

SharedSeries hecke_series(const py::object& polynomial, const py::object& given, const py::object& q,
                          const py::object& to, const py::object& weight, const py::object& type,
                          const py::kwargs& options) {
  std::optional<ScratchSeriesFile> scratch;
  if (py::isinstance<FlatSeries>(given)) {
    if (!q.is_none()) raise(PyExc_ValueError, "q names the form to compute: give a kind with it, not a Series");
    const FlatSeries& s = given.cast<const FlatSeries&>();
    if (s.info.power_offset != 0) raise(PyExc_ValueError, "a Laurent series (power offset) has no Hecke image here");
    scratch.emplace(s);
  }
  const py::object source = scratch ? py::str(scratch->path()) : given;
  const auto args = command_args(
      {"hecke"}, {{"-P", polynomial}, {"-q", q}, {"--to", to}, {"--weight", weight}, {"--type", type}}, options,
      q.is_none() ? resolve_path(py::str(source)) : std::string(py::str(source)));
  CommandLine line;
  const HeckeRequest& request = parse_subcommand<HeckeCommand>(args, line).request;
  if (request.eigen || !request.output.empty() || !request.format.empty() || !request.name.empty() || request.force)
    raise(PyExc_ValueError, "hecke() computes the image in memory: no eigen, o, format, name or force");
  if (!request.q) {
    try {
      series_file_size(request.source);
    } catch (const SeriesFileError& e) {
      raise_file_error(request.source, e.what());
    }
  }
  try {
    return run_interruptible([&] {
      HeckeImage image = hecke_image(request);
      return std::make_shared<FlatSeries>(flatten(std::move(image.series), image.info));
    });
  } catch (const HeckeRequestError& e) {
    raise(PyExc_ValueError, e.what());
  } catch (const std::overflow_error& e) {
    raise(PyExc_OverflowError, e.what());
  } catch (const std::bad_alloc&) {
    raise(PyExc_MemoryError, "out of memory applying the Hecke operator");
  }
}

// hecke_matrix(..., level="T"): the level report's analysis as the module's result.
HeckeMatrixResult level_matrix_result(const HeckeMatrixRequest& request) {
  const LevelAnalysis a = analyse_level_request(request);
  HeckeMatrixResult result;
  result.level = "T";
  result.q = request.q;
  result.p = a.decomposition.p;
  result.weight = request.weight;
  result.type = a.type;
  result.prime = a.op.atkin ? "T" : prime_text(a.op.prime);
  for (const LevelMonomial& x : a.decomposition.matrix.basis) result.level_basis.emplace_back(x.a, x.b, x.c);
  result.rows = a.decomposition.matrix.rows;
  result.charpoly = a.decomposition.charpoly;
  for (const XFactor& f : a.decomposition.factors) result.factors.push_back({f.factor, f.multiplicity});
  if (a.decomposition.old && a.decomposition.old->new_charpoly) {
    result.new_factors.emplace();
    for (const XFactor& f : a.decomposition.new_factors) result.new_factors->push_back({f.factor, f.multiplicity});
  }
  return result;
}

HeckeMatrixResult hecke_matrix_of(const py::object& q, const py::object& k, const py::object& m,
                                  const py::object& polynomial, const py::object& check, const py::object& level,
                                  bool eigenforms, const py::object& to) {
  std::vector<std::string> args{"hecke-matrix"};
  // Attached values, so that a negative type is not taken for an option.
  for (const auto& [option, value] : {std::pair{"-q", q}, {"-k", k}, {"-m", m}, {"-P", polynomial}})
    args.push_back(option + std::string(py::str(value)));
  add_option(args, "--check", check);
  add_option(args, "--level", level);
  if (eigenforms) args.push_back("--eigenforms");
  add_option(args, "--to", to);
  CommandLine line;
  HeckeMatrixRequest request = parse_subcommand<HeckeMatrixCommand>(args, line).request;
  if (request.to && !request.eigenforms) raise(PyExc_ValueError, "to gives the expansions of the eigenforms: add eigenforms=True");
  request.command_line = "velkor.hecke_matrix:";
  for (const std::string& arg : args) request.command_line += " " + arg;
  try {
    if (request.level == "T") return run_interruptible([&] { return level_matrix_result(request); });
    return run_interruptible([&] {
      HeckeMatrixResult result;
      const int q = request.q, k = request.weight;
      result.p = checked_q(q);
      result.q = q;
      const HeckePrime prime = read_prime(request.polynomial, q);
      result.prime = prime_text(prime);
      result.weight = k;
      result.type = q == 2 ? 0 : ((request.type % (q - 1)) + (q - 1)) % (q - 1);
      const auto basis = monomial_basis(q, k, result.type);
      for (const Monomial& x : basis) result.basis.emplace_back(x.a, x.b);
      if (basis.empty()) return result;
      const std::uint64_t need = hecke_matrix_input_needed(prime, k, result.type, request.check);
      const SparsePolynomial g = compute_kind(FormKind::G, q, need), h = compute_kind(FormKind::H, q, need);
      stop_if_cancelled();
      const HeckeMatrix x = hecke_matrix(g, h, prime, k, result.type, request.check);
      result.rows = x.rows;
      result.charpoly = characteristic_polynomial(x.rows, result.p, all_cores());
      const std::vector<XFactor> factors = factor_monic(result.charpoly, result.p);
      for (const XFactor& f : factors) result.factors.push_back({f.factor, f.multiplicity});
      if (!request.eigenforms) return result;
      // As hecke-matrix --eigenforms [--to N] reports them, each expansion a Series of kind eigenform.
      result.eigenforms.emplace();
      const std::string op = "T_(" + result.prime + ")";
      for (MatrixEigenspace& space : matrix_eigenforms(x.rows, factors, result.charpoly, basis, q, result.p, request.to)) {
        EigenspaceResult found;
        found.factor = space.factor;
        found.dimension = space.dimension;
        if (space.factor.size() == 2) found.eigenvalue = scale(space.factor[0], -1, result.p);
        for (MatrixEigenvector& v : space.vectors) {
          EigenvectorResult vector{std::move(v.coordinates), v.form, nullptr};
          if (v.expansion) {
            const SeriesInfo info =
                eigenform_series_info({k, result.type, op, space.eigenvalue, v.form}, request, result.p);
            vector.series = std::make_shared<FlatSeries>(flatten(std::move(*v.expansion), info, 1));
          }
          found.vectors.push_back(std::move(vector));
        }
        result.eigenforms->push_back(std::move(found));
      }
      return result;
    });
  } catch (const HeckeRequestError& e) {
    raise(PyExc_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    raise(PyExc_MemoryError, "out of memory computing the Hecke matrix");
  }
}

// ---- modpoly(q, N) ----

ModularPolynomialResult modpoly_of(const py::object& q, const py::object& level, const py::object& jobs) {
  std::vector<std::string> args{"modpoly"};
  for (const auto& [option, value] : {std::pair{"-q", q}, {"-N", level}}) args.push_back(option + std::string(py::str(value)));
  CommandLine line;
  const ModpolyRequest& request = parse_subcommand<ModpolyCommand>(args, line).request;
  std::string jobs_text = py::str(jobs);
  if (const std::string problem = whole_number("the number of jobs", 1, most_jobs)(jobs_text); !problem.empty())
    raise(PyExc_ValueError, problem);
  const auto threads = static_cast<unsigned>(std::stoul(jobs_text));
  try {
    return run_interruptible([&] {
      ModularPolynomialResult result;
      result.p = checked_q(request.q);
      result.q = request.q;
      const std::vector<std::uint8_t> n = parse_polynomial(request.level, result.q, result.p);
      if (auto why = level_problem(result.q, n)) throw HeckeRequestError("-N " + request.level + ": " + *why);
      const ModularPolynomial phi = modular_polynomial(result.q, n, threads);
      std::random_device seed;
      for (const ModularCheck& c :
           check_modular_polynomial(phi, (static_cast<std::uint64_t>(seed()) << 32) ^ seed(), phi.psi))
        result.checks.emplace_back(c.name, c.detail);
      SparseTPoly level_poly;
      for (std::size_t i = 0; i < n.size(); ++i)
        if (n[i] != 0) level_poly.push_back({static_cast<std::uint32_t>(i), n[i]});
      result.level = descending_text(level_poly);
      result.psi = phi.psi;
      result.height = phi.height();
      result.a = phi.a;
      return result;
    });
  } catch (const HeckeRequestError& e) {
    raise(PyExc_ValueError, e.what());
  } catch (const ModularLevelError& e) {
    raise(PyExc_ValueError, e.what());
  } catch (const ModularCheckFailure& e) {
    raise(PyExc_RuntimeError, std::string("a check of the computed polynomial failed: ") + e.what());
  } catch (const std::bad_alloc&) {
    raise(PyExc_MemoryError, "out of memory computing the modular polynomial");
  }
}

// ---- the Series object ----

// One of the four arrays of a series, exposed through the buffer protocol; it keeps
// the series alive.
struct SeriesArray {
  SharedSeries series;
  enum Which { Powers, Offsets, Exponents, Coefficients } which;
};

py::buffer_info array_buffer(const SeriesArray& a) {
  const FlatSeries& s = *a.series;
  auto info = [](const auto& v) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    return py::buffer_info(const_cast<T*>(v.data()), sizeof(T), py::format_descriptor<T>::format(), 1,
                           {static_cast<py::ssize_t>(v.size())}, {static_cast<py::ssize_t>(sizeof(T))}, true);
  };
  switch (a.which) {
    case SeriesArray::Powers: return info(s.powers);
    case SeriesArray::Offsets: return info(s.offsets);
    case SeriesArray::Exponents: return info(s.exponents);
    case SeriesArray::Coefficients: return info(s.coefficients);
  }
  throw std::logic_error("no such array");
}

std::size_t array_size(const SeriesArray& a) {
  const FlatSeries& s = *a.series;
  switch (a.which) {
    case SeriesArray::Powers: return s.powers.size();
    case SeriesArray::Offsets: return s.offsets.size();
    case SeriesArray::Exponents: return s.exponents.size();
    case SeriesArray::Coefficients: return s.coefficients.size();
  }
  return 0;
}

// The index of the coefficient of S^n, or size() when it is zero.
std::size_t find_power(const FlatSeries& s, long long n) {
  const long long stored = n - s.info.power_offset;
  if (stored < 0 || stored > 0xffffffffLL) return s.size();
  const auto it = std::lower_bound(s.powers.begin(), s.powers.end(), static_cast<std::uint32_t>(stored));
  return it != s.powers.end() && *it == stored ? static_cast<std::size_t>(it - s.powers.begin()) : s.size();
}

py::list term_pairs(const FlatSeries& s, std::size_t i) {
  py::list pairs;
  for (std::uint64_t k = s.offsets[i]; k < s.offsets[i + 1]; ++k)
    pairs.append(py::make_tuple(s.exponents[k], s.coefficients[k]));
  return pairs;
}

py::list series_coefficient(const FlatSeries& s, long long n, bool dense) {
  if (!s.info.whole_polynomial && n > static_cast<long long>(s.info.precision))
    raise(PyExc_ValueError, "S^" + std::to_string(n) + " lies beyond the series, which is exact through S^" +
                                std::to_string(s.info.precision));
  const std::size_t i = find_power(s, n);
  if (i == s.size()) return py::list();
  if (!dense) return term_pairs(s, i);
  py::list values(s.degree(i) + 1);
  for (std::size_t e = 0; e < values.size(); ++e) values[e] = py::int_(0);
  for (std::uint64_t k = s.offsets[i]; k < s.offsets[i + 1]; ++k) values[s.exponents[k]] = py::int_(s.coefficients[k]);
  return values;
}

struct SeriesIterator {
  SharedSeries series;
  std::size_t next = 0;
};

std::string series_repr(const FlatSeries& s) {
  std::string text = "<velkor.Series " + series_identifier(s.info);
  if (!s.info.hecke_operator.empty()) text += " " + s.info.hecke_operator + " image";
  text += ": " + std::to_string(s.size()) + " non-zero coefficients, ";
  text += s.info.whole_polynomial ? "the whole polynomial (degree " + std::to_string(s.info.precision) + ")"
                                  : "exact through S^" + std::to_string(s.info.precision);
  return text + ">";
}

}  // namespace
}  // namespace vgen::python

PYBIND11_MODULE(velkor, m) {
  using namespace vgen;
  using namespace vgen::python;
  m.doc() =
      "velkor: the coefficients of Drinfeld modular forms for F_q[T], computed by the engine of velkor-gen.\n\n"
      "The forms are series in S = u^(q-1) over F_p[T]: U, its pieces U_d and P_d, U^-1, h~, Delta~, E/u,\n"
      "g and j (see kinds()). series() computes one, read() reads a series data file, catalogue() lists\n"
      "the viewer's 44 files, check() proves a file, hecke() and hecke_matrix() apply Hecke operators.\n"
      "A Series gives its coefficients to Python (coefficient(), iteration, the raw arrays through the\n"
      "buffer protocol), to Sage (to_sage()) and to PARI (to_pari()).\n\n"
      "In Sage:\n"
      "    sage: import velkor\n"
      "    sage: h = velkor.series(\"h\", q=3, to=19683, jobs=8).to_sage()\n"
      "    sage: h.parent()\n"
      "    Power Series Ring in S over Univariate Polynomial Ring in T over Finite Field of size 3\n";
  m.attr("__version__") = VELKOR_VERSION;

  py::class_<SeriesArray>(m, "SeriesArray", py::buffer_protocol(),
                          "One array of a Series, read through the buffer protocol without a copy\n"
                          "(memoryview(a), numpy.asarray(a)); it keeps its series alive.")
      .def_buffer(&array_buffer)
      .def("__len__", &array_size);

  py::class_<SeriesIterator>(m, "SeriesIterator")
      .def("__iter__", [](SeriesIterator& it) -> SeriesIterator& { return it; })
      .def("__next__", [](SeriesIterator& it) {
        const FlatSeries& s = *it.series;
        if (it.next >= s.size()) throw py::stop_iteration();
        const std::size_t i = it.next++;
        return py::make_tuple(static_cast<long long>(s.powers[i]) + s.info.power_offset, term_pairs(s, i));
      });

  auto array = [](SeriesArray::Which which) {
    return [which](const SharedSeries& s) { return SeriesArray{s, which}; };
  };
  py::class_<FlatSeries, SharedSeries>(
      m, "Series",
      "A series in S over F_p[T], exact through S^extent (a whole polynomial U_d or P_d: all of it).\n"
      "Its non-zero coefficients, in ascending powers of S, are held in four flat arrays:\n"
      "powers (uint32; coefficient i is that of S^(powers[i] + power_offset)), offsets (uint64,\n"
      "len(powers) + 1: the T-terms of coefficient i are those from offsets[i] to offsets[i+1]),\n"
      "exponents (uint32, ascending within a coefficient) and coefficients (uint8, in 1..p-1).")
      .def_property_readonly("kind", [](const FlatSeries& s) { return std::string(kind_name(s.info.kind)); },
                             ("the form: " + kind_aliases_text()).c_str())
      .def_property_readonly("q", [](const FlatSeries& s) { return s.info.q; }, "the field size")
      .def_property_readonly("p", [](const FlatSeries& s) { return s.info.p; }, "the characteristic of F_q")
      .def_property_readonly(
          "d", [](const FlatSeries& s) -> py::object { return kind_takes_d(s.info.kind) ? py::object(py::int_(s.info.d)) : py::object(py::none()); },
          "the d of U_d and P_d, else None")
      .def_property_readonly("extent", [](const FlatSeries& s) { return s.info.precision; },
                             "N: the series is exact through S^N (a whole polynomial: its degree)")
      .def_property_readonly("whole_polynomial", [](const FlatSeries& s) { return s.info.whole_polynomial; },
                             "whether it is a whole polynomial U_d or P_d, with no O-term")
      .def_property_readonly("power_offset", [](const FlatSeries& s) { return s.info.power_offset; },
                             "the stored power n stands for S^(n + power_offset): -1 for j, from S^-1")
      .def_property_readonly(
          "normalisation",
          [](const FlatSeries& s) { return series_what(s.info); },
          "what the series is, in S: \"h~ = U^(q^2-1)\", ..., as the exports say it (f(Tz), an eigenform, "
          "a Hecke image)")
      .def_property_readonly("at_Tz", [](const FlatSeries& s) { return s.info.at_tz; },
                             "whether it is f(Tz) of the form `kind`, a form for Gamma_0(T)")
      .def_property_readonly("hecke_operator", [](const FlatSeries& s) { return s.info.hecke_operator; },
                             "\"T_(T^2 + 1)\" for the image of a Hecke operator, else empty")
      .def_property_readonly(
          "eigenform",
          [](const FlatSeries& s) -> py::object {
            if (!s.info.eigenform) return py::none();
            const EigenformInfo& f = *s.info.eigenform;
            py::dict record;
            record["operator"] = f.hecke_operator;
            record["eigenvalue"] = f.eigenvalue;
            record["combination"] = f.combination;
            record["weight"] = f.weight;
            record["type"] = f.type;
            return record;
          },
          "for kind \"eigenform\" (hecke-matrix --eigenform-output, hecke_matrix(..., eigenforms=True, to=N)): "
          "{\"operator\": \"T_(T)\", \"eigenvalue\": \"T\", \"combination\": \"g^9 h + ...\", \"weight\": 22, "
          "\"type\": 1}, the series F standing for u^type F(S); None for any other series")
      .def_property_readonly("name", [](const FlatSeries& s) { return series_identifier(s.info); },
                             "its short name, as the catalogue names it: \"h_3\", \"U2_7\", \"j_3\"")
      .def_property_readonly("source", [](const FlatSeries& s) { return s.info.source; }, "where it comes from")
      .def("coefficient", &series_coefficient, py::arg("n"), py::arg("dense") = false,
           "The coefficient of S^n, a polynomial in T over F_p: a list of (exponent, coefficient) pairs\n"
           "in ascending exponents, or with dense=True the list of all its coefficients from T^0 up to\n"
           "its degree; [] for zero. ValueError beyond the extent.")
      .def("__len__", &FlatSeries::size, "the number of non-zero coefficients")
      .def(
          "__iter__", [](const SharedSeries& s) { return SeriesIterator{s, 0}; },
          "(n, [(exponent, coefficient), ...]) for each non-zero coefficient, in ascending n")
      .def_property_readonly("powers", array(SeriesArray::Powers), "the stored powers of S (uint32)")
      .def_property_readonly("offsets", array(SeriesArray::Offsets), "where each coefficient's T-terms start (uint64)")
      .def_property_readonly("exponents", array(SeriesArray::Exponents), "the T-exponents (uint32)")
      .def_property_readonly("coefficients", array(SeriesArray::Coefficients), "the T-coefficients (uint8)")
      .def("to_sage", &to_sage, py::arg("ring") = py::none(),
           "The series as an element of Sage's power series ring in S over GF(p)[T] (a Laurent series\n"
           "ring for j), with its precision O(S^(N+1)) (a whole polynomial: none), or of `ring`, a power\n"
           "or Laurent series ring over a polynomial ring of characteristic p. Built from lists, no text.")
      .def("to_pari", &to_pari,
           "The series as a PARI t_SER in S (a variable of higher priority than T) with coefficients\n"
           "in F_p[T] (Mod(1, p) times polynomials in T), through cypari2. Built from lists, no text.")
      .def("__repr__", &series_repr);

  m.def(
      "kinds", [] {
        std::vector<std::string> names;
        for (const FormDescriptor& form : form_descriptors())
          if (form.computed) names.emplace_back(form.name);
        return names;
      },
      "The kinds series() computes, in their canonical spelling (aliases: see help(velkor.series)).");

  m.def("series", &compute_series, py::arg("kind"), py::arg("q"), py::arg("to") = py::none(),
        py::arg("d") = py::none(), py::arg("jobs") = 1,
        ("series(kind, q, to=None, d=None, jobs=1, **options) -> Series\n\n"
         "The form `kind` for F_q[T], exactly through S^to, computed as `velkor-gen series KIND -q Q\n"
         "[--to N] [-d D] [-j JOBS]` computes it. to=None: the command's default extent; d: for U_d\n"
         "and P_d (to=None: the whole polynomial). Further options of the command that say what is\n"
         "computed are given as keywords, name=value for --name VALUE. The GIL is released while it computes; Ctrl-C\n"
         "stops it (KeyboardInterrupt). ValueError for misuse, MemoryError when memory runs out.\n\n"
         "What `velkor-gen series --help` says:\n\n" + command_help({"series"})).c_str());

  m.def("read", &read_series, py::arg("path"),
        "read(path) -> Series\n\n"
        "The series of a series data file: a catalogue file known by its name (h_3, P5_2, ...; a bare\n"
        "catalogue name that is no file here is looked up in the user's data folder) or a file with\n"
        "its companion FILE.meta.json (from `velkor-gen series -o FILE`). The companion is held\n"
        "against the file. OSError (FileNotFoundError) for a file that cannot be read, ValueError for\n"
        "one that does not hold a well-formed series or whose contents are unknown.");

  py::class_<CatalogueFile>(m, "CatalogueFile", "One of the viewer's 44 series data files.")
      .def_readonly("name", &CatalogueFile::name, "its file name: \"h_3\"")
      .def_readonly("kind", &CatalogueFile::kind)
      .def_readonly("q", &CatalogueFile::q)
      .def_readonly("p", &CatalogueFile::p)
      .def_readonly("d", &CatalogueFile::d, "for U_d and P_d, else None")
      .def_readonly("extent", &CatalogueFile::extent, "the last power of S it holds")
      .def_readonly("path", &CatalogueFile::path, "where it is, or would be, in the folder")
      .def_readonly("present", &CatalogueFile::present, "whether the folder holds it")
      .def("read", [](const CatalogueFile& f) { return read_series(f.path); }, "read(self.path)")
      .def("__repr__", [](const CatalogueFile& f) {
        return "<velkor.CatalogueFile " + f.name + (f.present ? " in " : " absent from ") + f.path + ">";
      });
  m.def("catalogue", &list_catalogue, py::arg("folder") = py::none(),
        "catalogue(folder=None) -> list[CatalogueFile]\n\n"
        "The viewer's 44 files in its catalogue order, each with its kind, q, d and extent, and where\n"
        "it is in `folder` (default: the user's data folder, where velkor-gen and velkor-start put\n"
        "them: $XDG_DATA_HOME/velkor, else ~/.local/share/velkor).");

  py::class_<CheckResult>(m, "CheckResult", "The verdict of check().")
      .def_readonly("path", &CheckResult::path)
      .def_readonly("ok", &CheckResult::ok, "sound (its identity proved, or layout only)")
      .def_readonly("layout_only", &CheckResult::layout_only, "sound for its layout alone")
      .def_readonly("verdict", &CheckResult::verdict, "\"ok\", \"layout only\" or \"FAIL\"")
      .def_readonly("detail", &CheckResult::detail, "what was proven, or the first fault")
      .def("__bool__", [](const CheckResult& r) { return r.ok; })
      .def("__repr__", [](const CheckResult& r) { return "<velkor.CheckResult " + r.verdict + ": " + r.detail + ">"; });
  m.def("check", &check_file, py::arg("path"),
        ("check(path) -> CheckResult\n\n"
         "Proves one series data file as `velkor-gen check FILE` does (what it holds from its companion\n"
         "or its catalogue name): its layout, its properties and the identity of its form. The result\n"
         "says the verdict and what was proven (detail). ValueError when what the file holds cannot be\n"
         "learnt.\n\nWhat `velkor-gen check --help` says:\n\n" + command_help({"check"})).c_str());

  m.def("hecke", &hecke_series, py::arg("P"), py::arg("f"), py::arg("q") = py::none(), py::arg("to") = py::none(),
        py::arg("weight") = py::none(), py::arg("type") = py::none(),
        ("hecke(P, f, q=None, to=None, weight=None, type=None, **options) -> Series\n\n"
         "T_P f, as `velkor-gen hecke -P P SOURCE [-q Q] [--to N] [--weight K] [--type M]` computes it:\n"
         "f a series data file or a Series, or with q a kind computed to the precision T_P needs. The\n"
         "image is a Series in the normalisation of its input (hecke_operator names T_P).\n\n"
         "What `velkor-gen hecke --help` says:\n\n" + command_help({"hecke"})).c_str());

  py::class_<HeckeMatrixResult>(m, "HeckeMatrix",
                                "The matrix of T_P on M_{k,m} in the basis g^a h^b and its characteristic polynomial.\n"
                                "matrix, charpoly and factors are Sage objects when Sage is loaded, else lists:\n"
                                "polynomials in T as coefficient lists (lowest first), in X as lists of those.")
      .def_readonly("q", &HeckeMatrixResult::q)
      .def_readonly("p", &HeckeMatrixResult::p)
      .def_readonly("weight", &HeckeMatrixResult::weight)
      .def_readonly("type", &HeckeMatrixResult::type)
      .def_readonly("P", &HeckeMatrixResult::prime, "P, descending: \"T^2 + 1\"")
      .def_readonly("level", &HeckeMatrixResult::level, "\"1\" (GL2(A)) or \"T\" (Gamma_0(T))")
      .def_property_readonly(
          "basis",
          [](const HeckeMatrixResult& r) -> py::object {
            if (r.level == "T") return py::cast(r.level_basis);
            return py::cast(r.basis);
          },
          "level 1: [(a, b), ...], the monomials g^a h^b; level T: [(a, b, c), ...], Delta_T^a Delta_W^b E_T^c")
      .def_property_readonly("matrix", &matrix_object,
                             "row j: the coordinates of T_P(basis[j]), T_P(b_j) = sum_i M[j][i] b_i")
      .def_property_readonly("charpoly", &charpoly_object, "det(X - M), monic in X")
      .def_property_readonly("factors", &factors_object,
                             "its factorisation over F_p[T]: [(factor, multiplicity), ...] (Sage: a Factorization)")
      .def_property_readonly("new_factors", &new_factors_object,
                             "U_T at level T: the factors of the new part, the characteristic polynomial over X^d1 "
                             "times that of T_T on level one (d1 its dimension); None otherwise")
      .def_property_readonly(
          "eigenforms", &eigenforms_object,
          "with eigenforms=True, for each factor of factors (in its order) a dict: factor, eigenvalue (lambda for "
          "X - lambda, else None), dimension (of the eigenspace over the factor's field) and vectors, a list of "
          "dicts: coordinates (in the basis, normalised as the command prints them: coprime in F_p[T], the first "
          "monic; for a factor of degree > 1 polynomials in theta, a root of it), form (the combination of g^a h^b "
          "as text) and series (with to=N and an eigenvalue in F_p[T], the eigenform as a Series of kind "
          "\"eigenform\" through S^N, else None); None without eigenforms=True");
  py::class_<ModularPolynomialResult>(m, "ModularPolynomial",
                                      "The Drinfeld modular polynomial Phi_N(X, Y) in F_p[T][X, Y], for j = "
                                      "g^(q+1)/Delta, with the checks it passed.")
      .def_readonly("q", &ModularPolynomialResult::q)
      .def_readonly("p", &ModularPolynomialResult::p)
      .def_readonly("N", &ModularPolynomialResult::level, "N, descending: \"T^2 + 1\"")
      .def_readonly("psi", &ModularPolynomialResult::psi, "its degree in X and in Y, psi(N) = |N| + 1")
      .def_readonly("height", &ModularPolynomialResult::height, "the largest T-degree of a coefficient")
      .def_readonly("checks", &ModularPolynomialResult::checks, "[(check, detail), ...]: what was proven")
      .def_property_readonly("polynomial", &modular_polynomial_object,
                             "Phi_N: in Sage's GF(p)[T][X, Y] when Sage is loaded, else {(m, n): coefficient "
                             "list of X^m Y^n, lowest power of T first}");
  m.def("modpoly", &modpoly_of, py::arg("q"), py::arg("N"), py::arg("jobs") = 1,
        ("modpoly(q, N, jobs=1) -> ModularPolynomial\n\n"
         "Phi_N(X, Y) for q, every check run, as `velkor-gen modpoly -q Q -N N` computes it; ValueError\n"
         "for a level it refuses, RuntimeError if a check fails (never a wrong polynomial).\n\n"
         "What `velkor-gen modpoly --help` says:\n\n" + command_help({"modpoly"})).c_str());

  m.def("hecke_matrix", &hecke_matrix_of, py::arg("q"), py::arg("k"), py::arg("m"), py::arg("P"), py::arg("check") = 2,
        py::arg("level") = py::none(), py::arg("eigenforms") = false, py::arg("to") = py::none(),
        ("hecke_matrix(q, k, m, P, check=2, level=None, eigenforms=False, to=None) -> HeckeMatrix\n\n"
         "The matrix of T_P on M_{k,m} for q and its characteristic polynomial, factored over F_p[T]\n"
         "by FLINT, as `velkor-gen hecke-matrix -q Q -k K -m M -P P [--check C] [--level T]` computes\n"
         "them; with level=\"T\" on M_{k,m}(Gamma_0(T)) (P = T: U_T, with new_factors); with\n"
         "eigenforms=True also the eigenvectors (the eigenforms property), and with to=N the eigenforms\n"
         "of eigenvalues in F_p[T] as Series through S^N (--eigenforms --to N).\n\n"
         "What `velkor-gen hecke-matrix --help` says:\n\n" + command_help({"hecke-matrix"})).c_str());
}
