// The built-ins the dispatchers carry out, through the gateway: the
// settings files, EndSession's refusal, the button names, DebugData in
// quiet mode, the watch text of Debug, LastError's wrapped errors,
// Terminate, the open-file lookup of FileRead and FileWrite, the host
// dialog, and the attribute letters of FileCopyAttr.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include "engine/eval/evaluator.h"
#include "dispatch/gateway.h"
#include "dispatch/inline_builtins.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/core/process_state.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

namespace {

// Runs built-ins through CallBuiltin, the way a script call reaches them, and checks answers,
// error numbers and instance state. A test chains Int, Text and Wide to fill frame_ from argument
// 1 upwards, and Call then dispatches, copies the outcome into last_text_ and last_flags_, and
// frees and resets the cells for the next chain. Reset only initialises, so Release has to come
// before it or the strings in the cells would stay allocated. TearDown releases what is left and
// then checks the heap, so a built-in that damages it fails its own test.
class InlineBuiltins : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    // Fills g_platform, which the version test compares against.
    DetectPlatform();
    Reset();
  }
  void TearDown() override {
    Release();
    HeapReport report = CheckHeap(bds());
    EXPECT_TRUE(report.ok) << report.problem;
  }
  void Reset() {
    for (ExprCell &cell : frame_.arg) InitExprCell(bds(), &cell);
    InitExprCell(bds(), &result_);
    given_ = 0;
  }
  void Release() {
    for (ExprCell &cell : frame_.arg) ReleaseExprCell(bds(), &cell);
    ReleaseExprCell(bds(), &result_);
  }

  BDS *bds() { return instance_.bds(); }
  InlineBuiltins &Int(int32_t value) {
    // The count is raised before it is used as an index, so the first argument lands in arg[1] and
    // arg[0] stays as Reset left it.
    ValueCell &v = frame_.arg[++given_].v;
    v.integer = value;
    v.flags = VAL_INT;
    return *this;
  }
  InlineBuiltins &Text(const char *text) {
    ValueCell &v = frame_.arg[++given_].v;
    v.text = HeapStringCopy(bds(), text, uint32_t(strlen(text)));
    v.flags = VAL_STRING;
    return *this;
  }
  InlineBuiltins &Wide(const wchar_t *text) {
    ValueCell &v = frame_.arg[++given_].v;
    v.wide = HeapStringCopyW(bds(), text, uint32_t(wcslen(text)));
    v.flags = VAL_UNICODE;
    return *this;
  }
  // Calls id with the arguments given so far, then starts a new frame.
  int Call(int id) {
    const KeywordEntry &e = g_builtin_keywords[id];
    // Cleared here, so an error number read after Call belongs to that call alone.
    bds()->error.err = 0;
    CallBuiltin(bds(), e.name, id, &result_, &frame_, 0, given_, e.argcode);
    int answer = result_.v.integer;
    // The text lives in the instance's heap and is copied out now, because Release below frees it.
    last_text_ = (result_.v.flags & VAL_STRING) && result_.v.text ? instance_.Text(result_.v.text) : "";
    last_flags_ = result_.v.flags;
    Release();
    Reset();
    return answer;
  }
  std::string TempIni(const char *tag) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "zyl_" + tag + "_" + std::to_string(GetCurrentProcessId()) + ".ini";
    // Removes a leftover from an earlier run with the same process id, so tests start without the
    // file.
    DeleteFileA(path.c_str());
    return path;
  }

  TestInstance instance_;
  ArgFrame frame_;
  ExprCell result_;
  int given_ = 0;
  std::string last_text_;
  uint32_t last_flags_ = 0;
};

TEST_F(InlineBuiltins, PrivateSettingsFileWriteReadDelete) {
  std::string file = TempIni("ini");
  const char *f = file.c_str();
  EXPECT_EQ(Text("Colours").Text("sky").Text("blue").Text(f).Call(KW_INIWRITEPVT), 1);
  EXPECT_EQ(Text("Colours").Text("sea").Text("green").Text(f).Call(KW_INIWRITEPVT), 1);
  Text("Colours").Text("sky").Text("none").Text(f).Call(KW_INIREADPVT);
  EXPECT_EQ(last_text_, "blue");
  Text("Colours").Text("grass").Text("none").Text(f).Call(KW_INIREADPVT);
  EXPECT_EQ(last_text_, "none") << "the default of a missing key";
  // Unlike the write, a successful delete answers 0; the reads that follow prove that the key is
  // gone.
  EXPECT_EQ(Text("Colours").Text("sky").Text(f).Call(KW_INIDELETEPVT), 0);
  Text("Colours").Text("sky").Text("gone").Text(f).Call(KW_INIREADPVT);
  EXPECT_EQ(last_text_, "gone");
  Text("Colours").Text("sea").Text("gone").Text(f).Call(KW_INIREADPVT);
  EXPECT_EQ(last_text_, "green") << "only the one key went";
  // The value of @wholesection removes the section.
  Text("Colours").Text("692837").Text(f).Call(KW_INIDELETEPVT);
  Text("Colours").Text("sea").Text("gone").Text(f).Call(KW_INIREADPVT);
  EXPECT_EQ(last_text_, "gone");
  EXPECT_EQ(bds()->error.err, 0);
  DeleteFileA(f);
}

