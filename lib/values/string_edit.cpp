// String editing functions, each written once over the ANSI and wide walks.
#include "lib/values/string_edit.h"
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "lib/values/dbcs.h"
#include "lib/values/text_result.h"
#include "lib/values/text_walk.h"

namespace {


// Copies the character at from to `to`, whole; answers the units copied.
template <class Walk, class C>
int CopyChar(const Walk &walk, C *to, const C *from) {
  int width = walk.Width(from);
  for (int i = 0; i < width; ++i) to[i] = from[i];
  return width;
}

// Counts units, not bytes, and adds no terminator. The pointer past the copy is returned so that
// the next piece can be written there.
template <class C>
C *CopyUnits(C *to, const C *from, size_t units) {
  memcpy(to, from, units * sizeof(C));
  return to + units;
}

// Two passes over the text: the first counts matches to size the result exactly, the second writes
// it. Both must decide matches in the same way, or the writing would not fit the room.
template <class Walk, class C = typename Walk::Char>
void StrReplaceT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *old_text, const C *new_text) {
  text = OrEmpty(text);
  old_text = OrEmpty(old_text);
  new_text = OrEmpty(new_text);
  size_t n = Walk::Length(text);
  // An empty old text would match everywhere without moving p forward, so it is answered with a
  // plain copy before the loops.
  if (!n || !*old_text) {
    SetResultText(bds, result, text, n);
    return;
  }
  size_t old_n = Walk::Length(old_text), new_n = Walk::Length(new_text);
  uint64_t count = 0;
  for (const C *p = text; *p;) {
    if (UnitsFollow(p, old_text)) {
      ++count;
      // Skipping the whole match keeps matches from overlapping: "aa" is found once in "aaa", and
      // the last "a" is copied.
      p += old_n;
    } else {
      // Moving by whole characters keeps a match from starting at the second byte of a double-byte
      // character.
      p = walk.Next(p);
    }
  }
  // Matches do not overlap, so count * old_n is at most n and the subtraction cannot wrap.
  // Replacing "X" by "yy" in "aXbX" gives 4 - 2 + 4 = 6 units.
  C *to = NewResultText<C>(bds, result, n - count * old_n + count * new_n);
  if (!to) return;
  for (const C *p = text; *p;) {
    if (UnitsFollow(p, old_text)) {
      to = CopyUnits(to, new_text, new_n);
      p += old_n;
    } else {
      to += CopyChar(walk, to, p);
      p = walk.Next(p);
    }
  }
  *to = 0;
}

// Tries each character of the set in turn, so cleaning costs text length times set length. An
// empty set holds nothing.
template <class Walk, class C>
bool InSet(const Walk &walk, const C *ch, const C *set, bool match_case) {
  for (const C *s = set; *s; s = walk.Next(s))
    if (match_case ? SameChar(walk, ch, s) : SameCharNoCase(walk, ch, s)) return true;
  return false;
}

template <class Walk, class C = typename Walk::Char>
void StrCleanT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *set, const C *replacement,
               int32_t match_case, int32_t mode) {
  // The match flag is tested before the mode, so a call with both wrong reports the flag.
  if (match_case != 0 && match_case != 1) {
    bds->error.err = kMsgStrCleanInvalidMatchCaseFlag;
    return;
  }
  text = OrEmpty(text);
  set = OrEmpty(set);
  replacement = OrEmpty(replacement);
  uint64_t chars = 0, in_set = 0;
  // Counts characters rather than units, because mode 2 needs the number of characters outside the
  // set.
  for (const C *p = text; *p; p = walk.Next(p), ++chars)
    if (InSet(walk, p, set, match_case == 1)) ++in_set;
  if (mode != 1 && mode != 2) {
    bds->error.err = kMsgStrCleanInvalidMode;
    return;
  }
  bool replace_members = mode == 1;
  // With an empty set nothing is replaced in mode 1 and every character in mode 2.
  uint64_t replaced = replace_members ? in_set : chars - in_set;
  size_t rep_n = Walk::Length(replacement);
  // An upper bound, since the replaced characters are still counted in the text length. Cleaning
  // "-" to "+" in "a-b" asks for 1 + 3 = 4 units and fills 3; the terminator written after the
  // loop sets the real end.
  C *to = NewResultText<C>(bds, result, replaced * rep_n + Walk::Length(text));
  if (!to) return;
  for (const C *p = text; *p; p = walk.Next(p)) {
    // One comparison serves both modes: a character is replaced when its membership equals what
    // the mode asks for. An empty replacement deletes it.
    if (InSet(walk, p, set, match_case == 1) == replace_members) to = CopyUnits(to, replacement, rep_n);
    else to += CopyChar(walk, to, p);
  }
  *to = 0;
}

