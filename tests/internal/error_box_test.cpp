// The script error box: the quiet-mode log entry, the ERRORMSGB and ERRORMSG
// dialogs driven as a user's automation would (read the controls, open the
// extended information and the traceback, press a button), @OFF, the
// button names of one box, the help link's refusals and the frame texts of
// the traceback.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "engine/core/bds.h"
#include "engine/errors/call_stack.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/error_box.h"
#include "engine/errors/error_info.h"
#include "engine/errors/help_link.h"
#include "engine/lex/keyword_ids.h"
#include "engine/errors/messages.h"
#include "engine/lex/scramble.h"
#include "engine/core/udf_entry.h"
#include "tests/support/box_watcher.h"
#include "tests/support/test_files.h"

namespace {

// Drives the script error box from outside and checks what it shows, what it answers and what it
// leaves in the instance. A box blocks the thread that opens it, so a second thread finds it by
// class and title, copies its controls, opens nested boxes on request and presses the final
// button. The fixture supplies a host window, an instance filled by hand and a scrambled script
// for line lookups. Quiet-mode cases read a log file instead, and the last tests call the helpers
// for buttons, links, extended information and frame texts directly.
constexpr DWORD kBoxTimeout = 8000;
const char kHostTitle[] = "ZYL Test Host";
const char kScriptPath[] = "C:\\scripts\\demo.zyl";
const char kText2038[] = "2038:  WinCloseNot Function Syntax error";
const char kText3052[] = "3052:  Uninitialized variable, undefined function, or unquoted string";

// ---- driving the boxes from a second thread

struct FindDialog {
  const char *title_part;
  bool visible_only;
  HWND found;
};

// Stops at the first dialog whose title contains the wanted part. An empty part matches any title,
// which the clean-up of leftover boxes relies on.
BOOL CALLBACK MatchDialog(HWND w, LPARAM lp) {
  auto *f = reinterpret_cast<FindDialog *>(lp);
  char cls[32] = "", title[600] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (strcmp(cls, "#32770") || (f->visible_only && !IsWindowVisible(w))) return TRUE;
  GetWindowTextA(w, title, sizeof title);
  if (!strstr(title, f->title_part)) return TRUE;
  f->found = w;
  return FALSE;
}

// Polls every 20 ms, since the driver usually starts before the box exists. It answers null at the
// deadline, and callers must check for that.
HWND WaitForDialog(DWORD thread, const char *title_part, DWORD timeout = kBoxTimeout) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(20)) {
    FindDialog f{title_part, true, nullptr};
    EnumThreadWindows(thread, MatchDialog, reinterpret_cast<LPARAM>(&f));
    if (f.found) return f.found;
  }
  return nullptr;
}

std::string ItemText(HWND dialog, int id) {
  char text[4096] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Posted, not sent: a button that opens a nested box must not hold the
// driver until that box closes.
void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Waits until a dialog is gone (it ended); false at the deadline.
bool WaitGone(HWND dialog) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < kBoxTimeout; Sleep(20))
    if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
  return false;
}

// What the driver saw of the error box and of the boxes it opened.
struct SeenErrorBox {
  bool found = false;
  std::string title;
  std::map<int, std::string> text;
  std::map<int, bool> visible, enabled;
  bool has_button2 = false;
  bool more_info_found = false;
  std::string more_info_title, more_info_text;
  bool traceback_found = false;
  std::string traceback_title, traceback_button;
  std::vector<std::string> rows;
};

// What the driver does after reading the box. As it stands, the plan presses the OK button and
// opens nothing else.
struct DriverPlan {
  int final_button = IDOK;
  bool open_more_info = false;
  bool open_traceback = false;
};

