// The string library: the double-byte-aware helpers (walked in the system's
// code page 1252 and in Shift-JIS, 932, where a trail byte may equal "\" or
// a delimiter), StrTrim, the editing and searching functions in both widths,
// the wide comparisons, and StrCat, Average, Max and Min reading their own
// argument lists.
#include <windows.h>
#include <cmath>
#include <cstring>
#include <string>
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/variables.h"
#include "lib/values/dbcs.h"
#include "lib/values/string_compare.h"
#include "lib/values/string_edit.h"
#include "lib/values/string_search.h"
#include "lib/values/value_lists.h"
#include "tests/internal/text_fixture.h"

namespace {

constexpr UINT kShiftJis = 932;
// Shift-JIS characters whose trail byte is "\" (0x5C) and "@" (0x40).
const char kSjisBackslashTrail[] = "\x83\x5c";
const char kSjisA[] = "\x83\x40";

// Offset of a helper's cursor in its text, -1 for null.
template <class C>
long At(const C *text, const C *cursor) {
  return cursor ? long(cursor - text) : -1;
}

class StringHelpers : public TextTest {};

// The count depends on the code page in the instance's settings: 61 62 83 40 is four characters in
// 1252 and three in 932, where 83 takes the next byte with it. Empty and null texts both count 0.
TEST_F(StringHelpers, CharacterCountFollowsTheScriptCodePage) {
  std::string text = std::string("ab") + kSjisA;
  EXPECT_EQ(StrCharCount(bds(), text.c_str()), 4) << "one byte a character in code page 1252";
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(StrCharCount(bds(), text.c_str()), 3) << "the two-byte character counts once";
  EXPECT_EQ(StrCharCount(bds(), "\x83"), 1) << "a lead byte before the terminator is a character";
  EXPECT_EQ(StrCharCount(bds(), ""), 0);
  EXPECT_EQ(StrCharCount(bds(), nullptr), 0);
  EXPECT_EQ(StrCharCountW(bds(), L"ab\x3042"), 3);
  EXPECT_EQ(StrCharCountW(bds(), nullptr), 0);
}

TEST_F(StringHelpers, CursorsStandOnlyOnFirstBytes) {
  AnsiWalk sjis(kShiftJis);
  // The same bytes are walked two ways. The system walk, 1252 here, steps one byte at a time,
  // while the Shift-JIS walk steps over 83 5C as one character.
  const AnsiWalk &system = AnsiWalk::System();
  std::string path = std::string("a\\b") + kSjisBackslashTrail;  // a \ b [83 5C]
  // Offsets in this text: a 0, backslash 1, b 2, lead byte 83 at 3, trail byte 5C at 4. A search
  // that looked at bare bytes would answer 4 in both code pages.
  const char *p = path.c_str();
  EXPECT_EQ(At(p, FindLastSlashA(p, sjis)), 1) << "the trail byte 5C is no backslash";
  EXPECT_EQ(At(p, FindLastSlashA(p, system)), 4) << "in code page 1252 it is one";
  EXPECT_EQ(At(p, FindLastPathDelimA(p, sjis)), 1);

  std::string only_trail = std::string("x") + kSjisBackslashTrail;
  EXPECT_EQ(At(only_trail.c_str(), FindLastSlashA(only_trail.c_str(), sjis)), -1);
  EXPECT_EQ(At(only_trail.c_str(), FindCharA(only_trail.c_str(), '\\', sjis)), -1);
  EXPECT_EQ(At(only_trail.c_str(), FindLastCharA(only_trail.c_str(), '\\', sjis)), -1);
  EXPECT_EQ(At(only_trail.c_str(), FindCharA(only_trail.c_str(), '\\', system)), 2);

  // Here the last character starts at offset 2 and ends at 3, with the terminator at 4. Stepping
  // on from 2 must therefore land on 4 and not inside the pair.
  std::string ends_double = std::string("ab") + kSjisA;
  EXPECT_EQ(At(ends_double.c_str(), LastCharA(ends_double.c_str(), sjis)), 2) << "the lead byte of the last character";
  EXPECT_EQ(At(ends_double.c_str(), LastCharA(ends_double.c_str(), system)), 3);
  EXPECT_EQ(At(ends_double.c_str(), SafeCharNextA(ends_double.c_str() + 2, sjis)), 4);
}

TEST_F(StringHelpers, LastAndFindHelpers) {
  struct Case {
    const char *text;
    // Expected offsets, with -1 where the helper answers null. LastCharA has no null case among
    // these rows: for the empty text it stays at offset 0, on the terminator.
    long find_char_x, last_char_x, last_non_blank, last_slash, last_path_delim, last_char;
  };
  // In the third row the offsets are colon 1, backslash 2, slash 6, x at 8 and 10, tab 11 and
  // blank 12. Both slash kinds count as a slash, and tab counts as blank, so the last non-blank is
  // 10. In "c:file" the colon is a path delimiter but no slash.
  const Case cases[] = {
      {"", -1, -1, -1, -1, -1, 0},
      {"x", 0, 0, 0, -1, -1, 0},
      {"c:\\dir/fx x\t ", 8, 10, 10, 6, 6, 12},
      {"  \t", -1, -1, -1, -1, -1, 2},
      {"c:file", -1, -1, 5, -1, 1, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(At(c.text, FindCharA(c.text, 'x')), c.find_char_x);
    EXPECT_EQ(At(c.text, FindLastCharA(c.text, 'x')), c.last_char_x);
    EXPECT_EQ(At(c.text, LastNonBlankA(c.text)), c.last_non_blank);
    EXPECT_EQ(At(c.text, FindLastSlashA(c.text)), c.last_slash);
    EXPECT_EQ(At(c.text, FindLastPathDelimA(c.text)), c.last_path_delim);
    EXPECT_EQ(At(c.text, LastCharA(c.text)), c.last_char);
    // The wide twins agree on ASCII.
    std::wstring wide = Widen(c.text);
    const wchar_t *w = wide.c_str();
    EXPECT_EQ(At(w, FindCharW(w, L'x')), c.find_char_x);
    EXPECT_EQ(At(w, FindLastSlashW(w)), c.last_slash);
    EXPECT_EQ(At(w, FindLastPathDelimW(w)), c.last_path_delim);
    EXPECT_EQ(At(w, LastCharW(w)), c.last_char);
  }
  EXPECT_EQ(FindCharA("abc", 0), nullptr) << "the byte 0 is never found";
  EXPECT_EQ(FindCharA(nullptr, 'a'), nullptr);
  EXPECT_EQ(FindLastCharA("abc", 0), nullptr);
}

TEST_F(StringHelpers, SubstringSearchesAreBytewise) {
  struct Case {
    const char *text, *pattern;
    long exact, no_case;
  };
  // An empty pattern is not found here, in contrast to FnStrIndex, which finds an empty text at
  // the start position. "aXa" with "xA" matches at 1 only when case is ignored.
  const Case cases[] = {
      {"Hello", "ll", 2, 2},  {"Hello", "LL", -1, 2}, {"Hello", "", -1, -1}, {"", "a", -1, -1},
      {"abc", "abcd", -1, -1}, {"abab", "ba", 1, 1},  {"aXa", "xA", -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(At(c.text, FindSubstrA(c.text, c.pattern)), c.exact);
    EXPECT_EQ(At(c.text, FindSubstrNoCaseA(c.text, c.pattern)), c.no_case);
    std::wstring text = Widen(c.text), pattern = Widen(c.pattern);
    EXPECT_EQ(At(text.c_str(), FindSubstrW(text.c_str(), pattern.c_str())), c.exact);
    EXPECT_EQ(At(text.c_str(), FindSubstrNoCaseW(text.c_str(), pattern.c_str())), c.no_case);
  }
  EXPECT_EQ(FindSubstrA(nullptr, "a"), nullptr);
  EXPECT_EQ(FindSubstrA("a", nullptr), nullptr);
  // Bytewise: a match may begin on a trail byte.
  EXPECT_EQ(At(kSjisBackslashTrail, FindSubstrA(kSjisBackslashTrail, "\\")), 1);
}

TEST_F(StringHelpers, SafeCharNextWalksNulSeparatedLists) {
  const char list[] = "ab\0c\0";  // "ab", "c", then the closing double NUL
  const long expected[] = {1, 2, 3, 4, 5};  // past each terminator too
  // The array holds a, b, 0, c, 0, 0. The cursor moves from the terminator at 2 to the c at 3, so
  // a caller can step into the next entry; it must itself stop at the empty entry, since stepping
  // does not halt on a NUL.
  const char *p = list;
  for (long at : expected) {
    p = SafeCharNextA(p);
    EXPECT_EQ(p - list, at);
  }
}

TEST_F(StringHelpers, DelimitedFields) {
  // The count and the field lookup treat the edges differently. "a|" counts 2 although its field 2
  // is not found below, and a leading delimiter is not counted although "|b" has an empty field 1
  // and a field 2. Do not take the count as the highest field number.
  EXPECT_EQ(CountDelimitedFields("a|b|c", '|'), 3);
  EXPECT_EQ(CountDelimitedFields("a|", '|'), 2);
  EXPECT_EQ(CountDelimitedFields("|a", '|'), 1) << "a delimiter in the first byte is not counted";
  EXPECT_EQ(CountDelimitedFields("", '|'), 0);
  EXPECT_EQ(CountDelimitedFields(nullptr, '|'), 0);

  struct Case {
    const char *text;
    // Fields are numbered from 1, and 0 or a negative number finds nothing. The size includes the
    // terminator: "abcdef" in a buffer of 4 gives "abc" and still counts as found.
    int n, size;
    int found;
    const char *field;
  };
  const Case cases[] = {
      {"a||c", 1, 10, 1, "a"},  {"a||c", 2, 10, 1, ""},  {"a||c", 3, 10, 1, "c"}, {"a||c", 4, 10, 0, ""},
      {"a|", 2, 10, 0, ""},     {"|b", 1, 10, 1, ""},    {"|b", 2, 10, 1, "b"},   {"abc", 0, 10, 0, ""},
      {"abc", -1, 10, 0, ""},   {"", 1, 10, 0, ""},      {"abcdef|x", 1, 4, 1, "abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " field " + std::to_string(c.n));
    char buffer[16];
    // The filling shows that the buffer is written even when no field is found: it must then hold
    // an empty string and not the old Zs.
    memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(GetDelimitedField(bds(), c.text, '|', c.n, buffer, c.size), c.found);
    EXPECT_STREQ(buffer, c.field);
  }
  char untouched[2] = {'Z', 0};
  EXPECT_EQ(GetDelimitedField(bds(), "a", '|', 1, untouched, 0), 0);
  EXPECT_STREQ(untouched, "Z") << "a buffer of size 0 is left alone";
  EXPECT_EQ(GetDelimitedField(bds(), "a", '|', 1, nullptr, 4), 0);
}

TEST_F(StringHelpers, DelimitedIntegers) {
  EXPECT_EQ(GetDelimitedInt(bds(), "12| -3 |x", '|', 1), 12);
  // Blanks around the number are accepted, so the field " -3 " reads as -3.
  EXPECT_EQ(GetDelimitedInt(bds(), "12| -3 |x", '|', 2), -3);
  EXPECT_EQ(TakeErr(), 0);
  EXPECT_EQ(GetDelimitedInt(bds(), "12| -3 |x", '|', 4), 0);
  EXPECT_EQ(TakeErr(), 0) << "a missing field is no error";
  EXPECT_EQ(GetDelimitedInt(bds(), "12| -3 |x", '|', 3), 0);
  EXPECT_EQ(TakeErr(), 1688);
  // Puts an error in place first, so that the bad number in the next call has something to
  // overwrite. The earlier error must survive, since it is the one that explains the failure.
  bds()->error.err = 3096;
  GetDelimitedInt(bds(), "x", '|', 1);
  EXPECT_EQ(TakeErr(), 3096) << "an error already pending stands";
}

TEST_F(StringHelpers, OneCharacterComparers) {
  // Shares the lead byte 83 with kSjisA and differs only in the trail byte, 41 against 40. Only a
  // comparison that reads the second byte can tell the two apart.
  std::string other_trail = "\x83\x41";
  AnsiWalk sjis(kShiftJis);
  // On a one-byte system only the first bytes are compared.
  EXPECT_TRUE(SameCharA(kSjisA, other_trail.c_str(), sjis));
  EXPECT_TRUE(SameCharNoCaseA("a", "A", sjis));
  EXPECT_TRUE(SameCharNoCaseA("\xE0\x40", "\xC0", sjis));
  EXPECT_FALSE(SameCharA("a", "A", sjis));
  {
    // The braces bound the life of this object. While it lives, the comparers look at lead-byte
    // status and trail bytes as well; the same pairs compared equal just above.
    DoubleByteSystem dbcs;
    EXPECT_FALSE(SameCharA(kSjisA, other_trail.c_str(), sjis)) << "the trail bytes differ";
    EXPECT_TRUE(SameCharA(kSjisA, kSjisA, sjis));
    // E0 is a lead byte and upper-cases to C0, which is a one-byte character.
    EXPECT_FALSE(SameCharNoCaseA("\xE0\x40", "\xC0", sjis)) << "lead-byte status must agree";
    EXPECT_TRUE(SameCharNoCaseA(kSjisA, kSjisA, sjis));
    EXPECT_TRUE(SameCharNoCaseA("b", "B", sjis));
  }
  EXPECT_TRUE(SameCharW(L"a", L"a"));
  EXPECT_FALSE(SameCharW(L"a", L"A"));
  EXPECT_TRUE(SameCharNoCaseW(L"\xe9", L"\xc9"));
}

class StrTrimTest : public TextTest {};

TEST_F(StrTrimTest, RemovesOuterBlanksOnly) {
  struct Case {
    const char *text, *trimmed;
  } const cases[] = {
      {"", ""}, {"  \t ", ""}, {" a b\t", "a b"}, {"ab", "ab"}, {"\ta\t\tb  c \t", "a\t\tb  c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ExprCell *r = Result();
    // The narrow and wide forms run on the same text and must agree. Only the ends are trimmed:
    // the two tabs and the two blanks inside "a\t\tb  c" stay.
    FnStrTrim(bds(), c.text, r);
    EXPECT_EQ(Text(r), c.trimmed);
    ExprCell *w = Result();
    FnStrTrimW(bds(), Widen(c.text).c_str(), w);
    EXPECT_EQ(Wide(w), Widen(c.trimmed));
  }
  ExprCell *r = Result();
  // A null text is treated as an empty one and still gives a text result.
  FnStrTrim(bds(), nullptr, r);
  EXPECT_EQ(Text(r), "");
}

TEST_F(StrTrimTest, KeepsADoubleByteCharacterWhole) {
  bds()->settings.code_page = kShiftJis;
  // Only the one-byte blanks at the two ends go. The wide space is kept although it stands first
  // after trimming, and the last character keeps its trail byte 40.
  std::string text = std::string(" ") + "\x81\x40" + "x" + kSjisA + " ";  // 81 40 is the wide space
  ExprCell *r = Result();
  FnStrTrim(bds(), text.c_str(), r);
  EXPECT_EQ(Text(r), std::string("\x81\x40") + "x" + kSjisA);
}

TEST_F(StrTrimTest, FullHeapLeavesTheResultAlone) {
  inst_.QuietLog("strtrim");
  // With the heap full, the trimmed copy cannot be allocated. The function must then report the
  // error and leave the result cell as it was, not half written.
  inst_.FillHeap();
  ExprCell *r = Result();
  FnStrTrim(bds(), " a ", r);
  EXPECT_EQ(TakeErr(), 3096);
  EXPECT_TRUE(Untouched(r));
  // Gives the memory back only after the checks, so the heap is full for the whole call.
  inst_.ReleaseFill();
}

// ---------------------------------------------------------------- editing

class StringEditing : public TextTest {
 protected:
  std::string Replace(const std::string &text, const std::string &old_text, const std::string &new_text) {
    ExprCell *r = Result();
    FnStrReplace(bds(), r, text.c_str(), old_text.c_str(), new_text.c_str());
    return Text(r);
  }
  std::wstring ReplaceW(const std::wstring &text, const std::wstring &old_text, const std::wstring &new_text) {
    ExprCell *r = Result();
    FnStrReplaceW(bds(), r, text.c_str(), old_text.c_str(), new_text.c_str());
    return Wide(r);
  }
  std::string Sub(const std::string &text, int start, int length) {
    ExprCell *r = Result();
    FnStrSub(bds(), r, Frame({T(text), I(start), I(length)}));
    return Text(r);
  }
};

TEST_F(StringEditing, ReplaceEveryOccurrence) {
  // Matches are taken from the left and do not overlap: in "aaa" the first two letters become x
  // and the third is left, giving "xa". New text is not searched again, or replacing "." by ".."
  // would never end. An empty old text changes nothing.
  struct Case {
    const char *text, *old_text, *new_text, *replaced;
  } const cases[] = {
      {"aaa", "aa", "x", "xa"},        {"abc", "", "x", "abc"},        {"", "a", "x", ""},
      {"abcabc", "b", "", "acac"},     {"abab", "ab", "xyz", "xyzxyz"}, {"abc", "ABC", "x", "abc"},
      {"abc", "abcd", "x", "abc"},     {"a.b.c", ".", "..", "a..b..c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.old_text);
    EXPECT_EQ(Replace(c.text, c.old_text, c.new_text), c.replaced);
    EXPECT_EQ(ReplaceW(Widen(c.text), Widen(c.old_text), Widen(c.new_text)), Widen(c.replaced));
  }
}

TEST_F(StringEditing, ReplaceMatchesOnlyOnCharacterBoundaries) {
  // The bytes are 83 5C 5C. Code page 932 reads them as one two-byte character and one backslash,
  // so only the last byte may be replaced; changing the middle one would destroy the character.
  std::string text = std::string(kSjisBackslashTrail) + "\\";
  EXPECT_EQ(Replace(text, "\\", "/"), "\x83//") << "code page 1252: both 5C bytes are backslashes";
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(Replace(text, "\\", "/"), std::string(kSjisBackslashTrail) + "/");
}

TEST_F(StringEditing, CleanReplacesMembersOrOthers) {
  // Mode 1 replaces the characters that are in the set, mode 2 those that are not. With an empty
  // set, mode 2 therefore replaces everything: "abc" becomes "xxx". A match_case of 2 gives error
  // 1616 and a mode of 3 gives 1617; a null cleaned marks these rows.
  struct Case {
    const char *text, *set, *replacement;
    int match_case, mode;
    const char *cleaned;
    int err;
  } const cases[] = {
      {"abcabc", "b", "x", 1, 1, "axcaxc", 0}, {"abcabc", "b", "x", 1, 2, "xbxxbx", 0},
      {"abcabc", "B", "x", 1, 1, "abcabc", 0}, {"abcabc", "B", "x", 0, 1, "axcaxc", 0},
      {"a-b_c", "-_", "", 1, 1, "abc", 0},     {"a-b_c", "-_", "", 1, 2, "-_", 0},
      {"abc", "", "x", 1, 2, "xxx", 0},        {"", "a", "x", 1, 1, "", 0},
      {"abc", "a", "x", 2, 1, nullptr, 1616}, {"abc", "a", "x", 1, 3, nullptr, 1617},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " set " + c.set + " mode " + std::to_string(c.mode));
    ExprCell *r = Result(), *w = Result();
    FnStrClean(bds(), r, c.text, c.set, c.replacement, c.match_case, c.mode);
    EXPECT_EQ(TakeErr(), c.err);
    FnStrCleanW(bds(), w, Widen(c.text).c_str(), Widen(c.set).c_str(), Widen(c.replacement).c_str(), c.match_case,
                c.mode);
    EXPECT_EQ(TakeErr(), c.err);
    if (c.cleaned) {
      EXPECT_EQ(Text(r), c.cleaned);
      EXPECT_EQ(Wide(w), Widen(c.cleaned));
    } else {
      EXPECT_TRUE(Untouched(r) && Untouched(w));
    }
  }
}

TEST_F(StringEditing, CleanTakesADoubleByteCharacterWhole) {
  bds()->settings.code_page = kShiftJis;
  std::string text = std::string("a") + kSjisA + "b";
  ExprCell *r = Result();
  // One character in the set makes one replacement, although it is two bytes long. Working by
  // bytes would give "a--b".
  FnStrClean(bds(), r, text.c_str(), kSjisA, "-", 1, 1);
  EXPECT_EQ(Text(r), "a-b");
  ExprCell *others = Result();
  FnStrClean(bds(), others, text.c_str(), kSjisA, "", 1, 2);
  EXPECT_EQ(Text(others), kSjisA);
}

TEST_F(StringEditing, InsertAndOverlay) {
  // Start is a position from 1, or -1 to append. New text is cut or padded to length, and a gap
  // before start is filled too. "abcdef" with start 2 and length 3 pads "XY" to "XY-": insert
  // gives "aXY-bcdef", while overlay covers "bcd" and gives "aXY-ef".
  struct Case {
    const wchar_t *base, *new_text, *fill;
    int start, length;
    const wchar_t *inserted, *overlaid;
    int err;
  } const cases[] = {
      {L"abc", L"XY", L"-", 5, 2, L"abc-XY", L"abc-XY", 0},
      {L"abc", L"XY", L"-", 5, 4, L"abc-XY--", L"abc-XY--", 0},
      {L"abcd", L"XY", L" ", 2, 2, L"aXYbcd", L"aXYd", 0},
      {L"abc", L"XY", L" ", 1, 2, L"XYabc", L"XYc", 0},
      {L"abc", L"XY", L" ", -1, 2, L"abcXY", L"abcXY", 0},
      {L"abcdef", L"XY", L"-", 2, 3, L"aXY-bcdef", L"aXY-ef", 0},
      {L"a", L"X", L"12", 4, 3, L"a12X12", L"a12X12", 0},
      {L"abc", L"XY", L"", 5, 2, L"abc XY", L"abc XY", 0},
      {L"abc", L"XY", nullptr, 2, 0, L"abc", L"abc", 0},
      {L"", L"", L"-", 3, 0, L"--", L"--", 0},
      {L"abc", L"XY", L" ", 0, 2, nullptr, nullptr, 1826},
      {L"abc", L"XY", L" ", -2, 2, nullptr, nullptr, 1826},
      {L"abc", L"XY", L" ", 1, -1, nullptr, nullptr, 1827},
  };
  // The fill text starts afresh in each place. In "a" with start 4, the gap at 2 and 3 takes "12"
  // and then "X" is padded with "12" again, giving "a12X12". An empty fill pads with blanks, and
  // length 0 adds no new text but still fills the gap.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.length));
    ExprCell *in = Result(), *over = Result();
    FnStrInsertW(bds(), in, c.base, c.new_text, c.fill, c.start, c.length);
    EXPECT_EQ(TakeErr(), c.err);
    FnStrOverlayW(bds(), over, c.base, c.new_text, c.fill, c.start, c.length);
    EXPECT_EQ(TakeErr(), c.err);
    if (c.err) {
      EXPECT_TRUE(Untouched(in) && Untouched(over));
    } else {
      EXPECT_EQ(Wide(in), c.inserted);
      EXPECT_EQ(Wide(over), c.overlaid);
    }
  }
}

TEST_F(StringEditing, InsertNeedsTheWideInterfaces) {
  // The platform flag is global, so it is saved here and put back right after the call; otherwise
  // later tests in this process would run as if the wide interfaces were absent.
  bool saved = g_platform.nt;
  g_platform.nt = false;
  ExprCell *r = Result();
  FnStrInsertW(bds(), r, L"abc", L"X", L" ", 1, 1);
  g_platform.nt = saved;
  EXPECT_EQ(TakeErr(), 1193);
  EXPECT_TRUE(Untouched(r));
}

TEST_F(StringEditing, LowerAndUpper) {
  // C0 and E0 are the two cases of one letter in code page 1252, and 0410 and 0430 of one Cyrillic
  // letter, so the conversion must go beyond ASCII in both widths.
  ExprCell *lower = Result(), *upper = Result(), *lower_w = Result(), *upper_w = Result();
  FnStrLower(bds(), lower, Frame({T("AbC \xC0")}));
  FnStrUpper(bds(), upper, Frame({T("AbC \xE0")}));
  FnStrLowerW(bds(), lower_w, Frame({W(L"AbC \x0410")}));
  FnStrUpperW(bds(), upper_w, Frame({W(L"AbC \x0430")}));
  EXPECT_EQ(Text(lower), "abc \xE0");
  EXPECT_EQ(Text(upper), "ABC \xC0");
  EXPECT_EQ(Wide(lower_w), L"abc \x0430");
  EXPECT_EQ(Wide(upper_w), L"ABC \x0410");
}

TEST_F(StringEditing, SubstringsNeverFail) {
  // Start counts from 1 and a length of -1 means the rest. Too long a length is cut at the end: 2
  // and 100 give "bcdef". A start below 1 or past the end, or any other negative length, gives an
  // empty text without an error. The last rows use the extreme integers, where adding start and
  // length would overflow.
  struct Case {
    int start, length;
    const char *sub;
  } const cases[] = {
      {3, -1, "cdef"}, {7, 1, ""},      {0, 0, ""},     {0, 2, ""},    {-3, 2, ""},  {2, 100, "bcdef"},
      {6, 1, "f"},     {7, -1, ""},     {8, -1, ""},    {2, -2, ""},   {1, 0, ""},   {1, 6, "abcdef"},
      {-2147483647 - 1, -1, ""},        {2147483647, 2147483647, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.length));
    EXPECT_EQ(Sub("abcdef", c.start, c.length), c.sub);
    ExprCell *w = Result();
    FnStrSubW(bds(), w, Frame({W(L"abcdef"), I(c.start), I(c.length)}));
    EXPECT_EQ(Wide(w), Widen(c.sub));
    EXPECT_EQ(TakeErr(), 0);
  }
  EXPECT_EQ(Sub("", 1, 1), "");
}

TEST_F(StringEditing, SubstringsCountCharacters) {
  // The bytes are 61 83 40 62. In code page 932 the second character is the pair and the third is
  // b, so both start and length must be counted in characters.
  std::string text = std::string("a") + kSjisA + "b";
  EXPECT_EQ(Sub(text, 2, 1), "\x83") << "code page 1252: one byte";
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(Sub(text, 2, 1), kSjisA);
  EXPECT_EQ(Sub(text, 3, -1), "b");
}

TEST_F(StringEditing, FillRepeatsToTheLength) {
  // The pattern is repeated and cut wherever the length ends: "ab" to 5 gives "ababa". An empty
  // pattern fills with blanks, and a length of zero or less gives an empty text.
  struct Case {
    const char *fill;
    int length;
    const char *filled;
  } const cases[] = {
      {"ab", 5, "ababa"}, {"", 3, "   "}, {"x", 0, ""}, {"x", -3, ""}, {"abc", 3, "abc"}, {"abc", 1, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fill) + " " + std::to_string(c.length));
    ExprCell *r = Result(), *w = Result();
    FnStrFill(bds(), r, c.fill, c.length);
    FnStrFillW(bds(), w, Widen(c.fill).c_str(), c.length);
    EXPECT_EQ(Text(r), c.filled);
    EXPECT_EQ(Wide(w), Widen(c.filled));
  }
  bds()->settings.code_page = kShiftJis;
  ExprCell *r = Result();
  FnStrFill(bds(), r, (std::string(kSjisA) + "x").c_str(), 3);
  EXPECT_EQ(Text(r), std::string(kSjisA) + "x" + kSjisA) << "three characters, five bytes";
  ExprCell *huge = Result();
  // The largest int as a length, to show that the size calculation ends in an allocation error and
  // does not wrap round to a small buffer.
  FnStrFill(bds(), huge, "ab", 2147483647);
  EXPECT_EQ(TakeErr(), 3096) << "a length the heap cannot hold";
  EXPECT_TRUE(Untouched(huge));
}

// ---------------------------------------------------------------- searching

class StringSearching : public TextTest {
 protected:
  // Runs both widths on each case. The positions can be compared directly because the texts passed
  // in are ASCII, one byte to a character.
  int Index(const std::string &text, const std::string &sub, int start, int direction, int case_sensitive) {
    int a = FnStrIndex(bds(), Frame({T(text), T(sub), I(start), I(direction)}), case_sensitive);
    int w = FnStrIndexW(bds(), Frame({W(Widen(text)), W(Widen(sub)), I(start), I(direction)}), case_sensitive);
    EXPECT_EQ(a, w) << "the wide form differs";
    return a;
  }
  int Scan(const std::string &text, const std::string &set, int start, int direction) {
    int a = FnStrScan(bds(), Frame({T(text), T(set), I(start), I(direction)}));
    int w = FnStrScanW(bds(), Frame({W(Widen(text)), W(Widen(set)), I(start), I(direction)}));
    EXPECT_EQ(a, w) << "the wide form differs";
    return a;
  }
};

TEST_F(StringSearching, IndexForwardsAndBackwards) {
  // Results are positions from 1, with 0 for not found. Backwards, start 0 means the end of the
  // text, and a match must end at or before start: in "abcabc", the "abc" at 4 ends at 6, so start
  // 6 finds 4 but start 5 finds only 1.
  struct Case {
    const char *text, *sub;
    int start, direction, exact, no_case;
  } const cases[] = {
      {"aXbX", "X", 0, 1, 4, 4},      {"aXbX", "X", 3, 0, 4, 4},      {"aXbX", "x", 1, 0, 0, 2},
      {"aXbX", "x", 0, 1, 0, 4},      {"abc", "", 2, 0, 2, 2},        {"abc", "", 0, 1, 3, 3},
      {"abc", "b", 4, 0, 0, 0},       {"abc", "b", -1, 0, 0, 0},      {"abcabc", "abc", 0, 1, 4, 4},
      {"abcabc", "abc", 5, 1, 1, 1},  {"abcabc", "abc", 6, 1, 4, 4},  {"abc", "abcd", 1, 0, 0, 0},
      {"ab", "abc", 0, 1, 0, 0},      {"", "a", 0, 0, 0, 0},          {"", "", 0, 1, 0, 0},
      {"abcabc", "bc", 3, 0, 5, 5},   {"abc", "c", 3, 1, 3, 3},       {"abc", "a", 1, 1, 1, 1},
  };
  // An empty search text is found at the start position, or at the end when going back from 0; in
  // an empty text the answer is 0. A start that is negative or past the end also finds nothing.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sub + " from " + std::to_string(c.start) +
                 (c.direction ? " back" : " on"));
    EXPECT_EQ(Index(c.text, c.sub, c.start, c.direction, 1), c.exact);
    EXPECT_EQ(Index(c.text, c.sub, c.start, c.direction, 0), c.no_case);
  }
}

