#include "cli/level_report.h"

#include "cli/hecke_request.h"
#include "cli/polynomial_text.h"
#include "math/hecke/slopes.h"
#include "util/job_runner.h"

namespace vgen {
namespace {

std::string power_text(const char* base, int e) {
  if (e == 0) return "";
  return e == 1 ? std::string(base) : std::string(base) + "^" + std::to_string(e);
}

std::string factors_text(const std::vector<XFactor>& factors) {
  std::string text;
  for (const auto& f : factors) {
    text += " (" + x_polynomial_text(f.factor) + ")";
    if (f.multiplicity > 1) text += "^" + std::to_string(f.multiplicity);
  }
  return text.empty() ? " 1" : text;
}

// As the level-one report writes them: the polynomial in descending powers of T, "2 T^3 + 1".
nlohmann::ordered_json polynomial_json(const SparseTPoly& c) { return descending_text(c); }

nlohmann::ordered_json x_polynomial_json(const XPolynomial& f) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const SparseTPoly& c : f) j.push_back(polynomial_json(c));
  return j;
}

nlohmann::ordered_json factors_json(const std::vector<XFactor>& factors) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& f : factors)
    j.push_back({{"coefficients", x_polynomial_json(f.factor)}, {"text", x_polynomial_text(f.factor)},
                 {"multiplicity", f.multiplicity}});
  return j;
}

// The eigenvalues in F_p[T]: the roots of the linear factors.
std::string eigenvalues_text(const std::vector<XFactor>& factors, int p) {
  std::string text;
  for (const auto& f : factors) {
    if (f.factor.size() != 2) continue;
    text += (text.empty() ? " " : ", ") + descending_text(scale(f.factor[0], -1, p));
    if (f.multiplicity > 1) text += " (multiplicity " + std::to_string(f.multiplicity) + ")";
  }
  return text.empty() ? " none" : text;
}

std::string u_power(int q, int m, std::uint64_t s) {
  return "u^" + std::to_string(static_cast<std::uint64_t>(m) + static_cast<std::uint64_t>(q - 1) * s) + " (S^" +
         std::to_string(s) + ")";
}

SparseTPoly prime_of(const LevelOperator& op) { return op.atkin ? SparseTPoly{{1, 1}} : prime_polynomial(op.prime); }

}  // namespace

std::string slopes_text(const std::vector<NewtonSlope>& slopes, bool short_multiplicity) {
  std::string text;
  for (const NewtonSlope& s : slopes) {
    text += (text.empty() ? "" : ", ") + slope_text(s);
    if (s.multiplicity > 1)
      text += (short_multiplicity ? " (x" : " (multiplicity ") + std::to_string(s.multiplicity) + ")";
  }
  return text.empty() ? (short_multiplicity ? "-" : "none") : text;
}

nlohmann::ordered_json slopes_json(const std::vector<NewtonSlope>& slopes) {
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  for (const NewtonSlope& s : slopes) {
    Json entry{{"valuation", slope_text(s)}, {"multiplicity", s.multiplicity}};
    entry["numerator"] = s.infinite ? Json(nullptr) : Json(s.numerator);
    entry["denominator"] = s.infinite ? Json(nullptr) : Json(s.denominator);
    list.push_back(entry);
  }
  return list;
}

const char* const atkin_normalisation =
    "U_T f(z) = sum_{b in F_q} f((z+b)/T), not divided by T (papers that divide by T have every slope one lower)";

std::string level_monomial_text(const LevelMonomial& x) {
  std::string text = power_text("Delta_T", x.a);
  const std::string w = power_text("Delta_W", x.b), e = power_text("E_T", x.c);
  if (!w.empty()) text += (text.empty() ? "" : " ") + w;
  if (!e.empty()) text += (text.empty() ? "" : " ") + e;
  return text.empty() ? "1" : text;
}

std::string level_operator_text(const LevelOperator& op) {
  return op.atkin ? "U_T" : "T_(" + prime_text(op.prime) + ")";
}

