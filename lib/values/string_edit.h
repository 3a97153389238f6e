// String editing: StrReplace, StrClean, StrInsert and StrOverlay, StrLower
// and StrUpper, StrSub and StrFill. Positions and lengths count characters
// (UTF-16 units in the wide forms); every result is a new heap string in the
// result cell, which a failing call leaves as it was.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Every non-overlapping occurrence of old (matched exactly, starting on a
// character) replaced by new; an empty text or old gives a copy of the text.
void FnStrReplace(BDS *bds, ExprCell *result, const char *text, const char *old_text, const char *new_text);
void FnStrReplaceW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *old_text, const wchar_t *new_text);

// The characters of the set (mode 1) or all others (mode 2) replaced by the
// replacement text; match_case 1 exact, 0 without case. Errors 1616, 1617.
void FnStrClean(BDS *bds, ExprCell *result, const char *text, const char *set, const char *replacement,
                int32_t match_case, int32_t mode);
void FnStrCleanW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *set, const wchar_t *replacement,
                 int32_t match_case, int32_t mode);

// base with `length` units of new (continued with fill) inserted before, or
// written over base from, position start (-1: after the end); the fill, used
// cyclically, also pads base up to start. A missing or empty fill is a space.
// Errors 1826 (start 0 or below), 1827 (negative length), 1193 off the NT family.
void FnStrInsertW(BDS *bds, ExprCell *result, const wchar_t *base, const wchar_t *new_text, const wchar_t *fill,
                  int32_t start, int32_t length);
void FnStrOverlayW(BDS *bds, ExprCell *result, const wchar_t *base, const wchar_t *new_text, const wchar_t *fill,
                   int32_t start, int32_t length);

// The text of argument 1 of the frame lower- or upper-cased by the platform.
void FnStrLower(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrUpper(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrLowerW(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrUpperW(BDS *bds, ExprCell *result, ArgFrame *frame);

// StrSub of the frame (text, start, length; length -1 to the end): out-of-range
// positions give the empty text, never an error.
void FnStrSub(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrSubW(BDS *bds, ExprCell *result, ArgFrame *frame);

// The fill (a space when empty) repeated to exactly length characters; a
// length of 0 or below gives the empty text.
void FnStrFill(BDS *bds, ExprCell *result, const char *fill, int32_t length);
void FnStrFillW(BDS *bds, ExprCell *result, const wchar_t *fill, int32_t length);
