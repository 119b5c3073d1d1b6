// TPoly: ownership of its two arrays and its text form.
#include <ostream>

#include "vel_fnc.h"
#include "vel_fnc_intern.h"

namespace velkor {

TPoly::TPoly() : Anzahl(0), exp(nullptr), koeff(nullptr) {}

TPoly::TPoly(std::uint16_t anz, const ulong* e, const byte* k) : Anzahl(anz) {
  Kopie_anlegen(*this, e, k, "TPoly::TPoly(unsigned, ulong*, byte*) !\n");
}

TPoly::~TPoly() {
  Freigeben(*this);
  Anzahl_nullen(Anzahl);
}

TPoly& TPoly::operator=(const TPoly& p) { return Zuweisen(*this, p, "TPoly::operator= !\n"); }

namespace {

// A coefficient is written only when it is not 1 (and not 0, which the data never holds).
void Faktor_schreiben(std::ostream& Ausgabe, byte c) {
  if (c > 1) Ausgabe << static_cast<unsigned>(c) << ' ';
}

}  // namespace

std::ostream& operator<<(std::ostream& Ausgabe, const TPoly& p) {
  if (p.Anzahl == 0) return Ausgabe << "0\n";
  std::size_t i = 1;
  if (p.exp[0] == 0) {
    Ausgabe << static_cast<unsigned>(p.koeff[0]);
    if (p.Anzahl >= 2 && p.exp[1] == 1) {
      Ausgabe << " + ";
      Faktor_schreiben(Ausgabe, p.koeff[1]);
      Ausgabe << 'T';
      i = 2;
    }
  } else {
    Faktor_schreiben(Ausgabe, p.koeff[0]);
    if (p.exp[0] > 1)
      Ausgabe << "T^" << p.exp[0];
    else
      Ausgabe << 'T';
  }
  for (; i < p.Anzahl; ++i) {
    Ausgabe << " + ";
    Faktor_schreiben(Ausgabe, p.koeff[i]);
    Ausgabe << "T^" << p.exp[i];
  }
  return Ausgabe << '\n';
}

}  // namespace velkor