void write_level_report(const LevelDecomposition& s, const LevelOperator& op, int q, int k, int m, std::uint64_t need,
                        bool slopes, std::ostream& out) {
  const std::string space = "M_{" + std::to_string(k) + "," + std::to_string(m) + "}(Gamma_0(T))";
  const std::string name = level_operator_text(op);
  const LevelMatrix& x = s.matrix;
  out << name << " on " << space << " for q = " << q << "\n";
  if (op.atkin) out << "normalisation: " << atkin_normalisation << "\n";
  out << "dimension: " << x.basis.size() << ", the monomials Delta_W^b E_T^c, Delta_T^a E_T^c (a >= 1) of the weight and "
      << "type (Dalal and Kumar, Theorem 4.4, q odd); the count 1 + (k - 2m)/(q-1) gives " << s.dimension_formula
      << (s.dimension_formula == x.basis.size() ? " (agrees)" : " (DISAGREES)") << "\n";
  out << "dimension without the structure theorem: " << s.dimension_bound
      << ": a non-zero form of the space has order at most k at infinity (its norm to level one has weight k(q+1)), "
         "which leaves " << s.dimension_bound << " orders o = m mod (q-1) in 0..k for a basis in echelon form; the basis "
         "series start at all of them with coefficient 1 (checked)\n";
  if (x.basis.empty()) {
    out << space << " = 0\n";
    return;
  }
  out << "basis (order at infinity in u):";
  for (std::size_t i = 0; i < x.basis.size(); ++i)
    out << (i ? ", " : " ") << level_monomial_text(x.basis[i]) << " (" << order_at_infinity(q, x.basis[i]) << ")";
  out << "\nimages identified by their coefficients through " << u_power(q, m, x.identified_through)
      << ", the largest order in the basis (the orders are distinct and every leading coefficient is 1); compared "
         "through "
      << u_power(q, m, x.verified_through) << "; the generators taken through S^" << need << "\n";
  for (std::size_t j = 0; j < x.basis.size(); ++j) {
    out << name << "(" << level_monomial_text(x.basis[j]) << ") =";
    bool any = false;
    for (std::size_t i = 0; i < x.basis.size(); ++i) {
      const SparseTPoly& c = x.rows[j][i];
      if (c.empty()) continue;
      const std::string coefficient = descending_text(c), monomial = level_monomial_text(x.basis[i]);
      std::string term = monomial == "1" ? coefficient
                         : coefficient == "1" ? monomial
                                              : (c.size() > 1 ? "(" + coefficient + ")" : coefficient) + " " + monomial;
      out << (any ? " + " : " ") << term;
      any = true;
    }
    out << (any ? "" : " 0") << "\n";
  }
  out << "characteristic polynomial: " << x_polynomial_text(s.charpoly) << "\n";
  const bool factored = !s.factors.empty();  // none with --no-factorisation
  if (factored) {
    out << "factorisation over F_" << s.p << "[T]:" << factors_text(s.factors) << "\n";
    out << "eigenvalues in F_" << s.p << "[T]:" << eigenvalues_text(s.factors, s.p) << "\n";
  }
  if (s.old) {
    const OldForms& o = *s.old;
    out << "old part: dim M_{" << k << "," << m << "}(GL2) = " << o.level_one_dimension << "; the forms f(z), f(Tz) of "
        << "its basis g^a h^b have rank " << o.rank << " of " << 2 * o.level_one_dimension
        << (o.rank == 2 * o.level_one_dimension ? " (independent)" : " (DEPENDENT)") << "; on them U_T f = T_T f - T^k f(Tz), "
        << "U_T (f(Tz)) = 0: X^" << o.level_one_dimension << " times the characteristic polynomial of T_T on level one ("
        << x_polynomial_text(o.level_one_charpoly) << ")\n";
    if (o.new_charpoly) {
      out << "new part: " << x_polynomial_text(*o.new_charpoly) << "\n";
      if (factored) out << "new factorisation:" << factors_text(s.new_factors) << "\n";
    } else {
      out << "new part: the old characteristic polynomial does NOT divide the whole one\n";
    }
  }
  if (slopes) {
    const SparseTPoly prime = prime_of(op);
    const std::string adic = op.atkin ? "T" : "(" + prime_text(op.prime) + ")";
    out << "slopes (" << adic << "-adic valuations of the eigenvalues, Newton polygon): "
        << slopes_text(newton_slopes(s.charpoly, prime, s.p)) << "\n";
    if (s.old) {
      out << "old slopes: " << slopes_text(newton_slopes(s.old->charpoly, prime, s.p)) << "\n";
      if (s.old->new_charpoly) out << "new slopes: " << slopes_text(newton_slopes(*s.old->new_charpoly, prime, s.p)) << "\n";
    }
  }
}

