// Shortcut files written and read through the shell's link object, one COM
// initialisation around every operation.
#include "lib/files/shortcuts.h"
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/lex/keyword_ids.h"
#include "lib/files/fs_text.h"
#include "lib/files/hotkey_text.h"

namespace {

constexpr int kSearchChars = 2050;  // a shortcut's path as the search gives it
constexpr int kFieldChars = 2050;   // one field read back
const CLSID kFolderShortcut = {0x0AFACED1, 0xE828, 0x11D1, {0x91, 0x87, 0xB5, 0x32, 0xF1, 0xE9, 0x57, 0x5D}};

const char *Text(const char *p) { return p ? p : ""; }
bool IsClear(const char *p) { return !strcmp(p, "-1"); }
// A field to write: "-1" stands for nothing.
const char *FieldValue(const char *p) { return IsClear(p) ? "" : p; }

// The link object of one operation: COM initialised for it, the object and
// its file interface, and the path it saves to. All of it is given back
// when the holder goes.
class LinkObject {
 public:
  ~LinkObject() {
    if (file) file->Release();
    if (link) link->Release();
    if (com_) CoUninitialize();
  }
  // 0 ready (the file loaded when load is set), else the error that stopped it.
  int Open(const char *path, int folder, bool load) {
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide_path, MAX_PATH)) wide_path[0] = 0;
    if (FAILED(CoInitialize(nullptr))) return kMsgShortcutFunctionsCoInitializeFailed;
    com_ = true;
    if (FAILED(CoCreateInstance(folder == 1 ? kFolderShortcut : CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IShellLinkA, reinterpret_cast<void **>(&link)))) {
      link = nullptr;
      return kMsgShortcutFunctionsCoCreateInstanceFailed;
    }
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
      file = nullptr;
      return kMsgShortcutFunctionsQueryInterfaceFailed;
    }
    if (load && FAILED(file->Load(wide_path, STGM_READ))) return kMsgShortcutFunctionsErrorLoadingShortcutFile;
    return 0;
  }
  IShellLinkA *link = nullptr;
  IPersistFile *file = nullptr;
  wchar_t wide_path[MAX_PATH];

 private:
  bool com_ = false;
};

// The shortcut file of a name by the platform's search order (".LNK" the
// default extension unless it is a folder shortcut). 1 found, 0 not found
// (out then holds the name to make), -1 with an error set.
int FindShortcut(BDS *bds, const char *name, int folder, char *out) {
  DWORD n = SearchPathA(nullptr, name, folder == 1 ? nullptr : ".LNK", kSearchChars, out, nullptr);
  if (n && n < DWORD(kSearchChars)) return 1;
  if (folder == 1) {
    fs::Copy(bds, out, name, kSearchChars);
    return 0;
  }
  fs::Copy(bds, out, name, kSearchChars - 5);
  const char *dot = nullptr;
  for (const char *p = out; *p; p = fs::Next(p)) {
    if (*p == '.') dot = p;
    else if (fs::IsSlash(*p) || *p == ':') dot = nullptr;
  }
  if (!dot) {
    strcat(out, ".LNK");
    return 0;
  }
  if (lstrcmpiA(dot + 1, "LNK") != 0) {
    bds->error.err = kMsgShortcutFunctionsShortcutFilesMustHave;
    return -1;
  }
  return 0;
}

// The show command of a script's show mode, or -1 for an invalid one.
int ShowCommandOf(int32_t mode) {
  static const int kCommands[] = {0, SW_SHOWMINNOACTIVE, SW_SHOWNORMAL, SW_SHOWMAXIMIZED};
  return mode >= 0 && mode <= 3 ? kCommands[mode] : -1;
}
int ShowModeOf(int command) {
  switch (command) {
    case SW_SHOWMINNOACTIVE: return 1;
    case SW_SHOWNORMAL: return 2;
    case SW_SHOWMAXIMIZED: return 3;
    default: return 0;
  }
}

int Fail(BDS *bds, int error) {
  bds->error.err = uint16_t(error);
  return 0;
}

