// What check proves of an eigenform written by `hecke-matrix --eigenform-output` (kind
// eigenform): T_P f = lambda f for the operator and eigenvalue its companion names, its
// operator applied to the file's series as `hecke --eigen` applies it, in the weight and
// type of its companion, and compared with lambda times the series through every power of
// S the file determines (at most eigen_check_powers of them); and that the series is the
// combination of g^a h^b its companion names (F = sum c g^a (-1)^b S^((b-m)/(q-1)) h~^b,
// h = -u h~), exactly, through its precision (at most combination_check_powers powers).
#ifndef VELKOR_VERIFY_EIGENFORM_CHECK_H
#define VELKOR_VERIFY_EIGENFORM_CHECK_H

#include <cstdint>
#include <optional>
#include <string>

#include "series/series.h"
#include "series/series_info.h"

namespace vgen {

// The image is compared through S^min(reach, eigen_check_powers): T_P of a long file costs
// about what `hecke` of it costs, and a few hundred powers already pin lambda down.
constexpr std::uint64_t eigen_check_powers = 400;
// g, h~ and the combination are computed afresh: through S^400 within a second in the
// spaces hecke-matrix reaches quickly (q = 2, M_{9,0}: 0.5 s), their cost growing fast beyond.
constexpr std::uint64_t combination_check_powers = 400;

struct EigenRelationCheck {
  bool holds = false;
  std::string detail;  // "T_(T) f = lambda f through S^10" or where it fails
};

// The check of T_P f = lambda f and of the combination (left out where the companion's
// combination cannot be read, as one in theta); nullopt where nothing can be compared: an
// operator or an eigenvalue its companion names that is no polynomial over F_p, or a file
// too short for any coefficient of the image.
std::optional<EigenRelationCheck> check_eigen_relation(const Series& series, const SeriesInfo& info);

}  // namespace vgen

#endif
