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

}  // namespace velkor

#endif
