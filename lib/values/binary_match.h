// Byte searching in binary buffers, shared by the search, tag and
// replacement functions: exact, or with every byte upper-cased on its own
// by the ANSI code page (CharUpperA); double-byte characters are not units.
// Also the hex digits by which scripts write bytes.
#pragma once
#include <cstdint>

class ByteMatcher {
 public:
  explicit ByteMatcher(bool exact);
  // The n bytes of pattern follow at p.
  bool At(const uint8_t *p, const uint8_t *pattern, int64_t n) const;
  // The first start in [first, last] where pattern (n > 0 bytes) follows,
  // or -1; every start + n must lie within the data.
  int64_t Forward(const uint8_t *data, int64_t first, int64_t last, const uint8_t *pattern, int64_t n) const;
  // The same from last down to first.
  int64_t Backward(const uint8_t *data, int64_t first, int64_t last, const uint8_t *pattern, int64_t n) const;

 private:
  bool exact_;
  uint8_t upper_[256];
};

// The value of a hex digit (0-9, A-F, a-f), or -1.
inline int HexDigitValue(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : -1;
}
