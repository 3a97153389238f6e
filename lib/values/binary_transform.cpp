// Whole-buffer transformations and checksums.
#include "lib/values/binary_transform.h"
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/values/binary_match.h"
#include "lib/values/binary_slots.h"
#include "lib/values/md5.h"
#include "lib/values/text_walk.h"

namespace {

// Runs a zlib call into a temporary block of the target's size, so that the
// same buffer may be source and target and a failure leaves the target's
// data and eod as they were: the new eod, or -1.
template <class Call>
int64_t ThroughWorkBlock(const BinaryBuffer &source, BinaryBuffer &target, Call call) {
  // One byte more than the target holds, so the block has storage even for a target of size 0;
  // zlib is still told only the target's size.
  std::vector<Bytef> work;
  try {
    work.resize(size_t(target.size) + 1);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  uLongf length = uLongf(target.size);
  // Output that does not fit the target's size makes zlib return an error rather than write past
  // it, so length is at most target.size after Z_OK.
  if (call(work.data(), &length, source.data, uLong(source.eod)) != Z_OK) return -1;
  memcpy(target.data, work.data(), length);
  target.eod = int32_t(length);
  return int64_t(length);
}

}  // namespace

// The level goes to zlib unchecked; one that zlib does not accept makes compress2 fail and ends as
// the compression error.
int32_t FnBinaryComp(BDS *bds, int32_t source, int32_t target, int32_t level) {
  BinaryBuffer *s, *t;
  if (!FindBinaryPair(bds, source, target, s, t)) return 0;
  int64_t n = ThroughWorkBlock(*s, *t, [level](Bytef *out, uLongf *length, const Bytef *in, uLong size) {
    return compress2(out, length, in, size, level);
  });
  if (n < 0) return bds->err = kMsgBinaryCompErrorCompressingData, 0;
  return int32_t(n);
}

// The source must hold a complete zlib stream up to its eod, and the target must be large enough
// for all of the unpacked data, as its size is the limit given to zlib.
int32_t FnBinaryUncomp(BDS *bds, int32_t source, int32_t target) {
  BinaryBuffer *s, *t;
  if (!FindBinaryPair(bds, source, target, s, t)) return 0;
  int64_t n = ThroughWorkBlock(*s, *t, [](Bytef *out, uLongf *length, const Bytef *in, uLong size) {
    return uncompress(out, length, in, size);
  });
  if (n < 0) return bds->err = kMsgBinaryUncompErrorUncompressingData, 0;
  return int32_t(n);
}

// Builds the result in a work block and copies it back only when it is complete, so running out of
// room leaves the buffer unchanged. Replacement text is never searched again, and matches do not
// overlap.
int32_t FnBinaryReplace(BDS *bds, int32_t handle, const char *search, const char *replacement, int32_t match_case) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  search = OrEmpty(search);
  replacement = OrEmpty(replacement);
  std::vector<uint8_t> work;
  try {
    work.resize(size_t(buf->size));
  } catch (const std::bad_alloc &) {
    return bds->err = kMsgUnableAllocateLockMemory, 0;
  }
  const uint8_t *data = buf->data;
  const uint8_t *pattern = reinterpret_cast<const uint8_t *>(search);
  int64_t n = int64_t(strlen(search)), r = int64_t(strlen(replacement));
  int64_t match_length = n ? n : 1;  // an empty search text matches one 0 byte
  // room is the free space behind eod, used the net growth so far. With size 10, eod 6, data
  // "abcabc", search "b" and replacement "XYZ", room is 4, each match adds 2, and the result just
  // fits at 10 bytes.
  int64_t room = int64_t(buf->size) - buf->eod, used = 0, out = 0;
  ByteMatcher matcher(match_case != 0);
  int32_t count = 0;
  for (int64_t at = 0; at < buf->eod;) {
    // The remaining length is tested first, so the matcher never reads beyond eod.
    bool match = n ? (buf->eod - at >= n && matcher.At(data + at, pattern, n)) : data[at] == 0;
    if (!match) {
      work[size_t(out++)] = data[at++];
      continue;
    }
    used += r - match_length;
    // Each match changes used by the same amount, so once it exceeds room no later match can bring
    // it back. Testing before the copy also keeps out within the work block.
    if (used > room) return bds->err = kMsgBinaryReplaceDataStoreWouldOverrunBinary, 0;
    memcpy(work.data() + out, replacement, size_t(r));
    out += r;
    at += match_length;
    ++count;
  }
  // Clears what lies behind the new eod too, so no old data stays there after a shrinking
  // replacement.
  memset(buf->data, 0, size_t(buf->size));
  memcpy(buf->data, work.data(), size_t(out));
  buf->eod = int32_t(out);
  return count;
}