// Plays the user on its own thread while the thread that created it sits inside the box. Results
// are handed out after that thread was waited for, so they need no lock.
class ErrorBoxDriver {
 public:
  // Must be constructed on the thread that will show the box, because only that thread's windows
  // are searched.
  explicit ErrorBoxDriver(const DriverPlan &plan) : plan_(plan), thread_(GetCurrentThreadId()) {
    // The thread starts in the constructor's body, when all members, seen_ included, are already
    // initialised.
    handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~ErrorBoxDriver() { Wait(); }
  const SeenErrorBox &Wait() {
    if (handle_) {
      // The wait allows four times the limit of a single step, 32 seconds, as a run may go through
      // several boxes one after the other.
      WaitForSingleObject(handle_, 4 * kBoxTimeout);
      CloseHandle(handle_);
      // Makes a second call harmless: the destructor waits as well, after the test has already
      // done so.
      handle_ = nullptr;
    }
    return seen_;
  }

 private:
  static DWORD WINAPI Run(LPVOID p) {
    static_cast<ErrorBoxDriver *>(p)->Drive();
    return 0;
  }
  void Read(HWND box) {
    char title[600] = "";
    GetWindowTextA(box, title, sizeof title);
    seen_.title = title;
    for (int id : {1, 2, 100, 101, 102, 110, 111, 120, 130, 131, 132, 140}) {
      HWND item = GetDlgItem(box, id);
      // A control the box does not have leaves no entry, so its text later reads as empty and its
      // flags as false.
      if (!item) continue;
      seen_.text[id] = ItemText(box, id);
      seen_.visible[id] = IsWindowVisible(item) != FALSE;
      seen_.enabled[id] = IsWindowEnabled(item) != FALSE;
    }
    seen_.has_button2 = GetDlgItem(box, IDCANCEL) != nullptr;
  }
  void OpenMoreInfo(HWND box) {
    Press(box, IDC_ERR_MORE_INFO);
    HWND info = WaitForDialog(thread_, "More Error Information");
    if (!info) return;
    seen_.more_info_found = true;
    char title[256] = "";
    GetWindowTextA(info, title, sizeof title);
    seen_.more_info_title = title;
    // 65535 is -1 as a 16-bit number, the ID that static text usually carries.
    seen_.more_info_text = ItemText(info, 65535);
    Press(info, IDOK);
    // The error box takes input again when the nested box has ended, so the next press has to wait
    // for that.
    WaitGone(info);
  }
  void OpenTraceback(HWND box) {
    Press(box, IDC_ERR_TRACEBACK);
    HWND trace = WaitForDialog(thread_, "Traceback");
    if (!trace) return;
    seen_.traceback_found = true;
    char title[256] = "";
    GetWindowTextA(trace, title, sizeof title);
    seen_.traceback_title = title;
    seen_.traceback_button = ItemText(trace, IDOK);
    HWND list = GetDlgItem(trace, IDC_STACK_LIST);
    // The rows are read through list box messages, which Windows carries over between threads of
    // one process.
    int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char row[1400] = "";
      // LB_GETTEXT has no size argument, so the length is asked for first. A row too long for the
      // buffer is recorded as empty.
      if (SendMessageA(list, LB_GETTEXTLEN, i, 0) < LRESULT(sizeof row))
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row));
      seen_.rows.push_back(row);
    }
    Press(trace, IDOK);
    WaitGone(trace);
  }
  void Drive() {
    HWND box = WaitForDialog(thread_, "Error:");
    // With no error box in sight, some other dialog may be blocking the test's thread, so whatever
    // is open gets closed.
    if (!box) return CloseAnyDialog();
    seen_.found = true;
    Read(box);
    if (plan_.open_more_info) OpenMoreInfo(box);
    if (plan_.open_traceback) OpenTraceback(box);
    Press(box, plan_.final_button);
    if (!WaitGone(box)) CloseAnyDialog();
  }
  // A box that was not found or did not end must not hold the test.
  void CloseAnyDialog() {
    // Up to four rounds, because nested boxes end one at a time, with a pause for each to
    // disappear.
    for (int round = 0; round < 4; ++round) {
      FindDialog f{"", false, nullptr};
      EnumThreadWindows(thread_, MatchDialog, reinterpret_cast<LPARAM>(&f));
      if (!f.found) return;
      PostMessageA(f.found, WM_COMMAND, IDCANCEL, 0);
      Sleep(200);
    }
  }
  DriverPlan plan_;
  DWORD thread_;
  HANDLE handle_ = nullptr;
  SeenErrorBox seen_;
};

// ---- an instance with a host window and a scrambled script

class ErrorBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to exist before any script text is scrambled or read back.
    InitScriptScrambleTable();
    memset(&block_, 0, sizeof block_);
    host_ = CreateWindowExA(0, "STATIC", kHostTitle, WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host_);
    BDS *b = bds();
    b->settings.code_page = CP_ACP;
    b->error.error_mode = 2;  // @NOTIFY
    // An offset of -1 means that no failing line is known, and an index of -1 that no user-defined
    // function is running.
    b->outcome.final_offset = -1;
    b->outcome.final_udf = -1;
    b->funcs.udf_current = -1;
    b->host.hwnd_host = b->host.hwnd_owner = host_;
    lstrcpyA(b->run.script_path, kScriptPath);
    lstrcpyA(b->scratch.host_about_title, "Test Host About");
    // The box shows this stored text. It is not taken from the script buffer, so tests that set a
    // failing line may have to set both.
    lstrcpyA(b->scratch.err_line, "x = undefined + 1");
  }
  void TearDown() override {
    // Releases the extended information while the instance that holds it is still there.
    FreeErrorInfo(bds());
    if (script_) GlobalFree(script_);
    if (host_) DestroyWindow(host_);
    if (!log_.empty()) DeleteFileA(log_.c_str());
  }
  BDS *bds() { return &block_.bds; }

  // Switches the instance to quiet mode and removes an old log of this process, since entries are
  // appended. The name is kept so that TearDown can delete the file.
  std::string QuietLog() {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    log_ = std::string(dir) + "zyl_errbox_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log_.c_str());
    bds()->quiet.quiet_mode = 1;
    lstrcpynA(bds()->quiet.error_log_name, log_.c_str(), sizeof bds()->quiet.error_log_name);
    return log_;
  }
  // Keeps text as a scrambled script buffer; answers its handle.
  HGLOBAL Script(const std::string &text) {
    // One script exists at a time. A handle from an earlier call becomes invalid here, so nothing
    // may still refer to it.
    if (script_) GlobalFree(script_);
    script_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    auto *p = static_cast<uint8_t *>(GlobalLock(script_));
    // The terminating zero is copied and scrambled together with the text.
    memcpy(p, text.c_str(), text.size() + 1);
    ScrambleScriptBuffer(bds(), p, uint32_t(text.size() + 1));
    GlobalUnlock(script_);
    return script_;
  }
  // The error lies on the line of text that begins with `line`.
  void FailAt(const std::string &text, const std::string &line) {
    bds()->outcome.final_buffer = Script(text);
    // Takes the first occurrence of the line. A text that is not found would give -1, the same as
    // no known line.
    bds()->outcome.final_offset = int32_t(text.find(line));
  }
  int Show(int err, int severity, const DriverPlan &plan, SeenErrorBox *seen, int text_number = 0) {
    // The driver must be running before the call below, which returns only when the box has been
    // closed.
    ErrorBoxDriver driver(plan);
    int answer = ShowScriptError(bds(), nullptr, text_number, err, severity);
    *seen = driver.Wait();
    return answer;
  }

  BdsBlock block_;
  HWND host_ = nullptr;
  HGLOBAL script_ = nullptr;
  std::string log_;
};

// ---- quiet mode

TEST_F(ErrorBox, QuietModeLogsTheErrorAndEndsTheRun) {
  std::string log = QuietLog();
  bds()->error.err = 3052;
  EXPECT_EQ(ShowScriptError(bds(), nullptr, 0, 3052, SEVERITY_SEVERE), 0);
  EXPECT_EQ(bds()->error.err, 3052) << "an ended run keeps its error";
  EXPECT_EQ(bds()->error.handler_err, 3052u);
  std::string entry = zyltest::ReadWholeFile(log);
  // The whole file must match, so the log holds exactly one entry: date and time with the host's
  // title, the message, the failing line and the closing rule.
  std::regex form("\\d\\d/\\d\\d/\\d\\d  \\d\\d:\\d\\d:\\d\\d  ZYL Test Host\r\n\r\n"
                  "3052:  Uninitialized variable, undefined function, or unquoted string\r\n"
                  "\r\n"
                  "x = undefined \\+ 1\r\n"
                  "\r\n<HR>\r\n\r\n");
  EXPECT_TRUE(std::regex_match(entry, form)) << entry;
  EXPECT_STREQ(bds()->quiet.msg_buf_caption, kText3052);
  EXPECT_STREQ(bds()->quiet.msg_buf_text, "x = undefined + 1");
}

// The log's answer is Cancel: every error ends the run in quiet mode, also
// those the box would let the user continue from; entries are appended.
TEST_F(ErrorBox, QuietModeEndsTheRunForEveryKindOfError) {
  // The cases differ in error mode, severity and whether a numbered message replaces the failing
  // line. The answer is 0 for each.
  struct Case {
    int error_mode, err, severity, text_number;
    const char *text;
  };
  const Case cases[] = {
      {2, 2038, SEVERITY_MODERATE, 0, "x = undefined + 1"},
      {2, 1039, SEVERITY_MINOR, 0, "x = undefined + 1"},
      {1, 1039, SEVERITY_MINOR, 0, "x = undefined + 1"},
      {2, 2038, SEVERITY_MODERATE, 111, "Execution Error"},  // the line replaced by a message
  };
  std::string log = QuietLog();
  size_t entries = 0;
  for (const Case &c : cases) {
    bds()->error.error_mode = c.error_mode;
    bds()->error.err = uint16_t(c.err);
    EXPECT_EQ(ShowScriptError(bds(), nullptr, c.text_number, c.err, c.severity), 0) << c.err;
    EXPECT_EQ(bds()->error.err, c.err);
    std::string all = zyltest::ReadWholeFile(log);
    size_t at = 0, count = 0;
    while ((at = all.find("<HR>", at)) != std::string::npos) ++count, ++at;
    // The log is not cleared between the cases, so the number of rules grows by one each time, up
    // to four.
    EXPECT_EQ(count, ++entries);
    EXPECT_NE(all.find(std::string("\r\n\r\n") + c.text + "\r\n\r\n<HR>"), std::string::npos) << all;
  }
}

