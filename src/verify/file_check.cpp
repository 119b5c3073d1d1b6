#include "verify/file_check.h"

#include <cmath>
#include <fstream>
#include <random>

#include "format/companion.h"
#include "format/series_file_reader.h"
#include "io/file_status.h"
#include "math/forms/form_computation.h"
#include "math/products/partial_products.h"
#include "math/products/sparse_polynomial.h"  // no_exponent
#include "math/transform/transform_product.h"   // starts_as_piece
#include "series/product_degrees.h"
#include "verify/eigenform_check.h"
#include "verify/evaluation_field.h"
#include "verify/form_identities.h"
#include "verify/series_evaluation.h"
#include "verify/series_identities.h"
#include "verify/series_properties.h"

namespace vgen {
namespace {

using Element = EvaluationField::Element;

constexpr int kPoints = 3;
// Field operations per point beyond which the sums over the monic a are skipped.
constexpr double kSumBudget = 3e8;
// The largest F_q the evaluation field is built around for those sums.
constexpr std::uint64_t kLargestEmbeddedField = 1u << 21;

// The field's elements of F_q (0 first), for q = p^m inside a field of degree divisible by m.
std::vector<Element> subfield_elements(const EvaluationField& field, int q) {
  std::vector<Element> elements{field.zero()};
  const std::uint64_t step = field.unit_count() / static_cast<std::uint64_t>(q - 1);
  for (int k = 0; k < q - 1; ++k) elements.push_back(field.generator_power(step * static_cast<std::uint64_t>(k)));
  return elements;
}

// The monic a of F_q[T] at a point T = alpha: the f_a as sparse series in S.
class MonicPolynomialsAt {
 public:
  MonicPolynomialsAt(const EvaluationField& field, int q, Element alpha, int top_degree)
      : field_(field), q_(q), fq_(subfield_elements(field, q)) {
    // c_{0,0} = 1, c_{j+1,i} = alpha c_{j,i} + c_{j,i-1}^q
    carlitz_.push_back({field.one()});
    for (int j = 0; j < top_degree; ++j) {
      std::vector<Element> next(j + 2, field.zero());
      for (int i = 0; i <= j + 1; ++i) {
        if (i <= j) next[i] = field.multiply(alpha, carlitz_[j][i]);
        if (i >= 1) next[i] = field.add(next[i], field.power(carlitz_[j][i - 1], static_cast<std::uint64_t>(q)));
      }
      carlitz_.push_back(std::move(next));
    }
  }

  struct Term {
    std::size_t power;
    Element coefficient;
  };

  // The index-th monic a of degree d at the point.
  Element value(int d, std::uint64_t index, Element alpha) const {
    Element v = field_.zero(), x = field_.one();
    for (int j = 0; j < d; ++j, index /= static_cast<std::uint64_t>(q_), x = field_.multiply(x, alpha))
      v = field_.add(v, field_.multiply(fq_[index % static_cast<std::uint64_t>(q_)], x));
    return field_.add(v, x);  // and the leading term alpha^d
  }

  // f_a = sum_i l_i(a) S^((q^d - q^i)/(q-1)) for the index-th monic a of degree d (its low
  // coefficients the base-q digits of index), without its constant term 1 (i = d), below S^length.
  std::vector<Term> f_without_one(int d, std::uint64_t index, std::size_t length) const {
    std::vector<Element> a(d + 1, field_.one());
    for (int j = 0; j < d; ++j, index /= static_cast<std::uint64_t>(q_)) a[j] = fq_[index % static_cast<std::uint64_t>(q_)];
    std::vector<Term> terms;
    const std::uint64_t qd = power(q_, d);
    for (int i = d; i-- > 0;) {  // ascending powers of S
      if ((qd - power(q_, i)) / (q_ - 1) >= length) break;
      Element l = field_.zero();
      for (int j = i; j <= d; ++j) l = field_.add(l, field_.multiply(a[j], carlitz_[j][i]));
      if (l != field_.zero()) terms.push_back({static_cast<std::size_t>((qd - power(q_, i)) / (q_ - 1)), l});
    }
    return terms;
  }

