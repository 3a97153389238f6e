// Dialog() windows driven from outside, as a user's automation would: a
// watcher thread finds the dialog by its class and caption (bounded wait),
// types into it and presses its buttons, keys and close box; the script's
// variables and final error tell what the dialog gave back.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "engine/core/bds.h"
#include "tests/support/dialog_window_driver.h"
#include "tests/support/dll_host.h"

namespace {

// An edit box (id 100), an OK button with the default look (id 101) and a
// Cancel button (id 102), in tab order.
const char kDefinition[] =
    "DFormat = \"KAVRONIX,6.2\"\n"
    "DCaption = \"Driven\"\n"
    "DWidth = 160\nDHeight = 60\nDNumControls = 3\n"
    "name = \"before\"\n"
    "D001 = `8,8,100,12,EDITBOX,ed,name,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n"
    "D002 = `8,30,40,14,PUSHBUTTON,ok,DEFAULT,DEFAULT,4,2,32,DEFAULT,DEFAULT,DEFAULT`\n"
    "D003 = `60,30,40,14,PUSHBUTTON,no,DEFAULT,DEFAULT,0,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n";

class DialogEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dll_.Start("dialog_engine", &error)) << error;
  }
  void TearDown() override { dll_.Stop(); }
  uint32_t Run(const std::string &text) { return dll_.Run(text); }
  std::string Var(const char *name) { return HostVar(dll_.host, name); }
  DllHost dll_;
};

