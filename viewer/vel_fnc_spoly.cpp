// SPoly: ownership of its arrays, deg and Startposition.
#include <algorithm>
#include <new>

#include "vel_fnc.h"
#include "vel_fnc_intern.h"

namespace velkor {

void Felder_anlegen(SPoly& s, const char* Funktion) {
  s.exp = nullptr;
  s.koeff = nullptr;
  if (s.Anzahl == 0) return;
  s.exp = new (std::nothrow) ulong[s.Anzahl];
  if (s.exp != nullptr) s.koeff = new (std::nothrow) TPoly[s.Anzahl];
  if (s.koeff == nullptr) {
    delete[] s.exp;
    s.exp = nullptr;
    Speicher_erschoepft(Funktion);
  }
}

void Freigeben(SPoly& s) {
  if (s.Anzahl == 0) return;
  delete[] s.exp;
  delete[] s.koeff;  // every element releases its own arrays
  s.exp = nullptr;
  s.koeff = nullptr;
  s.Anzahl = 0;
}

SPoly::SPoly() : Anzahl(0), exp(nullptr), koeff(nullptr) {}

SPoly::SPoly(std::uint16_t anz, const ulong* e, const TPoly* k) : Anzahl(anz) {
  Felder_anlegen(*this, "SPoly::SPoly(unsigned, ulong*, TPoly*) !\n");
  std::copy(e, e + Anzahl, exp);
  std::copy(k, k + Anzahl, koeff);  // TPoly's assignment: each element gets arrays of its own
}

SPoly::~SPoly() {
  Freigeben(*this);
  Anzahl_nullen(Anzahl);
}

SPoly& SPoly::operator=(const SPoly& p) {
  if (&p == this) return *this;
  if (Anzahl != p.Anzahl) {
    Freigeben(*this);
    Anzahl = p.Anzahl;
    Felder_anlegen(*this, "SPoly::operator= !\n");
  }
  std::copy(p.exp, p.exp + Anzahl, exp);
  std::copy(p.koeff, p.koeff + Anzahl, koeff);
  return *this;
}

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
