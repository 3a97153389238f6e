// The ask boxes as a script sees them: a driver thread finds each box by its
// title, reads and sets its controls as a user's automation would and
// presses a button; the script's variables and error tell the outcome.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/dll_host.h"

namespace {

// Tests modal boxes with two threads: the test thread runs a script that blocks inside a box,
// while a BoxDriver's worker finds the box by its title, looks at it and ends it. The driver must
// exist before the script runs, or nobody would answer the box. Found() then joins the worker,
// after which the locals it filled can be read without a lock. Tables of cases go through
// RunListCases and RunTextCases, which compare the run's error, what the box showed and the
// script's variable `a`. Cancel shows up as run error 9999.
constexpr int kListId = 101, kPromptId = 11, kEditId = 12;
// Bounds the wait for a box to appear, not the time the action on it may take.
constexpr DWORD kBoxWaitMs = 5000;

// Carries the search into the window enumeration and its result back out. The title is borrowed
// from the driver, and box stays null when nothing matched.
struct FoundBox {
  const std::string *title;
  bool visible_only;
  HWND box;
};

// The title matches as a case-sensitive part, so "Pick" would also find "Picker". Returning FALSE
// stops the enumeration at the first match.
BOOL CALLBACK MatchBox(HWND w, LPARAM lp) {
  auto *f = reinterpret_cast<FoundBox *>(lp);
  // The title without a message to the window: the test thread may not be
  // serving its windows just now.
  wchar_t wide[512] = L"";
  InternalGetWindowText(w, wide, 512);
  char title[512] = "";
  WideCharToMultiByte(CP_ACP, 0, wide, -1, title, sizeof title, nullptr, nullptr);
  if ((f->visible_only && !IsWindowVisible(w)) || !strstr(title, f->title->c_str())) return TRUE;
  f->box = w;
  return FALSE;
}

// Waits (bounded) on its own thread for a window of the test thread whose
// title holds `title`, then runs `act` on it; the box must be ended by act.
class BoxDriver {
 public:
  // Must be built on the thread that will run the script, as the initialiser records that thread's
  // id for the search. Whatever act captures by reference has to be declared before the driver, so
  // that it outlives the join in the destructor.
  BoxDriver(std::string title, std::function<void(HWND)> act, DWORD timeout_ms = kBoxWaitMs, bool visible_only = true)
      : title_(std::move(title)), thread_id_(GetCurrentThreadId()) {
    // Started in the body, once the other members are set, because the worker reads title_ and
    // thread_id_ at once.
    worker_ = std::thread([this, act, timeout_ms, visible_only] {
      DWORD start = GetTickCount();
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
      // 32 ms.
      while (GetTickCount() - start < timeout_ms) {
        FoundBox f{&title_, visible_only, nullptr};
        // Only windows of the test thread are listed, so a window of another program with the same
        // title is not touched.
        EnumThreadWindows(thread_id_, MatchBox, reinterpret_cast<LPARAM>(&f));
        if (f.box) {
          // A plain bool is enough, as Found() reads it only after the join.
          found_ = true;
          act(f.box);
          return;
        }
        Sleep(10);
      }
    });
  }
  // Destroying a joinable std::thread ends the process, so the join is also needed when an ASSERT
  // leaves a test early.
  ~BoxDriver() { Join(); }
  // Call it after the script has run. Called earlier it would block the very thread that has to
  // show the box, until the worker gives up.
  bool Found() {
    Join();
    return found_;
  }

 private:
  // The joinable test lets Found() and the destructor both call this.
  void Join() {
    if (worker_.joinable()) worker_.join();
  }
  std::string title_;
  DWORD thread_id_;
  bool found_ = false;
  std::thread worker_;
};

// The click is sent, not posted, so it returns only after the box's thread has handled it.
void Press(HWND box, int id) { SendMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0); }

std::string ItemText(HWND control) {
  // WM_GETTEXTLENGTH leaves out the terminator, and it may answer more than the real length.
  // ItemText therefore returns the text up to its first zero.
  std::vector<char> text(size_t(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0)) + 1);
  SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

// Replaces the whole text of the edit. The wide call keeps a letter such as é independent of the
// ANSI code page.
void TypeLine(HWND box, const wchar_t *text) { SetDlgItemTextW(box, kEditId, text); }

// The entries of a list box (in UTF-8) joined by ",".
std::string Entries(HWND list) {
  std::string all;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // The extra character is for the terminator, which LB_GETTEXT writes but LB_GETTEXTLEN does
    // not count.
    std::wstring text(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]));
    char utf8[8192] = "";
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    // An empty entry remains visible as two commas in a row: a, an empty entry and b give "a,,b".
    all += (i ? "," : "") + std::string(utf8);
  }
  return all;
}

