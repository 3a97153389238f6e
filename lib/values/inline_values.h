// The value built-ins the dispatchers call directly: value tests and
// conversions. Texts are those the gateway converted; "the result" is the
// call's result cell, preset to the integer 0.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

int32_t BuiltinAbs(int32_t n);
// IsFloat and IsNumber: 1 when the value has (or is given) ANSI text and a
// float form; IsInt: and an integer form without accepting a float. err is
// cleared: a value that cannot be converted is no error.
int BuiltinIsNumber(BDS *bds, ExprCell *value);
int BuiltinIsInt(BDS *bds, ExprCell *value);
// The code of the first character: a byte, or lead byte * 256 + trail byte.
int BuiltinChar2Num(BDS *bds, const char *text);
// A text of the character n modulo 256 (two bytes for a lead byte in bits
// 8 to 15 on a double-byte system).
int BuiltinNum2Char(BDS *bds, ExprCell *result, int32_t n);
// The size in bytes of a text: mode 0 ANSI, 1 wide, -1 the form it came in
// (wide when the wide flag is set); 1809 for any other mode.
int BuiltinStrByteCount(BDS *bds, ExprCell *text, int32_t mode, int wide_flag);
