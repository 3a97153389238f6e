// Host menu files: reading, building the menus and hotkeys, the code of a
// chosen item, the status texts and the hotkey check.
#include "host/menu_files.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "dispatch/drop_wild.h"
#include "dispatch/host_operations.h"
#include "engine/core/variables.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/exec/message_pump.h"
#include "host/encoded_script.h"
#include "host/includes.h"
#include "host/script_loader.h"
#include "lib/files/hotkey_text.h"

namespace {

constexpr size_t kMenuLineMax = 2052;
constexpr size_t kTitleMax = 38;
constexpr int kHotkeyMax = 100;
constexpr DWORD kReadPiece = 32767;
constexpr int kMenuSearchDepth = 10;

// The locks every menu export takes for its call.
class MenuLock {
 public:
  // Locks the instance and, when asked, its variable table, whose locked address stands in
  // var_table for the length of the call. If the table cannot be locked, the instance is unlocked
  // again and bds() is null, so callers need only that one test.
  MenuLock(HGLOBAL handle, bool with_table) : handle_(handle) {
    bds_ = handle ? static_cast<BDS *>(GlobalLock(handle)) : nullptr;
    if (!bds_ || !with_table) return;
    saved_table_ = bds_->vars.var_table;
    if (bds_->vars.var_table_mem) {
      auto *table = static_cast<VarEntry *>(GlobalLock(bds_->vars.var_table_mem));
      if (!table) {
        GlobalUnlock(handle_);
        bds_ = nullptr;
        return;
      }
      table_mem_ = bds_->vars.var_table_mem;
      bds_->vars.var_table = table;
    }
    bds_->heap.heap_base = bds_->heap.heap_commit;
  }
  ~MenuLock() {
    if (!bds_) return;
    if (table_mem_) {
      // The old pointer goes back before the unlock, because a moveable block may shift once it is
      // unlocked.
      bds_->vars.var_table = saved_table_;
      GlobalUnlock(table_mem_);
    }
    GlobalUnlock(handle_);
  }
  BDS *bds() const { return bds_; }

 private:
  HGLOBAL handle_;
  BDS *bds_ = nullptr;
  VarEntry *saved_table_ = nullptr;
  HGLOBAL table_mem_ = nullptr;
};

std::string Message(BDS *bds, int number) {
  char text[kScratchSlot] = "";
  LoadMyString(bds, nullptr, number, text, sizeof text);
  return text;
}

// A numbered menu message in a box with the caller's caption.
void MenuError(BDS *bds, HWND owner, int number, const char *caption) {
  char text[129] = "";
  if (!LoadMyString(bds, nullptr, number, text, sizeof text))
    snprintf(text, sizeof text, "%s%03d", Message(bds, kMsgUndefinedErrorCode).c_str(), number);
  ShowOrLogMessage(bds, owner, text, caption ? caption : "", MB_SETFOREGROUND);
}

// A menu line that breaks the grammar, shown with the message as caption.
void LineError(BDS *bds, HWND owner, const std::string &line, int caption_number) {
  ShowOrLogMessage(bds, owner, line.c_str(), Message(bds, caption_number).c_str(), MB_SETFOREGROUND);
}

// The title kinds equal their menu level; Classify and the menu walk convert between kind and
// number on the strength of this.
enum LineKind { LINE_SKIP = 0, LINE_TITLE1 = 1, LINE_TITLE4 = 4, LINE_CODE = 5 };

// The leading spaces give the level: none is a first-level title, two a third-level one, four or
// more make code. A tab after zero to three spaces also means code. Blank lines and lines whose
// first visible character is ; or ' are skipped.
LineKind Classify(const std::string &line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] == ';' || line[i] == '\'') return LINE_SKIP;
  size_t spaces = 0;
  while (spaces < line.size() && line[spaces] == ' ' && spaces < 4) ++spaces;
  if (spaces >= 4) return LINE_CODE;
  if (line[spaces] == '\t') return LINE_CODE;
  return LineKind(spaces + 1);
}

struct MenuLine {
  std::string text;
  // ParseStandardMenu cuts the chosen code out of the text with these offsets, so they must refer
  // to the same, already expanded text.
  size_t start;   // offset in the text
  LineKind kind;
};

bool StatusIsNextLine(const std::string &line);

