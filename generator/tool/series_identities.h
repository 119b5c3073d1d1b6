// Identities that tie the catalogue files of one q together, checked at a few
// random points T = alpha with arithmetic of their own:
//   U^-1_q:    U * U^-1 = 1
//   h_q:       h~ * U = Frob^2(U)
//   Delta~_q:  Delta~ * Frob(U) * Frob^2(U) = U * Frob^3(U)
//   Ud_q:      U_1 U_2 ... U_d = P_5 below S^((q-1) q^(2d)), all of it for d = 5
// each modulo the file's last power. Both checks rest on U_j - 1 starting with -S^((q-1) q^(2j-2)):
// U_d for the partial products, U_6 for U, taken as P5_q (1 - S^((q-1) q^10)) up to that power.
#ifndef VELKOR_GENERATOR_SERIES_IDENTITIES_H
#define VELKOR_GENERATOR_SERIES_IDENTITIES_H

#include <functional>
#include <string>

#include "catalogue.h"
#include "series.h"

namespace vgen {

enum class IdentityOutcome { Holds, Fails, NotChecked };

struct IdentityResult {
  IdentityOutcome outcome;
  std::string detail;  // Holds: the identity; Fails: where it breaks; NotChecked: why
};

// The well-formed file of that name from the same folder, or nullptr.
using SeriesSource = std::function<const Series*(const std::string& name)>;

// Checks the identity of the entry's series against the files it involves.
IdentityResult check_identity(const CatalogueEntry& entry, const Series& series, const SeriesSource& files);

// U_1 = 1 - S^(q-1) + (T^q - T) S^q, which has no file of its own.
Series first_partial_product(int q, int p);

}  // namespace vgen

#endif
