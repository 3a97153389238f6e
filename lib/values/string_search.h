// String searching: StrIndex and StrIndexNc, StrScan and StrCnt. Positions
// count characters (StrCnt: bytes of the ANSI text), from 1; 0 is "not found".
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// StrIndex of the frame (text, sub, start, direction): the position of sub
// searched forwards from start (direction 0) or backwards so that the match
// ends at or before start; start 0 is the end backwards and 1 forwards; an
// empty sub gives start. case_sensitive 0 upper-cases both sides (StrIndexNc).
int32_t FnStrIndex(BDS *bds, ArgFrame *frame, int case_sensitive);
int32_t FnStrIndexW(BDS *bds, ArgFrame *frame, int case_sensitive);

// StrScan of the frame (text, characters, start, direction): the first
// position from start on, or the last up to start backwards, whose character
// is in the set; an empty set gives start.
int32_t FnStrScan(BDS *bds, ArgFrame *frame);
int32_t FnStrScanW(BDS *bds, ArgFrame *frame);

// Non-overlapping occurrences of search beginning between start and end
// (either order; 0 is 1 and -1 the length), exactly with flags bit 0 set,
// else upper-cased unit by unit. Errors 1734 (start), 1735 (end).
int32_t FnStrCnt(BDS *bds, const char *text, const char *search, int32_t start, int32_t end, int32_t flags);
int32_t FnStrCntW(BDS *bds, const wchar_t *text, const wchar_t *search, int32_t start, int32_t end, int32_t flags);