// The lines of a menu text: split at LF and Ctrl-Z, at most 2052
// characters each (a longer one is cut, the next character skipped). The
// line after a title whose status text is a lone "^" is that status text,
// never a menu line of its own.
std::vector<MenuLine> SplitLines(const char *text) {
  std::vector<MenuLine> lines;
  const char *p = text;
  while (*p) {
    const char *start = p;
    while (*p && *p != '\n' && *p != 26 && size_t(p - start) < kMenuLineMax) ++p;
    MenuLine line{std::string(start, size_t(p - start)), size_t(start - text), LINE_SKIP};
    // A status line stays in the list as LINE_SKIP, so After() finds it by index. As it is then no
    // title, a "^" in it does not claim a third line.
    bool status_line = !lines.empty() && lines.back().kind >= LINE_TITLE1 && lines.back().kind <= LINE_TITLE4 &&
                       StatusIsNextLine(lines.back().text);
    line.kind = status_line ? LINE_SKIP : Classify(line.text);
    lines.push_back(line);
    if (*p) ++p;
  }
  return lines;
}

// Reads a menu file into a block of text: the checks of the file's time
// (load: stored; parse: compared, -1 when it changed), decoding, UTF-16,
// line breaks and includes. 1 with *block, 0 after a box, -1 changed.
int ReadMenuText(BDS *bds, HWND owner, MenuFileInfo *info, bool loading, const char *caption, HGLOBAL *block) {
  *block = nullptr;
  HANDLE file = CreateFileA(info->file_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    MenuError(bds, owner, loading ? kMsgMenuFileFileOpenErrorMaybe : kMsgMenuFileReOpenError, caption);
    return 0;
  }
  FILETIME written, local;
  // Both stay zero when the file time cannot be had; a load and a parse that both end so count as
  // unchanged.
  WORD date = 0, time = 0;
  if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local))
    FileTimeToDosDateTime(&local, &date, &time);
  if (loading) {
    info->dos_date = date;
    info->dos_time = time;
  } else if (date != info->dos_date || time != info->dos_time) {
    CloseHandle(file);
    MenuError(bds, owner, kMsgZYLProcessorMenuSWillReloaded, caption);
    return -1;
  }
  DWORD size = GetFileSize(file, nullptr);
  // The two zero bytes past the file end the text both as bytes and as UTF-16, and let text[0] be
  // read when the file is empty.
  HGLOBAL mem = size != INVALID_FILE_SIZE ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size) + 2) : nullptr;
  if (!mem) {
    CloseHandle(file);
    MenuError(bds, owner, loading ? kMsgCouldNotAllocateMenuBuildWorkarea : kMsgCouldNotAllocateMenuScanWorkarea,
              caption);
    return 0;
  }
  auto *text = static_cast<char *>(GlobalLock(mem));
  if (!text) {
    CloseHandle(file);
    GlobalFree(mem);
    MenuError(bds, owner, loading ? kMsgCouldNotLockMenuBuildWorkarea : kMsgCouldNotLockMenuScanWorkarea, caption);
    return 0;
  }
  DWORD got = 0;
  bool ok = true;
  while (ok && got < size) {
    DWORD piece = size - got < kReadPiece ? size - got : kReadPiece, read = 0;
    // A read that succeeds with fewer bytes than asked counts as an error; at an early end of file
    // the loop would otherwise go on with zero bytes each time.
    ok = ReadFile(file, text + got, piece, &read, nullptr) && read == piece;
    got += read;
  }
  CloseHandle(file);
  if (!ok) {
    GlobalUnlock(mem);
    GlobalFree(mem);
    MenuError(bds, owner, loading ? kMsgFileIOErrorReadingMenu : kMsgFileIOErrorScanningMenu, caption);
    return 0;
  }
  // For failures from here on, when the file is closed and the block is still locked. Number 0
  // frees the block without a box.
  auto fail = [&](int number) {
    GlobalUnlock(mem);
    GlobalFree(mem);
    if (number) MenuError(bds, owner, number, caption);
    return 0;
  };
  uint8_t first = uint8_t(text[0]);
  if (size && first >= 1 && first <= 3 && !DecodeScriptBuffer(bds, text, size)) return fail(0);
  // Tested after decoding, so a decoded text that begins with a byte order mark is converted as
  // well.
  if (size >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                    (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF))) {
    if (!UnicodeScriptToAnsi(bds, text, size)) return fail(kMsgErrorConvertingUnicodeBatchMenuFile);
  }
  NormalizeLineBreaks(text);
  // ExpandIncludes answers at least 1 on success, so an empty text is not given to it. The block
  // is unlocked first because expansion takes the handle and may have to enlarge the block, which
  // can move it.
  bool empty = !text[0];
  GlobalUnlock(mem);
  if (!empty) {
    // Included files are looked for beside the menu file.
    char base[MAX_PATH];
    lstrcpynA(base, info->file_name, MAX_PATH);
    if (char *slash = strrchr(base, '\\')) slash[1] = 0;
    else base[0] = 0;
    char failed[MAX_PATH] = "";
    int expanded = ExpandIncludes(bds, mem, info->file_name, base, failed, 0);
    if (expanded <= 0) {
      GlobalFree(mem);
      MenuError(bds, owner,
                expanded == -1   ? kMsgCouldNotAllocateLockWorkBuffer
                : expanded == -2 ? kMsgIncludeFilesTooDeeplyNested16
                                 : kMsgUnableAccessProcessSpecifiedIncludeFile,
                caption);
      return 0;
    }
  }
  *block = mem;
  return 1;
}

