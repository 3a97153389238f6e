// Double-byte-aware string helpers: character counts, searches, the last
// character, path delimiters and delimited fields over ANSI text walked
// character by character (a trail byte is never taken for a delimiter), their
// wide twins, the one-character comparers of the item functions, and StrTrim.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"
#include "lib/values/text_walk.h"

// The ANSI helpers walk with the system's ANSI code page unless given the
// walk of another (the script code page, AnsiWalk::Of). None sets an error;
// a null text gives the result an empty one does.

// Characters of the text (StrCharCount walks with the script code page);
// the wide count is in UTF-16 units.
int StrCharCount(BDS *bds, const char *text);
int StrCharCountW(BDS *bds, const wchar_t *text);

// The first character whose first byte is `byte`; null if none or byte 0.
char *FindCharA(const char *text, char byte, const AnsiWalk &walk = AnsiWalk::System());
wchar_t *FindCharW(const wchar_t *text, wchar_t unit);
// The first place where the pattern's bytes follow, bytewise (a match may
// begin on a trail byte); null for a null or empty text or pattern.
char *FindSubstrA(const char *text, const char *pattern);
wchar_t *FindSubstrW(const wchar_t *text, const wchar_t *pattern);
// The same, each byte (unit) of both sides upper-cased on its own.
char *FindSubstrNoCaseA(const char *text, const char *pattern);
wchar_t *FindSubstrNoCaseW(const wchar_t *text, const wchar_t *pattern);

// The next character; on the terminator the byte after it, so that a list
// of NUL-separated strings ending in a double NUL can be walked.
char *SafeCharNextA(const char *cursor, const AnsiWalk &walk = AnsiWalk::System());
// The first byte of the last character (the last unit); the text itself
// when it is empty.
char *LastCharA(const char *text, const AnsiWalk &walk = AnsiWalk::System());
wchar_t *LastCharW(const wchar_t *text);
// The last character whose first byte is `byte`; null if none.
char *FindLastCharA(const char *text, char byte, const AnsiWalk &walk = AnsiWalk::System());
// The last character that is neither a space nor a TAB; null if none.
char *LastNonBlankA(const char *text, const AnsiWalk &walk = AnsiWalk::System());
// The last "\" or "/"; null if none.
char *FindLastSlashA(const char *text, const AnsiWalk &walk = AnsiWalk::System());
wchar_t *FindLastSlashW(const wchar_t *text);
// The last "/", "\" or ":"; null if none (the wide form steps with CharNextW).
char *FindLastPathDelimA(const char *text, const AnsiWalk &walk = AnsiWalk::System());
wchar_t *FindLastPathDelimW(const wchar_t *text);

// Bytewise fields: 0 for a null or empty text, else 1 plus the delimiter
// bytes after the first byte.
int CountDelimitedFields(const char *text, char delimiter);
// Field n (from 1) into buffer, cut to size - 1 bytes: 1 when it exists, else
// 0 with the buffer empty (a null buffer or size 0 is left alone). An empty
// field after a final delimiter does not exist.
int GetDelimitedField(BDS *bds, const char *text, char delimiter, int n, char *buffer, int size);
// The integer in field n, 0 when it is missing; a field that is no integer
// text gives 0 and err 1688 unless an error is already pending.
int32_t GetDelimitedInt(BDS *bds, const char *text, char delimiter, int n);

// One character against another, as the item functions compare: equal first
// bytes and, on a double-byte system (dbcs_enabled) when the first is a lead
// byte, equal second bytes. The no-case form needs equal lead-byte status,
// upper-cases a one-byte character and compares a two-byte one with lstrcmpiA.
bool SameCharA(const char *a, const char *b, const AnsiWalk &walk = AnsiWalk::System());
bool SameCharNoCaseA(const char *a, const char *b, const AnsiWalk &walk = AnsiWalk::System());
inline bool SameCharW(const wchar_t *a, const wchar_t *b) { return *a == *b; }
inline bool SameCharNoCaseW(const wchar_t *a, const wchar_t *b) { return WideWalk::Upper(*a) == WideWalk::Upper(*b); }

// StrTrim: the text without leading and trailing spaces and TABs, as a new
// string in the result (err 3096 when the heap is full).
void FnStrTrim(BDS *bds, const char *text, ExprCell *result);
void FnStrTrimW(BDS *bds, const wchar_t *text, ExprCell *result);

// The comparers by walk, for code written once for both widths.
inline bool SameChar(const AnsiWalk &walk, const char *a, const char *b) { return SameCharA(a, b, walk); }
inline bool SameChar(const WideWalk &, const wchar_t *a, const wchar_t *b) { return SameCharW(a, b); }
inline bool SameCharNoCase(const AnsiWalk &walk, const char *a, const char *b) { return SameCharNoCaseA(a, b, walk); }
inline bool SameCharNoCase(const WideWalk &, const wchar_t *a, const wchar_t *b) { return SameCharNoCaseW(a, b); }
