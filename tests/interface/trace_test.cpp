// The debug trace and the single-step dialog through zyl.dll: the records of
// a small script, the dumps and requests, a secret written masked, the
// steps into and out of calls, and the DEBUG dialog driven as a user would.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "host/dll_services.h"
#include "host/exports.h"
#include "runner/host_records.h"
#include "runner/var_dump.h"
#include "tests/support/test_files.h"

namespace {

std::string TempFile(const char *name) { return zyltest::TempFilePath("zyl_trace_", name); }

std::string BinDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

// Whether text holds the pieces in this order; on failure says which piece
// was not found after the one before it.
::testing::AssertionResult InOrder(const std::string &text, const std::vector<std::string> &pieces) {
  size_t at = 0;
  for (const std::string &piece : pieces) {
    size_t found = text.find(piece, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing (in order): " << piece << "\nin:\n" << text;
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}


// What follows the header block (the second line of "=" and its CR LF).
std::string AfterHeader(const std::string &trace) {
  std::string rule(30, '=');
  size_t first = trace.find(rule);
  size_t second = first == std::string::npos ? first : trace.find(rule, first + rule.size());
  return second == std::string::npos ? std::string() : trace.substr(second + rule.size() + 2);
}

class TraceHost : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[100];
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    log_ = TempFile("log.txt");
    DLLServices(host_.bds, SVC_QUIET_MODE, log_.c_str(), nullptr, 1, 0);
    trace_ = TempFile("trace.txt");
    DeleteFileA(trace_.c_str());
  }
  void TearDown() override {
    HostStop(host_);
    DeleteFileA(log_.c_str());
    DeleteFileA(trace_.c_str());
  }
  uint32_t Run(const std::string &text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    EXPECT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, block, nullptr, nullptr), 1u);
    GlobalFree(block);
    return uint32_t(DLLServices(host_.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0));
  }
  std::string Start() { return "DebugTrace(104, 1)\nDebugTrace(10, \"" + trace_ + "\")\n"; }

  HostInstance host_;
  std::string log_, trace_;
};

TEST_F(TraceHost, TheRecordsOfASmallScript) {
  EXPECT_EQ(Run(Start() + "a = 5\nb = \"a\"\nIf a == 5\n  c = 1\nEndIf\nWhile a > 6\nEndWhile\n"
                          "DebugTrace(4, \"abc\")\nx = WinClose(\"ZylNoSuchWindow\")\n"),
            1039u);
  std::string want =
      "\r\na = 5\r\nVALUE INT => 5\r\n"
      "\r\nb = \"a\"\r\nVALUE STRING => \"a\"\r\n"
      "\r\nIf a == 5\r\nIF DO==>TRUE\r\n"
      "\r\nc = 1\r\nVALUE INT => 1\r\n"
      "\r\nEndIf\r\nEND OPERATOR\r\n"
      // The record of a line is written when the next line that is not
      // passed over starts: a While passed over to its EndWhile shows what
      // the EndWhile did.
      "\r\nWhile a > 6\r\nEND OPERATOR\r\n"
      "\r\n" + std::string(80, '$') + "abc" + std::string(80, '$') + "\r\n"
      "\r\nDebugTrace(4, \"abc\")\r\nVALUE INT => 1\r\n"
      "\r\nx = WinClose(\"ZylNoSuchWindow\")\r\nVALUE INT => 0\r\n"
      "\r\nTERMINAL ZYL ERROR=>1039 (WinClose: Window not found)\r\n"
      "\r\n;;;END OF JOB;;;\r\n";
  std::string got = AfterHeader(zyltest::ReadWholeFile(trace_));
  EXPECT_EQ(got.substr(0, want.size()), want);
  EXPECT_NE(got.find("---------- Begin structure stack dump ----------"), std::string::npos);
}