TEST_F(InlineBuiltins, The386EnhDeviceKeysAreRefused) {
  std::string file = TempIni("ini386");
  Text("386enh").Text("DEVICE").Text("x").Text(file.c_str()).Call(KW_INIWRITEPVT);
  EXPECT_EQ(bds()->error.err, 1335);
  // The second call varies the case of both names, so the refusal holds for reading as well as
  // writing and does not depend on case.
  Text("386Enh").Text("device").Text("x").Text(file.c_str()).Call(KW_INIREADPVT);
  EXPECT_EQ(bds()->error.err, 1335);
  EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was written";
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, AnEmptyWriteOnlyFlushes) {
  std::string file = TempIni("iniflush");
  EXPECT_EQ(Text("").Text("").Text("").Text(file.c_str()).Call(KW_INIWRITEPVT), 1);
  EXPECT_EQ(bds()->error.err, 0);
  // The form without a file name behaves the same for the system settings file.
  EXPECT_EQ(Text("").Text("").Text("").Call(KW_INIWRITE), 1);
  EXPECT_EQ(bds()->error.err, 0);
}

TEST_F(InlineBuiltins, SystemSettingsFileRoundTrip) {
  std::string section = "ZylGatewayTest" + std::to_string(GetCurrentProcessId());
  const char *s = section.c_str();
  EXPECT_EQ(Text(s).Text("key").Text("value").Call(KW_INIWRITE), 1);
  Text(s).Text("key").Text("none").Call(KW_INIREAD);
  EXPECT_EQ(last_text_, "value");
  // The whole-section value also cleans up, so the test leaves no section of its own in the system
  // file.
  Text(s).Text("692837").Call(KW_INIDELETE);
  Text(s).Text("key").Text("none").Call(KW_INIREAD);
  EXPECT_EQ(last_text_, "none");
}

// Takes the place of the system call through g_exit_windows: it checks the arguments and fails as
// if the privilege were missing, so running the test never ends the session.
BOOL WINAPI RefuseLogOff(UINT flags, DWORD reason) {
  EXPECT_EQ(flags, UINT(EWX_LOGOFF));
  EXPECT_EQ(reason, 0x80040001u);
  SetLastError(ERROR_PRIVILEGE_NOT_HELD);
  return FALSE;
}

TEST_F(InlineBuiltins, EndSessionThatTheSystemRefusesLeavesTheRunGoing) {
  auto real = g_exit_windows;
  g_exit_windows = RefuseLogOff;
  EXPECT_EQ(Call(KW_ENDSESSION), 0);
  g_exit_windows = real;
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_EQ(bds()->error.cancel_flag, 0);
  EXPECT_EQ(bds()->error.break_key_hit, 0);
}

TEST_F(InlineBuiltins, ButtonNamesStoreBothFormsCut) {
  EXPECT_EQ(Wide(L"Yes please").Wide(L"No thank you, this name is far too long").Call(KW_BUTTONNAMES), 1);
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_EQ(bds()->ui.button_names_set, 1u);
  EXPECT_EQ(bds()->ui.button_names_set_w, 1u);
  EXPECT_STREQ(bds()->ui.button_names[0], "Yes please");
  // The name is cut after 24 characters, which here leaves the blank after "name". Both arguments
  // are wide, yet the narrow array is filled too.
  EXPECT_STREQ(bds()->ui.button_names[1], "No thank you, this name ");
  EXPECT_EQ(std::wstring(bds()->ui.button_names_w[1]), L"No thank you, this name ");
}

TEST_F(InlineBuiltins, DebugDataIsLoggedInQuietMode) {
  std::string log = instance_.QuietLog("debugdata");
  EXPECT_EQ(Text("Caption").Text("some text").Call(KW_DEBUGDATA), 0);
  EXPECT_STREQ(bds()->quiet.msg_buf_caption, "Caption");
  EXPECT_STREQ(bds()->quiet.msg_buf_text, "some text");
  EXPECT_NE(TestInstance::ReadFile(log).find("some text"), std::string::npos);
  DeleteFileA(log.c_str());
}

