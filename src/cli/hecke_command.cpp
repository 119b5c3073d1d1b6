#include "cli/hecke_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <new>
#include <sys/stat.h>

#include "cli/hecke_request.h"
#include "cli/number_range.h"
#include "cli/output_guard.h"
#include "cli/polynomial_text.h"
#include "cli/series_output.h"
#include "export/series_naming.h"
#include "format/companion.h"
#include "format/series_file_reader.h"
#include "format/series_file_writer.h"
#include "io/atomic_output.h"
#include "math/forms/form_computation.h"
#include "math/hecke/eigen_relation.h"
#include "math/hecke/hecke_operator.h"
#include "math/level/atkin_operator.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/series_arithmetic.h"
#include "series/form_descriptor.h"
#include "series/prime_power.h"
#include "series/series_info.h"
#include "util/job_runner.h"
#include "verify/description_check.h"

namespace vgen {
namespace {

// The largest --to and --weight: the series themselves go no further.
constexpr std::int64_t most_power = static_cast<std::int64_t>(largest_form_power);

// f = u^offset F (up to sign), of weight and type; m and shift place it as u^m S^shift F.
struct FormShape {
  int weight = 0;
  int type = 0;              // mod q-1
  std::uint64_t offset = 0;  // the power of u in front of the stored series
  int m(int q) const { return q == 2 ? 0 : static_cast<int>(offset % static_cast<std::uint64_t>(q - 1)); }
  std::uint64_t shift(int q) const { return q == 2 ? offset : offset / static_cast<std::uint64_t>(q - 1); }
};

std::string form_name(FormKind kind) { return std::string(describe(kind).normalised); }

FormShape shape_of(FormKind kind, int q, const HeckeRequest& request) {
  const int top_type = q > 2 ? q - 2 : 0;
  const FormDescriptor& form = describe(kind);
  if (form.modularity == Modularity::PoleAtInfinity)
    throw HeckeRequestError(std::string(form.name) +
                       " has a pole at infinity: T_P is applied here to forms holomorphic there");
  if (form.modularity == Modularity::Holomorphic) {
    const FormShape shape{static_cast<int>(form.weight.at(q)), q == 2 ? 0 : form.type % (q - 1),
                          static_cast<std::uint64_t>(form.u_power.at(q))};
    if (request.weight && *request.weight != shape.weight)
      throw HeckeRequestError(form_name(kind) + " has weight " + std::to_string(shape.weight) + ", not " +
                         std::to_string(*request.weight));
    if (request.type && (q == 2 ? 0 : ((*request.type % (q - 1)) + (q - 1)) % (q - 1)) != shape.type)
      throw HeckeRequestError(form_name(kind) + " has type " + std::to_string(shape.type) + ", not " +
                         std::to_string(*request.type));
    return shape;
  }
  if (!request.weight || !request.type)
    throw HeckeRequestError(std::string(kind_name(kind)) +
                       " is no modular form of known weight: give --weight K and --type M to apply T_P to u^M F");
  if (*request.weight < 0) throw HeckeRequestError("--weight must be non-negative");
  if (*request.type < 0 || *request.type > top_type)
    throw HeckeRequestError("--type must lie in 0.." + std::to_string(top_type) + " for q = " + std::to_string(q));
  return {*request.weight, *request.type, static_cast<std::uint64_t>(*request.type)};
}

struct Input {
  SeriesInfo info;
  SparsePolynomial series;     // F, exact through S^info.precision, when computed for a KIND
  Series read;                 // F as read from a file (then series is empty); only its head with rows
  std::optional<HeckeInputRows> rows;  // F from a file in the dense split's rows, where they serve
  bool from_file = false;
  std::uint64_t last = 0;      // the power through which F is known (any, for a whole polynomial)
};

// The terms of F through S^last, sparse.
SparsePolynomial input_through(const Input& input, std::uint64_t last) {
  if (!input.from_file) return truncate(input.series, last);
  const auto end = std::find_if(input.read.begin(), input.read.end(), [&](const SeriesTerm& t) { return t.power > last; });
  return from_series(Series(input.read.begin(), end));
}

// U_T: level T and P = T, where the part P^k f(Pz) of T_P is what the level removes.
bool is_atkin(const HeckeRequest& request, const HeckePrime& prime) {
  return request.level == "T" && prime.coefficients == std::vector<std::uint8_t>{0, 1};
}

std::uint64_t input_needed(const HeckeRequest& request, const HeckePrime& prime, int q, int m, std::uint64_t last_out) {
  return is_atkin(request, prime) ? atkin_input_needed(q, m, last_out) : hecke_input_needed(q, prime.degree(), m, last_out);
}

std::optional<std::uint64_t> output_reach(const HeckeRequest& request, const HeckePrime& prime, int q, int m,
                                          std::uint64_t last_in) {
  if (!is_atkin(request, prime)) return hecke_output_reach(q, prime.degree(), m, last_in);
  if (atkin_input_needed(q, m, 0) > last_in) return std::nullopt;
  return atkin_output_reach(q, m, last_in);
}

std::string operator_name(const HeckeRequest& request, const HeckePrime& prime) {
  return is_atkin(request, prime) ? "U_T" : "T_(" + prime_text(prime) + ")";
}

// The shape of the input: its kind's, or the weight and type its companion names for an
// eigenform of M_{k,m}.
FormShape input_shape(const SeriesInfo& info, const HeckeRequest& request) {
  if (!info.eigenform) return shape_of(info.kind, info.q, request);
  const EigenformInfo& form = *info.eigenform;
  if ((request.weight && *request.weight != form.weight) || (request.type && *request.type != form.type))
    throw HeckeRequestError(request.source + " is an eigenform of M_{" + std::to_string(form.weight) + "," +
                            std::to_string(form.type) + "} (its companion says so): leave out --weight and --type");
  return {form.weight, form.type, static_cast<std::uint64_t>(form.type)};
}

// The last power of G (T_P f = u^m G): --to's, or as far as the input, exact through
// S^input_last, allows.
std::uint64_t last_output(const HeckeRequest& request, const HeckePrime& prime, const SeriesInfo& info,
                          std::uint64_t input_last, int m, std::uint64_t shift) {
  const int q = info.q;
  if (request.to) {
    const std::uint64_t last_out = *request.to + shift;
    const std::uint64_t need = input_needed(request, prime, q, m, last_out);
    if (!info.whole_polynomial && need > input_last + shift)
      throw HeckeRequestError(operator_name(request, prime) + " through S^" + std::to_string(*request.to) + " needs the input through S^" + std::to_string(need - shift) +
                         "; " + request.source + " is exact through S^" + std::to_string(input_last));
    return last_out;
  }
  const auto reach = output_reach(request, prime, q, m, input_last + shift);
  if (!reach || *reach < shift)
    throw HeckeRequestError(request.source + " is exact only through S^" + std::to_string(input_last) +
                       ": too short for any coefficient of " + operator_name(request, prime));
  return *reach;
}

// Where T_P of a file goes through the dense rows, read straight from the file: P, and the
// last power of the file the rest of the command reads as a series (P^k f(Pz) and the
// eigenvalue read the input that far). Nothing where the request takes another way or
// fails: it then fails as it does, once the file is read.
struct RowsPlan {
  HeckePrime prime;
  std::uint64_t head_last = 0;
  std::uint64_t rows_last = 0;  // the last power T_P reads
};

std::optional<RowsPlan> rows_plan(const HeckeRequest& request, const SeriesInfo& info) {
  try {
    HeckePrime prime = read_prime(request.polynomial, info.q);
    if (info.q > 16 || info.whole_polynomial || info.power_offset != 0 || is_atkin(request, prime) ||
        (request.level != "1" && request.level != "T"))
      return std::nullopt;
    const FormShape shape = input_shape(info, request);
    const int q = info.q, m = shape.m(q);
    const std::uint64_t shift = shape.shift(q);
    const std::uint64_t last_out = last_output(request, prime, info, info.precision, m, shift);
    std::uint64_t norm = 1;
    for (int i = 0; i < prime.degree() && norm <= last_out; ++i) norm *= static_cast<std::uint64_t>(q);
    const std::uint64_t head = request.eigen ? last_out : last_out / norm;
    const std::uint64_t need = input_needed(request, prime, q, m, last_out);
    return RowsPlan{std::move(prime), head >= shift ? head - shift : 0, need >= shift ? need - shift : 0};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The file as the plan reads it, with the checks read_input makes of a series: its head
// as a series, the whole in rows. False (the input untouched) where the rows do not serve.
bool read_rows(const HeckeRequest& request, const RowsPlan& plan, Input& input) {
  HeckeInputRows rows(plan.prime);
  // Room for 4 values a stored term (5 bytes): h~ takes about 2 with its stride, and a
  // vector that grows copies what it holds into pages that are new. Reserved pages that
  // stay untouched cost no memory.
  rows.reserve(series_file_size(request.source) / 5 * 4);
  struct stat companion_status {};
  const bool described = ::stat(companion_path(request.source).c_str(), &companion_status) == 0;
  DescriptionCheck check(input.info);
  Series head;
  scan_series_file(request.source, input.info.p, [&](const SeriesTerm& term) {
    if (described) check.add(term);  // a catalogue file, known by its name, is not checked
    if (term.power <= plan.head_last) head.push_back(term);
    if (term.power <= plan.rows_last) rows.add(term);
  });
  if (described)
    if (const auto contradiction = check.finish()) throw HeckeRequestError(request.source + ": " + *contradiction);
  if (!rows.usable()) return false;
  input.read = std::move(head);
  input.rows = std::move(rows);
  input.from_file = true;
  return true;
}

Input read_input(const HeckeRequest& request, const HeckePrime* prime_for_kind, const FormShape* shape_for_kind) {
  Input input;
  if (request.q) {
    const auto kind = parse_kind(request.source);
    if (!kind)
      throw HeckeRequestError("with -q, SOURCE names a form (" + kind_aliases_text() + "), not \"" + request.source + "\"");
    input.info.kind = *kind;
    input.info.p = checked_q(*request.q);
    input.info.q = *request.q;
    if (prime_for_kind == nullptr) return input;  // the caller learns the shape first
    if (!request.to) throw HeckeRequestError("with KIND -q Q, --to N says how far T_P of the form is wanted");
    const FormShape& shape = *shape_for_kind;
    const int q = *request.q;
    const std::uint64_t shift = shape.shift(q);
    const std::uint64_t need = input_needed(request, *prime_for_kind, q, shape.m(q), *request.to + shift);
    input.last = need >= shift ? need - shift : 0;
    input.info.precision = input.last;
    try {
      input.series = compute_kind(*kind, q, input.last);
    } catch (const std::overflow_error& e) {
      throw HeckeRequestError("the input " + operator_name(request, *prime_for_kind) + " needs, S^" + std::to_string(input.last) + ", is too large: " + e.what());
    }
    return input;
  }
  std::optional<SeriesInfo> info;
  try {
    info = describe_series_file(request.source);
  } catch (const SeriesInfoError& e) {
    throw HeckeRequestError(request.source + ": " + e.what());
  }
  if (!info) {
    try {
      read_file_bytes(request.source);
    } catch (const SeriesFileError& e) {
      throw HeckeRequestError(e.what());
    }
  }
  if (!info)
    throw HeckeRequestError(request.source + " is no catalogue file and has no companion " + companion_path(request.source) +
                       ": its q and precision are unknown");
  input.info = *info;
  input.last = info->precision;
  try {
    if (const auto plan = rows_plan(request, *info); plan && read_rows(request, *plan, input)) return input;
    Series series = read_series_file(request.source, info->p);
    struct stat companion_status {};
    if (::stat(companion_path(request.source).c_str(), &companion_status) != 0) {
      // A catalogue file, known by its name.
    } else if (const auto contradiction = description_contradiction(*info, series))
      throw HeckeRequestError(request.source + ": " + *contradiction);
    input.read = std::move(series);
    input.from_file = true;
  } catch (const HeckeRequestError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw HeckeRequestError(e.what());
  }
  input.last = info->precision;
  return input;
}

// The result of T_P f in the normalisation of the input: G / S^shift with T_P f = u^m G.
struct Image {
  SparsePolynomial series;
  std::uint64_t last = 0;
};

// The input's powers moved by `shift` in place and back, so that a long input is not copied.
void shift_powers(Input& input, std::uint64_t shift, bool up) {
  for (SparseTerm& t : input.series) t.exponent = up ? t.exponent + shift : t.exponent - shift;
  const auto by = static_cast<std::uint32_t>(shift);
  for (SeriesTerm& t : input.read) t.power = up ? t.power + by : t.power - by;
}

Image apply(Input& input, const HeckePrime& prime, const FormShape& shape, const HeckeRequest& request) {
  const int q = input.info.q, m = shape.m(q);
  const std::uint64_t shift = shape.shift(q);
  const std::uint64_t last_out = last_output(request, prime, input.info, input.last, m, shift);
  shift_powers(input, shift, true);
  SparsePolynomial g;
  try {
    if (is_atkin(request, prime))
      g = apply_atkin(input.from_file ? from_series(input.read) : input.series, q, prime.p, m, last_out);
    else if (input.rows)
      g = apply_hecke_rows(input.read, std::move(*input.rows), shift, prime, shape.weight, m, last_out, all_cores());
    else if (input.from_file)
      g = apply_hecke_series(input.read, prime, shape.weight, m, last_out, HeckeEvaluation::Automatic, all_cores());
    else
      g = apply_hecke(input.series, prime, shape.weight, m, last_out, HeckeEvaluation::Automatic, all_cores());
  } catch (...) {
    shift_powers(input, shift, false);
    throw;
  }
  shift_powers(input, shift, false);
  Image image;
  image.last = last_out - shift;
  for (SparseTerm& t : g) {
    if (t.exponent < shift) throw std::logic_error("T_P left the cusp forms");
    image.series.push_back({t.exponent - shift, std::move(t.coefficient)});
  }
  return image;
}

// Whether T_P f = lambda f through the image's last power, and lambda.
// The form's usual name in the verdict: h, Delta, g, else f.
std::string_view verdict_name(FormKind kind) {
  const FormDescriptor& form = describe(kind);
  return form.modularity == Modularity::Holomorphic ? form.symbol : "f";
}

void report_eigen(const Input& input, const Image& image, const HeckePrime& prime, const std::string& op,
                  std::ostream& out) {
  const std::string_view f_name = input.info.eigenform ? std::string_view("f") : verdict_name(input.info.kind);
  const int p = prime.p;
  const SparsePolynomial f = input_through(input, image.last);
  if (f.empty()) {
    out << "the input vanishes through S^" << image.last << ": no eigenvalue can be read\n";
    return;
  }
  const std::uint64_t first = f.front().exponent;
  const auto lambda = divide_exactly(coefficient_at(image.series, first), f.front().coefficient, p);
  const std::optional<std::uint64_t> differs =
      lambda ? eigen_difference(image.series, f, *lambda, image.last, p) : std::optional<std::uint64_t>(first);
  if (differs) {
    out << "not an eigenform: " << op << " " << f_name << " differs from lambda " << f_name << " at S^" << *differs;
    if (lambda) out << " (lambda = " << descending_text(*lambda) << " from S^" << first << ")";
    out << "\n";
    return;
  }
  const std::string power_name = as_power_of(*lambda, prime);
  out << op << " " << f_name << " = lambda " << f_name << " through S^" << image.last
      << ", lambda = " << descending_text(*lambda);
  if (!power_name.empty()) out << " = " << power_name;
  out << "\n";
}

SeriesInfo image_info(const Input& input, const Image& image, const HeckeRequest& request,
                      const std::string& operator_name) {
  SeriesInfo info = input.info;
  info.precision = image.last;
  info.whole_polynomial = false;
  info.hecke_operator = operator_name;
  info.name = request.name;
  info.program = std::string("velkor-gen ") + VELKOR_VERSION;
  info.source = request.command_line.empty() ? "velkor-gen hecke" : request.command_line;
  info.created = utc_now();
  return info;
}

// The request's input, P and T_P of the input.
struct Applied {
  Input input;
  HeckePrime prime;
  Image image;
};

Applied apply_request(const HeckeRequest& request) {
  Applied a;
  a.input = read_input(request, nullptr, nullptr);
  const int q = a.input.info.q;
  a.prime = read_prime(request.polynomial, q);
  const FormShape shape = input_shape(a.input.info, request);
  if (a.input.info.power_offset != 0) throw HeckeRequestError("a Laurent series (power offset) has no Hecke image here");
  if (request.level != "1" && request.level != "T")
    throw HeckeRequestError("--level is 1 (GL2(F_q[T])) or T (Gamma_0(T)), not " + request.level);
  const bool level_t = describe(a.input.info.kind).level_t || a.input.info.at_tz;
  if (level_t && request.level != "T")
    throw HeckeRequestError((a.input.info.at_tz ? std::string(kind_name(a.input.info.kind)) + "(Tz)"
                                                : std::string(kind_name(a.input.info.kind))) +
                            " is a form for Gamma_0(T): give --level T (T_P for P other than T, U_T for P = T)");
  if (request.q) a.input = read_input(request, &a.prime, &shape);
  a.image = apply(a.input, a.prime, shape, request);
  return a;
}

int hecke(const HeckeRequest& request, std::ostream& out) {
  const std::string format_name = !request.format.empty() ? request.format : request.output.empty() ? "text" : "velkor";
  const SeriesFormat* format = find_series_format(format_name);
  if (!format) throw HeckeRequestError("--format must be one of " + series_format_names() + ", not " + format_name);
  if (format->binary && request.output.empty())
    throw HeckeRequestError("--format " + format_name + " writes a binary file: name it with -o");
  if (!request.output.empty()) {
    std::vector<std::string> inputs;
    if (!request.q) inputs.push_back(request.source);
    refuse_protected_output({request.output, inputs, format->companion, request.force});
  }
  if (!request.name.empty()) {
    if (!format->exported)
      throw HeckeRequestError("--name names the series in an export: give --format " + export_format_choices());
    if (const auto problem = export_name_problem(request.name)) throw HeckeRequestError(*problem);
  }
  const Applied applied = apply_request(request);
  const std::string op = operator_name(request, applied.prime);
  if (request.eigen) report_eigen(applied.input, applied.image, applied.prime, op, out);
  if (!request.eigen || !request.output.empty())
    write_series_output(request.output, *format, to_series(applied.image.series),
                        image_info(applied.input, applied.image, request, op), out);
  return 0;
}

}  // namespace

CLI::App& HeckeCommand::declare(CLI::App& program) {
  CLI::App* h = program.add_subcommand(
      "hecke", "apply the Hecke operator T_P to a series: FILE (a catalogue file or one with a companion) or a form "
               "KIND computed for -q Q; the result is written in the normalisation of its input");
  h->add_option("-P", request.polynomial, "P, monic and irreducible over F_q, e.g. \"T^2 + 1\"")->required();
  h->add_option("SOURCE", request.source, "FILE, or with -q a KIND: " + kind_aliases_text() + "; h, Delta and g know their weight and type, "
                                                 "the others need --weight and --type")->required();
  h->add_option("-q", request.q,
                "compute the form SOURCE for this q, " + supported_field_sizes() + " (to the precision T_P "
                "needs)");
  h->add_option("--weight", request.weight,
                "the weight k of the series, 0 to 2^20 (forms of the catalogue know theirs)")
      ->check(whole_number("the weight", 0, most_power));
  h->add_option("--type", request.type, "the type m, 0 to q-2: the series F stands for u^m F")
      ->check(whole_number("the type", 0, (std::int64_t{1} << 30) - 2));
  h->add_option("--to", request.to,
                "last power of S of the result, 0 to 2^20 (default: as far as the input allows)")
      ->check(whole_number("the last power", 0, most_power));
  h->add_option("--level", request.level,
                "1 (the default: forms for GL2(F_q[T])) or T (forms for Gamma_0(T)): with --level T and P = T the "
                "operator is U_T f = sum_(b in F_q) f((z+b)/T), unnormalised (papers that divide by T have slopes one "
                "lower); its precision rule: input through u^(q(N-1)+1) gives U_T f through u^N, and no further "
                "(input through u^M: output through u^(floor((M-1)/q)+1)); other P act as T_P does at level one")
      ->type_name("LEVEL");
  h->add_flag("--eigen", request.eigen, "say whether T_P f = lambda f to the computed precision, and lambda");
  h->add_option("-o", request.output, "write the result to this file (default: standard output)");
  h->add_flag("--force", request.force, "let -o replace a catalogue file or a companion (never a file the command reads)");
  h->add_option("--format", request.format,
                "output format: " + series_format_names() + " (default: text, or velkor with -o)");
  h->add_option("--name", request.name,
                "the one name a sage, gp, magma, json or csv export defines (default: the operator, the form "
                "and its normalisation, e.g. T_T2p1_htilde_3)")
      ->type_name("NAME");
  return *h;
}

int HeckeCommand::finish(const CLI::App&, const std::string& typed, std::ostream&) {
  request.command_line = typed;
  return 0;
}

int HeckeCommand::run() const { return run_hecke(request, std::cout, std::cerr); }

HeckeImage hecke_image(const HeckeRequest& request) {
  Applied applied = apply_request(request);
  SeriesInfo info = image_info(applied.input, applied.image, request, operator_name(request, applied.prime));
  return {to_series(applied.image.series), std::move(info)};
}

int run_hecke(const HeckeRequest& request, std::ostream& out, std::ostream& err) {
  remove_temporaries_on_signal();
  return run_guarded([&] { return hecke(request, out); }, err);
}

}  // namespace vgen
