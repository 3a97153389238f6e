// The script code page, the Chr conversions between text, hex text and
// UTF-16 units in both byte orders, and StrTypeInfo's class bits and names.
#include <cstdlib>
#include <string>
#include "lib/values/code_pages.h"
#include "tests/internal/text_fixture.h"

namespace {

// Calls the script functions for code pages, hex text and character classes directly and compares
// their results and error numbers with fixed expectations. Each helper takes a result cell from
// the fixture, makes one call and turns the cell into a C++ string. Where a helper takes the
// pending error, a failure comes back as "error N", so one comparison covers both outcomes. The
// code page lives in the instance's settings, so a value set in a test governs the conversions
// after it.
class CodePages : public TextTest {
 protected:
  std::string HexToString(const std::string &hex) {
    ExprCell *r = Result();
    FnChrHexToString(bds(), r, hex.c_str());
    int err = TakeErr();
    return err ? "error " + std::to_string(err) : Text(r);
  }
  std::wstring HexToUnicode(const std::string &hex, int order) {
    ExprCell *r = Result();
    FnChrHexToUnicode(bds(), r, hex.c_str(), order);
    int err = TakeErr();
    return err ? L"error " + std::to_wstring(err) : Wide(r);
  }
  std::string UnicodeToHex(const std::wstring &text, int order) {
    ExprCell *r = Result();
    FnChrUnicodeToHex(bds(), r, text.c_str(), order);
    return Text(r);
  }
  std::string UnicodeToString(const std::wstring &text) {
    ExprCell *r = Result();
    FnChrUnicodeToString(bds(), r, text.c_str());
    return Text(r);
  }
  // StrTypeInfo's answer in both widths, which must agree on the number.
  std::string TypeInfo(const std::string &text, int flag) {
    ExprCell *r = Result();
    FnStrTypeInfo(bds(), r, text.c_str(), flag);
    int err = TakeErr();
    return err ? "error " + std::to_string(err) : Text(r);
  }
  std::wstring TypeInfoW(const std::wstring &text, int flag) {
    ExprCell *r = Result();
    FnStrTypeInfoW(bds(), r, text.c_str(), flag);
    int err = TakeErr();
    return err ? L"error " + std::to_wstring(err) : Wide(r);
  }
};

TEST_F(CodePages, ScriptCodePageIsReadAndSet) {
  EXPECT_EQ(FnChrGetCodePage(bds(), 0), 0) << "the system's ANSI code page until a script sets one";
  EXPECT_EQ(FnChrSetCodePage(bds(), 932), 0);
  EXPECT_EQ(FnChrGetCodePage(bds(), 0), 932);
  // The setter returns the value it replaces, 0 on the first call and 932 here, so a caller can
  // put the old page back.
  EXPECT_EQ(FnChrSetCodePage(bds(), 12345), 932) << "any value is taken";
  EXPECT_EQ(bds()->settings.code_page, 12345u);
  EXPECT_EQ(FnChrGetCodePage(bds(), 1), int(GetACP())) << "the test prefix's system code page";
  EXPECT_GT(FnChrGetCodePage(bds(), 2), 0);
  EXPECT_EQ(TakeErr(), 0);
  // Requests outside 0 to 2 also return 0, which request 0 can give as a real answer; only error
  // 1809 tells the two apart.
  for (int request : {3, -1}) {
    EXPECT_EQ(FnChrGetCodePage(bds(), request), 0);
    EXPECT_EQ(TakeErr(), 1809);
  }
}

TEST_F(CodePages, HexTextAndBytes) {
  // "414" fails for its odd length, while "4 41" has four characters and fails for the blank.
  // "410042" decodes to 41 00 42, and the text ends at the zero byte.
  struct Case {
    const char *hex, *text;
  } const cases[] = {
      {"4142", "AB"},      {"414", "error 1819"}, {"41G2", "error 1819"}, {"6a6b", "jk"}, {"", ""},
      {"410042", "A"},     {"FF7f", "\xFF\x7F"},  {"4 41", "error 1819"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(HexToString(c.hex), c.text);
  }
  ExprCell *r = Result();
  // FF must come out as two digits without sign extension, and 01 must keep its leading zero.
  FnChrStringToHex(bds(), r, "AB\xFF\x01");
  EXPECT_EQ(Text(r), "4142FF01");
  ExprCell *empty = Result();
  FnChrStringToHex(bds(), empty, "");
  EXPECT_EQ(Text(empty), "");
}

TEST_F(CodePages, HexTextAndUnitsInBothOrders) {
  // Order 0 puts the low byte first, so U+3042 becomes 4230; 1 and 7 both put the high byte first.
  struct Case {
    const wchar_t *text;
    int order;
    const char *hex;
  } const cases[] = {
      {L"A", 0, "4100"}, {L"A", 1, "0041"}, {L"\x3042", 0, "4230"}, {L"\x3042", 1, "3042"},
      {L"A\x3042", 7, "00413042"}, {L"", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(UnicodeToHex(c.text, c.order), c.hex);
    EXPECT_EQ(HexToUnicode(c.hex, c.order), c.text) << "and back";
  }
  EXPECT_EQ(HexToUnicode("410", 0), L"error 1819");
  // Eight digits make two whole units, so this one is refused for the Z and not for its length.
  EXPECT_EQ(HexToUnicode("41004Z00", 0), L"error 1819");
  EXPECT_EQ(HexToUnicode("4100ff00", 0), L"A\xff") << "lower-case digits";
}

TEST_F(CodePages, WideAndAnsiThroughTheScriptCodePage) {
  ExprCell *r = Result();
  FnChrStringToUnicode(bds(), r, L"A\x3042");
  EXPECT_EQ(Wide(r), L"A\x3042");
  EXPECT_EQ(UnicodeToString(L"A\xe9"), "A\xE9") << "code page 1252";
  EXPECT_EQ(UnicodeToString(L"\x3042"), "?") << "no such character in 1252";
  bds()->settings.code_page = 932;
  EXPECT_EQ(UnicodeToString(L"A\x3042"), "A\x82\xA0");
  bds()->settings.code_page = 12345;
  EXPECT_EQ(UnicodeToString(L"abc"), "") << "an unknown code page converts nothing";
  EXPECT_EQ(UnicodeToString(L""), "");
}

TEST_F(CodePages, TypeInfoCombinesClassBits) {
  // Flag 0 keeps the bits all characters share, flag 1 those at least one has: "a1" shares only
  // the hex digit class. Bits in neither mask are ignored.
  struct Case {
    const char *text;
    int flag;
    unsigned must_have, must_lack;
  } const cases[] = {
      {"123", 0, C1_DIGIT | C1_XDIGIT, C1_UPPER | C1_ALPHA},
      {"a1", 0, C1_XDIGIT, C1_ALPHA | C1_DIGIT},
      {"a1", 1, C1_ALPHA | C1_LOWER | C1_DIGIT | C1_XDIGIT, C1_UPPER},
      {"A b", 1, C1_UPPER | C1_LOWER | C1_SPACE | C1_BLANK, C1_DIGIT},
      {"A b", 0, 0, C1_ALPHA},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " flag " + std::to_string(c.flag));
    std::string ansi = TypeInfo(c.text, c.flag);
    unsigned bits = unsigned(atoi(ansi.c_str()));
    EXPECT_EQ(bits & c.must_have, c.must_have) << ansi;
    EXPECT_EQ(bits & c.must_lack, 0u) << ansi;
    EXPECT_EQ(TypeInfoW(Widen(c.text), c.flag), Widen(ansi)) << "the wide form differs";
  }
  // Without characters there is nothing to combine, and the answer is 0 for either flag.
  EXPECT_EQ(TypeInfo("", 0), "0");
  EXPECT_EQ(TypeInfoW(L"", 1), L"0");
  EXPECT_EQ(TypeInfo("abc", 2), "error 1822");
  EXPECT_EQ(TypeInfoW(L"abc", -2), L"error 1822");
}

TEST_F(CodePages, TypeInfoNamesTheBits) {
  // Flag -1 reads the text as a number and names its bits. The wide form adds Undef when bit 512
  // is absent: 3 gets it, 640 (512 + 128) does not. Blanks around the number are accepted.
  struct Case {
    const char *value, *names;
    const wchar_t *wide_names;
  } const cases[] = {
      {"3", "Upper Lower", L"Upper Lower Undef"},
      {"0", "", L"Undef"},
      {"512", "", L""},
      {" 640 ", "HexDg", L"HexDg"},
      {"511", "Upper Lower Digit Space Punct Cntrl Blank HexDg Alpha",
       L"Upper Lower Digit Space Punct Cntrl Blank HexDg Alpha Undef"},
      {"x", "error 1824", L"error 1824"},
      {"1.5", "error 1824", L"error 1824"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TypeInfo(c.value, -1), c.names);
    EXPECT_EQ(TypeInfoW(Widen(c.value), -1), c.wide_names);
  }
}

}  // namespace