TEST_F(InlineBuiltins, DebugKeepsAWatchTextOfAtMost255Characters) {
  std::string watch(300, 'w');
  // The answer is the previous setting: 0 here, then 1 when the next call switches stepping off.
  EXPECT_EQ(Int(1).Text(watch.c_str()).Call(KW_DEBUG), 0);
  EXPECT_EQ(strlen(bds()->debug.debug_watch), 255u);
  EXPECT_EQ(bds()->debug.debug_step, 1u);
  EXPECT_EQ(Int(0).Call(KW_DEBUG), 1);
  EXPECT_EQ(strlen(bds()->debug.debug_watch), 255u) << "no second argument: the watch text stays";
}

// One row of error state before LastError, with the number it should answer.
struct Wrapped {
  uint32_t handler_err, inner_err;
  int answer;
};
// For most of these handler numbers the inner error is the answer. 3057 is answered as itself
// although an inner error of 77 is set, and a handler error of 0 gives 0 even with an inner error
// of 5.
const Wrapped kWrapped[] = {
    {3057, 77, 3057}, {1213, 1001, 1001}, {2214, 2002, 2002}, {3215, 3003, 3003},
    {9013, 1111, 1111}, {9014, 2222, 2222}, {9015, 3333, 3333}, {9016, 4444, 4444}, {0, 5, 0},
};

TEST_F(InlineBuiltins, LastErrorUnwrapsAndClears) {
  for (const Wrapped &t : kWrapped) {
    bds()->error.handler_err = t.handler_err;
    bds()->error.inner_err = t.inner_err;
    EXPECT_EQ(Call(KW_LASTERROR), t.answer) << t.handler_err;
    // Call clears only error.err, so it is LastError itself that resets these two fields.
    EXPECT_EQ(bds()->error.handler_err, 0u);
    EXPECT_EQ(bds()->error.inner_err, 0u);
    EXPECT_EQ(Call(KW_LASTERROR), 0) << "a second call";
  }
}

TEST_F(InlineBuiltins, ErrorModeStoresItsWordWhileTracing) {
  bds()->debug.trace_mode = 1;
  strcpy(bds()->debug.trace_file, "*DEBUGDATA*");
  bds()->error.error_mode = 1;
  // The answer is the mode held before the call, 1, and the argument 5 is stored as 2.
  EXPECT_EQ(Int(5).Call(KW_ERRORMODE), 1);
  EXPECT_EQ(bds()->error.error_mode, 2);
  EXPECT_EQ(bds()->error.err, 0);
  bds()->debug.trace_mode = 0;
  bds()->debug.trace_file[0] = 0;
}

// A first argument of 0 lets the run go on with answer 1, while 1 and 7 answer 0 and raise 9012.
// Narrow and wide strings must behave alike.
TEST_F(InlineBuiltins, TerminateInBothForms) {
  EXPECT_EQ(Int(0).Text("t").Text("x").Call(KW_TERMINATE), 1);
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_EQ(Int(1).Text("").Text("").Call(KW_TERMINATE), 0);
  EXPECT_EQ(bds()->error.err, 9012);
  EXPECT_EQ(Int(0).Wide(L"t").Wide(L"x").Call(KW_TERMINATE), 1);
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_EQ(Int(7).Wide(L"").Wide(L"").Call(KW_TERMINATE), 0);
  EXPECT_EQ(bds()->error.err, 9012);
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, FileReadAndWriteFindTheirSlot) {
  // A free slot holds handle 0, which names no file.
  Int(0).Call(KW_FILEREAD);
  EXPECT_EQ(bds()->error.err, 3082);
  Int(0).Text("x").Call(KW_FILEWRITE);
  EXPECT_EQ(bds()->error.err, 3085);
  // The handle is a made-up number: the lookup only has to match it, and the call must stop at the
  // mode check before any real read.
  bds()->res.open_files[5].handle = reinterpret_cast<HANDLE>(intptr_t(0x1234));
  bds()->res.open_files[5].encoding = 1;
  Int(0x1234).Call(KW_FILEREAD);
  EXPECT_EQ(bds()->error.err, 3087) << "the slot was found: it is not open for reading";
  bds()->res.open_files[5].handle = nullptr;
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, FileWriteGivesTheLineTheWidthOfTheFile) {
  bds()->res.open_files[2].handle = reinterpret_cast<HANDLE>(intptr_t(0x88));
  for (uint32_t encoding : {0u, 1u, 2u}) {
    bds()->res.open_files[2].encoding = encoding;
    Int(0x88).Int(12);
    const KeywordEntry &e = g_builtin_keywords[KW_FILEWRITE];
    // Dispatched directly rather than through Call, which would release the frame before the
    // converted argument could be inspected.
    CallBuiltin(bds(), e.name, KW_FILEWRITE, &result_, &frame_, 0, given_, e.argcode);
    // The integer 12 is turned into text in place: narrow for encoding 0, wide for 1 and 2.
    uint32_t want = encoding ? VAL_UNICODE : VAL_STRING;
    EXPECT_TRUE(frame_.arg[2].v.flags & want) << "encoding " << encoding;
    Release();
    Reset();
  }
  bds()->res.open_files[2].handle = nullptr;
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, FileExistOfANameWithASlashLooksAtNothing) {
  EXPECT_EQ(Text("c:/windows/win.ini").Call(KW_FILEEXIST), 0);
  EXPECT_EQ(bds()->error.err, 0);
  // The same file with backslashes is found, so the 0 above comes from the slashes and not from a
  // missing file.
  EXPECT_EQ(Text("c:\\windows\\win.ini").Call(KW_FILEEXIST), 1);
  EXPECT_EQ(bds()->error.err, 0);
}

