// Double-byte-aware string helpers and StrTrim.
#include "lib/values/dbcs.h"
#include <cstring>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "lib/values/text_result.h"

namespace {


// Searches, splits, compares and trims ANSI and wide text. The ANSI searches for a single
// character step with an AnsiWalk, so a trail byte that equals a delimiter is passed over, while
// the substring searches and delimited fields go byte by byte. Templates hold the shared loops and
// take the test or case folding as a parameter. The pointers answered lead into the caller's own
// text; StrTrim instead puts a new string in the result.
inline bool IsBlank(int c) { return c == ' ' || c == '\t'; }
inline bool IsSlash(int c) { return c == '\\' || c == '/'; }
inline bool IsPathDelim(int c) { return IsSlash(c) || c == ':'; }

// Lets the searches take const text and still answer a writable pointer into it, as strchr does.
// Whether the text may be written to is for the caller to know.
template <class C>
C *Mutable(const C *p) {
  return const_cast<C *>(p);
}

// The last character of an ANSI text that satisfies `test` on its first byte.
template <class Test>
char *FindLastA(const char *text, const AnsiWalk &walk, Test test) {
  // Walks the whole text forwards and keeps the latest hit, because going backwards a byte alone
  // does not tell whether it is a trail byte.
  const char *found = nullptr;
  if (text)
    for (const char *p = text; *p; p = walk.Next(p))
      if (test(uint8_t(*p))) found = p;
  return Mutable(found);
}

template <class Test>
wchar_t *FindLastW(const wchar_t *text, Test test) {
  const wchar_t *found = nullptr;
  if (text)
    for (const wchar_t *p = text; *p; ++p)
      if (test(*p)) found = p;
  return Mutable(found);
}

// The pattern's units in order from `text` on, each side passed through fold.
template <class C, class Fold>
bool FollowsAt(const C *text, const C *pattern, Fold fold) {
  // The test for the end of the text keeps a longer pattern from reading past it: "abc" against
  // "ab" fails at the terminator.
  for (; *pattern; ++text, ++pattern)
    if (!*text || fold(*text) != fold(*pattern)) return false;
  return true;
}

template <class C, class Fold>
C *FindSubstr(const C *text, const C *pattern, Fold fold) {
  if (!text || !*text || !pattern || !*pattern) return nullptr;
  for (const C *p = text; *p; ++p)
    if (FollowsAt(p, pattern, fold)) return Mutable(p);
  return nullptr;
}

template <class Walk>
void StrTrimT(BDS *bds, const Walk &walk, const typename Walk::Char *text, ExprCell *result) {
  using C = typename Walk::Char;
  text = OrEmpty(text);
  const C *start = text;
  while (*start && IsBlank(*start)) start = walk.Next(start);
  // Only a non-blank character moves it, so inner blanks stay: " a b " gives start 1, end 4 and
  // the text "a b". An all-blank text leaves it at start, for length 0.
  const C *end = start;  // just after the last non-blank character
  for (const C *p = start; *p; p = walk.Next(p))
    if (!IsBlank(*p)) end = walk.Next(p);
  SetResultText(bds, result, start, uint64_t(end - start));
}

}  // namespace

int StrCharCount(BDS *bds, const char *text) { return text ? AnsiWalk::Of(bds).Count(text) : 0; }
int StrCharCountW(BDS *, const wchar_t *text) { return text ? lstrlenW(text) : 0; }

char *FindCharA(const char *text, char byte, const AnsiWalk &walk) {
  // Byte 0 is turned away, so unlike strchr this does not answer the terminator.
  if (!text || !byte) return nullptr;
  for (const char *p = text; *p; p = walk.Next(p))
    if (*p == byte) return Mutable(p);
  return nullptr;
}

wchar_t *FindCharW(const wchar_t *text, wchar_t unit) {
  if (!text || !unit) return nullptr;
  for (const wchar_t *p = text; *p; ++p)
    if (*p == unit) return Mutable(p);
  return nullptr;
}

char *FindSubstrA(const char *text, const char *pattern) {
  // A fold that changes nothing makes the shared search an exact one.
  return FindSubstr(text, pattern, [](char c) { return c; });
}
wchar_t *FindSubstrW(const wchar_t *text, const wchar_t *pattern) {
  return FindSubstr(text, pattern, [](wchar_t c) { return c; });
}
char *FindSubstrNoCaseA(const char *text, const char *pattern) {
  return FindSubstr(text, pattern, AnsiWalk::Upper);
}
wchar_t *FindSubstrNoCaseW(const wchar_t *text, const wchar_t *pattern) {
  return FindSubstr(text, pattern, WideWalk::Upper);
}

char *SafeCharNextA(const char *cursor, const AnsiWalk &walk) {
  // The cursor must not be null. Past a terminator it may land on the final NUL of a list, so the
  // caller has to test for that before stepping again.
  return Mutable(*cursor ? walk.Next(cursor) : cursor + 1);
}

