#include "tool_test_support.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <stdexcept>

#include "catalogue.h"
#include "series_identities.h"

namespace tool_test {

CapturedStream::CapturedStream() : file_(std::tmpfile()) {
  if (!file_) throw std::runtime_error("tmpfile failed");
}

CapturedStream::~CapturedStream() { std::fclose(file_); }

std::string CapturedStream::text() const {
  std::fflush(file_);
  const long end = std::ftell(file_);
  std::string text(static_cast<std::size_t>(end), '\0');
  std::rewind(file_);
  const std::size_t got = std::fread(text.data(), 1, text.size(), file_);
  text.resize(got);
  std::fseek(file_, 0, SEEK_END);
  return text;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  saved_soft_limit_ = limit.rlim_cur;
  saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_soft_limit_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, saved_handler_);
}

vgen::Series make_series(const std::vector<Term>& terms) {
  vgen::Series series;
  for (const auto& term : terms) {
    vgen::SeriesTerm out{term.power, {}};
    for (const auto& [c, e] : term.coefficient) {
      out.coefficient.exponents.push_back(e);
      out.coefficient.coefficients.push_back(c);
    }
    series.push_back(out);
  }
  return series;
}

namespace {

using DenseT = std::vector<int>;  // coefficient of T^i at i, values in 0..p-1

// acc += factor * c(T), c sparse.
void add_product(DenseT& acc, const vgen::TPolynomial& c, const DenseT& factor, int sign, int p) {
  for (std::size_t i = 0; i < c.exponents.size(); ++i) {
    const std::size_t shift = c.exponents[i];
    if (acc.size() < factor.size() + shift) acc.resize(factor.size() + shift, 0);
    const int scale = (sign * c.coefficients[i] % p + p) % p;
    for (std::size_t k = 0; k < factor.size(); ++k)
      if (factor[k]) acc[k + shift] = (acc[k + shift] + scale * factor[k]) % p;
  }
}

DenseT dense(const vgen::TPolynomial& c) {
  DenseT out(c.exponents.empty() ? 0 : c.exponents.back() + 1, 0);
  for (std::size_t i = 0; i < c.exponents.size(); ++i) out[c.exponents[i]] = c.coefficients[i];
  return out;
}

vgen::Series sparse(const std::vector<DenseT>& coefficients) {
  vgen::Series series;
  for (std::size_t n = 0; n < coefficients.size(); ++n) {
    vgen::SeriesTerm term{static_cast<std::uint32_t>(n), {}};
    for (std::size_t k = 0; k < coefficients[n].size(); ++k)
      if (coefficients[n][k]) {
        term.coefficient.exponents.push_back(static_cast<std::uint32_t>(k));
        term.coefficient.coefficients.push_back(static_cast<std::uint8_t>(coefficients[n][k]));
      }
    if (!term.coefficient.exponents.empty()) series.push_back(term);
  }
  return series;
}

}  // namespace

vgen::Series truncate(vgen::Series a, std::uint32_t length) {
  a.erase(std::remove_if(a.begin(), a.end(), [&](const vgen::SeriesTerm& t) { return t.power >= length; }), a.end());
  return a;
}

vgen::Series multiply_exact(const vgen::Series& a, const vgen::Series& b, std::uint32_t length, int p) {
  std::vector<DenseT> product(length);
  for (const auto& x : a)
    for (const auto& y : b)
      if (x.power + y.power < length) add_product(product[x.power + y.power], x.coefficient, dense(y.coefficient), 1, p);
  return sparse(product);
}

vgen::Series divide_exact(const vgen::Series& num, const vgen::Series& den, std::uint32_t length, int p) {
  std::vector<DenseT> quotient(length);
  for (const auto& t : num)
    if (t.power < length) quotient[t.power] = dense(t.coefficient);
  // Q_n = N_n - sum_{m >= 1} D_m Q_(n-m), since D_0 = 1.
  for (std::uint32_t n = 0; n < length; ++n)
    for (const auto& d : den)
      if (d.power > 0 && d.power <= n) add_product(quotient[n], d.coefficient, quotient[n - d.power], -1, p);
  return sparse(quotient);
}

vgen::Series frobenius_exact(const vgen::Series& a, int q, std::uint32_t length) {
  vgen::Series out;
  for (auto term : a) {
    if (static_cast<std::uint64_t>(term.power) * q >= length) break;
    term.power *= q;
    for (auto& e : term.coefficient.exponents) e *= q;
    out.push_back(term);
  }
  return out;
}

const IdentityFixture& identity_fixture(int q) {
  static std::map<int, std::unique_ptr<IdentityFixture>> fixtures;
  auto& fixture = fixtures[q];
  if (fixture) return *fixture;
  const int p = q;  // prime q only
  const std::uint32_t inverse_length = static_cast<std::uint32_t>(vgen::last_power(*vgen::find_entry("U^-1_" + std::to_string(q)))) + 1;
  const std::uint32_t delta_length = static_cast<std::uint32_t>(vgen::last_power(*vgen::find_entry("Delta~_" + std::to_string(q)))) + 1;
  const vgen::Series u = vgen::first_partial_product(q, p);
  const vgen::Series one = make_series({{0, {{1, 0}}}});
  fixture = std::make_unique<IdentityFixture>();
  fixture->u = u;
  fixture->inverse = divide_exact(one, u, inverse_length, p);
  const auto frob = [&](int k, std::uint32_t length) {
    vgen::Series image = u;
    for (int i = 0; i < k; ++i) image = frobenius_exact(image, q, length);
    return image;
  };
  fixture->h = divide_exact(frob(2, inverse_length), u, inverse_length, p);
  fixture->delta = divide_exact(multiply_exact(u, frob(3, delta_length), delta_length, p),
                                multiply_exact(frob(1, delta_length), frob(2, delta_length), delta_length, p),
                                delta_length, p);
  return *fixture;
}

}  // namespace tool_test
