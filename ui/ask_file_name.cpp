// AskFileName over the classic common dialogs and the shell's item dialogs.
// A multiple selection has a buffer larger than its file-name box can fill;
// one that still does not fit is shown again with a buffer of the size the
// dialog asked for; the joined paths are gathered in a text that grows with
// them, so no number or length of chosen names can overrun it.
#include "ui/ask_file_name.h"
#include <commdlg.h>
#include <algorithm>
#include <string>
#include <vector>
#include "com/shell_file_dialog.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/message_ids.h"
#include "lib/files/directories.h"
#include "lib/files/file_names.h"
#include "lib/files/file_paths.h"
#include "lib/files/fs_text.h"
#include "lib/system/system_services.h"
#include "ui/common_dialog_calls.h"

namespace {

constexpr int kFilterChars = 2050, kFolderChars = 260, kFileChars = 2049, kTitleChars = 1281;
// A multiple selection's answer buffer: more than the file-name box can hold
// with its folder. Some platforms' dialogs write the whole selection without
// checking the size they were told.
constexpr int kSeveralChars = 32768;
constexpr size_t kLargestAnswer = 1 << 20;  // units: the most a re-shown dialog is offered
constexpr DWORD kRecordSize = 76;           // the record without the places bar
constexpr DWORD kDialogFlags[] = {
    OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
    OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
    OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
        OFN_ALLOWMULTISELECT,
    OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_HIDEREADONLY,
};

// The dialog calls and file services by character width.
template <class C> struct Width;
template <> struct Width<char> {
  using Record = OPENFILENAMEA;
  static BOOL Show(BDS *b, Record *r, bool save) { return save ? GetSaveFileNameCall(b, r) : GetOpenFileNameCall(b, r); }
  static int DirChange(BDS *b, const char *p) { return FnDirChange(b, p); }
  static int Full(BDS *b, const char *n, char *o, int s) { return FullPathName(b, n, o, s); }
  static int Long(BDS *b, const char *n, char *o, int s) { return GetLongFileName(b, n, o, s); }
  static DWORD Short(const char *p, char *o, DWORD s) { return GetShortPathNameA(p, o, s); }
  static int Store(BDS *b, ExprCell *r, const char *t, size_t n) { return SetTextResult(b, r, t, uint32_t(n)); }
  static char Delim(BDS *b) { return b->settings.file_delim; }
  // The size a multiple selection needed, which the dialog leaves in the
  // buffer's first two bytes (bytes for the ANSI dialog).
  static size_t Needed(const char *file) { return *reinterpret_cast<const WORD *>(file); }
};
template <> struct Width<wchar_t> {
  using Record = OPENFILENAMEW;
  static BOOL Show(BDS *b, Record *r, bool save) {
    return save ? GetSaveFileNameCallW(b, r) : GetOpenFileNameCallW(b, r);
  }
  static int DirChange(BDS *b, const wchar_t *p) { return FnDirChangeW(b, p); }
  static int Full(BDS *b, const wchar_t *n, wchar_t *o, int s) { return FullPathNameW(b, n, o, s); }
  static int Long(BDS *b, const wchar_t *n, wchar_t *o, int s) { return GetLongFileNameW(b, n, o, s); }
  static DWORD Short(const wchar_t *p, wchar_t *o, DWORD s) { return GetShortPathNameW(p, o, s); }
  static int Store(BDS *b, ExprCell *r, const wchar_t *t, size_t n) { return SetWideResult(b, r, t, uint32_t(n)); }
  static wchar_t Delim(BDS *b) { return b->settings.file_delim_w; }
  static size_t Needed(const wchar_t *file) { return size_t(WORD(file[0])); }
};

// The number of fields of a file-type text: 1 more than its bars, not
// counting a bar that ends it; 0 for an empty text.
template <class C>
int FieldCount(const C *text) {
  if (!*text) return 0;
  int fields = 1;
  const C *last = text;
  for (const C *p = text; *p; p = fs::Next(p)) {
    if (*p == '|') ++fields;
    last = p;
  }
  return *last == '|' ? fields - 1 : fields;
}

// The filter list of the classic dialog: every bar ends a text; the buffer
// holds a spare terminator, so the list always ends with two.
template <class C>
void ToFilterList(C *text) {
  for (C *p = text; *p;) {
    C *next = fs::Next(p);
    if (*p == '|') *p = 0;
    p = next;
  }
}

// The long form of a path in place (systems without the Explorer shell
// answer short names); a path it cannot find stays as it is.
template <class C>
void MakeLong(BDS *bds, std::vector<C> *path) {
  std::vector<C> out(path->size() + kFolderChars, 0);
  uint16_t before = bds->error.err;
  if (Width<C>::Long(bds, path->data(), out.data(), int(out.size())) && out[0]) *path = out;
  bds->error.err = before;
}

// The answer of a multiple selection: one full path, or a folder followed by
// names, each ended by a zero, the list by a second zero.
template <class C>
int SeveralAnswer(BDS *bds, ExprCell *result, std::vector<C> &file, bool explorer) {
  if (!explorer) {
    // The old-style dialog separates the names by blanks.
    size_t n = fs::Len(file.data());
    for (size_t i = 0; i < n; ++i)
      if (file[i] == ' ') file[i] = 0;
  }
  const C *folder = file.data();
  const C *name = folder + fs::Len(folder) + 1;
  if (!*name) {
    std::vector<C> path(folder, folder + fs::Len(folder) + 1);
    if (!explorer) MakeLong(bds, &path);
    return Width<C>::Store(bds, result, path.data(), fs::Len(path.data()));
  }
  std::vector<C> where(folder, folder + fs::Len(folder) + 1);
  if (!explorer) {
    std::vector<C> brief(where.size() + kFolderChars, 0);
    DWORD n = Width<C>::Short(where.data(), brief.data(), DWORD(brief.size()));
    if (n && n < brief.size()) where = brief;
  }
  if (!Width<C>::DirChange(bds, where.data())) return 0;
  std::basic_string<C> joined;
  std::vector<C> full(file.size() + kFolderChars, 0);
  for (; *name; name += fs::Len(name) + 1) {
    full[0] = 0;
    Width<C>::Full(bds, name, full.data(), int(full.size()));
    std::vector<C> path(full.data(), full.data() + fs::Len(full.data()) + 1);
    if (!path[0]) path.assign(name, name + fs::Len(name) + 1);
    else if (!explorer) MakeLong(bds, &path);
    if (!joined.empty()) joined += Width<C>::Delim(bds);
    joined += path.data();
  }
  return Width<C>::Store(bds, result, joined.c_str(), joined.size());
}

template <class C>
int AskFileNameT(BDS *bds, ExprCell *result, const C *title, const C *folder, const C *types, const C *name,
                 int32_t flag) {
  constexpr bool kWide = sizeof(C) == 2;
  bool shell = false;
  if (kWide && flag >= kAskFileShellFirst && flag <= kAskFileShellLast) {
    if (g_platform.vista_up) shell = true;
    else flag -= kAskFileShellFirst;
  }
  if (!shell && (flag < kAskFileSave || flag > kAskFileSaveNoPrompt)) {
    bds->error.err = kMsgAskFileNameInvalidFlag;
    return 0;
  }
  bool several = flag == kAskFileOpenSeveral, explorer = g_platform.new_shell;
  // One unit more than each copy takes: the filter list's second terminator.
  std::vector<C> filter(kFilterChars + 1, 0), start(kFolderChars, 0), caption(kTitleChars, 0);
  std::vector<C> file(several ? kSeveralChars : kFileChars, 0);
  fs::Copy(bds, filter.data(), types, kFilterChars);
  fs::Copy(bds, start.data(), folder, kFolderChars);
  fs::Copy(bds, file.data(), name, kFileChars);
  fs::Copy(bds, caption.data(), title, kTitleChars);
  if (!start[0]) {
    DWORD n = fs::CurDir(kFolderChars, start.data());
    if (n >= DWORD(kFolderChars)) start[0] = 0;
  }
  fs::DropTrailingSlash(start.data(), 3);
  if (several && !explorer) {
    std::vector<C> brief(kFolderChars, 0);
    DWORD n = Width<C>::Short(start.data(), brief.data(), kFolderChars);
    if (n && n < DWORD(kFolderChars)) start = brief;
  }
  int fields = FieldCount(filter.data());
  if (fields % 2) {
    bds->error.err = kMsgAskFileNameFiletypesInvalid;
    return 0;
  }

  if (shell) {
    if constexpr (kWide) {
      ForceForeground(bds, bds->host.hwnd_host, 0);
      int unblock = SetInputBlocking(bds, 1);
      ShowShellFileDialog(bds, caption.data(), start.data(), filter.data(), fields, file.data(), flag, result);
      if (unblock != -1) SetInputBlocking(bds, unblock);
    }
    return bds->error.err == 0;
  }

  ToFilterList(filter.data());
  typename Width<C>::Record record{};
  record.lStructSize = kRecordSize;
  record.hwndOwner = bds->host.hwnd_owner;
  record.lpstrFilter = filter.data();
  record.nFilterIndex = 1;
  record.lpstrFile = file.data();
  record.nMaxFile = DWORD(file.size() - 1);
  record.lpstrInitialDir = start.data();
  record.lpstrTitle = caption.data();
  record.lpfnHook = AskFileNameHookProc;
  record.Flags = kDialogFlags[flag] | (explorer ? OFN_EXPLORER : 0);
  bool save = flag == kAskFileSave || flag == kAskFileSaveNoPrompt;
  bool by_error = kWide && g_platform.vista_up;

  ForceForeground(bds, bds->host.hwnd_host, 0);
  int unblock = SetInputBlocking(bds, 1);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemQuestion", 99);
  BOOL chosen = FALSE;
  DWORD error = 0;
  for (;;) {
    chosen = Width<C>::Show(bds, &record, save);
    error = chosen ? 0 : CommDlgExtendedError();
    // Too small a buffer shows the dialog again (a multiple selection, and
    // every wide dialog from Vista on); any other end is the answer.
    if (chosen || error != FNERR_BUFFERTOOSMALL || !(several || by_error)) break;
    size_t needed = Width<C>::Needed(file.data()) + 2;
    size_t size = std::min(std::max(needed, file.size() * 2), kLargestAnswer);
    file.assign(std::max(size, file.size()), 0);
    fs::Copy(bds, file.data(), name, kFileChars);
    record.lpstrFile = file.data();
    record.nMaxFile = DWORD(file.size() - 1);
  }
  if (unblock != -1) SetInputBlocking(bds, unblock);
  if (!chosen) {
    bds->error.err = error ? kMsgAskFileNameDialogBoxCreationError : kMsgUserRequestedCancel;
    return 0;
  }
  if (several) return SeveralAnswer(bds, result, file, explorer);
  return Width<C>::Store(bds, result, file.data(), fs::Len(file.data()));
}

}  // namespace

UINT_PTR CALLBACK AskFileNameHookProc(HWND hook, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR *>(lparam)->code == CDN_INITDONE) {
    CenterWindow(GetParent(hook));
    return 0;
  }
  if (message == WM_INITDIALOG && !g_platform.new_shell) {
    CenterWindow(hook);
    return TRUE;
  }
  return 0;
}

int FnAskFileName(BDS *bds, ExprCell *result, const char *title, const char *folder, const char *types,
                  const char *name, int32_t flag) {
  return AskFileNameT(bds, result, title, folder, types, name, flag);
}

int FnAskFileNameW(BDS *bds, ExprCell *result, const wchar_t *title, const wchar_t *folder, const wchar_t *types,
                   const wchar_t *name, int32_t flag) {
  return AskFileNameT(bds, result, title, folder, types, name, flag);
}
