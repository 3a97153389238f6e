// Member calls and the Object functions against the project's test COM
// server (registered in the test prefix by the tests): typed,
// named, optional, [in,out] and [out] arguments, more than sixteen of them,
// properties and chains, exceptions with their texts, a file load, a running
// object in another process, a class reached only through IUnknown, and no
// object left alive after a run and after shutdown.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstring>
#include <string>
#include "engine/core/bds.h"
#include "host/exports.h"
#include "runner/host_records.h"

namespace {

typedef HRESULT(WINAPI *ServerProc)();
typedef LONG(WINAPI *LiveProc)();

// Keeps the trailing backslash, so callers append a bare file name. If the path held no backslash,
// npos + 1 would be 0 and the result an empty string.
std::string BinDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

// The process id keeps the files of test processes that run side by side apart. Callers add the
// extension themselves.
std::string TempPath(const char *name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name + std::to_string(GetCurrentProcessId());
}

// A host without functions of its own: it answers 0 to whatever it is asked.
int32_t WINAPI NoHost(HWND, HMODULE, uint32_t, int32_t, void *, void *, void *, void *, int32_t, void *) { return 0; }

// Holds a global block locked for as long as the object lives. The bds pointer is valid only
// within that scope, so copy out what is needed before it ends.
struct Peek {
  HGLOBAL h;
  BDS *bds;
  explicit Peek(HGLOBAL handle) : h(handle), bds(static_cast<BDS *>(GlobalLock(handle))) {}
  ~Peek() { GlobalUnlock(h); }
};

class ComServerTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The DLL is never freed here because live_ points into it and each
  // TearDown calls it.
  static void SetUpTestSuite() {
    server_ = LoadLibraryA((BinDir() + "zyl_test_server.dll").c_str());
    ASSERT_NE(server_, nullptr);
    // The cast goes through void * because GetProcAddress returns a function pointer of another
    // signature.
    auto reg = reinterpret_cast<ServerProc>(reinterpret_cast<void *>(GetProcAddress(server_, "DllRegisterServer")));
    live_ = reinterpret_cast<LiveProc>(reinterpret_cast<void *>(GetProcAddress(server_, "ZylTestLiveObjects")));
    ASSERT_TRUE(reg && live_);
    ASSERT_EQ(reg(), S_OK);
  }
  // The registration stays in the test prefix: the cases run as processes of
  // their own, side by side, and one must not unregister what another uses.

  void SetUp() override {
    char error[200] = "";
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    log_ = TempPath("zyl_com_server_") + ".log";
    DeleteFileA(log_.c_str());
    // The lock lasts to the end of SetUp and covers both settings written through it.
    Peek p(host_.bds);
    p.bds->quiet_mode = 1;
    lstrcpynA(p.bds->error_log_name, log_.c_str(), sizeof p.bds->error_log_name);
  }
  void TearDown() override {
    HostStop(host_);
    // Request 99 released every handle the run left in its variables.
    EXPECT_EQ(live_(), 0) << "objects of the test server left alive after shutdown";
    DeleteFileA(log_.c_str());
  }

