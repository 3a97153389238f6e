// Item lists: strings whose items are separated by a one-character delimiter
// (TAB when the argument is empty; one double-byte character is allowed, two
// or more characters are error 1705), items counted from 1 and -1 naming the
// last. Counting, extracting, locating (exactly or by wildcard), inserting,
// removing, replacing and sorting; every new list is a heap string in the
// result cell, which a failing call leaves as it was. Out-of-range indexes
// are not errors.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Items in the list: 0 for the empty list, else 1 plus its delimiters.
int32_t FnItemCount(BDS *bds, const char *list, const char *delimiter);
int32_t FnItemCountW(BDS *bds, const wchar_t *list, const wchar_t *delimiter);

// Item number index (-1 the last); the empty text when there is none.
void FnItemExtract(BDS *bds, ExprCell *result, int32_t index, const char *list, const char *delimiter);
void FnItemExtractW(BDS *bds, ExprCell *result, int32_t index, const wchar_t *list, const wchar_t *delimiter);

// The number of the first item equal to item (same bytes), 0 if none.
int32_t FnItemLocate(BDS *bds, const char *item, const char *list, const char *delimiter);
int32_t FnItemLocateW(BDS *bds, const wchar_t *item, const wchar_t *list, const wchar_t *delimiter);

// The number of the first item from start on that the wildcard pattern
// matches whole, 0 if none; an empty item matches only "*" and the empty pattern.
int32_t FnItemLocateWild(BDS *bds, const char *pattern, const char *list, const char *delimiter, int32_t start);
int32_t FnItemLocateWildW(BDS *bds, const wchar_t *pattern, const wchar_t *list, const wchar_t *delimiter,
                          int32_t start);

// The list with item inserted after the first index items (0 first); an
// index that is negative or not below the item count appends it.
void FnItemInsert(BDS *bds, ExprCell *result, const char *item, int32_t index, const char *list,
                  const char *delimiter);
void FnItemInsertW(BDS *bds, ExprCell *result, const wchar_t *item, int32_t index, const wchar_t *list,
                   const wchar_t *delimiter);

// The list without item number index (-1 the last), with its delimiter.
void FnItemRemove(BDS *bds, ExprCell *result, int32_t index, const char *list, const char *delimiter);
void FnItemRemoveW(BDS *bds, ExprCell *result, int32_t index, const wchar_t *list, const wchar_t *delimiter);

// The list with item number index (-1 the last) replaced by item.
void FnItemReplace(BDS *bds, ExprCell *result, const char *item, int32_t index, const char *list,
                   const char *delimiter);
void FnItemReplaceW(BDS *bds, ExprCell *result, const wchar_t *item, int32_t index, const wchar_t *list,
                    const wchar_t *delimiter);

// The items in ascending order, equal ones in list order and empty ones
// first: case_sensitive 1 by lstrcmpA (wide: CompareStrW), 0 by lstrcmpiA
// with lstrcmpA deciding between items that differ only in case.
void FnItemSort(BDS *bds, ExprCell *result, const char *list, const char *delimiter, int case_sensitive);
void FnItemSortW(BDS *bds, ExprCell *result, const wchar_t *list, const wchar_t *delimiter, int case_sensitive);