TEST_F(ErrorBox, QuietModeWithoutALogEndsTheRunSilently) {
  // No log name is set, so nothing can be written, yet the run ends and the message is still left
  // in the instance's buffers.
  bds()->quiet.quiet_mode = 1;
  EXPECT_EQ(ShowScriptError(bds(), nullptr, 0, 2038, SEVERITY_MODERATE), 0);
  EXPECT_STREQ(bds()->quiet.msg_buf_caption, kText2038);
}

TEST_F(ErrorBox, OffLetsAMinorErrorGoOnWithoutABox) {
  bds()->error.error_mode = 0;  // @OFF
  bds()->error.err = 1039;
  BoxWatcher watcher("", IDCANCEL, 1500);
  // The answer 1 lets the script go on. Unlike after Continue in the box, the error number is
  // kept.
  EXPECT_EQ(ShowScriptError(bds(), nullptr, 0, 1039, SEVERITY_MINOR), 1);
  EXPECT_FALSE(watcher.Wait().found) << "no box under @OFF";
  EXPECT_EQ(bds()->error.err, 1039) << "the error stays for LastError";
  EXPECT_EQ(bds()->error.handler_err, 1039u);
}

// ---- the dialogs

TEST_F(ErrorBox, ContinueGoesOnAndExitEndsTheRun) {
  struct Case {
    int button;
    int answer;
    uint16_t err_after;
  };
  // Continue answers 1 and clears the error. Exit answers 0 and leaves 2038 in place.
  for (const Case &c : {Case{IDOK, 1, 0}, Case{IDCANCEL, 0, 2038}}) {
    bds()->error.err = 2038;
    SeenErrorBox seen;
    DriverPlan plan;
    plan.final_button = c.button;
    EXPECT_EQ(Show(2038, SEVERITY_MODERATE, plan, &seen), c.answer) << "button " << c.button;
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(bds()->error.err, c.err_after) << "button " << c.button;
    EXPECT_EQ(seen.title, "Error:  ZYL Test Host");
    EXPECT_EQ(seen.text[100], "Error:");
    EXPECT_EQ(seen.text[101], kScriptPath);
    EXPECT_EQ(seen.text[102], kText2038);
    EXPECT_EQ(seen.text[120], "x = undefined + 1");
    EXPECT_EQ(seen.text[130], "Test Host About\nZYL Version: 1.0");
    EXPECT_EQ(seen.text[1], "&Continue");
    EXPECT_EQ(seen.text[2], "&Exit");
    EXPECT_EQ(seen.text[131], "&More Error Info");
    EXPECT_FALSE(seen.enabled[131]) << "no extended information";
    EXPECT_EQ(seen.text[132], "&Traceback");
    EXPECT_FALSE(seen.visible[140]) << "no help link";
  }
}

// Under @CANCEL and for severe errors the box has only OK and the run ends.
TEST_F(ErrorBox, OkOnlyBoxEndsTheRun) {
  struct Case {
    int error_mode, err, severity;
  };
  // Severity outranks the mode: the last case runs under @OFF and still gets a box, because error
  // 3052 is severe.
  for (const Case &c : {Case{1, 1039, SEVERITY_MINOR}, Case{1, 2038, SEVERITY_MODERATE},
                        Case{2, 3052, SEVERITY_SEVERE}, Case{0, 3052, SEVERITY_SEVERE}}) {
    bds()->error.error_mode = c.error_mode;
    bds()->error.err = uint16_t(c.err);
    SeenErrorBox seen;
    // The plan presses OK, the same button ID that means Continue in the two-button box, yet the
    // answer here is 0.
    EXPECT_EQ(Show(c.err, c.severity, DriverPlan(), &seen), 0) << c.err;
    ASSERT_TRUE(seen.found) << c.err;
    EXPECT_FALSE(seen.has_button2) << c.err;
    EXPECT_EQ(seen.text[1], "&Ok");
    EXPECT_EQ(bds()->error.err, c.err);
  }
}

