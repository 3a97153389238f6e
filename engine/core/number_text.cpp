// Number and text conversions; see number_text.h.
#include "engine/core/number_text.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"

namespace {

const char kDigitAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

template <typename Ch> inline bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }
template <typename Ch> inline bool IsBlankOrTab(Ch c) { return c == ' ' || c == '\t'; }
template <typename Ch> inline bool IsHexDigit(Ch c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// --- integers: one body for the ANSI and the wide forms

template <typename Ch> int NumToStrT(int32_t value, Ch *buffer, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  // Unsigned magnitude, so that -2147483648 needs no signed negation.
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  Ch reversed[kIntTextSize];
  int n = 0;
  do {
    reversed[n++] = Ch(kDigitAlphabet[magnitude % uint32_t(radix)]);
    magnitude /= uint32_t(radix);
  } while (magnitude);
  int length = 0;
  if (value < 0) buffer[length++] = Ch('-');
  while (n) buffer[length++] = reversed[--n];
  buffer[length] = 0;
  return length;
}

template <typename Ch> int32_t StrToIntT(const Ch *text) {
  while (*text == ' ') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;  // script integers wrap modulo 2^32
  for (; IsDigit(*text); ++text) value = value * 10u + uint32_t(*text - '0');
  return int32_t(negative ? 0u - value : value);
}

template <typename Ch, bool (*Digit)(Ch)> int IsNumberTextT(const Ch *text) {
  while (IsBlankOrTab(*text)) ++text;
  if (*text == '+' || *text == '-') ++text;
  while (Digit(*text)) ++text;
  while (IsBlankOrTab(*text)) ++text;
  return *text == 0;
}

// Value of one radix digit: 0-9, then A-Z (either case) from 10; -1 for any
// other character, so that ":" to "@" and the like are never digits.
template <typename Ch> inline int RadixDigitValue(Ch c) {
  if (IsDigit(c)) return int(c - '0');
  if (c >= 'a' && c <= 'z') return int(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return int(c - 'A') + 10;
  return -1;
}

template <typename Ch> int32_t StrToIntRadixT(const Ch *text, int radix) {
  if (radix < 2 || radix > 36) return kRadixBad;
  // Horner's rule from the first digit gives the same sum of digit x
  // radix^position, wrapping modulo 2^32, in one pass.
  uint32_t value = 0;
  for (; *text; ++text) {
    int digit = RadixDigitValue(*text);
    if (digit < 0 || digit >= radix) return kRadixBadDigit;
    value = value * uint32_t(radix) + uint32_t(digit);
  }
  return int32_t(value);
}

// --- floats

inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal float syntax the run time's strtod reads, and only that: its
// leading white space, a sign, digits with an optional point, an optional
// e-exponent. mingw's strtod would also take "inf", "nan" and hex floats.
bool IsFloatSyntax(const char *p) {
  while (IsCSpace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; IsDigit(*p); ++p) ++digits;
  if (*p == '.') {
    for (++p; IsDigit(*p); ++p) ++digits;
  }
  if (!digits) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
  }
  return *p == 0;
}

// Writes every exponent with at least three digits ("e+09" -> "e+009"), the
// form of the platform printf, whichever printf built the text.
void WidenExponent(char *text) {
  char *e = strchr(text, 'e');
  if (!e || (e[1] != '+' && e[1] != '-')) return;
  char *digits = e + 2;
  size_t n = strlen(digits);
  if (n >= 3 || n == 0) return;
  for (size_t i = 0; i < n; ++i)
    if (!IsDigit(digits[i])) return;
  size_t pad = 3 - n;
  memmove(digits + pad, digits, n + 1);
  memset(digits, '0', pad);
}

int DecimalsSetting(const BDS *bds) {
  // The Decimals function keeps the setting in -3..8; anything else counts
  // as its nearest meaning, so no precision can overrun the buffer.
  int d = bds->settings.decimals;
  if (d > 8) return 8;
  if (d < -3) return -1;
  return d;
}

void CopyFloatText(char *buffer, const char *text) {
  size_t n = strlen(text);
  if (n > size_t(kFloatTextSize - 1)) n = kFloatTextSize - 1;
  memcpy(buffer, text, n);
  buffer[n] = 0;
}

// The fixed and exponent forms of Decimals -1 and 0..8.
void FormatDecimals(double x, int decimals, char *text, size_t size) {
  double magnitude = fabs(x);
  bool exponent_form = magnitude > 999999999.0 || (decimals == -1 && magnitude < 0.0001);
  int precision = decimals == -1 ? 8 : decimals;
  snprintf(text, size, exponent_form ? "%#1.*e" : "%#1.*f", precision, x);
  bool appended = false;
  if (!strchr(text, '.')) {
    strcat(text, ".0");
    appended = true;
  }
  if (exponent_form) return;
  size_t length = strlen(text);
  if (decimals == -1 || appended) {
    while (length && text[length - 1] == '0') text[--length] = 0;
  }
  int want = decimals == -1 ? 1 : decimals;
  int have = int(text + length - strchr(text, '.') - 1);
  while (have < want && length + 1 < size) {
    text[length++] = '0';
    text[length] = 0;
    ++have;
  }
}

// --- long decimal texts

struct DecimalText {
  const char *digits;  // first significant digit, or "0"
  size_t length;
  bool negative;
  bool trailing_space;
};

DecimalText ReadDecimalText(const char *text) {
  DecimalText d{};
  while (*text == ' ') ++text;
  d.negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  while (*text == '0') ++text;
  d.digits = text;
  while (IsDigit(*text)) ++text;
  d.length = size_t(text - d.digits);
  d.trailing_space = *text == ' ';
  if (!d.length) {
    d.digits = "0";
    d.length = 1;
  }
  return d;
}

int CompareMagnitudes(const DecimalText &a, const DecimalText &b) {
  if (a.length != b.length) return a.length < b.length ? -1 : 1;
  int c = strncmp(a.digits, b.digits, a.length);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// --- 64-bit values as limbs

struct Pow10Table {
  int32_t row[kPow10Rows][kLimbs];
};

constexpr Pow10Table MakePow10Table() {
  Pow10Table t{};
  uint64_t power = 1;
  for (int p = 0; p < kPow10Rows; ++p) {
    for (int i = 0; i < kLimbs; ++i) t.row[p][i] = int32_t((power >> (16 * i)) & 0xFFFF);
    power *= 10;
  }
  return t;
}

constexpr Pow10Table kPow10 = MakePow10Table();

}  // namespace

int NumToStr(int32_t value, char *buffer, int radix) { return NumToStrT(value, buffer, radix); }
int NumToStrW(int32_t value, wchar_t *buffer, int radix) { return NumToStrT(value, buffer, radix); }

int32_t StrToInt(const char *text) { return StrToIntT(text); }
int32_t StrToIntW(const wchar_t *text) { return StrToIntT(text); }

int IsIntString(const char *text) { return IsNumberTextT<char, IsDigit<char>>(text); }
int IsIntStringW(const wchar_t *text) { return IsNumberTextT<wchar_t, IsDigit<wchar_t>>(text); }
int IsHexString(const char *text) { return IsNumberTextT<char, IsHexDigit<char>>(text); }
int IsHexStringW(const wchar_t *text) { return IsNumberTextT<wchar_t, IsHexDigit<wchar_t>>(text); }

int32_t StrToIntRadix(const char *text, int radix) { return StrToIntRadixT(text, radix); }
int32_t StrToIntRadixW(const wchar_t *text, int radix) { return StrToIntRadixT(text, radix); }

int32_t IntPower(int32_t base, uint32_t exponent) {
  uint32_t result = 1, square = uint32_t(base);
  for (; exponent; exponent >>= 1) {
    if (exponent & 1) result *= square;
    square *= square;
  }
  return int32_t(result);
}

int StrToFloat(BDS *bds, const char *text, double *value) {
  // A "d" anywhere fails too: the syntax has no place for the run time's
  // d-exponent.
  if (!IsFloatSyntax(text)) return 0;
  errno = 0;
  char *end = nullptr;
  double x = strtod(text, &end);
  if (*end) return 0;
  if (errno == ERANGE && std::isinf(x)) {
    bds->error.err = kMsgFPMathResultTooLargeRepresented;  // "FP Math: Result is too large to be represented"
    return 0;
  }
  *value = x;  // an underflow to 0 (or a denormal) is a result
  return 1;
}

int FloatToStr(BDS *bds, double x, char *buffer) {
  if (std::isnan(x)) {
    bds->error.err =
        kMsgFPMathFunctionReturnedInvalidFloating;  // "FP Math: Function returned invalid floating point number (NAN)"
    return 0;
  }
  int decimals = DecimalsSetting(bds);
  if (x == 0.0 && decimals == -1) {
    CopyFloatText(buffer, "0.0");
    return 1;
  }
  char text[64];
  if (decimals == 0 && fabs(x) <= 2147483647.0) {
    // Half away from zero; |x| + 0.5 truncates into a 32-bit long.
    long rounded = long(x >= 0 ? x + 0.5 : x - 0.5);
    snprintf(text, sizeof text, "%ld", rounded);
  } else if (decimals == -3 || decimals == -2) {
    snprintf(text + 1, sizeof text - 1, decimals == -3 ? "%e" : "%g", x);
    text[0] = '0';
    if (text[1] != '.') memmove(text, text + 1, strlen(text + 1) + 1);
  } else {
    FormatDecimals(x, decimals, text, sizeof text);
  }
  WidenExponent(text);
  CopyFloatText(buffer, text);
  return 1;
}

int CompareNumStrings(BDS *bds, const char *a, const char *b) {
  DecimalText x = ReadDecimalText(a), y = ReadDecimalText(b);
  if (x.trailing_space || y.trailing_space) {
    ShowOrLogMessage(bds, bds->host.hwnd_owner, "Trailing spaces in numeric string", "ZYL Internal Error",
                     MB_ICONWARNING | MB_SETFOREGROUND);
    return 0;
  }
  bool x_zero = x.length == 1 && x.digits[0] == '0';
  bool y_zero = y.length == 1 && y.digits[0] == '0';
  if (x_zero && y_zero) return 0;
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int c = CompareMagnitudes(x, y);
  return x.negative ? -c : c;
}

void LimbsMulAdd(int32_t limbs[kLimbs], int digit, int power) {
  if (digit < 0 || digit > 9 || power < 0 || power >= kPow10Rows) return;
  for (int i = 0; i < kLimbs; ++i) limbs[i] += digit * kPow10.row[power][i];
  for (int i = 0; i + 1 < kLimbs; ++i) {
    limbs[i + 1] += limbs[i] >> 16;
    limbs[i] &= 0xFFFF;
  }
}

int LimbsTrySubtractPow10(int32_t limbs[kLimbs], int power) {
  if (power < 0 || power >= kPow10Rows) return 0;
  const int32_t *row = kPow10.row[power];
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (limbs[i] != row[i]) {
      if (limbs[i] < row[i]) return 0;
      break;
    }
  }
  int32_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    limbs[i] -= row[i] + borrow;
    borrow = limbs[i] < 0;
    if (borrow) limbs[i] += 0x10000;
  }
  return 1;
}

