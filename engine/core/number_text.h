// Conversions between numbers and text: integers in any radix, decimal and
// radix parsing, integer and hexadecimal syntax tests, floats under the
// script's Decimals setting, decimal texts of any length, and unsigned 64-bit
// decimal texts for file sizes and offsets. W twins work on UTF-16 units.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kIntTextSize = 34;    // "-" and 32 binary digits of -2147483648, terminator
constexpr int kFloatTextSize = 32;  // every text of FloatToStr fits

// Text of value in radix 2..36 (another radix counts as 10), "-" before the
// magnitude of a negative value, upper-case letters; answers its length.
// buffer holds at least kIntTextSize units.
int NumToStr(int32_t value, char *buffer, int radix);
int NumToStrW(int32_t value, wchar_t *buffer, int radix);

// Leading spaces, one optional sign, decimal digits while they last (wrapping
// as a 32-bit script integer); whatever follows is ignored; no digits give 0.
int32_t StrToInt(const char *text);
int32_t StrToIntW(const wchar_t *text);

// 1 when the text is blanks and TABs, an optional sign, digits (none is
// accepted), blanks and TABs; else 0. The Hex forms take 0-9, A-F, a-f.
int IsIntString(const char *text);
int IsIntStringW(const wchar_t *text);
int IsHexString(const char *text);
int IsHexStringW(const wchar_t *text);

// Value of an unsigned text of digits and letters in radix 2..36 (wrapping):
// -1 for another radix, -2 for a character that is not a digit of the radix.
constexpr int32_t kRadixBad = -1;
constexpr int32_t kRadixBadDigit = -2;
int32_t StrToIntRadix(const char *text, int radix);
int32_t StrToIntRadixW(const wchar_t *text, int radix);

// base to the exponent, wrapping as a 32-bit script integer.
int32_t IntPower(int32_t base, uint32_t exponent);

// Parses a decimal float text (no "d" exponent, nothing left over): 1 with the
// value, 0 when it is no float text, or 0 with err 1342 on overflow.
int StrToFloat(BDS *bds, const char *text, double *value);
// The text of x under bds->settings.decimals into buffer (kFloatTextSize bytes):
// 1, or 0 with err 1599 for a NaN. Exponents have a sign and three digits.
int FloatToStr(BDS *bds, double x, char *buffer);

// Compares two decimal texts of any length: -1, 0 or 1. A space after either
// number shows the "Trailing spaces in numeric string" warning and answers 0;
// any other character after the digits ends the number.
int CompareNumStrings(BDS *bds, const char *a, const char *b);

// The unsigned 64-bit value high:low in decimal, cut to size - 1 characters:
// 1, or 0 (nothing written) for a size below 1.
int Int64ToDecimal(uint32_t low, uint32_t high, char *buffer, int size);
// Value of an unsigned decimal text: blanks and TABs around it and one "+"
// are allowed; a text that is no such number or is 2^64 or more gives 0, and
// *valid (when given) says which.
uint64_t DecimalToInt64(const char *text, int *valid = nullptr);

// A 64-bit value as four 16-bit limbs, least significant first.
constexpr int kLimbs = 4;
constexpr int kPow10Rows = 20;  // 10^0 .. 10^19
// Adds digit x 10^power (power 0..19, digit 0..9; others do nothing); a carry
// out of the top limb stays in it, above 0xFFFF.
void LimbsMulAdd(int32_t limbs[kLimbs], int digit, int power);
// Subtracts 10^power when the limbs are not smaller: 1 if done, else 0.
int LimbsTrySubtractPow10(int32_t limbs[kLimbs], int power);
