// AskDirectory driven the way a user's automation would: a watcher finds the
// folder browser or the question about a missing folder and presses a
// button.
#include <string>
#include "engine/errors/message_ids.h"
#include "lib/files/ask_directory.h"
#include "tests/internal/text_fixture.h"
#include "tests/support/box_watcher.h"

namespace {

// Presses OK in the folder browser of the calling thread once its status
// line shows `status` (the folder the start selection chose: the tree fills
// itself at its own pace), or when the deadline has passed.
class OkWhenShown {
 public:
  // The object must be made on the thread that will show the browser, since that thread's windows
  // are the ones searched. The members are initialised before the body starts the new thread,
  // which reads them through this.
  explicit OkWhenShown(const std::string &status) : status_(status), thread_(GetCurrentThreadId()) {
    handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  // The thread works on this object, so the object waits for it before going away.
  ~OkWhenShown() { Wait(); }
  // May be called again, as the destructor does: the handle is cleared after the first wait. The
  // 12 seconds outlast the 10 that Run spends looking, which leaves time for the click.
  bool Wait() {
    if (handle_) {
      WaitForSingleObject(handle_, 12000);
      CloseHandle(handle_);
      handle_ = nullptr;
    }
    return shown_;
  }

 private:
  static BOOL CALLBACK FindBrowser(HWND w, LPARAM lp) {
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    // "#32770" is the window class of dialogs. Hidden windows are passed over because a dialog
    // exists for a while before it is shown.
    if (strcmp(cls, "#32770") || !IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND *>(lp) = w;
    return FALSE;
  }
  // Looks at the text of each child window, not at a control id, and wants an exact match
  // including case. Returning FALSE ends the enumeration at the first match.
  static BOOL CALLBACK FindStatus(HWND w, LPARAM lp) {
    auto *self = reinterpret_cast<OkWhenShown *>(lp);
    char text[MAX_PATH] = "";
    GetWindowTextA(w, text, sizeof text);
    if (self->status_ != text) return TRUE;
    self->shown_ = true;
    return FALSE;
  }
  static DWORD WINAPI Run(LPVOID p) {
    auto *self = static_cast<OkWhenShown *>(p);
    HWND browser = nullptr;
    // The unsigned difference stays right when the tick count wraps to zero. The browser is
    // searched for until found and then kept, while its status text is read again every 20 ms.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(20)) {
      if (!browser) EnumThreadWindows(self->thread_, FindBrowser, reinterpret_cast<LPARAM>(&browser));
      if (browser) EnumChildWindows(browser, FindStatus, reinterpret_cast<LPARAM>(p));
      if (self->shown_) break;
    }
    // OK is pressed even when the status never matched, so the modal call returns and the test
    // fails on the result of Wait instead of hanging.
    if (browser) SendMessageA(GetDlgItem(browser, IDOK), BM_CLICK, 0, 0);
    return 0;
  }
  std::string status_;
  DWORD thread_;
  HANDLE handle_ = nullptr;
  bool shown_ = false;
};

class AskDirectory : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The temp path may come in its short 8.3 form, while the answers are compared with long
    // names, so it is expanded in place. It ends in a backslash, so the folder name can be
    // appended directly.
    GetLongPathNameA(temp, temp, MAX_PATH);
    base_ = std::string(temp) + "zylaskdir" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(base_.c_str(), nullptr);
    CreateDirectoryA((base_ + "\\inner").c_str(), nullptr);
  }
  void TearDown() override {
    // RemoveDirectoryA takes empty folders only, so the inner one has to go first.
    RemoveDirectoryA((base_ + "\\inner").c_str());
    RemoveDirectoryA(base_.c_str());
    TextTest::TearDown();
  }
  std::string base_;
};

// The start folders are ones no other test changes: the tree is filled
// from the folders' listings.
TEST_F(AskDirectory, OkGivesTheStartFolderWithABackslash) {
  // The status line shows a folder without a closing backslash and the answer adds exactly one,
  // whether or not the start folder had it. The root "C:\\" needs its own backslash and gets no
  // second one.
  struct Case {
    std::string initial, status, answer;
  } const cases[] = {
      {"C:\\windows\\system32", "C:\\windows\\system32", "C:\\windows\\system32\\"},
      {"C:\\windows\\system32\\", "C:\\windows\\system32", "C:\\windows\\system32\\"},
      {"C:\\", "C:\\", "C:\\"},
  };
  for (const Case &c : cases) {
    for (bool wide : {true, false}) {
      ExprCell *r = Result();
      // The watcher starts before the call, which blocks until OK is pressed.
      OkWhenShown watcher(c.status);
      if (wide)
        FnAskDirectoryW(bds(), r, L"Pick one", L"", Widen(c.initial).c_str(), L"", 0);
      else
        FnAskDirectory(bds(), r, "Pick one", "", c.initial.c_str(), "", 0);
      EXPECT_TRUE(watcher.Wait()) << c.initial << ": the status line shows the folder selected";
      EXPECT_EQ(TakeErr(), 0) << c.initial;
      if (wide) EXPECT_EQ(Wide(r), Widen(c.answer)) << c.initial;
      else EXPECT_EQ(Text(r), c.answer) << c.initial;
    }
  }
}