// Chooses entries as a user would and tells the box about it.
void Choose(HWND box, const std::vector<int> &picks, bool multiple) {
  HWND list = GetDlgItem(box, kListId);
  // The two messages take the index in different places: LB_SETSEL has the on/off flag in WPARAM
  // and the index in LPARAM, LB_SETCURSEL has the index in WPARAM.
  for (int i : picks) SendMessageA(list, multiple ? LB_SETSEL : LB_SETCURSEL, multiple ? TRUE : WPARAM(i), i);
  // A list box sends no LBN_SELCHANGE for a selection made by message, so it is sent by hand. With
  // no picks this notification is all that Choose does.
  SendMessageA(box, WM_COMMAND, MAKEWPARAM(kListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Writes the bytes unchanged; the caller deletes the file. The process id keeps test processes
// that run side by side apart, and a second call with the same name overwrites the file.
std::string TempFile(const char *name, const std::string &bytes) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name + std::to_string(GetCurrentProcessId()) + ".txt";
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
  return path;
}

struct ListCase {
  const char *title;
  const char *call;            // the script's call, its answer assigned to `a`
  // Indices count in the order shown, after any sorting: entry 0 of a sorted "b|a|c" is a.
  std::vector<int> picks;      // entries chosen before the button
  bool multiple;
  int button;
  const char *entries;         // what the list showed
  const char *answer;          // the answer; not looked at after Cancel
  uint32_t error;
};

// The act has to end the box itself, and the text it returns is compared with seen.
struct TextCase {
  const char *call;                       // assigned to `a`
  const char *title;
  std::function<std::string(HWND)> act;   // answers what it saw, after pressing a button
  const char *seen;
  const char *answer;
  uint32_t error;
};

class AskDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here makes gtest skip the test's body, while TearDown still runs.
    ASSERT_TRUE(dll_.Start("askdlg", &error)) << error;
  }
  void TearDown() override { dll_.Stop(); }
  uint32_t Run(const std::string &text) { return dll_.Run(text); }
  void RunListCases(const std::string &prefix, const std::vector<ListCase> &cases);
  void RunTextCases(const std::vector<TextCase> &cases);
  std::string Var(const char *name) { return HostVar(dll_.host, name); }

  DllHost dll_;
};

// Each case with a driver that records the list's entries, chooses and presses.
void AskDialogsTest::RunListCases(const std::string &prefix, const std::vector<ListCase> &cases) {
  for (const ListCase &c : cases) {
    // All cases share the same checks, so the call is added to each failure message to tell them
    // apart.
    SCOPED_TRACE(c.call);
    std::string seen;
    BoxDriver driver(c.title, [&](HWND box) {
      // The entries are read first, because the button ends the box and its list.
      seen = Entries(GetDlgItem(box, kListId));
      Choose(box, c.picks, c.multiple);
      Press(box, c.button);
    });
    // The prefix runs in the same script as the call, which is how a case gets at variables such
    // as LINES.
    EXPECT_EQ(Run(prefix + "a = " + c.call + "\n"), c.error);
    EXPECT_TRUE(driver.Found());
    EXPECT_EQ(seen, c.entries);
    // A null answer marks a case that Cancel ended, where `a` is not checked.
    if (c.answer) {
      EXPECT_EQ(Var("a"), c.answer);
    }
  }
}