TEST_F(TraceHost, HeaderAndRequests) {
  EXPECT_EQ(Run("DebugTrace(1)\n"), 1771u) << "no file named";
  EXPECT_EQ(Run(Start() + "x = 1\nDebugTrace(277, \"x\")\nDebugTrace(206)\nDebugTrace(207)\n"), 0u);
  std::string trace = zyltest::ReadWholeFile(trace_);
  EXPECT_NE(trace.find("*** Debug Initialized ***"), std::string::npos);
  EXPECT_NE(trace.find("ZYL DLL 1.0"), std::string::npos);
  EXPECT_NE(trace.find("ErrorMode: @CANCEL"), std::string::npos);
  // The test program carries no signature; the process's elevation is one
  // of the four levels the system reports.
  EXPECT_NE(trace.find("Valid Code Signature: No\r\n"), std::string::npos) << trace;
  size_t level = trace.find("UAC Elevation Level: ");
  ASSERT_NE(level, std::string::npos);
  std::string level_text = trace.substr(level + 21, trace.find("\r\n", level) - level - 21);
  EXPECT_TRUE(level_text == "Standard User or Disabled" || level_text == "Elevated" ||
              level_text == "Admin Not Elevated")
      << level_text;
  EXPECT_NE(trace.find("Invalid param: x"), std::string::npos);
  EXPECT_NE(trace.find("---------- Begin variable table dump ----------"), std::string::npos);
  EXPECT_NE(trace.find("x              1"), std::string::npos);
  EXPECT_NE(trace.find("--- Normal termination ---"), std::string::npos);
  EXPECT_EQ(Run("DebugTrace(999)\n"), 1809u);
  // The debugger output makes no file, and request 10 deletes nothing.
  // (tracing lasts from run to run until it is turned off).
  EXPECT_EQ(Run("DebugTrace(0)\n"), 0u);
  DeleteFileA(trace_.c_str());
  EXPECT_EQ(Run("DebugTrace(10, \"*DEBUGDATA*\")\nx = 2\n"), 0u);
  EXPECT_EQ(GetFileAttributesA(trace_.c_str()), INVALID_FILE_ATTRIBUTES);
}

// IntControl 71 answers what its dump did: 1 written, 0 when the trace file
// cannot be opened, and 0 for a table it has none of.
TEST_F(TraceHost, TableDumpsAnswerWhetherTheyWereWritten) {
  EXPECT_EQ(Run(Start() + "a = IntControl(71, 3, 0, \"\", \"\")\nb = IntControl(71, 1, 0, \"\", \"\")\n"
                          "c = IntControl(71, 5, 0, \"\", \"\")\nIf a : b : c != \"110\" Then x = 1/0\nDebugTrace(0)\n"),
            0u);
  std::string unwritable = TempFile("no_such_folder\\trace.txt");
  EXPECT_EQ(Run("DebugTrace(1, \"" + unwritable + "\")\na = IntControl(71, 3, 0, \"\", \"\")\nDebugTrace(0)\n"
                "If a != 0 Then x = 1/0\n"),
            0u);
}

// IntControl 71 writes the tables into the trace in use (and nothing
// without one); DebugTrace 103 asks for the keyword lookup's state before
// each lookup.
TEST_F(TraceHost, TableAndLookupDumps) {
  EXPECT_EQ(Run("a = IntControl(71, 1, 0, \"\", \"\")\nIf a != 0 Then x = 1/0\n"), 0u) << "no trace in use";
  EXPECT_EQ(Run(Start() + "zz = 7\nIntControl(71, 3, 0, \"\", \"\")\nIntControl(71, 1, 0, \"\", \"\")\n"
                          "DebugTrace(103, 1)\nb = StrLen(\"abc\")\nDebugTrace(103, 0)\n"),
            0u);
  std::string trace = zyltest::ReadWholeFile(trace_);
  size_t vars = trace.find("---------- Begin variable table dump ----------");
  ASSERT_NE(vars, std::string::npos);
  EXPECT_NE(trace.find("zz             7", vars), std::string::npos);
  size_t table = trace.find("---------- Begin function table dump ----------");
  ASSERT_NE(table, std::string::npos);
  EXPECT_NE(trace.find(",  strlen\r\n", table), std::string::npos);
  size_t lookup = trace.find("------- Begin keyword lookup debug dump -------\r\nQuickLook structure is okay.\r\n"
                             "VARNAMESIZE:          30\r\nPARENTSTART:          1000\r\nUDFSTART:             4000\r\n"
                             "ADDONSTART:           10000\r\nNKEYTOKENS:           645\r\n");
  ASSERT_NE(lookup, std::string::npos) << trace;
  EXPECT_NE(trace.find("lpBDS->prog:          StrLen(\"abc\") \r\n", lookup), std::string::npos) << trace;
  // Turned off, the next run's lookups write no dump.
  DeleteFileA(trace_.c_str());
  EXPECT_EQ(Run(Start() + "c = StrLen(\"abc\")\n"), 0u);
  EXPECT_EQ(zyltest::ReadWholeFile(trace_).find("Begin keyword lookup"), std::string::npos);
}

