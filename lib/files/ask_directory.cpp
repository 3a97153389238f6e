// The folder browser behind AskDirectory: its callback selects the start
// folder, keeps the last existing folder selected, and turns a typed name
// into a path relative to it.
#include "lib/files/ask_directory.h"
#include <windows.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/files/directories.h"
#include "lib/files/file_paths.h"
#include "lib/system/system_services.h"
#include "lib/values/code_pages.h"

namespace {

// Shows the shell's folder dialog and turns a picked or typed folder into one path ending in a
// backslash. AskDirectoryDialogW keeps a BrowseState on its stack and hands its address to the
// dialog, whose callback notes the selected folder in current and writes a typed folder to out.
// When the dialog has closed, the error word is looked at first, then a typed answer in out, then
// the chosen item list. The two Fn functions supply the answer buffer and store the result, the
// ANSI one converting its texts on the way in and out.
constexpr int kAnswerChars = 1281;

typedef PIDLIST_ABSOLUTE(WINAPI *BrowseForFolder)(LPBROWSEINFOW);
using BrowseState = BrowseFolderState;

// Item lists come from the shell's task allocator, so CoTaskMemFree must release them; null is
// accepted.
void FreeList(LPITEMIDLIST list) {
  if (list) CoTaskMemFree(list);
}

// The item list of a folder text, parsed by the desktop folder, or null.
LPITEMIDLIST ParseFolder(const wchar_t *text) {
  IShellFolder *desktop = nullptr;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  // ParseDisplayName takes a writable string, so it gets a copy that includes the zero.
  std::vector<wchar_t> name(text, text + wcslen(text) + 1);
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr))) list = nullptr;
  desktop->Release();
  return list;
}

// The path of an item list (MAX_PATH characters); a shortcut to a folder
// gives its target's path unless plain is set.
bool PathOfList(const BrowseState *s, LPCITEMIDLIST list, wchar_t *out, bool plain) {
  out[0] = 0;
  if (plain || !s->bind_to_parent) return s->path_from_list(list, out) != FALSE;
  LPITEMIDLIST target = nullptr;
  IShellFolder *parent = nullptr;
  PCUITEMID_CHILD child = nullptr;
  // On success child points into list itself and must not be freed; only parent is a reference to
  // release.
  if (SUCCEEDED(s->bind_to_parent(list, IID_IShellFolder, reinterpret_cast<void **>(&parent), &child))) {
    IShellLinkA *link = nullptr;
    // Only an item that offers a shell link, a shortcut, gets past this; for others target stays
    // null and the item's own path is taken below.
    if (SUCCEEDED(parent->GetUIObjectOf(nullptr, 1, &child, IID_IShellLinkA, nullptr,
                                        reinterpret_cast<void **>(&link)))) {
      if (FAILED(link->GetIDList(&target))) target = nullptr;
      link->Release();
    }
    parent->Release();
  }
  bool ok = s->path_from_list(target ? target : list, out) != FALSE;
  FreeList(target);
  return ok;
}

// Child window enumeration: FALSE stops it at the first edit control, whose handle goes to the
// HWND that lp points to.
BOOL CALLBACK FindEdit(HWND window, LPARAM lp) {
  wchar_t name[16] = L"";
  GetClassNameW(window, name, 16);
  if (lstrcmpiW(name, L"EDIT") != 0) return TRUE;
  *reinterpret_cast<HWND *>(lp) = window;
  return FALSE;
}

// The full form of a name taken relative to the current selection; the
// process's own current directory is put back afterwards.
bool FullFromCurrent(BrowseState *s, const std::wstring &name, std::wstring *out) {
  if (!s->current[0]) return false;
  wchar_t saved[MAX_PATH] = L"", full[MAX_PATH] = L"";
  // A result of MAX_PATH or more means the directory did not fit in saved, so it is not put back
  // below.
  DWORD n = GetCurrentDirectoryW(MAX_PATH, saved);
  if (!SetCurrentDirectoryW(s->current)) return false;
  FullPathNameW(s->bds, name.c_str(), full, MAX_PATH);
  if (n && n < MAX_PATH) SetCurrentDirectoryW(saved);
  // An empty result or one equal to the name counts as not resolved, and the caller builds the
  // path itself. With C:\Work current, "..\Data" resolves to C:\Data.
  if (!full[0] || !lstrcmpW(full, name.c_str())) return false;
  *out = full;
  return true;
}

