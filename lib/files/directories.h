// Directories: the change-directory routine that also switches the drive
// and keeps the command shell's per-drive "=X:" variable (the line loop,
// function calls and the settings store restore directories with it), the
// directory-exists test, making every missing level of a path, the size of
// a tree with cluster rounding, and the script functions DirChange,
// DirExist, DirGet, DirHome, DirMake, DirRemove, DirRename and DirSize.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Makes the path (a drive prefix switches the drive first) the current
// directory: 1, or 0 with 1031 (or the drive switch's error).
int FnDirChange(BDS *bds, const char *path);
int FnDirChangeW(BDS *bds, const wchar_t *path);
// 1 when the path names an existing directory (drive roots, ".", "..",
// network shares included; wildcards refused); never sets an error.
int FnDirExist(BDS *bds, const char *path);
int FnDirExistW(BDS *bds, const wchar_t *path);
// Creates every missing directory of the path: 1 when all exist
// afterwards, else 0; sets no error.
int MakeDirectoryPath(BDS *bds, const char *path);
// Adds the sizes of all files below the directory to the result's running
// total, each rounded up to whole clusters when cluster is not 0; answers 1.
int SumDirectorySize(BDS *bds, ExprCell *result, const char *directory, uint32_t cluster, int exact);

// The script functions.
int FnDirGet(BDS *bds, ExprCell *result);
int FnDirGetW(BDS *bds, ExprCell *result);
int FnDirHome(BDS *bds, ExprCell *result);
int FnDirHomeW(BDS *bds, ExprCell *result);
int FnDirMake(BDS *bds, const char *list);
int FnDirMakeW(BDS *bds, const wchar_t *list);
int FnDirRemove(BDS *bds, const char *list);
int FnDirRemoveW(BDS *bds, const wchar_t *list);
int FnDirRename(BDS *bds, const char *from, const char *to);
int FnDirRenameW(BDS *bds, const wchar_t *from, const wchar_t *to);
int FnDirSize(BDS *bds, ExprCell *result, const char *path, int32_t flags, int32_t format);
int FnDirSizeW(BDS *bds, ExprCell *result, const wchar_t *path, int32_t flags, int32_t format);
