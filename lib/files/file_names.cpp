// Long and short names, written once over the ANSI and wide widths.
#include "lib/files/file_names.h"
#include <windows.h>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/files/file_exist.h"
#include "lib/files/fs_text.h"

namespace {

using fs::Len;

inline int Locate(BDS *bds, char *out, const char *name, int size) { return LocateFile(bds, out, name, size, 0); }
inline int Locate(BDS *bds, wchar_t *out, const wchar_t *name, int size) { return LocateFileW(bds, out, name, size, 0); }

constexpr int kNameChars = 2050;     // the located name and the results
constexpr int kLongNameChars = 260;  // the long form: 259 characters at most

inline DWORD ShortPath(const char *n, char *o, DWORD s) { return GetShortPathNameA(n, o, s); }
inline DWORD ShortPath(const wchar_t *n, wchar_t *o, DWORD s) { return GetShortPathNameW(n, o, s); }
template <class C> struct FindData;
template <> struct FindData<char> { using Type = WIN32_FIND_DATAA; };
template <> struct FindData<wchar_t> { using Type = WIN32_FIND_DATAW; };

// Gives both widths one name for the templates; the wide result also needs its length passed
// along.
inline int SetName(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
inline int SetName(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(Len(text)));
}

// The directory entry of a name (its long form in cFileName).
template <class C>
bool FindEntry(const C *name, typename FindData<C>::Type *data) {
  HANDLE find = fs::FindFirst(name, data);
  if (find == INVALID_HANDLE_VALUE) return false;
  // One entry is enough, so the search is closed at once; the data already copied stays valid.
  FindClose(find);
  return true;
}

// How many leading characters of a full name are its root, kept as written:
// "X:\", "X:", or "\\server\share\" (components of a network name without a
// backslash after the share start after the server's backslash).
template <class C>
size_t RootLength(const C *name, size_t *first_component) {
  // "C:\a" gives 3 and "C:a" gives 2, and the first component starts right there.
  if (name[0] && name[1] == ':') {
    size_t n = name[2] == '\\' ? 3 : 2;
    *first_component = n;
    return n;
  }
  if (name[0] == '\\' && name[1] == '\\') {
    const C *p = name + 2;
    while (*p && *p != '\\') p = fs::Next(p);
    if (!*p) return *first_component = 0;
    const C *server_end = p;
    ++p;
    while (*p && *p != '\\') p = fs::Next(p);
    // For "\\srv\share\x" the second backslash search stops at 11, so the root is the 12
    // characters up to and including that backslash.
    if (*p) return *first_component = size_t(p - name) + 1;
    *first_component = size_t(server_end - name) + 1;
    return 0;
  }
  return *first_component = 0;
}

// Rebuilds the name piece by piece, since a directory entry gives the long form of its last
// component only. For "C:\PROGRA~1\A.TXT" the root "C:\" is kept, the entry of "C:\PROGRA~1"
// supplies the folder's long name, and the entry of the whole name supplies the file's.
template <class C>
int GetLongFileNameT(BDS *bds, const C *name, C *out, int size) {
  static C located[kNameChars];
  typename FindData<C>::Type last{};
  // The whole name is looked up first, so a missing file fails before any folder is read, and its
  // entry is kept for the last step.
  if (!Locate(bds, located, name, kNameChars) || !FindEntry(static_cast<const C *>(located), &last)) {
    bds->error.err = kMsgFileNameLongFileNotFound;
    return 0;
  }
  C built[kNameChars];
  size_t start = 0, root = RootLength(static_cast<const C *>(located), &start);
  // The size counts the terminator, so root + 1 copies exactly the root; with a root of 0 built
  // starts as an empty string.
  fs::Copy(bds, built, located, int(root + 1));
  // Every folder on the way, by its directory entry.
  for (size_t i = start; located[i]; i = size_t(fs::Next(located + i) - located)) {
    if (located[i] != '\\') continue;
    C saved = located[i];
    // Cutting the name at this backslash makes the path up to the current folder a string of its
    // own for the lookup.
    located[i] = 0;
    typename FindData<C>::Type entry{};
    bool found = FindEntry(static_cast<const C *>(located), &entry);
    // The backslash must be back before the loop goes on, because later lookups need the complete
    // path in front of them.
    located[i] = saved;
    if (!found) {
      bds->error.err = kMsgFileNameLongFileNotFound;
      return 0;
    }
    fs::Append(bds, built, entry.cFileName, kLongNameChars);
    fs::Append(bds, built, FS_TEXT(C, "\\"), kLongNameChars);
  }
  fs::Append(bds, built, last.cFileName, kLongNameChars);
  int length = int(Len(built));
  // out is written only when the text and its terminator fit: a length of 20 needs a size of 21.
  // Otherwise out keeps its contents and the caller sees a length of at least size.
  if (length < size) fs::Copy(bds, out, built, size);
  return length;
}

template <class C>
int FnFileNameLongT(BDS *bds, ExprCell *result, const C *name) {
  C located[kNameChars], long_name[kNameChars];
  if (!Locate(bds, located, name, kNameChars)) {
    bds->error.err = kMsgFileNameLongFileNotFound;
    return 0;
  }
  // An empty start lets the last line tell whether a long form was written; if not, the located
  // name is the result.
  long_name[0] = 0;
  if (!GetLongFileNameT(bds, static_cast<const C *>(located), long_name, kNameChars)) return 0;
  return SetName(bds, result, long_name[0] ? long_name : located);
}

template <class C>
int FnFileNameShortT(BDS *bds, ExprCell *result, const C *name) {
  C located[kNameChars], short_name[kNameChars];
  if (!Locate(bds, located, name, kNameChars)) {
    bds->error.err = kMsgFileNameShortFileNotFound;
    return 0;
  }
  DWORD n = ShortPath(located, short_name, kNameChars);
  // GetShortPathName answers 0 on failure and the needed size when the buffer is too small.
  // Neither is treated as an error: the file was found, so its located name is returned.
  if (!n || n >= DWORD(kNameChars)) return SetName(bds, result, located);
  return SetName(bds, result, short_name);
}

}  // namespace

// The returned length excludes the terminator, while size includes it; 0 means failure, with the
// message number in err.
int GetLongFileName(BDS *bds, const char *name, char *out, int size) { return GetLongFileNameT(bds, name, out, size); }
int GetLongFileNameW(BDS *bds, const wchar_t *name, wchar_t *out, int size) {
  return GetLongFileNameT(bds, name, out, size);
}
int FnFileNameLong(BDS *bds, ExprCell *result, const char *name) { return FnFileNameLongT(bds, result, name); }
int FnFileNameLongW(BDS *bds, ExprCell *result, const wchar_t *name) { return FnFileNameLongT(bds, result, name); }
int FnFileNameShort(BDS *bds, ExprCell *result, const char *name) { return FnFileNameShortT(bds, result, name); }
int FnFileNameShortW(BDS *bds, ExprCell *result, const wchar_t *name) { return FnFileNameShortT(bds, result, name); }