TEST_F(ErrorBox, MoreErrorInfoShowsTheJoinedTextsAndTracebackTheFrames) {
  ASSERT_TRUE(StoreErrorInfo(bds(), "first detail"));
  ASSERT_TRUE(StoreErrorInfoW(bds(), L"second detail"));
  const std::string text =
      "a = 1\n"
      "while a < 3\n"
      "  a = a + 1\n"
      "x = y + z + something long enough to be cut\n";
  FailAt(text, "x = y");
  // Set apart from the script text, because the box and the traceback's last row take the line
  // from different places.
  lstrcpyA(bds()->scratch.err_line, "x = y + z + something long enough to be cut");
  bds()->stack.struct_depth = 2;
  StructFrame &loop = bds()->stack.struct_stack[0];
  loop.id = KW_WHILE;
  // A frame keeps the script's memory handle as a 32-bit number.
  loop.buffer = uint32_t(reinterpret_cast<uintptr_t>(bds()->outcome.final_buffer));
  loop.line_offset = uint32_t(text.find("while"));
  loop.udf = -1;
  StructFrame &call = bds()->stack.struct_stack[1];
  call.id = kFrameUdf;
  call.resume = 0;
  call.udf = -1;

  SeenErrorBox seen;
  DriverPlan plan;
  plan.final_button = IDCANCEL;
  plan.open_more_info = plan.open_traceback = true;
  EXPECT_EQ(Show(2038, SEVERITY_MODERATE, plan, &seen), 0);
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.enabled[131]);
  EXPECT_EQ(seen.text[110], "On line 4");
  EXPECT_EQ(seen.text[111], std::string("In ") + kScriptPath);

  ASSERT_TRUE(seen.more_info_found);
  EXPECT_EQ(seen.more_info_title, "More Error Information");
  // The two texts, one stored as ANSI and one as wide characters, come out in the order of storing
  // with a rule between them.
  EXPECT_EQ(seen.more_info_text, "first detail\n\n----------------------------------------\n\xA0\nsecond detail");

  ASSERT_TRUE(seen.traceback_found);
  EXPECT_EQ(seen.traceback_title, "Traceback");
  EXPECT_EQ(seen.traceback_button, "&Ok");
  // A heading and an empty row come first, then the frames from the outermost inwards, and last
  // the error itself, numbered one past the stack's depth. Its line is cut to 29 characters and
  // three dots.
  const std::vector<std::string> rows = {
      "  # Type            Line# Error Line                       Source File",
      "",
      "  1 while               2 while a < 3                      demo.zyl",
      "  2 <udf>               0                                  ",
      "  3 <error>             4 x = y + z + something long en... demo.zyl",
  };
  EXPECT_EQ(seen.rows, rows);
}

// Controls 110 and 111 say where the failing line lies: in the script, in
// an included file (a source-line marker), in a user-defined function.
TEST_F(ErrorBox, ThePlaceOfTheFailingLine) {
  UdfEntry udf{};
  lstrcpyA(udf.name, "myfunc");
  const std::string plain = "a = 1\nb = 2\nc = 3\n";
  // ";" VT kind "@", the number of the next line (3) and the file.
  const std::string included = "a = 1\n;\x0B" "A@@@@C" "C:\\inc\\lib.zyl\nfirst\nsecond\n";
  const std::string decoded = ";\x0B@@@@@A" "C:\\enc\\made.zyl\nfirst\nsecond\n";
  struct Case {
    const std::string *text;
    const char *line;
    bool in_udf;
    const char *where, *where2;
  };
  // Control 110 has room for the line and one place. In the main script that is the routine, with
  // the file in 111. In an included file it is the file, and the routine moves to 111.
  const Case cases[] = {
      {&plain, "c = 3", false, "On line 3", "In C:\\scripts\\demo.zyl"},
      {&plain, "b = 2", true, "On line 2 of Routine \"myfunc\"", "In C:\\scripts\\demo.zyl"},
      {&included, "second", false, "On line 4 of C:\\inc\\lib.zyl", ""},
      {&included, "second", true, "On line 4 of C:\\inc\\lib.zyl", "In Routine \"myfunc\""},
      {&decoded, "first", false, "Near line 1 of C:\\enc\\made.zyl", ""},
  };
  for (const Case &c : cases) {
    FailAt(*c.text, c.line);
    bds()->funcs.udf_ptrs[0] = c.in_udf ? &udf : nullptr;
    bds()->funcs.udf_current = c.in_udf ? 0 : -1;
    SeenErrorBox seen;
    // The default plan presses Continue, so each case answers 1 and the next starts afresh.
    EXPECT_EQ(Show(2038, SEVERITY_MODERATE, DriverPlan(), &seen), 1);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text[110], c.where) << c.line;
    EXPECT_EQ(seen.text[111], c.where2) << c.line;
  }
  // The entry lives on this stack frame, and the instance must not keep a pointer to it.
  bds()->funcs.udf_ptrs[0] = nullptr;
}

TEST_F(ErrorBox, ALongFileNameIsShortenedInTheMiddle) {
  // The path has 161 characters: 3 for the drive, 150 for the folder and 8 for the name with its
  // backslash.
  std::string path = "C:\\" + std::string(150, 'd') + "\\end.zyl";
  lstrcpyA(bds()->run.script_path, path.c_str());
  SeenErrorBox seen;
  EXPECT_EQ(Show(2038, SEVERITY_MODERATE, DriverPlan(), &seen), 1);
  ASSERT_TRUE(seen.found);
  const std::string &where = seen.text[111];
  EXPECT_LT(where.size(), path.size());
  // Searching backwards from position 0 can match only at the start, so this is a test of the
  // prefix.
  EXPECT_EQ(where.rfind("In C:\\dd", 0), 0u) << where;
  EXPECT_NE(where.find("..."), std::string::npos) << where;
  EXPECT_EQ(where.substr(where.size() - 7), "end.zyl") << where;
}

