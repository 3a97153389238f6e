// Exist, locate, size, delete and free space, each written once over the
// ANSI and wide widths.
#include "lib/files/file_exist.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/files/file_lists.h"
#include "lib/files/file_paths.h"
#include "lib/files/fs_text.h"
#include "lib/files/size_total.h"

namespace {

using fs::Len;

// Finds files by name, measures and deletes them and checks free space; the public ANSI and wide
// pairs call one template, and small overloads pick the matching helper by character type.
// Existence tests and FnFileLocate share LocateFileT. Sizes and deletions go through Walk, which
// hands files to a callback along with a cell that gathers the outcome. For sizes, the requested
// format travels in bds->lib.huge_number_mode, which must be set before the walk and cleared after
// it, since SizeCode and FileSizeItemT both read it.
constexpr int kSearchChars = 260;   // the search and expansion buffers of LocateFile
// Windows limits an environment variable to 32,767 characters, so a full PATH fits with its ending
// zero.
constexpr int kPathEnvChars = 32768;

inline void Split(const char *p, char *d, char *dir) { SplitPath(p, d, dir, nullptr, nullptr); }
inline void Split(const wchar_t *p, wchar_t *d, wchar_t *dir) { SplitPathW(p, d, dir, nullptr, nullptr); }
inline int Full(BDS *bds, const char *name, char *out, int size) { return FullPathName(bds, name, out, size); }
inline int Full(BDS *bds, const wchar_t *name, wchar_t *out, int size) { return FullPathNameW(bds, name, out, size); }

// The run time's existence test: a name whose attributes cannot be read
// only for lack of permission (or because it is held open) exists too.
template <class C>
bool Exists(const C *name) {
  if (fs::Attributes(name) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// An empty text counts as blank too, as the loop then finds nothing to reject.
template <class C>
bool IsBlank(const C *p) {
  for (; *p; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

// The environment search: the current directory, then each directory of
// PATH; the full name of the first that holds the name.
template <class C>
bool SearchEnvironment(BDS *bds, const C *name, C *found) {
  if (Exists(name)) {
    Full(bds, name, found, kSearchChars);
    return true;
  }
  // Static because 32,768 characters, 64 KB in the wide width, is a lot for a stack frame. The
  // contents are read afresh on each search that gets this far.
  static C path[kPathEnvChars];
  DWORD n = fs::GetEnv(FS_TEXT(C, "PATH"), path, kPathEnvChars);
  // An unset or empty PATH gives 0, and a value too long for the buffer gives its needed size;
  // both end the search as not found.
  if (!n || n >= DWORD(kPathEnvChars)) return false;
  for (C *dir = path; *dir;) {
    C *end = dir;
    while (*end && *end != ';') ++end;
    // The entry is cut off in place by a zero over its semicolon, and the saved character is put
    // back before moving on.
    C saved = *end;
    *end = 0;
    // Empty entries, as between the semicolons of "a;;b", are skipped and do not stand for the
    // current directory.
    if (*dir) {
      C candidate[kSearchChars * 2];
      fs::Copy(bds, candidate, dir, kSearchChars * 2);
      if (!fs::EndsWithSlash(candidate)) fs::Append(bds, candidate, FS_TEXT(C, "\\"), kSearchChars * 2);
      fs::Append(bds, candidate, name, kSearchChars * 2);
      // The candidate buffer is twice as long as the limit, so an overlong name can be built and
      // then passed over, and not mistaken for a shorter one.
      if (Len(candidate) < size_t(kSearchChars) && Exists(static_cast<const C *>(candidate))) {
        Full(bds, static_cast<const C *>(candidate), found, kSearchChars);
        *end = saved;
        return true;
      }
    }
    *end = saved;
    // Steps past the semicolon, or stays on the final zero after the last entry, which ends the
    // loop.
    dir = saved ? end + 1 : end;
  }
  return false;
}

template <class C>
int LocateFileT(BDS *bds, C *out, const C *name, int size, int open_test) {
  // These early answers leave out untouched, so a caller may read it only after a result other
  // than kFileNotFound.
  if (!name || !*name || size < 1) return kFileNotFound;
  out[0] = 0;
  if (IsBlank(name)) return kFileNotFound;
  C drive[kSplitDriveChars], dir[kSplitPartChars];
  Split(name, drive, dir);
  C found[kSearchChars * 2];
  found[0] = 0;
  // Only a bare name is searched for. "tool.exe" is tried in the current directory, along PATH and
  // then through fs::Search, while "bin\tool.exe" goes straight to the full path below.
  if (!drive[0] && !dir[0] && !SearchEnvironment(bds, name, found)) {
    DWORD n = fs::Search(name, found, kSearchChars);
    if (!n || n >= DWORD(kSearchChars)) found[0] = 0;
  }
  if (!found[0]) {
    // Reached by names with a drive or directory and by bare names that no search found. Expanding
    // before the test means the caller gets a full path.
    Full(bds, name, found, kSearchChars);
    if (!Exists(static_cast<const C *>(found))) return kFileNotFound;
  }
  if (open_test) {
    DWORD attributes = fs::Attributes(static_cast<const C *>(found));
    // A directory cannot be opened as a file; it counts as found.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      HANDLE file = fs::Create(static_cast<const C *>(found), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
      if (file == INVALID_HANDLE_VALUE) {
        // A sharing violation proves that the file is there but held by another opener, so the
        // name is still handed back. Other failures, access denied among them, count as not found
        // here, though Exists accepts such a file when open_test is 0.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return kFileNotFound;
        fs::Copy(bds, out, found, size);
        return kFileInUse;
      }
      CloseHandle(file);
    }
  }
  fs::Copy(bds, out, found, size);
  return kFileFound;
}

template <class C>
int FnFileExistT(BDS *bds, const C *name, int open_test) {
  C found[kSearchChars];
  return LocateFileT(bds, found, name, kSearchChars, open_test);
}

// The size code of a 64-bit size, with the slot filled in the form the
// instance asks for.
int32_t SizeCode(BDS *bds, uint64_t size, FileSizeSlot *slot) {
  if (slot) {
    // Only the member that fits the mode is written, so readers of the slot must test the same
    // mode, as FileSizeItemT does.
    if (bds->lib.huge_number_mode == 1) slot->exact = size;
    else slot->real = double(size);
  }
  // From 4 GiB up the code is kSizeOver32Bits and just the slot has the size. Below that the low
  // 32 bits are returned as signed: 3,000,000,000 bytes come back as -1,294,967,296.
  return size >> 32 ? kSizeOver32Bits : int32_t(uint32_t(size));
}

template <class C>
int32_t FileSizeByOpenT(BDS *bds, const C *name, FileSizeSlot *slot) {
  HANDLE file = fs::Create(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // A file that cannot be opened counts as 0 bytes, in the slot as well, and sets no error here.
  if (file == INVALID_HANDLE_VALUE) return SizeCode(bds, 0, slot);
  int32_t code = OpenFileSize(bds, file, slot);
  CloseHandle(file);
  return code;
}

template <class C>
int32_t FileSizeByFindT(BDS *bds, const C *name, FileSizeSlot *slot) {
  fs::FindData<C> entry;
  // The size comes from the directory entry, so a file that another program holds locked can still
  // be measured.
  HANDLE search = fs::FindFirst(name, &entry);
  if (search == INVALID_HANDLE_VALUE) return SizeCode(bds, 0, slot);
  FindClose(search);
  return SizeCode(bds, (uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow, slot);
}

template <class C>
int HasDiskSpaceT(const C *root, uint64_t bytes) {
  DWORD per_cluster = 0, per_sector = 0, free_clusters = 0, total_clusters = 0;
  // When the free space cannot be determined the answer is 1, so the caller is not stopped by a
  // failed query.
  if (!fs::FreeSpace(root, &per_cluster, &per_sector, &free_clusters, &total_clusters)) return 1;
  uint64_t cluster = uint64_t(per_cluster) * per_sector;
  if (!cluster) return 1;
  // Files take whole clusters, so the need is rounded up: with 4096-byte clusters, 5000 bytes give
  // 9095 / 4096 = 2 clusters. The 64-bit cluster size keeps the sum from wrapping at 4 GiB.
  return (bytes + cluster - 1) / cluster <= free_clusters;
}

// The per-file callbacks of the size and delete walks.
template <class C, int32_t (*Size)(BDS *, const C *, FileSizeSlot *)>
int FileSizeItemT(BDS *bds, const C *name, const C *, ExprCell *cell, int, int) {
  FileSizeSlot slot;
  // Size is a template argument because the callback signature has no room for it. It fills the
  // slot even on failure, so an unreadable file adds 0 to the total.
  Size(bds, name, &slot);
  int exact = bds->lib.huge_number_mode == 1;
  AddSizeTotal(cell, exact ? slot.exact : 0, exact ? 0 : slot.real, exact);
  return 1;
}

inline int FileExists(BDS *bds, const char *name) { return FnFileExistT(bds, name, 0); }
inline int FileExists(BDS *bds, const wchar_t *name) { return FnFileExistT(bds, name, 0); }

template <class C>
int DeleteFileItemT(BDS *bds, const C *name, const C *, ExprCell *cell, int, int) {
  if (fs::Delete(name)) return 1;
  // Clears the 1 that FnFileDeleteT put in the cell. The existence test afterwards only chooses
  // between the two error numbers.
  cell->v.integer = 0;
  bds->error.err = FileExists(bds, name) ? kMsgFileDeleteFileCouldNotDeleted : kMsgFileDeleteFileNotFound;
  return 0;
}

// The two overloads let the templates reach the ANSI or wide walker by the list's type. Callers
// here ignore the answer and look at the cell or bds->error.err.
inline int Walk(BDS *bds, const char *list, ExprCell *cell, int keyword, FileListCallback callback) {
  return ForEachFileInList(bds, list, "", cell, keyword, 0, callback, 1);
}
inline int Walk(BDS *bds, const wchar_t *list, ExprCell *cell, int keyword, FileListCallbackW callback) {
  return ForEachFileInListW(bds, list, L"", cell, keyword, 0, callback, 1);
}

template <class C, int32_t (*Size)(BDS *, const C *, FileSizeSlot *)>
int FnFileSizeT(BDS *bds, ExprCell *result, const C *list, int32_t format, int keyword) {
  StartSizeTotal(result);
  bds->lib.huge_number_mode = format;
  Walk(bds, list, result, keyword, FileSizeItemT<C, Size>);
  // Reset ahead of the error check, so a failed walk does not leave the format behind for later
  // size calls.
  bds->lib.huge_number_mode = 0;
  if (bds->error.err) return 0;
  return FinishSizeTotal(bds, result, format);
}

// The argument's value is unused; its type alone selects the callback of the right width.
inline FileListCallback DeleteFileItemOf(char) { return DeleteFileItem; }
inline FileListCallbackW DeleteFileItemOf(wchar_t) { return DeleteFileItemW; }

template <class C>
int FnFileDeleteT(BDS *bds, const C *list) {
  ExprCell cell{};
  cell.v.integer = 1;
  cell.v.flags = VAL_INT;
  Walk(bds, list, &cell, KW_FILEDELETE, DeleteFileItemOf(C()));
  return cell.v.integer;
}

inline int SetNameResult(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }
inline int SetNameResult(BDS *bds, ExprCell *result, const wchar_t *text) {
  return SetWideResult(bds, result, text, uint32_t(Len(text)));
}

template <class C>
int FnFileLocateT(BDS *bds, ExprCell *result, const C *name) {
  C found[fs::kPathChars], full[fs::kPathChars];
  full[0] = 0;
  // The test relies on kFileNotFound being 0. When nothing is found, full keeps its zero and the
  // result is empty text, with no error set here.
  if (LocateFileT(bds, found, name, fs::kPathChars, 0)) Full(bds, static_cast<const C *>(found), full, fs::kPathChars);
  return SetNameResult(bds, result, full);
}

}  // namespace

int LocateFile(BDS *bds, char *out, const char *name, int size, int open_test) {
  return LocateFileT(bds, out, name, size, open_test);
}
int LocateFileW(BDS *bds, wchar_t *out, const wchar_t *name, int size, int open_test) {
  return LocateFileT(bds, out, name, size, open_test);
}
int FnFileExist(BDS *bds, const char *name, int open_test) { return FnFileExistT(bds, name, open_test); }
int FnFileExistW(BDS *bds, const wchar_t *name, int open_test) { return FnFileExistT(bds, name, open_test); }

// Measures by seeking to the end and then back, so the caller's position in the open file is kept.
int32_t OpenFileSize(BDS *bds, HANDLE file, FileSizeSlot *slot) {
  LONG high = 0;
  DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
  // INVALID_SET_FILE_POINTER is also a possible low half of a real position, so the last error has
  // to confirm the failure. A handle that cannot seek reports size 0.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return SizeCode(bds, 0, slot);
  LONG end_high = 0;
  DWORD end_low = SetFilePointer(file, 0, &end_high, FILE_END);
  // The high half goes through uint32_t so that it is not sign-extended. For 5 GiB it is 1 and the
  // low half is 1,073,741,824.
  uint64_t size = (uint64_t(uint32_t(end_high)) << 32) | end_low;
  // Uses both halves of the saved position; without high, a position beyond 4 GiB would be
  // restored wrongly.
  SetFilePointer(file, LONG(low), &high, FILE_BEGIN);
  if (end_low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) size = 0;
  return SizeCode(bds, size, slot);
}
int32_t FileSizeByOpen(BDS *bds, const char *name, FileSizeSlot *slot) { return FileSizeByOpenT(bds, name, slot); }
int32_t FileSizeByOpenW(BDS *bds, const wchar_t *name, FileSizeSlot *slot) {
  return FileSizeByOpenT(bds, name, slot);
}
int32_t FileSizeByFind(BDS *bds, const char *name, FileSizeSlot *slot) { return FileSizeByFindT(bds, name, slot); }
int32_t FileSizeByFindW(BDS *bds, const wchar_t *name, FileSizeSlot *slot) {
  return FileSizeByFindT(bds, name, slot);
}
int HasDiskSpace(const char *root, uint64_t bytes) { return HasDiskSpaceT(root, bytes); }
int HasDiskSpaceW(const wchar_t *root, uint64_t bytes) { return HasDiskSpaceT(root, bytes); }

int DeleteFileItem(BDS *bds, const char *name, const char *extra, ExprCell *cell, int keyword, int flags) {
  return DeleteFileItemT(bds, name, extra, cell, keyword, flags);
}
int DeleteFileItemW(BDS *bds, const wchar_t *name, const wchar_t *extra, ExprCell *cell, int keyword, int flags) {
  return DeleteFileItemT(bds, name, extra, cell, keyword, flags);
}

int FnFileLocate(BDS *bds, ExprCell *result, const char *name) { return FnFileLocateT(bds, result, name); }
int FnFileLocateW(BDS *bds, ExprCell *result, const wchar_t *name) { return FnFileLocateT(bds, result, name); }
int FnFileSize(BDS *bds, ExprCell *result, const char *list, int32_t format) {
  return FnFileSizeT<char, FileSizeByOpen>(bds, result, list, format, KW_FILESIZE);
}
int FnFileSizeW(BDS *bds, ExprCell *result, const wchar_t *list, int32_t format) {
  return FnFileSizeT<wchar_t, FileSizeByOpenW>(bds, result, list, format, KW_FILESIZE);
}
int FnFileSizeEx(BDS *bds, ExprCell *result, const char *list, int32_t format) {
  return FnFileSizeT<char, FileSizeByFind>(bds, result, list, format, KW_FILESIZEEX);
}
int FnFileSizeExW(BDS *bds, ExprCell *result, const wchar_t *list, int32_t format) {
  return FnFileSizeT<wchar_t, FileSizeByFindW>(bds, result, list, format, KW_FILESIZEEX);
}
int FnFileDelete(BDS *bds, const char *list) { return FnFileDeleteT(bds, list); }
int FnFileDeleteW(BDS *bds, const wchar_t *list) { return FnFileDeleteT(bds, list); }
