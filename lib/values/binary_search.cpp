// Searching binary buffers and converting their text.
#include "lib/values/binary_search.h"
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>
#include "engine/errors/message_ids.h"
#include "lib/values/binary_match.h"
#include "lib/values/binary_slots.h"
#include "lib/values/text_walk.h"

namespace {

// Validation shared by the index functions: the buffer, or null with err set.
BinaryBuffer *IndexBuffer(BDS *bds, int32_t handle, int32_t offset) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return nullptr;
  if (offset < 0) return bds->err = kMsgBinaryFunctionsInvalidOffset, nullptr;
  // The limit is size, not eod: an offset between the two passes, and a forward search from there
  // finds nothing.
  if (offset >= buf->size) return bds->err = kMsgBinaryIndexOffsetBeyondEndBinaryBuffer, nullptr;
  return buf;
}

// The offset of n bytes of pattern, or -1. Forwards the match lies within
// eod; backwards it ends at or before offset, wherever eod is.
int64_t Locate(const BinaryBuffer &buf, int32_t offset, const uint8_t *pattern, int64_t n, int32_t direction,
               bool exact) {
  const uint8_t *data = buf.data;
  if (n == 0) {
    // An empty pattern finds the first byte that is not 0.
    if (!direction) {
      // Forwards the scan stops at eod; backwards it starts at offset itself, which IndexBuffer
      // has kept within the buffer's size.
      for (int64_t i = offset; i < buf.eod; ++i)
        if (data[i]) return i;
    } else {
      for (int64_t i = offset; i >= 0; --i)
        if (data[i]) return i;
    }
    return -1;
  }
  ByteMatcher matcher(exact);
  if (!direction) {
    // n is 64 bits wide, so the sum cannot wrap. With eod 10 and n 3 the last possible start is 7,
    // and an offset of 8 is already too late.
    if (offset + n > buf.eod) return -1;
    return matcher.Forward(data, offset, buf.eod - n, pattern, n);
  }
  if (offset < n) return -1;
  // The last start is the one whose match ends on offset: offset 9 and n 3 give 7, covering bytes
  // 7 to 9.
  return matcher.Backward(data, 0, offset + 1 - n, pattern, n);
}

}  // namespace

int32_t FnBinaryIndex(BDS *bds, int32_t handle, int32_t offset, const char *text, int32_t direction,
                      int32_t match_case, int32_t not_found) {
  BinaryBuffer *buf = IndexBuffer(bds, handle, offset);
  // 0 is also a valid match offset, so only err tells a failure from a match at the start.
  if (!buf) return 0;
  text = OrEmpty(text);
  int64_t at = Locate(*buf, offset, reinterpret_cast<const uint8_t *>(text), int64_t(strlen(text)), direction,
                      match_case != 0);
  return at < 0 ? not_found : int32_t(at);
}

int32_t FnBinaryIndexBin(BDS *bds, int32_t handle, int32_t offset, ValueCell item, int32_t direction,
                         int32_t match_case) {
  BinaryBuffer *buf = IndexBuffer(bds, handle, offset);
  if (!buf) return 0;
  std::vector<uint8_t> bytes;
  const uint8_t *pattern = nullptr;
  int64_t n = 0;
  // Both bits must be set: a plain integer without VAL_BINBUF is not taken for a handle and ends
  // in the error below.
  if ((item.flags & (VAL_INT | VAL_BINBUF)) == (VAL_INT | VAL_BINBUF)) {
    BinaryBuffer *other = FindBinaryBuffer(bds, item.integer);
    if (!other) return 0;
    // An empty item answers offset itself and never reaches Locate, whose rule for an empty
    // pattern would look for a nonzero byte instead.
    if (other->eod == 0) return offset;
    // The pattern is used in place, without a copy; it may even be the buffer being searched,
    // since nothing here writes to either.
    pattern = other->data;
    n = other->eod;
  } else if (item.flags & VAL_STRING) {
    const char *hex = item.text ? reinterpret_cast<const char *>(bds->heap_base + item.text) : "";
    size_t length = strlen(hex);
    if (!length) return offset;
    // Each byte takes two digits, so an odd length is refused before any digit is looked at.
    if (length % 2) return bds->err = kMsgBinaryIndexBinItemNotValidHexString, 0;
    try {
      bytes.resize(length / 2);
    } catch (const std::bad_alloc &) {
      return bds->err = kMsgUnableAllocateLockMemory, 0;
    }
    for (size_t i = 0; i < length; i += 2) {
      int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
      if (high < 0 || low < 0) return bds->err = kMsgBinaryIndexBinItemNotValidHexString, 0;
      // The first digit is the high half: "4a" gives 4 << 4 | 10, which is 74.
      bytes[i / 2] = uint8_t(high << 4 | low);
    }
    pattern = bytes.data();
    n = int64_t(bytes.size());
  } else {
    return bds->err = kMsgBinaryIndexBinItemMustHexStringBinary, 0;
  }
  int64_t at = Locate(*buf, offset, pattern, n, direction, match_case != 0);
  return at < 0 ? -1 : int32_t(at);
}

