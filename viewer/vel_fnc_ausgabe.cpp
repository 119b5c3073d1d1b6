// Screen output and text export of the stored coefficients of a series.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>

#include "vel_fnc.h"

namespace velkor {

namespace {

// One past the last stored term, from Position on, whose exponent does not exceed og.
// Bounded by Anzahl and never below Position (clamped to Anzahl): a range is at
// worst empty, whatever the data or the arguments.
std::size_t Bereichsende(const SPoly& s, std::size_t& Position, ulong og) {
  Position = std::min<std::size_t>(Position, s.Anzahl);
  std::size_t Ende = Position;
  while (Ende < s.Anzahl && s.exp[Ende] <= og) ++Ende;
  return Ende;
}

// A term's three lines: "S^" and its exponent, its coefficient, an empty line.
void Term_schreiben(std::ostream& Ausgabe, const SPoly& s, std::size_t i) {
  Ausgabe << "S^" << s.exp[i] << '\n' << s.koeff[i] << '\n';
}

}  // namespace

void SPoly::Ausgabe_von_Koeffizient(ulong Exponent) const {
  std::size_t i = 0;
  while (i < Anzahl && exp[i] < Exponent) ++i;
  std::cout << "\nDer Koeffizient bei S^" << Exponent << " ist";
  if (i < Anzahl && exp[i] == Exponent)
    std::cout << " :\n" << koeff[i];
  else
    std::cout << " Null.\n";
}

void SPoly::Ausgabe_auf_Bildschirm(std::uint16_t Position, ulong og) const {
  std::size_t Naechster = Position;  // wide, so that Naechster + n cannot wrap
  const std::size_t Ende = Bereichsende(*this, Naechster, og);
  std::cout << "\n\nIn diesem Bereich befinden sich " << Ende - Naechster << " nichttriviale\n"
            << "Koeffizienten. Geben Sie zum Anzeigen jeweils\n"
            << "eine natürliche Zahl n ein, um die nächsten n\n"
            << "Koeffizienten anzuzeigen, oder 0 zum Abbrechen.\n\n";
  std::string Wort;
  while (Naechster < Ende) {
    std::cout << "\n> " << std::flush;
    Wort_lesen(std::cin, Wort);  // at end of input Wort stays empty, which reads as 0
    const std::int16_t n = Dezimalwert_16(Wort);
    if (n < 0) {
      std::cout << "???\n\n";
      continue;
    }
    if (n == 0) return;
    std::cout << '\n';
    const std::size_t Seitenende = std::min(Ende, Naechster + static_cast<std::size_t>(n));
    for (; Naechster < Seitenende; ++Naechster) Term_schreiben(std::cout, *this, Naechster);
  }
}

int SPoly::Ausgabe_in_Datei(const char* Dateiname, std::uint16_t Position, ulong og) const {
  std::size_t i = Position;
  const std::size_t Ende = Bereichsende(*this, i, og);
  std::ofstream Datei(Dateiname, std::ios::out | std::ios::trunc);
  if (!Datei.is_open()) return 0;
  Datei << "Anzahl = " << Ende - i << "\n\n";
  for (; i < Ende && Datei; ++i) Term_schreiben(Datei, *this, i);
  Datei.close();
  return Datei ? 1 : 0;
}

}  // namespace velkor
