// Shared helpers of the viewer: lpow, decimal conversion, word input, out of memory.
#include "vel_fnc.h"

#include <cstdlib>
#include <iostream>

namespace velkor {

ulong lpow(ulong b, byte e) {
  ulong Ergebnis = 1;
  while (e > 0) {
    if (e & 1) Ergebnis *= b;
    b *= b;
    e >>= 1;
  }
  return Ergebnis;
}

std::int32_t Dezimalwert(const std::string& Wort) { (void)Wort; return 0; }
std::int16_t Dezimalwert_16(const std::string& Wort) { (void)Wort; return 0; }
bool Wort_lesen(std::istream& Eingabe, std::string& Wort) { Wort.clear(); return static_cast<bool>(Eingabe >> Wort); }

void Speicher_erschoepft(const char* Funktion) {
  std::cout.flush();
  std::cerr << "\nNicht genug Speicher vorhanden in Funktion " << Funktion << std::flush;
  std::exit(1);
}

TPoly::TPoly() : Anzahl(0), exp(nullptr), koeff(nullptr) {}
TPoly::TPoly(std::uint16_t, const ulong*, const byte*) : TPoly() {}
TPoly::~TPoly() {}
TPoly& TPoly::operator=(const TPoly&) { return *this; }
std::ostream& operator<<(std::ostream& Ausgabe, const TPoly&) { return Ausgabe << "0\n"; }

SPoly::SPoly() : Anzahl(0), exp(nullptr), koeff(nullptr) {}
SPoly::SPoly(std::uint16_t, const ulong*, const TPoly*) : SPoly() {}
SPoly::~SPoly() {}
SPoly& SPoly::operator=(const SPoly&) { return *this; }
std::int32_t SPoly::deg() const { return -1; }
std::int32_t SPoly::Startposition(ulong, ulong) { return -1; }
void SPoly::Ausgabe_von_Koeffizient(ulong) const {}
void SPoly::Ausgabe_auf_Bildschirm(std::uint16_t, ulong) const {}
int SPoly::Ausgabe_in_Datei(const char*, std::uint16_t, ulong) const { return 0; }
int SPoly::Laden_aus_Datei(const char*) { return 0; }

}  // namespace velkor
