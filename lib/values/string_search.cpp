// String searching, each function written once over the ANSI and wide walks.
#include "lib/values/string_search.h"
#include "engine/errors/message_ids.h"
#include "lib/values/text_walk.h"

namespace {


// sub follows at p, character by character.
template <class Walk, class C>
bool CharsFollow(const Walk &walk, const C *p, const C *sub, bool no_case) {
  // Each side steps by its own character width. A text that ends first fails on its terminator,
  // and an empty sub follows anywhere.
  for (; *sub; p = walk.Next(p), sub = walk.Next(sub))
    if (!*p || !(no_case ? walk.SameNoCase(p, sub) : walk.Same(p, sub))) return false;
  return true;
}

template <class Walk, class C = typename Walk::Char>
int32_t StrIndexT(const Walk &walk, const C *text, const C *sub, int32_t start, int32_t direction, bool no_case) {
  text = OrEmpty(text);
  sub = OrEmpty(sub);
  int32_t n = walk.Count(text), m = walk.Count(sub);
  // An empty text makes this 0 backwards and leaves 1 forwards; the range test below turns both
  // into 0, even for an empty sub.
  if (start == 0) start = direction ? n : 1;
  if (start < 1 || start > n) return 0;
  if (!m) return start;
  if (!direction) {
    const C *p = walk.Advance(text, start - 1);
    // The last position where sub still fits is n - m + 1. For "bc" in "abcabc" from 3 that is 5,
    // where it is found. A sub longer than the text never enters the loop.
    for (int32_t pos = start; pos <= n - m + 1; ++pos, p = walk.Next(p))
      if (CharsFollow(walk, p, sub, no_case)) return pos;
    return 0;
  }
  // Backwards the match must end at or before start: the last match among
  // the positions 1 .. start - m + 1 is the first one going down.
  int32_t found = 0;
  const C *p = text;
  // Walks up from the front, since double-byte text can only be split into characters reliably
  // from its start, and keeps the latest match. For "bc" in "abcabc" with start 4 positions 1 to 3
  // are tried and 2 is the answer; the match at 5 would end too late.
  for (int32_t pos = 1; pos <= start - m + 1; ++pos, p = walk.Next(p))
    if (CharsFollow(walk, p, sub, no_case)) found = pos;
  return found;
}

template <class Walk, class C>
bool InSet(const Walk &walk, const C *ch, const C *set) {
  for (const C *s = set; *s; s = walk.Next(s))
    if (walk.Same(ch, s)) return true;
  return false;
}

template <class Walk, class C = typename Walk::Char>
int32_t StrScanT(const Walk &walk, const C *text, const C *set, int32_t start, int32_t direction) {
  text = OrEmpty(text);
  set = OrEmpty(set);
  // Comes before the test for an empty set, so an empty text gives 0 whatever the set is.
  if (!*text) return 0;
  int32_t n = walk.Count(text);
  if (start == 0) start = direction ? n : 1;
  if (start < 1 || start > n) return 0;
  if (!*set) return start;
  if (!direction) {
    const C *p = walk.Advance(text, start - 1);
    for (int32_t pos = start; pos <= n; ++pos, p = walk.Next(p))
      if (InSet(walk, p, set)) return pos;
    return 0;
  }
  // As in StrIndexT, the backward search runs from the front and keeps the last hit, here up to
  // and including start. In "a,b;c" with the set ",;" a start of 3 gives 2 backwards and 4
  // forwards.
  int32_t found = 0;
  const C *p = text;
  for (int32_t pos = 1; pos <= start; ++pos, p = walk.Next(p))
    if (InSet(walk, p, set)) found = pos;
  return found;
}

template <class Walk, class C>
bool UnitsFollowNoCase(const C *text, const C *pattern) {
  // Upper-cases single units without looking at character boundaries, matching the unit positions
  // of StrCntT. The terminator test keeps the comparison inside the text.
  for (; *pattern; ++text, ++pattern)
    if (!*text || Walk::Upper(*text) != Walk::Upper(*pattern)) return false;
  return true;
}

template <class Walk, class C = typename Walk::Char>
int32_t StrCntT(BDS *bds, const C *text, const C *search, int32_t start, int32_t end, int32_t flags) {
  text = OrEmpty(text);
  search = OrEmpty(search);
  // Answered before the positions are checked, so an empty text or search gives 0 without an
  // error. It also keeps m at 1 or more, so the loop below always moves on.
  if (!*text || !*search) return 0;
  int32_t n = int32_t(Walk::Length(text)), m = int32_t(Walk::Length(search));
  if (start == 0) start = 1;
  else if (start == -1) start = n;
  if (end == 0) end = 1;
  else if (end == -1) end = n;
  if (start < 1 || start > n) {
    bds->error.err = kMsgStrCntInvalidStartPos;
    return 0;
  }
  if (end < 1 || end > n) {
    bds->error.err = kMsgStrCntInvalidEndPos;
    return 0;
  }
  // The range tests are done on start and end as given; only then are they put in order, so the
  // count runs forwards either way.
  int32_t low = start < end ? start : end, high = start < end ? end : start;
  bool exact = flags & 1;
  int32_t count = 0;
  // high limits where a match begins, not where it ends. "aa" in "aaaa" from 1 to 3 matches at 1
  // and 3 and counts 2, though the second match ends at 4; from 1 to 2 it counts 1.
  for (int32_t pos = low; pos <= high;) {
    const C *p = text + pos - 1;
    if (exact ? UnitsFollow(p, search) : UnitsFollowNoCase<Walk>(p, search)) {
      ++count;
      pos += m;
    } else {
      ++pos;
    }
  }
  return count;
}

template <class Walk>
int32_t StrIndexFrame(BDS *bds, const Walk &walk, ArgFrame *frame, int case_sensitive) {
  // The flag is turned round here, because StrIndexT takes no_case.
  return StrIndexT(walk, CellText(bds, frame->arg[1], walk), CellText(bds, frame->arg[2], walk),
                   frame->arg[3].v.integer, frame->arg[4].v.integer, !case_sensitive);
}

template <class Walk>
int32_t StrScanFrame(BDS *bds, const Walk &walk, ArgFrame *frame) {
  return StrScanT(walk, CellText(bds, frame->arg[1], walk), CellText(bds, frame->arg[2], walk),
                  frame->arg[3].v.integer, frame->arg[4].v.integer);
}

}  // namespace

int32_t FnStrIndex(BDS *bds, ArgFrame *frame, int case_sensitive) {
  return StrIndexFrame(bds, AnsiWalk::Of(bds), frame, case_sensitive);
}
int32_t FnStrIndexW(BDS *bds, ArgFrame *frame, int case_sensitive) {
  return StrIndexFrame(bds, WideWalk(), frame, case_sensitive);
}

int32_t FnStrScan(BDS *bds, ArgFrame *frame) { return StrScanFrame(bds, AnsiWalk::Of(bds), frame); }
int32_t FnStrScanW(BDS *bds, ArgFrame *frame) { return StrScanFrame(bds, WideWalk(), frame); }

int32_t FnStrCnt(BDS *bds, const char *text, const char *search, int32_t start, int32_t end, int32_t flags) {
  // The walk type is named outright because StrCntT has no walk argument to deduce it from; it
  // uses only the static members.
  return StrCntT<AnsiWalk>(bds, text, search, start, end, flags);
}
int32_t FnStrCntW(BDS *bds, const wchar_t *text, const wchar_t *search, int32_t start, int32_t end,
                  int32_t flags) {
  return StrCntT<WideWalk>(bds, text, search, start, end, flags);
}