TEST_F(StringSearching, IndexCountsCharactersOfTheCodePage) {
  // The bytes are 83 5C 58 5C. In 1252 the backslash at byte 2 is the first hit; in 932 the
  // characters are the pair, X and the backslash, so the answer is 3.
  std::string text = std::string(kSjisBackslashTrail) + "X\\";
  EXPECT_EQ(FnStrIndex(bds(), Frame({T(text), T("\\"), I(1), I(0)}), 1), 2) << "code page 1252";
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(FnStrIndex(bds(), Frame({T(text), T("\\"), I(1), I(0)}), 1), 3) << "the trail byte never matches";
  EXPECT_EQ(FnStrIndex(bds(), Frame({T(text), T("\\"), I(0), I(1)}), 1), 3);
  // A lead byte matches only with its trail byte.
  std::string two = std::string(kSjisA) + kSjisBackslashTrail;
  // Both characters begin with 83. A match on the lead byte alone would answer 1; the whole
  // character is the second one, with or without regard to case.
  EXPECT_EQ(FnStrIndex(bds(), Frame({T(two), T(kSjisBackslashTrail), I(1), I(0)}), 1), 2);
  EXPECT_EQ(FnStrIndex(bds(), Frame({T(two), T(kSjisBackslashTrail), I(1), I(0)}), 0), 2);
}