// StrInsert and StrOverlay: the fill cycles through its units wherever base
// or new runs short, and starts again at its first unit for new.
void InsertOrOverlay(BDS *bds, ExprCell *result, const wchar_t *base, const wchar_t *new_text, const wchar_t *fill,
                     int32_t start, int32_t length, bool overlay) {
  if (!g_platform.nt) {
    bds->error.err = kMsgFunctionNotSupportedVersionWindows;
    return;
  }
  base = OrEmpty(base);
  new_text = OrEmpty(new_text);
  // The fill must have at least one unit, because fill_n is the divisor of the cyclic index below.
  fill = OrSpace(fill);
  uint64_t base_n = wcslen(base), new_n = wcslen(new_text), fill_n = wcslen(fill);
  // Resolved before the range test, which would otherwise refuse -1 as a negative start.
  if (start == -1) start = int32_t(base_n + 1);
  if (start <= 0) {
    bds->error.err = kMsgInvalidStart;
    return;
  }
  if (length < 0) {
    bds->error.err = kMsgInvalidLength;
    return;
  }
  uint64_t before = uint64_t(start) - 1;
  // When start lies beyond the end, all of base is used and the gap is filled: base "ab" with
  // start 5 gives before 4, base_used 2 and two fill units.
  uint64_t base_used = before < base_n ? before : base_n;
  uint64_t rest = base_n - base_used;
  // Overlaying drops as many units of the tail as are written, but not more than there are. Base
  // "abcdef", new "XY", start 3 and length 3 cut the tail from 4 to 1, giving "abXY f"; inserting
  // keeps all 4 and gives "abXY cdef".
  if (overlay) rest = rest > uint64_t(length) ? rest - length : 0;
  wchar_t *to = NewResultText<wchar_t>(bds, result, before + length + rest);
  if (!to) return;
  to = CopyUnits(to, base, base_used);
  for (uint64_t i = 0; i < before - base_used; ++i) *to++ = fill[i % fill_n];
  // A new text longer than length is cut to it; a shorter one is completed with fill by the loop
  // below.
  uint64_t from_new = new_n < uint64_t(length) ? new_n : uint64_t(length);
  to = CopyUnits(to, new_text, from_new);
  for (uint64_t i = 0; i < uint64_t(length) - from_new; ++i) *to++ = fill[i % fill_n];
  // The tail is taken from the end of base, so the same line skips the overwritten units when
  // overlaying and none when inserting.
  to = CopyUnits(to, base + base_n - rest, rest);
  *to = 0;
}

void ChangeCase(BDS *bds, ExprCell *result, const char *text, bool upper) {
  text = OrEmpty(text);
  size_t n = strlen(text);
  char *to = NewResultText<char>(bds, result, n);
  if (!to) return;
  // The terminator is not copied because NewResultText has already set it at n. The platform call
  // then changes the copy in place, leaving the argument as it was.
  memcpy(to, text, n);
  if (upper) CharUpperA(to);
  else CharLowerA(to);
}

void ChangeCase(BDS *bds, ExprCell *result, const wchar_t *text, bool upper) {
  text = OrEmpty(text);
  size_t n = wcslen(text);
  wchar_t *to = NewResultText<wchar_t>(bds, result, n);
  if (!to) return;
  memcpy(to, text, n * sizeof(wchar_t));
  if (upper) CharUpperW(to);
  else CharLowerW(to);
}

template <class Walk, class C = typename Walk::Char>
void StrSubT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, int32_t start, int32_t length) {
  text = OrEmpty(text);
  // 64-bit arithmetic, because a start near the lowest 32-bit value would overflow the
  // subtraction.
  int64_t n = walk.Count(text);
  int64_t available = n - int64_t(start) + 1;
  int64_t take = length == -1 ? available : length;
  // A length past the end is shortened: "hello" from 4 for 10 has 2 characters available and gives
  // "lo".
  if (take > available) take = available;
  // Also catches negative lengths other than -1, and a -1 whose start lies past the end, where
  // available is 0 or below.
  if ((start <= 0 && length != 0) || (start > n && length > 0) || take < 0) take = 0;
  // The walk advances only when something is taken, so an out-of-range start never moves the
  // pointer.
  const C *from = take ? walk.Advance(text, int64_t(start) - 1) : text;
  const C *to = walk.Advance(from, take);
  SetResultText(bds, result, from, uint64_t(to - from));
}