  // Copies the script into a zero-filled block two bytes longer than the text, so that the text
  // ends in zeros, and runs it to its end. The result is the run's final error, 0 when none was
  // left. That is separate from the processor's own return value, which must be 1 even for a
  // script that ends in an error.
  uint32_t Run(const std::string &text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    memcpy(GlobalLock(h), text.data(), text.size());
    GlobalUnlock(h);
    KeywordEntryTable none{};
    EXPECT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, h, NoHost, &none), 1u);
    GlobalFree(h);
    // Taken only after the run, so the test holds no lock of its own on the instance block while
    // the script executes.
    Peek p(host_.bds);
    return p.bds->final_err;
  }

  // A variable's integer, text (ANSI or wide, as UTF-8) or "<other>"; "<none>".
  std::string Var(const char *name) {
    // Texts are stored as offsets from heap_base, so the variable table and the instance block
    // both stay locked until the value has been copied into the string.
    auto *entries = static_cast<VarEntry *>(GlobalLock(host_.var_table));
    std::string value = "<none>";
    Peek p(host_.bds);
    // The scan starts at entry 1 and does not stop at a match, so if a name occurred twice the
    // later entry would win.
    for (uint32_t i = 1; i < p.bds->var_count; ++i) {
      const VarEntry &e = entries[i];
      if (!e.cell.flags || strcmp(e.name, name) != 0) continue;
      // The kinds are tested in this order, so a cell that carries several flags is reported by
      // its integer.
      if (e.cell.flags & VAL_INT) {
        value = std::to_string(e.cell.integer);
      } else if (e.cell.flags & VAL_STRING) {
        value = reinterpret_cast<const char *>(p.bds->heap_base + e.cell.text);
      } else if (e.cell.flags & VAL_UNICODE) {
        char text[2048] = "";
        WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t *>(p.bds->heap_base + e.cell.wide), -1, text,
                            sizeof text, nullptr, nullptr);
        value = text;
      } else {
        value = "<other>";
      }
    }
    GlobalUnlock(host_.var_table);
    return value;
  }

  // 128 zero bytes passed as the host's keyword table. A zeroed entry ends a table, so the host
  // offers no names at all.
  struct KeywordEntryTable {
    uint8_t bytes[64 * 2];
  };

  static HMODULE server_;
  static LiveProc live_;
  HostInstance host_;
  std::string log_;
};

HMODULE ComServerTest::server_ = nullptr;
LiveProc ComServerTest::live_ = nullptr;

TEST_F(ComServerTest, TypedNamedOptionalAndManyArguments) {
  // Adding 0 or joining to "" makes each result an integer or a text, the two sorts of value that
  // Var can show. An object or a floating-point number would read as "<other>".
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Test\")\n"
                "sum = t.Add(2, 3) + 0\n"
                "kind_i2 = t.Kind(VT_I2:5) + 0\n"
                "kind_bool = t.Kind(\"BOOL\":5) + 0\n"
                "kind_int = t.Kind(5) + 0\n"
                "kind_text = t.Kind(\"x\") + 0\n"
                "kind_float = t.Kind(1.5) + 0\n"
                "named = t.Named(:: second = 2, first = 1) + 0\n"
                "mixed = t.Named(3 :: second = 4) + 0\n"
                "missing = \"\" : t.Optional(1)\n"
                "omitted = \"\" : t.Optional(1, )\n"
                "given = \"\" : t.Optional(1, \"x\")\n"
                "many = t.Many(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18) + 0\n"
                "color = t.Color(4) + 0\n"
                "enum_text = t.Color(\"2\") + 0\n"),
            0u);
  EXPECT_EQ(Var("sum"), "5");
  EXPECT_EQ(Var("kind_i2"), std::to_string(VT_I2));
  EXPECT_EQ(Var("kind_bool"), std::to_string(VT_BOOL));
  EXPECT_EQ(Var("kind_int"), std::to_string(VT_I4));
  EXPECT_EQ(Var("kind_text"), std::to_string(VT_BSTR));
  EXPECT_EQ(Var("kind_float"), std::to_string(VT_R8));
  // The script gives second before first, so matching by position instead of by name would yield
  // 21 instead of 12.
  EXPECT_EQ(Var("named"), "12");
  EXPECT_EQ(Var("mixed"), "34");
  // Leaving the argument out and leaving it empty after a comma must look the same to the server.
  EXPECT_EQ(Var("missing"), "1 missing");
  EXPECT_EQ(Var("omitted"), "1 missing");
  EXPECT_EQ(Var("given"), "1 given 8");
  // Eighteen arguments give 18 * 19 * 37 / 6 = 2109. Weighting each one by its position makes a
  // swapped pair change the sum.
  EXPECT_EQ(Var("many"), "2109") << "the sum of i * i: every argument in its place";
  EXPECT_EQ(Var("color"), "400");
  EXPECT_EQ(Var("enum_text"), "200") << "an enumeration parameter takes VT_I4";
}

