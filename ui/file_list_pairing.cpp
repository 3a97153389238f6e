// The paired file list: clicks and the closing decision.
#include "ui/file_list_pairing.h"
#include <cstring>
#include "lib/files/directories.h"
#include "lib/files/file_exist.h"
#include "ui/file_list_boxes.h"

namespace {

constexpr UINT kListAttributes = DDL_DRIVES | DDL_DIRECTORY;
constexpr char kNoFile[] = "NOFILESELECTED";

bool HasWildcard(const char *text) {
  for (const char *p = text; *p; p = CharNextA(p))
    if (*p == '*' || *p == '?') return true;
  return false;
}

// The part after the last "/", ":" or "\" without its blanks; "*.*" when empty.
void NamePart(const char *text, char *out, int capacity) {
  const char *start = text;
  for (const char *p = text; *p; p = CharNextA(p))
    if (*p == '/' || *p == ':' || *p == '\\') start = p + 1;
  int n = 0;
  for (const char *p = start; *p && n < capacity - 1; ++p)
    if (*p != ' ') out[n++] = *p;
  out[n] = 0;
  if (!out[0]) lstrcpynA(out, "*.*", capacity);
}

// Refills the list from a text that names a directory and a mask; the text
// is reduced to its mask part.
void Refill(BDS *bds, const FileListPair &pair, char *text) {
  pair.fill(bds, pair.dialog, text, pair.list_id, pair.path_id, kListAttributes);
}

}  // namespace

void FillPairedFileList(BDS *bds, const FileListPair &pair) {
  char text[kFileListText];
  lstrcpynA(text, pair.mask, MAX_PATH);
  if (pair.fill(bds, pair.dialog, text, pair.list_id, pair.path_id, kListAttributes)) {
    lstrcpynA(pair.mask, text, MAX_PATH);
    return;
  }
  lstrcpynA(pair.mask, "*.*", MAX_PATH);
  lstrcpynA(text, "*.*", MAX_PATH);
  Refill(bds, pair, text);
  if (pair.edit_id) SetDlgItemTextA(pair.dialog, pair.edit_id, "*.*");
}

void FileListNotified(BDS *bds, const FileListPair &pair, int code) {
  if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return;
  char entry[kFileListText] = "";
  if (FileListBoxGetSel(pair.dialog, entry, MAX_PATH, pair.list_id)) {
    char joined[kFileListText];
    lstrcpynA(joined, entry, MAX_PATH);
    strncat(joined, pair.mask, kFileListText - strlen(joined) - 1);
    if (code == LBN_SELCHANGE) {
      if (pair.edit_id) SetDlgItemTextA(pair.dialog, pair.edit_id, joined);
      return;
    }
    if (pair.edit_id) SetDlgItemTextA(pair.dialog, pair.edit_id, pair.mask);
    Refill(bds, pair, joined);
  } else if (entry[0] && pair.edit_id) {
    SetDlgItemTextA(pair.dialog, pair.edit_id, entry);
  }
}

int FileListClosing(BDS *bds, const FileListPair &pair, char *value, int *has_value) {
  const bool require = bds->settings.dialog_setting_4 != 0;
  *has_value = 0;
  if (pair.edit_id) {
    char typed[kFileListText] = "";
    GetDlgItemTextA(pair.dialog, pair.edit_id, typed, kFileListText - 1);
    const bool mask = HasWildcard(typed);
    if (typed[0] && !mask) {
      // A file name typed by the user: taken as it stands, relative to the
      // listed directory, which is made current again.
      lstrcpynA(value, typed, kFileListText);
      *has_value = 1;
      char here[MAX_PATH];
      if (GetCurrentDirectoryA(MAX_PATH, here) - 1 < MAX_PATH - 1) FnDirChange(bds, here);
      return 1;
    }
    // A new mask (or nothing typed while a file is required) is listed; the
    // same mask again lets the selection decide.
    if ((mask && lstrcmpiA(typed, pair.typed_mask)) || (!typed[0] && require)) {
      NamePart(typed, pair.mask, MAX_PATH);
      lstrcpynA(pair.typed_mask, pair.mask, MAX_PATH);
      SetDlgItemTextA(pair.dialog, pair.edit_id, pair.mask);
      if (!typed[0]) lstrcpynA(typed, pair.mask, MAX_PATH);
      Refill(bds, pair, typed);
      return 0;
    }
  }
  char entry[kFileListText] = "";
  if (FileListBoxGetSel(pair.dialog, entry, MAX_PATH, pair.list_id)) {
    strncat(entry, pair.mask, kFileListText - strlen(entry) - 1);
    if (pair.edit_id) SetDlgItemTextA(pair.dialog, pair.edit_id, pair.mask);
    Refill(bds, pair, entry);
    lstrcpynA(value, entry, kFileListText);
    *has_value = 1;
    return 0;
  }
  *has_value = 1;
  if (entry[0] && FnFileExist(bds, entry, 0)) {
    lstrcpynA(value, entry, kFileListText);
    return 1;
  }
  lstrcpynA(value, kNoFile, kFileListText);
  return require ? 0 : 1;
}