// Several chosen entries come back in list order, joined by the delimiter: picks 3, 0, 2 of
// "x|y|z|w" answer "x|z|w". A delimiter at the end adds no entry, so "a||b|" lists a, an empty
// entry and b. An empty delimiter means tab, and OK with nothing chosen answers an empty text
// without an error.
TEST_F(AskDialogsTest, ItemListsAnswerWithTheChosenEntries) {
  RunListCases("", {
      {"Pick", "AskItemList(\"Pick\", \"b|a|c\", \"|\", @UNSORTED, @SINGLE)", {1}, false, IDOK, "b,a,c", "a", 0},
      {"Pick", "ItemSelect(\"Pick\", \"b|a|c\", \"|\")", {0}, false, IDOK, "a,b,c", "a", 0},
      {"Pick", "TextSelect(\"Pick\", \"b a c\", \" \")", {0}, false, IDOK, "b,a,c", "b", 0},
      {"Pick", "AskItemList(\"Pick\", \"x|y|z|w\", \"|\", @UNSORTED, @MULTIPLE)", {3, 0, 2}, true, IDOK, "x,y,z,w", "x|z|w", 0},
      {"Pick", "AskItemList(\"Pick\", \"x,y,z\", \",\", @SORTED, @EXTENDED)", {1, 0}, true, IDOK, "x,y,z", "x,y", 0},
      {"Pick", "AskItemList(\"Pick\", \"a||b|\", \"|\", @UNSORTED, @SINGLE)", {2}, false, IDOK, "a,,b", "b", 0},
      {"Pick", "AskItemList(\"Pick\", \"p\tq\", \"\", @UNSORTED, @MULTIPLE)", {0, 1}, true, IDOK, "p,q", "p\tq", 0},
      {"Pick", "AskItemList(\"Pick\", \"b|a\", \"|\", @UNSORTED, @MULTIPLE)", {}, true, IDOK, "b,a", "", 0},
      {"Pick", "AskItemList(\"Pick\", \"b|a\", \"|\", @UNSORTED, @SINGLE)", {}, false, IDOK, "b,a", "", 0},
      {"Pick", "AskItemList(\"Pick\", \"b|a\", \"|\", @UNSORTED, @SINGLE)", {0}, false, IDCANCEL, "b,a", nullptr, 9999},
  });
}

// Lines may end in CR LF or in LF alone, and several chosen lines are joined by tabs. A missing
// file is no run error: its message is listed as an entry and can be chosen like one.
TEST_F(AskDialogsTest, FileListsAnswerWithTheChosenLines) {
  std::string lines = TempFile("askdlg_lines", "one\r\ntwo\nthree");
  RunListCases("LINES = \"" + lines + "\"\n", {
      {"Lines", "TextBox(\"Lines\", LINES)", {1}, false, IDOK, "one,two,three", "two", 0},
      {"Lines", "TextBoxSort(\"Lines\", LINES)", {1}, false, IDOK, "one,three,two", "three", 0},
      {"Lines", "AskFileText(\"Lines\", LINES, @UNSORTED, @MULTIPLE)", {2, 0}, true, IDOK, "one,two,three", "one\tthree", 0},
      {"Lines", "AskFileText(\"Lines\", \"no such file.txt\", @UNSORTED, @SINGLE)", {0}, false, IDOK,
       "Error opening/finding file:,", "Error opening/finding file:", 0},
  });
  DeleteFileA(lines.c_str());
}

// FF FE at the start marks little-endian UTF-16 and FE FF big-endian; without a mark the bytes are
// ANSI, so E9 becomes é. The item list is cut as a whole: 2050 x's leave 2047, and the b behind
// them is lost. With a read buffer of 8, "abcdefghij" keeps 5 characters and the rest does not
// move on to the next entry.
TEST_F(AskDialogsTest, ListedTextIsDecodedAndCutAsItIsRead) {
  const struct {
    // Bytes that hold zeros are given with their length, as a plain literal would end at the first
    // zero.
    std::string file;     // the listed file's bytes, empty for an item list
    std::string script;   // sets `a`; the file's name is in LINES
    std::string entries;
  } cases[] = {
      {std::string("\xFF\xFE\xB1\x03\r\0\n\0b\0e\0t\0a\0", 16),
       "a = AskFileText(\"Pick\", LINES, @UNSORTED, @SINGLE)", "\xCE\xB1,beta"},
      {std::string("\xFE\xFF\x03\xB1\0\n\0b\0e", 10), "a = AskFileText(\"Pick\", LINES, @UNSORTED, @SINGLE)",
       "\xCE\xB1,be"},
      {"caf\xE9\nbar", "a = AskFileText(\"Pick\", LINES, @UNSORTED, @SINGLE)", "caf\xC3\xA9,bar"},
      {"", "a = AskItemList(\"Pick\", StrFill(\"x\", 2050) : \"|b\", \"|\", @UNSORTED, @SINGLE)",
       std::string(2047, 'x')},
      // The line block is the read-buffer setting's size; a line keeps three less.
      {"abcdefghij\nxy", "IntControl(65, 8, 0, \"\", \"\")\na = TextBox(\"Pick\", LINES)", "abcde,xy"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    std::string path = TempFile("askdlg_read", c.file);
    std::string seen;
    BoxDriver driver("Pick", [&](HWND box) {
      seen = Entries(GetDlgItem(box, kListId));
      Press(box, IDCANCEL);
    });
    // Each box is cancelled, so the error is the same for all cases; only the entries differ.
    EXPECT_EQ(Run("LINES = \"" + path + "\"\n" + c.script + "\n"), 9999u);
    EXPECT_TRUE(driver.Found());
    EXPECT_EQ(seen, c.entries);
    DeleteFileA(path.c_str());
  }
}

// A delimiter of two characters, an unknown sort order and an unknown selection mode each have
// their own error, and it comes without a box.
TEST_F(AskDialogsTest, ListArgumentsAreCheckedBeforeAnyBox) {
  const struct {
    const char *call;
    uint32_t error;
  } cases[] = {
      {"AskItemList(\"Pick\", \"a|b\", \"||\", @UNSORTED, @SINGLE)", 1705},
      {"AskItemList(\"Pick\", \"a|b\", \"|\", 2, @SINGLE)", 3367},
      {"AskItemList(\"Pick\", \"a|b\", \"|\", @UNSORTED, 5)", 3366},
      {"AskFileText(\"Pick\", \"x.txt\", @SORTED, 1)", 3366},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.call);
    // No box is expected, so the wait is cut to 150 ms. Should one appear, pressing Cancel keeps
    // the script from blocking the test.
    BoxDriver driver("Pick", [](HWND box) { Press(box, IDCANCEL); }, 150);
    EXPECT_EQ(Run(std::string("a = ") + c.call + "\n"), c.error);
    EXPECT_FALSE(driver.Found());
  }
}

