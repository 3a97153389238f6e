// Directories, each written once over the ANSI and wide widths.
#include "lib/files/directories.h"
#include <windows.h>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/files/disks.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_paths.h"
#include "lib/files/fs_text.h"
#include "lib/files/size_total.h"

namespace {

using fs::IsSlash;
using fs::kWorkChars;
using fs::Len;

// Changes, tests, makes, removes, renames, measures and reports directories. The work is done in
// templates over the character type, with overloads and the fs helpers choosing the ANSI or wide
// call; the functions at the end only fix the type. DirMake and DirRemove take lists: WalkDirs
// passes single names to an item function, which makes the name's drive current, works on the rest
// and puts the old directory back. The process's current directory is therefore shared state, and
// a function that changes it for its work must restore it. Functions that fail with an error store
// it in bds->error.err and answer 0.
constexpr int kSavedDirChars = 260;    // the saved current directory of DirMake, DirRemove, DirRename
constexpr int kMakePathChars = 259;    // MakeDirectoryPath's copy
constexpr int kWalkPathChars = 260;    // SumDirectorySize's paths stay below this

// These overloads let a template call one name and get the function for its character type.
inline int LogDisk(BDS *bds, char letter) { return FnLogDisk(bds, letter); }
inline int LogDisk(BDS *bds, wchar_t letter) { return FnLogDiskW(bds, letter); }
inline int Full(BDS *bds, const char *name, char *out, int size) { return FullPathName(bds, name, out, size); }
inline int Full(BDS *bds, const wchar_t *name, wchar_t *out, int size) { return FullPathNameW(bds, name, out, size); }
inline int SetNameResult(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
inline int SetNameResult(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(Len(text)));
}

// Changes drive and directory in two steps: the drive letter is logged first, then the rest is set
// on the drive that is now current. For "D:\Data" the second step sets "\Data".
template <class C>
int FnDirChangeT(BDS *bds, const C *path) {
  static C work[kWorkChars];
  fs::Copy(bds, work, path, kWorkChars);
  C *text = work;
  bool bare_drive = false;
  if (work[0] && work[1] == ':') {
    if (!LogDisk(bds, work[0])) return 0;
    if (!work[2]) {
      // The drive's own current directory, without its "X:".
      static C current[kWorkChars];
      // Logging the drive has already brought up its own directory, so "D:" alone reads it back,
      // say D:\Data, and sets "\Data" again.
      DWORD n = fs::CurDir(kWorkChars, current);
      if (!n || n >= DWORD(kWorkChars)) current[0] = 0;
      text = Len(current) >= 2 ? current + 2 : current;
      bare_drive = true;
    } else {
      text = work + 2;
    }
  }
  if (!bare_drive) fs::DropTrailingSlash(text, 2);
  if (!fs::SetCurDir(static_cast<const C *>(text))) {
    bds->error.err = kMsgDirChangeDirNotFoundChanged;
    return 0;
  }
  static C now[kWorkChars];
  DWORD n = fs::CurDir(kWorkChars, now);
  if (n && n < DWORD(kWorkChars)) {
    // Windows keeps each drive's directory in a hidden environment variable: being in D:\Data sets
    // "=D:" to D:\Data. Names such as D:file are resolved through it.
    C name[4] = {'=', now[0], ':', 0};
    fs::SetEnv(name, now);
  }
  return 1;
}

// True when the pattern matches at least one entry; the search is closed at once.
template <class C>
bool FindsSomething(const C *name) {
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(name, &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Decides in stages: malformed names are refused, "." and ".." and roots are answered without a
// search, and other names are looked up as directory entries, with a second try through the
// contents for network names.
template <class C>
int FnDirExistT(BDS *bds, const C *path) {
  if (!path) return 0;
  static C work[kWorkChars], full[kWorkChars];
  fs::Copy(bds, work, path, kWorkChars);
  // A pattern would match some entry in the search below and pass for an existing directory.
  if (fs::HasWildcard(work)) return 0;
  size_t length = Len(work);
  // A doubled backslash at the end, as in "C:\Data\\", is refused before the name is completed.
  if (length >= 2 && work[length - 1] == '\\' && work[length - 2] == '\\') return 0;
  bool network = work[0] == '\\' && work[1] == '\\';
  Full(bds, static_cast<const C *>(work), full, kWorkChars);
  // The limit follows the form of the name, so that a root such as "C:\" keeps its slash for the
  // root test below.
  size_t keep = full[1] == ':' ? 4 : full[0] == '\\' ? 2 : 1;
  fs::DropTrailingSlash(full, keep);
  if (full[0] == '.' && !full[1]) return 1;
  if (full[0] == '.' && full[1] == '.' && !full[2]) {
    C current[MAX_PATH + 2];
    DWORD n = fs::CurDir(MAX_PATH + 2, current);
    // ".." exists unless the current directory is a drive root: "C:\" has 3 characters, anything
    // below it more.
    return n > 3 && n < MAX_PATH + 2;
  }
  bool single_slash = full[0] == '\\' && !full[1];
  // A root has no directory entry that FindFirst could return, so the drive type answers for it. A
  // lone backslash means the root of the current drive.
  if (single_slash || (Len(full) == 3 && full[1] == ':' && full[2] == '\\')) {
    C root[4];
    if (single_slash) {
      C current[MAX_PATH + 2];
      DWORD n = fs::CurDir(MAX_PATH + 2, current);
      if (!n || n >= MAX_PATH + 2 || n < 3) return 0;
      fs::RootOf(current[0], root);
    } else {
      fs::RootOf(full[0], root);
    }
    root[0] = fs::UpperLetter(root[0]);
    UINT type = fs::DriveType(static_cast<const C *>(root));
    // The drive is asked, not its medium: a CD drive with no disc still has a type and counts as
    // existing.
    return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR;
  }
  C all_of[kWorkChars + 8];
  fs::Copy(bds, all_of, full, kWorkChars);
  fs::Append(bds, all_of, FS_TEXT(C, "\\*.*"), kWorkChars + 8);
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(static_cast<const C *>(full), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    if (!network) return 0;
    // The root of a share is not found under its own name, so a network name gets a second chance
    // through its contents.
    search = fs::FindFirst(static_cast<const C *>(all_of), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
  }
  FindClose(search);
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 1;
  // Reached when the entry found is no directory; a network name still passes if something is
  // found below it.
  return network && FindsSomething(static_cast<const C *>(all_of)) ? 1 : 0;
}

inline int DirExists(BDS *bds, const char *path) { return FnDirExistT(bds, path); }
inline int DirExists(BDS *bds, const wchar_t *path) { return FnDirExistT(bds, path); }

// Creates each missing level from the top down and answers 1 once the whole path exists. An empty
// name or one ending in a slash is refused, so callers drop the trailing slash first. Levels made
// before a failure stay.
template <class C>
int MakeDirectoryPathT(BDS *bds, const C *path_text) {
  if (!path_text || !*path_text || IsSlash(*fs::LastChar(path_text))) return 0;
  C path[kMakePathChars + 1];
  fs::Copy(bds, path, path_text, kMakePathChars + 1);
  size_t start = 0;
  if (path[0] == '\\' && path[1] == '\\') {
    // \\server\share: a share can be tested but never created.
    size_t i = 2;
    while (path[i] && path[i] != '\\') ++i;
    // Both the server and the share need a name; "\\server" alone is refused.
    if (i == 2 || path[i] != '\\') return 0;
    size_t share = ++i;
    while (path[i] && path[i] != '\\') ++i;
    if (i == share) return 0;
    if (!path[i]) return DirExists(bds, static_cast<const C *>(path));
    // Creation starts with the first level below the share.
    start = i + 1;
  } else if (IsSlash(path[0])) {
    start = 1;
  }
  // For "\A\B" the loop stops at index 2 and handles "\A", then at the final zero and handles
  // "\A\B".
  for (size_t i = start;; ++i) {
    if (path[i] && !IsSlash(path[i])) {
      // Steps over a whole ANSI character, because the second byte of a double-byte one can equal
      // a backslash. The 1 taken off is added again by the loop.
      if (sizeof(C) == 1) i = size_t(fs::Next(path + i) - path) - 1;
      continue;
    }
    // An empty level, as in "A\\B", ends the work.
    if (path[i] && IsSlash(path[i + 1])) return 0;
    C saved = path[i];
    // The path is cut here for a moment to test or make this level; the character goes back before
    // the outcome is judged.
    path[i] = 0;
    bool ok = DirExists(bds, static_cast<const C *>(path)) || fs::MakeDir(static_cast<const C *>(path));
    path[i] = saved;
    if (!ok) return 0;
    if (!saved) return 1;
  }
}

// The current directory to put back after a change, and putting it back.
template <class C>
struct SavedDirectory {
  C text[kSavedDirChars];
  // Empty text means that the directory could not be read or did not fit, and Restore then does
  // nothing.
  SavedDirectory() {
    DWORD n = fs::CurDir(kSavedDirChars, text);
    if (!n || n >= DWORD(kSavedDirChars)) text[0] = 0;
  }
  void Restore(BDS *bds) {
    if (!text[0]) return;
    // FnDirChangeT can store an error of its own; the one pending from the work must survive it.
    uint16_t err = bds->error.err;
    FnDirChangeT(bds, static_cast<const C *>(text));
    bds->error.err = err;
  }
};

// A drive prefix makes its drive current; the rest of the name is answered
// (null when the drive switch failed, its error set).
template <class C>
C *AfterDrive(BDS *bds, C *name) {
  if (name[0] && name[1] == ':') {
    if (!LogDisk(bds, name[0])) return nullptr;
    return name + 2;
  }
  return name;
}

// DirMake and DirRemove work on one full name after its drive has been
// made current; the current directory is put back afterwards, and a failure
// of the work stores `failure`.
template <class C, class Work>
int OnDriveOfName(BDS *bds, const C *name, uint16_t failure, Work work) {
  // Must be taken before AfterDrive, which already changes the current drive.
  SavedDirectory<C> saved;
  C copy[kWorkChars];
  fs::Copy(bds, copy, name, kWorkChars);
  // "D:Data" becomes "Data", now relative to the directory of drive D.
  C *rest = AfterDrive(bds, copy);
  if (!rest) return 0;
  bool done = work(rest);
  // Restored on success and failure alike, before the outcome is reported.
  saved.Restore(bds);
  if (!done) {
    bds->error.err = failure;
    return 0;
  }
  return 1;
}

// Item function for the list walk, which fixes its parameters; only bds and the name are used.
template <class C>
int DirMakeItemT(BDS *bds, const C *name, const C *, ExprCell *, int, int) {
  return OnDriveOfName(bds, name, kMsgDirMakeDirNotCreated, [bds](C *rest) {
    if (IsSlash(rest[0]) && !rest[1]) return true;  // a drive root: nothing to create
    // MakeDirectoryPathT refuses a name that ends in a slash.
    fs::DropTrailingSlash(rest, 0);
    return MakeDirectoryPathT(bds, static_cast<const C *>(rest)) != 0;
  });
}

// Removes the named directory only; unlike DirMake it does not work through the levels of the
// path.
template <class C>
int DirRemoveItemT(BDS *bds, const C *name, const C *, ExprCell *, int, int) {
  return OnDriveOfName(bds, name, kMsgDirRemoveDirNotRemoved, [](C *rest) {
    fs::DropTrailingSlash(rest, IsSlash(rest[0]) ? 2 : 1);
    return fs::RemoveDir(static_cast<const C *>(rest)) != 0;
  });
}

// The type of the list and callback picks the walker, so both widths share one call form. Names
// are taken literally, without wildcards.
inline int WalkDirs(BDS *bds, const char *list, int keyword, FileListCallback callback, int noMatchOk) {
  return ForEachFileInList(bds, list, "", nullptr, keyword, kWalkNoWildcards, callback, noMatchOk);
}
inline int WalkDirs(BDS *bds, const wchar_t *list, int keyword, FileListCallbackW callback, int noMatchOk) {
  return ForEachFileInListW(bds, list, L"", nullptr, keyword, kWalkNoWildcards, callback, noMatchOk);
}

// Moves by whole characters, so double-byte ANSI text is read correctly.
template <class C>
bool HasTab(const C *p) {
  for (; *p; p = fs::Next(p))
    if (*p == '\t') return true;
  return false;
}

// Both names are checked before anything changes. Then the old name's drive becomes current, both
// names lose their prefix, and the move runs on that drive.
template <class C>
int FnDirRenameT(BDS *bds, const C *from_text, const C *to_text) {
  SavedDirectory<C> saved;
  static C from[kWorkChars], to[kWorkChars];
  fs::Copy(bds, from, from_text, kWorkChars);
  fs::Copy(bds, to, to_text, kWorkChars);
  bool from_drive = fs::HasDrive(from), to_drive = fs::HasDrive(to);
  // Letters are compared without case: "c:\A" to "C:\B" is allowed, C: to D: is not.
  if (from_drive && to_drive && fs::UpperLetter(from[0]) != fs::UpperLetter(to[0])) {
    bds->error.err = kMsgFileRenameRenameFailed;
    return 0;
  }
  // The prefix of the new name is dropped further down, so without this test "A" to "D:\B" would
  // end up as "\B" on the current drive.
  if (to_drive && !from_drive) {
    bds->error.err = kMsgDirRenameFileIllegal2204;
    return 0;
  }
  if (HasTab(from)) {
    bds->error.err = kMsgDirRenameFileIllegal;
    return 0;
  }
  if (HasTab(to)) {
    bds->error.err = kMsgDirRenameFileIllegal2204;
    return 0;
  }
  C *old_name = AfterDrive(bds, from);
  if (!old_name) return 0;
  C *new_name = to_drive ? to + 2 : to;
  int failed = !fs::Move(static_cast<const C *>(old_name), static_cast<const C *>(new_name));
  // Comes before the error is set and also undoes the drive switch.
  saved.Restore(bds);
  if (failed) {
    bds->error.err = kMsgFileRenameRenameFailed;
    return 0;
  }
  return 1;
}

// Bytes per cluster of the path's drive, or 0 (network paths, failures).
template <class C>
uint32_t GetClusterSizeT(BDS *bds, const C *path) {
  if (!path || (path[0] == '\\' && path[1] == '\\')) return 0;
  C full[kWorkChars];
  Full(bds, path, full, kWorkChars);
  // Anything shorter than "C:\" cannot supply the root that the query needs.
  if (Len(full) < 3) return 0;
  C root[4] = {full[0], full[1], full[2], 0};
  DWORD per_cluster = 0, per_sector = 0, free_clusters = 0, total_clusters = 0;
  if (!fs::FreeSpace(static_cast<const C *>(root), &per_cluster, &per_sector, &free_clusters, &total_clusters))
    return 0;
  // For example, 8 sectors of 512 bytes make a cluster of 4096.
  return per_cluster * per_sector;
}

// Adds the files of one directory to the total in result and calls itself for those below it. It
// answers 1 even when a directory is too long to name or cannot be searched; such a directory adds
// nothing, and the walk goes on. The caller must have started the total.
template <class C>
int SumDirectorySizeT(BDS *bds, ExprCell *result, const C *directory, uint32_t cluster, int exact) {
  if (Len(directory) >= size_t(kWalkPathChars)) return 1;
  C dir[kWalkPathChars + 1];
  fs::Copy(bds, dir, directory, kWalkPathChars - 1);
  if (*fs::LastChar(static_cast<const C *>(dir)) != '\\') fs::Append(bds, dir, FS_TEXT(C, "\\"), kWalkPathChars + 1);
  C pattern[kWalkPathChars + 8];
  fs::Copy(bds, pattern, dir, kWalkPathChars + 8);
  fs::Append(bds, pattern, FS_TEXT(C, "*.*"), kWalkPathChars + 8);
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(static_cast<const C *>(pattern), &entry);
  if (search == INVALID_HANDLE_VALUE) return 1;
  size_t dir_length = Len(dir);
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (entry.cFileName[0] == '.') continue;
      if (dir_length + Len(entry.cFileName) >= size_t(kWalkPathChars)) break;
      C below[kWalkPathChars + 1];
      fs::Copy(bds, below, dir, kWalkPathChars + 1);
      fs::Append(bds, below, entry.cFileName, kWalkPathChars + 1);
      SumDirectorySizeT(bds, result, static_cast<const C *>(below), cluster, exact);
      // In a do-while loop this still runs FindNext, so the walk moves to the next entry.
      continue;
    }
    // The size comes in two 32-bit halves; joined, files of 4 GB and more count in full.
    uint64_t size = (uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    // Rounds up to whole clusters: 5000 bytes with clusters of 4096 count as 8192, and an empty
    // file stays 0. Cluster 0 means plain file sizes.
    if (cluster) size = (size + cluster - 1) / cluster * cluster;
    AddSizeTotal(result, size, double(size), exact);
  } while (fs::FindNext(search, &entry));
  FindClose(search);
  return 1;
}

template <class C>
int FnDirGetT(BDS *bds, ExprCell *result) {
  // One character more than is read, for the backslash added below.
  static C current[kWorkChars + 1];
  DWORD n = fs::CurDir(kWorkChars, current);
  if (!n || n >= DWORD(kWorkChars)) current[0] = 0;
  // "C:\" has 3 characters and already ends in its slash; a longer path gets one.
  if (Len(current) > 3) fs::Append(bds, current, FS_TEXT(C, "\\"), kWorkChars + 1);
  return SetNameResult(bds, result, current);
}

// Cuts the host module's file name after its last slash: "C:\Apps\host.exe" gives "C:\Apps\". If
// the name cannot be read or does not fit, the result is empty.
template <class C>
int FnDirHomeT(BDS *bds, ExprCell *result) {
  static C name[kWorkChars];
  DWORD n = fs::ModuleName(bds->host.host_module, name, kWorkChars);
  if (!n || n >= DWORD(kWorkChars)) name[0] = 0;
  C *slash = nullptr;
  for (C *p = name; *p; p = fs::Next(p))
    if (IsSlash(*p)) slash = p;
  if (slash) slash[1] = 0;
  return SetNameResult(bds, result, name);
}

template <class C>
int FnDirSizeT(BDS *bds, ExprCell *result, const C *path, int32_t flags, int32_t format) {
  // Also catches a null path, which DirExists answers with 0.
  if (!DirExists(bds, path)) {
    bds->error.err = kMsgDirSizeDirectoryNotFound;
    return 0;
  }
  // Bit 1 asks for the space taken on disk. Where no cluster size is known, as on network paths,
  // the 0 falls back to plain sizes.
  uint32_t cluster = (flags & 1) ? GetClusterSizeT(bds, path) : 0;
  // The order is fixed: the total is started, filled by the walk, then turned into the result in
  // the wanted format.
  StartSizeTotal(result);
  SumDirectorySizeT(bds, result, path, cluster, format == 1);
  return FinishSizeTotal(bds, result, format);
}

}  // namespace

int FnDirChange(BDS *bds, const char *path) { return FnDirChangeT(bds, path); }
int FnDirChangeW(BDS *bds, const wchar_t *path) { return FnDirChangeT(bds, path); }
int FnDirExist(BDS *bds, const char *path) { return FnDirExistT(bds, path); }
int FnDirExistW(BDS *bds, const wchar_t *path) { return FnDirExistT(bds, path); }
int MakeDirectoryPath(BDS *bds, const char *path) { return MakeDirectoryPathT(bds, path); }
int SumDirectorySize(BDS *bds, ExprCell *result, const char *directory, uint32_t cluster, int exact) {
  return SumDirectorySizeT(bds, result, directory, cluster, exact);
}

// There is no text argument to deduce the character type from, so it is named here.
int FnDirGet(BDS *bds, ExprCell *result) { return FnDirGetT<char>(bds, result); }
int FnDirGetW(BDS *bds, ExprCell *result) { return FnDirGetT<wchar_t>(bds, result); }
int FnDirHome(BDS *bds, ExprCell *result) { return FnDirHomeT<char>(bds, result); }
int FnDirHomeW(BDS *bds, ExprCell *result) { return FnDirHomeT<wchar_t>(bds, result); }
int FnDirMake(BDS *bds, const char *list) { return WalkDirs(bds, list, KW_DIRMAKE, DirMakeItemT<char>, 0); }
int FnDirMakeW(BDS *bds, const wchar_t *list) { return WalkDirs(bds, list, KW_DIRMAKE, DirMakeItemT<wchar_t>, 0); }
int FnDirRemove(BDS *bds, const char *list) { return WalkDirs(bds, list, KW_DIRREMOVE, DirRemoveItemT<char>, 1); }
int FnDirRemoveW(BDS *bds, const wchar_t *list) {
  return WalkDirs(bds, list, KW_DIRREMOVE, DirRemoveItemT<wchar_t>, 1);
}
int FnDirRename(BDS *bds, const char *from, const char *to) { return FnDirRenameT(bds, from, to); }
int FnDirRenameW(BDS *bds, const wchar_t *from, const wchar_t *to) { return FnDirRenameT(bds, from, to); }
int FnDirSize(BDS *bds, ExprCell *result, const char *path, int32_t flags, int32_t format) {
  return FnDirSizeT(bds, result, path, flags, format);
}
int FnDirSizeW(BDS *bds, ExprCell *result, const wchar_t *path, int32_t flags, int32_t format) {
  return FnDirSizeT(bds, result, path, flags, format);
}
