// CSV item lists: fields separated by a one-byte delimiter (not a space, a
// double quote, LF or CR), a field may be quoted, and two double quotes
// inside quotes stand for one. A double quote after other text in a field,
// text after a closing quote, or an unclosed quote makes the line invalid.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Fields in the list: 0 for the empty list. Errors 1712 (delimiter), 1706
// (invalid line); the flags are not used.
int32_t FnItemCountCsv(BDS *bds, const char *list, int32_t flags, const char *delimiter);
int32_t FnItemCountCsvW(BDS *bds, const wchar_t *list, int32_t flags, const wchar_t *delimiter);

// Field number index (-1 the last), unquoted; the empty text beyond the
// fields. Without flags bit 0 blanks around the field are removed. Errors
// 1713 (delimiter), 1707 (invalid line).
void FnItemExtractCsv(BDS *bds, ExprCell *result, int32_t index, const char *list, int32_t flags,
                      const char *delimiter);
void FnItemExtractCsvW(BDS *bds, ExprCell *result, int32_t index, const wchar_t *list, int32_t flags,
                       const wchar_t *delimiter);
