// The binary-buffer slot table.
#include "lib/values/binary_slots.h"
#include "engine/errors/message_ids.h"

// Keeps the fixed table of buffers and turns script handles into slots and back by adding or
// taking off kBinaryHandleBase. A slot is live exactly while its hmem is set, and allocation,
// lookup, release and counting all go by that. Each block stays locked from allocation to release,
// so data remains a usable pointer in between.
int BinaryHandleToSlot(BDS *bds, int32_t handle) {
  // Taken in 64 bits so that a handle near INT32_MIN cannot wrap into the table's range.
  int64_t slot = int64_t(handle) - kBinaryHandleBase;
  if (slot < 0 || slot >= kBinarySlots || !bds->bin_slots[slot].hmem) {
    bds->err = kMsgBinaryDataInvalidBinaryDataHandlePassed;
    return -1;
  }
  return int(slot);
}

BinaryBuffer *FindBinaryBuffer(BDS *bds, int32_t handle) {
  int slot = BinaryHandleToSlot(bds, handle);
  return slot < 0 ? nullptr : &bds->bin_slots[slot];
}

bool FindBinaryPair(BDS *bds, int32_t first, int32_t second, BinaryBuffer *&a, BinaryBuffer *&b) {
  a = FindBinaryBuffer(bds, first);
  // The second handle is looked up only if the first is good; on failure b is null.
  b = a ? FindBinaryBuffer(bds, second) : nullptr;
  return b != nullptr;
}

int32_t FnBinaryAlloc(BDS *bds, int32_t size) {
  int slot = 0;
  while (slot < kBinarySlots && bds->bin_slots[slot].hmem) ++slot;
  if (slot == kBinarySlots) {
    bds->err = kMsgBinaryDataTooManyOpenBinaryData;
    return 0;
  }
  // A negative size would become a block of some 4 GB in the platform's
  // unsigned terms and a negative size field here: refused as no memory.
  HGLOBAL block = size >= 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size)) : nullptr;
  void *data = block ? GlobalLock(block) : nullptr;
  if (!data) {
    if (block) GlobalFree(block);
    bds->err = kMsgBinaryAllocCouldNotAllocateLockBinary;
    return 0;
  }
  // The slot is filled only after both allocation and lock succeed, so a failure leaves it free.
  BinaryBuffer &buf = bds->bin_slots[slot];
  buf.hmem = block;
  buf.data = static_cast<uint8_t *>(data);
  buf.size = size;
  buf.eod = 0;
  buf.ole_type = 0;
  return slot + kBinaryHandleBase;
}

namespace {

void ReleaseSlot(BinaryBuffer &buf) {
  GlobalUnlock(buf.hmem);
  GlobalFree(buf.hmem);
  buf.hmem = nullptr;
  buf.data = nullptr;
  buf.size = buf.eod = buf.ole_type = 0;
}

}  // namespace

int FnBinaryFree(BDS *bds, int32_t handle) {
  // The lowest free slot is used first, so a released handle's number can later name a new buffer.
  if (BinaryBuffer *buf = FindBinaryBuffer(bds, handle)) ReleaseSlot(*buf);
  return 0;
}

void FreeBinaryBuffers(BDS *bds) {
  for (auto &buf : bds->bin_slots) {
    if (buf.hmem) ReleaseSlot(buf);
    buf = BinaryBuffer{};
  }
}

int CountBinaryBuffers(const BDS *bds) {
  int live = 0;
  for (const auto &buf : bds->bin_slots) live += buf.hmem != nullptr;
  return live;
}
