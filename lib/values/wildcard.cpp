// Wildcard matching and the wildcard string functions.
#include "lib/values/wildcard.h"
#include "lib/values/text_result.h"

namespace {

// Matches text against wildcard patterns, with one set of templates serving both ANSI and wide
// text through a walk object that knows how to step over a character. WildMatch does the matching
// and answers a length in units; the index, length and substring functions turn a character
// position into a pointer, call it there and pass on what it finds. A length of 0 can stand for
// "no match" because a successful match takes at least one character.
template <class C>
bool IsWild(C c) {
  return c == '*' || c == '?';
}

// The literal run at pattern (up to the next "*", "?" or the end) against as
// many characters of the text before end: the text cursor after it, or null
// when they differ.
template <class Walk, class C>
const C *MatchRun(const Walk &walk, const C *text, const C *end, const C **pattern) {
  // The caller's pattern pointer moves only on success, so a run that fails can be tried again
  // from its first character.
  const C *p = *pattern;
  for (; *p && !IsWild(*p); p = walk.Next(p), text = walk.Next(text))
    if (text >= end || Walk::Upper(*text) != Walk::Upper(*p)) return nullptr;
  *pattern = p;
  return text;
}

template <class Walk, class C>
size_t WildMatch(const Walk &walk, const C *text, const C *end, const C *pattern) {
  // Empty text or an empty pattern is a plain 0, so the code below can count on at least one
  // character of each.
  if (text >= end || !pattern || !*pattern) return 0;
  const C *t = text, *p = pattern;
  // Set while the last pattern character used was "*", which lets the next literal run slide
  // forward. "*a?c" on "aaxc" gives 0: "a" binds at once, "?" takes the second "a", and "c" then
  // meets "x" with star already cleared.
  bool star = false;
  while (t < end) {
    if (*p == '*') {
      star = true;
      ++p;
    } else if (*p == '?') {
      t = walk.Next(t);
      star = false;
      ++p;
    } else if (const C *after = MatchRun(walk, t, end, &p)) {
      t = after;
      star = false;
    } else if (!star) {
      return 0;
    } else {
      t = walk.Next(t);  // the run is tried again one character on
      continue;
    }
    // The loop has to stop here: at the terminator MatchRun would accept an empty run, clear star
    // and leave t where it is, without end.
    if (!*p) break;
  }
  if (*p) {
    // The text ran out first, so only "*" may remain: on "ab", the pattern "ab*" gives 2 and "ab?"
    // gives 0.
    for (; *p; p = walk.Next(p))
      if (*p != '*') return 0;
  } else if (star) {
    // A closing "*" takes the rest of the text: "ab*" on "abcd" gives 4, not 2.
    return size_t(end - text);
  }
  return size_t(t - text);
}

template <class Walk, class C>
size_t WildMatchWhole(const Walk &walk, const C *text, const C *pattern) {
  return text ? WildMatch(walk, text, text + Walk::Length(text), pattern) : 0;
}

template <class Walk, class C = typename Walk::Char>
int32_t StrIndexWildT(const Walk &walk, const C *text, const C *pattern, int32_t start) {
  text = OrEmpty(text);
  pattern = OrEmpty(pattern);
  if (!*text) return 0;
  if (start == 0) start = 1;
  // This comes before the range check, so an empty pattern answers start even when it lies beyond
  // the text.
  if (!*pattern) return start;
  int32_t n = walk.Count(text);
  if (start < 1 || start > n) return 0;
  int32_t fixed = 0;  // pattern characters that take a text character each
  for (const C *p = pattern; *p; p = walk.Next(p))
    if (*p != '*') ++fixed;
  const C *end = text + Walk::Length(text);
  const C *t = walk.Advance(text, start - 1);
  // Stops where too few characters are left: 5 characters and a pattern of 3 fixed ones end at
  // position 3. The second test matters when fixed is 0, as for "*", where the first alone would
  // allow n + 1.
  for (int32_t pos = start; pos <= n - fixed + 1 && pos <= n; ++pos, t = walk.Next(t))
    if (WildMatch(walk, t, end, pattern)) return pos;
  return 0;
}

// Where the match of StrLenWild and StrSubWild begins, or null when there is
// nothing to match.
template <class Walk, class C>
const C *WildStart(const Walk &walk, const C *text, const C *pattern, int32_t start) {
  if (!text || !*text || !pattern || !*pattern || start < 0) return nullptr;
  if (start > walk.Count(text)) return nullptr;
  // Advance takes the number of characters to skip, so position 3 skips 2, and 0 is treated as 1.
  return walk.Advance(text, (start ? start : 1) - 1);
}

template <class Walk, class C = typename Walk::Char>
int32_t StrLenWildT(const Walk &walk, const C *text, const C *pattern, int32_t start) {
  const C *from = WildStart(walk, text, pattern, start);
  return from ? int32_t(WildMatchWhole(walk, from, pattern)) : 0;
}

template <class Walk, class C = typename Walk::Char>
void StrSubWildT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *pattern, int32_t start) {
  const C *from = WildStart(walk, text, pattern, start);
  // A refused start leaves from null and the length 0, and both are passed on as the result.
  size_t length = from ? WildMatchWhole(walk, from, pattern) : 0;
  SetResultText(bds, result, from, length);
}

}  // namespace

size_t WildMatchLength(BDS *bds, const char *text, const char *pattern) {
  return WildMatchWhole(AnsiWalk::Of(bds), text, pattern);
}
size_t WildMatchLengthW(BDS *, const wchar_t *text, const wchar_t *pattern) {
  return WildMatchWhole(WideWalk(), text, pattern);
}
size_t WildMatchLengthIn(const AnsiWalk &walk, const char *text, size_t length, const char *pattern) {
  return WildMatch(walk, text, text + length, pattern);
}
size_t WildMatchLengthIn(const WideWalk &walk, const wchar_t *text, size_t length, const wchar_t *pattern) {
  return WildMatch(walk, text, text + length, pattern);
}

int32_t FnStrIndexWild(BDS *bds, const char *text, const char *pattern, int32_t start) {
  return StrIndexWildT(AnsiWalk::Of(bds), text, pattern, start);
}
int32_t FnStrIndexWildW(BDS *, const wchar_t *text, const wchar_t *pattern, int32_t start) {
  return StrIndexWildT(WideWalk(), text, pattern, start);
}
int32_t FnStrLenWild(BDS *bds, const char *text, const char *pattern, int32_t start) {
  return StrLenWildT(AnsiWalk::Of(bds), text, pattern, start);
}
int32_t FnStrLenWildW(BDS *, const wchar_t *text, const wchar_t *pattern, int32_t start) {
  return StrLenWildT(WideWalk(), text, pattern, start);
}
void FnStrSubWild(BDS *bds, ExprCell *result, const char *text, const char *pattern, int32_t start) {
  StrSubWildT(bds, result, AnsiWalk::Of(bds), text, pattern, start);
}
void FnStrSubWildW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *pattern, int32_t start) {
  StrSubWildT(bds, result, WideWalk(), text, pattern, start);
}
