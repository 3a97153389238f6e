// Binary buffers to and from files (whole, or at 64-bit file offsets given
// as decimal text) and to and from script text (ANSI, UTF-16 in either byte
// order, hexadecimal).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// BinaryRead (write 0: the whole file to offset 0, the new eod) and
// BinaryWrite (write 1: [0, eod) replaces the file, the bytes written).
int32_t FnBinaryReadWrite(BDS *bds, int32_t handle, int write, const char *file);
int32_t FnBinaryReadWriteW(BDS *bds, int32_t handle, int write, const wchar_t *file);
// BinaryReadEx: count bytes (-1: to the end) from the file offset to the
// buffer offset: the bytes read.
int32_t FnBinaryReadEx(BDS *bds, int32_t handle, int32_t offset, const char *file, const char *file_offset,
                       int32_t count);
int32_t FnBinaryReadExW(BDS *bds, int32_t handle, int32_t offset, const wchar_t *file, const char *file_offset,
                        int32_t count);
// BinaryWriteEx: count bytes from the buffer offset to the file offset,
// zero-filling a gap behind the file's end; count -1 sets the file's length
// to the file offset. The bytes written.
int32_t FnBinaryWriteEx(BDS *bds, int32_t handle, int32_t offset, const char *file, const char *file_offset,
                        int32_t count);
int32_t FnBinaryWriteExW(BDS *bds, int32_t handle, int32_t offset, const wchar_t *file, const char *file_offset,
                         int32_t count);

// BinaryPokeStr and BinaryPokeStrW (big_endian: high byte first): the bytes stored.
int32_t FnBinaryPokeStr(BDS *bds, int32_t handle, int32_t offset, const char *text);
int32_t FnBinaryPokeStrW(BDS *bds, int32_t handle, int32_t offset, const wchar_t *text, int32_t big_endian);
// BinaryPeekStr and BinaryPeekStrW: at most max bytes below eod, as text
// ending at the first 0; the result cell gets the text.
int FnBinaryPeekStr(BDS *bds, ExprCell *result, int32_t handle, int32_t offset, int32_t max);
int FnBinaryPeekStrW(BDS *bds, ExprCell *result, int32_t handle, int32_t offset, int32_t max, int32_t big_endian);
// BinaryPeekHex: count bytes below eod as upper-case hex digits.
int FnBinaryPeekHex(BDS *bds, ExprCell *result, int32_t handle, int32_t offset, int32_t count);
// BinaryPokeHex: digit pairs (LF, CR and space allowed between pairs): the bytes stored.
int32_t FnBinaryPokeHex(BDS *bds, int32_t handle, int32_t offset, const char *text);
