// Host menu files: a text of indented titles whose deeper-indented lines are
// the code each item runs. The processor builds the host's menus and hotkey
// table from it, gives back the code of a chosen item, the status texts of
// menu selections, and turns the host's key messages into menu commands.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

#pragma pack(push, 2)
// The host's record of one menu file.
struct MenuFileInfo {
  uint16_t dos_date;     // last write of the file, set by LoadStandardMenu
  uint16_t dos_time;
  char file_name[280];   // replaced by the full name of the file opened
  uint16_t last_id;      // last command id given out (first id - 1 for none)
  uint16_t menu_index;   // 0 for the first menu; letter "A" + index in the status variables
};

// The host's hotkey table.
struct MenuHotkey {
  uint16_t key;          // upper-case character or virtual key (0x1000), Alt 0x2000, Ctrl 0x4000, Shift 0x8000
  uint16_t command;
};
struct MenuHotkeyTable {
  uint8_t host_words[16];
  int32_t count;         // 0..100
  MenuHotkey entries[100];
};
#pragma pack(pop)
static_assert(sizeof(MenuFileInfo) == 288 && offsetof(MenuFileInfo, file_name) == 4 &&
              offsetof(MenuFileInfo, last_id) == 284 && offsetof(MenuFileInfo, menu_index) == 286,
              "MenuFileInfo layout");
static_assert(sizeof(MenuHotkeyTable) == 420 && offsetof(MenuHotkeyTable, count) == 16 &&
              offsetof(MenuHotkeyTable, entries) == 20,
              "MenuHotkeyTable layout");

extern "C" {
// Builds the menus of a menu file: root 0 a new popup, 1 a new menu bar,
// else the menu the top-level entries are appended to. Answers the root
// menu (with what was built before a grammar error), or 0.
HMENU LoadStandardMenu(HGLOBAL bds_handle, HWND owner, uint32_t first_id, uint32_t last_id, MenuFileInfo *info,
                       const char *caption, MenuHotkeyTable *hotkeys, uintptr_t root);
// The code of item wanted_id (or the start-up code) in a new moveable block
// the caller owns; 0 when there is nothing to run or an error was shown; -1
// when the file changed since it was loaded.
HGLOBAL ParseStandardMenu(HGLOBAL bds_handle, HWND owner, uint32_t wanted_id, int32_t startup, uint32_t first_id,
                          uint32_t unused, MenuFileInfo *info, const char *caption);
// The status text of a menu selection (WM_MENUSELECT's wParam and lParam)
// into buffer: -1 to 5 by what was selected.
int32_t MenuSelectProcessing(HGLOBAL bds_handle, HWND owner, WPARAM wparam, LPARAM lparam, uint32_t first_id,
                             uint32_t last_id, char *buffer, uint32_t size, MenuFileInfo *info,
                             int32_t use_given_menu);
// Posts the command of the hotkey a key message makes: 1 when one matched.
int32_t HotKeyCheck(HGLOBAL bds_handle, HWND window, UINT message, WPARAM wparam, MenuHotkeyTable *hotkeys);
}

// The key code of a menu hotkey text ("!x", "+{F1}", "^1"), 0 for no key.
uint16_t MenuHotkeyCode(const char *hotkey_text);