namespace {

struct XlateMode {
  int in, out;                // unit widths in bytes
  int32_t table_eod;          // the table's exact eod
  MessageId wrong_table;      // when it differs
};
// Indexed by mode, so the order of the rows matters. The table size is the number of possible
// input units times the output width: 256 * 2 = 512 for mode 1, 65536 * 2 = 131072 for mode 3.
constexpr XlateMode kXlateModes[] = {
    {1, 1, 256, kMsgBinaryXlateTranslationTableMode0Must},
    {1, 2, 512, kMsgBinaryXlateTranslationTableMode1Must},
    {2, 1, 65536, kMsgBinaryXlateTranslationTableMode2Must},
    {2, 2, 131072, kMsgBinaryXlateTranslationTableMode3Must},
};

}  // namespace

int32_t FnBinaryXlate(BDS *bds, int32_t data, int32_t table, int32_t mode) {
  BinaryBuffer *d = FindBinaryBuffer(bds, data);
  if (!d) return 0;
  BinaryBuffer *t = FindBinaryBuffer(bds, table);
  if (!t) return 0;
  // Empty data returns 0 without an error before the mode and the table's size are looked at; both
  // handles must be live all the same.
  if (!d->eod) return 0;
  if (mode < 0 || mode > 3) return bds->err = kMsgBinaryXlateInvalidMode, 0;
  const XlateMode &m = kXlateModes[mode];
  if (t->eod != m.table_eod) return bds->err = m.wrong_table, 0;
  if (m.in == 2 && d->eod % 2) return bds->err = kMsgBinaryXlateDataBufferMustContainEven, 0;
  // The output may be longer or shorter than the input: 300 bytes in mode 1 need 600, in mode 2
  // they need 150.
  int64_t units = d->eod / m.in, length = units * m.out;
  if (length > d->size) return bds->err = kMsgBinaryXlateInsufficientFreeSpaceBinaryBuffer, 0;
  // Widening in place would overwrite units not yet read, and data and table may be the same
  // buffer; the block avoids both.
  std::vector<uint8_t> work;
  try {
    work.assign(size_t(length), 0);
  } catch (const std::bad_alloc &) {
    return bds->err = kMsgBinaryXlateUnableAllocateLockMemory, 0;
  }
  const uint8_t *in = d->data, *map = t->data;
  for (int64_t i = 0; i < units; ++i) {
    // Two-byte units are read low byte first, so 41 00 is entry 0x41. Two-byte table entries are
    // copied in the order they are stored.
    uint32_t u = m.in == 1 ? in[i] : uint32_t(in[2 * i] | in[2 * i + 1] << 8);
    if (m.out == 1) {
      work[size_t(i)] = map[u];
    } else {
      work[size_t(2 * i)] = map[2 * u];
      work[size_t(2 * i + 1)] = map[2 * u + 1];
    }
  }
  memcpy(d->data, work.data(), work.size());
  d->eod = int32_t(length);
  return d->eod;
}

namespace {

// A reflected CRC table by the bit-by-bit rule.
void BuildCrcTable(uint32_t polynomial, uint32_t table[256]) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Reflected means low bit first: the bit shifted out at the right decides whether the
    // polynomial is mixed in.
    for (int k = 0; k < 8; ++k) c = c & 1 ? polynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
}

// The table is rebuilt on each call, so there is no shared state. With a 16-bit polynomial and
// initial 0, the value never grows beyond 16 bits.
uint32_t Crc(const uint8_t *p, size_t n, uint32_t polynomial, uint32_t initial) {
  uint32_t table[256];
  BuildCrcTable(polynomial, table);
  uint32_t c = initial;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

// Both polynomials are in the bit-reversed form that the right shifts above need.
constexpr uint32_t kCrc16Arc = 0xA001;
constexpr uint32_t kCrc32 = 0xEDB88320;

}  // namespace

int FnBinaryChecksum(BDS *bds, ExprCell *result, int32_t handle, int32_t request) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  // The longest text is the MD5 one: 32 digits, 3 dashes and the terminator, 36 bytes.
  char text[40];
  size_t n = size_t(buf->eod);
  switch (request) {
    case 0: {
      Md5Context ctx;
      uint8_t d[16];
      Md5Init(&ctx);
      Md5Update(&ctx, buf->data, n);
      Md5Final(&ctx, d);
      snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x%02x%02x-%02x%02x%02x%02x-%02x%02x%02x%02x", d[0], d[1],
               d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
      break;
    }
    case 1: snprintf(text, sizeof text, "%04x", unsigned(Crc(buf->data, n, kCrc16Arc, 0))); break;
    // The CRC starts with all bits set and is inverted at the end, so an empty buffer gives
    // 00000000.
    case 2: snprintf(text, sizeof text, "%08lx", (unsigned long)(Crc(buf->data, n, kCrc32, 0xFFFFFFFF) ^ 0xFFFFFFFF)); break;
    default: return bds->err = kMsgBinaryChecksumInvalidRequest, 0;
  }
  return SetTextResult(bds, result, text);
}