TEST_F(ErrorBox, ButtonNamesServeOneBoxOnly) {
  lstrcpyA(bds()->ui.button_names[0], "&Understood");
  bds()->ui.button_names_set = 1;
  bds()->error.error_mode = 1;  // @CANCEL: the OK-only box takes the names
  SeenErrorBox first, second;
  Show(2038, SEVERITY_MODERATE, DriverPlan(), &first);
  // Showing the box uses up the names, so a second error in the same run gets the standard button
  // again.
  EXPECT_EQ(bds()->ui.button_names_set, 0u);
  Show(2038, SEVERITY_MODERATE, DriverPlan(), &second);
  ASSERT_TRUE(first.found && second.found);
  EXPECT_EQ(first.text[1], "&Understood");
  EXPECT_EQ(second.text[1], "&Ok");
}

TEST_F(ErrorBox, TheWebPageButtonNeedsALinkAndABrowser) {
  lstrcpyA(bds()->error.error_help_link, "https://support.example.invalid/zyl");
  char browser[MAX_PATH];
  // Whether a browser is registered depends on the machine, so the expected visibility is worked
  // out from the same query.
  bool has_browser = GetBrowserCommand(bds(), browser, sizeof browser) == 1;
  for (uint32_t on : {0u, 1u}) {
    bds()->error.error_help_link_on = on;
    SeenErrorBox seen;
    EXPECT_EQ(Show(2038, SEVERITY_MODERATE, DriverPlan(), &seen), 1);
    ASSERT_TRUE(seen.found);
    // The caption is there even when the button is hidden, so the text alone does not tell whether
    // a link is offered.
    EXPECT_EQ(seen.text[140], "Tech Support &Web Page");
    EXPECT_EQ(seen.visible[140], on && has_browser) << "link " << on;
  }
}

// ---- the pieces the boxes share

// A window with buttons 1 and 2, as a box has them.
struct TwoButtons {
  TwoButtons() {
    parent = CreateWindowExA(0, "STATIC", "buttons", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    for (int id : {1, 2})
      CreateWindowExA(0, "BUTTON", "?", WS_CHILD, 0, 0, 80, 20, parent, reinterpret_cast<HMENU>(intptr_t(id)),
                      nullptr, nullptr);
  }
  // Destroying the parent takes both child buttons with it.
  ~TwoButtons() { DestroyWindow(parent); }
  std::string Text(int id) { return ItemText(parent, id); }
  HWND parent;
};

TEST_F(ErrorBox, ButtonNamesAnsiAndWide) {
  struct Case {
    const char *one, *two;
    bool set;
    const char *want_one, *want_two;
  };
  // The longest name has 24 characters, which fill a field of 25 with its terminating zero.
  const Case cases[] = {
      {"&Yes", "&No", true, "&Yes", "&No"},
      {"&Yes", "", true, "&Yes", "&Cancel"},  // an empty name keeps the default
      {"&Yes", "&No", false, "&Ok", "&Cancel"},
      {"123456789012345678901234", "", true, "123456789012345678901234", "&Cancel"},  // the field's whole width
  };
  for (const Case &c : cases) {
    for (bool wide : {false, true}) {
      // New buttons captioned "?" for each round show that the defaults "&Ok" and "&Cancel" are
      // written by the call itself.
      TwoButtons box;
      BDS *b = bds();
      if (wide) {
        MultiByteToWideChar(CP_ACP, 0, c.one, -1, b->ui.button_names_w[0], 25);
        MultiByteToWideChar(CP_ACP, 0, c.two, -1, b->ui.button_names_w[1], 25);
        b->ui.button_names_set_w = c.set;
        ApplyButtonNamesW(b, box.parent);
        // The flag is clear after every call, also where no names were set.
        EXPECT_EQ(b->ui.button_names_set_w, 0u);
      } else {
        lstrcpynA(b->ui.button_names[0], c.one, 25);
        lstrcpynA(b->ui.button_names[1], c.two, 25);
        b->ui.button_names_set = c.set;
        ApplyButtonNames(b, box.parent);
        EXPECT_EQ(b->ui.button_names_set, 0u);
      }
      EXPECT_EQ(box.Text(1), c.want_one) << c.one << (wide ? " wide" : "");
      EXPECT_EQ(box.Text(2), c.want_two) << c.two << (wide ? " wide" : "");
    }
  }
}

TEST(CenterWindow, PutsTheWindowInTheMiddleOfTheScreen) {
  HWND w = CreateWindowExA(0, "STATIC", "c", WS_POPUP, 3, 5, 200, 100, nullptr, nullptr, nullptr, nullptr);
  CenterWindow(w);
  RECT r;
  GetWindowRect(w, &r);
  // On a screen of 1920 by 1080, the window of 200 by 100 belongs at 860, 490. Its size must stay
  // as it was.
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 100);
  DestroyWindow(w);
}