// Where a menu file named by the host is: a full name as it is; otherwise
// the host's folder first, then the current folder (never the PATH, so a
// file planted elsewhere cannot stand in for the host's own).
void LocateMenuFile(BDS *bds, MenuFileInfo *info) {
  const char *name = info->file_name;
  // A leading backslash or a colon in second place makes a full name; "sub\main.mnu" is not one
  // and is tried under the host's folder.
  bool rooted = name[0] == '\\' || (name[0] && name[1] == ':');
  if (rooted) return;
  char host[MAX_PATH];
  if (GetModuleFileNameA(bds->host.host_module, host, MAX_PATH)) {
    if (char *slash = strrchr(host, '\\')) {
      slash[1] = 0;
      std::string candidate = std::string(host) + name;
      if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) {
        lstrcpynA(info->file_name, candidate.c_str(), sizeof info->file_name);
        return;
      }
    }
  }
  // name points into info->file_name, so the full path is built in its own buffer before it
  // replaces the name. ParseStandardMenu opens the stored name, which a later change of the
  // current folder then does not affect.
  char full[MAX_PATH];
  if (GetFullPathNameA(name, MAX_PATH, full, nullptr)) lstrcpynA(info->file_name, full, sizeof info->file_name);
}

// The title text of a title line after its leading spaces, a separator or
// column mark left in place.
std::string TitleOf(const std::string &line) {
  size_t i = line.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : line.substr(i);
}

// The status text of a title line, and whether it has one (a ";").
bool StatusOf(const std::string &line, const std::string &next, std::string *status) {
  // The text after the first semicolon counts, without the blanks around it: "Open ; Opens a file
  // " gives "Opens a file". A semicolon with nothing after it answers true with an empty text.
  size_t semicolon = line.find(';');
  if (semicolon == std::string::npos) return false;
  std::string text = line.substr(semicolon + 1);
  size_t b = text.find_first_not_of(' ');
  text = b == std::string::npos ? std::string() : text.substr(b);
  size_t e = text.find_last_not_of(" \t");
  text = e == std::string::npos ? std::string() : text.substr(0, e + 1);
  if (text == "^") text = next;
  *status = text;
  return true;
}

bool StatusIsNextLine(const std::string &line) {
  std::string status;
  // With "^" handed in as the next line, the result is "^" just when the title's own status text
  // is "^".
  return StatusOf(line, "^", &status) && status == "^";
}

// The name is a percent sign, the kind, a letter for the menu and the number: item 100 of menu 0
// gets %MA100. StatusVariable builds the same names, so the two formats must change together.
void SetStatusVariable(BDS *bds, char kind, const MenuFileInfo *info, uint32_t number, const std::string &line,
                       const std::string &next) {
  char name[40];
  snprintf(name, sizeof name, "%%%c%c%u", kind, char('A' + info->menu_index), number);
  std::string status;
  if (StatusOf(line, next, &status)) {
    SetVar(bds, name, status.c_str(), 0, SETVAR_STRING);
  } else {
    // No variable is created for a line without a status text, but one left under this name is
    // emptied, or its old text would be shown for the new entry. The error code is kept as it was
    // before the lookup.
    uint16_t err = bds->error.err;
    if (lookup_var(bds, name) != kNoVar) SetVar(bds, name, "", 0, SETVAR_STRING);
    bds->error.err = err;
  }
}

enum RootKind { ROOT_POPUP = 0, ROOT_BAR = 1, ROOT_GIVEN = 2 };

// Turns closed titles into menu entries. Items take next_id one after another as they are
// appended; popups and separators take none. ParseStandardMenu repeats this count to find an
// item's code, so the two must stay in step.
struct MenuBuilder {
  BDS *bds;
  HWND owner;
  const char *caption;
  MenuFileInfo *info;
  MenuHotkeyTable *hotkeys;
  HMENU root;
  RootKind root_kind;
  uint32_t next_id, last_id;
  const std::vector<MenuLine> *lines;

  const std::string &Line(size_t i) const { return (*lines)[i].text; }
  std::string After(size_t i) const { return i + 1 < lines->size() ? Line(i + 1) : std::string(); }

