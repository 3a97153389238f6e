// The string heap: block sizes, splitting, merging, tag checks, growth and
// exhaustion, on a region reserved the way a host reserves it.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>
#include "engine/core/heap.h"
#include "tests/support/heap_check.h"

namespace {

// Each test reserves a fresh region, commits its first part and lets InitVHeap lay the heap out
// there, so a number returned by VMalloc is an offset from region_. The tests then drive VMalloc
// and VFree and judge the outcome through Word and BlockSize, which read raw tags, links and
// sizes, and through CheckHeap, which reports soundness and counts. Make has to run first. A test
// that calls it in a loop must also call TearDown and null region_ itself, since TearDown leaves
// the pointer set and would otherwise release the same region again.
class HeapTest : public ::testing::Test {
 protected:
  void Make(uint32_t committed, uint32_t reserved = 64u << 20) {
    region_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_TRUE(region_);
    // Commit whole pages; the heap itself is laid out over `committed` bytes.
    ASSERT_TRUE(VirtualAlloc(region_, std::max<uint32_t>(committed, 4096), MEM_COMMIT, PAGE_READWRITE));
    // A looping test reuses block_, so what the previous round left is cleared before the heap
    // fields are set and InitVHeap reads them.
    memset(&block_, 0, sizeof block_);
    bds()->heap.heap_base = bds()->heap.heap_commit = region_;
    info_ = HostHeapInfo{};
    info_.reserved0 = 1;
    info_.committed = committed;
    bds()->heap.heap_desc = &info_;
    InitVHeap(bds(), committed);
  }
  void TearDown() override {
    if (region_) VirtualFree(region_, 0, MEM_RELEASE);
  }
  BDS *bds() { return &block_.bds; }
  uint32_t Word(uint32_t off) { return *reinterpret_cast<uint32_t *>(region_ + off); }
  // A payload starts 8 bytes into its block: the tag is at payload - 8 and the size word 4 bytes
  // further. The size covers the whole block, tags included.
  uint32_t BlockSize(uint32_t payload) { return Word(payload - 8 + 4); }
  void ExpectSound() {
    HeapReport r = CheckHeap(bds());
    EXPECT_TRUE(r.ok) << r.problem;
  }
  // Quiet mode with an error log in the temporary folder.
  std::string QuietLog() {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // One log per process: the tests run in parallel.
    std::string log = std::string(dir) + "zyl_heap_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log.c_str());
    bds()->quiet.quiet_mode = 1;
    lstrcpynA(bds()->quiet.error_log_name, log.c_str(), sizeof bds()->quiet.error_log_name);
    return log;
  }
  static std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  BdsBlock block_;
  uint8_t *region_ = nullptr;
  HostHeapInfo info_;
};

TEST_F(HeapTest, InitialLayout) {
  Make(4096);
  EXPECT_EQ(Word(0), kTagUsed);
  EXPECT_EQ(Word(8), 40u);
  EXPECT_EQ(Word(12), 40u);
  EXPECT_EQ(Word(28), 40u) << "rover starts at the first block";
  EXPECT_EQ(Word(40), kTagFree);
  // 40 bytes before the first block and 16 after the last are taken, which leaves 4096 - 56 =
  // 4040. The block runs from 40 to 4080, which is heap_top.
  EXPECT_EQ(Word(44), 4096u - 56);
  EXPECT_EQ(bds()->heap.heap_top, 4096u - 16);
  ExpectSound();
}

TEST_F(HeapTest, BlockSizesFollowTheRequest) {
  Make(1 << 16);
  // A block is the request plus 12, rounded up to a multiple of 4, and at least 28: 13 gives 25
  // and so 28, 17 gives 29 and so 32, 21 gives 33 and so 36.
  struct { uint32_t request, block; } cases[] = {{0, 28}, {1, 28}, {13, 28}, {14, 28}, {17, 32},
                                                  {20, 32}, {21, 36}, {100, 112}, {1000, 1012}};
  for (auto c : cases) {
    uint32_t p = VMalloc(bds(), c.request);
    ASSERT_NE(p, 0u) << c.request;
    EXPECT_EQ(BlockSize(p), c.block) << "request " << c.request;
    EXPECT_EQ(p % 4, 0u);
  }
  ExpectSound();
}

TEST_F(HeapTest, SmallRemainderHandsOutTheWholeBlock) {
  Make(116);  // one free block of 60 bytes
  ASSERT_EQ(Word(44), 60u);
  uint32_t p = VMalloc(bds(), 25);  // a 40-byte block
  ASSERT_EQ(BlockSize(p), 60u) << "remainder 20 < 28: the whole block";
  EXPECT_EQ(p, 48u);
  EXPECT_EQ(Word(8), 0u) << "free list is empty";
  ExpectSound();
}

TEST_F(HeapTest, LargeRemainderSplitsOffTheTail) {
  Make(116);
  uint32_t p = VMalloc(bds(), 13);  // a 28-byte block
  ASSERT_EQ(BlockSize(p), 28u);
  // The free block at 40 keeps its first 60 - 28 = 32 bytes, so the new block starts at 72 and its
  // payload at 80. The free block's start does not move, which is why the list head is still 40.
  EXPECT_EQ(p, 40u + 32 + 8) << "the tail is handed out";
  EXPECT_EQ(Word(44), 32u) << "a 32-byte free block stays";
  EXPECT_EQ(Word(8), 40u);
  ExpectSound();
}

TEST_F(HeapTest, ThreeNeighboursMergeInEveryOrder) {
  int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (auto &order : orders) {
    Make(4096);
    // Allocated first, this block lies at the highest address, and fence_high, allocated last,
    // lies below the three. Without a used block there, the freed space would join the large free
    // block and the count would not rise by one.
    uint32_t fence_low = VMalloc(bds(), 50);
    uint32_t p[3] = {VMalloc(bds(), 20), VMalloc(bds(), 40), VMalloc(bds(), 60)};
    uint32_t fence_high = VMalloc(bds(), 50);
    (void)fence_low;
    (void)fence_high;
    uint32_t low = *std::min_element(p, p + 3) - 8;
    // Requests of 20, 40 and 60 give blocks of 32, 52 and 72 bytes, 156 together.
    uint32_t total = BlockSize(p[0]) + BlockSize(p[1]) + BlockSize(p[2]);
    HeapReport before = CheckHeap(bds());
    for (int i : order) VFree(bds(), p[i]);
    HeapReport after = CheckHeap(bds());
    ASSERT_TRUE(after.ok) << after.problem;
    EXPECT_EQ(after.free_blocks, before.free_blocks + 1) << order[0] << order[1] << order[2];
    EXPECT_EQ(Word(low), kTagFree);
    EXPECT_EQ(Word(low + 4), total) << "one free block covers all three";
    TearDown();
    region_ = nullptr;
  }
}

TEST_F(HeapTest, FreeingEverythingRestoresOneBlock) {
  Make(1 << 16);
  std::vector<uint32_t> blocks;
  // Sizes run from 0 to 96 bytes. The freeing loop takes 0, 7, 14 and so on first, while their
  // neighbours are in use, and ends with 6, 13, 20 and so on, whose neighbours are free on both
  // sides, so the different merges all occur.
  for (int i = 0; i < 200; ++i) blocks.push_back(VMalloc(bds(), uint32_t(i * 7 % 97)));
  // Free in a scattered order.
  for (int step = 0; step < 7; ++step)
    for (size_t i = size_t(step); i < blocks.size(); i += 7) VFree(bds(), blocks[i]);
  HeapReport r = CheckHeap(bds());
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.free_blocks, 1u);
  EXPECT_EQ(r.used_blocks, 0u);
  EXPECT_EQ(r.free_bytes, (1u << 16) - 56);
}

