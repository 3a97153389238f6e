// The binary-buffer slot table: handles to slots, range checks that cannot
// overflow, allocation and release. Every user of a buffer (the buffer
// built-ins, DllCall, the extender and DLL services, COM) looks slots up here.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// A script names slot i by the handle i + kBinaryHandleBase.
constexpr int32_t kBinaryHandleBase = 987659;

// The slot of a live buffer's handle, 0..kBinarySlots - 1; -1 with err 3023
// for a number outside the handles or a free slot.
int BinaryHandleToSlot(BDS *bds, int32_t handle);
// The live slot of a handle, or null with err 3023.
BinaryBuffer *FindBinaryBuffer(BDS *bds, int32_t handle);
// The live slots of two handles (the first checked first), or false with err 3023.
bool FindBinaryPair(BDS *bds, int32_t first, int32_t second, BinaryBuffer *&a, BinaryBuffer *&b);

// Whether [offset, offset + count) lies within [0, limit): the offset and the
// count are not negative and offset + count <= limit, computed without
// overflow whatever the numbers (2^31 - 1 as an offset or a count included).
inline bool RangeWithin(int64_t offset, int64_t count, int64_t limit) {
  return offset >= 0 && count >= 0 && offset <= limit && count <= limit - offset;
}
// Whether offset + count goes beyond limit, in 64 bits (count may be negative).
inline bool EndsBeyond(int64_t offset, int64_t count, int64_t limit) { return offset + count > limit; }

// A new zero-filled buffer of size bytes with eod 0: its handle, or 0 with
// err 3024 (no free slot) or 1126 (no memory, or a negative size).
int32_t FnBinaryAlloc(BDS *bds, int32_t size);
// Frees a live buffer: 0, with err 3023 for a bad handle. The COM fields of
// the slot are left to the COM layer.
int FnBinaryFree(BDS *bds, int32_t handle);
// Frees every live buffer of the instance (at shutdown).
void FreeBinaryBuffers(BDS *bds);
// The number of live buffers.
int CountBinaryBuffers(const BDS *bds);
