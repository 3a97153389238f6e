// Whether a file exists and is in use, where a file is found (current
// directory, PATH, the system's search order), file sizes from an open
// handle or the directory entry, the free-space test of the copy functions,
// and the script functions FileExist, FileLocate, FileSize, FileSizeEx and
// FileDelete. None of the helpers sets an error.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Answers of LocateFile and FnFileExist.
enum FileFound : int { kFileNotFound = 0, kFileFound = 1, kFileInUse = 2 };

// Finds a file: a bare name in the current directory, then along PATH, then
// by the system's search order; any other name made full and tested
// (directories count). With open_test a file is also opened for reading:
// kFileInUse when that meets a sharing violation, kFileNotFound on any other
// failure. The full name found is copied to out (size characters).
int LocateFile(BDS *bds, char *out, const char *name, int size, int open_test);
int LocateFileW(BDS *bds, wchar_t *out, const wchar_t *name, int size, int open_test);

// The answer of LocateFile without the name: the existence test of the file
// library (the walker, copies, DLL loading and extenders call it without
// the open test; the FileExist function with it).
int FnFileExist(BDS *bds, const char *name, int open_test);
int FnFileExistW(BDS *bds, const wchar_t *name, int open_test);

// A file size as the size functions hand it on: a 64-bit integer when
// bds->lib.huge_number_mode is 1, else a double.
union FileSizeSlot {
  uint64_t exact;
  double real;
};
// The size routines answer the low 32 bits of the size, kSizeOver32Bits for
// a size of 4 GiB or more, and 0 (the slot 0 too) for a file that cannot be
// opened or found.
constexpr int32_t kSizeOver32Bits = -16;
int32_t OpenFileSize(BDS *bds, HANDLE file, FileSizeSlot *slot);  // the position is kept
int32_t FileSizeByOpen(BDS *bds, const char *name, FileSizeSlot *slot);
int32_t FileSizeByOpenW(BDS *bds, const wchar_t *name, FileSizeSlot *slot);
int32_t FileSizeByFind(BDS *bds, const char *name, FileSizeSlot *slot);
int32_t FileSizeByFindW(BDS *bds, const wchar_t *name, FileSizeSlot *slot);

// 1 when the drive of root ("X:\" or a network root) can take the bytes in
// whole clusters, or when its free space cannot be read; else 0.
int HasDiskSpace(const char *root, uint64_t bytes);
int HasDiskSpaceW(const wchar_t *root, uint64_t bytes);

// FileDelete's per-file callback: deletes the file, or sets the cell's
// integer to 0 and stores 1590 (the file is still there) or 1016 (gone).
int DeleteFileItem(BDS *bds, const char *name, const char *extra, ExprCell *cell, int keyword, int flags);
int DeleteFileItemW(BDS *bds, const wchar_t *name, const wchar_t *extra, ExprCell *cell, int keyword, int flags);

// FileLocate: the full name found, or "" (err 3096 when the heap is full).
int FnFileLocate(BDS *bds, ExprCell *result, const char *name);
int FnFileLocateW(BDS *bds, ExprCell *result, const wchar_t *name);
// FileSize (by opening each file) and FileSizeEx (from the directory
// entries): the total of a file list; format 1 gives a decimal text.
int FnFileSize(BDS *bds, ExprCell *result, const char *list, int32_t format);
int FnFileSizeW(BDS *bds, ExprCell *result, const wchar_t *list, int32_t format);
int FnFileSizeEx(BDS *bds, ExprCell *result, const char *list, int32_t format);
int FnFileSizeExW(BDS *bds, ExprCell *result, const wchar_t *list, int32_t format);
// FileDelete: 1, or 0 with 1590 (still there) or 1016 (gone meanwhile),
// stopping at the first file that cannot be deleted.
int FnFileDelete(BDS *bds, const char *list);
int FnFileDeleteW(BDS *bds, const wchar_t *list);
