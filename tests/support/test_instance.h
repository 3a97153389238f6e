// A processor instance for internal tests: the BDS record in a moveable
// global block (locked, as during a call), the run defaults the engine reads,
// a string heap in a reserved region that grows on demand, and optionally the
// host's variable table locked as the current one.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/core/heap.h"

struct TestInstanceOptions {
  uint32_t heap_committed = 64u << 10;  // bytes committed and laid out at the start
  uint32_t heap_reserved = 16u << 20;   // the region's reservation: the most the heap grows to
  uint32_t var_capacity = 0;            // entries of the host's variable table; 0 = none
};

class TestInstance {
 public:
  explicit TestInstance(const TestInstanceOptions &options = TestInstanceOptions());
  ~TestInstance();
  TestInstance(const TestInstance &) = delete;
  TestInstance &operator=(const TestInstance &) = delete;

  BDS *bds() { return bds_; }
  bool ready() const { return bds_ && region_; }

  // Blocks in use in the heap (the heap must be sound; see CheckHeap).
  unsigned UsedBlocks();
  // Address of a heap offset as text.
  const char *Text(uint32_t offset) { return reinterpret_cast<const char *>(HeapPtr(bds_, offset)); }
  const wchar_t *Wide(uint32_t offset) { return reinterpret_cast<const wchar_t *>(HeapPtr(bds_, offset)); }

  // Quiet mode with an error log of its own (per process and tag); answers
  // its path. Boxes then go to the log instead of blocking the test.
  std::string QuietLog(const char *tag);
  static std::string ReadFile(const std::string &path);

  // Takes every heap block there is, so that the next allocation fails;
  // ReleaseFill gives them back. Needs quiet mode (the failed growth of the
  // region is reported).
  void FillHeap();
  void ReleaseFill();

 private:
  HGLOBAL bds_mem_ = nullptr;
  BDS *bds_ = nullptr;
  uint8_t *region_ = nullptr;
  HostHeapInfo info_{};
  HGLOBAL var_mem_ = nullptr;
  std::vector<uint32_t> fill_;
};