template <class Walk, class C = typename Walk::Char>
void StrFillT(BDS *bds, ExprCell *result, const Walk &walk, const C *fill, int32_t length) {
  if (length <= 0) {
    // Zero units are copied, so a null fill does no harm here.
    SetResultText(bds, result, fill, 0);
    return;
  }
  fill = OrSpace(fill);
  int fill_chars = walk.Count(fill);
  size_t fill_units = Walk::Length(fill);
  // The part left after the whole copies is measured in characters and then turned into units, so
  // a double-byte character is not split. Fill "abc" with length 7 gives 2 copies and a tail of
  // "a".
  const C *tail_end = walk.Advance(fill, length % fill_chars);
  uint64_t copies = uint64_t(length) / fill_chars;
  C *to = NewResultText<C>(bds, result, copies * fill_units + (tail_end - fill));
  if (!to) return;
  for (uint64_t i = 0; i < copies; ++i) to = CopyUnits(to, fill, fill_units);
  to = CopyUnits(to, fill, tail_end - fill);
  *to = 0;
}

}  // namespace

void FnStrReplace(BDS *bds, ExprCell *result, const char *text, const char *old_text, const char *new_text) {
  StrReplaceT(bds, result, AnsiWalk::Of(bds), text, old_text, new_text);
}
void FnStrReplaceW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *old_text, const wchar_t *new_text) {
  StrReplaceT(bds, result, WideWalk(), text, old_text, new_text);
}

void FnStrClean(BDS *bds, ExprCell *result, const char *text, const char *set, const char *replacement,
                int32_t match_case, int32_t mode) {
  StrCleanT(bds, result, AnsiWalk::Of(bds), text, set, replacement, match_case, mode);
}
void FnStrCleanW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *set, const wchar_t *replacement,
                 int32_t match_case, int32_t mode) {
  StrCleanT(bds, result, WideWalk(), text, set, replacement, match_case, mode);
}

void FnStrInsertW(BDS *bds, ExprCell *result, const wchar_t *base, const wchar_t *new_text, const wchar_t *fill,
                  int32_t start, int32_t length) {
  InsertOrOverlay(bds, result, base, new_text, fill, start, length, false);
}
void FnStrOverlayW(BDS *bds, ExprCell *result, const wchar_t *base, const wchar_t *new_text, const wchar_t *fill,
                   int32_t start, int32_t length) {
  InsertOrOverlay(bds, result, base, new_text, fill, start, length, true);
}

void FnStrLower(BDS *bds, ExprCell *result, ArgFrame *frame) {
  // The argument is read with the System walk and not with the script's own, as CharLowerA takes
  // no code page.
  ChangeCase(bds, result, CellText(bds, frame->arg[1], AnsiWalk::System()), false);
}
void FnStrUpper(BDS *bds, ExprCell *result, ArgFrame *frame) {
  ChangeCase(bds, result, CellText(bds, frame->arg[1], AnsiWalk::System()), true);
}
void FnStrLowerW(BDS *bds, ExprCell *result, ArgFrame *frame) {
  ChangeCase(bds, result, CellText(bds, frame->arg[1], WideWalk()), false);
}
void FnStrUpperW(BDS *bds, ExprCell *result, ArgFrame *frame) {
  ChangeCase(bds, result, CellText(bds, frame->arg[1], WideWalk()), true);
}

void FnStrSub(BDS *bds, ExprCell *result, ArgFrame *frame) {
  AnsiWalk walk = AnsiWalk::Of(bds);
  // The same walk reads the argument and counts its characters, so both follow one code page.
  StrSubT(bds, result, walk, CellText(bds, frame->arg[1], walk), frame->arg[2].v.integer, frame->arg[3].v.integer);
}
void FnStrSubW(BDS *bds, ExprCell *result, ArgFrame *frame) {
  WideWalk walk;
  StrSubT(bds, result, walk, CellText(bds, frame->arg[1], walk), frame->arg[2].v.integer, frame->arg[3].v.integer);
}

void FnStrFill(BDS *bds, ExprCell *result, const char *fill, int32_t length) {
  StrFillT(bds, result, AnsiWalk::Of(bds), fill, length);
}
void FnStrFillW(BDS *bds, ExprCell *result, const wchar_t *fill, int32_t length) {
  StrFillT(bds, result, WideWalk(), fill, length);
}
