// Fixed-width strings, each written once over the ANSI and wide walks.
#include "lib/values/fixed_width.h"
#include <cstring>
#include "engine/errors/message_ids.h"
#include "lib/values/text_result.h"
#include "lib/values/text_walk.h"

namespace {


// Pads or cuts a text to a given width, counted in characters or in bytes, over ANSI and wide text
// alike. A public function picks the walk, the unit and one of four templates; RunAnsi or RunWide
// then lets ReadFixArgs take the arguments from the frame and calls the template once the length
// is accepted, so a refused length leaves err set and the result cell untouched. When padding, the
// character templates work out the exact size first, while the byte templates reserve the full
// width and may fill less of it, since they append whole characters. Unit itself matters just in
// ReadFixArgs, where a wide byte length is halved.
enum class Unit { kChars, kBytes };

template <class C>
C *CopyUnits(C *to, const C *from, size_t units) {
  memcpy(to, from, units * sizeof(C));
  return to + units;
}

// Units of `chars` characters of the pad taken cyclically.
template <class Walk, class C>
uint64_t CycledUnits(const Walk &walk, const C *pad, uint64_t chars) {
  // The pad must hold at least one character, or this count is 0 and the division below fails;
  // OrSpace in ReadFixArgs sees to that. With a pad of one two-byte and one single-byte character,
  // 3 characters take 1 * 3 + 2 = 5 units.
  uint64_t per_pad = uint64_t(walk.Count(pad));
  return chars / per_pad * Walk::Length(pad) + (walk.Advance(pad, int64_t(chars % per_pad)) - pad);
}

// Writes as many units as CycledUnits gives for the same arguments, so the two must stay in step.
// No terminator is written; the caller stores it through the returned pointer.
template <class Walk, class C>
C *WriteCycled(const Walk &walk, C *to, const C *pad, uint64_t chars) {
  uint64_t per_pad = uint64_t(walk.Count(pad));
  size_t pad_units = Walk::Length(pad);
  for (uint64_t i = chars / per_pad; i > 0; --i) to = CopyUnits(to, pad, pad_units);
  return CopyUnits(to, pad, size_t(walk.Advance(pad, int64_t(chars % per_pad)) - pad));
}

// Appends whole characters of source while they fit under limit units; the
// first one that does not fit ends the append. Answers the new length.
template <class Walk, class C>
size_t AppendBounded(const Walk &walk, C *to, size_t have, size_t limit, const C *source) {
  for (const C *p = source; *p; p = walk.Next(p)) {
    size_t width = size_t(walk.Width(p));
    if (have + width > limit) break;
    CopyUnits(to + have, p, width);
    have += width;
  }
  // The terminator can land at index limit, so the buffer needs limit + 1 units. It is written
  // even when nothing was appended.
  to[have] = 0;
  return have;
}

// Appends `copies` bounded copies of the pad.
template <class Walk, class C>
size_t AppendPad(const Walk &walk, C *to, size_t have, size_t limit, const C *pad, uint64_t copies) {
  for (; copies > 0 && have < limit; --copies) have = AppendBounded(walk, to, have, limit, pad);
  return have;
}

template <class Walk, class C>
void StrFixT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *pad, uint64_t length) {
  uint64_t n = uint64_t(walk.Count(text));
  // Past this test length - n is above 0, so the unsigned subtraction cannot wrap. "abc" fixed to
  // 7 with the pad "xy" needs 4 pad characters and gives "abcxyxy".
  if (n >= length) {
    SetResultText(bds, result, text, uint64_t(walk.Advance(text, int64_t(length)) - text));
    return;
  }
  size_t text_units = Walk::Length(text);
  C *to = NewResultText<C>(bds, result, text_units + CycledUnits(walk, pad, length - n));
  if (!to) return;
  *WriteCycled(walk, CopyUnits(to, text, text_units), pad, length - n) = 0;
}

template <class Walk, class C>
void StrFixLeftT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *pad, uint64_t length) {
  uint64_t n = uint64_t(walk.Count(text));
  if (n >= length) {
    // Skips the surplus at the front: "abcde" to 3 skips 2 characters and keeps "cde". When
    // padding instead, the cycle starts at the left edge, so "abc" to 6 with "xy" is "xyxabc".
    const C *from = walk.Advance(text, int64_t(n - length));
    SetResultText(bds, result, from, Walk::Length(from));
    return;
  }
  size_t text_units = Walk::Length(text);
  C *to = NewResultText<C>(bds, result, CycledUnits(walk, pad, length - n) + text_units);
  if (!to) return;
  *CopyUnits(WriteCycled(walk, to, pad, length - n), text, text_units) = 0;
}

