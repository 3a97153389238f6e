// File attributes (as RASH letters or the platform's bit mask), file times
// (read as the locale's text, YmdHms text or a packed DOS number; set over
// file lists) and temporary files: the script functions FileAttrSet/Get(Ex),
// DirAttrSet/Get(Ex), FileTimeGet, FileYmdHms, FileTimeCode, FileTimeGetEx,
// FileTimeSet(Ex), FileTimeTouch and FileCreateTemp.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Reads the time that bds->settings.file_time_field names (0 or 2 last write, 1
// creation, 3 last access) of a file into bds->lib.file_dos_date/_time and
// bds->lib.file_local_time: 1 when found, else 0.
int QueryFileTime(BDS *bds, const char *name);
int QueryFileTimeW(BDS *bds, const wchar_t *name);

// FileAttrSet's per-file callback (also the attribute step of FileCopyAttr
// and FileMoveAttr): the letters in extra applied to the file.
int AttrSetItem(BDS *bds, const char *name, const char *extra, ExprCell *cell, int keyword, int flags);
int AttrSetItemW(BDS *bds, const wchar_t *name, const wchar_t *extra, ExprCell *cell, int keyword, int flags);

int FnFileAttrSet(BDS *bds, const char *list, const char *letters, int keyword);
int FnFileAttrSetW(BDS *bds, const wchar_t *list, const char *letters, int keyword);
int FnFileAttrSetEx(BDS *bds, const char *list, int32_t mask, int32_t mode, int keyword);
int FnFileAttrSetExW(BDS *bds, const wchar_t *list, int32_t mask, int32_t mode, int keyword);
int FnFileAttrGet(BDS *bds, ExprCell *result, const char *name, int keyword);
int FnFileAttrGetW(BDS *bds, ExprCell *result, const wchar_t *name, int keyword);
int FnFileAttrGetEx(BDS *bds, const char *name, int keyword);
int FnFileAttrGetExW(BDS *bds, const wchar_t *name, int keyword);
// kind 0 FileTimeGet, 1 FileYmdHms, 2 FileTimeCode.
int FnFileTimeGet(BDS *bds, ExprCell *result, const char *name, int kind);
int FnFileTimeGetW(BDS *bds, ExprCell *result, const wchar_t *name, int kind);
int FnFileTimeGetEx(BDS *bds, ExprCell *result, const char *name, int32_t field);
int FnFileTimeGetExW(BDS *bds, ExprCell *result, const wchar_t *name, int32_t field);
int FnFileTimeSet(BDS *bds, const char *list, const char *time);
int FnFileTimeSetW(BDS *bds, const wchar_t *list, const char *time);
int FnFileTimeSetEx(BDS *bds, const char *list, const char *time, int32_t field);
int FnFileTimeSetExW(BDS *bds, const wchar_t *list, const char *time, int32_t field);
int FnFileTimeTouch(BDS *bds, const char *list);
int FnFileTimeTouchW(BDS *bds, const wchar_t *list);
int FnFileCreateTemp(BDS *bds, ExprCell *result, const char *prefix);
int FnFileCreateTempW(BDS *bds, ExprCell *result, const wchar_t *prefix);
