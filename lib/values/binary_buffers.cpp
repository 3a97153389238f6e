// The basic binary-buffer built-ins. Every range check is made in 64 bits,
// so that offsets and counts near 2^31 are refused instead of wrapping.
#include "lib/values/binary_buffers.h"
#include <algorithm>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/values/binary_slots.h"

namespace {

constexpr int32_t kBufInfoValid = -1;

void RaiseEod(BinaryBuffer &buf, int64_t end) {
  if (end > buf.eod) buf.eod = int32_t(end);
}

// The value of width bytes at p, little-endian: unsigned for 1 and 2, signed for 4.
int32_t ReadUnit(const uint8_t *p, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return int32_t(v);
}

void WriteUnit(uint8_t *p, int width, uint32_t v) {
  for (int i = 0; i < width; ++i, v >>= 8) p[i] = uint8_t(v);
}

// A poke value fits width bytes when the bits above them are all 0 or all 1.
bool FitsUnit(int32_t value, int width) {
  if (width >= 4) return true;
  int32_t high = value >> (8 * width);
  return high == 0 || high == -1;
}

}  // namespace

int32_t FnBinaryBufInfo(BDS *bds, ExprCell *value, int32_t request) {
  const ValueCell &v = value->v;
  if ((v.flags & (VAL_INT | VAL_BINBUF)) != (VAL_INT | VAL_BINBUF)) {
    if (request != kBufInfoValid) bds->err = kMsgBinaryDataInvalidBinaryDataHandlePassed;
    return 0;
  }
  uint32_t err_before = bds->err;
  BinaryBuffer *buf = FindBinaryBuffer(bds, v.integer);
  if (!buf) {
    if (request == kBufInfoValid) bds->err = err_before;
    return 0;
  }
  switch (request) {
    case 0: return buf->size;
    case 1: return int32_t(reinterpret_cast<uintptr_t>(buf->data));
    case 2: return buf->eod;
    case kBufInfoValid: return 1;
    default:
      bds->err = kMsgInvalidRequestNumber;
      return 0;
  }
}

int32_t FnBinaryEod(BDS *bds, int32_t handle, int set, int32_t value) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  if (!set) return buf->eod;
  if (value > buf->size) {
    bds->err = kMsgBinaryEODSetSetValueBeyondEndBuffer;
    return 0;
  }
  if (value < 0) {
    bds->err = kMsgBinaryFunctionsInvalidOffset;
    return 0;
  }
  int32_t previous = buf->eod;
  buf->eod = value;
  return previous;
}

int FnBinaryOleType(BDS *bds, int32_t handle, int32_t code) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return 0;
  if (code < 0 || code >= 400) {
    bds->err = kMsgBinaryOleTypeInvalidType;
    return 0;
  }
  if (code == 0) {
    buf->ole_type = 0;
    return 1;
  }
  int32_t direction = code / 100, type = code % 100;
  if (direction == 0) {
    bds->err = kMsgBinaryOleTypeTypeDoesNotIncludeDirection;
    return 0;
  }
  if (type == 0) {
    bds->err = kMsgBinaryOleTypeTypeDoesNotIncludeData;
    return 0;
  }
  if (type >= 12) {
    bds->err = kMsgBinaryOleTypeInvalidType;
    return 0;
  }
  buf->ole_type = type;
  buf->ole_dir = direction;
  return 1;
}

namespace {

// The buffer of a peek, poke or increment of width bytes at offset; null
// with err set when they do not lie within the size.
BinaryBuffer *UnitAt(BDS *bds, int32_t handle, int32_t offset, int width) {
  BinaryBuffer *buf = FindBinaryBuffer(bds, handle);
  if (!buf) return nullptr;
  if (offset < 0) {
    bds->err = kMsgBinaryFunctionsInvalidOffset;
    return nullptr;
  }
  if (EndsBeyond(offset, width, buf->size)) {
    bds->err = kMsgBinaryPeekPokeIncrOffsetBeyondEnd;
    return nullptr;
  }
  return buf;
}

}  // namespace

int32_t FnBinaryPeekPoke(BDS *bds, int32_t handle, int poke, int32_t offset, int32_t value, int incr, int width) {
  if (width != 1 && width != 2 && width != 4) {
    MessageBoxA(bds->hwnd_owner, "Invalid case in BinaryPeek/Poke/Incr", "ZYL Internal Error",
                MB_OK | MB_ICONEXCLAMATION);
    bds->err = kMsgZYLInternalError;
    return 0;
  }
  BinaryBuffer *buf = UnitAt(bds, handle, offset, width);
  if (!buf) return 0;
  // A value that does not fit is refused with the buffer unchanged, eod too.
  if (poke && !FitsUnit(value, width)) {
    bds->err = kMsgBinaryPokeValuePokeOutsideAllowableRange;
    return 0;
  }
  RaiseEod(*buf, int64_t(offset) + width);
  uint8_t *p = buf->data + offset;
  int32_t old = ReadUnit(p, width);
  if (poke) {
    WriteUnit(p, width, uint32_t(value));
    return old;
  }
  if (incr) {
    // The stored value wraps within its width; the answer does not.
    uint32_t next = uint32_t(old) + 1;
    WriteUnit(p, width, next);
    return int32_t(next);
  }
  return old;
}

