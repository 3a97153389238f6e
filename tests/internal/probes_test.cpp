// Memory probes against committed, read-only, guard, inaccessible and
// unmapped pages; the platform probes, WinSysInfo and the WOW64 switch.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include "engine/eval/evaluator.h"
#include "engine/core/process_state.h"
#include "lib/system/probes.h"
#include "tests/support/test_instance.h"

namespace {

// Three pages: each test gives them the protections it needs.
class MemoryProbes : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSystemInfo(&info_);
    page_ = info_.dwPageSize;
    // Reserved but not committed: the addresses stay ours and fault on access until a test commits
    // a page, so nothing else can be allocated into the gaps.
    base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 3 * page_, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base_, nullptr);
  }
  // MEM_RELEASE demands the original base address and a size of 0; it frees the whole reservation,
  // committed pages included.
  void TearDown() override { VirtualFree(base_, 0, MEM_RELEASE); }
  // Returns void because ASSERT_NE does; a failure leaves only this helper, not the test that
  // called it.
  void Commit(int page, DWORD protect) {
    ASSERT_NE(VirtualAlloc(base_ + page * page_, page_, MEM_COMMIT, protect), nullptr);
  }
  uint8_t *Page(int n) { return base_ + n * page_; }
  // VirtualQuery reports the protection without touching the page, so looking at a guard page does
  // not use up its guard.
  DWORD ProtectOf(int page) {
    MEMORY_BASIC_INFORMATION m;
    VirtualQuery(Page(page), &m, sizeof m);
    return m.Protect;
  }

  SYSTEM_INFO info_;
  uint32_t page_ = 0;
  uint8_t *base_ = nullptr;
};

struct PageCase {
  const char *name;
  DWORD protect;  // 0: reserved only
  // Expected results of the probes: 0 means usable, 1 means bad.
  int read, write;
};
const PageCase kPages[] = {
    {"read-write", PAGE_READWRITE, 0, 0},
    {"read-only", PAGE_READONLY, 0, 1},
    {"execute-read", PAGE_EXECUTE_READ, 0, 1},
    {"execute-read-write", PAGE_EXECUTE_READWRITE, 0, 0},
    {"guard", PAGE_READWRITE | PAGE_GUARD, 1, 1},
    {"no access", PAGE_NOACCESS, 1, 1},
    {"reserved", 0, 1, 1},
};

TEST_F(MemoryProbes, EachKindOfPage) {
  for (const PageCase &t : kPages) {
    SCOPED_TRACE(t.name);
    // Takes away the page of the previous row but keeps the reservation, which is the very state
    // the "reserved" row needs.
    VirtualFree(base_, 3 * page_, MEM_DECOMMIT);
    if (t.protect) Commit(1, t.protect);
    EXPECT_EQ(CheckReadPtr(Page(1), page_), t.read);
    EXPECT_EQ(CheckWritePtr(Page(1), page_), t.write);
    // A single byte in mid-page must get the answer of its whole page.
    EXPECT_EQ(CheckReadPtr(Page(1) + page_ / 2, 1), t.read);
  }
}

// The first access to a guard page raises an exception and clears PAGE_GUARD, so a probe that
// simply tried the memory would spend the guard, and a stack that grows by it would later fail.
// The bit must survive both probes.
TEST_F(MemoryProbes, AGuardPageKeepsItsGuard) {
  Commit(1, PAGE_READWRITE | PAGE_GUARD);
  EXPECT_EQ(CheckReadPtr(Page(1), 16), 1);
  EXPECT_EQ(CheckWritePtr(Page(1), 16), 1);
  EXPECT_TRUE(ProtectOf(1) & PAGE_GUARD) << "the probe touched the page";
}

// Page 0 is writable, page 1 read-only and page 2 only reserved. With 4096-byte pages the two
// short reads cover offsets 4092 to 4099, within committed pages, and 8188 to 8195, whose last
// four bytes fall in page 2.
TEST_F(MemoryProbes, ARangeIsUsableOnlyWhenEveryPageIs) {
  Commit(0, PAGE_READWRITE);
  Commit(1, PAGE_READONLY);
  EXPECT_EQ(CheckReadPtr(Page(0), 2 * page_), 0);
  EXPECT_EQ(CheckWritePtr(Page(0), 2 * page_), 1) << "its second page is read-only";
  EXPECT_EQ(CheckWritePtr(Page(0), page_), 0);
  EXPECT_EQ(CheckReadPtr(Page(0) + page_ - 4, 8), 0) << "across the page boundary";
  EXPECT_EQ(CheckReadPtr(Page(1) + page_ - 4, 8), 1) << "into the page that is not committed";
  EXPECT_EQ(CheckReadPtr(Page(0), 3 * page_), 1);
}

TEST_F(MemoryProbes, EmptyNullWrappingAndFreedRanges) {
  EXPECT_EQ(CheckReadPtr(nullptr, 0), 0) << "no byte to read";
  EXPECT_EQ(CheckReadPtr(nullptr, 1), 1);
  EXPECT_EQ(CheckWritePtr(nullptr, 4), 1);
  // 0xFFFFF000 + 0x2000 passes the end of 32-bit addresses and comes out as 0x1000; a check that
  // only compared the start with the wrapped end would see an empty range.
  EXPECT_EQ(CheckReadPtr(reinterpret_cast<void *>(uintptr_t(0xFFFFF000u)), 0x2000), 1) << "wraps";
  Commit(0, PAGE_READWRITE);
  uint8_t *freed = Page(0);
  VirtualFree(base_, 0, MEM_RELEASE);
  EXPECT_EQ(CheckReadPtr(freed, 1), 1) << "unmapped";
  // Reserves anew so that TearDown has a live block to release.
  base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 3 * page_, MEM_RESERVE, PAGE_NOACCESS));
}