TEST_F(TraceHost, QuietModeNeverSteps) {
  EXPECT_EQ(Run("Debug(1)\nx = 1\ny = 2\n"), 0u) << "no dialog waits";
  EXPECT_NE(DumpVariables(host_).find("y\tint\t2"), std::string::npos);
}

TEST_F(TraceHost, ElapsedTimesComeAndGo) {
  EXPECT_EQ(Run("DebugTrace(10, \"" + trace_ + "\")\na = 1\nb = 2\nDebugTrace(104, 1)\nc = 3\nd = 4\n"), 0u);
  std::string got = AfterHeader(zyltest::ReadWholeFile(trace_));
  EXPECT_NE(got.find("a = 1\r\n("), std::string::npos) << got;
  EXPECT_NE(got.find("c = 3\r\nVALUE INT => 3"), std::string::npos) << got;
}

TEST_F(TraceHost, SecretsAreWrittenMasked) {
  EXPECT_NE(Run(Start() + "k = FileDigestGetKey(\"my pass phrase\", \"salt\")\n"), 0u);
  std::string trace = zyltest::ReadWholeFile(trace_);
  EXPECT_EQ(trace.find("my pass phrase"), std::string::npos) << trace;
  EXPECT_NE(trace.find("FileDigestGetKey(\"********\""), std::string::npos) << trace;
}

// A user-defined function, a called file and a DLL callback each write a
// step in and a step out around the calling line's own record; the called
// code is traced only after DebugTrace(22) brings back the caller's mode
// (also after a call of its own has returned).
TEST_F(TraceHost, CallsAreTracedInAndOut) {
  std::string called = TempFile("called.zyl");
  std::ofstream(called, std::ios::binary) << "DebugTrace(22)\nseen = 5\nReturn 7\n";
  std::string call_line = "b = Call(\"" + called + "\", \"\")";
  std::string dll_line = "c = DllCall(\"" + BinDir() + "zyltest.dll\", long:\"CallStd2\", callback:cb, long:4, long:2)";
  EXPECT_EQ(Run(Start() +
                "#DefineFunction Twice(n)\ninner = n\nReturn n * 2\n#EndFunction\n"
                "#DefineFunction Combine(x, y)\nReturn x * 10 + y\n#EndFunction\n"
                "#DefineFunction Traced(n)\nTwice(0)\nDebugTrace(22)\nm = n + 1\nReturn m\n#EndFunction\n"
                "a = Twice(3)\n" + call_line + "\ncb = DllCallbackCreate(\"Combine\", \"long\", \"long long\")\n" +
                dll_line + "\nd = Traced(1)\nDebugTrace(0)\nDebugTrace(22)\nafter = 1\n"),
            0u);
  DeleteFileA(called.c_str());
  std::string got = AfterHeader(zyltest::ReadWholeFile(trace_));
  EXPECT_TRUE(InOrder(got, {
      "\r\na = Twice(3)\r\nCALLING UDF (twice)\r\n\r\nRETURNING FROM UDF (twice)\r\n"
      "\r\na = Twice(3)\r\nVALUE INT => 6\r\n",
      "\r\n" + call_line + "\r\nCALLING SCRIPT (" + called + ")\r\n",
      "\r\nseen = 5\r\nVALUE INT => 5\r\n",
      "\r\nRETURNING FROM SCRIPT (" + called + ")\r\n\r\n" + call_line + "\r\nVALUE INT => 7\r\n",
      "\r\n" + dll_line + "\r\nCALLING UDF (combine)\r\n\r\nRETURNING FROM UDF (combine)\r\n"
      "\r\n" + dll_line + "\r\nVALUE INT => 42\r\n",
      "\r\nd = Traced(1)\r\nCALLING UDF (traced)\r\n",
      "--- In UDF (traced) ---",
      "\r\nm = n + 1\r\nVALUE INT => 2\r\n",
      "--- Leaving UDF (traced) ---",
      "\r\nRETURNING FROM UDF (traced)\r\n\r\nd = Traced(1)\r\nVALUE INT => 2\r\n"}));
  EXPECT_EQ(got.find("inner = n"), std::string::npos) << "a function is not traced without request 22";
  EXPECT_EQ(got.find("after = 1"), std::string::npos) << "request 22 outside any call does nothing";
}

