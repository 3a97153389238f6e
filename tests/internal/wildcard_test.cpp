// Wildcard matching (leftmost, no backtracking: the answers below that look
// short are the intended ones), StrIndexWild, StrLenWild and StrSubWild, and
// the fixed-width StrFix family, in both widths and in Shift-JIS (932).
#include <string>
#include "lib/values/fixed_width.h"
#include "lib/values/wildcard.h"
#include "tests/internal/text_fixture.h"

namespace {

// Runs the wildcard and fixed-width functions over tables of small cases and compares lengths,
// positions and result texts. Most rows are plain ASCII and are widened, so one expected value
// serves both the ANSI and the wide function. The tests share the settings reached through bds():
// the double-byte cases write 932 into the code page there, and the calls that follow read the
// same bytes as Shift-JIS. The fixed-width tests go through two helpers that turn a raised error
// into text, so a row can expect a result or an error alike.
constexpr UINT kShiftJis = 932;

class Wildcards : public TextTest {};

// The match is anchored at the first character but need not reach the end: "a" against "abc" gives
// 1. A star takes the first place where the literal run after it fits, and never retries. In
// "abaXc" with "*a?c" the run "a" fits at once, "?" takes "b", "c" meets "a", and the result is 0
// although "aXc" follows. The result 0 covers both no match and an empty match.
TEST_F(Wildcards, MatchLengthFromTheTextStart) {
  struct Case {
    const char *text, *pattern;
    size_t length;
  } const cases[] = {
      {"abc", "*", 3},     {"abc", "?", 1},      {"abc", "a*c", 3},     {"abc", "b*", 0},   {"abc", "ABC", 3},
      {"abc", "abcd", 0},  {"abcb", "a*b", 2},   {"", "*", 0},          {"abc", "", 0},     {"abc", "*c", 3},
      {"abc", "*b", 2},    {"abc", "?b", 2},     {"abc", "???", 3},     {"abc", "????", 0}, {"abc", "a?c*", 3},
      {"abc", "abc**", 3}, {"abc", "***", 3},    {"abc", "a**c", 3},    {"xaxb", "*b", 4},  {"abc", "*x", 0},
      {"abc", "*?c", 0},   {"aXbXc", "*x*", 5},  {"hello", "h*l", 3},   {"abcabc", "*bc", 3},
      {"ab", "a?", 2},     {"a", "a?", 0},       {"abc", "?bc", 3},     {"abc", "a", 1},    {"abc", "?*", 3},
      {"aab", "*ab", 3},   {"aaab", "*aab", 4},  {"abab", "*ab*b", 4},  {"abaXc", "*a?c", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(WildMatchLength(bds(), c.text, c.pattern), c.length);
    EXPECT_EQ(WildMatchLengthW(bds(), Widen(c.text).c_str(), Widen(c.pattern).c_str()), c.length);
  }
  // A null text or pattern gives 0, the same as no match, even where "*" would accept anything.
  EXPECT_EQ(WildMatchLength(bds(), nullptr, "*"), 0u);
  EXPECT_EQ(WildMatchLength(bds(), "abc", nullptr), 0u);
  EXPECT_EQ(WildMatchLength(bds(), "\xE9t\xE9", "\xC9T\xC9"), 3u) << "case folds in the ANSI code page";
  // Cyrillic letters lie outside code page 1252, so the wide fold cannot go through it. The
  // literals are split because "b" and "B" are hex digits and would join the escape before them.
  EXPECT_EQ(WildMatchLengthW(bds(), L"\x0430" L"b", L"\x0410" L"B"), 2u);
}

TEST_F(Wildcards, BoundedMatchStopsAtTheGivenLength) {
  const char *item = "abc|def";
  // The star stops at the bound, 3, not at the terminator after seven characters.
  EXPECT_EQ(WildMatchLengthIn(AnsiWalk::System(), item, 3, "*"), 3u);
  EXPECT_EQ(WildMatchLengthIn(AnsiWalk::System(), item, 3, "abc|"), 0u);
  EXPECT_EQ(WildMatchLengthIn(WideWalk(), L"abc|def", 3, L"a*c"), 3u);
}

TEST_F(Wildcards, DoubleByteCharactersCountOnceAndCompareByTheirFirstByte) {
  std::string two = "\x83\x40\x83\x41";
  EXPECT_EQ(WildMatchLength(bds(), two.c_str(), "?"), 1u) << "code page 1252: one byte";
  // In 1252 these are two separate characters: 83 agrees, but 40 against 99 does not.
  EXPECT_EQ(WildMatchLength(bds(), two.c_str(), "\x83\x99"), 0u);
  // From here the same four bytes are two characters, though the lengths returned still count
  // bytes.
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(WildMatchLength(bds(), two.c_str(), "?"), 2u) << "one character, two bytes";
  EXPECT_EQ(WildMatchLength(bds(), two.c_str(), "??"), 4u);
  EXPECT_EQ(WildMatchLength(bds(), two.c_str(), "\x83\x99"), 2u) << "only the lead bytes are compared";
  // A trail byte equal to "*" or "?" never acts as one: 5C stands for "\".
  std::string path = "\x83\x5c" "b";
  EXPECT_EQ(WildMatchLength(bds(), path.c_str(), "?b"), 3u);
  // Positions count characters: "b" is the third byte but the second character.
  EXPECT_EQ(FnStrIndexWild(bds(), path.c_str(), "b", 1), 2);
  EXPECT_EQ(FnStrLenWild(bds(), path.c_str(), "b", 2), 1);
}

// Positions are 1-based and counted from the start of the text, not from the start argument: "c"
// in "abcabc" from 4 is found at 6. A start of 0 acts as 1; a negative start, or one past the end,
// finds nothing. An empty pattern is answered before any of this and returns the start itself, 10
// or -5 included, with 0 again becoming 1.
TEST_F(Wildcards, IndexOfTheFirstMatch) {
  struct Case {
    const char *text, *pattern;
    int start, position;
  } const cases[] = {
      {"xxabc", "a?c", 1, 3}, {"xxabc", "a?c", 4, 0}, {"xxabc", "abcd", 1, 0}, {"", "*", 1, 0},
      {"abc", "", 10, 10},    {"abc", "", 0, 1},      {"abc", "", -5, -5},     {"abc", "b", 0, 2},
      {"abc", "b", -1, 0},    {"abc", "b", 4, 0},     {"abc", "*", 3, 3},      {"abc", "c*", 3, 3},
      {"abcabc", "c", 4, 6},  {"abc", "??", 1, 1},    {"abc", "??", 2, 2},     {"abc", "???", 2, 0},
      {"abc", "*c", 1, 1},    {"abc", "B", 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern + " from " + std::to_string(c.start));
    EXPECT_EQ(FnStrIndexWild(bds(), c.text, c.pattern, c.start), c.position);
    EXPECT_EQ(FnStrIndexWildW(bds(), Widen(c.text).c_str(), Widen(c.pattern).c_str(), c.start), c.position);
  }
}

// Unlike the index search, these try the given position only: "e" at 1 in "hello" gives nothing
// although it stands at 2.
TEST_F(Wildcards, LengthAndTextOfTheMatchAtAPosition) {
  struct Case {
    const char *text, *pattern;
    int start;
    const char *match;
  } const cases[] = {
      {"hello", "h*l", 1, "hel"}, {"hello", "h*l", 0, "hel"}, {"hello", "h*l", 6, ""}, {"hello", "l*", 3, "llo"},
      {"hello", "", 1, ""},       {"", "*", 0, ""},           {"hello", "*", -1, ""},  {"hello", "e", 1, ""},
      {"hello", "?L", 2, "el"},   {"hello", "o", 5, "o"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern + " at " + std::to_string(c.start));
    // The rows are ASCII, so one count is right for bytes and for wide units.
    int length = int(strlen(c.match));
    EXPECT_EQ(FnStrLenWild(bds(), c.text, c.pattern, c.start), length);
    EXPECT_EQ(FnStrLenWildW(bds(), Widen(c.text).c_str(), Widen(c.pattern).c_str(), c.start), length);
    ExprCell *r = Result(), *w = Result();
    FnStrSubWild(bds(), r, c.text, c.pattern, c.start);
    FnStrSubWildW(bds(), w, Widen(c.text).c_str(), Widen(c.pattern).c_str(), c.start);
    EXPECT_EQ(Text(r), c.match);
    EXPECT_EQ(Wide(w), Widen(c.match));
  }
  bds()->settings.code_page = kShiftJis;
  std::string text = "a\x83\x40z";
  EXPECT_EQ(FnStrLenWild(bds(), text.c_str(), "?", 2), 2) << "bytes of the one character matched";
  ExprCell *r = Result();
  // The start 2 is a character position. The match covers the double-byte character and "z", so
  // three bytes are copied.
  FnStrSubWild(bds(), r, text.c_str(), "?z", 2);
  EXPECT_EQ(Text(r), "\x83\x40z");
}

// ---------------------------------------------------------------- fixed widths

class FixedWidth : public TextTest {
 protected:
  // The whole family shares this signature, so one helper per width can drive each function.
  typedef void (*Fix)(BDS *, ExprCell *, ArgFrame *);
  // The pending error is taken after the call and replaces the text, which lets a table row expect
  // "error 1571".
  std::string Ansi(Fix fix, const std::string &text, const std::string &pad, int length) {
    ExprCell *r = Result();
    fix(bds(), r, Frame({T(text), T(pad), I(length)}));
    int err = TakeErr();
    return err ? "error " + std::to_string(err) : Text(r);
  }
  // This name hides the base class's Wide, so the cell has to be read through TextTest::Wide.
  std::wstring Wide(Fix fix, const std::wstring &text, const std::wstring &pad, int length) {
    ExprCell *r = Result();
    fix(bds(), r, Frame({W(text), W(pad), I(length)}));
    int err = TakeErr();
    return err ? L"error " + std::to_wstring(err) : TextTest::Wide(r);
  }
};

// The pad repeats from its first character and is cut where the width is full: "abc" with "xy" to
// 7 gives "abcxyxy". When cutting, the plain forms keep the beginning and the left forms keep the
// end, so width 2 gives "ab" or "bc". An empty pad means spaces, and a negative width is an error
// while 0 is an empty text.
TEST_F(FixedWidth, PadOrCutToTheWidth) {
  struct Case {
    const char *text, *pad;
    int length;
    const char *fix, *left, *bytes, *bytes_left;
  } const cases[] = {
      {"abc", "xy", 5, "abcxy", "xyabc", "abcxy", "xyabc"},
      {"abc", "xy", 7, "abcxyxy", "xyxyabc", "abcxyxy", "xyxyabc"},
      {"abc", "xy", 2, "ab", "bc", "ab", "bc"},
      {"abc", "xyz", 4, "abcx", "xabc", "abcx", "xabc"},
      {"abc", "", 5, "abc  ", "  abc", "abc  ", "  abc"},
      {"abc", "x", 0, "", "", "", ""},
      {"abc", "x", 3, "abc", "abc", "abc", "abc"},
      {"", "ab", 3, "aba", "aba", "aba", "aba"},
      {"abc", "xy", -1, "error 1571", "error 1571", "error 1571", "error 1571"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " pad " + c.pad + " to " + std::to_string(c.length));
    EXPECT_EQ(Ansi(FnStrFix, c.text, c.pad, c.length), c.fix);
    EXPECT_EQ(Ansi(FnStrFixLeft, c.text, c.pad, c.length), c.left);
    EXPECT_EQ(Ansi(FnStrFixBytes, c.text, c.pad, c.length), c.bytes);
    EXPECT_EQ(Ansi(FnStrFixBytesL, c.text, c.pad, c.length), c.bytes_left);
    EXPECT_EQ(Wide(FnStrFixW, Widen(c.text), Widen(c.pad), c.length), Widen(c.fix));
    EXPECT_EQ(Wide(FnStrFixLeftW, Widen(c.text), Widen(c.pad), c.length), Widen(c.left));
  }
}

// The width is given in bytes, so 10 makes five units, "abcxy". An odd width cannot be met in
// whole units and raises the same error as a negative one.
TEST_F(FixedWidth, WideByteWidthsCountTwoBytesAUnit) {
  struct Case {
    int length;
    const wchar_t *bytes, *bytes_left;
  } const cases[] = {
      {6, L"abc", L"abc"},         {4, L"ab", L"bc"},  {10, L"abcxy", L"xyabc"}, {0, L"", L""},
      {5, L"error 1571", L"error 1571"}, {-2, L"error 1571", L"error 1571"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(Wide(FnStrFixBytesW, L"abc", L"xy", c.length), c.bytes);
    EXPECT_EQ(Wide(FnStrFixBytesLW, L"abc", L"xy", c.length), c.bytes_left);
  }
}

TEST_F(FixedWidth, DoubleByteCharactersStayWhole) {
  bds()->settings.code_page = kShiftJis;
  const std::string a2 = "\x83\x40", b2 = "\x83\x41";
  // Character widths.
  EXPECT_EQ(Ansi(FnStrFix, "a" + a2, b2, 3), "a" + a2 + b2);
  EXPECT_EQ(Ansi(FnStrFix, "a" + a2, b2, 1), "a");
  EXPECT_EQ(Ansi(FnStrFixLeft, "a" + a2, b2, 1), a2);
  // Three characters are missing, and the pad supplies them as b2, "y", b2: four characters in six
  // bytes.
  EXPECT_EQ(Ansi(FnStrFixLeft, "a", b2 + "y", 4), b2 + "y" + b2 + "a");
  // Byte widths: a character that would straddle the width is left out.
  EXPECT_EQ(Ansi(FnStrFixBytes, "a" + a2 + "b", "x", 2), "a") << "one byte short of the width";
  // One byte is free and the pad character needs two, so the result stays at three bytes.
  EXPECT_EQ(Ansi(FnStrFixBytes, "abc", b2, 4), "abc");
  EXPECT_EQ(Ansi(FnStrFixBytes, "abc", b2, 5), "abc" + b2);
  // After the first pad four bytes are used. The second round starts with b2, which does not fit
  // in the last byte, and "y" is not tried in its place.
  EXPECT_EQ(Ansi(FnStrFixBytes, "a", b2 + "y", 5), "a" + b2 + "y") << "the second pad stops at its first misfit";
  EXPECT_EQ(Ansi(FnStrFixBytesL, "ab", b2, 5), b2 + "ab");
  EXPECT_EQ(Ansi(FnStrFixBytesL, a2 + "b", "x", 2), "\x40" "b") << "the last bytes, counted as bytes";
}

// The largest int is not negative, so it passes the check behind error 1571 and fails on its size
// instead.
TEST_F(FixedWidth, WidthsTheHeapCannotHold) {
  EXPECT_EQ(Ansi(FnStrFix, "abc", "x", 2147483647), "error 3096");
  EXPECT_EQ(Ansi(FnStrFixBytes, "abc", "x", 2147483647), "error 3096");
  EXPECT_EQ(Ansi(FnStrFixLeft, "abc", "x", 2147483647), "error 3096");
}

}  // namespace
