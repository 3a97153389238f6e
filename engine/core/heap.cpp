// String heap allocator; see heap.h for the block format.
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include <cstdio>

namespace {

inline uint32_t &Word(BDS *b, uint32_t off) {
  return *reinterpret_cast<uint32_t *>(b->heap.heap_base + off);
}
// Block words: +0 tag, +4 size, +8 next free, +12 previous free.
inline uint32_t &Tag(BDS *b, uint32_t blk) { return Word(b, blk); }
inline uint32_t &Size(BDS *b, uint32_t blk) { return Word(b, blk + 4); }
inline uint32_t &Next(BDS *b, uint32_t blk) { return Word(b, blk + 8); }
inline uint32_t &Prev(BDS *b, uint32_t blk) { return Word(b, blk + 12); }
inline uint32_t &Rover(BDS *b) { return Word(b, kRoverHolder + 8); }

void MarkFree(BDS *b, uint32_t blk, uint32_t size) {
  Tag(b, blk) = kTagFree;
  Size(b, blk) = size;
  Word(b, blk + size - 8) = size;
  Word(b, blk + size - 4) = kTagFree;
}

void MarkUsed(BDS *b, uint32_t blk, uint32_t size) {
  Tag(b, blk) = kTagUsed;
  Size(b, blk) = size;
  Word(b, blk + size - 4) = kTagUsed;
}

void Unlink(BDS *b, uint32_t blk) {
  uint32_t next = Next(b, blk), prev = Prev(b, blk);
  Next(b, prev) = next;
  Prev(b, next) = prev;
  if (Rover(b) == blk) Rover(b) = 0;
}

void ReportTagDamage(BDS *b, int text_number) {
  char caption[128], text[128];
  LoadMyString(b, nullptr, kMsgINTERNALDYNALLOCERROR, caption, sizeof caption);
  LoadMyString(b, nullptr, text_number, text, sizeof text);
  ShowOrLogMessage(b, nullptr, text, caption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

// Commits more of the host's region and adds it to the heap as one free block
// of at least c + 0x7FF4 bytes. Answers false when nothing could be had.
bool GrowHeap(BDS *b, uint32_t c) {
  auto *info = static_cast<HostHeapInfo *>(b->heap.heap_desc);
  uint32_t committed = info ? info->committed : b->heap.heap_committed;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  uint64_t want = uint64_t(committed) + c + 0x8000;
  uint64_t page = si.dwPageSize ? si.dwPageSize : 4096;
  want = (want + page - 1) / page * page;
  // The new guard must stay below 2 GiB of offsets, which a 32-bit process
  // cannot exceed anyway.
  if (want > 0x7FFF0000u) return false;
  void *got = VirtualAlloc(b->heap.heap_commit, SIZE_T(want), MEM_COMMIT, PAGE_READWRITE);
  if (!got) {
    DWORD e = GetLastError();
    if (e != ERROR_NOT_ENOUGH_MEMORY) {
      char text[32];
      snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(e));
      ShowOrLogMessage(b, nullptr, text, "VMalloc error - VirtualAlloc failed",
                       MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    }
    return false;
  }
  b->heap.heap_commit = static_cast<uint8_t *>(got);
  if (info) {
    info->committed = uint32_t(want);
    info->last_commit = got;
  } else {
    b->heap.heap_committed = uint32_t(want);
  }
  // The new block starts at the old guard and ends with a fresh guard.
  uint32_t blk = b->heap.heap_top;
  uint32_t size = c + 0x7FF4;
  MarkUsed(b, blk, size);
  Word(b, blk + size - 8) = size;
  b->heap.heap_top = blk + size;
  Word(b, b->heap.heap_top) = kTagUsed;
  VFree(b, blk + 8);
  return true;
}

}  // namespace

void InitVHeap(BDS *b, uint32_t size) {
  // List head at 0 and rover holder at 20 are in-use blocks of size 0, so they
  // never merge and never serve a request.
  Tag(b, 0) = kTagUsed; Size(b, 0) = 0; Next(b, 0) = kFirstBlock; Prev(b, 0) = kFirstBlock;
  Word(b, 16) = kTagUsed;
  Tag(b, kRoverHolder) = kTagUsed; Size(b, kRoverHolder) = 0; Rover(b) = kFirstBlock;
  Word(b, 32) = 0;
  Word(b, 36) = kTagUsed;
  MarkFree(b, kFirstBlock, size - 56);
  Next(b, kFirstBlock) = 0;
  Prev(b, kFirstBlock) = 0;
  b->heap.heap_top = size - 16;
  Word(b, b->heap.heap_top) = kTagUsed;
  if (!b->heap.heap_desc) b->heap.heap_committed = size;
}

extern "C" uint32_t VMalloc(BDS *b, uint32_t n) {
  if (!b || !b->heap.heap_base || n > kMaxRequest) return 0;
  uint32_t c = (n + 15) & ~3u;
  if (c < kMinBlock) c = kMinBlock;

  uint32_t p = Rover(b);
  bool wrapped = false;
  for (;;) {
    uint32_t q = Next(b, p);
    if (q == 0) {
      if (!wrapped) {
        wrapped = true;
        Rover(b) = 0;
      } else {
        if (!GrowHeap(b, c)) return 0;
        wrapped = false;
        p = Rover(b);
        continue;
      }
      p = 0;
      continue;
    }
    uint32_t d = Size(b, q);
    if (d < c) {
      Rover(b) = q;
      p = q;
      continue;
    }
    uint32_t r = d - c;
    if (r < kMinBlock) {
      Unlink(b, q);
      Tag(b, q) = kTagUsed;
      Word(b, q + d - 4) = kTagUsed;
      return q + 8;
    }
    MarkFree(b, q, r);  // q keeps its list links
    uint32_t tail = q + r;
    MarkUsed(b, tail, c);
    return tail + 8;
  }
}

uint32_t VPayloadSize(const BDS *b, uint32_t offset) {
  if (!b || !b->heap.heap_base || offset < kFirstBlock + 8 || offset >= b->heap.heap_top) return 0;
  const uint32_t *words = reinterpret_cast<const uint32_t *>(b->heap.heap_base + offset - 8);
  return words[0] == kTagUsed && words[1] >= kMinBlock ? words[1] - 12 : 0;
}

extern "C" void VFree(BDS *b, uint32_t offset) {
  if (!b || !b->heap.heap_base || offset < kFirstBlock + 8 || offset >= b->heap.heap_top) return;
  if (offset == b->heap.append_text) b->heap.append_text = 0;  // its length no longer holds
  uint32_t blk = offset - 8;
  // A block that is not in use (freed twice, or never handed out) is left
  // alone rather than spliced into the list a second time.
  if (Tag(b, blk) != kTagUsed || Size(b, blk) < kMinBlock) {
    ReportTagDamage(b, kMsgTagOverwrite1);
    return;
  }
  uint32_t size = Size(b, blk);

  // Both neighbours' tags are checked before anything is unlinked, so a
  // damaged neighbour leaves the list exactly as it was.
  uint32_t before = Word(b, blk - 4);
  if (before != kTagFree && before != kTagUsed) {
    ReportTagDamage(b, kMsgTagOverwrite1);
    return;
  }
  uint32_t after = Word(b, blk + size);
  if (after != kTagFree && after != kTagUsed) {
    ReportTagDamage(b, kMsgTagOverwrite2);
    return;
  }
  if (before == kTagFree) {
    uint32_t prev = blk - Word(b, blk - 8);
    Unlink(b, prev);
    size += Size(b, prev);
    blk = prev;
  }
  if (after == kTagFree) {
    uint32_t next = blk + size;
    Unlink(b, next);
    size += Size(b, next);
  }

  MarkFree(b, blk, size);
  uint32_t first = Next(b, 0);
  Next(b, blk) = first;
  Prev(b, blk) = 0;
  Prev(b, first) = blk;
  Next(b, 0) = blk;
}
