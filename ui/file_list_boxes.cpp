// File-list boxes: filling and decoding, ANSI and wide by one template.
#include "ui/file_list_boxes.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include "engine/core/process_state.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_names.h"

namespace {

// The system calls and texts of one width.
struct Ansi {
  using Char = char;
  using Find = WIN32_FIND_DATAA;
  static constexpr const char *kAll = "*.*";
  // These bracket forms are the ones DlgDirList itself writes, which lets DlgDirSelectEx read back
  // a list that Fill has built.
  static constexpr const char *kDirForm = "[%s]";
  static constexpr const char *kParent = "[..]";
  static constexpr const char *kDriveForm = "[-%c-]";
  static size_t Len(const char *s) { return strlen(s); }
  // lstrcpyn copies at most n - 1 characters and always adds the terminator; Decode counts on
  // that.
  static void Copy(char *d, const char *s, size_t n) { lstrcpynA(d, s, int(n)); }
  static int Cmp(const char *a, const char *b) { return strcmp(a, b); }
  static int DirList(HWND w, char *mask, UINT attr) { return DlgDirListA(w, mask, 0, 0, attr); }
  static HANDLE First(const char *mask, Find *f) { return FindFirstFileA(mask, f); }
  static BOOL Next(HANDLE h, Find *f) { return FindNextFileA(h, f); }
  static LRESULT Send(HWND w, UINT m, WPARAM wp, const char *lp) {
    return SendMessageA(w, m, wp, reinterpret_cast<LPARAM>(lp));
  }
  // Callers write LPARAM(0) because a bare 0 would fit this overload and the pointer one equally
  // well and not compile.
  static LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessageA(w, m, wp, lp); }
  static void Format(char *out, size_t n, const char *form, const char *s) { snprintf(out, n, form, s); }
  static void FormatLetter(char *out, size_t n, const char *form, int c) { snprintf(out, n, form, c); }
  static DWORD CurrentDir(DWORD n, char *out) { return GetCurrentDirectoryA(n, out); }
  static UINT DriveType(const char *root) { return GetDriveTypeA(root); }
  static int LongName(BDS *bds, const char *n, char *out, int size) { return GetLongFileName(bds, n, out, size); }
  static int MatchAll(BDS *bds, const char *mask) { return IsMatchAllMask(bds, mask); }
  static int Match(BDS *bds, const char *name, const char *mask) { return MatchFileMask(bds, name, mask); }
  static BOOL SetText(HWND w, int id, const char *s) { return SetDlgItemTextA(w, id, s); }
  static BOOL SelectEx(HWND w, char *out, int n, int id) { return DlgDirSelectExA(w, out, n, id); }
};

struct Wide {
  using Char = wchar_t;
  using Find = WIN32_FIND_DATAW;
  static constexpr const wchar_t *kAll = L"*.*";
  static constexpr const wchar_t *kDirForm = L"[%ls]";
  static constexpr const wchar_t *kParent = L"[..]";
  static constexpr const wchar_t *kDriveForm = L"[-%lc-]";
  static size_t Len(const wchar_t *s) { return wcslen(s); }
  static void Copy(wchar_t *d, const wchar_t *s, size_t n) { lstrcpynW(d, s, int(n)); }
  static int Cmp(const wchar_t *a, const wchar_t *b) { return wcscmp(a, b); }
  static int DirList(HWND w, wchar_t *mask, UINT attr) { return DlgDirListW(w, mask, 0, 0, attr); }
  static HANDLE First(const wchar_t *mask, Find *f) { return FindFirstFileW(mask, f); }
  static BOOL Next(HANDLE h, Find *f) { return FindNextFileW(h, f); }
  static LRESULT Send(HWND w, UINT m, WPARAM wp, const wchar_t *lp) {
    return SendMessageW(w, m, wp, reinterpret_cast<LPARAM>(lp));
  }
  static LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessageW(w, m, wp, lp); }
  static void Format(wchar_t *out, size_t n, const wchar_t *form, const wchar_t *s) { swprintf(out, n, form, s); }
  static void FormatLetter(wchar_t *out, size_t n, const wchar_t *form, int c) {
    swprintf(out, n, form, wchar_t(c));
  }
  static DWORD CurrentDir(DWORD n, wchar_t *out) { return GetCurrentDirectoryW(n, out); }
  static UINT DriveType(const wchar_t *root) { return GetDriveTypeW(root); }
  static int LongName(BDS *bds, const wchar_t *n, wchar_t *out, int size) {
    return GetLongFileNameW(bds, n, out, size);
  }
  static int MatchAll(BDS *bds, const wchar_t *mask) { return IsMatchAllMaskW(bds, mask); }
  static int Match(BDS *bds, const wchar_t *name, const wchar_t *mask) { return MatchFileMaskW(bds, name, mask); }
  static BOOL SetText(HWND w, int id, const wchar_t *s) { return SetDlgItemTextW(w, id, s); }
  static BOOL SelectEx(HWND w, wchar_t *out, int n, int id) { return DlgDirSelectExW(w, out, n, id); }
};

