// Whole-buffer transformations: zlib compression and decompression,
// replacement of a text, translation through a table buffer, and the MD5,
// CRC-16 and CRC-32 checksums of a buffer's data.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// BinaryComp: the source's data compressed (zlib format, level -1 or 0..9)
// into the target: its new eod. A failure leaves the target untouched.
int32_t FnBinaryComp(BDS *bds, int32_t source, int32_t target, int32_t level);
// BinaryUncomp: the source's zlib data decompressed into the target: its new eod.
int32_t FnBinaryUncomp(BDS *bds, int32_t source, int32_t target);
// BinaryReplace: every occurrence of search (an empty one: every 0 byte)
// replaced, exactly or without case: the number of replacements.
int32_t FnBinaryReplace(BDS *bds, int32_t handle, const char *search, const char *replacement, int32_t match_case);
// BinaryXlate: every byte or 16-bit word mapped through the table buffer
// (modes 0..3 by input and output width): the data's new eod.
int32_t FnBinaryXlate(BDS *bds, int32_t data, int32_t table, int32_t mode);
// BinaryChecksum: request 0 MD5, 1 CRC-16/ARC, 2 CRC-32 of [0, eod) as
// lower-case hex text in the result cell.
int FnBinaryChecksum(BDS *bds, ExprCell *result, int32_t handle, int32_t request);
