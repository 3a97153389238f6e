// The waits of a script serve the messages sent to the host's window while
// they wait, and end when the host asks the run to stop (DLLServices 7) from
// another thread with no input arriving to wake the script's thread;
// ParseYMDHMS is reachable through the DLL's export.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include "engine/core/bds.h"
#include "host/dll_services.h"
#include "host/exports.h"
#include "runner/host_records.h"
#include "runner/var_dump.h"

namespace {

constexpr DWORD kStopAfterMs = 300;
constexpr DWORD kBoundMs = 10000;  // far below the waits' own lengths

struct StopRequest {
  HGLOBAL bds;
  HWND window;      // the host's window, served by the script's thread
  bool answered;    // a message sent to it during the wait was answered
};

DWORD WINAPI StopLater(LPVOID p) {
  auto *request = static_cast<StopRequest *>(p);
  Sleep(kStopAfterMs);
  DWORD_PTR answer = 0;
  request->answered = SendMessageTimeoutA(request->window, WM_NULL, 0, 0, SMTO_BLOCK, 2000, &answer) != 0;
  DLLServices(request->bds, SVC_STOP, nullptr, nullptr, 0, 0);
  return 0;
}

class TimeWaitHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[200] = "";
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    auto *bds = static_cast<BDS *>(GlobalLock(host_.bds));
    bds->quiet.quiet_mode = 1;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    log_ = std::string(dir) + "zyl_time_wait_" + std::to_string(GetCurrentProcessId()) + ".log";
    lstrcpynA(bds->quiet.error_log_name, log_.c_str(), sizeof bds->quiet.error_log_name);
    GlobalUnlock(host_.bds);
  }
  void TearDown() override {
    HostStop(host_);
    DeleteFileA(log_.c_str());
  }

  // Runs the script while a watcher thread asks for a stop; answers the
  // milliseconds the run took.
  DWORD RunStopped(const std::string &text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    memcpy(GlobalLock(h), text.data(), text.size());
    GlobalUnlock(h);
    StopRequest request{host_.bds, host_.window, false};
    HANDLE watcher = CreateThread(nullptr, 0, StopLater, &request, 0, nullptr);
    DWORD start = GetTickCount();
    EXPECT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, h, nullptr, keyword_table_), 1u);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(WaitForSingleObject(watcher, kBoundMs), WAIT_OBJECT_0);
    CloseHandle(watcher);
    GlobalFree(h);
    EXPECT_TRUE(request.answered) << "the wait served no messages";
    return took;
  }


  HostInstance host_;
  uint8_t keyword_table_[56] = {};
  std::string log_;
};

TEST_F(TimeWaitHostTest, AStopFromAnotherThreadEndsEveryWait) {
  // The timer wait, the pumping delay (negative seconds) and the clock wait.
  const char *const waits[] = {"TimeDelay(60)", "TimeDelay(-60)", "TimeWait(\"2999:01:01:00:00:00\")"};
  for (const char *wait : waits) {
    SCOPED_TRACE(wait);
    DWORD took = RunStopped(std::string(wait) + "\r\nx = 1\r\n");
    EXPECT_GE(took, kStopAfterMs - 50);
    EXPECT_LT(took, kBoundMs);
    EXPECT_EQ(DumpVariables(host_).find("x\t"), std::string::npos) << "the line after the wait did not run";
  }
}

TEST_F(TimeWaitHostTest, ParseYmdHmsIsExported) {
  HMODULE dll = GetModuleHandleA("zyl.dll");
  ASSERT_NE(dll, nullptr);
  typedef int(__cdecl * ParseProc)(const char *, int32_t *, int32_t, int32_t);
  auto parse = reinterpret_cast<ParseProc>(reinterpret_cast<void *>(GetProcAddress(dll, "ParseYMDHMS")));
  ASSERT_NE(parse, nullptr);
  int32_t f[6];
  EXPECT_EQ(parse("99:12:31:23:59:59", f, 1, 1), 1);
  EXPECT_EQ(f[0], 1999);
  EXPECT_EQ(f[5], 59);
  EXPECT_EQ(parse("2026:02:29", f, 1, 1), 0);
}

}  // namespace
