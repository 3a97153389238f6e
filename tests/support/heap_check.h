// Verifies the string heap: every block from the first to the guard has
// matching tags and sizes, and the free list is a consistent circle that
// holds exactly the free blocks.
#pragma once
#include <string>
#include "engine/core/bds.h"

struct HeapReport {
  bool ok = true;
  std::string problem;     // the first fault found
  unsigned used_blocks = 0, free_blocks = 0;
  unsigned free_bytes = 0;
};

HeapReport CheckHeap(BDS *bds);
