// Allocation and release shared by the members of TPoly and SPoly and the loader;
// not part of the viewer's interface.
#ifndef VEL_FNC_INTERN_H
#define VEL_FNC_INTERN_H

#include <algorithm>
#include <new>
#include <type_traits>

#include "vel_cls.h"
#include "vel_fnc.h"

namespace velkor {

// TPoly and SPoly own their arrays by the same rules; only the element type of koeff
// differs (byte or TPoly, which releases its own arrays). Poly is one of the two.

// Allocates p's two arrays for p.Anzahl terms, none for 0 (null pointers then, no
// zero-length request); on failure releases what it got and calls
// Speicher_erschoepft(Funktion).
template <class Poly>
void Felder_anlegen(Poly& p, const char* Funktion) {
  using Element = std::remove_pointer_t<decltype(p.koeff)>;
  p.exp = nullptr;
  p.koeff = nullptr;
  if (p.Anzahl == 0) return;
  p.exp = new (std::nothrow) ulong[p.Anzahl];
  if (p.exp != nullptr) p.koeff = new (std::nothrow) Element[p.Anzahl];
  if (p.koeff == nullptr) {
    delete[] p.exp;
    p.exp = nullptr;
    Speicher_erschoepft(Funktion);
  }
}

// The destructor's work: releases whatever p owns and sets Anzahl to 0; repeatable.
template <class Poly>
void Freigeben(Poly& p) {
  if (p.Anzahl == 0) return;
  delete[] p.exp;
  delete[] p.koeff;
  p.exp = nullptr;
  p.koeff = nullptr;
  p.Anzahl = 0;
}

// The constructor from arrays: copies of the caller's terms (for SPoly by TPoly's
// assignment, so every coefficient gets arrays of its own).
template <class Poly, class Element>
void Kopie_anlegen(Poly& p, const ulong* e, const Element* k, const char* Funktion) {
  Felder_anlegen(p, Funktion);
  std::copy(e, e + p.Anzahl, p.exp);
  std::copy(k, k + p.Anzahl, p.koeff);
}

// Assignment: the target keeps its arrays when the counts are equal, so that
// self-assignment and equal counts allocate nothing.
template <class Poly>
Poly& Zuweisen(Poly& ziel, const Poly& quelle, const char* Funktion) {
  if (&quelle == &ziel) return ziel;
  if (ziel.Anzahl != quelle.Anzahl) {
    Freigeben(ziel);
    ziel.Anzahl = quelle.Anzahl;
    Felder_anlegen(ziel, Funktion);
  }
  std::copy(quelle.exp, quelle.exp + ziel.Anzahl, ziel.exp);
  std::copy(quelle.koeff, quelle.koeff + ziel.Anzahl, ziel.koeff);
  return ziel;
}

// Sets a count to 0 in a way the compiler keeps even at the end of a destructor,
// where it may otherwise drop stores to an object whose lifetime ends: a repeated
// destruction must find the count 0 and release nothing.
inline void Anzahl_nullen(std::uint16_t& Anzahl) { *static_cast<volatile std::uint16_t*>(&Anzahl) = 0; }

}  // namespace velkor

#endif