 private:
  const EvaluationField& field_;
  int q_;
  std::vector<Element> fq_;
  std::vector<std::vector<Element>> carlitz_;
};

Element negate(Element a, const EvaluationField& field) {
  return field.multiply(a, field.prime_field_element(static_cast<unsigned>(field.characteristic() - 1)));
}

// a *= (1 + f) in place, f sparse without constant term.
void multiply_in_place(EvaluatedSeries& a, const std::vector<MonicPolynomialsAt::Term>& f, const EvaluationField& field) {
  for (std::size_t n = a.size(); n-- > 0;)
    for (const auto& t : f)
      if (t.power <= n && a[n - t.power] != field.zero())
        a[n] = field.add(a[n], field.multiply(t.coefficient, a[n - t.power]));
}

// 1 / (1 + f) modulo S^length, f sparse without constant term.
EvaluatedSeries reciprocal(const std::vector<MonicPolynomialsAt::Term>& f, std::size_t length, const EvaluationField& field) {
  EvaluatedSeries r = unit_series(length, field);
  for (std::size_t n = 1; n < length; ++n) {
    Element sum = field.zero();
    for (const auto& t : f)
      if (t.power <= n && r[n - t.power] != field.zero()) sum = field.add(sum, field.multiply(t.coefficient, r[n - t.power]));
    r[n] = negate(sum, field);
  }
  return r;
}

// Which degrees of a reach below S^length, and whether summing over them fits the budget.
struct DegreeRange {
  int low, high;  // inclusive
  bool affordable;
};

DegreeRange degrees_for(int q, std::uint64_t length, int low, std::uint64_t (*start)(int q, int d)) {
  DegreeRange r{low, low - 1, true};
  double cost = 0;
  for (int d = low; d * std::log2(static_cast<double>(q)) < 62 && start(q, d) < length; ++d) {
    r.high = d;
    // Each a costs a pass over the series per term of f_a below S^length.
    int terms = 0;
    for (int i = 0; i < d; ++i) terms += (power(q, d) - power(q, i)) / (q - 1) < length;
    cost += static_cast<double>(power(q, d)) * std::max(terms, 1) * static_cast<double>(length);
  }
  r.affordable = cost <= kSumBudget && power(q, r.high) < (std::uint64_t{1} << 40);
  return r;
}

// f_a - 1 starts at S^(q^(d-1)).
std::uint64_t f_start(int q, int d) { return d == 0 ? ~std::uint64_t{0} : power(q, d - 1); }
std::uint64_t g_start(int q, int d) { return power(q, d); }

// prod_{a monic, low <= deg a <= high} f_a at alpha modulo S^length.
EvaluatedSeries direct_product(const MonicPolynomialsAt& monic, int q, int low, int high, std::size_t length,
                               const EvaluationField& field) {
  EvaluatedSeries product = unit_series(length, field);
  for (int d = std::max(low, 1); d <= high; ++d)
    for (std::uint64_t index = 0; index < power(q, d); ++index) multiply_in_place(product, monic.f_without_one(d, index, length), field);
  return product;
}

// g = 1 - [1] sum_{a monic} S^(q^d) f_a / f_a^q at alpha modulo S^length.
EvaluatedSeries g_by_a_sum(const MonicPolynomialsAt& monic, int q, int high, Element alpha, std::size_t length,
                           const EvaluationField& field) {
  EvaluatedSeries sum(length, field.zero());
  for (int d = 0; d <= high; ++d) {
    const std::size_t shift = power(q, d);
    if (shift >= length) break;
    for (std::uint64_t index = 0; index < power(q, d); ++index) {
      const auto f = monic.f_without_one(d, index, length);
      std::vector<MonicPolynomialsAt::Term> f_q;  // Frob(f_a) at the point
      for (const auto& t : f) f_q.push_back({t.power * static_cast<std::size_t>(q), field.power(t.coefficient, q)});
      EvaluatedSeries term = reciprocal(f_q, length - shift, field);
      multiply_in_place(term, f, field);
      for (std::size_t n = 0; n < term.size(); ++n) sum[n + shift] = field.add(sum[n + shift], term[n]);
    }
  }
  const Element bracket = field.add(field.power(alpha, static_cast<std::uint64_t>(q)), negate(alpha, field));
  EvaluatedSeries g = unit_series(length, field);
  for (std::size_t n = 0; n < length; ++n) g[n] = field.add(g[n], negate(field.multiply(bracket, sum[n]), field));
  return g;
}

// (q^d - 1)/(q-1): where an a of degree d starts to contribute to E/u and h~.
std::uint64_t e_start(int q, int d) { return (power(q, d) - 1) / static_cast<std::uint64_t>(q - 1); }

// sum_{a monic} a^k S^((q^d-1)/(q-1)) / f_a at alpha modulo S^length: E/u for k = 1, h~ for k = q.
EvaluatedSeries a_sum_at(const MonicPolynomialsAt& monic, int q, int high, std::uint64_t k, Element alpha,
                         std::size_t length, const EvaluationField& field) {
  EvaluatedSeries sum(length, field.zero());
  for (int d = 0; d <= high; ++d) {
    const std::size_t shift = e_start(q, d);
    if (shift >= length) break;
    for (std::uint64_t index = 0; index < power(q, d); ++index) {
      const EvaluatedSeries term = reciprocal(monic.f_without_one(d, index, length), length - shift, field);
      const Element numerator = field.power(monic.value(d, index, alpha), k);
      for (std::size_t n = 0; n < term.size(); ++n)
        sum[n + shift] = field.add(sum[n + shift], field.multiply(numerator, term[n]));
    }
  }
  return sum;
}

// F_q inside the evaluation field, if it fits.
const EvaluationField* field_with_subfield(const SeriesInfo& info) {
  int m = 0;
  for (std::uint64_t rest = static_cast<std::uint64_t>(info.q); rest > 1; rest /= static_cast<std::uint64_t>(info.p)) ++m;
  if (static_cast<std::uint64_t>(info.q) > kLargestEmbeddedField) return nullptr;
  return &evaluation_field(info.p, m);
}

struct Outcome {
  bool holds;
  std::string text;
  bool checked = true;  // false: skipped as too costly (then holds)
};

using Sides = std::function<std::pair<EvaluatedSeries, EvaluatedSeries>(Element alpha)>;

Outcome compare(const EvaluationField& field, const std::string& identity, std::size_t length, const Sides& sides) {
  std::mt19937_64 random(0x5e1e5u);
  for (int i = 0; i < kPoints; ++i) {
    const Element alpha = field.generator_power(1 + random() % (field.unit_count() - 1));
    const auto [left, right] = sides(alpha);
    if (const auto n = first_difference(left, right)) return {false, identity + " fails at S^" + std::to_string(*n)};
  }
  return {true, identity + " up to S^" + std::to_string(length - 1)};
}

// The series of the other side at alpha, as the identity's partner needs them.
struct PartnerValues {
  EvaluatedSeries product, u, g;
};

// The identity of the form at kPoints random points, the sides from identity_sides.
// U comes from the partial products; the product of the f_a and g's A-sum are sums over
// the monic a, skipped (with a note) where they would cost too much.
Outcome identity_of(const Series& series, const SeriesInfo& info) {
  const int q = info.q;
  const FormIdentity& identity = form_identity(info.kind);
  const std::size_t length = static_cast<std::size_t>(stored_last_power(info)) + 1;
  const IdentityPartner partner = identity.partner;
  bool by_u = false, by_g = false, by_product = false;
  switch (partner) {
    case IdentityPartner::Product: by_product = true; break;
    case IdentityPartner::U: by_u = true; break;
    case IdentityPartner::ASum: by_g = true; break;
    case IdentityPartner::UAndG: by_u = by_g = true; break;
  }
  const int low = identity.from_d ? info.d : 1;
  DegreeRange range{0, -1, true};
  if (by_product) range = degrees_for(q, length, low, f_start);
  if (by_g) range = degrees_for(q, length, 0, g_start);
  if (identity.up_to_d) range.high = std::min(range.high, info.d);
  const EvaluationField* field = by_product || by_g ? field_with_subfield(info) : &evaluation_field(info.p);
  if (!field || !range.affordable) {
    // A whole U_d or P_d still has the Moore determinants, at points of (T, S).
    const IdentityResult moore = check_whole_polynomial(series, info, 0x5e1e5u);
    if (by_product && moore.outcome != IdentityOutcome::NotChecked)
      return {moore.outcome == IdentityOutcome::Holds, moore.detail};
    if (info.kind == FormKind::Product) {
      // U = P_d through S^N for the least d with (q-1) q^(2d) > N: a P_d of degree at most N
      // is the whole file, and has its Moore determinants.
      SeriesInfo whole = info;
      whole.kind = FormKind::PartialProduct;
      whole.d = partial_products_needed(q, info.precision);
      whole.whole_polynomial = true;
      if (whole.d >= 1 && 2.0 * whole.d * std::log2(static_cast<double>(q)) < 62) {
        whole.precision = partial_product_degree(q, whole.d);
        if (whole.precision <= info.precision) {
          const IdentityResult as_whole = check_whole_polynomial(series, whole, 0x5e1e5u);
          if (as_whole.outcome != IdentityOutcome::NotChecked)
            return {as_whole.outcome == IdentityOutcome::Holds, "U = P" + std::to_string(whole.d) + " here: " + as_whole.detail};
        }
      }
    }
    if (info.kind == FormKind::G && !info.at_tz) {
      // g without its A-sum: its Serre derivative against h, which needs U alone.
      const EvaluationField& plain = evaluation_field(info.p);
      const Series u_series = product_function(q, length - 1);
      return compare(plain, std::string(serre_identity_name), length, [&](Element alpha) {
        return serre_identity_sides(evaluate(series, alpha, length, plain), evaluate(u_series, alpha, length, plain), q,
                                    plain);
      });
    }
    return {true, "identity not checked: the sum over the monic a is too large here", false};
  }
  const Series u_series = by_u ? product_function(q, length - 1) : Series{};
  const std::string name(info.at_tz ? at_tz_identity_name(info.kind) : identity.name);
  return compare(*field, name, length, [&](Element alpha) {
    PartnerValues values;
    if (by_product || by_g) {
      const MonicPolynomialsAt monic(*field, q, alpha, std::max(range.high, 1));
      if (by_product) values.product = direct_product(monic, q, low, range.high, length, *field);
      if (by_g) values.g = g_by_a_sum(monic, q, range.high, alpha, length, *field);
    }
    if (by_u) values.u = evaluate(u_series, alpha, length, *field);
    const IdentityPartners partners{&values.product, &values.u, &values.g, alpha};
    if (info.at_tz) return at_tz_identity_sides(info.kind, evaluate(series, alpha, length, *field), partners, q, *field);
    return identity_sides(info.kind, evaluate(series, alpha, length, *field), partners, q, *field);
  });
}

// The second identity of E/u and h~, by their A-sums at the points, which need neither U
// nor the Moore determinant; nothing where that sum is too large.
std::optional<Outcome> a_sum_identity(const Series& series, const SeriesInfo& info) {
  const FormIdentity& identity = form_identity(info.kind);
  if (identity.a_sum_name.empty() || info.at_tz) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(info.precision) + 1;
  const EvaluationField* field = field_with_subfield(info);
  const DegreeRange range = degrees_for(info.q, length, 0, e_start);
  if (!field || !range.affordable) return std::nullopt;
  const auto k = static_cast<std::uint64_t>(identity.a_sum_power.at(info.q));
  return compare(*field, std::string(identity.a_sum_name), length, [&](Element alpha) {
    const MonicPolynomialsAt monic(*field, info.q, alpha, std::max(range.high, 1));
    return std::make_pair(evaluate(series, alpha, length, *field),
                          a_sum_at(monic, info.q, range.high, k, alpha, length, *field));
  });
}

}  // namespace

SeriesFileCheck check_series(const Series& series, const SeriesInfo& info) {
  // The image of a Hecke operator (T_P h~ = P h~ for an eigenform) has neither the constant
  // term 1 nor the identities of its kind; only its layout, read above, was checked.
  if (!info.hecke_operator.empty())
    return {true, std::to_string(series.size()) + " terms, the image under " + info.hecke_operator + " of " +
                      (info.eigenform ? eigenform_description(*info.eigenform) : std::string(kind_name(info.kind))) +
                      ": no identity to check",
            true};
  if (info.kind == FormKind::Eigenform) {
    // No identity of a form of the table; its eigen-relation instead, where it can be read.
    const std::string what = std::to_string(series.size()) + " terms, " + eigenform_description(*info.eigenform);
    const auto relation = check_eigen_relation(series, info);
    if (!relation) return {true, what + ": no identity to check", true};
    return {relation->holds, what + ": " + relation->detail, false, relation->holds};
  }
  if (const auto fault = property_violation(info, series)) return {false, *fault};
  Outcome identity = identity_of(series, info);
  if (identity.holds)
    if (const auto by_a = a_sum_identity(series, info))
      identity = {by_a->holds, identity.text + ", " + by_a->text, identity.checked || by_a->holds};
  return {identity.holds, std::to_string(series.size()) + " terms, " + identity.text,
          identity.holds && !identity.checked, identity.holds && identity.checked};
}

std::optional<std::string> piece_file_note(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || !starts_as_piece(in)) return std::nullopt;
  return "a piece written by series --piece, not a series: combine all the pieces first "
         "(velkor-gen series --combine PIECE... -o FILE), then check or export FILE";
}

