// The line loop.
#include "engine/line_loop.h"

// A run answers 1 and a line read answers 0, both without touching the script buffer.
int RunScriptBuffer(BDS *, ExprCell *, HGLOBAL, uint32_t, uint32_t *, uint32_t *) { return 1; }

int ReadScriptLine(BDS *, char *line, int size, HGLOBAL, uint32_t *, uint32_t *, uint32_t) {
  // With size 0 not even the NUL fits, so line stays unwritten.
  if (size > 0) line[0] = 0;
  return 0;
}
