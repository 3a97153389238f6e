// File lists and wildcard masks, each written once over the ANSI and wide
// widths. The directory entries are read into a record of the walk itself,
// so a callback may safely start a walk of its own.
#include "lib/files/file_lists.h"
#include <windows.h>
#include "engine/errors/message_ids.h"
#include "lib/files/directories.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_paths.h"
#include "lib/files/fs_text.h"
#include "lib/values/wildcard.h"

namespace {

using fs::Len;
using fs::Next;

// The callback type follows the character width. C cannot be deduced through Callback<C> in a
// parameter list, so the text arguments settle it or the caller names it.
template <class C> struct CallbackOf;
template <> struct CallbackOf<char> { using Type = FileListCallback; };
template <> struct CallbackOf<wchar_t> { using Type = FileListCallbackW; };
template <class C> using Callback = typename CallbackOf<C>::Type;

// The unnamed second parameter carries no value; its type alone picks the ANSI or the wide
// setting, which lets IsDelimiter ask with C().
inline wchar_t FileDelimiter(const BDS *bds, wchar_t) { return bds->settings.file_delim_w; }
inline char FileDelimiter(const BDS *bds, char) { return bds->settings.file_delim; }

// TAB and "|" split a list in addition to the configured delimiter. The test for a nonzero c keeps
// the terminator from counting as a delimiter when that setting is 0.
template <class C>
bool IsDelimiter(const BDS *bds, C c) {
  return c == '\t' || c == '|' || (c && c == FileDelimiter(bds, C()));
}

inline int FileExists(BDS *bds, const char *name) { return FnFileExist(bds, name, 0); }
inline int FileExists(BDS *bds, const wchar_t *name) { return FnFileExistW(bds, name, 0); }
inline size_t WildLength(BDS *bds, const char *text, const char *pattern) {
  return WildMatchLength(bds, text, pattern);
}
inline size_t WildLength(BDS *bds, const wchar_t *text, const wchar_t *pattern) {
  return WildMatchLengthW(bds, text, pattern);
}
inline int IsDirectory(BDS *bds, const char *path) { return FnDirExist(bds, path); }
inline int IsDirectory(BDS *bds, const wchar_t *path) { return FnDirExistW(bds, path); }
inline void Split(const char *p, char *d, char *dir, char *b, char *e) { SplitPath(p, d, dir, b, e); }
inline void Split(const wchar_t *p, wchar_t *d, wchar_t *dir, wchar_t *b, wchar_t *e) { SplitPathW(p, d, dir, b, e); }
inline int Full(BDS *bds, const char *name, char *out, int size) { return FullPathName(bds, name, out, size); }
inline int Full(BDS *bds, const wchar_t *name, wchar_t *out, int size) { return FullPathNameW(bds, name, out, size); }

// A shorter a ends the loop, since its terminator differs from the next ASCII character. The final
// test refuses a longer one, so "*x" does not equal "*".
template <class C>
bool Equals(const C *a, const char *ascii) {
  for (; *ascii; ++a, ++ascii)
    if (*a != C(*ascii)) return false;
  return !*a;
}

// Looks at base and extension alone, so a directory in front of the mask makes no difference. "*"
// and "*." both leave the extension empty, hence the look at the last character to tell them
// apart. A null mask answers 0.
template <class C>
int IsMatchAllMaskT(BDS *, const C *mask) {
  if (!mask) return 0;
  C base[kSplitPartChars], ext[kSplitPartChars];
  Split(mask, static_cast<C *>(nullptr), static_cast<C *>(nullptr), base, ext);
  if (!Equals(base, "*")) return 0;
  if (Equals(ext, "*")) return 1;
  return !ext[0] && *fs::LastChar(mask) != '.';
}

// The system's matcher, loaded for the call; -1 when it cannot be had.
template <class C>
int SystemMatch(const C *name, const C *mask) {
  typedef BOOL(WINAPI * PathMatchSpec)(const C *, const C *);
  HMODULE shlwapi = LoadLibraryA("SHLWAPI.DLL");
  if (!shlwapi) return -1;
  const char *entry = sizeof(C) == 1 ? "PathMatchSpecA" : "PathMatchSpecW";
  auto match = reinterpret_cast<PathMatchSpec>(reinterpret_cast<void *>(GetProcAddress(shlwapi, entry)));
  // A missing entry point gives -1, not 0, so that the caller can tell "no matcher" from "no
  // match" and use its own.
  int answer = match ? (match(name, mask) ? 1 : 0) : -1;
  FreeLibrary(shlwapi);
  return answer;
}

// Mode 2 asks the system and goes on to the own matcher only on -1. There a mask without wildcards
// passes every name; otherwise base and extension must each be matched over their whole length.
// For "report.txt" against "rep*.txt" the matched lengths have to be 6 and 3.
template <class C>
int MatchFileMaskT(BDS *bds, const C *name, const C *mask) {
  if (bds->settings.mask_match_mode == 2) {
    int answer = SystemMatch(name, mask);
    if (answer >= 0) return answer;
  }
  if (!fs::HasWildcard(mask)) return 1;
  C nbase[kSplitPartChars], next[kSplitPartChars], mbase[kSplitPartChars], mext[kSplitPartChars];
  Split(name, static_cast<C *>(nullptr), static_cast<C *>(nullptr), nbase, next);
  Split(mask, static_cast<C *>(nullptr), static_cast<C *>(nullptr), mbase, mext);
  return WildLength(bds, nbase, mbase) == Len(nbase) && WildLength(bds, next, mext) == Len(next);
}

// "C:\" becomes "C:\*.*", while "C:" becomes "C:*.*" and so stays relative to that drive's current
// directory. Text that is empty, too long to extend, already a mask, or not the name of a
// directory is left as the plain copy.
template <class C>
void AddMatchAllMaskT(BDS *bds, const C *path, C *out) {
  fs::Copy(bds, out, path, fs::kPathChars);
  if (fs::HasWildcard(out) || Len(out) > 276 || !out[0]) return;
  const C *last = fs::LastChar(out);
  if (*last == '\\' || *last == ':') fs::Append(bds, out, FS_TEXT(C, "*.*"), fs::kPathChars);
  else if (IsDirectory(bds, out)) fs::Append(bds, out, FS_TEXT(C, "\\*.*"), fs::kPathChars);
}

// Expands one item (a name or a mask; directories are never handed on):
// 1 to go on with the next item, 0 to stop.
template <class C>
int ForEachMatchingFileT(BDS *bds, const C *item_text, const C *extra, ExprCell *cell, int keyword, int flags,
                         Callback<C> callback, int noMatchOk) {
  C item[fs::kPathChars], full[fs::kPathChars];
  fs::Copy(bds, item, item_text, fs::kPathChars);
  if (!fs::HasWildcard(item)) {
    Full(bds, static_cast<const C *>(item), full, fs::kPathChars);
    // Existence is tested only under noMatchOk. Without it a missing name still reaches the
    // callback, which then has to deal with it.
    if (noMatchOk && !FileExists(bds, full)) return 1;
    return callback(bds, full, extra, cell, keyword, flags) ? 1 : 0;
  }
  if (flags & kWalkNoWildcards) {
    bds->error.err = kMsgFileNameParsingFunctionDoesNot;
    return 0;
  }
  C drive[kSplitDriveChars], dir[kSplitPartChars];
  Split(static_cast<const C *>(item), drive, dir, static_cast<C *>(nullptr), static_cast<C *>(nullptr));
  C prefix[fs::kPathChars];
  fs::Copy(bds, prefix, drive, fs::kPathChars);
  fs::Append(bds, prefix, dir, fs::kPathChars);
  // The search returns bare names, so the mask's own drive and directory are put in front of them.
  // An empty dir gets no backslash: "C:*.txt" must keep the prefix "C:", as "C:\" would point at
  // the root instead.
  if (dir[0] && *fs::LastChar(dir) != '\\') fs::Append(bds, prefix, FS_TEXT(C, "\\"), fs::kPathChars);
  size_t prefix_length = Len(prefix);
  bool match_all = IsMatchAllMaskT(bds, static_cast<const C *>(item));

  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(item, &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // Any failure to open the search counts as no match here, a directory that does not exist
    // included.
    if (noMatchOk) return 1;
    bds->error.err = kMsgFileListProcessingNoMatch;
    return 0;
  }
  do {
    // In a do loop, continue jumps to the FindNext test, so a skipped entry still moves the search
    // forward.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The Windows search also compares short 8.3 names, so "*.htm" can bring up "page.html"; this
    // second test drops such entries. Mode 1 takes the system's selection as it comes, and a
    // match-all mask has nothing to filter.
    if (!match_all && bds->settings.mask_match_mode != 1 &&
        !MatchFileMaskT(bds, static_cast<const C *>(entry.cFileName), static_cast<const C *>(item)))
      continue;
    // Twice the path size leaves room for a full prefix and the entry name together before Full
    // reduces them to one path.
    C name[fs::kPathChars * 2];
    fs::Copy(bds, name, prefix, fs::kPathChars * 2);
    fs::Copy(bds, name + prefix_length, entry.cFileName, fs::kPathChars * 2 - int(prefix_length));
    Full(bds, static_cast<const C *>(name), full, fs::kPathChars);
    // A callback's 0 ends the walk at once, so the search handle has to be closed on this way out
    // too.
    if (!callback(bds, full, extra, cell, keyword, flags)) {
      FindClose(search);
      return 0;
    }
  } while (fs::FindNext(search, &entry));
  FindClose(search);
  return 1;
}

// The list is split in the script's code page, the width the list was written in.
inline AnsiWalk ListWalk(const BDS *bds, char) { return AnsiWalk::Of(bds); }
inline WideWalk ListWalk(const BDS *bds, wchar_t) { return WideWalk::Of(bds); }

// Runs of delimiters count as one, so "|a.txt||b.txt|" yields just "a.txt" and "b.txt". Each item
// is expanded before the next one is read, which is why a later bad item cannot undo earlier
// callbacks. Spaces are not trimmed and become part of the item.
template <class C>
int ForEachFileInListT(BDS *bds, const C *list, const C *extra, ExprCell *cell, int keyword, int flags,
                       Callback<C> callback, int noMatchOk) {
  if (!list) return 0;
  const auto walk = ListWalk(bds, C());
  const C *p = list;
  while (*p && IsDelimiter(bds, *p)) p = walk.Next(p);
  // Nothing but delimiters answers 0, whereas delimiters after the last item merely end the loop
  // below and answer 1.
  if (!*p) return 0;
  C item[fs::kPathChars];
  while (*p) {
    // The item is taken by whole characters, so a double-byte character
    // whose trail byte is "|" stays inside it.
    size_t length = 0;
    while (*p && !IsDelimiter(bds, *p)) {
      const C *n = walk.Next(p);
      size_t width = size_t(n - p);
      // The length is tested before copying and by whole characters: with 278 bytes taken, a
      // double-byte character would make 280 and is refused, not cut in half. The limit also keeps
      // a place for the terminator.
      if (length + width > size_t(kListItemChars)) {
        bds->error.err = kMsgUnrecognizableItemFoundLine;
        return 0;
      }
      for (size_t i = 0; i < width; ++i) item[length++] = p[i];
      p = n;
    }
    item[length] = 0;
    if (!ForEachMatchingFileT<C>(bds, item, extra, cell, keyword, flags, callback, noMatchOk)) return 0;
    while (*p && IsDelimiter(bds, *p)) p = walk.Next(p);
  }
  return 1;
}

}  // namespace