  // The display text and hotkey of an item's title text.
  std::string DisplayText(const std::string &title, int level) {
    std::string display, hotkey;
    size_t i = 0;
    for (; i < title.size() && title[i] != '\\'; ++i) {
      // A trail byte can equal a backslash, so a double-byte pair is copied whole before the loop
      // tests the next character.
      bool lead = IsDBCSLeadByte(BYTE(title[i])) && i + 1 < title.size();
      display += title[i] == '\t' ? ' ' : title[i];
      if (lead) display += title[++i];
    }
    if (i < title.size()) {
      // The blanks before the backslash go: the TAB aligns the hotkey.
      size_t end = display.find_last_not_of(' ');
      display.resize(end == std::string::npos ? 0 : end + 1);
      if (!(level == 0 && root_kind != ROOT_POPUP)) display += '\t';
      for (++i; i < title.size(); ++i) {
        char c = title[i];
        if (c == ' ' || c == '\t') continue;
        hotkey += c;
        display += c == '!' ? "Alt+" : c == '+' ? "Shift+" : c == '^' ? "Ctrl+" : std::string(1, c);
      }
    }
    // Once the table is full, a hotkey is still displayed but not recorded. Append raises next_id
    // only after this call, so the entry names the item being built.
    if (!hotkey.empty() && hotkeys && hotkeys->count >= 0 && hotkeys->count < kHotkeyMax) {
      MenuHotkey &entry = hotkeys->entries[hotkeys->count++];
      entry.key = MenuHotkeyCode(hotkey.c_str());
      entry.command = uint16_t(next_id);
    }
    return display;
  }

  // Appends one entry: an item (submenu null) or a popup, at level 0..3.
  bool Append(int level, HMENU menu, HMENU submenu, size_t line) {
    if (next_id > last_id) {
      MenuError(bds, owner, kMsgTooManyMenuItemsDefinedCurrent, caption);
      return false;
    }
    std::string title = TitleOf(Line(line));
    UINT flags = 0;
    // An underscore puts a separator ahead of the entry, which is then added as usual. The mark is
    // removed before the length limit is applied.
    if (!title.empty() && title[0] == '_') {
      if (!AppendMenuA(menu, MF_SEPARATOR, 0, nullptr)) return MenuError(bds, owner, kMsgNeedBatchCodeTopLevelMenu, caption), false;
      title.erase(0, 1);
    } else if (!title.empty() && title[0] == '|') {
      if (level == 0 || root_kind != ROOT_POPUP) flags |= MF_MENUBARBREAK;
      title.erase(0, 1);
    }
    // The limit comes before the semicolon is looked for, so the 38 bytes have to hold the hotkey
    // part too. The status text is not affected, as it is read from the full line.
    if (title.size() > kTitleMax) title.resize(kTitleMax);
    size_t semicolon = title.find(';');
    if (semicolon != std::string::npos) title.resize(semicolon);
    size_t end = title.find_last_not_of(' ');
    title = end == std::string::npos ? std::string() : title.substr(0, end + 1);
    if (submenu) {
      if (!AppendMenuA(menu, MF_POPUP | flags, reinterpret_cast<UINT_PTR>(submenu), title.c_str()))
        return MenuError(bds, owner, kMsgFirstLevelPopupMenuCreationFailed, caption), false;
      SetStatusVariable(bds, 'P', info, uint32_t(reinterpret_cast<uintptr_t>(submenu)), Line(line), After(line));
      return true;
    }
    std::string display = DisplayText(title, level);
    // An item whose text begins with @ is not put in the menu but keeps its id and hotkey. Its
    // code stays reachable by key, and the ids of later items still agree with the count in
    // ParseStandardMenu.
    if (display.empty() || display[0] != '@') {
      if (!AppendMenuA(menu, MF_STRING | flags, next_id, display.c_str()))
        return MenuError(bds, owner, kMsgFirstLevelPopupMenuCreationFailed, caption), false;
    }
    SetStatusVariable(bds, 'M', info, next_id, Line(line), After(line));
    ++next_id;
    return true;
  }
};

// The grammar's transitions, shared by building and scanning: the state is
// 0 (start-up code), a title level 1..4 just read, or a code block 1..4.
struct MenuWalk {
  int title = 0;       // level of the title just read, 0 none
  int code = 0;        // level whose code is being read, 0 none
  int error = 0;       // the message of a grammar error