int32_t FnBinaryStrCnt(BDS *bds, int32_t handle, int32_t start, int32_t end, const char *text) {
  if (start < 0 || end < 0) return bds->err = kMsgBinaryIndexOffsetBeyondEndBinaryBuffer, 0;
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  // The bounds may come in either order; after the exchange, testing end alone covers start too.
  if (end < start) std::swap(start, end);
  if (end >= buf->size) return bds->err = kMsgBinaryIndexOffsetBeyondEndBinaryBuffer, 0;
  if (end >= buf->eod) return bds->err = kMsgBinaryFunctionsOffsetBeyondBinaryEOD, 0;
  text = OrEmpty(text);
  int64_t n = int64_t(strlen(text));
  // Forward needs at least one byte of pattern, so an empty text counts as 0 matches without an
  // error.
  if (!n) return 0;
  // Matches start at start .. end and end at or before eod.
  int64_t last = std::min<int64_t>(end, int64_t(buf->eod) - n);
  ByteMatcher matcher(true);
  int32_t count = 0;
  for (int64_t at = start; at <= last;) {
    at = matcher.Forward(buf->data, at, last, reinterpret_cast<const uint8_t *>(text), n);
    if (at < 0) break;
    ++count;
    // Stepping over the whole match keeps matches from overlapping: "aa" in "aaaaa" is found at 0
    // and 2, which counts 2.
    at += n;
  }
  return count;
}

namespace {

// These values are the type numbers callers pass, and FnBinaryConvert checks the range 0 to 3
// against them, so they must not be renumbered.
enum TextType { kAnsi = 0, kOem = 1, kCodePage = 2, kUnicode = 3 };
enum CaseFlag { kNoCase = 0, kUpper = 1, kLower = 2 };

// The length is given explicitly, so zero bytes inside the data do not end the mapping. For
// kNoCase neither call is made.
void MapNarrowCase(char *p, DWORD n, int flags) {
  if (flags == kUpper) CharUpperBuffA(p, n);
  if (flags == kLower) CharLowerBuffA(p, n);
}
void MapWideCase(wchar_t *p, DWORD n, int flags) {
  if (flags == kUpper) CharUpperBuffW(p, n);
  if (flags == kLower) CharLowerBuffW(p, n);
}

}  // namespace