// The last argument, 1, asks for a selection. The digits record whether OK was enabled at four
// moments: at the start, after choosing y, after clearing it and after choosing x, hence "0101".
TEST_F(AskDialogsTest, NeedSelectionKeepsOkDisabledWhileNothingIsChosen) {
  for (const char *selection : {"@SINGLE", "@MULTIPLE"}) {
    SCOPED_TRACE(selection);
    // Index 1 skips the @ sign.
    bool multiple = selection[1] == 'M';
    std::string states;
    BoxDriver driver("Pick", [&](HWND box) {
      HWND ok = GetDlgItem(box, IDOK), list = GetDlgItem(box, kListId);
      states += IsWindowEnabled(ok) ? "1" : "0";
      Choose(box, {1}, multiple);
      states += IsWindowEnabled(ok) ? "1" : "0";
      // Clearing also differs by kind: a multiple list switches entry 1 off, a single one sets the
      // current entry to -1.
      if (multiple) SendMessageA(list, LB_SETSEL, FALSE, 1);
      else SendMessageA(list, LB_SETCURSEL, WPARAM(-1), 0);
      // With no picks this only sends the notification, which makes the box look at its selection
      // again.
      Choose(box, {}, multiple);
      states += IsWindowEnabled(ok) ? "1" : "0";
      Choose(box, {0}, multiple);
      states += IsWindowEnabled(ok) ? "1" : "0";
      Press(box, IDOK);
    });
    EXPECT_EQ(Run(std::string("a = AskItemList(\"Pick\", \"x|y\", \"|\", @UNSORTED, ") + selection + ", 1)\n"), 0u);
    EXPECT_TRUE(driver.Found());
    EXPECT_EQ(states, "0101");
    EXPECT_EQ(Var("a"), "x");
  }
}

