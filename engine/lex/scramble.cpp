// Script scrambling: the per-process permutation and the in-place pass over
// a buffer before the line loop reads it.
#include "engine/lex/scramble.h"
#include <cstdlib>

uint8_t g_scramble[256];
uint8_t g_unscramble[256];

void InitScriptScrambleTable() {
  for (int i = 0; i < 256; ++i) g_scramble[i] = uint8_t(i);
  // Fisher-Yates from the run-time generator that request 1 seeded, so each
  // process keeps its script text in a different form.
  for (int i = 255; i > 0; --i) {
    int j = rand() % (i + 1);
    uint8_t swap = g_scramble[i];
    g_scramble[i] = g_scramble[j];
    g_scramble[j] = swap;
  }
  for (int i = 0; i < 256; ++i) g_unscramble[g_scramble[i]] = uint8_t(i);
}

int ScrambleScriptBuffer(BDS *, uint8_t *buffer, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) buffer[i] = ScrambleByte(buffer[i], i);
  return 1;
}