int FnBinaryPeekPokeFlt(BDS *bds, int32_t handle, int poke, int32_t offset, double value, int incr,
                        ExprCell *result) {
  BinaryBuffer *buf = UnitAt(bds, handle, offset, int(sizeof(double)));
  if (!buf) return 0;
  RaiseEod(*buf, int64_t(offset) + int(sizeof(double)));
  uint8_t *p = buf->data + offset;
  double old;
  memcpy(&old, p, sizeof old);
  double answer = old;
  if (poke) {
    memcpy(p, &value, sizeof value);
  } else if (incr) {
    answer = old + 1.0;
    memcpy(p, &answer, sizeof answer);
  }
  SetFloatResult(result, answer);
  return 1;
}

int32_t FnBinaryCopy(BDS *bds, int32_t target, int32_t to, int32_t source, int32_t from, int32_t count) {
  BinaryBuffer *tb, *sb;
  if (!FindBinaryPair(bds, target, source, tb, sb)) return 0;
  if (to < 0 || from < 0) return bds->err = kMsgBinaryFunctionsInvalidOffset, 0;
  if (to >= tb->size || from >= sb->size) return bds->err = kMsgBinaryCopyOffsetSBeyondEndBinary, 0;
  if (EndsBeyond(to, count, tb->size)) return bds->err = kMsgBinaryCopyDataCopiedWillNotFit, 0;
  RaiseEod(*tb, int64_t(to) + count);
  if (EndsBeyond(from, count, sb->size)) return bds->err = kMsgBinaryCopyDataCopyExtendsBeyondEnd, 0;
  if (count <= 0) return count;
  uint8_t *dst = tb->data + to;
  const uint8_t *src = sb->data + from;
  if (dst > src && dst < src + count) {
    // Byte by byte upwards repeats the leading dst - src bytes: copied a
    // period at a time, each piece read before it is overwritten.
    int32_t period = int32_t(dst - src);
    for (int32_t done = 0; done < count; done += period) memcpy(dst + done, src + done, std::min(period, count - done));
  } else {
    memmove(dst, src, size_t(count));
  }
  return count;
}

int FnBinaryCompare(BDS *bds, int32_t h1, int32_t o1, int32_t h2, int32_t o2, int32_t count) {
  BinaryBuffer *b1, *b2;
  if (!FindBinaryPair(bds, h1, h2, b1, b2)) return 0;
  if (o1 < 0 || o2 < 0) return bds->err = kMsgBinaryFunctionsInvalidOffset, 0;
  if (count < 0) return bds->err = kMsgBinaryFunctionsInvalidCount, 0;
  if (o1 >= b1->size || o2 >= b2->size) return bds->err = kMsgBinaryFunctionsOffsetSBeyondEnd, 0;
  if (EndsBeyond(o1, count, b1->size) || EndsBeyond(o2, count, b2->size))
    return bds->err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond, 0;
  if (EndsBeyond(o1, count, b1->eod) || EndsBeyond(o2, count, b2->eod)) return 0;
  return memcmp(b1->data + o1, b2->data + o2, size_t(count)) == 0;
}

int FnBinaryBitOp(BDS *bds, int id, int32_t target, int32_t to, int32_t source, int32_t from, int32_t count) {
  BinaryBuffer *tb, *sb;
  if (!FindBinaryPair(bds, target, source, tb, sb)) return 0;
  if (to < 0 || from < 0) return bds->err = kMsgBinaryFunctionsInvalidOffset, 0;
  if (count < 0) return bds->err = kMsgBinaryFunctionsInvalidCount, 0;
  if (to >= tb->size || from >= sb->size) return bds->err = kMsgBinaryFunctionsOffsetSBeyondEnd, 0;
  if (to >= tb->eod || from >= sb->eod) return bds->err = kMsgBinaryFunctionsOffsetBeyondBinaryEOD, 0;
  if (EndsBeyond(to, count, tb->size) || EndsBeyond(from, count, sb->size))
    return bds->err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond, 0;
  if (EndsBeyond(to, count, tb->eod) || EndsBeyond(from, count, sb->eod))
    return bds->err = kMsgBinaryFunctionsSpecifiedCountExtendsBeyond1551, 0;
  uint8_t *dst = tb->data + to;
  const uint8_t *src = sb->data + from;
  // Upwards, one byte at a time: an overlapping source sees the bytes
  // already combined, as the walk from the lowest offset gives.
  switch (id) {
    case KW_BINARYAND: for (int32_t i = 0; i < count; ++i) dst[i] &= src[i]; break;
    case KW_BINARYOR: for (int32_t i = 0; i < count; ++i) dst[i] |= src[i]; break;
    default: for (int32_t i = 0; i < count; ++i) dst[i] ^= src[i]; break;
  }
  return 1;
}