// The centre of a window against the centre of the screen, within a pixel.
bool Centred(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  int dx = (r.left + r.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2;
  int dy = (r.top + r.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2;
  // Halving rounds to whole pixels, so an odd size can put a centred window one pixel off.
  return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

// The placement is left, top, width and height in thousandths of the screen: on a screen 1920
// wide, 100 and 600 give a left edge of 192 and a width of 1152. It serves the next box only, so
// the second box is centred again.
TEST_F(AskDialogsTest, PlacementServesOneBoxAndTheButtonsFollowTheSize) {
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  RECT placed{};
  bool second_centred = false;
  int ok_top = 0, ok_left = 0, cancel_right = 0, client_w = 0, client_h = 0;
  BoxDriver first("First", [&](HWND box) {
    // Read before the resize below, which would overwrite the size the script asked for.
    GetWindowRect(box, &placed);
    SetWindowPos(box, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    RECT client, ok, cancel;
    GetClientRect(box, &client);
    client_w = client.right;
    client_h = client.bottom;
    GetWindowRect(GetDlgItem(box, IDOK), &ok);
    GetWindowRect(GetDlgItem(box, IDCANCEL), &cancel);
    // A null source window means screen coordinates, and the rectangle is converted as its two
    // corner points.
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT *>(&ok), 2);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT *>(&cancel), 2);
    ok_top = ok.top;
    ok_left = ok.left;
    cancel_right = cancel.right;
    Press(box, IDOK);
  });
  EXPECT_EQ(Run("IntControl(63, 100, 200, 600, 700)\n"
                "a = AskItemList(\"First\", \"x\", \"|\", @UNSORTED, @SINGLE)\n"),
            0u);
  EXPECT_TRUE(first.Found());
  EXPECT_EQ(placed.left, MulDiv(100, cx, 1000));
  EXPECT_EQ(placed.top, MulDiv(200, cy, 1000));
  EXPECT_EQ(placed.right - placed.left, MulDiv(600, cx, 1000));
  EXPECT_EQ(placed.bottom - placed.top, MulDiv(700, cy, 1000));
  EXPECT_EQ(ok_top, client_h - 42);
  // The gap left of OK must equal the gap right of Cancel, give or take one pixel of rounding.
  EXPECT_LE(ok_left - (client_w - cancel_right), 1) << "the pair is centred";
  EXPECT_GE(ok_left - (client_w - cancel_right), -1);

  // The second script runs in the same host without a new IntControl(63), so a placement that
  // lasted would show here.
  BoxDriver second("Second", [&](HWND box) {
    second_centred = Centred(box);
    Press(box, IDOK);
  });
  EXPECT_EQ(Run("a = AskItemList(\"Second\", \"x\", \"|\", @UNSORTED, @SINGLE)\n"), 0u);
  EXPECT_TRUE(second.Found());
  EXPECT_TRUE(second_centred);
}

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND box, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(box, id), &r);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// The expected sizes are taken from the client area, not from the 520 by 460 outer size, so the
// height of the title bar and the width of the borders do not matter.
TEST_F(AskDialogsTest, TextBoxControlsFollowTheSize) {
  RECT client{}, prompt{}, edit{}, ok{}, cancel{};
  BoxDriver driver("Sized", [&](HWND box) {
    SetWindowPos(box, nullptr, 0, 0, 520, 460, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(box, &client);
    prompt = ChildRect(box, kPromptId);
    edit = ChildRect(box, kEditId);
    ok = ChildRect(box, IDOK);
    cancel = ChildRect(box, IDCANCEL);
    Press(box, IDCANCEL);
  });
  EXPECT_EQ(Run("a = AskTextBox(\"Sized\", \"Lines?\", \"\", 0, 0)\n"), 9999u);
  // Fatal, because without a box the rectangles are all zero and the checks below would mean
  // nothing.
  ASSERT_TRUE(driver.Found());
  EXPECT_EQ(prompt.right - prompt.left, client.right - 18);
  EXPECT_EQ(edit.right - edit.left, client.right - 18);
  EXPECT_EQ(edit.bottom - edit.top, client.bottom - 160);
  EXPECT_EQ(ok.top, client.bottom - 42);
  EXPECT_EQ(cancel.top, client.bottom - 42);
  EXPECT_LE(std::abs(ok.left - (client.right - cancel.right)), 1) << "the pair is centred";
}

TEST_F(AskDialogsTest, ButtonNamesAndTheCloseBoxServeTheirBoxes) {
  struct Look {
    std::string ok, cancel;
    bool system_menu = false;
  } named, plain;
  auto look = [](Look *l) {
    // The pointer is captured by value, since the parameter l is gone by the time the driver calls
    // the action.
    return [l](HWND box) {
      l->ok = ItemText(GetDlgItem(box, IDOK));
      l->cancel = ItemText(GetDlgItem(box, IDCANCEL));
      l->system_menu = (GetWindowLongA(box, GWL_STYLE) & WS_SYSMENU) != 0;
      Press(box, IDOK);
    };
  };
  {
    BoxDriver driver("Named", look(&named));
    EXPECT_EQ(Run("ButtonNames(\"&Take\", \"&Leave\")\nIntControl(49, 2, 0, \"\", \"\")\n"
                  "a = AskItemList(\"Named\", \"x\", \"|\", @UNSORTED, @SINGLE)\n"),
              0u);
    EXPECT_TRUE(driver.Found());
  }
  // ButtonNames is left out of this script on purpose of the check: the default captions prove
  // that the names did not carry over.
  BoxDriver driver("Plain", look(&plain));
  EXPECT_EQ(Run("IntControl(49, 0, 0, \"\", \"\")\na = AskItemList(\"Plain\", \"x\", \"|\", @UNSORTED, @SINGLE)\n"),
            0u);
  EXPECT_TRUE(driver.Found());
  EXPECT_EQ(named.ok, "&Take");
  EXPECT_EQ(named.cancel, "&Leave");
  EXPECT_TRUE(named.system_menu);
  EXPECT_EQ(plain.ok, "&Ok") << "the names served one box";
  EXPECT_EQ(plain.cancel, "&Cancel");
  EXPECT_FALSE(plain.system_menu);
}

// Types `text` into the edit and presses OK; tells the edit's style bits asked for.
std::function<std::string(HWND)> TypeAndOk(const wchar_t *text, LONG style_bits = 0) {
  // Only the pointer is captured, so the text must outlive the driver, as a string literal does.
  return [text, style_bits](HWND box) {
    HWND edit = GetDlgItem(box, kEditId);
    // Taken before typing, so it shows the prompt and the default text the script gave.
    std::string seen = ItemText(GetDlgItem(box, kPromptId)) + "|" + ItemText(edit);
    // All the bits asked for must be set for "styled"; one missing bit gives "plain".
    if (style_bits) seen += (GetWindowLongA(edit, GWL_STYLE) & style_bits) == style_bits ? "|styled" : "|plain";
    TypeLine(box, text);
    Press(box, IDOK);
    return seen;
  };
}

// Where the caret and selection stand once the edit has had the focus.
std::string SelectionAfterFocus(HWND box) {
  HWND edit = GetDlgItem(box, kEditId);
  DWORD start = 0, end = 0;
  for (int i = 0; i < 20; ++i) {  // the caret message is posted after the focus arrives
    Sleep(10);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // An empty selection ends the wait early. When the text stays selected all 20 rounds pass,
    // about 200 ms, which shows that no late caret message clears it.
    if (start == end) break;
  }
  Press(box, IDOK);
  return std::to_string(start) + "," + std::to_string(end);
}

std::function<std::string(HWND)> PressOnly(int button) {
  return [button](HWND box) {
    Press(box, button);
    return std::string("pressed");
  };
}

// Each case with a driver that runs the case's action on the box.
void AskDialogsTest::RunTextCases(const std::vector<TextCase> &cases) {
  // The action alone decides how a box ends, so one loop serves line boxes, password boxes and
  // text boxes.
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.call);
    std::string seen;
    BoxDriver driver(c.title, [&](HWND box) { seen = c.act(box); });
    EXPECT_EQ(Run(std::string("a = ") + c.call + "\n"), c.error);
    EXPECT_TRUE(driver.Found());
    EXPECT_EQ(seen, c.seen);
    if (c.answer) {
      EXPECT_EQ(Var("a"), c.answer);
    }
  }
}