TEST_F(StringSearching, ScanForCharactersOfASet) {
  // Finds the nearest character that is in the set, beginning with the one at start. From 3 in
  // "a,b;c" that is the semicolon at 4 going on and the comma at 2 going back. An empty set
  // matches at start itself.
  struct Case {
    const char *text, *set;
    int start, direction, found;
  } const cases[] = {
      {"a,b;c", ",;", 1, 0, 2}, {"a,b;c", ",;", 0, 1, 4}, {"a,b;c", ",;", 3, 0, 4}, {"a,b;c", ",;", 3, 1, 2},
      {"abc", "", 2, 0, 2},     {"abc", "x", 1, 0, 0},    {"", ",", 0, 0, 0},       {"abc", "c", 4, 0, 0},
      {"a,b", ",", 1, 1, 0},    {"abc", "a", -1, 0, 0},   {"abc", "cba", 0, 1, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.set + " from " + std::to_string(c.start));
    EXPECT_EQ(Scan(c.text, c.set, c.start, c.direction), c.found);
  }
  bds()->settings.code_page = kShiftJis;
  std::string text = std::string(kSjisBackslashTrail) + "\\";
  EXPECT_EQ(FnStrScan(bds(), Frame({T(text), T("\\"), I(1), I(0)})), 2);
}

