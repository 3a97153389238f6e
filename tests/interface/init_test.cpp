// DoDaDllInit through the DLL's exports, as a host calls it.
#include <gtest/gtest.h>
#include "engine/core/bds.h"
#include "host/exports.h"
#include "runner/host_records.h"
#include "tests/support/dll_host.h"
#include "tests/support/box_watcher.h"

namespace {

// Sends single requests to DoDaDllInit and checks both its answer and the fields it leaves in the
// instance record. Init only reorders the arguments, so that a test names the record and the
// request first and leaves out what it doesn't need. A record comes zeroed from NewRecord, is set
// up by kInitInstance, which answers 76, may then take a begin-run or attach-heap request, and is
// shut down with kInitShutdown. Between requests the tests look into the record through Peek. The
// record and the variable table belong to the caller, which frees them itself.
uint32_t Init(HGLOBAL bds, uint16_t request, uintptr_t a = 0, uintptr_t b = 0, const char *s1 = nullptr,
              void *s2 = nullptr, HWND window = nullptr) {
  return DoDaDllInit(window, bds, a, request, b, s1, s2);
}

// The record must start zeroed, and the caller frees it with GlobalFree.
HGLOBAL NewRecord() { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBdsSize); }

TEST(InterfaceCheck, AnswersTheRecordSizeWhenByteOneIs0x13) {
  // Only bits 8 to 15 count: 0xFFFF13AB passes because its second lowest byte is 0x13, whatever
  // the other bytes hold.
  for (uintptr_t a : {uintptr_t(0x1300), uintptr_t(0x13FF), uintptr_t(0xFFFF13AB), uintptr_t(0x00011300)})
    EXPECT_EQ(Init(nullptr, kInitCheckInterface, a), 64440u) << std::hex << a;
}

TEST(InterfaceCheck, OtherVersionsShowTheMismatchBoxAndAnswerZero) {
  // The first value has 0x12 in byte one; the other two do hold 0x13, but in byte zero and in byte
  // two, so they must fail as well.
  for (uintptr_t a : {uintptr_t(0x1200), uintptr_t(0x0013), uintptr_t(0x130000)}) {
    // The watcher has to exist before the call, since Init doesn't return until the box has been
    // answered.
    BoxWatcher watcher("DLL mismatch", IDOK);
    EXPECT_EQ(Init(nullptr, kInitCheckInterface, a), 0u) << std::hex << a;
    SeenBox box = watcher.Wait();
    ASSERT_TRUE(box.found) << "no mismatch box for " << std::hex << a;
    EXPECT_EQ(box.title, "DLL mismatch");
    // texts.back() on an empty list would be undefined, so the test stops here if the box had no
    // text.
    ASSERT_FALSE(box.texts.empty());
    EXPECT_EQ(box.texts.back(), "Version Interface Incompatible");
  }
}

TEST(InitInstance, TwoInstancesBothAnswer76AndShareTheClasses) {
  HGLOBAL one = NewRecord(), two = NewRecord();
  HMODULE self = GetModuleHandleA(nullptr);
  EXPECT_EQ(Init(one, kInitInstance, 0, reinterpret_cast<uintptr_t>(self), "First"), 76u);
  EXPECT_EQ(Init(two, kInitInstance, 0, reinterpret_cast<uintptr_t>(self), "Second"), 76u);
  // The window classes are registered under the DLL's module, so the lookups need its handle and
  // not that of the test program.
  HINSTANCE dll = GetModuleHandleA("zyl.dll");
  WNDCLASSA wc;
  WNDCLASSW wcw;
  EXPECT_TRUE(GetClassInfoA(dll, "kq8wcmmn", &wc));
  EXPECT_EQ(wc.cbWndExtra, 8);
  EXPECT_TRUE(GetClassInfoA(dll, "kq9wcdlg", &wc));
  EXPECT_EQ(wc.cbWndExtra, 38);
  EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW));
  EXPECT_TRUE(GetClassInfoA(dll, "kq0wcdl2", &wc));
  EXPECT_TRUE(GetClassInfoW(dll, L"kq0wcdl3", &wcw));
  {
    Peek p(two);
    // The name given for the second record must not be replaced by, or mixed with, the "First"
    // given for the other one.
    EXPECT_STREQ(p.bds->host.host_product, "Second");
    EXPECT_EQ(p.bds->host.host_module, self);
    EXPECT_EQ(p.bds->settings.dde_timeout, 3000u);
    EXPECT_EQ(p.bds->error.cancel_mode, -1);
    EXPECT_EQ(p.bds->settings.include_bits, 3u);
    EXPECT_EQ(p.bds->outcome.final_offset, -1);
    EXPECT_EQ(p.bds->funcs.udf_current, -1);
    EXPECT_EQ(p.bds->settings.read_buffer_size, -2);
    EXPECT_EQ(p.bds->res.open_files[0].buffer_size, -2);
    EXPECT_EQ(p.bds->settings.file_delim, '\t');
    EXPECT_EQ(p.bds->parse.eval_state, 1);
  }
  EXPECT_EQ(Init(one, kInitInstance, 0, 0, "Again"), 76u) << "request 1 may be repeated";
  EXPECT_EQ(Init(one, kInitShutdown), 1u);
  EXPECT_EQ(Init(two, kInitShutdown), 1u);
  GlobalFree(one);
  GlobalFree(two);
}