// The fourth argument of AskLine picks the form of the answer: 1 gives UTF-8, where é is C3 A9,
// while 2 and 3 give the hex digits of the UTF-16 bytes, low byte first, so A is 4100. A value of
// 4 is refused with 1764 before a box appears.
TEST_F(AskDialogsTest, LineBoxesAnswerWithTheLineInItsForm) {
  RunTextCases({
      {"AskLine(\"Line\", \"Name?\", \"dflt\")", "Line", TypeAndOk(L"hello"), "Name?|dflt", "hello", 0},
      {"AskLine(\"Line\", \"Name?\", \"\", 1)", "Line", TypeAndOk(L"h\u00e9llo"), "Name?|", "h\xC3\xA9llo", 0},
      {"AskLine(\"Line\", \"Hex?\", \"\", 2)", "Line", TypeAndOk(L"A"), "Hex?|", "4100", 0},
      {"AskLine(\"Line\", \"Hex?\", \"\", 3)", "Line", TypeAndOk(L"AB"), "Hex?|", "41004200", 0},
      {"AskLine(\"Line\", \"Name?\", \"dflt\")", "Line", PressOnly(IDCANCEL), "pressed", nullptr, 9999},
      {"AskPassword(\"Secret\", \"Word?\")", "Secret", TypeAndOk(L"s3cret", ES_PASSWORD), "Word?||styled", "s3cret",
       0},
      {"AskPassword(\"Secret\", \"Word?\")", "Secret", PressOnly(IDCANCEL), "pressed", nullptr, 9999},
  });
  BoxDriver none("Line", PressOnly(IDCANCEL), 150);
  EXPECT_EQ(Run("a = AskLine(\"Line\", \"Hex?\", \"\", 4)\n"), 1764u);
  EXPECT_FALSE(none.Found());
}

