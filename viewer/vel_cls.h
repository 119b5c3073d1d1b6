// The two value classes that hold a loaded series.
#ifndef VEL_CLS_H
#define VEL_CLS_H

#include <cstdint>
#include <ostream>

#include "vel_def.h"

namespace velkor {

// Sparse polynomial in T with byte coefficients: Anzahl terms koeff[i]*T^exp[i],
// exponents strictly ascending. Owns both arrays exclusively; owns none when Anzahl is 0.
class TPoly {
 public:
  std::uint16_t Anzahl;
  ulong* exp;
  byte* koeff;

  TPoly();                                              // the empty polynomial
  TPoly(std::uint16_t anz, const ulong* e, const byte* k);  // copies the first anz terms
  ~TPoly();                                             // releases; may be repeated
  TPoly& operator=(const TPoly& p);                     // deep copy; keeps arrays when counts agree
  TPoly(const TPoly&) = delete;                         // copies are made by assignment only
};

// Text form of one coefficient polynomial, ending with "\n"; does not flush.
std::ostream& operator<<(std::ostream& Ausgabe, const TPoly& p);

// Sparse power series in S: Anzahl terms koeff[i]*S^exp[i], exponents strictly
// ascending, every stored coefficient non-zero. Owns everything it refers to.
class SPoly {
 public:
  std::uint16_t Anzahl;
  ulong* exp;
  TPoly* koeff;

  SPoly();                                                   // the empty series
  SPoly(std::uint16_t anz, const ulong* e, const TPoly* k);  // deep copy of the first anz terms
  ~SPoly();                                                  // releases; may be repeated
  SPoly& operator=(const SPoly& p);                          // deep copy; keeps arrays when counts agree
  SPoly(const SPoly&) = delete;                              // copies are made by assignment only

  // Last stored exponent as a signed 32-bit value; -1 for the empty series.
  std::int32_t deg() const;
  // Storage position of the first stored term with ug <= exponent <= og, or -1.
  std::int32_t Startposition(ulong ug, ulong og);
  // Prints the coefficient of S^Exponent, or that it is zero.
  void Ausgabe_von_Koeffizient(ulong Exponent) const;
  // Paged output of the stored terms from storage position Position up to exponent og.
  void Ausgabe_auf_Bildschirm(std::uint16_t Position, ulong og) const;
  // Writes the stored terms from Position up to exponent og as text; 1 on success, 0 on failure.
  int Ausgabe_in_Datei(const char* Dateiname, std::uint16_t Position, ulong og) const;
  // Replaces the contents by a series data file; 1 on success, 0 when it cannot be
  // opened (series untouched) or ends too early (series left empty).
  int Laden_aus_Datei(const char* Dateiname);
};

}  // namespace velkor

#endif
