// The basic binary-buffer built-ins: buffer information, end of data, the
// COM passing type, peek/poke/increment of every width and of doubles, copy,
// compare and the bitwise combinations. Handles and slots: binary_slots.h.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// BinaryBufInfo of the value itself (not converted): request 0 size, 1 the
// data address, 2 eod, -1 validity (1 live, 0 anything else, without error).
int32_t FnBinaryBufInfo(BDS *bds, ExprCell *value, int32_t request);
// BinaryEodGet (set 0) or BinaryEodSet (set 1, to value): the previous eod.
int32_t FnBinaryEod(BDS *bds, int32_t handle, int set, int32_t value);
// BinaryOleType: the hundreds of code give the direction, the rest the type.
int FnBinaryOleType(BDS *bds, int32_t handle, int32_t code);
// Peek (poke 0, incr 0), poke (poke 1) or increment (incr 1) of width 1, 2 or
// 4 bytes at offset: the value read, the previous value, the incremented one.
int32_t FnBinaryPeekPoke(BDS *bds, int32_t handle, int poke, int32_t offset, int32_t value, int incr, int width);
// The same on the 8-byte double at offset; fills the result with a float,
// leaving it untouched on failure.
int FnBinaryPeekPokeFlt(BDS *bds, int32_t handle, int poke, int32_t offset, double value, int incr,
                        ExprCell *result);
// BinaryCopy, from the lowest offset upwards: count, or 0 with err set.
int32_t FnBinaryCopy(BDS *bds, int32_t target, int32_t to, int32_t source, int32_t from, int32_t count);
// BinaryCompare: 1 when the bytes are equal (and within both eods), else 0.
int FnBinaryCompare(BDS *bds, int32_t h1, int32_t o1, int32_t h2, int32_t o2, int32_t count);
// BinaryAnd, BinaryOr, BinaryXor by keyword id: 1, or 0 with err set.
int FnBinaryBitOp(BDS *bds, int id, int32_t target, int32_t to, int32_t source, int32_t from, int32_t count);