// The fourth argument changes the edit: 1 adds a horizontal scroll bar and stops the wrapping, and
// 2 puts the caret behind the default text. Otherwise that text is fully selected, so "abc"
// reports 0,3 instead of 3,3.
TEST_F(AskDialogsTest, TextBoxAnswersWithTheLinesTyped) {
  RunTextCases({
      {"AskTextBox(\"Text\", \"Lines?\", \"old\", 0, 0)", "Text", TypeAndOk(L"l1\r\nl2", WS_HSCROLL), "Lines?|old|plain",
       "l1\r\nl2", 0},
      {"AskTextBox(\"Text\", \"Lines?\", \"old\", 1, 0)", "Text", TypeAndOk(L"x", WS_HSCROLL | ES_AUTOHSCROLL),
       "Lines?|old|styled", "x", 0},
      {"AskTextBox(\"Text\", \"Lines?\", \"abc\", 0, 0)", "Text", SelectionAfterFocus, "0,3", "abc", 0},
      {"AskTextBox(\"Text\", \"Lines?\", \"abc\", 2, 0)", "Text", SelectionAfterFocus, "3,3", "abc", 0},
      {"AskTextBox(\"Text\", \"Lines?\", \"abc\", 0, 0)", "Text", PressOnly(IDCANCEL), "pressed", nullptr, 9999},
  });
}

// The negative answer and Cancel differ: No gives 0 and lets the script go on, while Cancel ends
// the run with 9999 in both kinds of box.
TEST_F(AskDialogsTest, PauseAndAskYesNoAnswerByTheirButtons) {
  const struct {
    const char *call;
    int button;
    const char *answer;
    uint32_t error;
  } cases[] = {
      {"Pause(\"Ask\", \"Go on?\")", IDOK, "1", 0},
      {"Pause(\"Ask\", \"Go on?\")", IDCANCEL, nullptr, 9999},
      {"AskYesNo(\"Ask\", \"Really?\")", IDYES, "1", 0},
      {"AskYesNo(\"Ask\", \"Really?\")", IDNO, "0", 0},
      {"AskYesNo(\"Ask\", \"Really?\")", IDCANCEL, nullptr, 9999},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.call);
    std::string text;
    BoxDriver driver("Ask", [&](HWND box) {
      // 0xFFFF is the id of the box's static text.
      text = ItemText(GetDlgItem(box, 0xFFFF));
      Press(box, c.button);
    });
    EXPECT_EQ(Run(std::string("a = ") + c.call + "\n"), c.error);
    EXPECT_TRUE(driver.Found());
    EXPECT_NE(text.find('?'), std::string::npos) << "the question is shown";
    if (c.answer) {
      EXPECT_EQ(Var("a"), c.answer);
    }
  }
}

