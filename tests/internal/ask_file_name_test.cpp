// AskFileName driven the way a user's automation would: a driver finds the
// file dialog, types a name into its file-name box and presses a button.
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "tests/internal/dialog_driver.h"
#include "tests/internal/text_fixture.h"
#include "com/shell_file_dialog.h"
#include "ui/ask_file_name.h"

namespace {

constexpr int kFileNameBox = 1152;   // the file-name edit of both dialog kinds
constexpr int kTypeList = 1136;      // the file-type list
constexpr int kLookInList = 1137;    // the classic dialog's folder list
constexpr int kYes = IDYES;

// Cuts each character down to one byte, which is right for ASCII text only, so the temp path must
// be ASCII for the ANSI calls to get the proper folder.
std::string Narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// Stops at the first list view among the dialog's descendants and stores it through lp; if there
// is none, the caller's handle stays null.
BOOL CALLBACK FindFileList(HWND w, LPARAM lp) {
  wchar_t cls[32] = L"";
  GetClassNameW(w, cls, 32);
  if (wcscmp(cls, L"SysListView32")) return TRUE;
  *reinterpret_cast<HWND *>(lp) = w;
  return FALSE;
}

// A step that selects the named files in the dialog's file list (once it is
// filled) and presses OK: the item dialogs take a multiple selection from
// their list.
DialogDriver::Step SelectFiles(std::vector<std::wstring> names) {
  // The names are copied into the step, which runs after SelectFiles has returned.
  return [names](HWND dialog) {
    HWND list = nullptr;
    EnumChildWindows(dialog, FindFileList, reinterpret_cast<LPARAM>(&list));
    // Waits for more rows than there are names, because the list also shows the inner folder and
    // the files not asked for: two names need at least three rows. After three seconds it goes on
    // with whatever is listed.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3000; Sleep(20))
      if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > LRESULT(names.size())) break;
    int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t text[MAX_PATH] = L"";
      // The item stays zeroed apart from the buffer, so the text read is that of column 0, the
      // name. The message carries a plain pointer, which works because the dialog runs in this
      // same process.
      LVITEMW item{};
      item.pszText = text;
      item.cchTextMax = MAX_PATH;
      SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
      for (const std::wstring &name : names) {
        if (name != text) continue;
        LVITEMW state{};
        // The mask limits the change to the selected bit, so the files selected earlier in the
        // loop and the other state bits are left as they are.
        state.stateMask = state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
      }
    }
    DialogDriver::Click(dialog, IDOK);
  };
}

