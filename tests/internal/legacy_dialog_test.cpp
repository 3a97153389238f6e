// The old-format Dialog() engine driven as a user's automation would: a
// watcher thread finds the dialog by its caption, works its controls and
// presses a button while the test thread runs the dialog's loop; the
// variables stored are then checked.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include "engine/core/process_state.h"
#include "engine/core/variables.h"
#include "engine/errors/message_ids.h"
#include "tests/support/test_instance.h"
#include "ui/legacy_dialog.h"

namespace {

// Finds the top-level window titled `title` (at most 5 s), hands it to the
// steps, and cancels it when it is still open 3 s later.
class DialogDriver {
 public:
  DialogDriver(const std::string &title, std::function<void(HWND)> steps) : title_(title), steps_(std::move(steps)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~DialogDriver() { Wait(); }
  bool Wait() {
    if (thread_) {
      WaitForSingleObject(thread_, 10000);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return found_;
  }

 private:
  static DWORD WINAPI Run(LPVOID p) {
    auto *self = static_cast<DialogDriver *>(p);
    HWND w = nullptr;
    for (DWORD start = GetTickCount(); !w && GetTickCount() - start < 5000; Sleep(10)) {
      w = FindWindowA(nullptr, self->title_.c_str());
      if (w && !IsWindowVisible(w)) w = nullptr;
    }
    if (!w) return 0;
    self->found_ = true;
    self->steps_(w);
    for (DWORD start = GetTickCount(); IsWindow(w) && GetTickCount() - start < 3000;) Sleep(10);
    if (IsWindow(w)) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  std::string title_;
  std::function<void(HWND)> steps_;
  HANDLE thread_ = nullptr;
  bool found_ = false;
};

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
void Type(HWND dialog, int id, const char *text) { SetDlgItemTextA(dialog, id, text); }
std::string TextOf(HWND dialog, int id) {
  char text[512] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}
std::string Entry(HWND list, int index) {
  char text[512] = "";
  SendMessageA(list, LB_GETTEXT, index, LPARAM(text));
  return text;
}
// Selects a list entry and tells the dialog, as a click does.
void Pick(HWND dialog, int id, const char *entry) {
  HWND list = GetDlgItem(dialog, id);
  LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(entry));
  SendMessageA(list, LB_SETCURSEL, WPARAM(at), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), LPARAM(list));
}

class LegacyDialogTest : public ::testing::Test {
 protected:
  LegacyDialogTest() : inst_(Options()) {}
  static TestInstanceOptions Options() {
    TestInstanceOptions o;
    o.var_capacity = 256;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    DetectPlatform();
    WNDCLASSA wc{};
    if (!GetClassInfoA(ModuleInstance(), "kq0wcdl2", &wc)) {
      wc.lpfnWndProc = MyDialogWndProc2;
      wc.cbWndExtra = 38;
      wc.hInstance = ModuleInstance();
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = "kq0wcdl2";
      ASSERT_TRUE(RegisterClassA(&wc));
    }
    bds()->settings.dialog_setting_4 = 1;   // a file list needs a file
    bds()->settings.dialog_setting_33 = 1;  // item boxes take several items
    bds()->settings.dialog_setting_49b = 1;
    bds()->settings.fg_method_dialog = -1;
    GetCurrentDirectoryA(MAX_PATH, saved_dir_);
  }
  void TearDown() override { SetCurrentDirectoryA(saved_dir_); }
  BDS *bds() { return inst_.bds(); }
  void Set(const std::string &name, const std::string &text) {
    SetVar(bds(), name.c_str(), text.c_str(), 0, SETVAR_STRING);
  }
  std::string Get(const std::string &name) {
    char text[2050] = "";
    return GetVarAsString(bds(), name.c_str(), text, sizeof text) ? text : "<none>";
  }
  // The dialog-level variables of dialog `d`.
  // A null format or height leaves that variable out.
  void Frame(const std::string &d, const std::string &caption, int controls, const char *format = "KAVRONIX,5.0",
             const char *height = "140") {
    if (format) Set(d + "Format", format);
    Set(d + "x", "-1");
    Set(d + "y", "-1");
    Set(d + "width", "220");
    if (height) Set(d + "height", height);
    Set(d + "Caption", caption);
    Set(d + "NumControls", std::to_string(controls));
  }