// Only web pages are opened: a file, a program or a command in the help
// link is refused before anything is started.
TEST(HelpLink, OnlyWebAddressesAreOpened) {
  struct Case {
    const char *address;
    bool web;
  };
  // The scheme may be in any case but needs something after it. Spaces, quotation marks and line
  // breaks refuse the whole address, even after a proper beginning, as they could add arguments or
  // lines to what is started.
  const Case cases[] = {
      {"http://example.invalid/help", true},
      {"HTTPS://example.invalid/help?q=1&r=2", true},
      {"", false},
      {"http://", false},
      {"file:///C:/windows/system32/cmd.exe", false},
      {"C:\\windows\\notepad.exe", false},
      {"notepad.exe", false},
      {"cmd /c del x", false},
      {"javascript:alert(1)", false},
      {"mailto:x@example.invalid", false},
      {"http://example.invalid/a b", false},
      {"http://example.invalid/\" --new-window file:///c:/", false},
      {"http://example.invalid/\r\nIconFile=x", false},
  };
  BdsBlock block{};
  for (const Case &c : cases) {
    EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
    // Accepted addresses are not passed on, because that would open a real browser on the machine
    // running the test.
    if (!c.web) {
      EXPECT_EQ(OpenUrl(&block.bds, "", c.address), 0) << c.address;
    }
  }
  EXPECT_EQ(OpenUrl(&block.bds, "", nullptr), 0);
  // No shortcut file is left behind.
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  WIN32_FIND_DATAA found;
  // The pattern contains the process ID, so files of tests running at the same time do not count.
  HANDLE h = FindFirstFileA((std::string(dir) + "$BOSKRIN" + std::to_string(GetCurrentProcessId()) + "_*").c_str(),
                            &found);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST(HelpLink, BrowserCommandNeedsRoom) {
  char buffer[4] = "xyz";
  // With no room at all the call fails and must not write even a terminating zero.
  EXPECT_EQ(GetBrowserCommand(nullptr, buffer, 0), 0);
  EXPECT_STREQ(buffer, "xyz");
  char command[MAX_PATH];
  // A machine without a browser skips the check. Where one is found, the command must be free of
  // spaces.
  if (GetBrowserCommand(nullptr, command, sizeof command)) {
    EXPECT_EQ(strchr(command, ' '), nullptr) << command;
  }
}

// ---- extended error information

TEST(ErrorInfo, TextsAreJoinedCutAt1024AndStartEmptyOnceFreed) {
  BdsBlock block{};
  BDS *b = &block.bds;
  // Larger than the 1024 characters that are kept, so a cut comes from the store and not from this
  // buffer.
  char info[2100];
  EXPECT_STREQ(ErrorInfoText(b, info, sizeof info), "");
  ASSERT_TRUE(StoreErrorInfo(b, "one"));
  ASSERT_TRUE(StoreErrorInfoW(b, L"two \x00e9"));  // converted with the ANSI code page
  EXPECT_STREQ(ErrorInfoText(b, info, sizeof info), "one\n\n----------------------------------------\n\xA0\ntwo \xE9");
  ASSERT_TRUE(StoreErrorInfo(b, std::string(1500, 'z').c_str()));
  std::string all = ErrorInfoText(b, info, sizeof info);
  // The limit covers all texts and rules together: of the 1500 letters only as many are kept as
  // the earlier texts left room for.
  EXPECT_EQ(all.size(), 1024u);
  EXPECT_EQ(all.back(), 'z');
  // Storing into a full record still reports success, but the text stays the same.
  ASSERT_TRUE(StoreErrorInfo(b, "no room left"));
  EXPECT_EQ(std::string(ErrorInfoText(b, info, sizeof info)), all);
  FreeErrorInfo(b);
  EXPECT_EQ(b->error.err_info_mem, nullptr);
  // After freeing, a first text has no rule before it, so it gets all 1024 places.
  ASSERT_TRUE(StoreErrorInfoW(b, std::wstring(1500, L'w').c_str()));
  EXPECT_EQ(std::string(ErrorInfoText(b, info, sizeof info)), std::string(1024, 'w'));
  FreeErrorInfo(b);
}

// ---- frame texts

class CallStackFrames : public ErrorBox {};

TEST_F(CallStackFrames, KindNames) {
  struct Case {
    int16_t id;
    uint32_t resume;
    const char *name;
  };
  // For a function frame the resume field tells how it was entered: 0 is a plain call, 1 to 3 are
  // particular callbacks, and another value such as 7 is a general one. Numbers that belong to no
  // known kind give "<unknown>".
  const Case cases[] = {
      {KW_WHILE, 0, "while"},     {KW_SWITCH, 0, "switch"},         {kFrameIf, 0, "if"},
      {kFrameElse, 0, "else"},    {kFrameGosub, 0, "gosub"},        {kFrameGosub + 1, 0, "gosub"},
      {kFrameGosub + 3, 0, "gosub"}, {kFrameGosub + 2, 0, "<unknown>"}, {kFrameUdf, 0, "<udf>"},
      {kFrameUdf, 1, "<dlg_callback>"}, {kFrameUdf, 2, "<err_handler>"}, {kFrameUdf, 3, "<com_event>"},
      {kFrameUdf, 7, "<callback>"}, {900, 0, "<unknown>"}, {20000, 0, "<unknown>"},
  };
  for (const Case &c : cases) {
    StructFrame frame{};
    frame.id = c.id;
    frame.resume = c.resume;
    char name[32];
    EXPECT_STREQ(FrameKindName(&frame, name, sizeof name), c.name) << c.id;
  }
  StructFrame frame{};
  frame.id = KW_CHRUNICODETOSTRING;  // a long keyword name: 14 characters kept
  char name[32];
  EXPECT_STREQ(FrameKindName(&frame, name, sizeof name), "chrunicodetost");
}

TEST_F(CallStackFrames, FixedWidthAndTabForms) {
  // A resolved GoTo keeps a marker byte and four offset characters where
  // "goto " stood; the frame text shows the word again.
  const std::string text = "x = 1\n\x9F@@AB" "done\n";
  StructFrame frame{};
  frame.id = kFrameGosub;
  frame.buffer = uint32_t(reinterpret_cast<uintptr_t>(Script(text)));
  frame.line_offset = uint32_t(text.find('\x9F'));
  frame.udf = -1;
  char row[300];
  // The index 4 counts from zero, so the row is numbered 5. The last argument 1 asks for padded
  // columns with the bare file name, 0 for tabs with the full path.
  FormatCallStackFrame(bds(), 4, &frame, row, sizeof row, 1);
  EXPECT_STREQ(row, "  5 gosub               2 goto done                        demo.zyl");
  FormatCallStackFrame(bds(), 4, &frame, row, sizeof row, 0);
  EXPECT_STREQ(row, "5\tgosub\t2\tgoto done\tC:\\scripts\\demo.zyl");
  // A buffer of 12 holds 11 characters and the terminating zero.
  FormatCallStackFrame(bds(), 4, &frame, row, 12, 1);
  EXPECT_STREQ(row, "  5 gosub  ") << "cut to the buffer";
  // Without a buffer there is nothing to look up: number and kind remain, the line is 0, and text
  // and file are empty.
  frame.buffer = 0;
  FormatCallStackFrame(bds(), 0, &frame, row, sizeof row, 0);
  EXPECT_STREQ(row, "1\tgosub\t0\t\t");
}

TEST_F(CallStackFrames, ColumnsAreCut) {
  char out[64];
  // 32 characters just fit the column. With 33, the first 29 are kept and three dots fill it up to
  // 32 again.
  FitLineColumn(std::string(32, 'a').c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(32, 'a'));
  FitLineColumn(std::string(33, 'a').c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(29, 'a') + "...");
  // The dot in the folder name must not be taken for the start of the extension.
  FileBaseAndExtension("C:\\dir.x\\name.zyl", out, sizeof out);
  EXPECT_STREQ(out, "name.zyl");
  FileBaseAndExtension("C:\\dir\\averyveryverylongname.zyl", out, sizeof out);
  // Name and extension share 20 characters, so a long name loses its extension altogether.
  EXPECT_STREQ(out, "averyveryverylongnam");
  FileBaseAndExtension("", out, sizeof out);
  EXPECT_STREQ(out, "");
}

// Offsets in a user-defined function's body copy are unscrambled from the
// body's start position in the script.
TEST_F(CallStackFrames, LinesOfABodyCopy) {
  const std::string body = "  y = 2\n  return y\n";
  const uint32_t body_start = 37;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, body.size() + 1);
  auto *p = static_cast<uint8_t *>(GlobalLock(copy));
  // Each byte is scrambled for its place in the script, not in the copy: "return" begins at offset
  // 10 of the body and so at position 47. The loop includes the terminating zero.
  for (size_t i = 0; i <= body.size(); ++i) p[i] = ScrambleByte(uint8_t(body.c_str()[i]), uint32_t(body_start + i));
  GlobalUnlock(copy);
  UdfEntry udf{};
  udf.body_start = body_start;
  // The slot must agree with the function index 3 passed to the lookups, which find the body's
  // start through it.
  bds()->funcs.udf_ptrs[3] = &udf;
  ScriptLine line;
  // The offset lies on the second line, whose text comes back without its leading spaces.
  EXPECT_EQ(LookupScriptLine(bds(), copy, uint32_t(body.find("return")), 3, 1, &line), 2);
  EXPECT_STREQ(line.text, "return y");
  EXPECT_EQ(LookupScriptLine(bds(), copy, uint32_t(body.size() + 5), 3, 1, &line), 0) << "beyond the end";
  bds()->funcs.udf_ptrs[3] = nullptr;
  GlobalFree(copy);
}

}  // namespace
