// The built-in keyword table: the order and grouping the tokenizer's lookup
// relies on, the ids the gateway routes by, argument counts and codes, and the
// values of the constants.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "engine/lex/keyword_ids.h"
#include "engine/lex/keyword_table.h"

namespace {

// Scans from the start and compares whole names, so it finds an entry even when the order that the
// tokenizer's lookup needs is broken. Gives -1 for an unknown name.
int PositionOf(const char *name) {
  for (int i = 0; i < kBuiltinKeywordCount; ++i)
    if (strcmp(g_builtin_keywords[i].name, name) == 0) return i;
  return -1;
}

// Fails the test for an unknown name but still returns an entry, the first one, so that the caller
// has something valid to read. ASSERT_GE cannot be used here because it returns without a value.
const KeywordEntry &Entry(const char *name) {
  const int at = PositionOf(name);
  EXPECT_GE(at, 0) << "no keyword \"" << name << "\"";
  return g_builtin_keywords[at < 0 ? 0 : at];
}

// Expands the keyword list a second time, into pairs of KW_ id and name, and checks that each id
// used as an index leads to the entry of that name. A keyword moved without its id, or the
// reverse, shows up here.
TEST(KeywordTable, EveryNamedIdIsItsEntry) {
  const struct { int id; const char *name; } ids[] = {
#define ZYL_KEYWORD_NAME(ident, name, kind, argcode, required, optional_or_value) {KW_##ident, name},
      ZYL_KEYWORDS(ZYL_KEYWORD_NAME)
#undef ZYL_KEYWORD_NAME
  };
  ASSERT_EQ(sizeof ids / sizeof ids[0], size_t(kBuiltinKeywordCount));
  for (const auto &k : ids) {
    // An assertion, not an expectation: the next line indexes the table with this id.
    ASSERT_TRUE(k.id >= 0 && k.id < kBuiltinKeywordCount) << k.name;
    EXPECT_STREQ(g_builtin_keywords[k.id].name, k.name) << "id " << k.id;
  }
}

// The lookup checks at first use that each first byte has one unbroken run
// and that every id is its position; the table is also in strict byte order
// but for the one pair that has always stood the other way round.
TEST(KeywordTable, OrderIsByteOrderGroupedByFirstByte) {
  // Holds the first bytes whose run has begun. A byte that starts a run again is already in the
  // set, so insert reports false and the entry is named in the failure.
  std::set<unsigned char> runs_seen;
  int out_of_order = 0;
  for (int i = 0; i < kBuiltinKeywordCount; ++i) {
    const KeywordEntry &e = g_builtin_keywords[i];
    EXPECT_EQ(e.id, i) << e.name;
    const unsigned char first = static_cast<unsigned char>(e.name[0]);
    if (i == 0 || first != static_cast<unsigned char>(g_builtin_keywords[i - 1].name[0])) {
      EXPECT_TRUE(runs_seen.insert(first).second) << "second run of '" << first << "' at " << e.name;
    }
    // Equal names count as out of order too, so a duplicate next to its twin is caught.
    if (i > 0 && strcmp(g_builtin_keywords[i - 1].name, e.name) >= 0) {
      ++out_of_order;
      // "binaryand" comes before "binaryallocarray" although "l" sorts before "n". The count
      // checked after the loop is exactly 1, so putting this pair in byte order fails the test
      // just as a second exception does.
      EXPECT_STREQ(g_builtin_keywords[i - 1].name, "binaryand");
      EXPECT_STREQ(e.name, "binaryallocarray");
    }
  }
  EXPECT_EQ(out_of_order, 1);
}

// Only the letters A to Z are ruled out, so names that start with "?" or "@" pass. The bytes after
// a name must all be zero and name_len must match the text. The longest name has exactly 24
// characters, so the limit is reached, not merely respected.
TEST(KeywordTable, NamesAreLowerCaseNulPaddedAndAtMost24Long) {
  size_t longest = 0;
  for (const KeywordEntry &e : g_builtin_keywords) {
    const size_t len = strnlen(e.name, sizeof e.name);
    EXPECT_EQ(e.name_len, len) << e.name;
    EXPECT_GT(len, 0u);
    EXPECT_LE(len, 24u) << e.name;
    for (size_t i = 0; i < len; ++i) EXPECT_FALSE(e.name[i] >= 'A' && e.name[i] <= 'Z') << e.name;
    for (size_t i = len; i < sizeof e.name; ++i) EXPECT_EQ(e.name[i], 0) << e.name;
    if (len > longest) longest = len;
  }
  EXPECT_EQ(longest, 24u);
}

// The counts add up to 645. A new keyword has to be added to the count of its kind here; an entry
// whose kind is not listed leaves the sum below the table's size.
TEST(KeywordTable, EachKindHasItsNumberOfEntries) {
  const struct { int kind; int count; } kinds[] = {
      {KIND_OPERATOR, 18}, {KIND_UNARY, 6}, {KIND_FUNCTION, 479}, {KIND_CONSTANT, 99},
      {KIND_COMMAND, 5},   {KIND_COMPARISON, 7}, {KIND_SPECIAL, 9}, {KIND_STRUCTURE, 22},
  };
  int counted = 0;
  for (const auto &k : kinds) {
    int n = 0;
    for (const KeywordEntry &e : g_builtin_keywords) n += e.kind == k.kind;
    EXPECT_EQ(n, k.count) << "kind " << k.kind;
    counted += n;
  }
  // Every entry has one of these kinds and none starts out disabled.
  EXPECT_EQ(counted, kBuiltinKeywordCount);
}

// A function declares at most 16 arguments and carries no code for an
// argument it cannot be given; entries other than functions and constants
// carry neither counts nor codes.
TEST(KeywordTable, CountsAndCodesFitTheArguments) {
  for (const KeywordEntry &e : g_builtin_keywords) {
    // Constants are left out: their entries are read through value, which EveryConstantHasItsValue
    // checks.
    if (e.kind == KIND_CONSTANT) continue;
    EXPECT_EQ(e.counts.zero, 0) << e.name;
    if (e.kind != KIND_FUNCTION) {
      EXPECT_EQ(e.argcode, 0u) << e.name;
      EXPECT_EQ(e.counts.required + e.counts.optional, 0) << e.name;
      continue;
    }
    // kSelfParsing stands in the place of a count and is not a number of arguments, so the sums
    // below would mean nothing.
    if (e.counts.required == kSelfParsing) continue;
    const int most = e.counts.required + e.counts.optional;
    EXPECT_LE(most, 16) << e.name;
    // Each argument has four bits of the code, the first argument the lowest. With 9 arguments a
    // code of 0x77700777 is shifted by 36 and leaves 0. With 16 arguments all 64 bits are in use
    // and the shift would be by the full width, which C++ does not define, hence the condition.
    if (most < 16) {
      EXPECT_EQ(e.argcode >> (4 * most), 0u) << e.name << " has codes beyond argument " << most;
    }
  }
}

// Comparing the sets catches both a function that lost the mark and one that gained it. Such a
// function declares no optional arguments.
TEST(KeywordTable, SelfParsingFunctionsAreTheKnownOnes) {
  const std::set<std::string> expected = {"?oleobject", "average", "dllcall", "dllcallcdecl",
                                          "getobject",  "max",     "min",     "objectget",
                                          "objecttype", "strcat",  "winclosenot"};
  std::set<std::string> found;
  for (const KeywordEntry &e : g_builtin_keywords)
    if (e.kind == KIND_FUNCTION && e.counts.required == kSelfParsing) {
      found.insert(e.name);
      EXPECT_EQ(int(e.counts.optional), 0) << e.name;
    }
  EXPECT_EQ(found, expected);
}

// Read a code from its lowest digit: 0xF0F0 for the four arguments of "dialogcontrolget" gives 0,
// F, 0, F. "objectclrnew" has 1 required and 15 optional arguments and so fills all sixteen
// digits.
TEST(KeywordTable, SignaturesOfRepresentativeFunctions) {
  const struct { const char *name; uint64_t argcode; int required, optional; } rows[] = {
      {"abs", 0x0, 1, 0},          {"int", 0x0, 1, 0},
      {"random", 0x0, 1, 0},       {"num2char", 0x0, 1, 0},
      {"acos", 0x2, 1, 0},         {"winclose", 0x7, 1, 0},
      {"winexist", 0x7, 1, 0},     {"winactivate", 0x7, 1, 0},
      {"strlen", 0x6, 1, 0},       {"strtrim", 0x6, 1, 0},
      {"strfill", 0x6, 2, 0},      {"strupper", 0x8, 1, 0},
      {"strlower", 0x8, 1, 0},     {"chrunicodetostring", 0x5, 1, 0},
      {"arraytostr", 0x3, 1, 0},   {"arrayremove", 0x3, 2, 1},
      {"arrayinsert", 0xF003, 2, 2}, {"?setviapointer", 0xF1, 2, 0},
      {"dialogcontrolget", 0xF0F0, 3, 1}, {"objectclrnew", 0xFFFFFFFFFFFFFFF5ull, 1, 15},
      {"runwithlogon", 0x77700777, 9, 0}, {"mouseplay", 0x20111, 5, 0},
      {"intcontrol", 0x11110, 5, 0}, {"dirsize", 0x7, 2, 1},
      {"about", 0x0, 0, 0},        {"arrayswapelements", 0x3, 11, 0},
  };
  for (const auto &r : rows) {
    const KeywordEntry &e = Entry(r.name);
    EXPECT_EQ(e.kind, KIND_FUNCTION) << r.name;
    EXPECT_EQ(e.argcode, r.argcode) << r.name;
    EXPECT_EQ(int(e.counts.required), r.required) << r.name;
    EXPECT_EQ(int(e.counts.optional), r.optional) << r.name;
  }
}

// One expected constant. The type letter says which of the three values counts; the makers below
// set the other two to zero or null.
struct ConstantCase {
  const char *name;
  char type;  // 'i' integer, 'f' float, 't' text
  int32_t integer;
  double real;
  const char *text;
};
ConstantCase Int(const char *name, int32_t v) { return {name, 'i', v, 0.0, nullptr}; }
ConstantCase Flt(const char *name, double v) { return {name, 'f', 0, v, nullptr}; }
ConstantCase Txt(const char *name, const char *v) { return {name, 't', 0, 0.0, v}; }

// Checks each constant's kind, value and form of storage. The number of cases must equal the 99
// constants counted in EachKindHasItsNumberOfEntries, so a new constant needs a row here too.
TEST(KeywordTable, EveryConstantHasItsValue) {
  const ConstantCase cases[] = {
    Int("@aboveicons", 1000000001), Flt("@amc", 1.66043e-27), Int("@arrange", 2),
    Int("@ascending", 0), Flt("@avogadro", 6.02252e+23), Int("@backscan", 1),
    Flt("@boltzmann", 1.38054e-23), Int("@cancel", 1), Int("@capslock", 20), Int("@check", 2),
    Int("@columns", 4), Txt("@cr", "\r"), Txt("@crlf", "\r\n"), Int("@ctrl", 1),
    Flt("@deg2rad", 0.017453292519943), Int("@descending", 16), Int("@disable", 4),
    Flt("@e", 2.718281828459045), Flt("@electric", 8.8541853e-12), Int("@enable", 8),
    Flt("@eulers", 0.5772156649015339), Int("@extended", 4), Int("@false", 0),
    Flt("@faraday", 96487.0), Int("@float8", 8), Int("@fwdscan", 0), Int("@getexitcode", 36),
    Int("@getprocid", 35), Flt("@gftsec", 32.174), Flt("@gmtsec", 9.80665),
    Flt("@goldenratio", 1.618033988749895), Flt("@gravitation", 6.67e-11), Int("@hidden", -1),
    Int("@icon", 1), Int("@lbutton", 4), Int("@lclick", 513), Int("@ldblclick", 515),
    Txt("@lf", "\n"), Flt("@lightmps", 186272.0), Flt("@lightmtps", 299792500.0),
    Flt("@magfield", 1.256637), Int("@major", 1), Int("@mbutton", 16), Int("@mclick", 519),
    Int("@mdblclick", 521), Int("@minor", 0), Int("@mplaylbutton", 4), Int("@mplaylclk", 32),
    Int("@mplayldblck", 64), Int("@mplaymbutton", 16), Int("@mplaymclk", 128),
    Int("@mplaymdblck", 256), Int("@mplayrbutton", 8), Int("@mplayrclk", 512),
    Int("@mplayrdblck", 1024), Int("@multiple", 3), Int("@no", 0), Int("@noresize", 1000000000),
    Int("@normal", 2), Int("@notify", 2), Int("@nowait", 33), Int("@numlock", 144), Int("@off", 0),
    Int("@on", 1), Int("@open", 1), Flt("@parsec", 206.265), Int("@parseonly", 2),
    Flt("@pi", 3.141592653589793), Flt("@planckergs", 6.6252e-27), Flt("@planckjoules", 6.6256e-34),
    Flt("@rad2deg", 57.29577951308232), Int("@rbutton", 8), Int("@rclick", 516),
    Int("@rdblclick", 518), Int("@regclasses", INT32_MIN), Int("@regcurrent", -2147483647),
    Int("@regmachine", -2147483646), Int("@regroot", 1), Int("@regusers", -2147483645),
    Int("@rows", 3), Int("@save", 0), Int("@scrolllock", 145), Int("@shift", 2), Int("@single", 2),
    Int("@sorted", 1), Int("@stack", 1), Int("@string", 0), Txt("@tab", "\t"), Int("@tile", 2),
    Int("@true", 1), Int("@uncheck", 1), Int("@unsorted", 0), Int("@wait", 34),
    Int("@wholesection", 692837), Int("@word1", 1), Int("@word2", 2), Int("@word4", 4),
    Int("@yes", 1), Int("@zoomed", 3),
  };
  ASSERT_EQ(sizeof cases / sizeof cases[0], 99u);
  for (const ConstantCase &c : cases) {
    const KeywordEntry &e = Entry(c.name);
    EXPECT_EQ(e.kind, KIND_CONSTANT) << c.name;
    EXPECT_EQ(e.argcode, 0u) << c.name;
    // The value is either the integer itself or a code that stands for a float or a text, whose
    // low byte then selects the constant. The two code tests come first; what neither accepts is
    // taken as an integer, as with the -1 of "@hidden".
    const int32_t v = e.value;
    const int code = v & 0xFF;
    if (IsFloatConstantCode(v)) {
      EXPECT_EQ(c.type, 'f') << c.name << " is float constant " << code;
      // An exact comparison: the literal in the case must give the same double as the table, so a
      // rounded value fails.
      EXPECT_EQ(FloatConstantValue(code), c.real) << c.name;
    } else if (IsTextConstantCode(v)) {
      EXPECT_EQ(c.type, 't') << c.name << " is text constant " << code;
      // The text is null when the case expected another type; the line above has then already
      // reported the mismatch.
      EXPECT_STREQ(TextConstantValue(code), c.text ? c.text : "") << c.name;
    } else {
      EXPECT_EQ(c.type, 'i') << c.name << " is the integer " << v;
      EXPECT_EQ(v, c.integer) << c.name;
    }
  }
}

// Codes below the range, one past the end and at the top of a byte must give 0.0 or empty text,
// not a read outside the tables.
TEST(KeywordTable, UnknownConstantCodesGiveZeroAndEmptyText) {
  for (int code : {-1, kFloatConstantCount, 0xFF}) EXPECT_EQ(FloatConstantValue(code), 0.0) << code;
  for (int code : {-1, kTextConstantCount, 0xFF}) EXPECT_STREQ(TextConstantValue(code), "") << code;
  // The highest valid codes still give real values, those of "@lightmps" and "@lf", so the limits
  // tested above do not cut off the last entry.
  EXPECT_EQ(FloatConstantValue(kFloatConstantCount - 1), 186272.0);
  EXPECT_STREQ(TextConstantValue(kTextConstantCount - 1), "\n");
  // The codes of the two kinds never stand for each other or for an integer.
  EXPECT_TRUE(IsFloatConstantCode(FloatConstantCode(19)) && !IsTextConstantCode(FloatConstantCode(19)));
  EXPECT_TRUE(IsTextConstantCode(TextConstantCode(3)) && !IsFloatConstantCode(TextConstantCode(3)));
  // Plain integers must not pass for codes, even with the high bits set: -1 is the value of
  // "@hidden" and INT32_MIN that of "@regclasses".
  for (int32_t v : {-1, INT32_MIN, 0, 0x00F0F000})
    EXPECT_FALSE(IsFloatConstantCode(v) || IsTextConstantCode(v)) << v;
}

}  // namespace
