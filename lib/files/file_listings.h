// File-name parts (FileBaseName, FileExtension, FilePath, FileRoot), the
// listings FileItemize, FileItemPath and DirItemize (always wide text; an
// empty mask list asks the host for its own selection), and the file
// information arrays FileInfoToArray and DirInfoToArray.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

int FnFileNameParts(BDS *bds, ExprCell *result, const char *name, int keyword, int32_t dot);
int FnFileNamePartsW(BDS *bds, ExprCell *result, const wchar_t *name, int keyword, int32_t dot);
int FnFileItemize(BDS *bds, ExprCell *result, int directories, const char *masks, int with_path);
int FnFileItemizeW(BDS *bds, ExprCell *result, int directories, const wchar_t *masks, int with_path);
// flags: 1 sizes of 2^31 or more as decimal text (else float); 2 full names.
int FnFileInfoToArray(BDS *bds, ExprCell *result, int directories, const char *masks, int32_t flags);
int FnFileInfoToArrayW(BDS *bds, ExprCell *result, int directories, const wchar_t *masks, int32_t flags);

// Stores a heap copy of text in an array element as an ANSI string; false
// when the heap cannot hold it.
bool StoreText(BDS *bds, ValueCell *cell, const char *text);