std::string eigenform_description(const EigenformInfo& form) {
  return "the eigenform " + form.combination + " of " + form.hecke_operator + " on M_{" + std::to_string(form.weight) +
         "," + std::to_string(form.type) + "}, eigenvalue " + form.eigenvalue;
}

std::string hecke_image_note(const SeriesInfo& info) {
  if (info.kind == FormKind::Eigenform && info.hecke_operator.empty())
    return eigenform_description(*info.eigenform) +
           ", has no identity of a form of the table: `velkor-gen check FILE` of its velkor-format file proves its "
           "layout, T_P f = lambda f for its operator through the powers of S the file determines (at most " +
           std::to_string(eigen_check_powers) + ") and its combination of g and h~; `velkor-gen hecke --eigen FILE "
           "-P P` confirms it for any P";
  if (info.eigenform)
    return "the image under " + info.hecke_operator + " of " + eigenform_description(*info.eigenform) +
           " has no identity, so `velkor-gen check FILE` of its velkor-format file proves its layout alone (it "
           "answers \"layout only\" and exits 1 unless --layout-only)";
  return "the image under " + info.hecke_operator + " of " + std::string(kind_name(info.kind)) +
         " has neither the constant term 1 nor an identity of its kind, so `velkor-gen check FILE` of its "
         "velkor-format file proves its layout alone (it answers \"layout only\" and exits 1 unless "
         "--layout-only), not its coefficients; `hecke --eigen` compares an eigenform's image with lambda "
         "times the form";
}

