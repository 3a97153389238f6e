// Copy, move, append and rename over file lists with the overwrite
// confirmation (the FILEWARN dialog and its sticky answer), the comparison
// of two files, the file information text and the diagnostic FileNameEval1
// and FileNameEval2.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kFileInfoTextChars = 160;  // a file's date, time and size text

// The driver of FileCopy, FileCopyAttr, FileMove, FileMoveAttr (warning
// asks before replacing) and FileAppend (keyword picks): the result, 1.
int FnFileCopyMove(BDS *bds, int keyword, const char *list, const char *target, int32_t warning);
int FnFileCopyMoveW(BDS *bds, int keyword, const wchar_t *list, const wchar_t *target, int32_t warning);
int FnFileRename(BDS *bds, const char *list, const char *target);
int FnFileRenameW(BDS *bds, const wchar_t *list, const wchar_t *target);
// 0 equal; 1/-1 same size, different content, first newer (or as new) /
// older; 2/-2 different sizes, first newer / older; 3 second missing, -3
// first missing, 4 both missing.
int FnFileCompare(BDS *bds, const char *first, const char *second);
int FnFileCompareW(BDS *bds, const wchar_t *first, const wchar_t *second);
int FnFileNameEval1(BDS *bds, const char *list);
int FnFileNameEval2(BDS *bds, const char *list, const char *target);

// 1 the source is newer or as new, 0 the target is newer, -1 no source,
// -2 no target.
int CompareFileDates(BDS *bds, const char *source, const char *target);
// The file's last write date and time (and with_size its size) as ANSI
// text into out (kFileInfoTextChars); 0 with 1125 when it is not found.
int FormatFileInfoText(BDS *bds, const char *name, char *out, int with_size);
int FormatFileInfoTextW(BDS *bds, const wchar_t *name, char *out, int with_size);
// 1 when the target's drive can take the source.
int CheckTargetSpace(BDS *bds, const char *source, const char *target, int appending);

extern "C" {
INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK OverwriteProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
}