TEST_F(StringSearching, CountOccurrencesBetweenBytePositions) {
  // Start and end are taken in either order, and 0 with -1 spans the whole text. Counted matches
  // do not overlap: "aaaa" holds "aa" twice from 1 but once from 2. The end limits where a match
  // begins, not where it ends: "bc" at 2 counts in the range 1 to 2.
  struct Case {
    const char *text, *search;
    int start, end, flags, count, err;
  } const cases[] = {
      {"aaaa", "aa", 1, 4, 1, 2, 0},     {"aaaa", "aa", 2, 4, 1, 1, 0},   {"aaaa", "aa", 4, 1, 1, 2, 0},
      {"aXa", "x", 0, -1, 0, 1, 0},      {"aXa", "x", 0, -1, 1, 0, 0},    {"abcabc", "bc", 1, 2, 1, 1, 0},
      {"abcabc", "abc", -1, 0, 1, 2, 0}, {"aaaa", "aa", 5, 4, 1, 0, 1734}, {"aaaa", "aa", 0, 5, 1, 0, 1735},
      {"aaaa", "aa", -2, 1, 1, 0, 1734}, {"", "a", 7, 7, 1, 0, 0},        {"abc", "", 7, 7, 1, 0, 0},
  };
  // A bad start gives 1734 and a bad end 1735. An empty text or search text answers 0 before the
  // positions matter, so 7 and 7 raise no error there. Flag 1 makes the count case-sensitive.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.search + " " + std::to_string(c.start) + ".." +
                 std::to_string(c.end));
    EXPECT_EQ(FnStrCnt(bds(), c.text, c.search, c.start, c.end, c.flags), c.count);
    EXPECT_EQ(TakeErr(), c.err);
    EXPECT_EQ(FnStrCntW(bds(), Widen(c.text).c_str(), Widen(c.search).c_str(), c.start, c.end, c.flags), c.count);
    EXPECT_EQ(TakeErr(), c.err);
  }
}

