// Heap walker for tests.
#include "tests/support/heap_check.h"
#include "engine/core/heap.h"
#include <cstdio>
#include <set>

namespace {
uint32_t W(BDS *b, uint32_t off) { return *reinterpret_cast<uint32_t *>(b->heap.heap_base + off); }
}

// Works in two passes: the first steps from block to block by size and notes the free ones, the
// second follows the free list and must meet exactly that set. The first fault ends the check, so
// the counts then cover just the blocks walked before it.
HeapReport CheckHeap(BDS *b) {
  HeapReport r;
  char why[200];
  auto fail = [&](const char *fmt, unsigned a, unsigned c) {
    snprintf(why, sizeof why, fmt, a, c);
    r.ok = false;
    r.problem = why;
    return r;
  };
  std::set<uint32_t> free_by_walk;
  uint32_t off = kFirstBlock;
  while (off < b->heap.heap_top) {
    uint32_t tag = W(b, off), size = W(b, off + 4);
    if (tag != kTagUsed && tag != kTagFree) return fail("bad head tag at %u (%x)", off, tag);
    // Besides finding damage, this keeps the walk going: a size of 0 would never advance, and one
    // past heap_top would lead the next reads out of the heap.
    if (size < kMinBlock || size % 4 || off + size > b->heap.heap_top)
      return fail("bad size at %u (%u)", off, size);
    if (W(b, off + size - 4) != tag) return fail("trailer tag differs at %u (size %u)", off, size);
    if (tag == kTagFree) {
      if (W(b, off + size - 8) != size) return fail("free trailer size differs at %u (%u)", off, size);
      // The word after the last block is the guard's tag at heap_top, so this read needs no
      // special case there.
      if (W(b, off + size) == kTagFree) return fail("two adjacent free blocks at %u and %u", off, off + size);
      free_by_walk.insert(off);
      ++r.free_blocks;
      r.free_bytes += size;
    } else {
      ++r.used_blocks;
    }
    off += size;
  }
  if (off != b->heap.heap_top) return fail("blocks end at %u, guard at %u", off, b->heap.heap_top);
  if (W(b, b->heap.heap_top) != kTagUsed)
    return fail("guard tag damaged at %u (%x)", b->heap.heap_top, W(b, b->heap.heap_top));

  std::set<uint32_t> free_by_list;
  // Offset 0 acts as the list's head, with its links at 8 and 12 as in a block. Free blocks at 64
  // and 200 must read 0, 64, 200, 0 forwards, with previous links 0 and 64, and 200 in the head.
  uint32_t prev = 0, cur = W(b, 8);
  for (unsigned steps = 0; cur != 0; ++steps) {
    // Bounds the loop if the links never return to 0: with two free blocks, a third step on is
    // reported.
    if (steps > free_by_walk.size())
      return fail("free list longer than the free blocks (%u > %u)", steps, unsigned(free_by_walk.size()));
    if (!free_by_walk.count(cur)) return fail("free list names %u, which is not a free block (after %u)", cur, prev);
    if (W(b, cur + 12) != prev) return fail("previous link of %u is not %u", cur, prev);
    free_by_list.insert(cur);
    prev = cur;
    cur = W(b, cur + 8);
  }
  if (W(b, 12) != prev) return fail("list head's previous %u is not the last block %u", W(b, 12), prev);
  // Catches a free block that the walk met but no link reaches.
  if (free_by_list != free_by_walk)
    return fail("free list holds %u of %u free blocks", unsigned(free_by_list.size()), unsigned(free_by_walk.size()));
  // A rover of 0 names no block and is accepted.
  uint32_t rover = W(b, kRoverHolder + 8);
  if (rover != 0 && !free_by_walk.count(rover)) return fail("rover %u is not a free block (%u)", rover, 0);
  return r;
}
