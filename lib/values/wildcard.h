// Wildcard matching with "*" (any run of characters) and "?" (one character),
// case-insensitive, leftmost and without backtracking: a literal run after a
// "*" binds to its first occurrence and a pattern is satisfied as soon as it
// is used up. Also StrIndexWild, StrLenWild and StrSubWild.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/core/bds.h"
#include "lib/values/text_walk.h"

// Length of the part of the text, from its start, that the pattern matches:
// bytes of ANSI text (walked in the script code page; only the first byte of
// a character is compared), units of wide text; 0 when it does not match or
// either is empty.
size_t WildMatchLength(BDS *bds, const char *text, const char *pattern);
size_t WildMatchLengthW(BDS *bds, const wchar_t *text, const wchar_t *pattern);
// The same over the first `length` units of a text (an item cut at its delimiter).
size_t WildMatchLengthIn(const AnsiWalk &walk, const char *text, size_t length, const char *pattern);
size_t WildMatchLengthIn(const WideWalk &walk, const wchar_t *text, size_t length, const wchar_t *pattern);

// The first character position from start (0 is 1) where the pattern
// matches, 0 if none; an empty pattern gives start.
int32_t FnStrIndexWild(BDS *bds, const char *text, const char *pattern, int32_t start);
int32_t FnStrIndexWildW(BDS *bds, const wchar_t *text, const wchar_t *pattern, int32_t start);
// The length (bytes, or units) of the match at character position start (0 is 1), 0 if none.
int32_t FnStrLenWild(BDS *bds, const char *text, const char *pattern, int32_t start);
int32_t FnStrLenWildW(BDS *bds, const wchar_t *text, const wchar_t *pattern, int32_t start);
// The text of that match, empty if none.
void FnStrSubWild(BDS *bds, ExprCell *result, const char *text, const char *pattern, int32_t start);
void FnStrSubWildW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *pattern, int32_t start);
