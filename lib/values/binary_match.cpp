// Byte searching in binary buffers.
#include "lib/values/binary_match.h"
#include <cstring>
#include "lib/values/text_walk.h"

// Finds a byte pattern by trying start positions, with case handled by a 256-entry table built
// once in the constructor. In exact mode the table maps each byte to itself, so Backward needs no
// exact path of its own, while Forward and At switch to library calls. The searches read
// pattern[0] without testing n, so the caller must deal with an empty pattern first.
ByteMatcher::ByteMatcher(bool exact) : exact_(exact) {
  for (int c = 0; c < 256; ++c) upper_[c] = exact ? uint8_t(c) : uint8_t(AnsiWalk::Upper(char(c)));
}

bool ByteMatcher::At(const uint8_t *p, const uint8_t *pattern, int64_t n) const {
  if (exact_) return memcmp(p, pattern, size_t(n)) == 0;
  for (int64_t i = 0; i < n; ++i)
    if (upper_[p[i]] != upper_[pattern[i]]) return false;
  return true;
}

int64_t ByteMatcher::Forward(const uint8_t *data, int64_t first, int64_t last, const uint8_t *pattern,
                             int64_t n) const {
  if (first > last) return -1;
  if (exact_) {
    // memchr finds the candidates for the first byte at the library's speed.
    const uint8_t *p = data + first, *end = data + last + 1;
    while (p < end) {
      p = static_cast<const uint8_t *>(memchr(p, pattern[0], size_t(end - p)));
      if (!p) return -1;
      // end bounds the starts, not the bytes compared: with last 7 and n 3 this may read up to
      // offset 9.
      if (memcmp(p + 1, pattern + 1, size_t(n - 1)) == 0) return p - data;
      ++p;
    }
    return -1;
  }
  uint8_t lead = upper_[pattern[0]];
  for (int64_t i = first; i <= last; ++i)
    if (upper_[data[i]] == lead && At(data + i, pattern, n)) return i;
  return -1;
}

int64_t ByteMatcher::Backward(const uint8_t *data, int64_t first, int64_t last, const uint8_t *pattern,
                              int64_t n) const {
  uint8_t lead = upper_[pattern[0]];
  for (int64_t i = last; i >= first; --i)
    if (upper_[data[i]] == lead && At(data + i, pattern, n)) return i;
  return -1;
}
