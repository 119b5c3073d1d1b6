// Allocation and release shared by the members of TPoly and SPoly and the loader;
// not part of the viewer's interface.
#ifndef VEL_FNC_INTERN_H
#define VEL_FNC_INTERN_H

#include "vel_cls.h"

namespace velkor {

// Allocates p's two arrays for p.Anzahl terms, none for 0 (null pointers then);
// on failure releases what it got and calls Speicher_erschoepft(Funktion).
void Felder_anlegen(TPoly& p, const char* Funktion);
// Allocates s's exponent array and its array of s.Anzahl empty TPoly, none for 0;
// on failure releases what it got and calls Speicher_erschoepft(Funktion).
void Felder_anlegen(SPoly& s, const char* Funktion);

// The destructor's work: releases whatever p owns and sets Anzahl to 0; repeatable.
void Freigeben(TPoly& p);
// The destructor's work: releases s's arrays and every coefficient's, Anzahl 0; repeatable.
void Freigeben(SPoly& s);

// Sets a count to 0 in a way the compiler keeps even at the end of a destructor,
// where it may otherwise drop stores to an object whose lifetime ends: a repeated
// destruction must find the count 0 and release nothing.
inline void Anzahl_nullen(std::uint16_t& Anzahl) { *static_cast<volatile std::uint16_t*>(&Anzahl) = 0; }

}  // namespace velkor

#endif