// ---------------------------------------------------------------- comparison

class WideComparison : public TextTest {};

TEST_F(WideComparison, AgreeOnAndOffTheWidePlatform) {
  // "abc" sorts before "ABC", and "B" after "a". That is dictionary order: plain code values would
  // reverse both, since capitals have the lower codes.
  struct Case {
    const wchar_t *a, *b;
    int sign, sign_no_case;
  } const cases[] = {
      {L"a", L"b", -1, -1}, {L"abc", L"ABC", -1, 0}, {L"B", L"a", 1, 1}, {L"", L"", 0, 0}, {L"a", L"", 1, 1},
  };
  // Reduces each answer to -1, 0 or 1, because only the sign of a comparison is checked, not its
  // size.
  auto sign = [](int x) { return (x > 0) - (x < 0); };
  bool saved = g_platform.nt;
  for (bool nt : {true, false}) {
    g_platform.nt = nt;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(nt ? "NT " : "9x ") + std::to_string(int(c.a[0])));
      EXPECT_EQ(sign(CompareStrW(bds(), c.a, c.b)), c.sign);
      EXPECT_EQ(sign(CompareStrNoCaseW(bds(), c.a, c.b)), c.sign_no_case);
    }
  }
  g_platform.nt = saved;
  // Null compares equal to the empty text.
  EXPECT_EQ(CompareStrW(bds(), nullptr, L""), 0);
}