void Type(HWND dialog) { SendMessageW(GetDlgItem(dialog, 100), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed")); }

TEST_F(DialogEngineTest, ButtonsKeysAndTheCloseBoxEndTheDialog) {
  struct Case {
    const char *name;
    const char *before;  // lines run before Dialog()
    std::function<void(HWND)> action;
    uint32_t err;
    const char *answer, *typed;  // answer null: not looked at
  } cases[] = {
      {"the OK button stores the edit text", "",
       [](HWND d) { Type(d); SendMessageW(GetDlgItem(d, 101), BM_CLICK, 0, 0); }, 0, "4", "1"},
      {"Enter presses the default button", "",
       [](HWND d) { Type(d); PostMessageW(d, WM_COMMAND, IDOK, 0); }, 0, "4", "1"},
      {"Esc presses the value-0 button: a cancel, nothing stored", "",
       [](HWND d) { Type(d); PostMessageW(d, WM_COMMAND, IDCANCEL, 0); }, 9999, nullptr, "0"},
      {"the close box closes with the close value", "IntControl(49, 1, 9, \"\", \"\")\n",
       [](HWND d) { Type(d); PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 0, "9", "1"},
      {"a procedure of four parameters is never called",
       "#DefineFunction Four(a, b, c, d)\nReturn 0\n#EndFunction\nDProcedure = \"Four\"\n",
       [](HWND d) { Type(d); SendMessageW(GetDlgItem(d, 101), BM_CLICK, 0, 0); }, 0, "4", "1"},
      {"a close value of 0 is a cancel", "IntControl(49, 1, 0, \"\", \"\")\n",
       [](HWND d) { Type(d); PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 9999, nullptr, "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DialogWindowDriver driver("Driven", c.action);
    uint32_t err = Run(std::string(kDefinition) + c.before + "answer = Dialog(\"D\")\ntyped = name == \"typed\"\n");
    EXPECT_TRUE(driver.Wait());
    EXPECT_EQ(err, c.err);
    if (c.answer) EXPECT_EQ(Var("answer"), c.answer);
    if (!c.err) EXPECT_EQ(Var("typed"), c.typed);
  }
}

// A resizable dialog (a minimum width given) tells its procedure the change
// of its client size in dialog units as event 17, once it passes 2 units.
TEST_F(DialogEngineTest, ResizingDeliversTheNewSize) {
  DialogWindowDriver driver("Driven", [](HWND d) {
    RECT r;
    GetWindowRect(d, &r);
    SetWindowPos(d, nullptr, 0, 0, r.right - r.left + 60, r.bottom - r.top + 40, SWP_NOMOVE | SWP_NOZORDER);
  });
  uint32_t err = Run(std::string(kDefinition) +
                     "#DefineFunction Sized(h, ev, ctl, data, zero)\n"
                     "If ev == 0 Then DialogProcOptions(h, 17, 1)\n"
                     "If ev <> 17 Then Return -1\n"
                     "DialogControlSet(h, \"ed\", 3, data)\n"
                     "Return 5\n"
                     "#EndFunction\n"
                     "DProcedure = \"Sized\"\nDMinWidth = 100\n"
                     "answer = Dialog(\"D\")\n"
                     "parts = ItemCount(name, \" \")\n"
                     "grew = ItemExtract(1, name, \" \") > 2 && ItemExtract(3, name, \" \") > 160\n");
  EXPECT_TRUE(driver.Wait());
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(Var("answer"), "5");
  EXPECT_EQ(Var("parts"), "4") << "width change, height change, width, height";
  EXPECT_EQ(Var("grew"), "1");
}

TEST_F(DialogEngineTest, DialogsThatNeverShow) {
  struct Case {
    const char *name, *lines;
    uint32_t err;
    const char *answer;  // null: not looked at
  } cases[] = {
      {"show flag 0 answers the close value", "IntControl(49, 0, 3, \"\", \"\")\nanswer = Dialog(\"D\", 0)\n", 0, "3"},
      {"a 20-character name", "answer = Dialog(\"D1234567890123456789\")\n", 3218, nullptr},
      {"no format variable", "DFormat = 1\nDrop(DFormat)\nanswer = Dialog(\"D\")\n", 3219, nullptr},
      {"a procedure that cancels at the start",
       "#DefineFunction Quit(a, b, c, d, e)\nReturn 0\n#EndFunction\nDProcedure = \"Quit\"\nanswer = Dialog(\"D\")\n",
       9999, nullptr},
      {"a procedure that closes at the start",
       "#DefineFunction Done(a, b, c, d, e)\nReturn 6\n#EndFunction\nDProcedure = \"Done\"\nanswer = Dialog(\"D\")\n",
       0, "6"},
      {"two buttons with value 1", "D002 = `8,30,40,14,PUSHBUTTON,ok,DEFAULT,DEFAULT,1,2,32,DEFAULT,DEFAULT,DEFAULT`\n"
       "D003 = `60,30,40,14,PUSHBUTTON,no,DEFAULT,DEFAULT,1,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n"
       "answer = Dialog(\"D\")\n", 3965, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A dialog shown by mistake is cancelled, so that the run cannot hang.
    DialogWindowDriver driver("Driven", [](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); }, 200);
    EXPECT_EQ(Run(std::string(kDefinition) + c.lines), c.err);
    EXPECT_FALSE(driver.Wait()) << "no window was shown";
    if (c.answer) EXPECT_EQ(Var("answer"), c.answer);
  }
}

// A stop request that the modal loop sees on a message the host left in its
// thread's queue, just as the dialog closes, leaves no quit message behind:
// it would end the host's own loop, and every later dialog at once.
TEST_F(DialogEngineTest, AStopWithAHostsThreadMessageQueuedLeavesNoQuitBehind) {
  const DWORD run_thread = GetCurrentThreadId();
  {
    DialogWindowDriver driver("Driven", [&](HWND d) {
      PostThreadMessageW(run_thread, WM_NULL, 0, 0);
      Peek(dll_.host.bds).bds->error.cancel_flag = 1;
      SendMessageW(GetDlgItem(d, 101), BM_CLICK, 0, 0);
    });
    Run(std::string(kDefinition) + "answer = Dialog(\"D\")\n");
    EXPECT_TRUE(driver.Wait());
  }
  MSG quit;
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "a quit message was left";

  DialogWindowDriver driver("Driven", [](HWND d) { SendMessageW(GetDlgItem(d, 101), BM_CLICK, 0, 0); });
  EXPECT_EQ(Run(std::string(kDefinition) + "answer = Dialog(\"D\")\n"), 0u);
  EXPECT_TRUE(driver.Wait()) << "the next dialog was shown";
  EXPECT_EQ(Var("answer"), "4");
}

// Forcing dialogs ("#32770") made once a Dialog() window's creation began.
bool g_dialog_window_begun = false;
int g_forcing_after_creation = 0;
LRESULT CALLBACK WatchCreation(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    wchar_t cls[32] = L"";
    GetClassNameW(reinterpret_cast<HWND>(wp), cls, 32);
    if (!lstrcmpW(cls, L"kq0wcdl3")) g_dialog_window_begun = true;
    else if (!lstrcmpW(cls, L"#32770") && g_dialog_window_begun) ++g_forcing_after_creation;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// A dialog being created brings itself forward by the dialog method (none
// when the method is 0); method 5 does it through the forcing dialog, as
// the new window is not in front yet.
TEST_F(DialogEngineTest, TheNewDialogComesForwardByTheDialogMethod) {
  HHOOK hook = SetWindowsHookExW(WH_CBT, WatchCreation, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (int method : {0, 5}) {
    SCOPED_TRACE(method);
    g_dialog_window_begun = false;
    g_forcing_after_creation = 0;
    DialogWindowDriver driver("Driven", [](HWND d) { SendMessageW(GetDlgItem(d, 101), BM_CLICK, 0, 0); });
    EXPECT_EQ(Run(std::string(kDefinition) + "IntControl(62, " + std::to_string(method) +
                  ", 0, \"\", \"\")\nanswer = Dialog(\"D\")\n"),
              0u);
    EXPECT_TRUE(driver.Wait());
    EXPECT_EQ(g_forcing_after_creation, method ? 1 : 0);
  }
  UnhookWindowsHookEx(hook);
}

// The requests pass pointers into the caller's stack and read heap offsets
// back, so they reach only a Dialog() window of the caller's own instance
// on its own thread: another instance's open dialog (asked from another
// thread), a DialogBox window, the desktop and a closed dialog's handle are
// all no window, and nothing reaches them.
TEST_F(DialogEngineTest, RequestsReachOnlyTheInstancesOwnDialogs) {
  DllHost other;
  std::string error;
  ASSERT_TRUE(other.Start("dialog_other", &error)) << error;
  const std::string asks =
      "n = DialogProcOptions(h, 1005, \"ed\")\n"
      "t = DialogControlGet(h, \"ed\", 3)\n"
      "s = DialogControlSet(h, \"ed\", 3, \"changed\")\n"
      "f = DialogControlState(h, \"ed\", 2, \"\")\n";
  auto ask = [&](HWND w) {
    return other.Run("h = " + std::to_string(reinterpret_cast<intptr_t>(w)) + "\n" + asks) == 0 &&
           HostVar(other.host, "n") == "0" && HostVar(other.host, "t") == "0" && HostVar(other.host, "s") == "0" &&
           HostVar(other.host, "f") == "0";
  };
  bool dialog_refused = false;
  {
    DialogWindowDriver driver("Driven", [&](HWND d) {
      dialog_refused = ask(d);
      SendMessageW(GetDlgItem(d, 101), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(Run(std::string(kDefinition) +
                  "#DefineSubroutine Keep(h, ev, ctl, data, zero)\nkept = h\nReturn -1\n#EndSubroutine\n"
                  "DProcedure = \"Keep\"\nanswer = Dialog(\"D\")\n"),
              0u);
    EXPECT_TRUE(driver.Wait());
  }
  EXPECT_TRUE(dialog_refused) << "another instance's dialog answered";
  EXPECT_EQ(Var("name"), "before") << "its edit box was changed";
  // The closed dialog's handle, asked by its own instance.
  EXPECT_EQ(Run("h = kept\n" + asks), 0u);
  for (const char *name : {"n", "t", "s", "f"}) EXPECT_EQ(Var(name), "0") << name;
  EXPECT_TRUE(ask(GetDesktopWindow()));

  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string form = std::string(folder) + "zyl_handles_form.txt";
  HANDLE f = CreateFileA(form.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  const char picture[] = " Name: [name#        ]\r\n";
  DWORD wrote = 0;
  WriteFile(f, picture, DWORD(sizeof picture - 1), &wrote, nullptr);
  CloseHandle(f);
  bool box_refused = false;
  {
    DialogWindowDriver driver("Boxed", [&](HWND d) {
      box_refused = ask(d);
      PostMessageW(d, WM_COMMAND, IDOK, 0);
    }, 5000, L"kq9wcdlg");  // the DialogBox window's class
    Run("boxed = DialogBox(\"Boxed\", \"" + form + "\")\n");
    EXPECT_TRUE(driver.Wait());
  }
  DeleteFileA(form.c_str());
  EXPECT_TRUE(box_refused);
  other.Stop();
}

}  // namespace
