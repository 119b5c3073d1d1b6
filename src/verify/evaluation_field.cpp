#include "verify/evaluation_field.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vgen {
namespace {

constexpr std::uint64_t field_size_limit = 1u << 21;

// The degree e of the evaluation field: p^e the largest power within the size limit with
// e a multiple of degree_multiple, at least degree_multiple.
int evaluation_degree(int p, int degree_multiple) {
  std::uint64_t size = 1, step = 1;
  for (int i = 0; i < degree_multiple; ++i) step *= static_cast<std::uint64_t>(p);
  int e = 0;
  do size *= step, e += degree_multiple;
  while (size * step <= field_size_limit);
  return e;
}

}  // namespace

std::uint64_t evaluation_field_size(int p) {
  std::uint64_t size = 1;
  while (size * p <= field_size_limit) size *= p;
  return size;
}

EvaluationField::EvaluationField(int p, int degree_multiple) : ZechField(p, evaluation_degree(p, degree_multiple)) {}

ResidueSum::ResidueSum(const EvaluationField& field, int components)
    : field_(field), lanes_(static_cast<std::size_t>(components) * static_cast<std::size_t>(field.degree()), 0) {}

void ResidueSum::clear() {
  std::fill(lanes_.begin(), lanes_.end(), 0);
  terms_ = 0;
}

void ResidueSum::reduce() {
  const auto p = static_cast<std::uint32_t>(field_.characteristic());
  for (std::uint32_t& lane : lanes_) lane %= p;
  terms_ = 1;  // the term being added
}

const EvaluationField& evaluation_field(int p, int degree_multiple) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::unique_ptr<EvaluationField>> fields;
  std::lock_guard<std::mutex> lock(mutex);
  auto& field = fields[{p, degree_multiple}];
  if (!field) field = std::make_unique<EvaluationField>(p, degree_multiple);
  return *field;
}

}  // namespace vgen