TEST_F(InlineBuiltins, DialogForAHostWithoutOneShowsItsMessage) {
  std::string log = instance_.QuietLog("hostdialog");
  KeywordEntry table[2] = {};
  table[0].name_len = 6;
  strcpy(table[0].name, "Dialog");  // the case counts: this is not the host's dialog
  bds()->host.host_keyword_table = table;
  bds()->host.host_dialog_flag = 1;
  Text("MyDialog").Call(KW_DIALOG);
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_STREQ(bds()->quiet.msg_buf_text, "Dialog not found in parent table");
  EXPECT_STREQ(bds()->quiet.msg_buf_caption, "Internal Error");
  // The table is a local array, so the instance must not keep pointing at it once the test
  // returns.
  bds()->host.host_keyword_table = nullptr;
  bds()->host.host_dialog_flag = 0;
  DeleteFileA(log.c_str());
}

TEST_F(InlineBuiltins, DialogSavesAndRestoresTheCallbackContext) {
  bds()->run.callback_udf = -1;
  bds()->run.callback_line_offset = 11;
  bds()->funcs.udf_current = 3;
  bds()->run.cur_line_offset = 99;
  Text("MyDialog").Call(KW_DIALOG);
  EXPECT_EQ(bds()->run.callback_udf, -1);
  EXPECT_EQ(bds()->run.callback_line_offset, 11u);
  bds()->funcs.udf_current = -1;
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, FileCopyAttrEmptiesItsLettersAfterTheCall) {
  Text("a.txt").Text("b.txt").Int(0).Text("RASH-RASH-RASH").Call(KW_FILECOPYATTR);
  EXPECT_EQ(bds()->lib.copy_attr_text[0], 0);
  // The files need not exist; only the emptied buffer matters, so an error from the copy is
  // dropped.
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, Num2CharWhenTheHeapIsFull) {
  // Quiet mode comes first, so that a message about the full heap goes to the log and does not
  // wait for a click.
  instance_.QuietLog("num2char");
  instance_.FillHeap();
  Int(65).Call(KW_NUM2CHAR);
  EXPECT_EQ(bds()->error.err, 3096);
  // With no memory for the character the result stays an integer and does not become a string
  // without text.
  EXPECT_EQ(last_flags_, uint32_t(VAL_INT));
  instance_.ReleaseFill();
  bds()->error.err = 0;
}

TEST_F(InlineBuiltins, WinVersionTextsAndNumbers) {
  Int(3).Call(KW_WINVERSION);
  EXPECT_EQ(last_flags_, uint32_t(VAL_STRING));
  EXPECT_TRUE(last_text_.empty() || last_text_[0] != ' ') << "leading spaces are skipped";
  Int(5).Call(KW_WINVERSION);
  // Form 5 joins the platform number, major and minor with dashes; on version 10.0 the text is
  // "2-10-0".
  EXPECT_EQ(last_text_, "2-" + std::to_string(g_platform.major) + "-" + std::to_string(g_platform.minor));
  EXPECT_EQ(Int(10).Call(KW_WINVERSION), g_platform.win64 ? 2 : 1);
  Int(-6).Call(KW_WINMETRICS);
  EXPECT_EQ(last_flags_, uint32_t(VAL_FLOAT));
}

}  // namespace
