// The cases against the test COM server that must run alone: the settings
// file, which every instance of the prefix rewrites on each COM failure, and
// a running object served from another process (cross-process COM, while
// other Wine processes come and go, has been seen to crash them at exit).
#include "tests/interface/com_server_fixture.h"

namespace {

// Both Fail calls raise a COM exception, but only the first reaches the handler label. The second
// happens while the handler is running, so the run ends with its error, 1261, where a handled
// error would have ended it with 0.
TEST_F(ComServerTest, ExceptionTextsReachTheHandlerAndTheSettingsFile) {
  ASSERT_EQ(Run("IntControl(73, 1, 0, \"\", \"\")\n"
                "t = ObjectCreate(\"Zyl.Test\")\n"
                "t.Fail(\"ZylSource\", \"it went wrong\")\n"
                "Exit\n"
                ":KQErrorHandler\n"
                "number = LastError()\n"
                "info = kqerroradditionalinfo\n"
                "long = StrFill(\"x\", 300)\n"
                "t.Fail(\"ZylLong\", long)\n"),
            1261u);
  // The handler stored number and info before its own failing call, so both variables describe the
  // first exception.
  EXPECT_EQ(Var("number"), "1261");
  EXPECT_NE(Var("info").find("COM Exception:"), std::string::npos) << Var("info");
  EXPECT_NE(Var("info").find("ZylSource"), std::string::npos) << Var("info");
  EXPECT_NE(Var("info").find("it went wrong"), std::string::npos) << Var("info");
  char dir[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, dir), S_OK);
  std::string ini = std::string(dir) + "\\Brevant\\Settings\\TAMBRELL.INI";
  char text[512] = "";
  // Each source has a key of its own in the section, so the first text is still there after the
  // second failure.
  GetPrivateProfileStringA("COM Exception", "ZylSource", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "it went wrong");
  // The 300 characters are stored as 252 of them and three dots. The read buffer holds 512 bytes,
  // so the cut cannot come from the reading.
  GetPrivateProfileStringA("COM Exception", "ZylLong", "", text, sizeof text, ini.c_str());
  EXPECT_EQ(strlen(text), 255u) << "cut so that the text, \"...\" and the terminator fit 256 bytes";
  EXPECT_EQ(std::string(text).substr(252), "...");
  GetPrivateProfileStringA("COM & CLR Sub-system", "Function", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "InvokeMember");
  // 0x80020009 is DISP_E_EXCEPTION, and the 9 before it is the low word of the same code.
  GetPrivateProfileStringA("COM & CLR Sub-system", "ErrorCode", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "9 (0x80020009)");
}

TEST_F(ComServerTest, FileLoadUnknownOnlyClassAndRunningObject) {
  std::string file = TempPath("zyl_com_load_") + ".txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  // 21 is the length of the text without its terminator: 11 + 2 + 6 + 2.
  WriteFile(h, "loaded line\r\nsecond\r\n", 21, &wrote, nullptr);
  CloseHandle(h);

  std::string ready_name = "ZylRunningReady" + std::to_string(GetCurrentProcessId());
  std::string stop_name = "ZylRunningStop" + std::to_string(GetCurrentProcessId());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, stop_name.c_str());
  // This run must come before the helper starts, for its first ObjectGet expects that no object is
  // running. ErrorMode(@OFF) lets the script go on to read that error; @CANCEL then makes a later
  // error end the run.
  ASSERT_EQ(Run("ErrorMode(@OFF)\n"
                "none = ObjectGet(, \"Zyl.Test\")\n"
                "e_none = LastError()\n"
                "ErrorMode(@CANCEL)\n"
                "f = ObjectGet(\"" + file + "\", \"Zyl.Test\")\n"
                "loaded = \"\" : f.Text\n"
                "fresh = ObjectGet(\"\", \"Zyl.Test\")\n"
                "fresh_text = \"[\" : fresh.Text : \"]\"\n"
                "u = ObjectCreate(\"Zyl.TestUnknownOnly\")\n"
                "u_sum = u.Add(20, 1) + 0\n"
                "Drop(f, fresh, u)\n"),
            0u);
  EXPECT_EQ(Var("e_none"), "1129") << "no running object";
  EXPECT_EQ(Var("loaded"), "loaded line");
  EXPECT_EQ(Var("fresh_text"), "[]");
  EXPECT_EQ(Var("u_sum"), "21");
  // Checked here because TearDown counts only after the host has stopped, which would hide an
  // object that Drop had failed to release.
  EXPECT_EQ(live_(), 0) << "the dropped objects are gone at once";

  std::string helper = BinDir() + "zyl_running_object.exe";
  // The path is quoted because CreateProcessA gets no separate application name and would split a
  // path with spaces.
  std::string command = "\"" + helper + "\" " + ready_name + " " + stop_name;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The process handle is waited for too, so a helper that exits early fails the test at once and
  // not after twenty seconds.
  HANDLE waits[2] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 20000), WAIT_OBJECT_0) << "the helper did not register";
  // The result is checked only after the cleanup, so the helper is told to stop and the handles
  // are closed whatever the script returned. Drop(r) lets go of the helper's object before the
  // stop event is set.
  uint32_t err = Run("r = ObjectGet(, \"Zyl.Test\")\n"
                     "owner = \"\" : r.Item(\"owner\")\n"
                     "Drop(r)\n");
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(ready);
  CloseHandle(stop);
  DeleteFileA(file.c_str());
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(Var("owner"), "running helper");
}

}  // namespace
