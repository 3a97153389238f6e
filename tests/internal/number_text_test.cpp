// Number and text conversions: radix output and parsing, integer syntax,
// float parsing and the Decimals forms, long decimal comparison and the
// unsigned 64-bit decimal texts.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <string>
#include "engine/core/number_text.h"
#include "tests/support/test_instance.h"

namespace {

// Runs the conversions between numbers and text over tables of input and expected result, giving
// the integer routines' narrow and wide forms the same rows so that the two must agree. The plain
// integer tests stand alone, while the float and comparison tests use fixtures that own a
// TestInstance, since those routines take a BDS. Its Decimals setting steers the float output and
// its error code outlives a call, so float tests that read the code clear it first. The last tests
// cover unsigned 64-bit values: each direction alone, then both as a round trip, then the limb
// steps.
std::wstring Widen(const char *s) { return std::wstring(s, s + strlen(s)); }

// INT_MIN is the hard row: its magnitude 2147483648 does not fit in an int32_t, so simply negating
// the value before taking digits would overflow.
TEST(NumberText, NumToStrWritesEveryRadix) {
  struct { int32_t value; int radix; const char *text; } cases[] = {
      {0, 10, "0"},
      {-255, 16, "-FF"},
      {255, 2, "11111111"},
      {INT_MIN, 10, "-2147483648"},
      {INT_MIN, 16, "-80000000"},
      {INT_MIN, 2, "-10000000000000000000000000000000"},
      {INT_MAX, 36, "ZIK0ZJ"},
      {35, 36, "Z"},
      {-1, 10, "-1"},
      // A radix the alphabet cannot serve counts as 10 rather than reading
      // past the digits or dividing by zero.
      {123, 0, "123"},
      {123, 1, "123"},
      {123, 37, "123"},
  };
  for (auto c : cases) {
    // In radix 2 INT_MIN takes a sign and 32 digits, so with the terminator kIntTextSize must be
    // at least 34.
    char text[kIntTextSize];
    wchar_t wide[kIntTextSize];
    // The returned length leaves out the terminator but counts the sign: -255 in radix 16 is "-FF"
    // and returns 3.
    EXPECT_EQ(NumToStr(c.value, text, c.radix), int(strlen(c.text))) << c.value << " radix " << c.radix;
    EXPECT_STREQ(text, c.text) << c.value << " radix " << c.radix;
    NumToStrW(c.value, wide, c.radix);
    EXPECT_EQ(std::wstring(wide), Widen(c.text)) << c.value << " radix " << c.radix;
  }
}

// Spaces are skipped, a tab is not, and reading stops at the first character that is no digit, so
// "+-5" gives 0. Too large a number is no error but wraps modulo 2^32: 4294967297 is 2^32 + 1 and
// gives 1.
TEST(NumberText, StrToIntTakesBlanksOneSignAndWraps) {
  struct { const char *text; int32_t value; } cases[] = {
      {"  -42abc", -42}, {"+-5", 0},  {"", 0},       {"abc", 0},         {"\t5", 0},
      {"  +17", 17},     {"12 34", 12}, {"007", 7},  {"-2147483648", INT_MIN},
      {"2147483647", INT_MAX}, {"2147483648", INT_MIN}, {"4294967297", 1}, {"-4294967295", 1},
      {"99999999999999999999", 1661992959},
  };
  for (auto c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(StrToIntW(Widen(c.text).c_str()), c.value) << "'" << c.text << "'";
  }
}

// A text that passes here need not read as its number elsewhere: "\t-7\t" counts as an integer,
// yet StrToInt stops at a leading tab and would give 0. The empty text and a lone sign pass too,
// so callers that need a digit must check for one themselves.
TEST(NumberText, IntegerAndHexSyntax) {
  struct { const char *text; int is_int, is_hex; } cases[] = {
      {"", 1, 1},     {"+", 1, 1},    {" 12 ", 1, 1},  {"\t-7\t", 1, 1}, {"1 2", 0, 0},
      {"ff", 0, 1},   {"DeadBeef", 0, 1}, {"0x1F", 0, 0}, {"+-1", 0, 0}, {"12a", 0, 1},
      {"g", 0, 0},    {"1.0", 0, 0},  {"- 1", 0, 0},   {"12\n", 0, 0},
  };
  for (auto c : cases) {
    std::wstring w = Widen(c.text);
    EXPECT_EQ(IsIntString(c.text), c.is_int) << "'" << c.text << "'";
    EXPECT_EQ(IsIntStringW(w.c_str()), c.is_int) << "'" << c.text << "'";
    EXPECT_EQ(IsHexString(c.text), c.is_hex) << "'" << c.text << "'";
    EXPECT_EQ(IsHexStringW(w.c_str()), c.is_hex) << "'" << c.text << "'";
  }
}

// Stricter than StrToInt: a sign, a blank or a digit too high for the radix refuses the whole
// text. Overflow still wraps: "zzzzzzz" is 36^7 - 1 = 78364164095, less 18 * 2^32 leaves
// 1054752767. "FFFFFFFF" gives -1, so a negative result alone does not mean failure.
TEST(NumberText, StrToIntRadixTakesOnlyDigitsAndLetters) {
  struct { const char *text; int radix; int32_t value; } cases[] = {
      {"ff", 16, 255},      {"FF", 16, 255},     {"19", 8, kRadixBadDigit},
      {"1", 37, kRadixBad}, {"1", 1, kRadixBad}, {"1", -5, kRadixBad},
      {"z", 36, 35},        {"10", 36, 36},      {"101", 2, 5},
      {"", 10, 0},          {"FFFFFFFF", 16, -1}, {"FFFFFFFE", 16, -2},
      {"100000000", 16, 0}, {"zzzzzzz", 36, 1054752767},
      // The characters between "9" and "A" are no digits in any radix.
      {":", 16, kRadixBadDigit}, {"@", 36, kRadixBadDigit}, {"1;", 16, kRadixBadDigit},
      {"[", 36, kRadixBadDigit}, {"`", 36, kRadixBadDigit}, {"{", 36, kRadixBadDigit},
      {"-1", 10, kRadixBadDigit}, {" 1", 10, kRadixBadDigit}, {"\xC9", 36, kRadixBadDigit},
      {"g", 16, kRadixBadDigit},
  };
  for (auto c : cases) {
    EXPECT_EQ(StrToIntRadix(c.text, c.radix), c.value) << "'" << c.text << "' radix " << c.radix;
    std::wstring w;
    // Widen would sign-extend "\xC9" where char is signed and give 0xFFC9; going through uint8_t
    // keeps it 0x00C9, the same code as in the narrow text.
    for (const char *p = c.text; *p; ++p) w += wchar_t(uint8_t(*p));
    EXPECT_EQ(StrToIntRadixW(w.c_str(), c.radix), c.value) << "'" << c.text << "' radix " << c.radix;
  }
  const wchar_t above_ascii[] = {0x0661, 0};  // an Arabic-Indic digit one
  EXPECT_EQ(StrToIntRadixW(above_ascii, 10), kRadixBadDigit);
}

// Products are kept modulo 2^32: 10^10 less 2 * 2^32 is 1410065408. The exponent is unsigned, so
// 0xFFFFFFFF is a huge power and not -1; for the odd base 7 it yields the inverse of 7, and 7 *
// -1227133513 is indeed 1 modulo 2^32. Anything to the power 0 is 1, 0 included.
TEST(NumberText, IntPowerWraps) {
  struct { int32_t base; uint32_t n; int32_t value; } cases[] = {
      {2, 0, 1}, {0, 0, 1}, {2, 10, 1024}, {2, 31, INT_MIN}, {2, 32, 0},
      {-3, 3, -27}, {10, 10, 1410065408}, {7, 0xFFFFFFFFu, -1227133513}, {-1, 0xFFFFFFFFu, -1},
  };
  for (auto c : cases) EXPECT_EQ(IntPower(c.base, c.n), c.value) << c.base << "^" << c.n;
}

class FloatTextTest : public ::testing::Test {
 protected:
  TestInstance inst_;
  BDS *bds() { return inst_.bds(); }
  // Sets Decimals for the instance and leaves it set, so a test that formats by other means must
  // set its own.
  std::string Format(int decimals, double x) {
    bds()->settings.decimals = decimals;
    char text[kFloatTextSize];
    // Filling the buffer first keeps a stray zero on the stack from hiding a missing terminator.
    memset(text, 'x', sizeof text);
    EXPECT_EQ(FloatToStr(bds(), x, text), 1) << x;
    EXPECT_LT(strlen(text), size_t(kFloatTextSize));
    return text;
  }
};

// Leading blanks are allowed, and a value too small for a double, such as 1e-400, becomes 0 and
// still succeeds.
TEST_F(FloatTextTest, StrToFloatAcceptsDecimalFloatTexts) {
  struct { const char *text; double value; } cases[] = {
      {"1e3", 1000.0}, {"1.5", 1.5}, {"-.5", -0.5}, {"5.", 5.0}, {"+2E-2", 0.02},
      {" 7", 7.0},     {"0", 0.0},   {"1e-400", 0.0}, {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (auto c : cases) {
    // Starts at a value no row expects, so the rows for 0 cannot pass on an output that was never
    // written.
    double x = -1;
    bds()->error.err = 0;
    EXPECT_EQ(StrToFloat(bds(), c.text, &x), 1) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(x, c.value) << "'" << c.text << "'";
    EXPECT_EQ(bds()->error.err, 0) << "'" << c.text << "'";
  }
}

// The whole text must be a decimal number, so one trailing blank refuses it. The C library's
// strtod takes "inf", "nan" and "0x10", so its answer alone would not do. A refusal is quiet: it
// returns 0, sets no error and keeps the caller's value.
TEST_F(FloatTextTest, StrToFloatRefusesOtherTexts) {
  for (const char *text : {"", "1d3", "1D3", "1.5 ", "inf", "nan", "infinity", "0x10", ".", "e5", "1e",
                           "1e+", "--1", "1.2.3", "1,5", "+", "1e5x"}) {
    double x = 42;
    bds()->error.err = 0;
    EXPECT_EQ(StrToFloat(bds(), text, &x), 0) << "'" << text << "'";
    EXPECT_EQ(x, 42.0) << "'" << text << "' left the value alone";
    EXPECT_EQ(bds()->error.err, 0) << "'" << text << "'";
  }
}

// Overflow also returns 0, but here the error code is set; that is how a caller tells a number too
// large from a text that is no number.
TEST_F(FloatTextTest, StrToFloatOverflowIsAnError) {
  for (const char *text : {"1e400", "-1e400"}) {
    double x = 42;
    bds()->error.err = 0;
    EXPECT_EQ(StrToFloat(bds(), text, &x), 0) << text;
    EXPECT_EQ(bds()->error.err, 1342) << text;
  }
}

TEST_F(FloatTextTest, EveryDecimalsSetting) {
  // With -1, up to eight decimals are written and trailing zeros dropped down to one, so 1/3 gives
  // 0.33333333 and 2.0 keeps its ".0". With 0, halves round away from zero: 2.5 gives 3 and -2.5
  // gives -3. Settings 0 to 8 fix the count of decimals, -2 drops needless zeros and -3 always
  // writes an exponent. Large values switch to exponents of three digits, also under a fixed
  // count: 1e10 with 2 gives 1.00e+010.
  struct { int decimals; double x; const char *text; } cases[] = {
      {-1, 2.5, "2.5"},
      {-1, 2.0, "2.0"},
      {-1, -2.5, "-2.5"},
      {-1, 0.0, "0.0"},
      {-1, -0.0, "0.0"},
      {-1, 123.456, "123.456"},
      {-1, 1.0 / 3, "0.33333333"},
      {-1, 0.0001, "0.0001"},
      {-1, 999999999.0, "999999999.0"},
      {-1, 1234567890.0, "1.23456789e+009"},
      {-1, 0.00001, "1.00000000e-005"},
      {-1, 1e300, "1.00000000e+300"},
      {-1, -1e-300, "-1.00000000e-300"},
      {0, 2.5, "3"},
      {0, -2.5, "-3"},
      {0, 0.4, "0"},
      {0, 2147483647.0, "2147483647"},
      {0, -2147483647.0, "-2147483647"},
      {0, 3e9, "3.e+009"},
      {1, 0.26, "0.3"},
      {2, 2.5, "2.50"},
      {2, 0.0, "0.00"},
      {2, 1e10, "1.00e+010"},
      {3, 1.0, "1.000"},
      {8, 1.0, "1.00000000"},
      {-2, 0.5, "0.5"},
      {-2, 100000.0, "100000"},
      {-2, 1e6, "1e+006"},
      {-2, 1e-5, "1e-005"},
      {-2, 1e20, "1e+020"},
      {-3, 1.0, "1.000000e+000"},
      {-3, 0.0, "0.000000e+000"},
      {-3, -12345.678, "-1.234568e+004"},
      // Settings outside -3..8 count as their nearest meaning.
      {12, 1.0, "1.00000000"},
      {-7, 2.0, "2.0"},
  };
  for (auto c : cases) EXPECT_EQ(Format(c.decimals, c.x), c.text) << "decimals " << c.decimals << " of " << c.x;
}

TEST_F(FloatTextTest, NanIsAnErrorAndInfinityFits) {
  char text[kFloatTextSize];
  for (int decimals : {-3, -2, -1, 0, 2, 8}) {
    bds()->settings.decimals = decimals;
    bds()->error.err = 0;
    EXPECT_EQ(FloatToStr(bds(), std::nan(""), text), 0) << decimals;
    EXPECT_EQ(bds()->error.err, 1599) << decimals;
    bds()->error.err = 0;
    // Infinity counts as success under these settings; only the length of its text is checked, not
    // the wording.
    EXPECT_EQ(FloatToStr(bds(), HUGE_VAL, text), 1) << decimals;
    EXPECT_LT(strlen(text), size_t(kFloatTextSize));
    EXPECT_EQ(bds()->error.err, 0);
  }
}

class CompareNumTest : public ::testing::Test {
 protected:
  TestInstance inst_;
};

// The digits must be compared as text: as doubles, 12345678901234567890 and 12345678901234567889
// would be equal, and the 30-digit rows exceed 64 bits. Plain string order fails as well, since it
// would put "9x" after "10". Leading zeros and the sign of zero do not count, and an empty text
// equals zero.
TEST_F(CompareNumTest, OrdersDecimalTextsOfAnyLength) {
  struct { const char *a, *b; int order; } cases[] = {
      {"-10", "-9", -1},
      {"007", "7", 0},
      {"0", "-0", 0},
      {"00", "", 0},
      {"-5", "3", -1},
      {"3", "-5", 1},
      {"+5", "5", 0},
      {"  42", "42", 0},
      {"100", "99", 1},
      {"-100", "-99", -1},
      {"12345678901234567890", "12345678901234567889", 1},
      {"123456789012345678901234567890", "9", 1},
      {"-123456789012345678901234567890", "-123456789012345678901234567891", 1},
      {"-0005", "-5", 0},
      // The number ends at its last digit; what follows is not compared.
      {"12abc", "12", 0},
      {"9x", "10", -1},
  };
  for (auto c : cases) {
    EXPECT_EQ(CompareNumStrings(inst_.bds(), c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign, which catches a rule applied to the first operand
    // only.
    EXPECT_EQ(CompareNumStrings(inst_.bds(), c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

// The answer 0 also means equal, so the logged warning is what sets this case apart. In the second
// pair the signs alone would decide, yet the trailing space still wins.
TEST_F(CompareNumTest, TrailingSpaceWarnsAndAnswersZero) {
  // Comes before the comparisons so that their message lands in the file read below.
  std::string log = inst_.QuietLog("cmpnum");
  EXPECT_EQ(CompareNumStrings(inst_.bds(), "12 ", "13"), 0);
  EXPECT_EQ(CompareNumStrings(inst_.bds(), "-1", "5 "), 0);
  std::string text = TestInstance::ReadFile(log);
  EXPECT_NE(text.find("Trailing spaces in numeric string"), std::string::npos) << text;
  EXPECT_NE(text.find("ZYL Internal Error"), std::string::npos) << text;
  DeleteFileA(log.c_str());
}

TEST(NumberText, Int64ToDecimal) {
  // The low word comes first: low 0 and high 1 make 2^32. The size counts the terminator, and a
  // short buffer keeps the leading digits while the call still returns 1: 12345 in 4 characters
  // becomes "123", and 10 in 1 becomes "".
  struct { uint32_t low, high; int size; const char *text; } cases[] = {
      {0, 1, 32, "4294967296"},
      {0, 0, 32, "0"},
      {12345, 0, 4, "123"},
      {12345, 0, 6, "12345"},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 32, "18446744073709551615"},
      {0x89E80000u, 0x8AC72304u, 32, "10000000000000000000"},
      {0x89E7FFFFu, 0x8AC72304u, 32, "9999999999999999999"},
      {1, 0, 2, "1"},
      {10, 0, 1, ""},
  };
  for (auto c : cases) {
    char text[32];
    EXPECT_EQ(Int64ToDecimal(c.low, c.high, text, c.size), 1) << c.text;
    EXPECT_STREQ(text, c.text);
  }
  // Without room for even a terminator the call returns 0 and must not write.
  char untouched[4] = "abc";
  EXPECT_EQ(Int64ToDecimal(5, 0, untouched, 0), 0);
  EXPECT_EQ(Int64ToDecimal(5, 0, untouched, -3), 0);
  EXPECT_STREQ(untouched, "abc");
}

// Leading zeros do not count against the length, so 27 characters that amount to 1 are accepted.
// Unlike in StrToInt, a tab is a blank here.
TEST(NumberText, DecimalToInt64ReadsUnsignedTexts) {
  struct { const char *text; uint64_t value; } cases[] = {
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"4294967296", 1ull << 32},
      {" 12\t", 12},
      {"+7", 7},
      {"000000000000000000000000001", 1},
      {"10000000000000000000", 10000000000000000000ull},
      {"65535", 0xFFFF},
      {"65536", 0x10000},
  };
  for (auto c : cases) {
    int valid = -1;
    EXPECT_EQ(DecimalToInt64(c.text, &valid), c.value) << c.text;
    EXPECT_EQ(valid, 1) << c.text;
  }
}

// Nothing wraps here: 18446744073709551616 is 2^64, one past the largest value, and is refused.
// The result 0 is also what "0" gives, so only the validity word tells the two apart.
TEST(NumberText, DecimalToInt64RefusesWhatIsNoUnsignedNumber) {
  for (const char *text : {"18446744073709551616", "99999999999999999999", "123456789012345678901", "-1",
                           "", "  ", "1 2", "12a", "+", "0x10", "+-1", "1.0"}) {
    int valid = -1;
    EXPECT_EQ(DecimalToInt64(text, &valid), 0u) << "'" << text << "'";
    EXPECT_EQ(valid, 0) << "'" << text << "'";
  }
  EXPECT_EQ(DecimalToInt64("12x"), 0u) << "no validity word needed";
}

TEST(NumberText, LimbsRoundTripThroughDecimalText) {
  for (uint64_t v : {0ull, 1ull, 9ull, 10ull, 65535ull, 65536ull, 4294967295ull, 1234567890123456789ull,
                     9999999999999999999ull, 10000000000000000000ull, UINT64_MAX - 1, UINT64_MAX}) {
    char text[32];
    ASSERT_EQ(Int64ToDecimal(uint32_t(v), uint32_t(v >> 32), text, sizeof text), 1);
    // The standard library's text is an independent reference; without it, matching mistakes in
    // the two directions could cancel out in the round trip.
    EXPECT_EQ(std::to_string(v), text);
    int valid = 0;
    EXPECT_EQ(DecimalToInt64(text, &valid), v) << text;
    EXPECT_EQ(valid, 1);
  }
}

TEST(NumberText, LimbOperationsStayInTheirTable) {
  int32_t limbs[kLimbs] = {0x1234, 0, 0, 0};
  int32_t before[kLimbs];
  memcpy(before, limbs, sizeof limbs);
  // One below the table, the first row past its end, and far outside. The digit 1 used below is
  // valid, so only the power can cause the refusal.
  for (int power : {-1, kPow10Rows, 1000}) {
    EXPECT_EQ(LimbsTrySubtractPow10(limbs, power), 0) << power;
    LimbsMulAdd(limbs, 1, power);
    EXPECT_EQ(memcmp(limbs, before, sizeof limbs), 0) << power;
  }
  for (int digit : {-1, 10}) {
    LimbsMulAdd(limbs, digit, 0);
    EXPECT_EQ(memcmp(limbs, before, sizeof limbs), 0) << digit;
  }
  EXPECT_EQ(LimbsTrySubtractPow10(limbs, 4), 0) << "0x1234 = 4660 is below 10^4";
  // Reaching 3660 = 4660 - 1000 also shows that the failed subtraction of 10^4 left the limbs as
  // they were.
  EXPECT_EQ(LimbsTrySubtractPow10(limbs, 3), 1);
  EXPECT_EQ(limbs[0], 3660);
}

}  // namespace