// Either attribute is enough to keep an entry out of the list while show_hidden_files is off.
constexpr DWORD kUnlisted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

template <class S>
bool Listed(BDS *bds, const typename S::Find &f) {
  return bds->settings.show_hidden_files || !(f.dwFileAttributes & kUnlisted);
}

// one_walk: the older systems' DialogBox listing, one walk over the mask
// that lists every name passing it (directories too) but "." names.
template <class S>
int Fill(BDS *bds, HWND dialog, typename S::Char *mask, int list_id, int path_id, UINT attributes,
         bool one_walk = false) {
  using Char = typename S::Char;
  // The default is written into the caller's buffer, which must therefore hold MAX_PATH
  // characters.
  if (!mask[0]) S::Copy(mask, S::kAll, MAX_PATH);
  // Asked before DirList, which may rewrite the mask.
  const int match_all = S::MatchAll(bds, mask);
  // With both control ids 0 this fills no list. It is called for its effects: it makes the mask's
  // directory current and cuts the path off the mask, so "C:\src\*.txt" becomes "*.txt" and the
  // walks below run in C:\src. Its answer is what Fill returns.
  const int valid = S::DirList(dialog, mask, attributes | DDL_ARCHIVE | DDL_READONLY);
  HWND list = GetDlgItem(dialog, list_id);
  S::Send(list, LB_RESETCONTENT, 0, LPARAM(0));

  typename S::Find f;
  // A found name has at most MAX_PATH - 1 = 259 characters; two brackets and the terminator make
  // 262, which fits in 264.
  Char entry[MAX_PATH + 4];
  HANDLE h = S::First(mask, &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const bool directory = (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // The normal listing takes only files here and leaves directories to the second walk. In a
      // do-while loop, continue still evaluates the condition, so the search moves on to the next
      // name.
      if (one_walk ? f.cFileName[0] == '.' : directory || !Listed<S>(bds, f)) continue;
      // The system search also compares 8.3 short names, so "*.htm" can find "page.html". Match
      // therefore checks the name again, unless the mask takes everything or mask_match_mode is 1.
      if (!match_all && bds->settings.mask_match_mode != 1 && !S::Match(bds, f.cFileName, mask)) continue;
      if (directory) S::Format(entry, MAX_PATH + 4, S::kDirForm, f.cFileName);
      S::Send(list, LB_ADDSTRING, 0, directory ? entry : f.cFileName);
    } while (S::Next(h, &f));
    FindClose(h);
  }
  // Directories are searched with "*.*" instead of the caller's mask, so a list for "*.txt" still
  // offers the subdirectories. The one-walk listing has already added its directories.
  h = one_walk ? INVALID_HANDLE_VALUE : S::First(S::kAll, &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !Listed<S>(bds, f)) continue;
      const Char *n = f.cFileName;
      if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
      S::Format(entry, MAX_PATH + 4, S::kDirForm, n);
      S::Send(list, LB_ADDSTRING, 0, entry);
    } while (S::Next(h, &f));
    FindClose(h);
  }
  Char dir[MAX_PATH];
  DWORD n = S::CurrentDir(MAX_PATH, dir);
  // A result of MAX_PATH or more is the size needed, not a length, and the buffer then holds no
  // usable path. The empty string fails the root test, so the parent entry is still added.
  if (n >= MAX_PATH) dir[0] = 0;
  // Only a drive root such as "C:\" has this shape; "C:\src" has 6 characters and gets the "[..]"
  // entry.
  const bool root = S::Len(dir) == 3 && dir[1] == ':' && dir[2] == '\\';
  if (!root) S::Send(list, LB_ADDSTRING, 0, S::kParent);

  Char drive_root[4] = {'A', ':', '\\', 0};
  for (int letter = 'a'; letter <= 'z'; ++letter) {
    drive_root[0] = Char(letter);
    UINT type = S::DriveType(drive_root);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
    S::FormatLetter(entry, 8, S::kDriveForm, letter);
    // Inserting at -1 appends without sorting, even in a sorted list box, so the drives stay last
    // and in letter order.
    S::Send(list, LB_INSERTSTRING, WPARAM(-1), entry);
  }

  if (path_id) {
    if (n >= MAX_PATH) dir[0] = 0;
    if (dir[0]) {
      Char long_form[MAX_PATH];
      long_form[0] = 0;
      // The long form is optional: if it cannot be had, dir is shown as it is, and the script's
      // error value must not change because of the attempt.
      const uint16_t saved = bds->error.err;
      if (S::LongName(bds, dir, long_form, MAX_PATH) > 0 && long_form[0]) S::Copy(dir, long_form, MAX_PATH);
      bds->error.err = saved;
    }
    S::SetText(dialog, path_id, dir);
  }
  return valid;
}

