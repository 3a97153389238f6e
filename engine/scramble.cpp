// Script scrambling.
#include "engine/scramble.h"

// Sets both byte tables to the identity mapping, and scrambles buffers in place.
uint8_t g_scramble[256];
uint8_t g_unscramble[256];

void InitScriptScrambleTable() {
  for (int i = 0; i < 256; ++i) g_scramble[i] = g_unscramble[i] = uint8_t(i);
}

int ScrambleScriptBuffer(BDS *, uint8_t *buffer, uint32_t count) {
  // Positions restart at 0 on every call, so a script split over two calls gets different
  // positions than in one.
  for (uint32_t i = 0; i < count; ++i) buffer[i] = ScrambleByte(buffer[i], i);
  return 1;
}
