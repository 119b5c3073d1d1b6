#include "cli/hecke_matrix_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/hecke_request.h"
#include "cli/level_report.h"
#include "cli/number_range.h"
#include "cli/output_guard.h"
#include "cli/polynomial_text.h"
#include "cli/series_output.h"
#include "io/atomic_output.h"
#include "math/hecke/hecke_matrix.h"
#include "math/hecke/slopes.h"
#include "math/products/characteristic_polynomial.h"
#include "math/products/eigenvectors.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/series_arithmetic.h"
#include "series/prime_power.h"
#include "util/job_runner.h"

namespace vgen {
namespace {

using Json = nlohmann::ordered_json;

// The ranges of -k and --check: the cost grows with the weight (the dimension is about
// k/(q^2-1), the T-degrees of the characteristic polynomial about k/2 per eigenvalue),
// most for q = 2 (docs/guide/hecke.md has the measured times), and --check 300 takes 6 s
// where 100 takes a tenth of one.
constexpr std::int64_t most_weight = 1000;
constexpr std::int64_t most_check = 100;
constexpr std::int64_t most_to = 10000;

std::string monomial_text(const Monomial& x) {
  std::string text;
  if (x.a > 0) text += x.a == 1 ? "g" : "g^" + std::to_string(x.a);
  if (x.b > 0) text += std::string(text.empty() ? "" : " ") + (x.b == 1 ? "h" : "h^" + std::to_string(x.b));
  return text.empty() ? "1" : text;
}

// c m as the matrix rows print it: "T g^9 h", "(T^22 + 2 T^4) g^5 h^3"; the coefficient
// alone times the monomial 1, the monomial alone times the coefficient 1.
std::string matrix_term(const SparseTPoly& c, const Monomial& m) {
  const std::string coefficient = descending_text(c), monomial = monomial_text(m);
  if (monomial == "1") return coefficient;
  if (coefficient == "1") return monomial;
  return (c.size() > 1 ? "(" + coefficient + ")" : coefficient) + " " + monomial;
}

// "P" -> 1, "P^28" -> 28, "" -> null: the exponent as_power_of names.
Json power_of_p(const std::string& name) {
  if (name.empty()) return nullptr;
  if (name == "P") return 1;
  return std::stoll(name.substr(2));
}

Json coefficients_json(const XPolynomial& f) {
  Json list = Json::array();
  for (const SparseTPoly& c : f) list.push_back(descending_text(c));
  return list;
}

// v as a combination of the basis: "g^9 h + (T^9 + 2 T^3) g^5 h^3"; coordinates that are
// polynomials in theta, of several terms, in parentheses.
std::string combination_text(const Eigenvector& v, const std::vector<Monomial>& basis) {
  std::string text;
  for (std::size_t j = 0; j < basis.size(); ++j) {
    std::size_t terms = 0;
    for (const SparseTPoly& c : v[j]) terms += c.empty() ? 0 : 1;
    if (terms == 0) continue;
    if (v[j].size() == 1) {
      text += (text.empty() ? "" : " + ") + matrix_term(v[j][0], basis[j]);
      continue;
    }
    std::string c = x_polynomial_text(v[j]);
    for (std::size_t at; (at = c.find('X')) != std::string::npos;) c.replace(at, 1, "theta");
    const std::string monomial = monomial_text(basis[j]);
    const bool bare = c.find(' ') == std::string::npos;
    text += (text.empty() ? "" : " + ") + (bare ? c : "(" + c + ")") + (monomial == "1" ? "" : " " + monomial);
  }
  return text.empty() ? "0" : text;
}

// Where --eigenform-output writes the expansions: the format, checked before any work.
const SeriesFormat* eigenform_format(const HeckeMatrixRequest& request) {
  if (request.eigenform_output.empty()) return nullptr;
  if (!request.to) throw HeckeRequestError("--eigenform-output writes the expansions: add --eigenforms --to N");
  const SeriesFormat* format = find_series_format(request.eigenform_format);
  if (!format)
    throw HeckeRequestError("--eigenform-format must be one of " + series_format_names() + ", not " +
                            request.eigenform_format);
  return format;
}

// The eigenform's expansion u^m F(S) written as `hecke -o` writes an image: F in the
// format, the companion naming weight, type, operator and eigenvalue.
void write_eigenform(const std::string& path, const SeriesFormat& format, const SparsePolynomial& series,
                     EigenformInfo form, const HeckeMatrixRequest& request, int p) {
  refuse_protected_output({path, {}, format.companion, false});
  const SeriesInfo info = eigenform_series_info(std::move(form), request, p);
  std::ostringstream unused;
  write_series_output(path, format, to_series(series), info, unused);
}

}  // namespace

SeriesInfo eigenform_series_info(EigenformInfo form, const HeckeMatrixRequest& request, int p) {
  SeriesInfo info = form_info(FormKind::Eigenform, request.q, p);
  info.precision = request.to.value_or(0);
  info.eigenform = std::move(form);
  info.program = std::string("velkor-gen ") + VELKOR_VERSION;
  info.source = request.command_line.empty() ? "velkor-gen hecke-matrix" : request.command_line;
  info.created = utc_now();
  return info;
}

std::vector<MatrixEigenspace> matrix_eigenforms(const PolynomialMatrix& rows, const std::vector<XFactor>& factors,
                                                const XPolynomial& charpoly, const std::vector<Monomial>& basis, int q,
                                                int p, std::optional<std::uint64_t> to) {
  SparsePolynomial g_to, h_to;
  if (to) {
    g_to = compute_kind(FormKind::G, q, *to);
    h_to = compute_kind(FormKind::H, q, *to);
  }
  std::vector<MatrixEigenspace> spaces;
  for (const auto& f : factors) {
    const Eigenspace space = eigenvectors(rows, f.factor, charpoly, p);
    MatrixEigenspace found;
    found.factor = f.factor;
    found.dimension = space.dimension;
    const bool linear = f.factor.size() == 2;
    if (linear) found.eigenvalue = descending_text(scale(f.factor[0], -1, p));
    for (const Eigenvector& v : space.vectors) {
      MatrixEigenvector vector{v, combination_text(v, basis), std::nullopt};
      if (to && linear) {
        std::vector<SparseTPoly> c;
        for (const XPolynomial& a : v) c.push_back(a[0]);
        vector.expansion = combination_series(g_to, h_to, basis, c, q, p, *to);
      }
      found.vectors.push_back(std::move(vector));
    }
    spaces.push_back(std::move(found));
  }
  return spaces;
}

namespace {

int hecke_matrix_run(const HeckeMatrixRequest& request, std::ostream& out) {
  if (request.level != "1" && request.level != "T")
    throw HeckeRequestError("--level is 1 (GL2(F_q[T])) or T (Gamma_0(T)), not " + request.level);
  if (request.level == "T") return run_level_matrix(request, out);
  const int p = checked_q(request.q);
  const int q = request.q;
  if (request.format != "text" && request.format != "json")
    throw HeckeRequestError("--format must be text or json, not " + request.format);
  const bool json = request.format == "json";
  if (request.to && !request.eigenforms) throw HeckeRequestError("--to gives the expansions of the eigenforms: add --eigenforms");
  if (!request.eigenform_output.empty() && !request.eigenforms)
    throw HeckeRequestError("--eigenform-output writes the expansions of the eigenforms: add --eigenforms --to N");
  const SeriesFormat* output_format = eigenform_format(request);
  if (request.eigenforms && request.no_factorisation)
    throw HeckeRequestError("--eigenforms needs the factorisation: leave out --no-factorisation");
  const HeckePrime prime = read_prime(request.polynomial, q);
  const SparseTPoly prime_poly = prime_polynomial(prime);
  const int type = q == 2 ? 0 : ((request.type % (q - 1)) + (q - 1)) % (q - 1);
  const auto basis = monomial_basis(q, request.weight, type);
  const std::string space = "M_{" + std::to_string(request.weight) + "," + std::to_string(type) + "}";
  const std::string op = "T_(" + prime_text(prime) + ")";
  Json report{{"format", "velkor-hecke-matrix/1"}, {"q", q}, {"p", p}, {"weight", request.weight},
                        {"type", type}, {"P", prime_text(prime)}, {"operator", op}};
  Json& basis_json = report["basis"] = Json::array();
  for (const Monomial& x : basis) basis_json.push_back(monomial_text(x));
  if (!json) out << op << " on " << space << " for q = " << q << "\n";
  if (basis.empty()) {
    if (json) {
      report["matrix"] = Json::array();
      report["characteristic_polynomial"] = {"1"};
      if (!request.no_factorisation) {
        report["factors"] = Json::array();
        report["eigenvalues"] = Json::array();
      }
      if (request.slopes) report["slopes"] = Json::array();
      out << report.dump(1) << "\n";
    } else {
      out << space << " = 0: no monomial g^a h^b has weight " << request.weight << " and type " << type << "\n";
    }
    return 0;
  }
  const std::uint64_t need = hecke_matrix_input_needed(prime, request.weight, type, request.check);
  const SparsePolynomial g = compute_kind(FormKind::G, q, need), h = compute_kind(FormKind::H, q, need);
  const HeckeMatrix x = hecke_matrix(g, h, prime, request.weight, type, request.check);
  const int m = q == 2 ? 0 : type;
  const auto u_power = [&](std::uint64_t s) { return std::to_string(static_cast<std::uint64_t>(m) + static_cast<std::uint64_t>(q - 1) * s); };
  if (!json) {
    out << "basis:";
    for (std::size_t i = 0; i < basis.size(); ++i) out << (i ? ", " : " ") << monomial_text(basis[i]);
    out << "\nimages identified by their coefficients through u^" << u_power(x.identified_through) << " (S^"
        << x.identified_through << "), compared through u^" << u_power(x.verified_through) << " (S^"
        << x.verified_through << "); g and h~ taken through S^" << need << "\n";
    for (std::size_t j = 0; j < basis.size(); ++j) {
      out << op << "(" << monomial_text(basis[j]) << ") =";
      bool any = false;
      for (std::size_t i = 0; i < basis.size(); ++i) {
        if (x.rows[j][i].empty()) continue;
        out << (any ? " + " : " ") << matrix_term(x.rows[j][i], basis[i]);
        any = true;
      }
      out << (any ? "" : " 0") << "\n";
    }
  }
  report["identified_through"] = x.identified_through;
  report["verified_through"] = x.verified_through;
  report["input_through"] = need;
  Json& rows = report["matrix"] = Json::array();
  for (const auto& row : x.rows) {
    Json entries = Json::array();
    for (const SparseTPoly& c : row) entries.push_back(descending_text(c));
    rows.push_back(entries);
  }
  const XPolynomial charpoly = characteristic_polynomial(x.rows, p, all_cores());
  report["characteristic_polynomial"] = coefficients_json(charpoly);
  report["degree_bound"] = characteristic_degree_bound(x.rows);
  if (!json) out << "characteristic polynomial: " << x_polynomial_text(charpoly) << "\n";
  const auto factors = !request.no_factorisation ? factor_monic(charpoly, p) : std::vector<XFactor>{};
  if (!json && !request.no_factorisation) {
    out << "factorisation over F_" << p << "[T]:";
    for (const auto& f : factors) {
      out << " (" << x_polynomial_text(f.factor) << ")";
      if (f.multiplicity > 1) out << "^" << f.multiplicity;
    }
    out << "\neigenvalues in F_" << p << "[T]:";
  }
  if (!request.no_factorisation) {
    Json& factor_list = report["factors"] = Json::array();
    Json& eigenvalue_list = report["eigenvalues"] = Json::array();
    bool any = false;
    for (const auto& f : factors) {
      Json entry{{"coefficients", coefficients_json(f.factor)}, {"text", x_polynomial_text(f.factor)},
                 {"multiplicity", f.multiplicity}};
      if (request.slopes) entry["slopes"] = slopes_json(newton_slopes(f.factor, prime_poly, p));
      factor_list.push_back(entry);
      if (f.factor.size() != 2) continue;
      const SparseTPoly lambda = scale(f.factor[0], -1, p);
      const std::string name = as_power_of(lambda, prime);
      eigenvalue_list.push_back({{"value", descending_text(lambda)}, {"power_of_P", power_of_p(name)},
                                 {"multiplicity", f.multiplicity}});
      if (json) continue;
      out << (any ? ", " : " ") << descending_text(lambda);
      if (!name.empty()) out << " = " << name;
      if (f.multiplicity > 1) out << " (multiplicity " << f.multiplicity << ")";
      any = true;
    }
    if (!json) out << (any ? "" : " none") << "\n";
  }
  if (request.eigenforms) {
    Json& list = report["eigenforms"] = Json::array();
    if (!json) out << "eigenforms (coordinates coprime in F_" << p << "[T], the first monic):\n";
    int written = 0;
    for (const MatrixEigenspace& space : matrix_eigenforms(x.rows, factors, charpoly, basis, q, p, request.to)) {
      const bool linear = space.factor.size() == 2;
      const std::string& lambda = space.eigenvalue;
      Json entry{{"factor", x_polynomial_text(space.factor)}, {"dimension", space.dimension}};
      if (!linear) entry["root"] = "theta";
      Json& vectors = entry["vectors"] = Json::array();
      for (const MatrixEigenvector& v : space.vectors) {
        Json coordinates = Json::array();
        for (const XPolynomial& c : v.coordinates)
          coordinates.push_back(linear ? Json(descending_text(c[0])) : coefficients_json(c));
        Json vector{{"coordinates", coordinates}, {"form", v.form}};
        if (!json) {
          out << "  " << (linear ? "eigenvalue " + lambda : "eigenvalue theta, a root of " + x_polynomial_text(space.factor))
              << ": " << v.form << "\n";
        }
        if (v.expansion) {
          Json& expansion = vector["expansion"] = Json::array();
          if (!json) out << "    its expansion u^" << m << " F(S), the non-zero coefficients of F through S^" << *request.to << ":\n";
          for (const SparseTerm& t : *v.expansion) {
            expansion.push_back({{"S", t.exponent}, {"coefficient", descending_text(t.coefficient)}});
            if (!json) out << "    S^" << t.exponent << ": " << descending_text(t.coefficient) << "\n";
          }
          if (output_format) {
            const std::string path = request.eigenform_output + "." + std::to_string(++written);
            write_eigenform(path, *output_format, *v.expansion, {request.weight, type, op, lambda, v.form}, request, p);
            vector["file"] = path;
            if (!json) out << "    written to " << path << " (" << output_format->name << ")\n";
          }
        }
        vectors.push_back(vector);
      }
      if (!json && space.dimension > static_cast<int>(space.vectors.size()))
        out << "  (an eigenspace of dimension " << space.dimension << " over the field of " << x_polynomial_text(space.factor)
            << "; one vector shown)\n";
      list.push_back(entry);
    }
  }
  if (request.slopes) {
    const std::vector<NewtonSlope> slopes = newton_slopes(charpoly, prime_poly, p);
    report["slopes"] = slopes_json(slopes);
    const std::string name = prime_text(prime);
    if (!json)
      out << "slopes of the eigenvalues (" << (name.find(' ') == std::string::npos ? name : "(" + name + ")")
          << "-adic valuations, Newton polygon): " << slopes_text(slopes) << "\n";
  }
  if (json) out << report.dump(1) << "\n";
  return 0;
}

}  // namespace


CLI::App& HeckeMatrixCommand::declare(CLI::App& program) {
  CLI::App* x = program.add_subcommand("hecke-matrix",
                                       "the matrix of T_P on M_{k,m} in the basis g^a h^b, its characteristic "
                                       "polynomial, factorisation and eigenvalues");
  x->add_option("-q", request.q, "q, " + supported_field_sizes())->required();
  x->add_option("-k", request.weight,
                "the weight k, 0 to " + std::to_string(most_weight) + " (" + std::to_string(most_level_weight) +
                    " with --level T)")
      ->required()
      ->check(whole_number("the weight", 0, most_weight));
  x->add_option("-m", request.type, "the type m, any whole number (taken mod q-1)")->required();
  x->add_option("-P", request.polynomial, "P, monic and irreducible over F_q")->required();
  x->add_option("--check", request.check,
                "further powers of S through which the images are compared, 0 to " + std::to_string(most_check) +
                    " (default 2)")
      ->check(whole_number("the number of further powers", 0, most_check));
  x->add_option("--level", request.level,
                "1 (the default: M_{k,m} for GL2(F_q[T]), basis g^a h^b) or T (M_{k,m}(Gamma_0(T)), basis "
                "Delta_W^b E_T^c, Delta_T^a E_T^c, odd q): P = T gives the Atkin operator U_T f = sum_(b in F_q) "
                "f((z+b)/T), not divided by T, with the old part (f(z), f(Tz) for f of level one) and the new part")
      ->type_name("LEVEL");
  x->add_flag("--slopes", request.slopes,
              "also the P-adic valuations of the eigenvalues, with multiplicities, from the Newton polygon of the "
              "characteristic polynomial");
  x->add_flag("--eigenforms", request.eigenforms,
              "also the eigenvectors in the basis, for every irreducible factor (over its field for a degree > 1)");
  x->add_option("--to", request.to,
                "with --eigenforms, the expansions of the eigenforms of eigenvalues in F_p[T] through S^N, 0 to " +
                    std::to_string(most_to))
      ->check(whole_number("the last power", 0, most_to));
  x->add_flag("--no-factorisation", request.no_factorisation,
              "leave out the factorisation and the eigenvalues (the longest part at large weights; --slopes "
              "needs only the characteristic polynomial)");
  x->add_option("--format", request.format, "the report: text or json (default text)");
  x->add_option("--eigenform-output", request.eigenform_output,
                "with --eigenforms --to N, write each eigenform of an eigenvalue in F_p[T] through S^N to PREFIX.1, "
                "PREFIX.2, ... (in the report's order) as `hecke -o` writes an image, with a companion naming "
                "weight, type, T_P and the eigenvalue")
      ->type_name("PREFIX");
  x->add_option("--eigenform-format", request.eigenform_format,
                "the format of those files: " + series_format_names() + " (default velkor)");
  return *x;
}

int HeckeMatrixCommand::finish(const CLI::App&, const std::string& typed, std::ostream&) {
  request.command_line = typed;
  return 0;
}

int HeckeMatrixCommand::run() const { return run_hecke_matrix(request, std::cout, std::cerr); }

int run_hecke_matrix(const HeckeMatrixRequest& request, std::ostream& out, std::ostream& err) {
  remove_temporaries_on_signal();
  return run_guarded([&] { return hecke_matrix_run(request, out); }, err);
}

}  // namespace vgen
