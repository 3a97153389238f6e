// The .NET functions on a machine without a .NET runtime, through the DLL
// interface: the failed load, its record in the shared settings file (hence
// a case that runs alone), and two instances that share the process's host,
// one ending while the other goes on.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <string>
#include "tests/support/dll_host.h"

namespace {

constexpr char kSection[] = "COM & CLR Sub-system";

std::string IniPath() {
  char dir[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, dir);
  return std::string(dir) + "\\Brevant\\Settings\\TAMBRELL.INI";
}

std::string Recorded(const char *key) {
  char text[512] = "";
  GetPrivateProfileStringA(kSection, key, "", text, sizeof text, IniPath().c_str());
  return text;
}

const char kNewObject[] =
    "ErrorMode(@OFF)\n"
    "made = ObjectClrNew(\"System.Text.StringBuilder\")\n"
    "failed = LastError()\n";

TEST(ClrRuntime, AFailedLoadIsRecordedAndTriedAgain) {
  DllHost dll;
  std::string error;
  ASSERT_TRUE(dll.Start("clr_load", &error)) << error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    WritePrivateProfileStringA(kSection, nullptr, nullptr, IniPath().c_str());
    EXPECT_EQ(dll.Run(kNewObject), 0u);
    EXPECT_EQ(HostVar(dll.host, "failed"), "1845") << attempt;
    EXPECT_EQ(Recorded("Function"), "CDotNet::Initialize") << attempt;
    EXPECT_NE(Recorded("ErrorCode"), "") << attempt;
  }
  dll.Stop();
}

TEST(ClrRuntime, TwoInstancesShareTheHostAndEitherMayEndFirst) {
  DllHost first, second;
  std::string error;
  ASSERT_TRUE(first.Start("clr_first", &error)) << error;
  ASSERT_TRUE(second.Start("clr_second", &error)) << error;
  EXPECT_EQ(first.Run("set = ObjectClrOption(\"version\", \"v4.0.30319\")\n"), 0u);
  EXPECT_EQ(second.Run(kNewObject), 0u);
  EXPECT_EQ(HostVar(second.host, "failed"), "1845");
  second.Stop();
  EXPECT_EQ(first.Run(std::string(kNewObject) + "set = ObjectClrOption(\"appbase\", \"C:\\\\probe\")\n"), 0u);
  EXPECT_EQ(HostVar(first.host, "failed"), "1845");
  EXPECT_EQ(HostVar(first.host, "set"), "1");
  first.Stop();
}

}  // namespace