// Joins with exactly one backslash: "C:\" and "Data" give C:\Data, "C:\Work" and "Data" give
// C:\Work\Data.
std::wstring UnderCurrent(const BrowseState *s, const std::wstring &name) {
  std::wstring path = s->current;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path + name;
}

// A typed name the dialog does not know: the path it stands for goes into
// the answer; 0 lets the dialog close, 1 keeps it open.
int TypedFolder(BrowseState *s, const wchar_t *typed) {
  std::wstring text = typed ? typed : L"";
  // The callback keeps a single space in the new-style edit box, so one blank at either end is not
  // part of the name.
  if (s->new_style) {
    if (!text.empty() && text.front() == L' ') text.erase(0, 1);
    if (!text.empty() && text.back() == L' ') text.pop_back();
  }
  std::wstring path;
  // Three forms: a drive path is taken as typed, a name starting with a backslash is resolved
  // against the current folder's drive, and the rest goes below the current folder.
  if (text.size() > 1 && text[1] == L':') {
    path = text;
  } else if (text.size() > 1 && text[0] == L'\\') {
    if (!FullFromCurrent(s, text, &path)) path = UnderCurrent(s, text.substr(1));
  } else {
    path = UnderCurrent(s, text);
    std::wstring full;
    // Only a leading dot needs resolving, so that ".." climbs; a plain name is joined as it is.
    if (!text.empty() && text[0] == L'.' && FullFromCurrent(s, text, &full)) path = full;
  }
  lstrcpynW(s->out, path.c_str(), s->capacity);
  if (s->confirm && !FnDirExistW(s->bds, s->out)) {
    // Yes leaves the path in out and closes the dialog. No empties out, so a rejected name cannot
    // be taken for the answer later. Cancel leaves out filled, but the error set here wins in
    // AskDirectoryDialogW.
    switch (MessageBoxW(nullptr, s->out, s->caption, MB_ICONQUESTION | MB_YESNOCANCEL)) {
      case IDNO:
        s->out[0] = 0;
        return 1;
      case IDCANCEL:
        s->bds->error.err = kMsgUserRequestedCancel;
        return 0;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

int CALLBACK BrowseFolderCallbackW(HWND dialog, UINT message, LPARAM lp, LPARAM data) {
  auto *s = reinterpret_cast<BrowseState *>(data);
  switch (message) {
    case BFFM_INITIALIZED:
      EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED);
      if (s->initial) {
        if (LPITEMIDLIST list = ParseFolder(s->initial)) {
          // FALSE says that an item list is passed, TRUE below a path text. SendMessage returns
          // after the dialog has handled it, so the list can be freed at once.
          SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(list));
          FreeList(list);
        } else {
          SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(s->initial));
        }
      }
      // The edit box is known here only if a selection change was reported before, since
      // BFFM_SELCHANGED looks it up.
      if (s->new_style && s->edit) SetWindowTextW(s->edit, L" ");
      return 0;
    case BFFM_SELCHANGED: {
      // Cleared first, so that a typed name is never resolved against an earlier selection when
      // the new one is no existing folder.
      s->current[0] = 0;
      wchar_t path[MAX_PATH];
      bool folder = lp && PathOfList(s, reinterpret_cast<LPCITEMIDLIST>(lp), path, false) && path[0] &&
                    FnDirExistW(s->bds, path);
      if (folder) lstrcpynW(s->current, path, MAX_PATH);
      // Searched once per dialog, even when there is no edit box to find.
      if (!s->edit_searched) {
        s->edit_searched = true;
        EnumChildWindows(dialog, FindEdit, reinterpret_cast<LPARAM>(&s->edit));
      }
      if (s->edit) SetWindowTextW(s->edit, s->new_style ? L" " : L"");
      SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(s->current));
      // OK is available only while an existing folder is selected.
      SendMessageW(dialog, BFFM_ENABLEOK, 0, folder);
      return 0;
    }
    case BFFM_VALIDATEFAILEDW:
      return TypedFolder(s, reinterpret_cast<const wchar_t *>(lp));
    default:
      return 0;
  }
}