// The folder of the test files lives as long as the test program's dialogs:
// the dialogs' folder views watch the folders they showed.
class AskFileName : public TextTest {
 protected:
  // Runs once for all tests of the class, so the files are shared: a test may add files with
  // MakeFile but must not remove or rename these.
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetLongPathNameW(temp, temp, MAX_PATH);
    base_ = std::wstring(temp) + L"zylaskfile" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(base_.c_str(), nullptr);
    CreateDirectoryW((base_ + L"\\inner").c_str(), nullptr);
    for (const wchar_t *name : {L"a.txt", L"b.txt", L"c.txt"}) MakeFile(name);
  }
  static void TearDownTestSuite() {
    // The files go first, including those that single tests added, because a folder that still
    // holds anything cannot be removed.
    for (const std::wstring &name : made_) DeleteFileW((base_ + L"\\" + name).c_str());
    RemoveDirectoryW((base_ + L"\\inner").c_str());
    RemoveDirectoryW(base_.c_str());
  }
  void SetUp() override {
    TextTest::SetUp();
    // The dialogs can move the current directory of the whole process, so it is noted here and put
    // back in TearDown.
    GetCurrentDirectoryW(MAX_PATH, saved_dir_);
    // The ANSI and wide delimiters are separate settings and have to be set together, or the two
    // forms would join several files differently.
    bds()->settings.file_delim = '\t';
    bds()->settings.file_delim_w = L'\t';
  }
  void TearDown() override {
    // Besides shielding the next test, this leaves base_, which Windows would not remove while it
    // is the current directory.
    SetCurrentDirectoryW(saved_dir_);
    TextTest::TearDown();
  }
  // Creates an empty file, or empties an existing one, and notes its name for the clean-up. The
  // handle is closed at once, as it was opened without sharing and would keep the dialogs from
  // opening the file.
  static void MakeFile(const std::wstring &name) {
    HANDLE h = CreateFileW((base_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    made_.push_back(name);
  }
  std::wstring In(const std::wstring &name) { return base_ + L"\\" + name; }
  // AskFileName in either form; the answer as wide text.
  std::wstring Ask(bool wide, const std::wstring &folder, const std::wstring &types, int flag,
                   const std::wstring &name = L"") {
    // Runs the ANSI or the wide function and brings both answers to wide text, so one expected
    // value serves both forms.
    ExprCell *r = Result();
    if (wide) FnAskFileNameW(bds(), r, L"Pick", folder.c_str(), types.c_str(), name.c_str(), flag);
    else FnAskFileName(bds(), r, "Pick", Narrow(folder).c_str(), Narrow(types).c_str(), Narrow(name).c_str(), flag);
    if (Untouched(r)) return L"<none>";
    return wide ? Wide(r) : Widen(Text(r));
  }
  std::wstring CurrentDir() {
    wchar_t dir[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, dir);
    return dir;
  }

  static std::wstring base_;
  static std::vector<std::wstring> made_;
  wchar_t saved_dir_[MAX_PATH] = L"";
};
std::wstring AskFileName::base_;
std::vector<std::wstring> AskFileName::made_;

TEST_F(AskFileName, TheTypedNameIsTheAnswer) {
  // A bare name is completed with the start folder, while a full path is answered as given. The
  // save row names an existing file and still expects a single step, so no question may appear.
  struct Case {
    bool wide;
    int flag;
    std::wstring typed, answer;
  } const cases[] = {
      {true, kAskFileOpen, L"a.txt", In(L"a.txt")},
      {false, kAskFileOpen, In(L"b.txt"), In(L"b.txt")},
      {true, kAskFileSaveNoPrompt, L"a.txt", In(L"a.txt")},  // replaces without asking
      {false, kAskFileOpenSeveral, L"c.txt", In(L"c.txt")},  // one file: its full path
  };
  for (const Case &c : cases) {
    DialogDriver driver({DialogDriver::Type(kFileNameBox, c.typed)});
    EXPECT_EQ(Ask(c.wide, base_, L"Text|*.txt|All|*.*", c.flag), c.answer) << c.flag << " " << c.wide;
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), 0) << c.flag;
  }
}

