// IntControl's acting requests that a script test cannot show safely: the
// end of the session (never for real), also under a token without the
// privilege, and the heap dump's file and its rights.
#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>
#include <cstring>
#include <string>
#include "dispatch/inline_builtins.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "lib/system/intcontrol.h"
#include "tests/internal/token_privileges.h"
#include "tests/support/test_instance.h"

namespace {

UINT g_flags = 0;
DWORD g_reason = 0;
int g_calls = 0;

BOOL WINAPI RecordExit(UINT flags, DWORD reason) {
  ++g_calls;
  g_flags = flags;
  g_reason = reason;
  return TRUE;
}

class IntControlActions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instance.ready());
    bds = instance.bds();
    instance.QuietLog("intcontrol_actions");
  }
  std::string Call(int32_t request, const char *p1, const char *p2 = "", const char *p3 = "", const char *p4 = "") {
    ExprCell result{};
    bds->error.err = 0;
    FnIntControl(bds, &result, request, p1, p2, p3, p4);
    return (result.v.flags & VAL_STRING) ? instance.Text(result.v.text) : "";
  }
  TestInstance instance{TestInstanceOptions{64u << 10, 16u << 20, 64}};
  BDS *bds = nullptr;
};

// Log off, restart and shut down reach Windows with their flags and the
// planned-maintenance reason, and stop the script; the real call is
// replaced, so the test session goes on.
TEST_F(IntControlActions, SessionEndsAskWindowsAndStopTheScript) {
  auto real = g_exit_windows;
  g_exit_windows = RecordExit;
  struct Case {
    int32_t request;
    const char *force, *power;
    UINT flags;
  } cases[] = {
      {66, "0", "", EWX_LOGOFF},
      {66, "1", "", EWX_LOGOFF | EWX_FORCE},
      {67, "0", "", EWX_REBOOT},
      {68, "1", "1", EWX_SHUTDOWN | EWX_FORCE},
      {68, "0", "2", EWX_SHUTDOWN | EWX_POWEROFF},
  };
  for (const Case &c : cases) {
    g_calls = 0;
    bds->error.cancel_flag = bds->error.break_key_hit = 0;
    bds->error.cancel_notify = 1;
    EXPECT_EQ("0", Call(c.request, "", c.force, c.power)) << c.request;
    EXPECT_EQ(1, g_calls) << c.request;
    EXPECT_EQ(c.flags, g_flags) << c.request;
    EXPECT_EQ(DWORD(SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_MAINTENANCE),
              g_reason);
    EXPECT_EQ(1, bds->error.cancel_flag);
    EXPECT_EQ(1, bds->error.break_key_hit);
    EXPECT_EQ(0, bds->error.cancel_notify);
  }
  g_exit_windows = real;
}

// A privilege the acting token does not hold still lets the request go on:
// the system's answer to the restart is what the script gets, not a refusal
// of its own. The token is an impersonation without the shutdown privilege.
TEST_F(IntControlActions, APrivilegeTheTokenLacksStillReachesTheSystem) {
  WithoutPrivileges restricted(bds, {"SeShutdownPrivilege"});
  ASSERT_TRUE(restricted.active());
  auto real = g_exit_windows;
  g_exit_windows = RecordExit;
  g_calls = 0;
  bool nt = g_platform.nt;
  g_platform.nt = true;  // the family whose tokens have privileges
  EXPECT_EQ("0", Call(67, "", "0"));
  g_platform.nt = nt;
  EXPECT_EQ(0, bds->error.err);
  EXPECT_EQ(1, g_calls);
  EXPECT_EQ(UINT(EWX_REBOOT), g_flags);
  g_exit_windows = real;
  bds->error.cancel_flag = bds->error.break_key_hit = 0;
  // Nothing was granted, so nothing is given back either.
  EXPECT_FALSE(PrivilegeEnabled("SeShutdownPrivilege"));
}

