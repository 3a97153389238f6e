// Built-ins of the dispatchers: value tests and conversions.
#include "lib/values/inline_values.h"
#include <cstring>
#include "engine/core/heap.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"

namespace {


// Tests whether values convert to numbers, turns characters into codes and back, and measures
// texts. The cell functions convert the caller's cell in place and then read the text through its
// heap offset, where 0 stands for an empty text. Double-byte handling applies only when the
// platform flag is on. A failed conversion is an answer for the two tests, which clear err, but an
// error for the byte count, which keeps an err the conversion has already set.
inline bool LeadByte(uint8_t byte) { return g_platform.dbcs_enabled && IsDBCSLeadByte(byte); }

inline const char *TextOf(const BDS *bds, const ValueCell *cell) {
  return cell->text ? reinterpret_cast<const char *>(HeapPtr(bds, cell->text)) : "";
}
inline const wchar_t *WideOf(const BDS *bds, const ValueCell *cell) {
  return cell->wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->wide)) : L"";
}

}  // namespace

int32_t BuiltinAbs(int32_t n) {
  // In 32-bit arithmetic, so that -2147483648 stays itself.
  return int32_t(n < 0 ? 0u - uint32_t(n) : uint32_t(n));
}

int BuiltinIsNumber(BDS *bds, ExprCell *value) {
  int yes = CellToString(bds, &value->v) && CellToFloat(bds, &value->v);
  bds->error.err = 0;
  return yes;
}

int BuiltinIsInt(BDS *bds, ExprCell *value) {
  int yes = CellToString(bds, &value->v) && CellToInt(bds, &value->v, 0);
  bds->error.err = 0;
  return yes;
}

int BuiltinChar2Num(BDS *, const char *text) {
  if (!text || !text[0]) return 0;
  uint8_t first = uint8_t(text[0]);
  // A lead byte right before the terminator counts as a single byte. The bytes 0x81 0x40 give 129
  // * 256 + 64 = 33088 where 0x81 is a lead byte.
  if (LeadByte(first) && text[1]) return first * 256 + uint8_t(text[1]);
  return first;
}

int BuiltinNum2Char(BDS *bds, ExprCell *result, int32_t n) {
  // The remainder takes the sign of n, so that -1 gives the byte 0xFF.
  char byte = char(n % 256);
  // Only bits 8 to 15 are looked at, and they are dropped unless they form a lead byte.
  uint8_t lead = uint8_t(n >> 8);
  // Room for three bytes: a double-byte character and its terminator.
  uint32_t offset = VMalloc(bds, 3);
  if (!offset) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  char *text = reinterpret_cast<char *>(HeapPtr(bds, offset));
  int length = 0;
  if (LeadByte(lead)) text[length++] = char(lead);
  text[length++] = byte;
  text[length] = 0;
  result->v.text = offset;
  result->v.flags = VAL_STRING;
  return 1;
}

int BuiltinStrByteCount(BDS *bds, ExprCell *text, int32_t mode, int wide_flag) {
  if (mode == -1) mode = wide_flag ? 1 : 0;
  ValueCell *cell = &text->v;
  if (mode == 0) {
    if (!CellToString(bds, cell)) {
      if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedString;
      return 0;
    }
    return int(strlen(TextOf(bds, cell)));
  }
  if (mode == 1) {
    if (!CellToUnicode(bds, cell)) {
      if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedUnicode;
      return 0;
    }
    // Counts UTF-16 units, so a surrogate pair is 4 bytes; the terminator is left out.
    return 2 * int(wcslen(WideOf(bds, cell)));
  }
  bds->error.err = kMsgInvalidRequestNumber;
  return 0;
}