TEST_F(AskFileName, TheClassicDialogIsCentredOnTheScreen) {
  RECT box{};
  DialogDriver driver({[&](HWND dialog) {
    // The position is taken inside the step, as the window no longer exists once Ask returns.
    GetWindowRect(dialog, &box);
    DialogDriver::Click(dialog, IDCANCEL);
  }});
  Ask(true, base_, L"", kAskFileOpen);
  // If the step had not run, box would still be all zeros and the distances below would mean
  // nothing.
  ASSERT_EQ(driver.Wait(), 1);
  EXPECT_EQ(TakeErr(), kMsgUserRequestedCancel);
  int dx = (box.left + box.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2;
  int dy = (box.top + box.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2;
  // Halving whole numbers can shift the middle by a pixel: a box from 659 to 1260 has its middle
  // at 959 on a screen whose middle is 960. Two pixels either way are allowed.
  EXPECT_LE(abs(dx), 2) << box.left << "," << box.top << "-" << box.right << "," << box.bottom;
  EXPECT_LE(abs(dy), 2);
}

TEST_F(AskFileName, SavingOverAFileAsksFirst) {
  for (bool wide : {true, false}) {
    // The second step answers the question that follows the first. The file is not written, since
    // the dialog just gives back a name, so both forms can use b.txt.
    DialogDriver driver({DialogDriver::Type(kFileNameBox, L"b.txt"), DialogDriver::Press(kYes)});
    EXPECT_EQ(Ask(wide, base_, L"", kAskFileSave), In(L"b.txt"));
    EXPECT_EQ(driver.Wait(), 2) << "the question before the file is replaced";
    EXPECT_EQ(TakeErr(), 0);
  }
}

// The folder argument is where the dialog starts: a name typed without a
// folder lands in it.
TEST_F(AskFileName, TheDialogStartsInTheFolderGiven) {
  // A closing slash of either kind is accepted and not doubled in the answer. With no folder the
  // dialog starts in the current directory, which the loop sets to inner.
  struct Case {
    bool wide;
    std::wstring folder, answer;
  } const cases[] = {
      {true, base_ + L"\\", In(L"x.txt")},
      {false, base_ + L"/", In(L"x.txt")},
      {true, L"C:\\", L"C:\\x.txt"},
      {false, L"", base_ + L"\\inner\\x.txt"},  // the current directory
  };
  for (const Case &c : cases) {
    // The classic dialog leaves the current directory where it ended.
    SetCurrentDirectoryW((base_ + L"\\inner").c_str());
    DialogDriver driver({DialogDriver::Type(kFileNameBox, L"x.txt")});
    EXPECT_EQ(Ask(c.wide, c.folder, L"", kAskFileSaveNoPrompt), c.answer) << Narrow(c.folder);
    EXPECT_EQ(TakeErr(), 0) << Narrow(c.folder);
  }
}

TEST_F(AskFileName, SeveralFilesAreJoinedByTheFileDelimiter) {
  struct Case {
    char delim;
    wchar_t delim_w;
  } const cases[] = {{'\t', L'\t'}, {'|', L'|'}};
  for (const Case &c : cases) {
    for (bool wide : {true, false}) {
      bds()->settings.file_delim = c.delim;
      bds()->settings.file_delim_w = c.delim_w;
      // The previous pass left the process in base_; going back first means the check on
      // CurrentDir below shows that this dialog moved it.
      SetCurrentDirectoryW(saved_dir_);
      // Several names are typed in quotes with blanks between them, and the answer gives each with
      // its full path in the same order.
      DialogDriver driver({DialogDriver::Type(kFileNameBox, L"\"a.txt\" \"b.txt\" \"c.txt\"")});
      std::wstring d(1, c.delim_w);
      EXPECT_EQ(Ask(wide, base_, L"Text|*.txt", kAskFileOpenSeveral), In(L"a.txt") + d + In(L"b.txt") + d + In(L"c.txt"))
          << wide;
      EXPECT_EQ(TakeErr(), 0);
      EXPECT_EQ(CurrentDir(), base_) << "the current directory is the files' folder";
    }
  }
}

// A selection of long names, longer than a single name's buffer, comes
// back whole.
TEST_F(AskFileName, ALongSelectionIsAnsweredWhole) {
  std::wstring typed, answer;
  for (int i = 0; i < 12; ++i) {
    // Each name has 190 equal letters, from k to v, and ".txt", so 194 characters. Quoted and
    // spaced that is 197, or 2364 for all twelve, far beyond MAX_PATH. A single full path still
    // has to fit in MAX_PATH, which limits how long base_ may be.
    std::wstring name = std::wstring(190, wchar_t(L'k' + i)) + L".txt";
    MakeFile(name);
    typed += L"\"" + name + L"\" ";
    answer += (i ? L"\t" : L"") + In(name);
  }
  for (bool wide : {true, false}) {
    DialogDriver driver({DialogDriver::Type(kFileNameBox, typed)});
    std::wstring got = Ask(wide, base_, L"", kAskFileOpenSeveral);
    // The lengths are compared first so that a cut-off answer is reported by two numbers; the text
    // itself is compared as a bool to keep thousands of characters out of the output.
    EXPECT_EQ(got.size(), answer.size()) << wide;
    EXPECT_TRUE(got == answer) << wide;
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), 0);
  }
}

