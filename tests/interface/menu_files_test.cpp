// Host menu files through zyl.dll's exports: the menu tree and its ids, the
// hotkey table, the status texts, the code of an item, the grammar errors,
// a changed file, the selection texts and the hotkey check.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "host/dll_services.h"
#include "host/menu_files.h"
#include "runner/host_records.h"
#include "tests/support/test_files.h"

namespace {

// The prefix keeps this suite's files apart from those of the other tests.
std::string TempFile(const char *name) { return zyltest::TempFilePath("zyl_menu_", name); }


// Both ends are included, so the range holds 100 ids (100 to 199). The test with 101 items depends
// on that size.
constexpr uint32_t kFirst = 100, kLast = 199;

// Binary mode keeps each LF as written, so the code texts read back later can be compared byte for
// byte. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void WriteFile(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Looks the item up by position, because popups and separators have no command id to find them by.
// The buffer starts empty, so a failed lookup gives "".
std::string ItemText(HMENU menu, int position) {
  char text[200] = "";
  GetMenuStringA(menu, UINT(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

// Load fills info_ and keys_, and Code, the selection texts and the hotkey check then read them. A
// test therefore calls Load before any of these.
class MenuHost : public ::testing::Test {
 protected:
  // The log is deleted before quiet mode names it, so that Log() holds only what this test caused.
  void SetUp() override {
    char error[100];
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    log_ = TempFile("log.txt");
    DeleteFileA(log_.c_str());
    DLLServices(host_.bds, SVC_QUIET_MODE, log_.c_str(), nullptr, 1, 0);
    file_ = TempFile("menu.mnu");
  }
  void TearDown() override {
    HostStop(host_);
    DeleteFileA(log_.c_str());
    DeleteFileA(file_.c_str());
  }
  // Both records are zeroed first, so nothing of an earlier load remains; only the file name is
  // set beforehand. The caller destroys the menu that is returned.
  HMENU Load(const std::string &text, uintptr_t root = 0) {
    WriteFile(file_, text);
    memset(&info_, 0, sizeof info_);
    lstrcpynA(info_.file_name, file_.c_str(), sizeof info_.file_name);
    memset(&keys_, 0, sizeof keys_);
    return LoadStandardMenu(host_.bds, host_.window, kFirst, kLast, &info_, "Menu test", &keys_, root);
  }
  // Three answers are told apart: a null handle, the handle value -1, and a global block. The -1
  // must be sorted out before GlobalLock, as it is no real handle. The text is copied before the
  // block is freed, which is this caller's job.
  std::string Code(uint32_t id, int startup = 0) {
    HGLOBAL block = ParseStandardMenu(host_.bds, host_.window, id, startup, kFirst, 0, &info_, "Menu test");
    if (!block) return "<none>";
    if (block == reinterpret_cast<HGLOBAL>(intptr_t(-1))) return "<changed>";
    std::string text = static_cast<const char *>(GlobalLock(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return text;
  }
  std::string Variable(const char *name) {
    char text[300] = "";
    DLLServices(host_.bds, SVC_GET_VARIABLE, name, text, sizeof text, 0);
    return text;
  }
  // Messages add up over a test, so a test that checks several cases deletes the file between
  // them.
  std::string Log() { return zyltest::ReadWholeFile(log_); }

  HostInstance host_;
  MenuFileInfo info_{};
  MenuHotkeyTable keys_{};
  std::string log_, file_;
};

// Ids go to the command items in file order, hidden ones included, while a popup takes none: Run
// is 100, Edit inside the popup 101, Hidden 102 and Status 103. The indented line before the first
// title is the start-up code.
const char kMenu[] =
    "; a menu of two levels\n"
    "\tstarted = 1\n"
    "&Run \\{F5} ;Run the script\n"
    "\tx = 1\n"
    "&Edit\n"
    " Edit \\^E ;Edit the file\n"
    "\tx = 2\n"
    "\t; still its code\n"
    "\ty = 2\n"
    " _@Hidden \\!x\n"
    "    x = 3\n"
    " Status ;^\n"
    "the whole next line is the status\n"
    "\tx = 4\n";

TEST_F(MenuHost, TheTreeIdsHotkeysAndStatusTexts) {
  HMENU root = Load(kMenu);
  ASSERT_NE(root, nullptr) << Log();
  ASSERT_EQ(GetMenuItemCount(root), 2);
  EXPECT_EQ(GetMenuItemID(root, 0), kFirst);
  EXPECT_EQ(ItemText(root, 0), "&Run\t{F5}");
  HMENU edit = GetSubMenu(root, 1);
  ASSERT_NE(edit, nullptr);
  // Edit, the separator of the hidden item (which has no entry of its own), Status.
  ASSERT_EQ(GetMenuItemCount(edit), 3);
  // The ^ of the file is shown as "Ctrl+", whereas {F5} above is shown as it was written.
  EXPECT_EQ(ItemText(edit, 0), "Edit\tCtrl+E");
  EXPECT_EQ(GetMenuItemID(edit, 0), kFirst + 1);
  EXPECT_EQ(GetMenuState(edit, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
  // Status stands at position 2 but has the fourth id, because the hidden item used up 102.
  EXPECT_EQ(GetMenuItemID(edit, 2), kFirst + 3);
  EXPECT_EQ(info_.last_id, kFirst + 3);
  ASSERT_EQ(keys_.count, 3);
  // The low byte is the virtual-key code: 0x74 is VK_F5, 0x45 is E, and 0x58 is X although the
  // file has a small x. The upper byte differs between a plain key, ^ and !.
  EXPECT_EQ(keys_.entries[0].key, 0x1074);
  EXPECT_EQ(keys_.entries[0].command, kFirst);
  EXPECT_EQ(keys_.entries[1].key, 0x4045);
  EXPECT_EQ(keys_.entries[2].key, 0x3058);
  EXPECT_EQ(keys_.entries[2].command, kFirst + 2) << "a hidden item keeps its hotkey and id";
  // The variable's name ends in the item's id in decimal, so 101 is the Edit item.
  EXPECT_EQ(Variable("%MA101"), "Edit the file");
  EXPECT_EQ(Variable("%MA103"), "the whole next line is the status");
  EXPECT_EQ(Log(), "");
  DestroyMenu(root);
}

TEST_F(MenuHost, TheCodeOfAnItemAndTheStartUpCode) {
  HMENU root = Load(kMenu);
  ASSERT_NE(root, nullptr);
  // The lines come back unchanged, with their TABs and the comment, up to the next title.
  EXPECT_EQ(Code(kFirst + 1), "\tx = 2\n\t; still its code\n\ty = 2\n");
  EXPECT_EQ(Code(kFirst + 3), "\tx = 4\n");
  EXPECT_EQ(Code(0, 1), "\tstarted = 1\n");
  EXPECT_EQ(Code(kFirst + 50), "<none>") << "no item has the id";
  EXPECT_NE(Log().find("Menu file ended unexpectedly, or menu is invalid."), std::string::npos);
  // A file changed since it was loaded asks for a reload.
  HANDLE f = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME later;
  GetSystemTimeAsFileTime(&later);
  // FILETIME counts units of 100 ns, so this adds ten minutes, enough to differ from the time at
  // loading however coarse the file system's clock is.
  reinterpret_cast<ULARGE_INTEGER *>(&later)->QuadPart += 10ull * 60 * 10000000;
  SetFileTime(f, nullptr, nullptr, &later);
  // The file was opened without sharing, so it must be closed before Code can read it.
  CloseHandle(f);
  EXPECT_EQ(Code(kFirst), "<changed>");
  EXPECT_NE(Log().find("ZYL Processor menu(s) will be reloaded"), std::string::npos);
  DestroyMenu(root);
}

// Each text breaks the nesting at another depth: a level 2 title with no level 1 above it, a level
// 3 title straight under level 1, and three blanks under a level 2 title.
TEST_F(MenuHost, GrammarErrorsNameTheLine) {
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"\tx = 1\n Second\n\ty = 1\n", "Need First level menu title.  Not found."},
      {"First\n\tx = 1\n  Third\n\tx = 2\n", "Need batch code or top level menu title. Not found."},
      {"First\n Second\n   Fourth\n", "Need batch code or third level menu title. Not found."},
  };
  for (const Case &c : cases) {
    DeleteFileA(log_.c_str());
    HMENU root = Load(c.text);
    EXPECT_NE(root, nullptr) << "the menu built so far is answered";
    std::string log = Log();
    EXPECT_NE(log.find(c.message), std::string::npos) << c.text << log;
    EXPECT_NE(log.find("Unexpected menu line.  Check for proper indentation."), std::string::npos) << log;
    if (root) DestroyMenu(root);
  }
}

TEST_F(MenuHost, LineKindsByTheirIndentation) {
  // Three blanks and a TAB, and four blanks, are code; two blanks and a
  // letter are a title of level 3.
  HMENU root = Load("A\n B\n  C\n   \tx = 1\nD\n    y = 2\n");
  ASSERT_NE(root, nullptr) << Log();
  HMENU b = GetSubMenu(GetSubMenu(root, 0), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ItemText(b, 0), "C");
  // A and B are popups without ids, so C has 100 and D gets 101.
  EXPECT_EQ(GetMenuItemID(root, 1), kFirst + 1);
  EXPECT_EQ(Code(kFirst + 1), "    y = 2\n");
  DestroyMenu(root);
}

// Item0 to Item99 use up the ids 100 to 199. Item100 finds none left and is not added, but the
// menu is still returned.
TEST_F(MenuHost, TooManyItemsForTheIdRange) {
  std::string text;
  for (int i = 0; i < 101; ++i) text += "Item" + std::to_string(i) + "\n\tx = 1\n";
  HMENU root = Load(text);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(GetMenuItemCount(root), 100);
  EXPECT_NE(Log().find("Too many menu items defined for current application."), std::string::npos);
  DestroyMenu(root);
}

TEST_F(MenuHost, SelectionTexts) {
  HMENU root = Load(kMenu, 1);
  ASSERT_NE(root, nullptr);
  SetMenu(host_.window, root);
  char text[200];
  // A high word of 0xFFFF with a null menu handle is how WM_MENUSELECT reports that the menu was
  // closed.
  EXPECT_EQ(MenuSelectProcessing(host_.bds, host_.window, MAKEWPARAM(0, 0xFFFF), 0, kFirst, kLast, text,
                                 sizeof text, &info_, 0),
            0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(MenuSelectProcessing(host_.bds, host_.window, MAKEWPARAM(kFirst + 1, 0), LPARAM(root), kFirst, kLast,
                                 text, sizeof text, &info_, 0),
            1);
  EXPECT_STREQ(text, "Edit the file");
  EXPECT_EQ(MenuSelectProcessing(host_.bds, host_.window, MAKEWPARAM(kFirst, 0), LPARAM(root), kFirst, kLast, text,
                                 sizeof text, &info_, 0),
            1);
  EXPECT_STREQ(text, "Run the script");
  EXPECT_EQ(MenuSelectProcessing(host_.bds, host_.window, MAKEWPARAM(SC_CLOSE, MF_SYSMENU), 0, kFirst, kLast, text,
                                 sizeof text, &info_, 0),
            1);
  EXPECT_STREQ(text, "Close down application");
  // A popup without a status text of its own: its menu text.
  EXPECT_EQ(MenuSelectProcessing(host_.bds, host_.window, MAKEWPARAM(1, MF_POPUP), LPARAM(GetSubMenu(root, 1)),
                                 kFirst, kLast, text, sizeof text, &info_, 0),
            3);
  // With MF_POPUP the low word is a position instead of an id, here 1 for Edit in the root menu.
  // The & of the title is left out of the text.
  EXPECT_STREQ(text, "\"Edit\" popup menu");
  // Windows destroys a window's menu together with the window, so the menu is detached before the
  // test destroys it itself.
  SetMenu(host_.window, nullptr);
  DestroyMenu(root);
}

// The window the hotkeys' commands go to: the check waits with message
// pumping after a post, so the command arrives at its procedure.
WPARAM g_command = 0;
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) g_command = wparam;
  return DefWindowProcA(window, message, wparam, lparam);
}

// Answers the command that reached TargetProc, or 0 if none did; matched receives HotKeyCheck's
// own result.
WPARAM CommandOf(HGLOBAL bds, HWND target, UINT message, WPARAM key, MenuHotkeyTable *keys, int *matched) {
  g_command = 0;
  *matched = HotKeyCheck(bds, target, message, key, keys);
  MSG msg;
  // The command may already have arrived during the check, in which case the loop ends at once.
  // Otherwise it pumps for up to 20 rounds of 10 ms. Without a match there is nothing to wait for.
  for (int i = 0; i < 20 && !g_command && *matched; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (!g_command) Sleep(10);
  }
  return g_command;
}

TEST_F(MenuHost, HotkeysPostTheirCommand) {
  HMENU root = Load(kMenu);
  ASSERT_NE(root, nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZylMenuTestTarget";
  RegisterClassA(&wc);
  HWND target = CreateWindowA("ZylMenuTestTarget", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(target, nullptr);
  BYTE keys[256] = {};
  int matched = 0;
  // Modifiers are simulated through this thread's key table, where 0x80 marks a key as held down.
  // It starts cleared so that keys really held do not count.
  SetKeyboardState(keys);
  EXPECT_EQ(CommandOf(host_.bds, target, WM_KEYDOWN, VK_F5, &keys_, &matched), WPARAM(kFirst));
  EXPECT_EQ(matched, 1);
  CommandOf(host_.bds, target, WM_KEYDOWN, VK_CONTROL, &keys_, &matched);
  EXPECT_EQ(matched, 0) << "a modifier alone";
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  // Control characters number the letters from A = 1, so E is 5, and the match is the entry
  // 0x4045.
  EXPECT_EQ(CommandOf(host_.bds, target, WM_CHAR, 5, &keys_, &matched), WPARAM(kFirst + 1))
      << "Ctrl+E arrives as character 5";
  // Ctrl is released first, so that the next key is checked with Alt alone.
  keys[VK_CONTROL] = 0;
  keys[VK_MENU] = 0x80;
  SetKeyboardState(keys);
  // Alt and a key come as a system key-down.
  EXPECT_EQ(CommandOf(host_.bds, target, WM_SYSKEYDOWN, 'X', &keys_, &matched), WPARAM(kFirst + 2));
  memset(keys, 0, sizeof keys);
  SetKeyboardState(keys);
  CommandOf(host_.bds, target, WM_CHAR, 'q', &keys_, &matched);
  EXPECT_EQ(matched, 0);
  DestroyWindow(target);
  DestroyMenu(root);
}

}  // namespace