TEST_F(AskDirectory, CancelIsTheUsersCancel) {
  for (int flags : {0, kAskDirEditBox | kAskDirNewStyle}) {
    ExprCell *r = Result();
    BoxWatcher watcher("", IDCANCEL);
    FnAskDirectoryW(bds(), r, L"", L"", Widen(base_).c_str(), L"", flags);
    EXPECT_TRUE(watcher.Wait().found) << flags;
    EXPECT_EQ(TakeErr(), kMsgUserRequestedCancel) << flags;
    EXPECT_TRUE(Untouched(r)) << flags;
  }
}

// The folder browser of this platform has no check of a typed name: the
// callback is given the name as the dialog would give it.
TEST_F(AskDirectory, ATypedNameIsTakenRelativeToTheSelection) {
  std::wstring inner = Widen(base_ + "\\inner");
  // Names are resolved against inner: ".." gives its parent, blanks around a name are dropped, and
  // a leading backslash keeps the drive of the selection, which is why that row needs the temp
  // folder on C:. A full path is taken as it stands. With confirm unset, missing folders are
  // accepted without a question.
  struct Case {
    std::wstring typed;
    bool new_style;
    std::wstring answer;
  } const cases[] = {
      {L"fresh", false, inner + L"\\fresh"},
      {L" fresh ", true, inner + L"\\fresh"},
      {L"..", false, Widen(base_)},
      {L".\\sub", false, inner + L"\\sub"},
      {L"\\elsewhere", false, L"C:\\elsewhere"},
      {L"D:\\x", false, L"D:\\x"},
  };
  // Relative names could also be resolved by moving the process into the folder; comparing the
  // directory before and after shows that it is not left changed.
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  for (const Case &c : cases) {
    wchar_t out[1281] = L"";
    BrowseFolderState state{};
    state.bds = bds();
    // This stands in for the selection the browser would have reported.
    lstrcpynW(state.current, inner.c_str(), MAX_PATH);
    state.out = out;
    state.capacity = 1281;
    state.new_style = c.new_style;
    EXPECT_EQ(BrowseFolderCallbackW(nullptr, BFFM_VALIDATEFAILEDW, LPARAM(c.typed.c_str()), LPARAM(&state)), 0);
    EXPECT_EQ(std::wstring(out), c.answer) << c.typed;
    EXPECT_EQ(TakeErr(), 0);
  }
  wchar_t after[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_STREQ(after, before) << "the process's current directory is left alone";
}

TEST_F(AskDirectory, AMissingTypedFolderIsAskedAbout) {
  // No returns 1, which keeps the browser open, and leaves the text empty. Cancel lets it close
  // with an error yet still fills the text. ".." names an existing folder and raises no question.
  // The three "fresh" rows need the folder to be still missing, so Yes must not create it here.
  struct Case {
    const wchar_t *typed;
    int button;  // 0: no question
    int keep_open;
    bool kept;
    int err;
  } const cases[] = {
      {L"fresh", IDYES, 0, true, 0},
      {L"fresh", IDNO, 1, false, 0},
      {L"fresh", IDCANCEL, 0, true, kMsgUserRequestedCancel},
      {L"..", 0, 0, true, 0},
  };
  for (const Case &c : cases) {
    wchar_t out[1281] = L"";
    BrowseFolderState state{};
    state.bds = bds();
    lstrcpynW(state.current, Widen(base_ + "\\inner").c_str(), MAX_PATH);
    state.out = out;
    state.capacity = 1281;
    state.confirm = true;
    state.caption = L"Make it?";
    // For the row without a question the watcher gets a much shorter limit, since it is expected
    // to find nothing and would only delay the test.
    BoxWatcher watcher("Make it?", c.button ? c.button : IDOK, c.button ? 5000 : 300);
    EXPECT_EQ(BrowseFolderCallbackW(nullptr, BFFM_VALIDATEFAILEDW, LPARAM(c.typed), LPARAM(&state)), c.keep_open);
    EXPECT_EQ(watcher.Wait().found, c.button != 0) << c.typed << " " << c.button;
    EXPECT_EQ(out[0] != 0, c.kept) << c.button;
    EXPECT_EQ(TakeErr(), c.err) << c.button;
  }
}

}  // namespace