// ---------------------------------------------------------------- value lists

class ValueLists : public TextTest {
 protected:
  // Stands the tokenizer after the opening parenthesis of `arguments`, as
  // the evaluator hands over a self-parsing call.
  void Line(const std::string &arguments) {
    // The text is kept in a member because the tokenizer gets a pointer into it and reads on after
    // this method returns. The next call replaces the text, so a pointer from an earlier line must
    // not be used again.
    line_ = arguments;
    bds()->lex.prog = &line_[0];
    bds()->lex.token_kind = TOK_KEYWORD;
    bds()->lex.delim_type = KW_LPAREN;
    bds()->error.err = 0;
  }
  bool AtClosingParenthesis() {
    // The functions must consume the closing parenthesis themselves. It is the last character of
    // each test line, so the cursor must then stand on the terminator.
    return bds()->lex.token_kind == TOK_KEYWORD && bds()->lex.delim_type == KW_RPAREN && *bds()->lex.prog == 0;
  }
  ExprCell *Cat(const std::string &arguments) {
    Line(arguments);
    ExprCell *r = Result();
    // The frame is empty because this function does not receive evaluated arguments: it reads them
    // from the program text, which Line must have set up first.
    FnStrCat(bds(), r, Frame({}));
    return r;
  }
  ExprCell *Numbers(int id, const std::string &arguments) {
    Line(arguments);
    ExprCell *r = Result();
    FnAverageMaxMin(bds(), r, Frame({}), id);
    return r;
  }
  std::string line_;
};

