// Version resources read into a moveable block (ANSI and wide widths), and
// installation by the platform's version installer.
#include "lib/files/version_info.h"
#include <windows.h>
#include <cstdio>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/files/directories.h"
#include "lib/files/file_copy.h"
#include "lib/files/file_exist.h"
#include "lib/files/fs_text.h"
#include "lib/files/global_block.h"

namespace {

using fs::Len;

inline int Locate(BDS *bds, char *out, const char *name, int size) { return LocateFile(bds, out, name, size, 0); }
inline int Locate(BDS *bds, wchar_t *out, const wchar_t *name, int size) { return LocateFileW(bds, out, name, size, 0); }

constexpr int kLocateChars = 260;
constexpr int kQueryChars = 400;
constexpr int kMaxTranslations = 25;

// These overloads let FnFileVerInfoT be written once: the character type of its arguments picks
// the ANSI or the wide system call.
inline DWORD InfoSize(const char *f) { DWORD h = 0; return GetFileVersionInfoSizeA(f, &h); }
inline DWORD InfoSize(const wchar_t *f) { DWORD h = 0; return GetFileVersionInfoSizeW(f, &h); }
inline BOOL Info(const char *f, DWORD n, void *b) { return GetFileVersionInfoA(f, 0, n, b); }
inline BOOL Info(const wchar_t *f, DWORD n, void *b) { return GetFileVersionInfoW(f, 0, n, b); }
inline BOOL Query(void *b, const char *q, void **v, UINT *n) { return VerQueryValueA(b, q, v, n); }
inline BOOL Query(void *b, const wchar_t *q, void **v, UINT *n) { return VerQueryValueW(b, q, v, n); }
inline int CompareNoCase(const char *a, const char *b) { return lstrcmpiA(a, b); }
inline int CompareNoCase(const wchar_t *a, const char *b) {
  wchar_t wide[32];
  MultiByteToWideChar(CP_ACP, 0, b, -1, wide, 32);
  return lstrcmpiW(a, wide);
}

// ASCII text (numbers, translation lists) in the result's width.
inline int SetAscii(BDS *bds, ExprCell *result, const char *text, char *) { return SetTextResult(bds, result, text); }
// The unnamed last parameter only selects the width; its value is not read. The buffer holds the
// longest translation list, 25 entries of 9 characters and the end, and longer text is cut there.
inline int SetAscii(BDS *bds, ExprCell *result, const char *text, wchar_t *) {
  wchar_t wide[kMaxTranslations * 9 + 1];
  int n = 0;
  for (; text[n] && n < int(sizeof wide / sizeof *wide) - 1; ++n) wide[n] = wchar_t(text[n]);
  return SetWideResult(bds, result, wide, uint32_t(n));
}
inline int SetValue(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
inline int SetValue(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(Len(text)));
}

// The fixed part's fields by their "#" keys; false for any other key.
bool FormatFixed(const VS_FIXEDFILEINFO *fixed, const char *key_ascii, char *out) {
  struct Field { const char *key; DWORD value; } const numbers[] = {
      {"#FileFlagsMask", fixed->dwFileFlagsMask}, {"#FileFlags", fixed->dwFileFlags},
      {"#FileOS", fixed->dwFileOS},               {"#FileType", fixed->dwFileType},
      {"#FileSubtype", fixed->dwFileSubtype}};
  // A version is four 16-bit words, two in each DWORD, high word first: MS 0x00050001 with LS
  // 0x0A280000 gives "5,1,2600,0".
  if (!lstrcmpiA(key_ascii, "#FileVersion") || !lstrcmpiA(key_ascii, "#ProductVersion")) {
    bool file = !lstrcmpiA(key_ascii, "#FileVersion");
    DWORD ms = file ? fixed->dwFileVersionMS : fixed->dwProductVersionMS;
    DWORD ls = file ? fixed->dwFileVersionLS : fixed->dwProductVersionLS;
    snprintf(out, 64, "%d,%d,%d,%d", int(HIWORD(ms)), int(LOWORD(ms)), int(HIWORD(ls)), int(LOWORD(ls)));
    return true;
  }
  for (const Field &f : numbers)
    if (!lstrcmpiA(key_ascii, f.key)) {
      snprintf(out, 64, "%lu", (unsigned long)f.value);
      return true;
    }
  return false;
}

// A "#" key as ASCII for the table above (longer or non-ASCII keys match none).
template <class C>
void KeyAscii(const C *key, char *out, int size) {
  // A plain char above 127 is negative and turns into a huge unsigned value, so it fails the test
  // like any wide non-ASCII unit. No key of the table contains "?", and a key cut at 31 characters
  // is still longer than all of them, so neither can match by accident.
  int n = 0;
  for (; key[n] && n < size - 1; ++n) out[n] = unsigned(key[n]) < 128 ? char(key[n]) : '?';
  out[n] = 0;
}

// A string-table value: "\StringFileInfo\<language>\<key>".
template <class C>
bool QueryString(BDS *bds, void *block, const C *language, const C *key, const C **value) {
  C query[kQueryChars];
  fs::Copy(bds, query, FS_TEXT(C, "\\StringFileInfo\\"), kQueryChars);
  fs::Append(bds, query, language, kQueryChars);
  fs::Append(bds, query, FS_TEXT(C, "\\"), kQueryChars);
  fs::Append(bds, query, key, kQueryChars);
  void *data = nullptr;
  UINT n = 0;
  // An empty value counts as missing. On success *value points into the version block itself, so
  // it is valid only while the caller keeps that block.
  if (!Query(block, query, &data, &n) || !data || !n) return false;
  *value = static_cast<const C *>(data);
  return true;
}

// Finds the file, loads its whole version resource and answers from it in a fixed order: a "#" key
// from the fixed part, then a named language table, then the usual tables, then the translation
// list. Only a missing file and a failed allocation set an error; other gaps come back as text
// with a return of the setter. The array located is also passed to SetAscii as the tag for the
// result's width.
template <class C>
int FnFileVerInfoT(BDS *bds, ExprCell *result, const C *file, const C *language, const C *key) {
  C located[kLocateChars];
  if (!file || !*file || !Locate(bds, located, file, kLocateChars)) {
    bds->error.err = kMsgFileVerInfoFileNotFound;
    return 0;
  }
  if (!language) language = FS_TEXT(C, "");
  if (!key) key = FS_TEXT(C, "");
  DWORD size = InfoSize(static_cast<const C *>(located));
  if (!size) return SetAscii(bds, result, "NONE", located);
  // The whole version resource, released on every way out.
  GlobalBlock block;
  if (!block.Take(size + sizeof(C))) {
    bds->error.err = kMsgFileVerInfoUnableAllocateLockMemory;
    return 0;
  }
  if (!Info(static_cast<const C *>(located), size, block.data)) return SetAscii(bds, result, "NONE", located);

  // A "#" key that FormatFixed does not know falls through and is looked up as a string-table
  // name, "#" included. Without a usable fixed part the answer is "" at once.
  if (key[0] == '#') {
    void *data = nullptr;
    UINT n = 0;
    if (!Query(block.data, FS_TEXT(C, "\\"), &data, &n) || !data || n < sizeof(VS_FIXEDFILEINFO))
      return SetAscii(bds, result, "", located);
    char key_ascii[32], text[64];
    KeyAscii(key, key_ascii, sizeof key_ascii);
    if (FormatFixed(static_cast<const VS_FIXEDFILEINFO *>(data), key_ascii, text))
      return SetAscii(bds, result, text, located);
  }
  const C *value = nullptr;
  // A given language confines the search to its own table: the usual tables are not tried after a
  // miss, and a language without a key gives "".
  if (language[0]) {
    if (key[0] && QueryString(bds, block.data, language, key, &value)) return SetValue(bds, result, value);
    return SetAscii(bds, result, "", located);
  }
  if (key[0]) {
    static const char *const kTables[] = {"040904E4", "040904B0", "000004E4", "04090000", "00000000", "000004B0"};
    // The order matters: the first table that holds the key supplies the value, even if a later
    // one holds a different text.
    for (const char *table : kTables) {
      C wide_table[9];
      int i = 0;
      for (; table[i]; ++i) wide_table[i] = C(table[i]);
      wide_table[i] = 0;
      if (QueryString(bds, block.data, static_cast<const C *>(wide_table), key, &value))
        return SetValue(bds, result, value);
    }
    return SetAscii(bds, result, "", located);
  }
  // Neither: the translations, each language and code page in lower-case hex.
  void *data = nullptr;
  UINT n = 0;
  char list[kMaxTranslations * 9 + 1];
  list[0] = 0;
  if (Query(block.data, FS_TEXT(C, "\\VarFileInfo\\Translation"), &data, &n) && data) {
    const WORD *pairs = static_cast<const WORD *>(data);
    // The data is an array of WORD pairs, four bytes an entry, so n = 8 means two translations.
    // The cap keeps the text within list.
    UINT count = n / (2 * sizeof(WORD));
    if (count > UINT(kMaxTranslations)) count = kMaxTranslations;
    char *out = list;
    for (UINT i = 0; i < count; ++i) {
      // Ten bytes take a TAB, eight digits and the end. The words 0x0409 and 0x04B0 give
      // "040904b0"; out then moves 8 characters past the first entry and 9 past each later one,
      // onto the terminator that the next entry overwrites.
      snprintf(out, 10, i ? "\t%04x%04x" : "%04x%04x", pairs[2 * i], pairs[2 * i + 1]);
      out += Len(out);
    }
  }
  return SetAscii(bds, result, list, located);
}

}  // namespace