TEST_F(ComServerTest, InOutAndOutArgumentsAreWrittenBack) {
  // The second Twice call starts from the value the first one wrote back: 21 becomes 42, then 84.
  // ErrorMode(@OFF) lets the script go on past the refused text argument so that LastError can be
  // read, and @CANCEL is set again before the last call.
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Test\")\n"
                "v = 21\n"
                "t.Twice(v)\n"
                "twice = v + 0\n"
                "t.Twice(v)\n"
                "again = v + 0\n"
                "text = \"old\"\n"
                "number = 0\n"
                "t.Fill(text, number)\n"
                "filled = \"\" : text\n"
                "got = number + 0\n"
                "kept = 5\n"
                "r = t.Add(kept, 1)\n"
                "kept_kind = VarType(kept)\n"
                "ErrorMode(@OFF)\n"
                "bad = t.Add(\"letters\", 1)\n"
                "e_bad = LastError()\n"
                "ErrorMode(@CANCEL)\n"
                "after = t.Add(1, 2) + 0\n"),
            0u);
  EXPECT_EQ(Var("twice"), "42");
  EXPECT_EQ(Var("again"), "84");
  // The variable held "old" and number held 0 before the call, so both values can only come from
  // the server.
  EXPECT_EQ(Var("filled"), "filled");
  EXPECT_EQ(Var("got"), "42");
  EXPECT_EQ(Var("kept_kind"), "1") << "an [in] argument is not written back";
  EXPECT_EQ(Var("e_bad"), "1257");
  EXPECT_EQ(Var("after"), "3") << "a failed conversion leaves the member's cached parameters usable";
}

TEST_F(ComServerTest, PropertiesChainsAndTemporaries) {
  // t.Value is 6, while the child is expected to read 7 and the grandchild 8. A chain that stopped
  // one object early would therefore show a different number. Child is written once with and once
  // without parentheses inside a chain.
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Test\")\n"
                "t.Value = 5 + 1\n"
                "value = t.Value + 0\n"
                "t.Text = \"hello\"\n"
                "text = \"\" : t.Text\n"
                "child = t.Child().Value + 0\n"
                "grandchild = t.Child.Child().Value + 0\n"
                "live = t.LiveObjects + 0\n"),
            0u);
  EXPECT_EQ(Var("value"), "6");
  EXPECT_EQ(Var("text"), "hello");
  EXPECT_EQ(Var("child"), "7");
  EXPECT_EQ(Var("grandchild"), "8");
  // Only t itself may still count when LiveObjects is read.
  EXPECT_EQ(Var("live"), "1") << "the temporaries of the chains are gone";
}

TEST_F(ComServerTest, ExceptionTextsReachTheHandlerAndTheSettingsFile) {
  // The first failure jumps to the handler label, and Exit keeps a normal run from falling into
  // it. The second failure happens inside the handler and ends the run, which is why the final
  // error is 1261. The variables number and info are set before it, so they describe the first
  // failure.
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
  EXPECT_EQ(Var("number"), "1261");
  EXPECT_NE(Var("info").find("COM Exception:"), std::string::npos) << Var("info");
  EXPECT_NE(Var("info").find("ZylSource"), std::string::npos) << Var("info");
  EXPECT_NE(Var("info").find("it went wrong"), std::string::npos) << Var("info");
  char dir[MAX_PATH];
  // The settings file is looked for under the roaming application data folder of the user who runs
  // the test.
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, dir), S_OK);
  std::string ini = std::string(dir) + "\\Brevant\\Settings\\TAMBRELL.INI";
  char text[512] = "";
  GetPrivateProfileStringA("COM Exception", "ZylSource", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "it went wrong");
  GetPrivateProfileStringA("COM Exception", "ZylLong", "", text, sizeof text, ini.c_str());
  // The 300 characters are cut to 252, and with the three dots that makes 255. The buffer here
  // holds 512, so it is not the read that shortens the text.
  EXPECT_EQ(strlen(text), 255u) << "cut so that the text, \"...\" and the terminator fit 256 bytes";
  EXPECT_EQ(std::string(text).substr(252), "...");
  GetPrivateProfileStringA("COM & CLR Sub-system", "Function", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "InvokeMember");
  GetPrivateProfileStringA("COM & CLR Sub-system", "ErrorCode", "", text, sizeof text, ini.c_str());
  // 0x80020009 is DISP_E_EXCEPTION, and the 9 in front is its low word.
  EXPECT_STREQ(text, "9 (0x80020009)");
}

