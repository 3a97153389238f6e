// BinaryWriteEx when the block of zeros that fills a gap behind a file's
// end cannot be had: the process's address space and the heaps' room for
// such blocks are taken first, and given back before anything is checked.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "engine/errors/message_ids.h"
#include "lib/values/binary_slots.h"
#include "lib/values/binary_transfer.h"
#include "tests/support/test_instance.h"

namespace {

// Reserves every free stretch of the address space and takes moveable
// blocks of `piece` bytes until none is left; the destructor frees all.
class MemoryTaken {
 public:
  explicit MemoryTaken(SIZE_T piece) {
    for (SIZE_T size = SIZE_T(1) << 30; size >= 0x10000; size >>= 1)
      while (void *p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) regions_.push_back(p);
    regions_.shrink_to_fit();
    blocks_.reserve(1 << 16);
    while (blocks_.size() < blocks_.capacity()) {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, piece);
      if (!block) break;
      blocks_.push_back(block);
    }
  }
  ~MemoryTaken() {
    for (HGLOBAL block : blocks_) GlobalFree(block);
    for (void *p : regions_) VirtualFree(p, 0, MEM_RELEASE);
  }
  MemoryTaken(const MemoryTaken &) = delete;
  MemoryTaken &operator=(const MemoryTaken &) = delete;

 private:
  std::vector<void *> regions_;
  std::vector<HGLOBAL> blocks_;
};

TEST(BinaryTransfer, AGapWithoutRoomForItsZerosIsRefused) {
  TestInstance inst;
  ASSERT_TRUE(inst.ready());
  BDS *bds = inst.bds();
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string name = std::string(folder) + "zyl_gap_" + std::to_string(GetCurrentProcessId()) + ".bin";
  int32_t h = FnBinaryAlloc(bds, 4);
  ASSERT_NE(h, 0);
  FindBinaryBuffer(bds, h)->eod = 4;
  int32_t answer, err;
  {
    MemoryTaken taken(32768);
    bds->error.err = 0;
    answer = FnBinaryWriteEx(bds, h, 0, name.c_str(), "100000", 4);
    err = bds->error.err;
  }
  bds->error.err = 0;
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(err, kMsgBinaryWriteExUnableAllocateLockMemory);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) << "the file was opened";
  EXPECT_EQ(data.nFileSizeLow, 0u) << "nothing was written";
  // With room again the same call fills the gap and writes the bytes.
  EXPECT_EQ(FnBinaryWriteEx(bds, h, 0, name.c_str(), "100000", 4), 4);
  EXPECT_EQ(bds->error.err, 0);
  GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data);
  EXPECT_EQ(data.nFileSizeLow, 100004u);
  DeleteFileA(name.c_str());
  FreeBinaryBuffers(bds);
}

}  // namespace