int FnFileVerInfo(BDS *bds, ExprCell *result, const char *file, const char *language, const char *key) {
  return FnFileVerInfoT(bds, result, file, language, key);
}
int FnFileVerInfoW(BDS *bds, ExprCell *result, const wchar_t *file, const wchar_t *language, const wchar_t *key) {
  return FnFileVerInfoT(bds, result, file, language, key);
}

// Checks the names, lets VerFindFileA say where a copy already lies and where the file belongs,
// then hands both answers to VerInstallFileA. Once the installer has run, its outcome is reported
// as text and not through bds->error, so a script must look at the flags before the "|" to learn
// whether the file was installed.
int FnInstallFile(BDS *bds, ExprCell *result, const char *source, const char *target_name, const char *target_dir,
                  int32_t delete_old, int32_t flags) {
  char located[kLocateChars];
  if (!source || !*source || !LocateFile(bds, located, source, kLocateChars, 0)) {
    bds->error.err = kMsgInstallFileSourceFileNotFoundNot;
    return 0;
  }
  char source_dir[MAX_PATH + 1], source_name[MAX_PATH], *name_part = nullptr;
  DWORD n = GetFullPathNameA(located, MAX_PATH, source_dir, &name_part);
  // A result of MAX_PATH or more means the buffer was too small, and name_part stays null when the
  // path has no file name at its end.
  if (!n || n >= MAX_PATH || !name_part) {
    bds->error.err = kMsgInstallFileSourceFileNotFoundNot;
    return 0;
  }
  // name_part points into source_dir, so the name has to be copied out before the next line cuts
  // the buffer down to the directory.
  fs::Copy(bds, source_name, name_part, MAX_PATH);
  *name_part = 0;  // the directory keeps its trailing backslash

  if (!target_name) target_name = "";
  // Only a bare name is accepted, since the directory comes from target_dir. The walk goes by
  // fs::Next and not byte by byte, because in a double-byte code page the second byte of a
  // character can have the value of a backslash.
  for (const char *p = target_name; *p; p = fs::Next(p))
    if (*p == '/' || *p == ':' || *p == '\\') {
      bds->error.err = kMsgInstallFileTargetFileNameCannotContain;
      return 0;
    }
  const char *name = *target_name ? target_name : source_name;
  if (!target_dir || !*target_dir || !FnDirExist(bds, target_dir)) {
    bds->error.err = kMsgInstallFileTargetDirectoryNotFoundNot;
    return 0;
  }

  char windows_dir[MAX_PATH], current_dir[MAX_PATH], dest_dir[MAX_PATH];
  // The buffers start empty because current_dir[0] is tested below to learn whether a copy of the
  // file already exists.
  windows_dir[0] = current_dir[0] = dest_dir[0] = 0;
  GetWindowsDirectoryA(windows_dir, MAX_PATH);
  UINT current_len = MAX_PATH, dest_len = MAX_PATH;
  DWORD found = VerFindFileA((flags & 1) ? VFFF_ISSHAREDFILE : 0, const_cast<char *>(name), windows_dir,
                             const_cast<char *>(target_dir), current_dir, &current_len, dest_dir, &dest_len);
  // Of the flags returned only this one stops the installation; the others, such as a file in use,
  // are left for VerInstallFileA to deal with.
  if (found & VFF_BUFFTOOSMALL) {
    bds->error.err = kMsgInstallFileBufferTooSmallZYLInternal;
    return 0;
  }
  // A private file goes where the script asked. A shared one goes over the copy already found, and
  // only without such a copy to the directory VerFindFileA recommends.
  const char *destination = !(flags & 1) ? target_dir : current_dir[0] ? current_dir : dest_dir;

  // An unversioned source does not replace a strictly newer current copy
  // unless forced.
  if (current_dir[0] && !(flags & 2) && !InfoSize(static_cast<const char *>(located))) {
    char current[MAX_PATH * 2];
    fs::Copy(bds, current, current_dir, sizeof current);
    if (!fs::EndsWithSlash(current)) fs::Append(bds, current, "\\", sizeof current);
    fs::Append(bds, current, name, sizeof current);
    // The dates are compared here because a source without a version resource gives the installer
    // no version to compare. 4 is the value of VIF_SRCOLD, so the script sees the same form as an
    // answer of the installer, with no temporary file.
    if (CompareFileDates(bds, located, current) == 0) return SetTextResult(bds, result, "4|");
  }

  char temp_file[MAX_PATH + 1];
  temp_file[0] = 0;
  UINT temp_len = MAX_PATH;
  // The sense of delete_old is turned round: the installer deletes an old copy in another
  // directory by default, and the flag is what holds it back.
  DWORD install_flags = ((flags & 2) ? VIFF_FORCEINSTALL : 0) | (delete_old ? 0 : VIFF_DONTDELETEOLD);
  DWORD outcome = VerInstallFileA(install_flags, source_name, const_cast<char *>(name), source_dir,
                                  const_cast<char *>(destination), current_dir, temp_file, &temp_len);
  // The array has one element more than the length given to the installer, so this terminator is
  // in bounds and ends the name even if all MAX_PATH characters were filled.
  temp_file[MAX_PATH] = 0;
  // The longest text is 10 digits, the "|", 260 characters of name and the end, 272 in all, within
  // the 276 available.
  char text[MAX_PATH + 16];
  snprintf(text, sizeof text, "%lu|%s", (unsigned long)outcome, temp_file);
  return SetTextResult(bds, result, text);
}