  // Applies one title line of level k: the pending levels that close (the
  // item of `code` and the popups above down to k) are reported through
  // close(level, is_item). Answers false on a grammar error.
  template <typename Close, typename Open>
  bool Title(int k, Close close, Open open) {
    if (!title && !code) {
      if (k != 1) return error = kMsgNeedFirstLevelMenuTitleNot, false;
    } else if (title) {
      if (title == 4) return error = kMsgNeedBatchCodeAfterFourthLevel, false;
      if (k != title + 1)
        return error = title == 1 ? kMsgNeedBatchCodeSecondLevelMenu
                       : title == 2 ? kMsgNeedBatchCodeThirdLevelMenu
                                    : kMsgNeedBatchCodeFourthLevelMenu,
               false;
      // Two titles in a row make the first one a popup, so this is the earliest point at which its
      // submenu can be created.
      if (!open(title)) return false;
    } else {
      if (k > code)
        return error = code == 1 ? kMsgNeedBatchCodeTopLevelMenu
                       : code == 2 ? kMsgNeedBatchCode1st2ndLevel
                                   : kMsgNeedBatchCode1st2nd3rd,
               false;
      // The item closes first, then the popups from the inside out. After code at level 3, a title
      // of level 1 closes item 3, popup 2 and popup 1, so a popup is filled before it is hung into
      // its parent.
      if (!close(code, true)) return false;
      for (int m = code - 1; m >= k; --m)
        if (!close(m, false)) return false;
    }
    title = k;
    code = 0;
    return true;
  }
  void Code() {
    // Further code lines of the same block find title at 0 and leave code unchanged.
    if (title) code = title;
    title = 0;
  }
};

}  // namespace

// Modifiers are added up until the first key, which ends the parse, so they must stand before it:
// "^f" gives 0x4000 + 0x46 = 0x4046. The sums have to equal those HotKeyCheck builds from key
// messages.
uint16_t MenuHotkeyCode(const char *text) {
  uint16_t code = 0;
  bool ctrl = false;
  for (const char *p = text; *p; ++p) {
    char c = char(uintptr_t(CharUpperA(reinterpret_cast<char *>(uintptr_t(uint8_t(*p))))));
    if (c == '!') {
      // This is 0x2000 for Alt plus 0x1000 for a key-down, since Alt and its key are matched
      // through the system key-down.
      code += 0x3000;
    } else if (c == '+') {
      code += 0x8000;
    } else if (c == '^') {
      code += 0x4000;
      ctrl = true;
    } else if (c == '{') {
      std::string name;
      const char *q = p + 1;
      for (; *q && *q != '}'; ++q)
        if (*q != ' ') name += char(uintptr_t(CharUpperA(reinterpret_cast<char *>(uintptr_t(uint8_t(*q))))));
      // Two or more characters in braces are looked up as a key name; an unknown name leaves only
      // the modifiers. A single one stands for itself, so "{+}" is the plus character and not
      // Shift.
      if (name.size() >= 2) {
        if (const KeyName *k = FindKeyName(name.c_str())) code += k->code;
        return code;
      }
      uint8_t key = name.empty() ? 0 : uint8_t(name[0]);
      code += key;
      if (ctrl && (key < 0x40 || key > 0x5A)) code += 0x1000;
      return code;
    } else {
      code += uint8_t(c);
      // Ctrl with a letter is matched as a character, but other keys by their key-down, which
      // carries 0x1000: "^1" gives 0x4000 + 0x31 + 0x1000 = 0x5031.
      if (ctrl && (uint8_t(c) < 0x40 || uint8_t(c) > 0x5A)) code += 0x1000;
      return code;
    }
  }
  return code;
}