TEST_F(HeapTest, DamagedNeighbourTagIsReportedAndNothingChanges) {
  struct { int side; const char *text; } cases[] = {{-1, "Tag Overwrite 1"}, {+1, "Tag Overwrite 2"}};
  for (auto c : cases) {
    Make(4096);
    std::string log = QuietLog();
    uint32_t a = VMalloc(bds(), 20), b = VMalloc(bds(), 20), d = VMalloc(bds(), 20);
    // Blocks come from the tail downwards: d < b < a. Damage b's neighbour.
    uint32_t victim = c.side < 0 ? d : a;
    // Either way the damaged word touches b. With 32-byte blocks a starts at 4048, b at 4016 and d
    // at 3984: d's closing tag is at 3984 + 32 - 4 = 4012, just before b, and a's opening tag at
    // 4048, just after it.
    uint32_t tag_at = c.side < 0 ? victim - 8 + BlockSize(victim) - 4 : victim - 8;
    *reinterpret_cast<uint32_t *>(region_ + tag_at) = 0x11111111;
    VFree(bds(), b);
    EXPECT_EQ(Word(b - 8), kTagUsed) << c.text << ": the block stays as it was";
    EXPECT_NE(ReadFile(log).find(c.text), std::string::npos) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("INTERNAL DYNALLOC ERROR"), std::string::npos);
    EXPECT_EQ(std::string(bds()->quiet.msg_buf_text), c.text);
    *reinterpret_cast<uint32_t *>(region_ + tag_at) = kTagUsed;
    // With the one damaged word put back the heap must be sound again, which shows that the
    // refused free left no half-done merge.
    ExpectSound();
    TearDown();
    region_ = nullptr;
    DeleteFileA(log.c_str());
  }
}

