// Running byte totals in the result cell's float.
#include "lib/files/size_total.h"
#include "engine/core/number_text.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"

namespace {
constexpr int kDecimalChars = 41;  // a 64-bit total in decimal, at most 40 characters
}

void StartSizeTotal(ExprCell *result) { SetFloatResult(result, 0.0); }

void AddSizeTotal(ExprCell *result, uint64_t bytes, double real_bytes, int exact) {
  if (exact) {
    // The sum is made in 64-bit integers but goes back into a double, so a total above 2^53 is
    // rounded to what a double holds. A negative running total counts as 0.
    uint64_t total = result->v.real > 0 ? uint64_t(result->v.real) : 0;
    result->v.real = double(total + bytes);
  } else {
    result->v.real += real_bytes;
  }
}

int FinishSizeTotal(BDS *bds, ExprCell *result, int32_t format) {
  if (format == 1) {
    uint64_t total = result->v.real > 0 ? uint64_t(result->v.real) : 0;
    char text[kDecimalChars];
    Int64ToDecimal(uint32_t(total), uint32_t(total >> 32), text, sizeof text);
    return SetTextResult(bds, result, text);
  }
  // A total that CellToInt does not take still succeeds as long as the cell is flagged VAL_FLOAT.
  return CellToInt(bds, &result->v, 1) || (result->v.flags & VAL_FLOAT) ? 1 : 0;
}