namespace {

// Accepts a null module, so a failed LoadLibrary shows up as null entry points and needs no test
// of its own.
void *Entry(HMODULE module, const char *name) {
  return module ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
}

// Needs room for the backslash and the zero: three characters get one in a buffer of 5, not in one
// of 4. Empty text stays empty, so "no answer" does not become "\".
void EndWithBackslash(wchar_t *text, int capacity) {
  int n = lstrlenW(text);
  if (n && text[n - 1] != L'\\' && n + 1 < capacity) text[n] = L'\\', text[n + 1] = 0;
}

std::wstring Widen(const char *text) { return TextToWide(CP_ACP, text); }

}  // namespace

int AskDirectoryDialogW(BDS *bds, const wchar_t *prompt, const wchar_t *root, const wchar_t *initial,
                        const wchar_t *caption, int32_t flags, wchar_t *out, int capacity) {
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  HMODULE shell = LoadLibraryA("SHELL32.DLL");
  auto browse = reinterpret_cast<BrowseForFolder>(Entry(shell, "SHBrowseForFolderW"));
  auto path_from_list = reinterpret_cast<PathFromIdList>(Entry(shell, "SHGetPathFromIDListW"));
  if (!browse || !path_from_list) {
    if (shell) FreeLibrary(shell);
    bds->error.err = kMsgAskDirectoryErrorGettingFunctionEntryPoints;
    return 0;
  }
  BrowseState s{};
  s.bds = bds;
  s.caption = caption ? caption : L"";
  s.out = out;
  s.capacity = capacity;
  s.confirm = (flags & kAskDirConfirm) != 0;
  s.path_from_list = path_from_list;
  // Elsewhere the pointer stays null and PathOfList gives a shortcut's own path.
  if (g_platform.win2000_up)
    s.bind_to_parent = reinterpret_cast<BindToParentFolder>(Entry(shell, "SHBindToParent"));
  // The start folder loses a trailing slash, except a drive root or "\".
  wchar_t start[MAX_PATH] = L"";
  if (initial && *initial) {
    lstrcpynW(start, initial, MAX_PATH);
    int n = lstrlenW(start);
    bool root_form = (n == 3 && start[1] == L':' && start[2] == L'\\') || (n == 1 && start[0] == L'\\');
    // "C:\Work\" becomes "C:\Work", while "C:\" and "\" stay whole. The text is not empty here, so
    // n - 1 is a valid index.
    if (!root_form && (start[n - 1] == L'\\' || start[n - 1] == L'/')) start[n - 1] = 0;
    s.initial = start;
  }
  // A null list, also from a root that cannot be parsed, makes the desktop the root.
  LPITEMIDLIST root_list = root && *root ? ParseFolder(root) : nullptr;
  // The new style needs COM. If CoInitialize fails, the old dialog is shown; if it succeeds, com
  // also records that CoUninitialize is owed.
  bool com = (flags & kAskDirNewStyle) && (g_platform.winme || g_platform.win2000_up) && SUCCEEDED(CoInitialize(nullptr));
  s.new_style = com;

  wchar_t display[MAX_PATH] = L"";
  BROWSEINFOW info{};
  info.pidlRoot = root_list;
  info.pszDisplayName = display;
  info.lpszTitle = prompt && *prompt ? prompt : nullptr;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  // BIF_VALIDATE makes the dialog send BFFM_VALIDATEFAILED for an unknown typed name, which is how
  // TypedFolder gets called.
  if (flags & kAskDirEditBox) info.ulFlags |= BIF_EDITBOX | BIF_VALIDATE;
  if (com) info.ulFlags |= BIF_NEWDIALOGSTYLE;
  if (flags & kAskDirNoNewFolder) info.ulFlags |= BIF_NONEWFOLDERBUTTON;
  info.lpfn = BrowseFolderCallbackW;
  info.lParam = reinterpret_cast<LPARAM>(&s);

  int unblock = SetInputBlocking(bds, 1);
  // The error mode belongs to the whole process, so the previous one is put back right after the
  // dialog.
  UINT mode = (flags & kAskDirNoCriticalErrors) ? SetErrorMode(SEM_FAILCRITICALERRORS) : 0;
  LPITEMIDLIST chosen = browse(&info);
  if (flags & kAskDirNoCriticalErrors) SetErrorMode(mode);
  if (unblock != -1) SetInputBlocking(bds, unblock);
  if (com) CoUninitialize();
  FreeList(root_list);

  int answer = 0;
  // The error comes before out, because Cancel in the question leaves the typed path there.
  if (bds->error.err) {
    out[0] = 0;
  } else if (out[0]) {
    EndWithBackslash(out, capacity);
    answer = 1;
  } else if (chosen) {
    wchar_t path[MAX_PATH];
    if (PathOfList(&s, chosen, path, false) && path[0]) lstrcpynW(out, path, capacity);
    else lstrcpynW(out, s.current, capacity);
    EndWithBackslash(out, capacity);
    answer = out[0] != 0;
  } else {
    bds->error.err = kMsgUserRequestedCancel;
  }
  FreeList(chosen);
  // Released last, since PathOfList above still calls through pointers into this library.
  FreeLibrary(shell);
  return answer;
}