nlohmann::ordered_json level_report_json(const LevelDecomposition& s, const LevelOperator& op, int q, int k, int m,
                                         std::uint64_t need, bool slopes) {
  nlohmann::ordered_json j;
  const LevelMatrix& x = s.matrix;
  j["format"] = "velkor-level-matrix/1";
  j["operator"] = level_operator_text(op);
  if (op.atkin) j["normalisation"] = atkin_normalisation;
  j["q"] = q;
  j["level"] = "T";
  j["weight"] = k;
  j["type"] = m;
  j["dimension"] = x.basis.size();
  j["dimension_formula"] = s.dimension_formula;
  j["dimension_bound"] = s.dimension_bound;
  nlohmann::ordered_json basis = nlohmann::ordered_json::array();
  for (const LevelMonomial& b : x.basis)
    basis.push_back({{"monomial", level_monomial_text(b)}, {"Delta_T", b.a}, {"Delta_W", b.b}, {"E_T", b.c},
                     {"order", order_at_infinity(q, b)}});
  j["basis"] = basis;
  j["identified_through_S"] = x.identified_through;
  j["verified_through_S"] = x.verified_through;
  j["generators_through_S"] = need;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& row : x.rows) {
    nlohmann::ordered_json r = nlohmann::ordered_json::array();
    for (const SparseTPoly& c : row) r.push_back(polynomial_json(c));
    rows.push_back(r);
  }
  j["images"] = rows;
  j["characteristic_polynomial"] = x_polynomial_json(s.charpoly);
  if (!s.factors.empty()) j["factors"] = factors_json(s.factors);
  if (s.old) {
    const OldForms& o = *s.old;
    j["old"] = {{"level_one_dimension", o.level_one_dimension},
                {"rank", o.rank},
                {"level_one_characteristic_polynomial", x_polynomial_json(o.level_one_charpoly)},
                {"characteristic_polynomial", x_polynomial_json(o.charpoly)}};
    j["new"] = o.new_charpoly ? nlohmann::ordered_json{{"characteristic_polynomial", x_polynomial_json(*o.new_charpoly)}}
                              : nlohmann::ordered_json(nullptr);
    if (o.new_charpoly && !s.factors.empty()) j["new"]["factors"] = factors_json(s.new_factors);
  }
  if (slopes) {
    const SparseTPoly prime = prime_of(op);
    j["slopes"] = slopes_json(newton_slopes(s.charpoly, prime, s.p));
    if (s.old) {
      j["old"]["slopes"] = slopes_json(newton_slopes(s.old->charpoly, prime, s.p));
      if (s.old->new_charpoly) j["new"]["slopes"] = slopes_json(newton_slopes(*s.old->new_charpoly, prime, s.p));
    }
  }
  return j;
}

LevelAnalysis analyse_level_request(const HeckeMatrixRequest& request) {
  checked_q(request.q);
  const int q = request.q;
  if (const auto why = level_space_refusal(q)) throw HeckeRequestError(*why);
  if (request.weight > most_level_weight)
    throw HeckeRequestError("with --level T the weight goes to " + std::to_string(most_level_weight));
  if (request.eigenforms || request.to)
    throw HeckeRequestError("--eigenforms and --to are for level one: with --level T the report gives the old and new parts");
  LevelAnalysis a;
  const HeckePrime prime = read_prime(request.polynomial, q);
  a.op.atkin = prime.coefficients == std::vector<std::uint8_t>{0, 1};
  a.op.prime = prime;
  a.type = level_type(q, request.type);
  a.need = level_decomposition_input_needed(q, a.op, request.weight, a.type, request.check);
  const LevelInputs inputs = level_inputs(q, a.need, all_cores());
  DecompositionOptions options;
  options.jobs = all_cores();
  options.factor = !request.no_factorisation;
  a.decomposition = level_decomposition(inputs, a.op, request.weight, a.type, request.check, options);
  return a;
}

int run_level_matrix(const HeckeMatrixRequest& request, std::ostream& out) {
  const LevelAnalysis a = analyse_level_request(request);
  const int q = request.q;
  if (request.format == "json")
    out << level_report_json(a.decomposition, a.op, q, request.weight, a.type, a.need, request.slopes).dump(2) << "\n";
  else
    write_level_report(a.decomposition, a.op, q, request.weight, a.type, a.need, request.slopes, out);
  return 0;
}

}  // namespace vgen