// A text of 20000 characters is shown whole. From 20001 on, the first 20000 are followed by three
// dots, so 20003 characters are shown however long the text was.
TEST_F(AskDialogsTest, MessageBoxesShowAtMostTwentyThousandCharacters) {
  const struct {
    int length;
    size_t shown;
    bool marked;
  } cases[] = {{20000, 20000, false}, {20001, 20003, true}, {30000, 20003, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    std::string text;
    BoxDriver driver("Long", [&](HWND box) {
      text = ItemText(GetDlgItem(box, 0xFFFF));
      Press(box, IDOK);
    });
    EXPECT_EQ(Run("Message(\"Long\", StrFill(\"x\", " + std::to_string(c.length) + "))\n"), 0u);
    EXPECT_TRUE(driver.Found());
    EXPECT_EQ(text.size(), c.shown);
    // The size is tested first, because size() - 3 would wrap around for a shorter text.
    EXPECT_EQ(text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0, c.marked);
  }
}

TEST_F(AskDialogsTest, DisplayEndsByItselfOrByTheUser) {
  const struct {
    // Goes between the script's quotes. The third text closes and reopens them to join its lines
    // with @LF.
    const char *text;
    UINT message;   // posted to the window; 0 lets the time run out
    const char *answer;
    // The limits are loose around the one second asked for: a box that times out needs at least
    // 900 ms, and one the user ends must be gone by then.
    DWORD least_ms, most_ms;
  } cases[] = {
      {"one line", 0, "0", 900, 1900},
      {"one line", WM_CHAR, "1", 0, 900},
      {"first\" : @LF : \"second\" : @LF : \"third", WM_LBUTTONUP, "1", 0, 900},
  };
  int heights[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(c.text);
    BoxDriver driver("Shown", [&](HWND box) {
      RECT r;
      GetWindowRect(box, &r);
      heights[i] = r.bottom - r.top;
      // Posted, so the worker does not wait on a window that is about to close. The 'x' is the
      // character for WM_CHAR.
      if (c.message) PostMessageA(box, c.message, 'x', 0);
    });
    DWORD start = GetTickCount();
    EXPECT_EQ(Run(std::string("a = Display(1, \"Shown\", \"") + c.text + "\")\n"), 0u);
    DWORD took = GetTickCount() - start;
    EXPECT_TRUE(driver.Found());
    if (c.answer) {
      EXPECT_EQ(Var("a"), c.answer);
    }
    EXPECT_GE(took, c.least_ms);
    EXPECT_LE(took, c.most_ms);
  }
  EXPECT_EQ(heights[0], heights[1]);
  EXPECT_GT(heights[2], heights[0]) << "three lines make a taller window";
}

// A negative time waits as long as a positive one but keeps the window hidden, so the answer is
// still 0 after about a second.
TEST_F(AskDialogsTest, HiddenDisplayWaitsWithoutShowingAWindow) {
  bool ever_visible = false;
  BoxDriver driver("Quiet", [&](HWND box) {
    // The 60 looks take about 600 ms, less than the second the window lives. IsWindow ends the
    // loop if it goes sooner. The window closes by its own time, so nothing is pressed.
    for (int i = 0; i < 60 && IsWindow(box); ++i, Sleep(10)) ever_visible |= IsWindowVisible(box) != FALSE;
  }, kBoxWaitMs, false);
  // The driver above is told to accept hidden windows, as it would otherwise never find this one.
  DWORD start = GetTickCount();
  EXPECT_EQ(Run("a = Display(-1, \"Quiet\", \"not shown\")\n"), 0u);
  DWORD took = GetTickCount() - start;
  EXPECT_TRUE(driver.Found());
  EXPECT_FALSE(ever_visible);
  EXPECT_EQ(Var("a"), "0");
  EXPECT_GE(took, 900u);
}

// The host's direct call has to come first: the script's About gives no texts of its own and shows
// those the host passed.
TEST_F(AskDialogsTest, AboutShowsTheHostTextsAndTheInterpreterLine) {
  // This takes no reference to the library, so it relies on the fixture having loaded it.
  HMODULE dll = GetModuleHandleA("zyl.dll");
  ASSERT_NE(dll, nullptr);
  using AboutEntry = int(__cdecl *)(HGLOBAL, HWND, int, const char *, const char *, const char *, const char *);
  // Going through void * avoids the compiler warning about a cast between unlike function types.
  auto about = reinterpret_cast<AboutEntry>(reinterpret_cast<void *>(GetProcAddress(dll, "DoDllAbout")));
  ASSERT_NE(about, nullptr);
  struct Seen {
    std::string version, host, interpreter, title;
    bool button = false, icon = false;
  };
  auto look = [](Seen *s) {
    return [s](HWND box) {
      s->title = ItemText(box);
      s->version = ItemText(GetDlgItem(box, 500));
      s->host = ItemText(GetDlgItem(box, 10));
      s->interpreter = ItemText(GetDlgItem(box, 501));
      // Visibility is asked, not existence, so a hidden button and a missing one both count as no
      // button.
      s->button = IsWindowVisible(GetDlgItem(box, IDOK)) != FALSE;
      s->icon = SendMessageA(GetDlgItem(box, 0xFFFF), STM_GETICON, 0, 0) != 0;
      // The space key closes both boxes, including the notice, which has no button to press.
      PostMessageA(box, WM_KEYDOWN, VK_SPACE, 0);
    };
  };
  // The host's notice (no button), then the script's About with what the host gave.
  Seen notice, scripted;
  {
    BoxDriver driver("About", look(&notice));
    // Blocks like a script's box until the driver's key arrives, so the driver must already be
    // running.
    EXPECT_EQ(about(dll_.host.bds, nullptr, 0, "Host 1.0", "two", "three", "four"), 1);
    EXPECT_TRUE(driver.Found());
  }
  BoxDriver driver("About", look(&scripted));
  EXPECT_EQ(Run("a = About()\n"), 0u);
  EXPECT_TRUE(driver.Found());
  EXPECT_EQ(Var("a"), "1");
  for (const Seen *s : {&notice, &scripted}) {
    EXPECT_EQ(s->title, "ZYL About Box");
    EXPECT_EQ(s->version, "Host 1.0");
    // Of the four texts the host passes, the first and the last are checked.
    EXPECT_EQ(s->host, "four");
    EXPECT_EQ(s->interpreter, "ZYL Interpreter 6.13ama using KTRVA08J");
    EXPECT_TRUE(s->icon);
  }
  EXPECT_FALSE(notice.button);
  EXPECT_TRUE(scripted.button);
}

}  // namespace
