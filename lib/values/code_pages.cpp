// The script code page, the Chr conversions and StrTypeInfo.
#include "lib/values/code_pages.h"
#include <windows.h>
#include <cwchar>
#include "engine/errors/error_info.h"
#include "engine/core/number_text.h"
#include "engine/errors/message_ids.h"
#include "lib/values/text_result.h"
#include "lib/values/text_walk.h"

namespace {


// Converts between ANSI text, hexadecimal text and UTF-16, and works out character classes. The
// Chr functions that build text check or measure their input first, ask NewResultText for that
// size and then fill it; a null answer ends them with nothing written. StrTypeInfo is one template
// for both widths, with small overloads choosing the platform call and number routine that fit the
// character type. The script code page in the settings steers the UTF-16 conversions, but not
// StrTypeInfo.
const char kHexDigits[] = "0123456789ABCDEF";

// The -1 for any other character is what ValidHex looks for. HexPair does not test for it, so its
// digits must have passed ValidHex before.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte written by two hex digits.
uint8_t HexPair(const char *p) { return uint8_t(HexValue(p[0]) << 4 | HexValue(p[1])); }

// A hex text of whole groups of `group` digits: its length, or -1 with err 1819.
int ValidHex(BDS *bds, const char *hex, size_t group) {
  size_t n = strlen(hex);
  // An empty text passes with length 0 and so leads to an empty result, while "ABC" in groups of 2
  // fails here and its digits are not looked at.
  bool ok = n % group == 0;
  for (size_t i = 0; ok && i < n; ++i) ok = HexValue(hex[i]) >= 0;
  if (!ok) {
    bds->error.err = kMsgInvalidHexString;
    return -1;
  }
  return int(n);
}

// Answers the place after the two digits, so that calls can be nested or chained; the byte 0x4F
// writes "4" and then "F". The caller writes the terminator.
template <class C>
C *PutHexByte(C *to, uint8_t byte) {
  *to++ = C(kHexDigits[byte >> 4]);
  *to++ = C(kHexDigits[byte & 15]);
  return to;
}

// CT_CTYPE1 class bits with their names, in the order StrTypeInfo lists them.
struct ClassName {
  uint16_t bit;
  const char *name;
};
constexpr ClassName kClassNames[] = {
    {C1_UPPER, "Upper"}, {C1_LOWER, "Lower"}, {C1_DIGIT, "Digit"}, {C1_SPACE, "Space"},  {C1_PUNCT, "Punct"},
    {C1_CNTRL, "Cntrl"}, {C1_BLANK, "Blank"}, {C1_XDIGIT, "HexDg"}, {C1_ALPHA, "Alpha"},
};
// Kept out of the table because it is the absence of this bit that gets a name, and only for wide
// text.
constexpr uint16_t kClassDefined = 0x200;

// The CT_CTYPE1 classes of n units of text, a word each.
bool Classify(const char *text, int n, WORD *types) {
  return GetStringTypeA(LOCALE_SYSTEM_DEFAULT, CT_CTYPE1, text, n, types) != 0;
}
bool Classify(const wchar_t *text, int n, WORD *types) { return GetStringTypeW(CT_CTYPE1, text, n, types) != 0; }
const char *ClassifierName(const char *) { return "GetStringTypeA"; }
const char *ClassifierName(const wchar_t *) { return "GetStringTypeW"; }

// The classes every character has (flag 0) or any has (flag 1), taken a
// stretch at a time (cut between characters, so that each is typed whole).
template <class Walk, class C>
bool CombineClasses(BDS *bds, const Walk &walk, const C *text, bool any, uint16_t *combined) {
  constexpr int kStretch = 256;
  WORD types[kStretch + 1];
  // The neutral start for each way of combining: no bits for OR, every bit for AND. With an empty
  // text the AND value would stay 0xFFFF, so the caller must not pass one.
  uint16_t value = any ? 0 : 0xFFFF;
  for (const C *p = text; *p;) {
    // Each stretch starts on a character and takes whole ones up to 256 units. A two-byte
    // character met at offset 255 would need 257, so it opens the next stretch instead.
    const C *end = p;
    while (*end && end - p + walk.Width(end) <= kStretch) end = walk.Next(end);
    int n = int(end - p);
    if (!Classify(p, n, types)) {
      SaveLastError(bds, long(GetLastError()), ClassifierName(text), 1);
      bds->error.err = kMsgFunctionFailed;
      return false;
    }
    // For "A1", AND keeps C1_XDIGIT, which both characters have, and drops C1_UPPER, which only
    // the letter has; OR keeps both.
    for (int i = 0; i < n; ++i) value = any ? uint16_t(value | types[i]) : uint16_t(value & types[i]);
    p = end;
  }
  *combined = value;
  return true;
}

// The names of the bits in value, each followed by a space but the last.
template <class C>
void SetClassNames(BDS *bds, ExprCell *result, uint32_t value, bool wide) {
  // Room enough for every name at once: nine from the table and "Undef", each five letters and a
  // space, make 60 units.
  C names[80];
  size_t k = 0;
  auto add = [&](const char *name) {
    while (*name) names[k++] = C(*name++);
    names[k++] = ' ';
  };
  for (const ClassName &c : kClassNames)
    if (value & c.bit) add(c.name);
  if (wide && !(value & kClassDefined)) add("Undef");
  // Drops the space after the last name; with no bit matched k is 0 and the result is the empty
  // text.
  if (k) --k;
  SetResultText(bds, result, names, k);
}

int Decimal(int32_t value, char *digits) { return NumToStr(value, digits, 10); }
int Decimal(int32_t value, wchar_t *digits) { return NumToStrW(value, digits, 10); }

template <class C>
void SetDecimal(BDS *bds, ExprCell *result, uint32_t value) {
  C digits[kIntTextSize];
  SetResultText(bds, result, digits, uint64_t(Decimal(int32_t(value), digits)));
}

bool IsIntText(const char *text) { return IsIntString(text); }
bool IsIntText(const wchar_t *text) { return IsIntStringW(text); }
int32_t IntOf(const char *text) { return StrToInt(text); }
int32_t IntOf(const wchar_t *text) { return StrToIntW(text); }

template <class Walk, class C = typename Walk::Char>
void StrTypeInfoT(BDS *bds, ExprCell *result, const Walk &walk, const C *text, int32_t flag) {
  text = OrEmpty(text);
  if (flag == -1) {
    // Here the text is a number, not characters to classify. "5" is C1_UPPER (1) plus C1_DIGIT (4)
    // and gives "Upper Digit", to which the wide form adds "Undef".
    if (!IsIntText(text)) {
      bds->error.err = kMsgInvalidValue;
      return;
    }
    SetClassNames<C>(bds, result, uint32_t(IntOf(text)), sizeof(C) == 2);
    return;
  }
  if (flag != 0 && flag != 1) {
    bds->error.err = kMsgInvalidFlagS;
    return;
  }
  uint16_t combined = 0;
  // An empty text skips the platform call and answers 0 for both flags.
  if (*text && !CombineClasses(bds, walk, text, flag == 1, &combined)) return;
  SetDecimal<C>(bds, result, combined);
}

}  // namespace