// The walk passes extra, cell and keyword through to the callback without looking at them; of
// flags it tests only kWalkNoWildcards.
int ForEachFileInList(BDS *bds, const char *list, const char *extra, ExprCell *cell, int keyword, int flags,
                      FileListCallback callback, int noMatchOk) {
  return ForEachFileInListT<char>(bds, list, extra, cell, keyword, flags, callback, noMatchOk);
}
int ForEachFileInListW(BDS *bds, const wchar_t *list, const wchar_t *extra, ExprCell *cell, int keyword,
                       int flags, FileListCallbackW callback, int noMatchOk) {
  return ForEachFileInListT<wchar_t>(bds, list, extra, cell, keyword, flags, callback, noMatchOk);
}
int IsMatchAllMask(BDS *bds, const char *mask) { return IsMatchAllMaskT(bds, mask); }
int IsMatchAllMaskW(BDS *bds, const wchar_t *mask) { return IsMatchAllMaskT(bds, mask); }
int MatchFileMask(BDS *bds, const char *name, const char *mask) { return MatchFileMaskT(bds, name, mask); }
int MatchFileMaskW(BDS *bds, const wchar_t *name, const wchar_t *mask) { return MatchFileMaskT(bds, name, mask); }
void AddMatchAllMask(BDS *bds, const char *path, char *out) { AddMatchAllMaskT(bds, path, out); }
void AddMatchAllMaskW(BDS *bds, const wchar_t *path, wchar_t *out) { AddMatchAllMaskT(bds, path, out); }