std::optional<SeriesFileCheck> check_described_file(const std::string& path) {
  if (!names_a_file(companion_path(path))) return std::nullopt;
  if (const auto note = piece_file_note(path)) return SeriesFileCheck{false, *note};
  try {
    const auto info = describe_series_file(path);
    return check_series(read_series_file(path, info->p), *info);
  } catch (const std::exception& e) {
    return SeriesFileCheck{false, e.what()};
  }
}

bool names_a_file(const std::string& path) {
  const FileKind kind = file_status(path).kind;
  return kind == FileKind::Regular || kind == FileKind::Other;
}

namespace {

// The kind and q typed after --kind and -q, or nothing when they name no supported series.
std::optional<SeriesInfo> typed_description(const std::string& kind, const std::string& q) {
  const auto parsed_kind = parse_kind(kind);
  const auto q_value = parse_decimal(q);
  const int p = q_value ? supported_characteristic(*q_value) : 0;
  if (!parsed_kind || p == 0) return std::nullopt;
  SeriesInfo info = form_info(*parsed_kind, static_cast<int>(*q_value), p);
  info.precision = no_exponent;  // learnt from the file
  return info;
}

// What only the file tells when no companion did: its extent, and for U_d and P_d the d
// whose degree it ends at (then a whole polynomial).
void complete_from_file(SeriesInfo& info, const Series& series) {
  if (series.empty()) return;
  if (info.precision == no_exponent) info.precision = series.back().power - (info.power_offset < 0 && series.back().power > 0);
  const auto whole_degree = describe(info.kind).whole_degree;
  if (!whole_degree || info.d != 0) return;
  for (int d = 1; 2.0 * d * std::log2(static_cast<double>(info.q)) < 62; ++d)
    if (whole_degree(info.q, d) == series.back().power) {
      info.d = d, info.whole_polynomial = true;
      return;
    }
}

}  // namespace