int32_t FnChrGetCodePage(BDS *bds, int32_t request) {
  // Answered as stored, so a setting of 0 comes back as 0 and not as the code page it stands for;
  // request 1 finds that one.
  if (request == 0) return int32_t(bds->settings.code_page);
  if (request != 1 && request != 2) {
    bds->error.err = kMsgInvalidRequestNumber;
    return 0;
  }
  char number[16];
  LCID locale = request == 1 ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
  // The locale gives the code page as decimal digits, hence the text buffer and the StrToInt
  // below.
  if (!GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number)) {
    bds->error.err = kMsgMyChrGetCodePageErrorGettingCodePage;
    return 0;
  }
  return StrToInt(number);
}

int32_t FnChrSetCodePage(BDS *bds, int32_t code_page) {
  int32_t previous = int32_t(bds->settings.code_page);
  // Not checked here: a code page the platform does not know shows up only later, as empty text
  // from the conversions.
  bds->settings.code_page = uint32_t(code_page);
  return previous;
}

void FnChrHexToString(BDS *bds, ExprCell *result, const char *hex) {
  hex = OrEmpty(hex);
  int n = ValidHex(bds, hex, 2);
  if (n < 0) return;
  // Sized for all pairs before any is decoded, so a text ended early by a pair 00 is shorter than
  // the room reserved for it.
  char *to = NewResultText<char>(bds, result, uint64_t(n / 2));
  if (!to) return;
  for (int i = 0; i < n; i += 2) {
    char byte = char(HexPair(hex + i));
    if (!byte) break;  // a pair 00 ends the text
    *to++ = byte;
  }
  *to = 0;
}