template <class Walk, class C>
void StrFixBytesT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *pad, uint64_t length) {
  C *to = NewResultText<C>(bds, result, length);
  if (!to) return;
  size_t text_units = Walk::Length(text), pad_units = Walk::Length(pad);
  size_t have = AppendBounded(walk, to, 0, size_t(length), text);
  // A text below the width was appended whole, so the copies are the remaining units divided by
  // the pad's, rounded up. For a width of 8, a text of 3 and a pad of 2 that is (5 + 1) / 2 = 3
  // copies, the last one cut to a unit. A text of the width or more gets no pad, even if a
  // double-byte character left a unit unused.
  if (text_units < length)
    AppendPad(walk, to, have, size_t(length), pad, (length - text_units + pad_units - 1) / pad_units);
}

template <class Walk, class C>
void StrFixBytesLT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, const C *pad, uint64_t length) {
  size_t text_units = Walk::Length(text), pad_units = Walk::Length(pad);
  if (text_units >= length) {
    SetResultText(bds, result, text + text_units - length, length);
    return;
  }
  C *to = NewResultText<C>(bds, result, length);
  if (!to) return;
  // The pad repeated to the width, then cut before the text's share, whole
  // characters only.
  size_t have = AppendPad(walk, to, 0, size_t(length), pad, (length + pad_units - 1) / pad_units);
  // With the text "xyz", the pad "ab" and a width of 8, the buffer holds "abababab", cut stops at
  // 8 - 3 = 5, and the text overwrites the rest to give "ababaxyz". Under a double-byte pad cut
  // can stop one unit earlier, and the result is then shorter than the width.
  size_t cut = 0;
  for (const C *p = to; cut < have; p = walk.Next(p)) {
    size_t width = size_t(walk.Width(p));
    if (cut + width > length - text_units) break;
    cut += width;
  }
  AppendBounded(walk, to, cut, size_t(length), text);
}

// The frame's (text, pad, length) in the width of the walk, with the length
// in units; false with err 1571 for a length the function refuses.
template <class Walk, class C>
bool ReadFixArgs(BDS *bds, const Walk &walk, ArgFrame *frame, Unit unit, const C **text, const C **pad,
                 uint64_t *length) {
  // The length is checked before either text is converted, so a refused call does no conversion.
  int32_t given = frame->arg[3].v.integer;
  bool wide_bytes = sizeof(C) == 2 && unit == Unit::kBytes;
  if (given < 0 || (wide_bytes && given % 2)) {
    bds->error.err = kMsgStrFixInvalidLength;
    return false;
  }
  *text = OrEmpty(CellText(bds, frame->arg[1], walk));
  *pad = OrSpace(CellText(bds, frame->arg[2], walk));
  *length = uint64_t(wide_bytes ? given / 2 : given);
  return true;
}

// These types also choose the instantiation: passing the bare name StrFixT as an AnsiFix or a
// WideFix makes the compiler deduce the walk and the character type.
typedef void (*AnsiFix)(BDS *, ExprCell *, const AnsiWalk &, const char *, const char *, uint64_t);
typedef void (*WideFix)(BDS *, ExprCell *, const WideWalk &, const wchar_t *, const wchar_t *, uint64_t);

void RunAnsi(BDS *bds, ExprCell *result, ArgFrame *frame, Unit unit, AnsiFix fix) {
  AnsiWalk walk = AnsiWalk::Of(bds);
  const char *text, *pad;
  uint64_t length;
  if (ReadFixArgs(bds, walk, frame, unit, &text, &pad, &length)) fix(bds, result, walk, text, pad, length);
}

void RunWide(BDS *bds, ExprCell *result, ArgFrame *frame, Unit unit, WideFix fix) {
  WideWalk walk;
  const wchar_t *text, *pad;
  uint64_t length;
  if (ReadFixArgs(bds, walk, frame, unit, &text, &pad, &length)) fix(bds, result, walk, text, pad, length);
}

}  // namespace

void FnStrFix(BDS *bds, ExprCell *result, ArgFrame *frame) { RunAnsi(bds, result, frame, Unit::kChars, StrFixT); }
void FnStrFixW(BDS *bds, ExprCell *result, ArgFrame *frame) { RunWide(bds, result, frame, Unit::kChars, StrFixT); }
void FnStrFixLeft(BDS *bds, ExprCell *result, ArgFrame *frame) {
  RunAnsi(bds, result, frame, Unit::kChars, StrFixLeftT);
}
void FnStrFixLeftW(BDS *bds, ExprCell *result, ArgFrame *frame) {
  RunWide(bds, result, frame, Unit::kChars, StrFixLeftT);
}
void FnStrFixBytes(BDS *bds, ExprCell *result, ArgFrame *frame) {
  RunAnsi(bds, result, frame, Unit::kBytes, StrFixBytesT);
}
void FnStrFixBytesW(BDS *bds, ExprCell *result, ArgFrame *frame) {
  RunWide(bds, result, frame, Unit::kBytes, StrFixBytesT);
}
void FnStrFixBytesL(BDS *bds, ExprCell *result, ArgFrame *frame) {
  RunAnsi(bds, result, frame, Unit::kBytes, StrFixBytesLT);
}
void FnStrFixBytesLW(BDS *bds, ExprCell *result, ArgFrame *frame) {
  RunWide(bds, result, frame, Unit::kBytes, StrFixBytesLT);
}