TEST_F(AskFileName, CancelIsTheUsersCancel) {
  // Covers both classic forms and, with kShellOpen, an item dialog, which exists in the wide form
  // only.
  struct Case {
    bool wide;
    int flag;
  } const cases[] = {{true, kAskFileSave}, {false, kAskFileOpen}, {true, kAskFileOpenSeveral}, {true, kShellOpen}};
  for (const Case &c : cases) {
    DialogDriver driver({DialogDriver::Press(IDCANCEL)});
    std::wstring answer = Ask(c.wide, base_, L"Text|*.txt|", c.flag);  // a closing bar is allowed
    EXPECT_EQ(driver.Wait(), 1) << c.flag;
    EXPECT_EQ(TakeErr(), kMsgUserRequestedCancel) << c.flag << " " << c.wide;
    // The item dialogs leave an empty text behind their cancel.
    EXPECT_EQ(answer, c.flag >= kAskFileShellFirst ? L"" : L"<none>") << c.flag;
  }
}

TEST_F(AskFileName, BadArgumentsAreRefusedBeforeAnyDialog) {
  // The flags lie just outside the two accepted ranges, 0 to 3 and 100 to 103. File types must
  // come as pairs of description and pattern, so three parts, a lone bar or a description alone
  // are refused.
  struct Case {
    int flag;
    std::wstring types;
    int forms;  // 1 ANSI, 2 wide, 3 both
    int err;
  } const cases[] = {
      {4, L"", 3, kMsgAskFileNameInvalidFlag},
      {-1, L"", 3, kMsgAskFileNameInvalidFlag},
      {99, L"", 3, kMsgAskFileNameInvalidFlag},
      {104, L"", 3, kMsgAskFileNameInvalidFlag},
      {100, L"", 1, kMsgAskFileNameInvalidFlag},  // the item dialogs have the wide form only
      {1, L"Text|*.txt|All", 3, kMsgAskFileNameFiletypesInvalid},
      {1, L"|", 3, kMsgAskFileNameFiletypesInvalid},
      {101, L"Text", 2, kMsgAskFileNameFiletypesInvalid},
  };
  DialogDriver guard({DialogDriver::Press(IDCANCEL)}, 20000);
  for (const Case &c : cases) {
    for (bool wide : {true, false}) {
      // forms is a bit mask: with 1 the wide pass computes 1 & 2 = 0 and is skipped, and with 3
      // both passes run.
      if (!(c.forms & (wide ? 2 : 1))) continue;
      EXPECT_EQ(Ask(wide, base_, c.types, c.flag), L"<none>") << c.flag;
      EXPECT_EQ(TakeErr(), c.err) << c.flag << " " << Narrow(c.types) << " " << wide;
    }
  }
  // The guard is still waiting for a dialog that is not expected, so it is stopped before its
  // count is read.
  guard.Stop();
  EXPECT_EQ(guard.Wait(), 0) << "no dialog was shown";
}