bool g_shutdown_held = false;

BOOL WINAPI RecordExitPrivilege(UINT flags, DWORD reason) {
  g_shutdown_held = PrivilegeEnabled("SeShutdownPrivilege");
  return RecordExit(flags, reason);
}

// A log-off needs no privilege and takes none; a restart or shutdown holds
// the shutdown privilege while Windows is asked, and gives it back after.
TEST_F(IntControlActions, OnlyRestartAndShutdownHoldTheShutdownPrivilege) {
  ASSERT_FALSE(PrivilegeEnabled("SeShutdownPrivilege"));
  auto real = g_exit_windows;
  g_exit_windows = RecordExitPrivilege;
  struct Case {
    int32_t request;
    bool held;
  } cases[] = {{66, false}, {67, true}, {68, true}};
  for (const Case &c : cases) {
    g_calls = 0;
    g_shutdown_held = !c.held;
    EXPECT_EQ("0", Call(c.request, "", "0", "1")) << c.request;
    EXPECT_EQ(1, g_calls) << c.request;
    EXPECT_EQ(c.held, g_shutdown_held) << c.request;
    EXPECT_FALSE(PrivilegeEnabled("SeShutdownPrivilege")) << c.request;
    bds->error.cancel_flag = bds->error.break_key_hit = 0;
  }
  g_exit_windows = real;
}

// A move at the next restart needs room for the source on the target's
// drive (1405), tested after the drive itself (1428). The source is a
// sparse file larger than the disks here.
TEST_F(IntControlActions, MoveAtRestartWantsRoomOnTheTargetDrive) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string source = std::string(folder) + "zyl_ic30_huge.bin";
  HANDLE file = CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD done = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &done, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = 8LL << 40;
  bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  struct Case {
    std::string target;
    uint16_t err;
  } cases[] = {
      {std::string(folder) + "*.big", kMsgFileMoveInsufficientFreeSpaceTargetDrive},
      {std::string(folder[0] == 'Q' ? "R" : "Q") + ":\\zyl_ic30.big", kMsgIntControl30CannotMoveFileDifferent},
  };
  for (const Case &c : cases) {
    if (!sized) break;
    EXPECT_EQ("0", Call(30, source.c_str(), c.target.c_str())) << c.target;
    EXPECT_EQ(c.err, bds->error.err) << c.target;
  }
  DeleteFileA(source.c_str());
  EXPECT_TRUE(sized);
}

// The heap dump holds the script's values in the clear: its file is made
// anew with an access list for its owner alone (Wine keeps no access lists
// of files and shows the system and the owner, never everyone or the users).
TEST_F(IntControlActions, HeapDumpIsReadableByItsOwnerOnly) {
  char file[MAX_PATH];
  GetTempPathA(MAX_PATH, file);
  strcat(file, "zyl_heapdump.bin");
  DeleteFileA(file);
  EXPECT_EQ("1", Call(13, "6666", file));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(file, GetFileExInfoStandard, &data));
  EXPECT_EQ(static_cast<HostHeapInfo *>(bds->heap.heap_desc)->committed, data.nFileSizeLow);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), GetNamedSecurityInfoA(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                         nullptr, &dacl, nullptr, &descriptor));
  ASSERT_NE(nullptr, dacl);
  char *sddl = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
                                                       nullptr);
  std::string text = sddl ? sddl : "";
  EXPECT_EQ(std::string::npos, text.find(";WD)")) << text;
  EXPECT_EQ(std::string::npos, text.find(";BU)")) << text;
  EXPECT_EQ(std::string::npos, text.find(";AU)")) << text;
  EXPECT_NE(std::string::npos, text.find("(A;;FA;;;S-1-5-")) << text;
  LocalFree(sddl);
  LocalFree(descriptor);
  DeleteFileA(file);
  EXPECT_EQ("1", Call(13, "6666", ""));  // no file named: nothing written
}

}  // namespace
