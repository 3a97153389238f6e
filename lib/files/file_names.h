// The long and the short (8.3) form of a file name: the script functions
// FileNameLong and FileNameShort, and the component-by-component long-name
// builder that the file pickers share.
#pragma once
#include "engine/core/bds.h"

// The long form of a located file: its length, copied to out when shorter
// than size; 0 with 1423 when the file or one of its folders is not found.
int GetLongFileName(BDS *bds, const char *name, char *out, int size);
int GetLongFileNameW(BDS *bds, const wchar_t *name, wchar_t *out, int size);

// FileNameLong: the full long name (1423 when not found).
int FnFileNameLong(BDS *bds, ExprCell *result, const char *name);
int FnFileNameLongW(BDS *bds, ExprCell *result, const wchar_t *name);
// FileNameShort: the full short name, or the located name where the volume
// has no short names (1424 when not found).
int FnFileNameShort(BDS *bds, ExprCell *result, const char *name);
int FnFileNameShortW(BDS *bds, ExprCell *result, const wchar_t *name);