TEST_F(ValueLists, StrCatJoinsValuesAsText) {
  // Numbers are joined in their text form and an empty text adds nothing, so the pieces are a, 12,
  // nothing, 1.5 and b. Single and double quotes both delimit a text.
  ExprCell *r = Cat("\"a\", 12, \"\", 1.5, 'b')");
  EXPECT_EQ(TakeErr(), 0);
  EXPECT_EQ(Text(r), "a121.5b");
  EXPECT_TRUE(AtClosingParenthesis());
  EXPECT_EQ(Text(Cat("\"only\")")), "only");
}

TEST_F(ValueLists, StrCatTurnsWideWhenAValueIsWide) {
  ASSERT_TRUE(SetVar(bds(), "wide", L"x\x3042", 0, SETVAR_UNICODE));
  ExprCell *r = Cat("\"a\", wide, 1)");
  EXPECT_EQ(TakeErr(), 0);
  // One wide value makes the whole result wide, including the narrow text before it and the number
  // after it. The literal is split because a hex escape takes every hex digit that follows, and
  // would swallow the 1.
  EXPECT_EQ(Wide(r), L"ax\x3042" L"1");
  EXPECT_TRUE(AtClosingParenthesis());
}

TEST_F(ValueLists, StrCatHoldsManyValuesButNotTooMany) {
  std::string args, joined;
  for (int i = 0; i < 1024; ++i) {
    // Puts a comma before every value but the first. The values are single digits, so a lost or
    // swapped one shows in the joined text.
    args += (i ? "," : "") + std::to_string(i % 10);
    joined += std::to_string(i % 10);
  }
  EXPECT_EQ(Text(Cat(args + ")")), joined) << "1024 values, most of them beyond the first few";
  EXPECT_EQ(TakeErr(), 0);
  ExprCell *r = Cat(args + ",1)");
  EXPECT_EQ(TakeErr(), 2058) << "the 1025th value is refused";
  EXPECT_TRUE(Untouched(r));
}

