// Fixed-width strings: StrFix and StrFixChars, StrFixLeft and StrFixCharsL
// (widths in characters), StrFixBytes and StrFixBytesL (widths in bytes; the
// wide forms count two bytes a unit). Each reads its frame as (text, pad,
// length); an empty pad is one space, used cyclically. A length below 0, or
// an odd one for the wide byte forms, is error 1571; a double-byte character
// that would straddle a byte width is left out.
#pragma once
#include "engine/core/bds.h"

// Exactly length characters: the text cut, or followed by the pad.
void FnStrFix(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrFixW(BDS *bds, ExprCell *result, ArgFrame *frame);
// Exactly length characters: the text's last ones, or the pad before the text.
void FnStrFixLeft(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrFixLeftW(BDS *bds, ExprCell *result, ArgFrame *frame);
// At most length bytes: the text cut, or followed by the pad.
void FnStrFixBytes(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrFixBytesW(BDS *bds, ExprCell *result, ArgFrame *frame);
// At most length bytes: the text's last bytes, or the pad before the text.
void FnStrFixBytesL(BDS *bds, ExprCell *result, ArgFrame *frame);
void FnStrFixBytesLW(BDS *bds, ExprCell *result, ArgFrame *frame);
