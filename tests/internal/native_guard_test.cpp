// The guard of native calls: a faulting function ends its call with the
// exception code, a thousand times in a row, while a fault the called code
// handles itself stays its own; the text probe of callback arguments.
#include <gtest/gtest.h>
#include <windows.h>
#include "host/native_guard.h"

namespace {

volatile LONG *volatile g_unmapped = reinterpret_cast<volatile LONG *>(8);

LONG __stdcall Faulting(LONG value) {
  *g_unmapped = value;
  return value;
}

LONG __stdcall Adding(LONG a, LONG b) { return a + b; }

// IsBadReadPtr catches the fault of its own probe inside the system DLL.
LONG __stdcall ProbeThroughSystem(LONG) { return IsBadReadPtr(reinterpret_cast<const void *>(16), 4); }

DWORD Call(void *entry, uint32_t *words, uint32_t count, NativeCall *call) {
  *call = NativeCall{};
  call->entry = entry;
  call->words = words;
  call->count = count;
  return GuardedNativeCall(call);
}

TEST(NativeGuard, FaultsEndTheCallAndTheStackStaysWhole) {
  uint32_t words[2] = {40, 2};
  NativeCall call;
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(Call(reinterpret_cast<void *>(&Faulting), words, 1, &call), DWORD(EXCEPTION_ACCESS_VIOLATION)) << i;
  EXPECT_EQ(Call(reinterpret_cast<void *>(&Adding), words, 2, &call), 0u);
  EXPECT_EQ(call.eax, 42u);
  EXPECT_EQ(call.sp_before, call.sp_after) << "a stdcall function removes its own words";
}

TEST(NativeGuard, HandlersOfTheCalledCodeComeFirst) {
  uint32_t word = 0;
  NativeCall call;
  EXPECT_EQ(Call(reinterpret_cast<void *>(&ProbeThroughSystem), &word, 1, &call), 0u);
  EXPECT_EQ(call.eax, 1u);
}

TEST(NativeGuard, TextProbeReadsToTheTerminatorOnly) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  auto *pages = static_cast<char *>(VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old;
  VirtualProtect(pages + info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &old);
  char *end = pages + info.dwPageSize;
  memset(end - 8, 'x', 8);
  size_t units = 0;
  EXPECT_FALSE(ReadableText(end - 8, 1, &units)) << "runs into the unreadable page";
  end[-1] = 0;
  EXPECT_TRUE(ReadableText(end - 8, 1, &units));
  EXPECT_EQ(units, 7u);
  memset(end - 8, 'x', 8);
  end[-2] = end[-1] = 0;
  EXPECT_TRUE(ReadableText(end - 8, 2, &units));
  EXPECT_EQ(units, 3u);
  EXPECT_FALSE(ReadableText(reinterpret_cast<const void *>(16), 1, &units));
  VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