TEST_F(ValueLists, StrCatSyntaxErrors) {
  // A missing comma gives 2058, the same number as too many values, so the error number alone does
  // not tell the two apart.
  ExprCell *r = Cat("\"a\" \"b\")");
  EXPECT_EQ(TakeErr(), 2058);
  EXPECT_TRUE(Untouched(r));
  Cat("\"a\",)");
  EXPECT_NE(TakeErr(), 0) << "a missing value is the evaluator's syntax error";
}

TEST_F(ValueLists, AverageMaxAndMin) {
  // Max and Min give an integer only when every value is one: 3 and 7.5 give a float. A quoted
  // "12" counts as an integer. Average gives a float even for the single value 4. In the last two
  // rows a running maximum or minimum that began at 0 would wrongly win over the values.
  struct Case {
    int id;
    const char *arguments;
    double value;
    bool integer;
  } const cases[] = {
      {KW_MAX, "3, 7)", 7, true},          {KW_MAX, "3, 7.5)", 7.5, false},  {KW_MIN, "3, -7, 2)", -7, true},
      {KW_MIN, "2.5, 3)", 2.5, false},     {KW_AVERAGE, "1, 2)", 1.5, false}, {KW_AVERAGE, "4)", 4, false},
      {KW_MAX, "\"12\", 3)", 12, true},    {KW_MAX, "-1e306, -2e306)", -1e306, false},
      {KW_MIN, "1e306, 2e306)", 1e306, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments);
    ExprCell *r = Numbers(c.id, c.arguments);
    EXPECT_EQ(TakeErr(), 0);
    if (c.integer) {
      // Compares the flags as a whole, so the result must be a plain integer with no other flag
      // set.
      EXPECT_EQ(r->v.flags, VAL_INT) << "every value was an integer";
      EXPECT_EQ(r->v.integer, int32_t(c.value));
    } else {
      EXPECT_EQ(r->v.flags, VAL_FLOAT);
      EXPECT_DOUBLE_EQ(r->v.real, c.value);
    }
    EXPECT_TRUE(AtClosingParenthesis());
  }
}

TEST_F(ValueLists, AverageOfNothingIsAnError) {
  // Max and Min share the error of Average for an empty list, although they take no mean.
  for (int id : {KW_AVERAGE, KW_MAX, KW_MIN}) {
    ExprCell *r = Numbers(id, ")");
    EXPECT_EQ(TakeErr(), 3066) << "no values to take the mean of";
    EXPECT_TRUE(Untouched(r));
  }
}

TEST_F(ValueLists, NumberListErrors) {
  // A missing comma is 2060 here, not the 2058 of StrCat. In the second call the 1 has already
  // been read when "abc" fails as a number; the result cell must still be left alone.
  ExprCell *r = Numbers(KW_AVERAGE, "1 2)");
  EXPECT_EQ(TakeErr(), 2060);
  EXPECT_TRUE(Untouched(r));
  r = Numbers(KW_MIN, "1, \"abc\")");
  EXPECT_EQ(TakeErr(), 3057);
  EXPECT_TRUE(Untouched(r));
}

}  // namespace