int Int64ToDecimal(uint32_t low, uint32_t high, char *buffer, int size) {
  if (size < 1) return 0;
  int32_t limbs[kLimbs] = {int32_t(low & 0xFFFF), int32_t(low >> 16), int32_t(high & 0xFFFF),
                           int32_t(high >> 16)};
  char digits[kPow10Rows + 1];
  int n = 0;
  for (int p = kPow10Rows - 1; p >= 0; --p) {
    int digit = 0;
    while (LimbsTrySubtractPow10(limbs, p)) ++digit;
    if (n || digit || p == 0) digits[n++] = char('0' + digit);
  }
  if (n > size - 1) n = size - 1;
  memcpy(buffer, digits, size_t(n));
  buffer[n] = 0;
  return 1;
}

uint64_t DecimalToInt64(const char *text, int *valid) {
  if (valid) *valid = 0;
  while (IsBlankOrTab(*text)) ++text;
  if (*text == '+') ++text;
  const char *first = text;
  while (IsDigit(*text)) ++text;
  const char *end = text;
  while (IsBlankOrTab(*text)) ++text;
  if (*text || first == end) return 0;
  // Leading zeros carry no value; only the significant digits must fit the
  // table of powers.
  while (first + 1 < end && *first == '0') ++first;
  if (end - first > kPow10Rows) return 0;
  int32_t limbs[kLimbs] = {0, 0, 0, 0};
  int power = 0;
  for (const char *p = end; p-- > first; ++power) LimbsMulAdd(limbs, *p - '0', power);
  if (limbs[kLimbs - 1] > 0xFFFF) return 0;  // 2^64 or more
  if (valid) *valid = 1;
  return uint64_t(limbs[0]) | uint64_t(limbs[1]) << 16 | uint64_t(limbs[2]) << 32 |
         uint64_t(limbs[3]) << 48;
}