  TestInstance inst_;
  char saved_dir_[MAX_PATH] = "";
};

TEST(LegacyFields, SplitsAtCommasOutsideQuotes) {
  struct Case {
    const char *definition;
    std::vector<std::string> fields;
  } cases[] = {
      {"8,4, 60 ,DEFAULT", {"8", "4", "60", "DEFAULT"}},
      {"Hello World,x", {"HelloWorld", "x"}},
      {"\"Hello World\",x", {"Hello World", "x"}},
      {"\"a,\tb\",\tc d", {"a,b", "cd"}},
      {"a,,b", {"a", "", "b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.definition);
    std::vector<std::string> got;
    char field[256];
    int position = 0;
    while (NextLegacyField(c.definition, field, sizeof field, &position)) got.push_back(field);
    EXPECT_EQ(got, c.fields);
    EXPECT_STREQ(field, "DEFAULT");  // the end reads as DEFAULT
  }
}

// Every control type but the file list in one dialog: the values typed,
// clicked and picked are stored, a push button's value is the result.
TEST_F(LegacyDialogTest, StoresEveryControlsValueAndAnswersTheButtonsValue) {
  Frame("One", "ZylLegacy One", 10, "kavronix,4.0");
  Set("One01", "8,4,100,DEFAULT,STATICTEXT,dummy,\"Hello World\"");
  Set("One02", "8,20,80,DEFAULT,EDITBOX,name,DEFAULT");
  Set("One03", "8,36,60,DEFAULT,RADIOBUTTON,col,Red,1");
  Set("One04", "70,36,60,DEFAULT,RADIOBUTTON,col,Green,2");
  Set("One05", "8,50,60,DEFAULT,CHECKBOX,flags,One,1");
  Set("One06", "70,50,60,DEFAULT,CHECKBOX,flags,Two,2");
  Set("One07", "8,64,80,DEFAULT,EDITBOX,pw_secret,\"\"");
  Set("One08", "8,78,60,40,ITEMBOX,items,\"\"");
  Set("One09", "70,78,60,40,ITEMBOX,nolist,\"\"");
  Set("One10", "140,4,60,DEFAULT,PUSHBUTTON,go,Go on,5");
  Set("name", "Ann");
  Set("items", "one\ttwo\tthree");
  std::string shown_name, static_text, button_text, missing[3];
  LONG password_style = 0;
  DialogDriver driver("ZylLegacy One", [&](HWND w) {
    static_text = TextOf(w, 100);
    shown_name = TextOf(w, 101);
    button_text = TextOf(w, 109);
    password_style = GetWindowLongA(GetDlgItem(w, 106), GWL_STYLE) & ES_PASSWORD;
    for (int i = 0; i < 3; ++i) missing[i] = Entry(GetDlgItem(w, 108), i);
    Type(w, 101, "Bob");
    Click(w, 103);
    Click(w, 104);
    Click(w, 105);
    Type(w, 106, "hidden");
    HWND items = GetDlgItem(w, 107);
    SendMessageA(items, LB_SETSEL, TRUE, SendMessageA(items, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("two")));
    SendMessageA(items, LB_SETSEL, TRUE, SendMessageA(items, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("one")));
    Click(w, 109);
  });
  EXPECT_EQ(RunLegacyDialog(bds(), "One"), 5);
  EXPECT_TRUE(driver.Wait());
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_EQ(static_text, "Hello World");
  EXPECT_EQ(shown_name, "Ann");
  EXPECT_EQ(button_text, "Goon");  // blanks outside quotes are dropped
  EXPECT_NE(password_style, 0);
  EXPECT_EQ(std::vector<std::string>(missing, missing + 3),
            (std::vector<std::string>{"Error:", "nolist", "not defined."}));
  EXPECT_EQ(Get("name"), "Bob");
  EXPECT_EQ(Get("col"), "2");
  EXPECT_EQ(Get("flags"), "3");
  EXPECT_EQ(Get("pw_secret"), "hidden");
  EXPECT_EQ(Get("items"), "one\ttwo");  // in list order
  EXPECT_EQ(Get("nolist"), "");
}

// Cancel, a push button of value 0 (256 wraps to 0), and the close box
// closing with the close value; NumControls above 101 reads 101.
TEST_F(LegacyDialogTest, CancelAndTheCloseBox) {
  Frame("Two", "ZylLegacy Two", 1);
  Set("Two01", "8,4,60,DEFAULT,PUSHBUTTON,stop,Stop,256");
  Set("kept", "old");
  {
    DialogDriver driver("ZylLegacy Two", [](HWND w) { Click(w, IDCANCEL); });
    EXPECT_EQ(RunLegacyDialog(bds(), "Two"), 0);
    EXPECT_TRUE(driver.Wait());
    EXPECT_EQ(bds()->error.err, kMsgUserRequestedCancel);
  }
  bds()->error.err = 0;

  Frame("Many", "ZylLegacy Many", 150);
  for (int n = 1; n <= 101; ++n) {
    char suffix[8];
    snprintf(suffix, sizeof suffix, n < 10 ? "%02d" : "%d", n);
    Set(std::string("Many") + suffix, "0,0,10,DEFAULT,STATICTEXT,s,x");
  }
  bds()->settings.dialog_setting_49a = 1;
  bds()->settings.dialog_setting_49b = 7;
  bool has_last = false, has_beyond = true;
  DialogDriver driver("ZylLegacy Many", [&](HWND w) {
    has_last = GetDlgItem(w, 200) != nullptr;
    has_beyond = GetDlgItem(w, 201) != nullptr;
    PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(RunLegacyDialog(bds(), "Many"), 7);
  EXPECT_TRUE(driver.Wait());
  EXPECT_EQ(bds()->error.err, 0);
  EXPECT_TRUE(has_last);
  EXPECT_FALSE(has_beyond);
}

// The definition errors: no window is left, the error stands.
TEST_F(LegacyDialogTest, DefinitionErrors) {
  struct Case {
    const char *format;
    const char *height;
    const char *definition;  // of control 01; null: none
    MessageId err;
  } cases[] = {
      {nullptr, "140", nullptr, kMsgDialogFormatVariableMissing},
      {"KAVRONIX,7.0", "140", nullptr, kMsgDialogFormatVersionNotSupported},
      {"KAVRONIX,4.0", nullptr, nullptr, kMsgDialogXYWidthHeightVariables},
      {"KAVRONIX,4.0", "140", nullptr, kMsgDialogControlDefinitionVariableMissing},
      {"KAVRONIX,4.0", "140", "1,1,1,1,BUTTON,v,t", kMsgDialogBadControlTypeDefinitionVariable},
      {"KAVRONIX,4.0", "140", "1,1,1,1", kMsgDialogBadControlTypeDefinitionVariable},
      {"KAVRONIX,4.0", "140", "1,1,1,1,RADIOBUTTON,v,t,256", kMsgDialogBadMissingValueRadioCheckbox},
      {"KAVRONIX,4.0", "140", "1,1,1,1,CHECKBOX,v,t", kMsgDialogBadMissingValueRadioCheckbox},
      {"KAVRONIX,4.0", "140", "1,1,1,1,EDITBOX,v,t,1", kMsgDialogTooManyItemsDefinitionVariable},
      {"KAVRONIX,4.0", "140", "1,1,1,1,PUSHBUTTON,v,t,1,9", kMsgDialogTooManyItemsDefinitionVariable},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string d = "Bad" + std::to_string(n++);
    SCOPED_TRACE(d);
    Frame(d, "ZylLegacy " + d, 1, c.format, c.height);
    if (c.definition) Set(d + "01", c.definition);
    bds()->error.err = 0;
    EXPECT_EQ(RunLegacyDialog(bds(), d.c_str()), 0);
    EXPECT_EQ(bds()->error.err, c.err);
    EXPECT_EQ(FindWindowA(nullptr, ("ZylLegacy " + d).c_str()), nullptr);
  }
  bds()->error.err = 0;
}

// A file list with its edit box and folder text: a typed mask lists again
// and keeps the dialog open; a file picked in the list closes it.
TEST_F(LegacyDialogTest, FileListTakesATypedMaskThenAPickedFile) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  GetLongPathNameA(temp, temp, MAX_PATH);
  const std::string base = std::string(temp) + "zyllegacy" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(base.c_str(), nullptr);
  for (const char *f : {"a.txt", "b.log"})
    CloseHandle(CreateFileA((base + "\\" + f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Frame("Files", "ZylLegacy Files", 4);
  Set("Files01", "8,4,200,DEFAULT,VARYTEXT,fl,\"\"");
  Set("Files02", "8,20,100,DEFAULT,EDITBOX,fl,\"\"");
  Set("Files03", "8,36,100,80,FILELISTBOX,fl,\"\"");
  Set("Files04", "120,36,50,DEFAULT,PUSHBUTTON,ok,DEFAULT,1");
  Set("fl", base + "\\*.*");
  bool listed_all = false, stayed = false, only_txt = false;
  std::string folder_shown, mask_shown, ok_text;
  DialogDriver driver("ZylLegacy Files", [&](HWND w) {
    HWND list = GetDlgItem(w, 102);
    listed_all = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("b.log")) != LB_ERR;
    folder_shown = TextOf(w, 100);
    ok_text = TextOf(w, IDOK);
    Type(w, 101, "*.txt");
    Click(w, IDOK);
    stayed = IsWindow(w) != 0;
    mask_shown = TextOf(w, 101);
    only_txt = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("b.log")) == LB_ERR &&
               SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("a.txt")) != LB_ERR;
    Pick(w, 102, "a.txt");
    Click(w, IDOK);
  });
  EXPECT_EQ(RunLegacyDialog(bds(), "Files"), 1);
  EXPECT_TRUE(driver.Wait());
  EXPECT_TRUE(listed_all);
  EXPECT_EQ(folder_shown, base);
  EXPECT_EQ(ok_text, "&Ok");
  EXPECT_TRUE(stayed);
  EXPECT_STRCASEEQ(mask_shown.c_str(), "*.txt");
  EXPECT_TRUE(only_txt);
  EXPECT_EQ(Get("fl"), "a.txt");
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_STREQ(cwd, base.c_str());
  // The typed name made the folder the drive's recorded directory too: it
  // is forgotten again, so that a bare "C:" in a later test does not name a
  // folder that is gone.
  SetCurrentDirectoryA(saved_dir_);
  const char drive_var[] = {'=', base[0], ':', 0};
  SetEnvironmentVariableA(drive_var, nullptr);
  for (const char *f : {"a.txt", "b.log"}) DeleteFileA((base + "\\" + f).c_str());
  RemoveDirectoryA(base.c_str());
}

}  // namespace
