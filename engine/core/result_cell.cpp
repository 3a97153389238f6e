// Result cells of built-ins; see result_cell.h.
#include "engine/core/result_cell.h"
#include <cstring>
#include "engine/core/value_cell.h"

// Copies text to the instance's heap and points the result cell at the copy. Offset 0 means the
// copy failed, so the cell is written only after that check and otherwise keeps its former value
// and type.
int SetTextResult(BDS *bds, ExprCell *result, const char *text, uint32_t length) {
  uint32_t offset = HeapStringCopy(bds, text, length);
  if (!offset) return 0;
  result->v.text = offset;
  result->v.flags = VAL_STRING;
  return 1;
}

int SetTextResult(BDS *bds, ExprCell *result, const char *text) {
  return SetTextResult(bds, result, text, uint32_t(strlen(text)));
}

int SetWideResult(BDS *bds, ExprCell *result, const wchar_t *text, uint32_t length) {
  uint32_t offset = HeapStringCopyW(bds, text, length);
  if (!offset) return 0;
  result->v.wide = offset;
  result->v.flags = VAL_UNICODE;
  return 1;
}