// The step dialog, driven from a second thread: set a text, press buttons,
// read what it shows.
struct StepDriver {
  std::string watch;        // the variable to show, or empty
  int button = IDOK;        // Next, Run (3) or Cancel (2)
  std::string shown;        // edit 14 after Show Var
  std::string record;       // text 11
  int dialogs = 0;
  DWORD thread = 0;
};

BOOL CALLBACK MatchDebugDialog(HWND w, LPARAM p) {
  char title[32] = "", cls[32] = "";
  GetWindowTextA(w, title, sizeof title);
  GetClassNameA(w, cls, sizeof cls);
  if (!strcmp(cls, "#32770") && !strcmp(title, "DEBUG") && IsWindowVisible(w)) {
    *reinterpret_cast<HWND *>(p) = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindDebugDialog(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, MatchDebugDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

DWORD WINAPI Drive(LPVOID p) {
  auto *d = static_cast<StepDriver *>(p);
  for (int i = 0; i < 500; ++i) {
    HWND dialog = FindDebugDialog(d->thread);
    if (!dialog) {
      Sleep(20);
      continue;
    }
    ++d->dialogs;
    char text[300] = "";
    GetDlgItemTextA(dialog, 11, text, sizeof text);
    d->record = text;
    if (!d->watch.empty() && d->dialogs == 3) {
      SetDlgItemTextA(dialog, 14, d->watch.c_str());
      SendMessageA(GetDlgItem(dialog, 4), BM_CLICK, 0, 0);
      GetDlgItemTextA(dialog, 14, text, sizeof text);
      d->shown = text;
    }
    SendMessageA(GetDlgItem(dialog, d->dialogs >= 3 ? d->button : IDOK), BM_CLICK, 0, 0);
    if (d->dialogs >= 3) return 0;
    for (int j = 0; j < 100 && IsWindow(dialog); ++j) Sleep(10);
  }
  return 0;
}

TEST_F(TraceHost, TheStepDialogShowsAVariableAndRunsOn) {
  // Quiet mode never steps (no dialog may wait there): stepping needs it off.
  DLLServices(host_.bds, SVC_QUIET_MODE, nullptr, nullptr, 0, 0);
  for (int button : {3, IDCANCEL}) {
    StepDriver d;
    d.watch = "arr[1] = anything";
    d.button = button;
    d.thread = GetCurrentThreadId();
    HANDLE t = CreateThread(nullptr, 0, Drive, &d, 0, nullptr);
    std::string last = "z" + std::to_string(button);
    uint32_t err = Run("arr = ArrDimension(2)\narr[1] = 42\nDebug(1)\nx = 1\ny = 2\n" + last + " = 3\n");
    WaitForSingleObject(t, 15000);
    CloseHandle(t);
    EXPECT_EQ(d.shown, "arr[1] = \"42\"");
    if (button == 3) {
      EXPECT_EQ(err, 0u) << "Run goes on without stepping";
      EXPECT_NE(DumpVariables(host_).find(last + "\tint\t3"), std::string::npos);
      EXPECT_EQ(d.dialogs, 3);
    } else {
      EXPECT_EQ(err, 9999u) << "Cancel";
      EXPECT_EQ(DumpVariables(host_).find(last + "\t"), std::string::npos);
    }
  }
}

// Presses Next in every DEBUG dialog (Cancel in the one whose record is
// cancel_at) and keeps the records they showed, until stop is set.
struct CallStepper {
  DWORD thread = 0;
  std::string cancel_at;
  std::vector<std::string> records;
  volatile LONG stop = 0;
};

DWORD WINAPI StepThroughCalls(LPVOID p) {
  auto *d = static_cast<CallStepper *>(p);
  for (int i = 0; i < 1000 && !d->stop; ++i) {
    HWND dialog = FindDebugDialog(d->thread);
    if (!dialog) {
      Sleep(20);
      continue;
    }
    char text[300] = "";
    GetDlgItemTextA(dialog, 11, text, sizeof text);
    d->records.push_back(text);
    SendMessageA(GetDlgItem(dialog, d->records.back() == d->cancel_at ? IDCANCEL : IDOK), BM_CLICK, 0, 0);
    for (int j = 0; j < 100 && IsWindow(dialog); ++j) Sleep(10);
  }
  return 0;
}

// Stepping stops at the step into a function or a called file and at the
// step out of it; Cancel at the step in runs nothing of the called code.
TEST_F(TraceHost, SteppingStopsAtACallAndItsReturn) {
  DLLServices(host_.bds, SVC_QUIET_MODE, nullptr, nullptr, 0, 0);
  std::string called = TempFile("stepped.zyl");
  std::ofstream(called, std::ios::binary) << "z = 1\n";
  // A subroutine, so that what its body sets stays visible.
  const std::string script = "#DefineSubroutine Twice(n)\ninner = n\nReturn n * 2\n#EndSubroutine\n"
                             "Debug(1)\nx = Twice(2)\nCall(\"" + called + "\", \"\")\ny = 1\n";
  struct Case {
    const char *cancel_at;
    uint32_t err;
    std::vector<std::string> present, absent;
  } cases[] = {
      // The instance keeps its variables from run to run: the cancelled
      // run goes first.
      {"CALLING UDF (twice)", 9999, {}, {"\ninner\t", "\nz\t", "\ny\t"}},
      {"", 0, {"\ninner\tint\t2", "\nz\tint\t1", "\ny\tint\t1"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cancel_at);
    CallStepper d;
    d.thread = GetCurrentThreadId();
    d.cancel_at = c.cancel_at;
    HANDLE t = CreateThread(nullptr, 0, StepThroughCalls, &d, 0, nullptr);
    uint32_t err = Run(script);
    InterlockedExchange(&d.stop, 1);
    WaitForSingleObject(t, 15000);
    CloseHandle(t);
    EXPECT_EQ(err, c.err);
    std::string vars = "\n" + DumpVariables(host_);
    for (const std::string &v : c.present) EXPECT_NE(vars.find(v), std::string::npos) << v << "\n" << vars;
    for (const std::string &v : c.absent) EXPECT_EQ(vars.find(v), std::string::npos) << v << "\n" << vars;
    auto at = std::find(d.records.begin(), d.records.end(), "CALLING UDF (twice)");
    ASSERT_NE(at, d.records.end());
    if (c.err) continue;
    ASSERT_NE(at + 1, d.records.end());
    EXPECT_EQ(at[1], "RETURNING FROM UDF (twice)");
    auto script_in = std::find(d.records.begin(), d.records.end(), "CALLING SCRIPT (" + called + ")");
    ASSERT_NE(script_in, d.records.end());
    ASSERT_NE(script_in + 1, d.records.end());
    EXPECT_EQ(script_in[1], "RETURNING FROM SCRIPT (" + called + ")");
  }
  DeleteFileA(called.c_str());
}

}  // namespace