// The shell's item dialogs (flags 100-103, wide form): the answer, and the
// current directory left at the folder the dialog showed last.
TEST_F(AskFileName, TheItemDialogsAnswerAndFollowTheFolder) {
  // On an older system the same flags open the classic dialog, and the rows below would test the
  // wrong one.
  ASSERT_TRUE(g_platform.vista_up);
  struct Case {
    int flag;
    DialogDriver::Step step;
    std::wstring answer;
  } const cases[] = {
      {kShellOpen, DialogDriver::Type(kFileNameBox, L"a.txt"), In(L"a.txt")},
      {kShellSave, DialogDriver::Type(kFileNameBox, L"fresh.txt"), In(L"fresh.txt")},
      {kShellSaveNoPrompt, DialogDriver::Type(kFileNameBox, L"a.txt"), In(L"a.txt")},
      {kShellOpenSeveral, SelectFiles({L"a.txt", L"c.txt"}), In(L"a.txt") + L"\t" + In(L"c.txt")},
      {kShellOpenSeveral, SelectFiles({L"b.txt"}), In(L"b.txt")},
  };
  for (const Case &c : cases) {
    // Starting each row outside base_ makes the final check prove that this dialog changed the
    // directory, not the row before it.
    SetCurrentDirectoryW(saved_dir_);
    DialogDriver driver({c.step});
    EXPECT_EQ(Ask(true, base_, L"Text|*.txt|All|*.*", c.flag), c.answer) << c.flag;
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), 0) << c.flag;
    EXPECT_EQ(CurrentDir(), base_) << c.flag;
  }
}

TEST_F(AskFileName, TheItemDialogsTakeTheFilterPairsAndAMissingFolder) {
  // listed is the number of filter pairs: two pairs give 2, a closing bar adds none, and no types
  // leave the list empty. A start folder that does not exist is no error; the dialog falls back to
  // the current directory, here inner.
  struct Case {
    std::wstring folder, types;
    int listed;
    std::wstring shown, answer;
  } const cases[] = {
      {base_, L"Text|*.txt|All|*.*", 2, L"Text", In(L"x.txt")},
      {base_, L"Text|*.txt|", 1, L"Text", In(L"x.txt")},
      {base_, L"", 0, L"", In(L"x.txt")},
      {base_ + L"\\missing", L"", 0, L"", base_ + L"\\inner\\x.txt"},  // the current directory
  };
  for (const Case &c : cases) {
    SetCurrentDirectoryW((base_ + L"\\inner").c_str());
    // Starts at -1 so that a step that did not run cannot pass for an empty list, which counts 0.
    int listed = -1;
    wchar_t shown[64] = L"";
    DialogDriver driver({[&](HWND dialog) {
      // The list is read before OK is pressed, because its window goes away with the dialog.
      HWND types = GetDlgItem(dialog, kTypeList);
      listed = int(SendMessageW(types, CB_GETCOUNT, 0, 0));
      GetWindowTextW(types, shown, 64);
      DialogDriver::SetText(dialog, kFileNameBox, L"x.txt");
      DialogDriver::Click(dialog, IDOK);
    }});
    EXPECT_EQ(Ask(true, c.folder, c.types, kShellSaveNoPrompt), c.answer) << c.folder;
    EXPECT_EQ(driver.Wait(), 1);
    EXPECT_EQ(TakeErr(), 0);
    EXPECT_EQ(listed, c.listed) << Narrow(c.types);
    EXPECT_EQ(std::wstring(shown), c.shown) << Narrow(c.types);
  }
}

// Before Vista the flags 100-103 of the wide form are the classic modes.
TEST_F(AskFileName, BeforeVistaTheItemFlagsShowTheClassicDialog) {
  bool saved = g_platform.vista_up;
  // The flag belongs to the whole process. It is put back straight after the call and before the
  // other checks, so later tests see the real platform again.
  g_platform.vista_up = false;
  bool classic = false;
  DialogDriver driver({[&](HWND dialog) {
    // The folder list is part of the classic dialog, so finding it tells the two kinds apart,
    // which the answer alone would not.
    classic = GetDlgItem(dialog, kLookInList) != nullptr;
    DialogDriver::SetText(dialog, kFileNameBox, L"a.txt");
    DialogDriver::Click(dialog, IDOK);
  }});
  EXPECT_EQ(Ask(true, base_, L"", kShellOpen), In(L"a.txt"));
  g_platform.vista_up = saved;
  EXPECT_EQ(driver.Wait(), 1);
  EXPECT_TRUE(classic);
  EXPECT_EQ(TakeErr(), 0);
}

}  // namespace