TEST_F(HeapTest, FreeingTwiceIsRefused) {
  Make(4096);
  std::string log = QuietLog();
  uint32_t a = VMalloc(bds(), 30);
  // Keeps a apart from the large free block below it. The first free therefore cannot merge a
  // away, and the second one meets a block that is still there but already free.
  VMalloc(bds(), 30);
  VFree(bds(), a);
  VFree(bds(), a);
  ExpectSound();
  EXPECT_NE(ReadFile(log).find("Tag Overwrite"), std::string::npos);
  DeleteFileA(log.c_str());
}

TEST_F(HeapTest, GrowsWhenNothingFits) {
  Make(4096);
  uint32_t top = bds()->heap.heap_top;
  uint32_t p = VMalloc(bds(), 10000);
  ASSERT_NE(p, 0u);
  uint32_t c = BlockSize(p);
  EXPECT_EQ(c, 10012u);
  // For 10000 bytes the floor is 4096 + 10012 + 32768 = 46876, and whole pages make that at least
  // 49152.
  EXPECT_GE(info_.committed, 4096u + c + 0x8000) << "committed count raised";
  EXPECT_EQ(info_.committed % 4096, 0u);
  EXPECT_EQ(info_.last_commit, region_);
  EXPECT_GE(bds()->heap.heap_top, top + c + 0x7FF4);
  // The new space merged with the free block before the old guard.
  HeapReport r = CheckHeap(bds());
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.free_blocks, 1u);
  // Writing the full payload touches its newly committed pages, and the check after it shows that
  // no tag lies inside the 10000 bytes.
  memset(region_ + p, 0xAB, 10000);
  ExpectSound();
}

TEST_F(HeapTest, ExhaustionAnswersZeroAndKeepsTheHeap) {
  Make(4096, 256u << 10);
  std::string log = QuietLog();
  int served = 0;
  while (VMalloc(bds(), 4000) && served < 1000) ++served;
  // Each request takes 4012 bytes, so 262144 bytes hold at most 65 of them. The limit of 1000 in
  // the loop only stops a heap that never answers zero.
  EXPECT_GT(served, 10);
  EXPECT_LT(served, 100) << "a 256 KB region holds fewer than 100 blocks of 4 KB";
  ExpectSound();
  // The failed commit beyond the reservation is reported in the log, not a box.
  EXPECT_NE(ReadFile(log).find("VMalloc error - VirtualAlloc failed"), std::string::npos);
  EXPECT_NE(VMalloc(bds(), 8), 0u) << "small requests still fit";
  DeleteFileA(log.c_str());
}

TEST_F(HeapTest, RequestsNearFourGigabytesAreRefused) {
  Make(4096);
  HeapReport before = CheckHeap(bds());
  // Adding 12 to 0xFFFFFFFF or 0xFFFFFFF4 wraps past 32 bits, and 0xFFFFFFF1 wraps in the rounding
  // that follows; unchecked, each would turn into a tiny block. 0x80000000 does not wrap but
  // exceeds the 64 MB reservation.
  for (uint32_t n : {0xFFFFFFFFu, 0xFFFFFFF4u, 0xFFFFFFF1u, 0x80000000u}) {
    EXPECT_EQ(VMalloc(bds(), n), 0u) << n;
  }
  HeapReport after = CheckHeap(bds());
  ASSERT_TRUE(after.ok) << after.problem;
  EXPECT_EQ(after.free_bytes, before.free_bytes);
}

TEST_F(HeapTest, RoverSpreadsAndWraps) {
  Make(1 << 16);
  std::vector<uint32_t> small;
  // A request of 8 takes the minimum block of 28 bytes. The blocks left in use keep the freed ones
  // from merging, so the 112 bytes needed for big must come from elsewhere.
  for (int i = 0; i < 50; ++i) small.push_back(VMalloc(bds(), 8));
  // Free every other block: many small holes, each too small for 100 bytes.
  for (size_t i = 0; i < small.size(); i += 2) VFree(bds(), small[i]);
  uint32_t big = VMalloc(bds(), 100);
  ASSERT_NE(big, 0u);
  uint32_t hole = VMalloc(bds(), 8);
  ASSERT_NE(hole, 0u);
  ExpectSound();
}

}  // namespace