char *LastCharA(const char *text, const AnsiWalk &walk) {
  if (!text) return nullptr;
  // Starting at the text itself makes an empty text answer its terminator, not null.
  const char *last = text;
  for (const char *p = text; *p; p = walk.Next(p)) last = p;
  return Mutable(last);
}

wchar_t *LastCharW(const wchar_t *text) {
  if (!text) return nullptr;
  size_t n = wcslen(text);
  return Mutable(n ? text + n - 1 : text);
}

char *FindLastCharA(const char *text, char byte, const AnsiWalk &walk) {
  if (!byte) return nullptr;
  // The cast matters where char is signed: a byte such as 0xE9 would be -23 and never equal the
  // unsigned 233 it is compared with.
  return FindLastA(text, walk, [byte](uint8_t c) { return c == uint8_t(byte); });
}

char *LastNonBlankA(const char *text, const AnsiWalk &walk) {
  return FindLastA(text, walk, [](uint8_t c) { return !IsBlank(c); });
}

char *FindLastSlashA(const char *text, const AnsiWalk &walk) {
  return FindLastA(text, walk, [](uint8_t c) { return IsSlash(c); });
}
wchar_t *FindLastSlashW(const wchar_t *text) {
  return FindLastW(text, [](wchar_t c) { return IsSlash(c); });
}

char *FindLastPathDelimA(const char *text, const AnsiWalk &walk) {
  return FindLastA(text, walk, [](uint8_t c) { return IsPathDelim(c); });
}

wchar_t *FindLastPathDelimW(const wchar_t *text) {
  // The platform's step, which keeps a character and its combining marks together.
  const wchar_t *found = nullptr;
  if (text)
    for (const wchar_t *p = text; *p; p = CharNextW(p))
      if (IsPathDelim(*p)) found = p;
  return Mutable(found);
}

int CountDelimitedFields(const char *text, char delimiter) {
  if (!text || !*text) return 0;
  int n = 1;
  for (const char *p = text + 1; *p; ++p)
    if (*p == delimiter) ++n;
  return n;
}

int GetDelimitedField(BDS *, const char *text, char delimiter, int n, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  *buffer = 0;
  // The buffer is already emptied, so each return of 0 from here on leaves an empty text in it.
  if (!text || n == 0 || !*text) return 0;
  const char *p = text;
  // Steps past n - 1 delimiters. In "a,,c" field 2 begins on the second comma and is found empty;
  // in "a," the text ends right after the delimiter and field 2 is missing. A negative n matches
  // nothing and runs to the end.
  for (int field = 1; field != n;) {
    if (*p == delimiter) ++field;
    if (!*++p) return 0;
  }
  int k = 0;
  // Stops one short of size to leave room for the terminator; a field cut this way still answers
  // 1.
  while (k < size - 1 && p[k] && p[k] != delimiter) {
    buffer[k] = p[k];
    ++k;
  }
  buffer[k] = 0;
  return 1;
}

int32_t GetDelimitedInt(BDS *bds, const char *text, char delimiter, int n) {
  char field[40];
  if (!GetDelimitedField(bds, text, delimiter, n, field, sizeof field)) return 0;
  if (!IsIntString(field)) {
    if (!bds->error.err) bds->error.err = kMsgSysParamInfoInvalidValueInvalidIntegerValue;
    return 0;
  }
  return StrToInt(field);
}

bool SameCharA(const char *a, const char *b, const AnsiWalk &walk) {
  if (a[0] != b[0]) return false;
  // The first bytes are equal by now, so the lead-byte test on one side holds for both.
  return !(g_platform.dbcs_enabled && walk.IsLead(a[0])) || a[1] == b[1];
}

bool SameCharNoCaseA(const char *a, const char *b, const AnsiWalk &walk) {
  bool lead_a = g_platform.dbcs_enabled && walk.IsLead(a[0]);
  bool lead_b = g_platform.dbcs_enabled && walk.IsLead(b[0]);
  // Without this a two-byte character could be matched with a one-byte one by its first byte
  // alone.
  if (lead_a != lead_b) return false;
  if (!lead_a) return AnsiWalk::Upper(a[0]) == AnsiWalk::Upper(b[0]);
  // lstrcmpiA compares whole terminated strings, so each character is copied out to keep the text
  // after it from counting.
  char one[3] = {a[0], a[1], 0}, two[3] = {b[0], b[1], 0};
  return lstrcmpiA(one, two) == 0;
}

// Walks with the script code page, not the system one that the helpers take by default.
void FnStrTrim(BDS *bds, const char *text, ExprCell *result) { StrTrimT(bds, AnsiWalk::Of(bds), text, result); }
void FnStrTrimW(BDS *bds, const wchar_t *text, ExprCell *result) { StrTrimT(bds, WideWalk(), text, result); }