int run_series_file_check(const std::string& path, const std::string& kind, const std::string& q, bool layout_only,
                          std::ostream& out) {
  if (const auto note = piece_file_note(path)) {
    out << "FAIL  " << path << ": " << *note << "\n";
    return 1;
  }
  std::optional<SeriesInfo> info;
  try {
    info = describe_series_file(path);
  } catch (const SeriesInfoError& e) {
    if (kind.empty()) {
      out << "FAIL  " << path << ": " << e.what() << "\n";
      return 1;
    }
  }
  if (!kind.empty() || !q.empty()) {
    const auto typed = typed_description(kind, q);
    if (!typed) {
      out << "velkor-gen check: give --kind K (" << kind_aliases_text() << ") and -q Q, a prime power\n";
      return 2;
    }
    // The companion's extent and d count only where it describes the same series.
    if (!info || info->kind != typed->kind || info->q != typed->q) info = typed;
  }
  if (!info) {
    out << "velkor-gen check: " << path << " has no companion " << companion_path(path)
        << " and no catalogue name: give --kind K -q Q\n";
    return 2;
  }
  SeriesFileCheck check;
  try {
    const Series series = read_series_file(path, info->p);
    complete_from_file(*info, series);
    check = check_series(series, *info);
  } catch (const std::exception& e) {
    check = {false, e.what()};
  }
  out << (!check.ok ? "FAIL  " : check.layout_only ? "layout only  " : "ok    ") << path
      << (check.ok ? "  " : ": ") << check.detail << "\n";
  return check.ok && (!check.layout_only || layout_only) ? 0 : 1;
}

}  // namespace vgen