// Turns a list entry back into a usable name: "[-c-]" gives "c:", "[src]" gives "src\" and a plain
// file name stays as it is. Answers 1 for a drive or directory and 0 for a file.
template <class S>
int Decode(const typename S::Char *entry, typename S::Char *out, int capacity) {
  using Char = typename S::Char;
  Char decoded[MAX_PATH + 4];
  int result = 0;
  const size_t len = S::Len(entry);
  // Must be tested before the directory form, which would also accept a drive entry and give
  // "-c-\".
  if (len == 5 && entry[0] == '[' && entry[1] == '-' && entry[3] == '-' && entry[4] == ']') {
    decoded[0] = entry[2];
    decoded[1] = ':';
    decoded[2] = 0;
    result = 1;
  } else if (len >= 2 && entry[0] == '[' && entry[len - 1] == ']') {
    // For "[src]" len is 5, so the size of 4 copies "src" and its terminator. The backslash then
    // replaces the terminator at index 3, and a new one goes to index 4.
    S::Copy(decoded, entry + 1, len - 1);  // the inner text
    decoded[len - 2] = '\\';
    decoded[len - 1] = 0;
    result = 1;
  } else {
    S::Copy(decoded, entry, MAX_PATH + 4);
  }
  // A name that does not fit with its terminator is not cut: out keeps its former contents, while
  // the result still tells the kind of entry.
  if (int(S::Len(decoded)) < capacity) S::Copy(out, decoded, capacity);
  return result;
}

template <class S>
int GetSel(HWND dialog, typename S::Char *out, int capacity, int list_id) {
  if (g_platform.nt) return S::SelectEx(dialog, out, capacity, list_id);
  HWND list = GetDlgItem(dialog, list_id);
  LRESULT sel = S::Send(list, LB_GETCURSEL, 0, LPARAM(0));
  // With no selection out is not touched, and the 0 is the same answer as for a file.
  if (sel == LB_ERR) return 0;
  LRESULT len = S::Send(list, LB_GETTEXTLEN, WPARAM(sel), LPARAM(0));
  // The longest entry Fill can add is 259 + 2 = 261 characters, which is MAX_PATH + 1. Longer text
  // is refused before LB_GETTEXT, which takes no buffer size.
  if (len == LB_ERR || len > MAX_PATH + 1) return 0;
  typename S::Char entry[MAX_PATH + 4];
  S::Send(list, LB_GETTEXT, WPARAM(sel), entry);
  return Decode<S>(entry, out, capacity);
}

}  // namespace

int FillFileListBox(BDS *bds, HWND dialog, char *mask, int list_id, int path_id, UINT attributes) {
  return Fill<Ansi>(bds, dialog, mask, list_id, path_id, attributes);
}
int FillFileListBoxW(BDS *bds, HWND dialog, wchar_t *mask, int list_id, int path_id, UINT attributes) {
  return Fill<Wide>(bds, dialog, mask, list_id, path_id, attributes);
}
int FillDialogBoxFileList(BDS *bds, HWND dialog, char *mask, int list_id, int path_id, UINT attributes) {
  // Without NT the list is built by the single walk; with NT, DlgDirListA below fills the list and
  // path controls itself.
  if (!g_platform.nt) return Fill<Ansi>(bds, dialog, mask, list_id, path_id, attributes, true);
  // The NT path does not go through Fill, so an empty mask needs its default here too.
  if (!mask[0]) lstrcpynA(mask, "*.*", MAX_PATH);
  return DlgDirListA(dialog, mask, list_id, path_id, attributes);
}
int FileListBoxGetSel(HWND dialog, char *out, int capacity, int list_id) {
  return GetSel<Ansi>(dialog, out, capacity, list_id);
}
int FileListBoxGetSelW(HWND dialog, wchar_t *out, int capacity, int list_id) {
  return GetSel<Wide>(dialog, out, capacity, list_id);
}