int FnAskDirectoryW(BDS *bds, ExprCell *result, const wchar_t *prompt, const wchar_t *root, const wchar_t *initial,
                    const wchar_t *caption, int32_t flags) {
  if (!g_platform.new_shell) {
    bds->error.err = kMsgAskDirectoryFunctionRequiresWindows95Windows;
    return 0;
  }
  std::vector<wchar_t> answer(kAnswerChars, L'\0');
  // A 0 without an error ends as an empty text result; with an error no result is stored.
  if (!AskDirectoryDialogW(bds, prompt, root, initial, caption, flags, answer.data(), kAnswerChars)) answer[0] = 0;
  if (bds->error.err) return 0;
  return SetWideResult(bds, result, answer.data(), uint32_t(wcslen(answer.data())));
}

// The ANSI form asks the same dialog with its texts widened by the system
// code page, and narrows the answer back.
int FnAskDirectory(BDS *bds, ExprCell *result, const char *prompt, const char *root, const char *initial,
                   const char *caption, int32_t flags) {
  if (!g_platform.new_shell) {
    bds->error.err = kMsgAskDirectoryFunctionRequiresWindows95Windows;
    return 0;
  }
  // The array keeps the wide texts alive during the call. Empty texts count as absent in the
  // dialog function, just like null.
  std::wstring w[4] = {Widen(prompt), Widen(root), Widen(initial), Widen(caption)};
  std::vector<wchar_t> answer(kAnswerChars, L'\0');
  if (!AskDirectoryDialogW(bds, w[0].c_str(), w[1].c_str(), w[2].c_str(), w[3].c_str(), flags, answer.data(),
                           kAnswerChars))
    answer[0] = 0;
  if (bds->error.err) return 0;
  // Two bytes for each wide character cover a double-byte code page.
  char narrow[kAnswerChars * 2] = "";
  WideCharToMultiByte(CP_ACP, 0, answer.data(), -1, narrow, sizeof narrow, nullptr, nullptr);
  return SetTextResult(bds, result, narrow);
}
