// Searching binary buffers for text or bytes, and converting a buffer's
// text between ANSI, OEM, a code page and UTF-16 with optional case mapping.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// BinaryIndex (match_case 1, not_found 0), BinaryIndexNc (0, 0) and
// BinaryIndexEx (its own match case, not_found -1): the offset of text from
// offset forwards (direction 0) or backwards (the match ends at or before
// offset); an empty text finds the first byte that is not 0.
int32_t FnBinaryIndex(BDS *bds, int32_t handle, int32_t offset, const char *text, int32_t direction,
                      int32_t match_case, int32_t not_found);
// BinaryIndexBin: as BinaryIndexEx, the bytes taken from a hex text or from
// another buffer's data.
int32_t FnBinaryIndexBin(BDS *bds, int32_t handle, int32_t offset, ValueCell item, int32_t direction,
                         int32_t match_case);
// BinaryStrCnt: non-overlapping exact matches starting from start through end.
int32_t FnBinaryStrCnt(BDS *bds, int32_t handle, int32_t start, int32_t end, const char *text);
// BinaryConvert over [0, eod): types 0 ANSI, 1 OEM, 2 the code page, 3
// UTF-16; flags 1 upper, 2 lower case. The new eod; a refused conversion
// leaves the buffer unchanged.
int32_t FnBinaryConvert(BDS *bds, int32_t handle, int32_t from, int32_t to, int32_t code_page, int32_t flags);