namespace {

// The converted form of the buffer's data in out (its case mapped when
// case_done says so); false with err set when the conversion is refused.
bool ConvertData(BDS *bds, const BinaryBuffer &buf, int from, int to, UINT cp, int flags, std::vector<uint8_t> &out,
                 bool &case_done) {
  const char *data = reinterpret_cast<const char *>(buf.data);
  int eod = buf.eod;
  case_done = false;
  // This pair converts byte for byte, so the length stays eod and needs no check against the
  // buffer's size.
  if (from == kAnsi && to == kOem) {
    out.resize(size_t(eod));
    CharToOemBuffA(data, reinterpret_cast<char *>(out.data()), DWORD(eod));
  } else if (from == kOem && to == kAnsi) {
    out.resize(size_t(eod));
    OemToCharBuffA(data, reinterpret_cast<char *>(out.data()), DWORD(eod));
  } else if (from != kUnicode && to == kUnicode) {
    // The case flags go to a copy of the narrow text, so that a refused
    // conversion leaves the buffer as it was.
    std::vector<char> source(data, data + eod);
    MapNarrowCase(source.data(), DWORD(eod), flags);
    case_done = true;
    // A count of 0 is taken as a failure only if an error code is set as well, so a code left by
    // an earlier call must be cleared first.
    SetLastError(0);
    int units = MultiByteToWideChar(cp, 0, source.data(), eod, nullptr, 0);
    if (!units && GetLastError()) return bds->err = kMsgBinaryConvertErrorConvertingBuffer, false;
    // units counts 16-bit characters: 10 of them need 20 bytes, and the test uses the buffer's
    // size, not its present eod.
    if (2 * int64_t(units) > buf.size) return bds->err = kMsgBinaryConvertInsufficientFreeSpaceBinaryBuffer, false;
    out.resize(2 * size_t(units));
    MultiByteToWideChar(cp, 0, source.data(), eod, reinterpret_cast<wchar_t *>(out.data()), units);
  } else if (from == kUnicode && to != kUnicode) {
    // An odd last byte is dropped: 7 bytes convert as 3 characters.
    int units = eod / 2;
    std::vector<wchar_t> source(size_t(units) + 1);
    memcpy(source.data(), data, size_t(units) * 2);
    SetLastError(0);
    // WideCharToMultiByte rejects a length of 0, so a lone byte of data skips the call and gives
    // an empty result instead of an error.
    int bytes = units ? WideCharToMultiByte(cp, 0, source.data(), units, nullptr, 0, nullptr, nullptr) : 0;
    if (!bytes && GetLastError()) return bds->err = kMsgBinaryConvertErrorConvertingBuffer, false;
    if (bytes > buf.size) return bds->err = kMsgBinaryConvertInsufficientFreeSpaceBinaryBuffer, false;
    out.resize(size_t(bytes));
    if (bytes)
      WideCharToMultiByte(cp, 0, source.data(), units, reinterpret_cast<char *>(out.data()), bytes, nullptr,
                          nullptr);
  } else {
    out.assign(buf.data, buf.data + eod);  // the same type, or narrow types without a conversion
  }
  return true;
}

}  // namespace

int32_t FnBinaryConvert(BDS *bds, int32_t handle, int32_t from, int32_t to, int32_t code_page, int32_t flags) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  if (from < 0 || from > 3 || to < 0 || to > 3) return bds->err = kMsgBinaryConvertInvalidType, 0;
  if (flags < 0 || flags > 2) return bds->err = kMsgBinaryConvertInvalidFlags, 0;
  // Empty data is done at once: the new eod is 0 and no error is set. MultiByteToWideChar would
  // reject a zero length.
  if (!buf->eod) return 0;
  std::vector<uint8_t> out;
  bool case_done = false;
  try {
    if (!ConvertData(bds, *buf, from, to, UINT(code_page), flags, out, case_done)) return 0;
  } catch (const std::bad_alloc &) {
    return bds->err = kMsgUnableAllocateLockMemory, 0;
  }
  // The result fits: it is either eod bytes long or was measured against size in ConvertData. This
  // is the first write to the buffer, so the refusals above leave it unchanged.
  memcpy(buf->data, out.data(), out.size());
  buf->eod = int32_t(out.size());
  // Conversions from narrow text to UTF-16 had their case mapped beforehand; the others are mapped
  // here in place, by the type of the result.
  if (!case_done) {
    if (to == kUnicode)
      MapWideCase(reinterpret_cast<wchar_t *>(buf->data), DWORD(buf->eod / 2), flags);
    else
      MapNarrowCase(reinterpret_cast<char *>(buf->data), DWORD(buf->eod), flags);
  }
  return buf->eod;
}