TEST_F(ComServerTest, ARefusedArgumentIsNamedInTheErrorInformation) {
  // Shared tail of both scripts. The handler runs to its end without a new failure, so these runs
  // finish with error 0 although a call was refused.
  const std::string handler = "Exit\n"
                              ":KQErrorHandler\n"
                              "number = LastError()\n"
                              "info = kqerroradditionalinfo\n";
  ASSERT_EQ(Run("IntControl(73, 1, 0, \"\", \"\")\n"
                "t = ObjectCreate(\"Zyl.Test\")\n"
                "second = \"text\"\n"
                "t.Picky(1, second, 3)\n" + handler),
            0u);
  EXPECT_EQ(Var("number"), "1257");
  // An argument passed as a variable is reported by the variable's name. The second run passes a
  // literal, which has no name, so its position is given instead.
  EXPECT_NE(Var("info").find("Method Parameter:\n\n    second"), std::string::npos) << Var("info");
  ASSERT_EQ(Run("IntControl(73, 1, 0, \"\", \"\")\n"
                "t = ObjectCreate(\"Zyl.Test\")\n"
                "t.Picky(1, 2, \"x\")\n" + handler),
            0u);
  EXPECT_NE(Var("info").find("Method Parameter:\n\n    parameter 3"), std::string::npos) << Var("info");
}

TEST_F(ComServerTest, FileLoadUnknownOnlyClassAndRunningObject) {
  std::string file = TempPath("zyl_com_load_") + ".txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  // The byte count is 13 for the first line and 8 for the second, line ends included. Only the
  // first line is expected back as the object's Text.
  WriteFile(h, "loaded line\r\nsecond\r\n", 21, &wrote, nullptr);
  CloseHandle(h);

  std::string ready_name = "ZylRunningReady" + std::to_string(GetCurrentProcessId());
  std::string stop_name = "ZylRunningStop" + std::to_string(GetCurrentProcessId());
  // Both events are manual-reset and exist before the helper starts, so a signal set early stays
  // set and cannot be missed. Their names carry the process id and reach the helper on its command
  // line.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, stop_name.c_str());
  // This run must come before the helper starts, since its first request expects that no object of
  // the class is running. An empty file name, unlike an omitted one, gives a new object, whose
  // Text is empty.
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
  EXPECT_EQ(live_(), 0) << "the dropped objects are gone at once";

  std::string helper = BinDir() + "zyl_running_object.exe";
  std::string command = "\"" + helper + "\" " + ready_name + " " + stop_name;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcess gets a writable buffer, the string's own characters, because it may modify the
  // command line.
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Waiting on the process as well makes a helper that exits early fail at once instead of after
  // 20 seconds. If both are signalled the lower index is returned, so ready wins.
  HANDLE waits[2] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 20000), WAIT_OBJECT_0) << "the helper did not register";
  // The error is kept and compared only after the helper has been stopped and the handles closed.
  uint32_t err = Run("r = ObjectGet(, \"Zyl.Test\")\n"
                     "owner = \"\" : r.Item(\"owner\")\n"
                     "Drop(r)\n");
  // Set only after the script is done, because the object it talks to lives in the helper and must
  // not vanish during the run.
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

TEST_F(ComServerTest, HandlesLeftInVariablesLiveUntilShutdown) {
  // Assigning 0 to d and closing e each release an object at once, so neither counts. TearDown
  // then checks that shutdown brings the remaining two down to none.
  ASSERT_EQ(Run("a = ObjectCreate(\"Zyl.Test\")\n"
                "b = a\n"
                "c = a.Child()\n"
                "list = ArrDimension(2)\n"
                "list[0] = c\n"
                "d = ObjectCreate(\"Zyl.Test\")\n"
                "d = 0\n"
                "e = ObjectCreate(\"Zyl.Test\")\n"
                "ObjectClose(e)\n"),
            0u);
  EXPECT_EQ(live_(), 2) << "a (shared by b) and its child (in c and the array)";
}

}  // namespace