extern "C" HMENU LoadStandardMenu(HGLOBAL bds_handle, HWND owner, uint32_t first_id, uint32_t last_id,
                                  MenuFileInfo *info, const char *caption, MenuHotkeyTable *hotkeys,
                                  uintptr_t root_arg) {
  MenuLock lock(bds_handle, true);
  BDS *bds = lock.bds();
  if (!bds || !info) return nullptr;
  first_id &= 0xFFFF;
  last_id &= 0xFFFF;
  uint16_t saved_err = bds->error.err;
  // Menus share one hotkey table: menu 0 empties it and the others add to it, so menu 0 has to be
  // loaded first.
  if (info->menu_index == 0 && hotkeys) hotkeys->count = 0;
  info->last_id = 0;
  LocateMenuFile(bds, info);
  HGLOBAL block = nullptr;
  if (ReadMenuText(bds, owner, info, true, caption, &block) != 1) return nullptr;
  // 0 asks for a new popup and 1 for a new bar; any other value is the handle of a menu to add to.
  RootKind kind = root_arg == 0 ? ROOT_POPUP : root_arg == 1 ? ROOT_BAR : ROOT_GIVEN;
  HMENU root = kind == ROOT_POPUP ? CreatePopupMenu() : kind == ROOT_BAR ? CreateMenu()
                                                                         : reinterpret_cast<HMENU>(root_arg);
  if (!root) {
    GlobalFree(block);
    MenuError(bds, owner, kMsgCouldNotCreateMenuBar, caption);
    return nullptr;
  }
  // Has to run before the builder sets its status variables, whose names begin with a percent sign
  // too.
  FnDropWild(bds, "%*");
  auto *text = static_cast<const char *>(GlobalLock(block));
  std::vector<MenuLine> lines = SplitLines(text ? text : "");
  if (text) GlobalUnlock(block);

  MenuBuilder b{bds, owner, caption, info, hotkeys, root, kind, first_id, last_id, &lines};
  HMENU popups[5] = {};       // popups[k]: the popup of the pending title of level k (1..3)
  size_t pending[5] = {};     // pending[k]: the line of the pending title of level k
  auto parent = [&](int level) { return level == 1 ? root : popups[level - 1]; };
  // Levels count from 1 in the walk and from 0 in Append. The title line comes from pending,
  // because whether a title is an item or a popup is known only from the lines after it.
  auto close = [&](int level, bool item) {
    return b.Append(level - 1, parent(level), item ? nullptr : popups[level], pending[level]);
  };
  auto open = [&](int level) {
    popups[level] = CreatePopupMenu();
    if (popups[level]) return true;
    MenuError(bds, owner,
              level == 1 ? kMsgFirstLevelPopupMenuCreationFailed
              : level == 2 ? kMsgSecondLevelPopupMenuCreationFailed
                           : kMsgThirdLevelPopupMenuCreationFailed,
              caption);
    return false;
  };
  MenuWalk walk;
  bool failed = false, any_line = false;
  size_t bad = 0;
  for (size_t i = 0; i < lines.size() && !failed; ++i) {
    LineKind k = lines[i].kind;
    if (k == LINE_SKIP) continue;
    any_line = true;
    if (k == LINE_CODE) {
      walk.Code();
      continue;
    }
    int level = int(k);
    if (!walk.Title(level, close, open)) {
      failed = true;
      bad = i;
      break;
    }
    // Set only after Title, whose close calls still need the earlier title line of this level.
    pending[level] = i;
  }
  if (!failed) {
    // The end of the text closes whatever is still open, innermost first; a last title without
    // code becomes an item.
    int deepest = walk.code ? walk.code : walk.title;
    bad = lines.empty() ? 0 : lines.size() - 1;
    if (deepest) {
      failed = !close(deepest, true);
      for (int m = deepest - 1; m >= 1 && !failed; --m) failed = !close(m, false);
    } else if (any_line) {
      // A menu with start-up code but no title gets one blank entry, which takes the first id.
      MenuLine empty{"", 0, LINE_TITLE1};
      lines.push_back(empty);
      failed = !b.Append(0, root, nullptr, lines.size() - 1);
    }
  } else if (walk.error) {
    // The message the grammar names, then the line in the box of 502.
    MenuError(bds, owner, walk.error, caption);
  }
  if (failed) LineError(bds, owner, bad < lines.size() ? lines[bad].text : std::string(),
                        kMsgUnexpectedMenuLineCheckProperIndentation);
  GlobalFree(block);
  // The last id given out, or first_id - 1 when no item was added. It is set after a build that
  // stopped early too, and root then holds the entries added so far.
  info->last_id = uint16_t(b.next_id - 1);
  bds->error.err = saved_err;
  return root;
}

