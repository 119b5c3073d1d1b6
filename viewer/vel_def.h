// Basic types, constants and the fixed catalogue of series data files.
#ifndef VEL_DEF_H
#define VEL_DEF_H

#include <cstdint>

// Everything of the viewer lives in this namespace: glibc's <sys/types.h>
// declares a global `ulong` of 64 bits that must not meet ours.
namespace velkor {

using ulong = std::uint32_t;  // exponents of S and of T
using byte = std::uint8_t;    // coefficients, small table entries, catalogue indices

constexpr byte groesstes_q = 9;
constexpr byte Anzahl_Polynome = 44;

// Catalogue indices with a meaning of their own besides 0..43.
constexpr byte keine_Auswahl = 99;
constexpr byte nichts_geladen = 100;

// File names of the series data files, by catalogue index.
inline constexpr const char* Polynom[Anzahl_Polynome] = {
    "P5_2",     "P5_3",     "P5_4",     "P5_5",     "P5_7",     "P5_8",     "P5_9",
    "U^-1_2",   "U^-1_3",   "U^-1_4",   "U^-1_5",   "U^-1_7",   "U^-1_8",   "U^-1_9",
    "Delta~_2", "Delta~_3", "Delta~_4", "Delta~_5", "Delta~_7", "Delta~_8", "Delta~_9",
    "h_3",      "h_4",      "h_5",      "h_7",      "h_8",      "h_9",
    "U2_2",     "U3_2",     "U4_2",     "U5_2",
    "U2_3",     "U3_3",     "U4_3",
    "U2_4",     "U3_4",     "U4_4",
    "U2_5",     "U3_5",
    "U2_7",     "U3_7",
    "U2_8",     "U3_8",
    "U2_9"};

// First and last index of a range of coefficients of U that are all zero,
// as display texts (two upper bounds exceed 32 bits), by q.
inline constexpr const char* U_Null_von[groesstes_q + 1] = {
    "", "", "", "33.034", "372.373", "2.542.156", "", "48.056.758", "155.821.129", "441.287.848"};
inline constexpr const char* U_Null_bis[groesstes_q + 1] = {
    "", "", "", "118.098", "3.145.728", "39.062.500", "", "1.694.851.494", "7.516.192.768",
    "27.894.275.208"};

// Delta~ reaches S^(q^k), h and U^-1 reach S^(q^(k-1)), with k from this table.
inline constexpr byte Delta_bis_q_hoch[groesstes_q + 1] = {0, 0, 10, 7, 6, 6, 0, 5, 4, 4};

}  // namespace velkor

#endif