TEST(InitInstance, LongProductNameIsCut) {
  HGLOBAL h = NewRecord();
  ASSERT_EQ(Init(h, kInitInstance, 0, 0, "A product name of more than nineteen characters"), 76u);
  Peek p(h);
  // Nineteen characters are kept, counting spaces, and the text still ends in a terminator.
  EXPECT_STREQ(p.bds->host.host_product, "A product name of m");
  GlobalFree(h);
}

TEST(BeginRun, CapacityOneLeavesOnlyTheReservedEntry) {
  HGLOBAL h = NewRecord();
  ASSERT_EQ(Init(h, kInitInstance), 76u);
  HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE, sizeof(VarEntry));
  // Filling the entry with 0xCC proves that the begin-run request itself wrote the values checked
  // below, since fresh memory might hold them by chance.
  memset(GlobalLock(table), 0xCC, sizeof(VarEntry));
  GlobalUnlock(table);
  // Here a carries the table's handle and b its capacity in entries.
  EXPECT_EQ(Init(h, kInitBeginRun, reinterpret_cast<uintptr_t>(table), 1, "one", const_cast<char *>("two")), 1u);
  {
    Peek p(h);
    // Entry 0 is reserved and counts as used, so with a capacity of 1 the table is full from the
    // start.
    EXPECT_EQ(p.bds->vars.var_count, 1u);
    EXPECT_EQ(p.bds->vars.var_capacity, 1u);
    EXPECT_EQ(p.bds->settings.decimals, -1);
    EXPECT_STREQ(p.bds->host.host_text1, "one");
    EXPECT_STREQ(p.bds->host.host_text2, "two");
    EXPECT_EQ(p.bds->vars.var_segments[0].table, table);
    EXPECT_EQ(p.bds->vars.var_segments[0].last_assigned, -1);
    EXPECT_EQ(p.bds->vars.segment_serial, 1u);
    EXPECT_GT(p.bds->run.default_window_bottom, 0);
  }
  auto *entries = static_cast<VarEntry *>(GlobalLock(table));
  EXPECT_EQ(entries[0].cell.flags, uint32_t(VAL_UNINIT));
  EXPECT_EQ(entries[0].cell.integer, -1);
  EXPECT_EQ(entries[0].name[0], 0);
  // The lock count of 1 is the lock taken just above; a higher count would mean that the request
  // had kept one of its own.
  EXPECT_EQ(GlobalFlags(table) & GMEM_LOCKCOUNT, 1u) << "the table is left unlocked";
  GlobalUnlock(table);
  EXPECT_EQ(Init(h, kInitShutdown), 1u);
  // Shutdown leaves the variable table alone, so the test frees it.
  GlobalFree(table);
  GlobalFree(h);
}

TEST(BeginRun, HostWindowIsTheParentOfTheOwner) {
  HGLOBAL h = NewRecord();
  ASSERT_EQ(Init(h, kInitInstance), 76u);
  HWND top = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HWND child = CreateWindowExA(0, "STATIC", "child", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10 * sizeof(VarEntry));
  // The child is passed as the window: it becomes the owner, while the host window is found as its
  // parent.
  ASSERT_EQ(Init(h, kInitBeginRun, reinterpret_cast<uintptr_t>(table), 10, "", nullptr, child), 1u);
  {
    Peek p(h);
    EXPECT_EQ(p.bds->host.hwnd_owner, child);
    EXPECT_EQ(p.bds->host.hwnd_host, top);
    EXPECT_EQ(p.bds->host.bds_handle, h);
  }
  Init(h, kInitShutdown);
  // Destroying the top window destroys its child too.
  DestroyWindow(top);
  GlobalFree(table);
  GlobalFree(h);
}

TEST(Requests, FailuresAnswerZero) {
  // Without a record each of these requests must answer 0 instead of failing inside.
  EXPECT_EQ(Init(nullptr, kInitInstance), 0u);
  EXPECT_EQ(Init(nullptr, kInitBeginRun), 0u);
  EXPECT_EQ(Init(nullptr, kInitAttachHeap, 0x1000, 100), 0u);
  EXPECT_EQ(Init(nullptr, kInitShutdown), 0u);
  HGLOBAL h = NewRecord();
  ASSERT_EQ(Init(h, kInitInstance), 76u);
  // The record is valid this time, so the 0 comes from the missing region address.
  EXPECT_EQ(Init(h, kInitAttachHeap, 0, 4096), 0u) << "no heap region";
  for (uint16_t unknown : {uint16_t(4), uint16_t(98), uint16_t(100), uint16_t(0xFFFF)})
    EXPECT_EQ(Init(h, unknown), 0u) << unknown;
  // This covers the failed requests above as well as the successful one: an early way out must not
  // leave the record locked.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "every request unlocks the record";
  GlobalFree(h);
}