// The eight fields of a shortcut, TAB-separated, into the result.
int ShortcutReadInfo(BDS *bds, ExprCell *result, const char *path, int folder) {
  LinkObject object;
  if (int error = object.Open(path, folder, true)) return Fail(bds, error);
  IShellLinkA *link = object.link;
  std::string text;
  char field[kFieldChars];
  auto add = [&](bool last = false) {
    text += field;
    if (!last) text += '\t';
    field[0] = 0;
  };
  field[0] = 0;
  if (FAILED(link->GetPath(field, kFieldChars, nullptr, SLGP_RAWPATH))) field[0] = 0;
  add();
  if (FAILED(link->GetArguments(field, kFieldChars))) field[0] = 0;
  add();
  if (FAILED(link->GetWorkingDirectory(field, kFieldChars))) field[0] = 0;
  add();
  int show = 0;
  if (FAILED(link->GetShowCmd(&show))) show = 0;
  snprintf(field, sizeof field, "%d", ShowModeOf(show));
  add();
  if (FAILED(link->GetDescription(field, kFieldChars))) field[0] = 0;
  add();
  WORD hotkey = 0;
  if (FAILED(link->GetHotkey(&hotkey)) || !HotkeyToText(bds, hotkey, field, kFieldChars)) field[0] = 0;
  add();
  int icon = 0;
  if (FAILED(link->GetIconLocation(field, kFieldChars, &icon))) field[0] = 0, icon = 0;
  add();
  snprintf(field, sizeof field, "%d", icon);
  add(true);
  return SetTextResult(bds, result, text.c_str(), uint32_t(text.size()));
}

}  // namespace

int ShortcutModify(BDS *bds, const char *shortcut, const char *text1, const char *text2, const char *text3,
                   int32_t number, int32_t folder, int keyword_id) {
  if (!g_platform.new_shell) return Fail(bds, kMsgShortcutFunctionsRequireWindows95Windows);
  text1 = Text(text1), text2 = Text(text2), text3 = Text(text3);
  bool make = keyword_id == KW_SHORTCUTMAKE;
  bool extra = keyword_id == KW_SHORTCUTEXTRA;
  if (!make && !extra && keyword_id != KW_SHORTCUTEDIT) {
    ShowOrLogMessage(bds, bds->host.hwnd_owner, "Invalid case in ShortcutModify", "ZYL Internal Error",
                     MB_OK | MB_ICONSTOP);
    return Fail(bds, kMsgZYLInternalError);
  }
  char path[kSearchChars];
  int found = FindShortcut(bds, Text(shortcut), folder, path);
  if (found < 0) return 0;
  if (!found && !make) return Fail(bds, kMsgShortcutFunctionsShortcutFileNotFound);
  if (found && make) return Fail(bds, kMsgShortcutMakeShortcutFileAlreadyExists);
  uint16_t hotkey = 0;
  if (extra) {
    if (*text2 && !IsClear(text2) && !(hotkey = ParseHotkeyText(bds, text2)))
      return Fail(bds, kMsgShortcutExtraInvalidHotkey);
  } else {
    number = ShowCommandOf(number);
    if (number < 0) return Fail(bds, kMsgShortcutMakeEditInvalidShowMode);
  }
  return ShortcutWrite(bds, path, text1, text2, text3, number, hotkey, make, !extra, folder);
}

int ShortcutWrite(BDS *bds, const char *path, const char *text1, const char *text2, const char *text3,
                  int32_t number, uint16_t hotkey, int make, int path_group, int folder) {
  LinkObject object;
  if (int error = object.Open(path, folder, !make)) return Fail(bds, error);
  IShellLinkA *link = object.link;
  // The setters' own answers are not errors of the script: a target that
  // does not exist yet is still recorded.
  if (path_group) {
    if (*text1) link->SetPath(FieldValue(text1));
    if (*text2) link->SetArguments(FieldValue(text2));
    if (*text3) link->SetWorkingDirectory(FieldValue(text3));
    if (number) link->SetShowCmd(number);
  } else {
    if (*text1) link->SetDescription(FieldValue(text1));
    if (*text2) link->SetHotkey(IsClear(text2) ? 0 : hotkey);
    if (*text3) link->SetIconLocation(FieldValue(text3), number);
  }
  if (FAILED(object.file->Save(object.wide_path, TRUE))) return Fail(bds, kMsgShortcutFunctionsErrorSavingShortcutFile);
  return 1;
}

int FnShortcutInfo(BDS *bds, ExprCell *result, const char *shortcut, int32_t folder) {
  if (!g_platform.new_shell) return Fail(bds, kMsgShortcutFunctionsRequireWindows95Windows);
  char path[kSearchChars];
  DWORD n = SearchPathA(nullptr, Text(shortcut), folder == 1 ? nullptr : ".LNK", kSearchChars, path, nullptr);
  if (!n || n >= DWORD(kSearchChars)) return Fail(bds, kMsgShortcutFunctionsShortcutFileNotFound);
  return ShortcutReadInfo(bds, result, path, folder);
}
