// SPoly: ownership of its arrays, deg and Startposition.
#include "vel_fnc.h"
#include "vel_fnc_intern.h"

namespace velkor {

SPoly::SPoly() : Anzahl(0), exp(nullptr), koeff(nullptr) {}

SPoly::SPoly(std::uint16_t anz, const ulong* e, const TPoly* k) : Anzahl(anz) {
  Kopie_anlegen(*this, e, k, "SPoly::SPoly(unsigned, ulong*, TPoly*) !\n");
}

SPoly::~SPoly() {
  Freigeben(*this);
  Anzahl_nullen(Anzahl);
}

SPoly& SPoly::operator=(const SPoly& p) { return Zuweisen(*this, p, "SPoly::operator= !\n"); }

std::int32_t SPoly::deg() const {
  if (Anzahl == 0) return -1;
  return static_cast<std::int32_t>(exp[Anzahl - 1]);  // same bits: 2^31 and above come back negative
}

std::int32_t SPoly::Startposition(ulong ug, ulong og) {
  std::uint16_t Position = 0;
  // Bounded by Anzahl, so that no data, sorted or not, leads the scan off the array.
  while (Position < Anzahl && exp[Position] < ug) ++Position;
  if (Position == Anzahl || exp[Position] > og) return -1;
  return Position;
}

}  // namespace velkor