void FnChrStringToHex(BDS *bds, ExprCell *result, const char *text) {
  text = OrEmpty(text);
  size_t n = strlen(text);
  // Widened before doubling, so that the product cannot wrap where size_t has 32 bits.
  char *to = NewResultText<char>(bds, result, 2 * uint64_t(n));
  if (!to) return;
  for (size_t i = 0; i < n; ++i) to = PutHexByte(to, uint8_t(text[i]));
  *to = 0;
}

void FnChrHexToUnicode(BDS *bds, ExprCell *result, const char *hex, int32_t order) {
  hex = OrEmpty(hex);
  int n = ValidHex(bds, hex, 4);
  if (n < 0) return;
  wchar_t *to = NewResultText<wchar_t>(bds, result, uint64_t(n / 4));
  if (!to) return;
  for (int i = 0; i < n; i += 4) {
    // The digits "4100" give first 0x41 and second 0x00: the unit 0x0041 with order 0, 0x4100 with
    // any other order.
    uint8_t first = HexPair(hex + i), second = HexPair(hex + i + 2);
    *to++ = order == 0 ? wchar_t(second << 8 | first) : wchar_t(first << 8 | second);
  }
  *to = 0;
}

void FnChrUnicodeToHex(BDS *bds, ExprCell *result, const wchar_t *text, int32_t order) {
  text = OrEmpty(text);
  size_t n = wcslen(text);
  char *to = NewResultText<char>(bds, result, 4 * uint64_t(n));
  if (!to) return;
  for (size_t i = 0; i < n; ++i) {
    uint8_t high = uint8_t(text[i] >> 8), low = uint8_t(text[i]);
    // The inner call runs first and so writes the leading pair. The unit 0x0041 becomes "4100"
    // with order 0, else "0041", which FnChrHexToUnicode turns back with the same order.
    to = order == 0 ? PutHexByte(PutHexByte(to, low), high) : PutHexByte(PutHexByte(to, high), low);
  }
  *to = 0;
}

void FnChrStringToUnicode(BDS *bds, ExprCell *result, const wchar_t *text) {
  text = OrEmpty(text);
  SetResultText(bds, result, text, wcslen(text));
}

void FnChrUnicodeToString(BDS *bds, ExprCell *result, const wchar_t *text) {
  text = OrEmpty(text);
  // The size with the terminator first, then the text straight into the heap;
  // a code page the platform does not know gives the empty text.
  int size = WideCharToMultiByte(bds->settings.code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // With -1 as the source length, size counts the terminator; the result length leaves it out, and
  // the second call writes it along with the text.
  char *to = NewResultText<char>(bds, result, size > 0 ? uint64_t(size - 1) : 0);
  if (to && size > 0) WideCharToMultiByte(bds->settings.code_page, 0, text, -1, to, size, nullptr, nullptr);
}

void FnStrTypeInfo(BDS *bds, ExprCell *result, const char *text, int32_t flag) {
  // The system walk matches the system locale given to GetStringTypeA, so stretches are cut where
  // the platform sees characters begin.
  StrTypeInfoT(bds, result, AnsiWalk::System(), text, flag);
}
void FnStrTypeInfoW(BDS *bds, ExprCell *result, const wchar_t *text, int32_t flag) {
  StrTypeInfoT(bds, result, WideWalk(), text, flag);
}

std::wstring TextToWide(uint32_t code_page, const char *text) {
  if (!text || !*text) return std::wstring();
  int n = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  // At least one unit, so that there is a terminated text to measure below even when the
  // conversion fails. With n at 0 the second call only measures again, writes nothing, and the
  // answer is empty.
  std::wstring out(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(code_page, 0, text, -1, &out[0], n);
  // Takes off the terminator that n counted: for "abc" n is 4 and the string ends up with length
  // 3.
  out.resize(wcslen(out.c_str()));
  return out;
}

std::wstring ScriptTextToWide(BDS *bds, const char *text) { return TextToWide(bds->settings.code_page, text); }

std::string WideToScriptText(BDS *bds, const wchar_t *text) {
  if (!text || !*text) return std::string();
  int n = WideCharToMultiByte(bds->settings.code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // Sized as in TextToWide: one zero byte remains when the conversion fails, and the resize below
  // turns it into an empty string.
  std::string out(size_t(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(bds->settings.code_page, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}