TEST(AttachHeap, LaysOutTheRegionAndKeepsTheHostRecord) {
  HostInstance host;
  HostOptions options;
  // Must be set before HostStart, which creates the heap from it.
  options.heap_initial = 64 << 10;
  char error[100];
  ASSERT_TRUE(HostStart(host, options, error, sizeof error)) << error;
  {
    Peek p(host.bds);
    EXPECT_EQ(p.bds->heap.heap_base, host.heap);
    EXPECT_EQ(p.bds->heap.heap_desc, &host.heap_info);
    // The top lies 16 bytes below the end of the region: 65536 - 16 = 65520.
    EXPECT_EQ(p.bds->heap.heap_top, (64u << 10) - 16);
    uint32_t a = VMalloc(p.bds, 100);
    // The first block must not start below offset 48.
    EXPECT_GE(a, 48u);
  }
  // Windows keeps a current folder for each drive in a hidden variable named like "=C:"; the
  // letter is filled in from the current folder.
  char drive_env[4] = {'=', 0, ':', 0}, dir[MAX_PATH], value[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, dir);
  drive_env[1] = dir[0];
  ASSERT_GT(GetEnvironmentVariableA(drive_env, value, MAX_PATH), 0u);
  EXPECT_STREQ(value, dir);
  EXPECT_EQ(HostStop(host), 1u);
}

// No begin-run request is made, so shutdown has to cope with a record that has no variable table,
// and with being called again.
TEST(Shutdown, AnInstanceThatNeverRanShutsDownTwice) {
  HGLOBAL h = NewRecord();
  ASSERT_EQ(Init(h, kInitInstance), 76u);
  EXPECT_EQ(Init(h, kInitShutdown), 1u);
  EXPECT_EQ(Init(h, kInitShutdown), 1u);
  GlobalFree(h);
}

TEST(Shutdown, ReleasesBuffersOnceEvenWhenCalledAgain) {
  HGLOBAL h = NewRecord();
  ASSERT_EQ(Init(h, kInitInstance), 76u);
  HGLOBAL buffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  {
    Peek p(h);
    p.bds->res.bin_slots[5].hmem = buffer;
    // The buffer is left locked, as one in use would be, and shutdown must free it all the same.
    p.bds->res.bin_slots[5].data = static_cast<uint8_t *>(GlobalLock(buffer));
    p.bds->res.bin_slots[5].size = 100;
  }
  EXPECT_EQ(Init(h, kInitShutdown), 1u);
  EXPECT_EQ(GlobalFlags(buffer), UINT(GMEM_INVALID_HANDLE)) << "buffer freed";
  {
    Peek p(h);
    // The cleared handle is what keeps the second shutdown from freeing the same memory twice.
    EXPECT_EQ(p.bds->res.bin_slots[5].hmem, nullptr);
  }
  EXPECT_EQ(Init(h, kInitShutdown), 1u) << "a second shutdown frees nothing again";
  GlobalFree(h);
}

struct Job {
  HGLOBAL h;
  // Points at this thread's own element of the answers array, so the threads share no result.
  uint32_t *answer;
};
DWORD WINAPI InitThread(LPVOID p) {
  auto *job = static_cast<Job *>(p);
  *job->answer = DoDaDllInit(nullptr, job->h, 0, kInitInstance, 0, "t", nullptr);
  return 0;
}

TEST(BusyCounter, ConcurrentCallersAreLetInOneAtATime) {
  // Many threads initialise their own instances at once; every call answers.
  constexpr int kThreads = 8;
  HGLOBAL records[kThreads];
  HANDLE threads[kThreads];
  // Starting from 0 makes a thread that never stored its answer fail the check for 76.
  uint32_t answers[kThreads] = {};
  Job jobs[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    records[i] = NewRecord();
    jobs[i] = {records[i], &answers[i]};
    threads[i] = CreateThread(nullptr, 0, InitThread, &jobs[i], 0, nullptr);
  }
  // TRUE waits for all eight threads, so the answers are read and the records freed only after the
  // last one has ended.
  ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 30000), WAIT_OBJECT_0);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(answers[i], 76u) << i;
    CloseHandle(threads[i]);
    DoDaDllInit(nullptr, records[i], 0, kInitShutdown, 0, nullptr, nullptr);
    GlobalFree(records[i]);
  }
}

}  // namespace
