// In-memory scrambling of script text: byte v at position i is kept as
// P(v) XOR (i mod 256), with P a permutation drawn once per process.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

extern uint8_t g_scramble[256];    // P
extern uint8_t g_unscramble[256];  // its inverse

// Makes P and its inverse from the run-time random generator (seeded by
// DoDaDllInit request 1); once per process.
void InitScriptScrambleTable();

// Scrambles count bytes in place, position 0 first; always 1.
int ScrambleScriptBuffer(BDS *bds, uint8_t *buffer, uint32_t count);

inline uint8_t ScrambleByte(uint8_t v, uint32_t position) {
  return uint8_t(g_scramble[v] ^ uint8_t(position));
}
inline uint8_t UnscrambleByte(uint8_t stored, uint32_t position) {
  return g_unscramble[uint8_t(stored ^ uint8_t(position))];
}