// Returns a block with just the code of one item or, with startup, the code before the first
// title; the caller then owns the block. The handle -1 says that the file changed since it was
// loaded, null that there is nothing to run.
extern "C" HGLOBAL ParseStandardMenu(HGLOBAL bds_handle, HWND owner, uint32_t wanted_id, int32_t startup,
                                     uint32_t first_id, uint32_t, MenuFileInfo *info, const char *caption) {
  MenuLock lock(bds_handle, true);
  BDS *bds = lock.bds();
  if (!bds || !info) return nullptr;
  wanted_id &= 0xFFFF;
  first_id &= 0xFFFF;
  uint16_t saved_err = bds->error.err;
  // A missing file is passed over quietly at start-up, where ReadMenuText would show a box.
  if (startup && GetFileAttributesA(info->file_name) == INVALID_FILE_ATTRIBUTES) return nullptr;
  HGLOBAL block = nullptr;
  int read = ReadMenuText(bds, owner, info, false, caption, &block);
  if (read == -1) return reinterpret_cast<HGLOBAL>(intptr_t(-1));
  if (read != 1) return nullptr;
  auto *text = static_cast<char *>(GlobalLock(block));
  std::vector<MenuLine> lines = SplitLines(text ? text : "");
  size_t code_start = std::string::npos, code_end = std::string::npos;
  bool bad = lines.empty();
  size_t bad_line = 0;
  if (startup) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == LINE_SKIP) continue;
      if (lines[i].kind != LINE_CODE) {
        // Start-up code ends at the first title, which must be of level 1. When a title comes
        // first there is no such code, and null is returned without a box.
        if (code_start != std::string::npos) {
          code_end = lines[i].start;
          if (lines[i].kind != LINE_TITLE1) bad = true, bad_line = i;
        }
        break;
      }
      if (code_start == std::string::npos) code_start = lines[i].start;
    }
    if (code_start == std::string::npos && !bad) {
      GlobalUnlock(block);
      GlobalFree(block);
      return nullptr;
    }
  } else if (!bad) {
    MenuWalk walk;
    uint32_t next_id = first_id;
    // Nothing is built here; the walk only checks the grammar and tells items from popups.
    auto none = [](int, bool) { return true; };
    auto open = [](int) { return true; };
    bool in_wanted = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      LineKind k = lines[i].kind;
      if (k == LINE_SKIP) continue;
      if (k == LINE_CODE) {
        if (walk.title) {
          // A title directly followed by code is an item.
          in_wanted = next_id == wanted_id;
          if (in_wanted) code_start = lines[i].start;
          ++next_id;
        }
        walk.Code();
        continue;
      }
      // The code runs up to the next title, so blank and comment lines in between stay part of it.
      if (in_wanted) {
        code_end = lines[i].start;
        break;
      }
      if (!walk.Title(int(k), none, open)) {
        bad = true;
        bad_line = i;
        break;
      }
    }
    if (code_start == std::string::npos) bad = true;
  }
  if (bad) {
    GlobalUnlock(block);
    GlobalFree(block);
    LineError(bds, owner, bad_line < lines.size() ? lines[bad_line].text : std::string(),
              kMsgMenuFileEndedUnexpectedlyMenuInvalid);
    bds->error.err = saved_err;
    return nullptr;
  }
  // text is not null here: a failed lock leaves no lines, and that has already set bad.
  size_t length = strlen(text);
  if (code_end == std::string::npos || code_end > length) code_end = length;
  // The code moves to the front of its own block; the ranges can overlap, which memcpy would not
  // allow.
  memmove(text, text + code_start, code_end - code_start);
  text[code_end - code_start] = 0;
  GlobalUnlock(block);
  FnParseData(bds, "");
  bds->error.err = saved_err;
  return block;
}

namespace {

// The text of the entry whose submenu is `popup`, searched depth first.
bool FindPopupText(HMENU menu, HMENU popup, char *out, int size, int depth) {
  if (!menu || depth > kMenuSearchDepth) return false;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (!sub) continue;
    // Read by position, since the index is what the search has at hand. The popup counts as found
    // even when its text is empty.
    if (sub == popup) return GetMenuStringA(menu, UINT(i), out, size, MF_BYPOSITION) >= 0;
    if (FindPopupText(sub, popup, out, size, depth + 1)) return true;
  }
  return false;
}

// An entry's own text: cut at its TAB, in quotes, with " menu item" or
// " popup menu" after it, without its ampersands.
void OwnText(BDS *bds, HMENU menu, UINT id, HMENU popup, char *buffer, uint32_t size) {
  char text[kScratchSlot] = "";
  if (popup) FindPopupText(menu, popup, text, sizeof text, 0);
  else GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
  std::string t = text;
  size_t tab = t.find('\t');
  if (tab != std::string::npos) t.resize(tab);
  size_t end = t.find_last_not_of(' ');
  t = end == std::string::npos ? std::string() : t.substr(0, end + 1);
  std::string suffix = Message(bds, popup ? kMsgPopupMenu : kMsgMenuItem);
  if (!suffix.empty() && suffix[0] != ' ') suffix = " " + suffix;
  std::string quoted = "\"" + t + "\"" + suffix, result;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (IsDBCSLeadByte(BYTE(quoted[i])) && i + 1 < quoted.size()) {
      result += quoted[i];
      result += quoted[++i];
    } else if (quoted[i] != '&') {
      result += quoted[i];
    }
  }
  lstrcpynA(buffer, result.c_str(), int(size));
}

bool StatusVariable(BDS *bds, char kind, const MenuFileInfo *info, uint32_t number, char *buffer, uint32_t size) {
  char name[40];
  snprintf(name, sizeof name, "%%%c%c%u", kind, char('A' + (info ? info->menu_index : 0)), number);
  // The error code is put back, so looking for a variable that may not exist leaves no trace in
  // the script's error state.
  uint16_t err = bds->error.err;
  int got = GetVarAsString(bds, name, buffer, int(size));
  bds->error.err = err;
  return got != 0;
}

}  // namespace

