// The string heap: first-fit allocation of script strings inside the host's
// reserved region, with boundary tags, a roving start point and growth by
// committing more of the region. Every string reference is an offset from
// heap_base; 0 means none.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

constexpr uint32_t kTagUsed = 0x38373635;  // "5678"
constexpr uint32_t kTagFree = 0x54535251;  // "QRST"
constexpr uint32_t kMinBlock = 28;
constexpr uint32_t kRoverHolder = 20;      // block whose word at +8 is the rover
constexpr uint32_t kFirstBlock = 40;
constexpr uint32_t kMaxRequest = 0x7FFFFF00; // larger requests are refused

// The host's record of its heap region; the heap reads and raises the
// committed count and records the last commit address when it grows.
#pragma pack(push, 4)
struct HostHeapInfo {
  uint32_t reserved0;
  uint32_t reserved1;
  void *last_commit;        // offset 8: address returned by the last commit
  uint8_t host_words[408];  // the host's own fields
  uint32_t committed;       // offset 420: bytes of the region committed so far
};
#pragma pack(pop)
static_assert(offsetof(HostHeapInfo, last_commit) == 8, "HostHeapInfo commit address");
static_assert(offsetof(HostHeapInfo, committed) == 420, "HostHeapInfo committed count");

// Lays out the region at heap_base (size bytes, committed) as an empty heap.
void InitVHeap(BDS *bds, uint32_t size);

extern "C" {
// Offset of a payload of at least n bytes, or 0 when no memory can be had.
uint32_t VMalloc(BDS *bds, uint32_t n);
// Returns the block whose payload starts at offset to the free list.
void VFree(BDS *bds, uint32_t offset);
}

// Bytes the block whose payload starts at offset can hold (at least what
// VMalloc was asked for), or 0 when it is not a block in use.
uint32_t VPayloadSize(const BDS *bds, uint32_t offset);

// Address of a heap offset (offset 0 gives null).
inline uint8_t *HeapPtr(const BDS *bds, uint32_t offset) {
  return offset ? bds->heap.heap_base + offset : nullptr;
}