TEST_F(MemoryProbes, OwnStackHeapAndImage) {
  char local[64] = {};
  EXPECT_EQ(CheckWritePtr(local, sizeof local), 0);
  std::string heap(1000, 'x');
  EXPECT_EQ(CheckWritePtr(&heap[0], 1000), 0);
  // The code of this program: readable, not writable.
  auto code = reinterpret_cast<const void *>(&CheckReadPtr);
  EXPECT_EQ(CheckReadPtr(code, 16), 0);
  EXPECT_EQ(CheckWritePtr(const_cast<void *>(code), 16), 1);
}

// Repeated so that anything a failed probe left behind would add up. The last one ends 1003 bytes
// into the page, so each stays within it.
TEST_F(MemoryProbes, AThousandProbesOfBadMemory) {
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(CheckReadPtr(Page(2) + i, 4), 1);
}

// ------------------------------------------------------------ platform

class PlatformProbes : public ::testing::Test {
 protected:
  // DetectPlatform runs before any test reads g_platform, and the result cell is set up with the
  // same BDS that TearDown releases it with, while the instance still lives.
  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    DetectPlatform();
    InitExprCell(instance_.bds(), &result_);
  }
  void TearDown() override { ReleaseExprCell(instance_.bds(), &result_); }
  TestInstance instance_;
  ExprCell result_;
};

TEST_F(PlatformProbes, ThePlatformCodeOfTheNtFamily) {
  ASSERT_TRUE(g_platform.nt);
  EXPECT_EQ(GetPlatformCode(), PLATFORM_NT);
}

TEST_F(PlatformProbes, WinSysInfoHasNineFields) {
  ASSERT_EQ(FnWinSysInfo(instance_.bds(), &result_), 1);
  ASSERT_EQ(result_.v.flags, uint32_t(VAL_STRING));
  std::string text = instance_.Text(result_.v.text);
  size_t tabs = 0;
  for (char ch : text) tabs += ch == '\t';
  EXPECT_EQ(tabs, 8u) << text;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // The tabs on both sides make this match a whole field, so 4096 is not found inside a longer
  // number.
  std::string page = "\t" + std::to_string(info.dwPageSize) + "\t";
  EXPECT_NE(text.find(page), std::string::npos) << text;
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(text.substr(0, text.find('\t')), name);
}

TEST_F(PlatformProbes, WinVersionFieldsOfTheExtendedRecord) {
  OSVERSIONINFOEXA v{};
  // GetVersionExA tells the extended record from the short one by this size and fails if it is not
  // set.
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&v)));
#pragma GCC diagnostic pop
  const int32_t want[] = {v.wServicePackMajor, v.wServicePackMinor, v.wSuiteMask, v.wProductType};
  for (int request = 6; request <= 9; ++request) {
    // The cell still holds the previous answer, so it is released and set up again before each
    // request.
    ReleaseExprCell(instance_.bds(), &result_);
    InitExprCell(instance_.bds(), &result_);
    ASSERT_EQ(WinVersionField(instance_.bds(), &result_, request), 1);
    EXPECT_EQ(result_.v.flags, uint32_t(VAL_INT));
    // Requests 6 to 9 map to entries 0 to 3, so 6 is the major service pack number and 9 the
    // product type.
    EXPECT_EQ(result_.v.integer, want[request - 6]) << "request " << request;
  }
}

TEST_F(PlatformProbes, Wow64RedirectionOffAndBack) {
  BDS *bds = instance_.bds();
  EXPECT_EQ(Wow64FsRedirection(bds, "Toggle", 0), -1);
  EXPECT_EQ(Wow64FsRedirection(bds, nullptr, 0), -1);
  if (!g_platform.win64) {
    EXPECT_EQ(Wow64FsRedirection(bds, "Disable", 0), -1);
    EXPECT_EQ(Wow64FsRedirection(bds, "Revert", 0), -1);
    return;
  }
  // The value returned must be handed back to "Revert", and as Windows keeps redirection per
  // thread, leaving it off would affect later file access on this thread. Only -1 means failure,
  // and the case of the word does not matter.
  intptr_t old = Wow64FsRedirection(bds, "disable", 0);
  ASSERT_NE(old, -1);
  EXPECT_NE(Wow64FsRedirection(bds, "REVERT", old), -1);
}

TEST_F(PlatformProbes, OwnWindowIsNotOfASixtyFourBitProcess) {
  HWND window = CreateWindowA("STATIC", "probe", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(IsWindowProcess64Bit(window), 0);
  DestroyWindow(window);
  // No window also answers 0, so 0 does not prove a 32-bit process.
  EXPECT_EQ(IsWindowProcess64Bit(nullptr), 0);
}

TEST_F(PlatformProbes, ElevationLevelIsOneOfFour) {
  int level = FnUacElevationLevel();
  // A level of 0 is accepted only where vista_up is not set.
  EXPECT_GE(level, g_platform.vista_up ? 1 : 0);
  EXPECT_LE(level, 3);
}

}  // namespace