// Fills buffer with the text for a WM_MENUSELECT message. The answer is -1 without an instance, 0
// for nothing to show, 1 for a status or message text or an item in the id range, 2 for a system
// menu entry's own text, 3 for a popup's own text, 4 for an item outside the range and 5 for a
// zero id.
extern "C" int32_t MenuSelectProcessing(HGLOBAL bds_handle, HWND owner, WPARAM wparam, LPARAM lparam,
                                        uint32_t first_id, uint32_t last_id, char *buffer, uint32_t size,
                                        MenuFileInfo *info, int32_t use_given_menu) {
  MenuLock lock(bds_handle, true);
  BDS *bds = lock.bds();
  if (!bds) return -1;
  size &= 0xFFFF;
  if (!buffer || !size) return 0;
  buffer[0] = 0;
  UINT id = LOWORD(wparam), flags = HIWORD(wparam);
  HMENU given = reinterpret_cast<HMENU>(lparam);
  // Windows sends flags of 0xFFFF when a menu is closed.
  if (flags == 0xFFFF && id == 0) return 0;
  HMENU window_menu = use_given_menu ? given : GetMenu(owner);
  if (flags & MF_SYSMENU) {
    HMENU system = use_given_menu ? given : GetSystemMenu(owner, FALSE);
    if (flags & MF_POPUP) {
      OwnText(bds, system, 0, given, buffer, size);
      return 2;
    }
    if (id == 0) return 5;
    char text[200] = "";
    // Bits 4 to 8 of the system command choose the message: SC_CLOSE, 0xF060, gives 700 + 6 = 706.
    if (LoadMyString(bds, nullptr, 700 + int((id >> 4) & 31), text, sizeof text)) {
      lstrcpynA(buffer, text, int(size));
      return 1;
    }
    OwnText(bds, system, id, nullptr, buffer, size);
    return 2;
  }
  if (flags & MF_POPUP) {
    if (StatusVariable(bds, 'P', info, id, buffer, size)) return 1;
    OwnText(bds, window_menu, 0, given, buffer, size);
    return 3;
  }
  if (id >= (first_id & 0xFFFF) && id <= (last_id & 0xFFFF)) {
    if (!StatusVariable(bds, 'M', info, id, buffer, size)) OwnText(bds, window_menu, id, nullptr, buffer, size);
    return 1;
  }
  if (id == 0) return 5;
  OwnText(bds, window_menu, id, nullptr, buffer, size);
  return 4;
}

namespace {

// Takes the state as of the last message read or the present one, so a key released before its
// message is handled still counts.
bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) || (GetAsyncKeyState(key) & 0x8000); }

}  // namespace

extern "C" int32_t HotKeyCheck(HGLOBAL bds_handle, HWND window, UINT message, WPARAM wparam,
                               MenuHotkeyTable *hotkeys) {
  // Locked by hand instead of through MenuLock: the variable table is not needed, and the lock has
  // to end before the command is posted.
  auto *bds = bds_handle ? static_cast<BDS *>(GlobalLock(bds_handle)) : nullptr;
  if (!bds) return 0;
  uint16_t code;
  // A host forwards the system key-downs too: Alt and its key arrive that way.
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    if (wparam == VK_SHIFT || wparam == VK_CONTROL || wparam == VK_MENU) {
      GlobalUnlock(bds_handle);
      return 0;
    }
    // 0x1000 sets key-downs apart from characters. Alt+F comes to 0x1000 + 0x46 + 0x2000 = 0x3046,
    // which is what MenuHotkeyCode makes of "!f".
    code = uint16_t(0x1000 + (wparam & 0xFF));
  } else {
    uint8_t c = uint8_t(wparam);
    // Ctrl+F arrives as character 6; 6 + 64 = 0x46 gives the letter back, and 0x4000 for Ctrl
    // makes it 0x4046.
    if (KeyDown(VK_CONTROL) && c >= 1 && c <= 26) c = uint8_t(c + 64);
    code = uint8_t(uintptr_t(CharUpperA(reinterpret_cast<char *>(uintptr_t(c)))));
  }
  if (KeyDown(VK_SHIFT)) code += 0x8000;
  if (KeyDown(VK_CONTROL)) code += 0x4000;
  if (KeyDown(VK_MENU)) code += 0x2000;
  int command = -1;
  if (hotkeys)
    for (int i = 0; i < hotkeys->count && i < kHotkeyMax; ++i)
      if (hotkeys->entries[i].key == code) {
        // The first match wins, so of two items with the same hotkey the one recorded earlier is
        // run.
        command = hotkeys->entries[i].command;
        break;
      }
  // Copied while the instance is locked, as bds must not be used after the unlock.
  uint32_t delay = bds->settings.post_command_delay;
  GlobalUnlock(bds_handle);
  if (command < 0) return 0;
  if (IsWindowEnabled(window) && PostMessageA(window, WM_COMMAND, WPARAM(command), 0) && delay) {
    // The wait pumps messages; it needs the instance again.
    if (auto *again = static_cast<BDS *>(GlobalLock(bds_handle))) {
      DelayWithMessages(again, delay);
      GlobalUnlock(bds_handle);
    }
  }
  // A matched hotkey answers 1 even when the window is disabled and no command was posted.
  return 1;
}
