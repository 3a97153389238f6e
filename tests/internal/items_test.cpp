// Item lists: counting, extracting, locating, inserting, removing, replacing
// and sorting with "|" as the delimiter (and TAB for an empty one), the CSV
// pair with its quoting rules, both widths, and double-byte lists in
// Shift-JIS (932) where a trail byte equals the delimiter.
#include <string>
#include "lib/values/items.h"
#include "lib/values/items_csv.h"
#include "tests/internal/text_fixture.h"

namespace {

// The tests switch to this code page by writing it to the instance's settings. In it 83 is a lead
// byte that takes the byte after it, even 5C, into one character.
constexpr UINT kShiftJis = 932;

// Runs the list-building functions in both widths, so that one table of cases covers the ANSI form
// and the wide form. The tests for counting and locating get numbers back and call the two forms
// directly.
class ItemLists : public TextTest {
 protected:
  // The ANSI answer of an item function that builds a list; the wide form
  // must give the same list.
  typedef void (*IndexFn)(BDS *, ExprCell *, int32_t, const char *, const char *);
  // The index comes before the list in this shape, which extracting and removing share. The shape
  // below puts the new item first and suits inserting and replacing.
  typedef void (*IndexFnW)(BDS *, ExprCell *, int32_t, const wchar_t *, const wchar_t *);
  typedef void (*ItemFn)(BDS *, ExprCell *, const char *, int32_t, const char *, const char *);
  typedef void (*ItemFnW)(BDS *, ExprCell *, const wchar_t *, int32_t, const wchar_t *, const wchar_t *);

  // Each width writes to a cell of its own, and the ANSI answer is widened for the comparison. A
  // mismatch is recorded without ending the test, so the caller still compares the returned ANSI
  // text with its expected value.
  std::string ByIndex(IndexFn fn, IndexFnW fn_w, int index, const std::string &list, const char *delim = "|") {
    ExprCell *r = Result(), *w = Result();
    fn(bds(), r, index, list.c_str(), delim);
    fn_w(bds(), w, index, Widen(list).c_str(), Widen(delim).c_str());
    EXPECT_EQ(Wide(w), Widen(Text(r))) << "the wide form differs";
    return Text(r);
  }
  // Works like ByIndex for the functions that also take an item. The delimiter is fixed to "|", so
  // other delimiters need a direct call.
  std::string WithItem(ItemFn fn, ItemFnW fn_w, const std::string &item, int index, const std::string &list) {
    ExprCell *r = Result(), *w = Result();
    fn(bds(), r, item.c_str(), index, list.c_str(), "|");
    fn_w(bds(), w, Widen(item).c_str(), index, Widen(list).c_str(), L"|");
    EXPECT_EQ(Wide(w), Widen(Text(r))) << "the wide form differs";
    return Text(r);
  }
  // Covers the ANSI sort alone; the tests that use it call FnItemSortW themselves.
  std::string Sort(const std::string &list, int case_sensitive) {
    ExprCell *r = Result();
    FnItemSort(bds(), r, list.c_str(), "|", case_sensitive);
    return Text(r);
  }
};

// A list has one item more than it has delimiters, so "a|b|" counts 3 and "|" counts 2, but the
// empty list counts 0. A delimiter of two characters gives 0 with error 1705 even when the list is
// empty.
TEST_F(ItemLists, CountItemsAndDelimiters) {
  struct Case {
    const char *list, *delim;
    int count, err;
  } const cases[] = {
      {"", "|", 0, 0},   {"a", "|", 1, 0},         {"a|b|", "|", 3, 0}, {"|", "|", 2, 0},
      {"a\tb", "", 2, 0}, {"a|b", "||", 0, 1705},  {"", "ab", 0, 1705},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " by " + c.delim);
    EXPECT_EQ(FnItemCount(bds(), c.list, c.delim), c.count);
    EXPECT_EQ(TakeErr(), c.err);
    EXPECT_EQ(FnItemCountW(bds(), Widen(c.list).c_str(), Widen(c.delim).c_str()), c.count);
    EXPECT_EQ(TakeErr(), c.err);
  }
  // A null delimiter acts like an empty one, and the trailing TAB adds an empty third item. A null
  // list counts as an empty list.
  EXPECT_EQ(FnItemCount(bds(), "a\tb\t", nullptr), 3) << "no delimiter argument: TAB";
  EXPECT_EQ(FnItemCount(bds(), nullptr, "|"), 0);
}

TEST_F(ItemLists, DoubleByteListsAndDelimiters) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \x5c escape.
  std::string trail_list = "a\x83\x5c" "b";  // the trail byte of 83 5C is "\"
  std::string sjis_delim = "\x83\x40";
  std::string sjis_list = "a" + sjis_delim + "b" + sjis_delim + "c";
  EXPECT_EQ(FnItemCount(bds(), trail_list.c_str(), "\\"), 2) << "code page 1252: 5C is a backslash";
  EXPECT_EQ(FnItemCount(bds(), sjis_list.c_str(), sjis_delim.c_str()), 0);
  EXPECT_EQ(TakeErr(), 1705) << "in code page 1252 the delimiter is two characters";

  // The same bytes now read differently: 61 83 5C 62 is three characters with no backslash among
  // them, and 83 40 is a single character, hence a valid delimiter. The checks for 1252 have to
  // stay above this line.
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(FnItemCount(bds(), trail_list.c_str(), "\\"), 1) << "a trail byte never splits an item";
  EXPECT_EQ(FnItemCount(bds(), sjis_list.c_str(), sjis_delim.c_str()), 3);
  ExprCell *r = Result();
  FnItemExtract(bds(), r, 2, sjis_list.c_str(), sjis_delim.c_str());
  EXPECT_EQ(Text(r), "b");
  ExprCell *removed = Result();
  // The whole list is one item here, so nothing is left. Splitting at the trail byte would have
  // left "b".
  FnItemRemove(bds(), removed, 1, trail_list.c_str(), "\\");
  EXPECT_EQ(Text(removed), "");

  // The comparer tests the trail byte only on a double-byte system.
  std::string other_trail = "a\x83\x41" "b";
  // The list holds 83 41 and the delimiter is 83 40. With only the lead bytes compared, 83 matches
  // and the list splits in two.
  EXPECT_EQ(FnItemCount(bds(), other_trail.c_str(), sjis_delim.c_str()), 2) << "lead bytes alone compared";
  // Declared this late so that the check above still runs without it. From here on 41 is compared
  // with 40 as well, so the list stays whole, while the real delimiters in sjis_list still give 3.
  DoubleByteSystem dbcs;
  EXPECT_EQ(FnItemCount(bds(), other_trail.c_str(), sjis_delim.c_str()), 1);
  EXPECT_EQ(FnItemCount(bds(), sjis_list.c_str(), sjis_delim.c_str()), 3);
}

// Numbers start at 1 and -1 means the last item. Numbers 0, -2 and those past the end give empty
// text without an error, so the answer alone does not tell a missing item from an empty one: item
// 4 of "a|b|c" and item 2 of "a||c" look the same.
TEST_F(ItemLists, ExtractByNumber) {
  struct Case {
    int index;
    const char *list, *item;
  } const cases[] = {
      {1, "a|b|c", "a"}, {3, "a|b|c", "c"}, {-1, "a|b|c", "c"}, {0, "a|b|c", ""}, {4, "a|b|c", ""},
      {-2, "a|b|c", ""}, {2, "a||c", ""},   {3, "a|b|", ""},    {-1, "a|b|", ""}, {-1, "", ""},
      {1, "", ""},       {1, "|b", ""},     {2, "|b", "b"},     {1, "abc", "abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " item " + std::to_string(c.index));
    EXPECT_EQ(ByIndex(FnItemExtract, FnItemExtractW, c.index, c.list), c.item);
    EXPECT_EQ(TakeErr(), 0);
  }
}

// An item matches only as a whole and with its case, and the first match wins: "a" in "ab|a" is 2,
// and "b" in "a|b|b" is 2. An empty item is found where two delimiters meet or after a trailing
// one, but never in an empty list.
TEST_F(ItemLists, LocateExactly) {
  struct Case {
    const char *item, *list;
    int number;
  } const cases[] = {
      {"b", "a|b|c", 2}, {"B", "a|b|c", 0}, {"", "a||c", 2},    {"", "a|b", 0},  {"", "a|", 2},
      {"a", "", 0},      {"ab", "a|ab", 2}, {"a", "ab|a", 2},   {"c", "a|b|c", 3}, {"b", "a|b|b", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.item) + " in " + c.list);
    EXPECT_EQ(FnItemLocate(bds(), c.item, c.list, "|"), c.number);
    EXPECT_EQ(FnItemLocateW(bds(), Widen(c.item).c_str(), Widen(c.list).c_str(), L"|"), c.number);
  }
}

// The pattern must cover a whole item and ignores case, and the search begins at item number
// start; a start of 0 finds nothing. "*" accepts an empty item while "?" needs a character. A star
// is not tried again past the first fit: for "a*b" it stops at the first b of "abcb", "cb" is left
// over, and the answer is item 2, "ab".
TEST_F(ItemLists, LocateByWildcardWholeItems) {
  struct Case {
    const char *pattern, *list;
    int start, number;
  } const cases[] = {
      {"*", "a||c", 1, 1},     {"*", "|x", 1, 1},       {"a?", "abc|ab", 1, 2}, {"a?", "abc", 1, 0},
      {"", "a||c", 1, 2},      {"b*", "a|bc|bd", 3, 3}, {"*", "", 1, 0},        {"*", "a", 0, 0},
      {"*c", "abc|c", 1, 1},   {"A*", "x|abc", 1, 2},   {"a*b", "abcb|ab", 1, 2}, {"*", "a|", 2, 2},
      {"?", "a|", 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.list + " from " + std::to_string(c.start));
    EXPECT_EQ(FnItemLocateWild(bds(), c.pattern, c.list, "|", c.start), c.number);
    EXPECT_EQ(FnItemLocateWildW(bds(), Widen(c.pattern).c_str(), Widen(c.list).c_str(), L"|", c.start), c.number);
  }
  EXPECT_EQ(FnItemLocateWild(bds(), "*", "a|b", "||", 1), 0);
  EXPECT_EQ(TakeErr(), 1705);
  // FnItemCount differs here: it reports 1705 for a bad delimiter even with an empty list.
  EXPECT_EQ(FnItemLocateWild(bds(), "*", "", "||", 1), 0);
  EXPECT_EQ(TakeErr(), 0) << "an empty list answers before the delimiter is read";
}

// The index is the number of items that stay in front of the new one, and -1 appends. In "a|b|"
// the empty third item counts, so 2 gives "a|b|X|" and 3 gives "a|b||X". An empty list takes the
// item without a delimiter, whatever the index.
TEST_F(ItemLists, InsertAfterTheFirstItems) {
  struct Case {
    const char *item;
    int index;
    const char *list, *inserted;
  } const cases[] = {
      {"X", 0, "a|b|c", "X|a|b|c"}, {"X", 1, "a|b|c", "a|X|b|c"}, {"X", -1, "a|b|c", "a|b|c|X"},
      {"X", 3, "a|b|c", "a|b|c|X"}, {"X", 2, "a|b|", "a|b|X|"},   {"X", 3, "a|b|", "a|b||X"},
      {"X", 0, "", "X"},            {"X", 5, "", "X"},            {"X", -1, "", "X"},
      {"X", 1, "a", "a|X"},         {"X", 0, "a", "X|a"},         {"", 1, "a|b", "a||b"},
      {"X", 1, "|", "|X|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " at " + std::to_string(c.index));
    EXPECT_EQ(WithItem(FnItemInsert, FnItemInsertW, c.item, c.index, c.list), c.inserted);
  }
}

// One delimiter goes with the item: the one before it for the last item, so "a|b|c" without item 3
// is "a|b", otherwise the one after it. A number that names no item returns the list unchanged.
// Removing one of the two empty items of "|" leaves "", which then counts as no items.
TEST_F(ItemLists, RemoveAnItemAndItsDelimiter) {
  struct Case {
    int index;
    const char *list, *left;
  } const cases[] = {
      {2, "a|b|c", "a|c"}, {3, "a|b|c", "a|b"}, {-1, "a|b|c", "a|b"}, {1, "a|b|c", "b|c"},
      {0, "a|b|c", "a|b|c"}, {4, "a|b|c", "a|b|c"}, {-2, "a|b|c", "a|b|c"}, {1, "a", ""},
      {3, "a|b|", "a|b"},  {2, "a||c", "a|c"},  {1, "", ""},          {1, "|", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " item " + std::to_string(c.index));
    EXPECT_EQ(ByIndex(FnItemRemove, FnItemRemoveW, c.index, c.list), c.left);
  }
}

// Replacing never adds an item: an empty list stays empty even for item 1, where an insert would
// give "X". The empty item after a trailing delimiter can be replaced, so -1 on "a|b|" gives
// "a|b|X".
TEST_F(ItemLists, ReplaceAnItem) {
  struct Case {
    int index;
    const char *list, *replaced;
  } const cases[] = {
      {3, "a|b|c", "a|b|X"}, {1, "a|b|c", "X|b|c"}, {-1, "a|b|c", "a|b|X"}, {0, "a|b|c", "a|b|c"},
      {4, "a|b|c", "a|b|c"}, {1, "", ""},           {3, "a|b|", "a|b|X"},  {-1, "a|b|", "a|b|X"},
      {2, "a||c", "a|X|c"},  {1, "a", "X"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " item " + std::to_string(c.index));
    EXPECT_EQ(WithItem(FnItemReplace, FnItemReplaceW, "X", c.index, c.list), c.replaced);
  }
}

// Sorting keeps every item, duplicates and empty ones included, so the number of delimiters does
// not change: "b|a|" becomes "|a|b". No list here mixes cases, so both settings of the case
// argument must agree.
TEST_F(ItemLists, SortPutsEmptyItemsFirst) {
  struct Case {
    const char *list, *sorted;
  } const cases[] = {
      {"b|a||c", "|a|b|c"}, {"", ""},       {"||", "||"},       {"c|b|a", "a|b|c"},
      {"b|a|", "|a|b"},     {"a", "a"},     {"b|a|b|a", "a|a|b|b"}, {"|", "|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(Sort(c.list, 1), c.sorted);
    EXPECT_EQ(Sort(c.list, 0), c.sorted);
    ExprCell *w = Result();
    FnItemSortW(bds(), w, Widen(c.list).c_str(), L"|", 1);
    EXPECT_EQ(Wide(w), Widen(c.sorted));
  }
}

TEST_F(ItemLists, SortOrdersByTheLocale) {
  // lstrcmpA puts a lower-case letter before its capital; without case the
  // two are equal and lstrcmpA still decides, so the order is fixed.
  EXPECT_EQ(Sort("B|b|A|a", 1), "a|A|b|B");
  EXPECT_EQ(Sort("B|b|A|a", 0), "a|A|b|B");
  // Byte order would put "C" (43) before "a" (61) and give "C|a|b".
  EXPECT_EQ(Sort("b|C|a", 1), "a|b|C") << "not by byte values";
  ExprCell *w = Result();
  FnItemSortW(bds(), w, L"B|b|A|a", L"|", 0);
  EXPECT_EQ(Wide(w), L"a|A|b|B");
  bds()->settings.code_page = kShiftJis;
  std::string list = "b\x83\x5c" "\\a";  // two items: b and a two-byte character, then a
  // Extracting first shows that the list splits only at its second 5C; the sorted order expected
  // below rests on that split.
  ExprCell *first = Result();
  FnItemExtract(bds(), first, 1, list.c_str(), "\\");
  EXPECT_EQ(Text(first), "b\x83\x5c");
  ExprCell *r = Result();
  FnItemSort(bds(), r, list.c_str(), "\\", 1);
  EXPECT_EQ(Text(r), "a\\b\x83\x5c");
}

// Both calls share one cell, which works because the first must leave it as it was.
TEST_F(ItemLists, BadDelimiterLeavesTheResultAlone) {
  ExprCell *r = Result();
  FnItemRemove(bds(), r, 1, "a|b", "ab");
  EXPECT_EQ(TakeErr(), 1705);
  EXPECT_TRUE(Untouched(r));
  FnItemSort(bds(), r, "a|b", "ab", 1);
  EXPECT_EQ(TakeErr(), 1705);
  EXPECT_TRUE(Untouched(r));
}

// Each function needs heap space for its answer, even for a single extracted character, and
// reports 3096 when there is none. Separate cells let one check at the end cover all three calls.
TEST_F(ItemLists, FullHeapLeavesTheResultAlone) {
  inst_.QuietLog("items");
  inst_.FillHeap();
  ExprCell *inserted = Result(), *sorted = Result(), *extracted = Result();
  FnItemInsert(bds(), inserted, "X", 1, "a|b", "|");
  EXPECT_EQ(TakeErr(), 3096);
  FnItemSort(bds(), sorted, "b|a", "|", 1);
  EXPECT_EQ(TakeErr(), 3096);
  FnItemExtract(bds(), extracted, 1, "a|b", "|");
  EXPECT_EQ(TakeErr(), 3096);
  EXPECT_TRUE(Untouched(inserted) && Untouched(sorted) && Untouched(extracted));
  inst_.ReleaseFill();
}

// ---------------------------------------------------------------- CSV

class CsvItems : public TextTest {
 protected:
  // Returns an error as text, such as "error 1707", so that a case table can hold fields and
  // errors in one column. Both widths must report the same error, and on an error both cells must
  // be untouched; they are then not read, since they hold no answer.
  std::string Extract(int index, const std::string &list, int flags, const char *delim = ",") {
    ExprCell *r = Result(), *w = Result();
    FnItemExtractCsv(bds(), r, index, list.c_str(), flags, delim);
    int err = TakeErr();
    FnItemExtractCsvW(bds(), w, index, Widen(list).c_str(), flags, Widen(delim).c_str());
    EXPECT_EQ(TakeErr(), err) << "the wide form differs";
    if (err) {
      EXPECT_TRUE(Untouched(r) && Untouched(w));
      return "error " + std::to_string(err);
    }
    EXPECT_EQ(Wide(w), Widen(Text(r))) << "the wide form differs";
    return Text(r);
  }
};

// Blanks may surround a quoted field, but a quote inside a plain field, text after the closing
// quote or a missing closing quote gives 1706. The delimiter must be one character other than a
// space, a quote, CR or LF, else 1712. TAB is allowed but has to be passed.
TEST_F(CsvItems, CountFieldsWithQuoting) {
  struct Case {
    const char *list, *delim;
    int count, err;
  } const cases[] = {
      {"a,\"b,c\",d", ",", 3, 0}, {"", ",", 0, 0},            {"a", ",", 1, 0},          {"a,", ",", 2, 0},
      {" \"a\" , b ", ",", 2, 0}, {"\"a\"\"b\",c", ",", 2, 0}, {"a;b,c", ";", 2, 0},      {"a\tb", "\t", 2, 0},
      {"a\"b\",c", ",", 0, 1706}, {"\"a\" b,c", ",", 0, 1706}, {"\"a,b", ",", 0, 1706},  {"\"a\"\t,b", ",", 2, 0},
      {"a", "", 0, 1712},         {"a", ";;", 0, 1712},        {"a", " ", 0, 1712},      {"a", "\"", 0, 1712},
      {"a", "\n", 0, 1712},       {"a", "\r", 0, 1712},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " by " + c.delim);
    EXPECT_EQ(FnItemCountCsv(bds(), c.list, 0, c.delim), c.count);
    EXPECT_EQ(TakeErr(), c.err);
    EXPECT_EQ(FnItemCountCsvW(bds(), Widen(c.list).c_str(), 0, Widen(c.delim).c_str()), c.count);
    EXPECT_EQ(TakeErr(), c.err);
  }
  // A null delimiter is an error here, whereas FnItemCount takes it as TAB.
  EXPECT_EQ(FnItemCountCsv(bds(), "a", 0, nullptr), 0);
  EXPECT_EQ(TakeErr(), 1712);
}

// Flag 1 keeps the blanks around a plain field; a quoted field keeps its inner blanks and loses
// the outer ones under both flags. Bad quoting after the wanted field goes unnoticed: field 1 of
// a,b,"c is a, while field 3 gives 1707. For -1 the error is 1706, the one that counting reports.
// A bad delimiter gives 1713 here, not the 1712 of the count.
TEST_F(CsvItems, ExtractUnquotesAField) {
  const std::string quoted = "a, \"  x \"\"y\"\" z  \"  ,c";
  struct Case {
    int index;
    std::string list;
    int flags;
    const char *field;
  } const cases[] = {
      {2, quoted, 0, "  x \"y\" z  "}, {2, quoted, 1, "  x \"y\" z  "},
      {1, "  a b  ,c", 0, "a b"},        {1, "  a b  ,c", 1, "  a b  "},
      {-1, "a,b,c", 0, "c"},             {4, "a,b,c", 0, ""},
      {0, "a,b,c", 0, ""},               {2, "a,,c", 0, ""},
      {1, "\"\"", 0, ""},                {1, "\"\"\"\"", 0, "\""},
      {1, "\"a,b\",c", 0, "a,b"},        {2, "\"a,b\",c", 0, "c"},
      {1, "a,b,\"c", 0, "a"},            {1, "a\"b\"", 0, "error 1707"},
      {3, "a,b,\"c", 0, "error 1707"},   {-1, "\"a", 0, "error 1706"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list + " field " + std::to_string(c.index) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(Extract(c.index, c.list, c.flags), c.field);
  }
  EXPECT_EQ(Extract(1, "a", 0, ""), "error 1713");
  EXPECT_EQ(Extract(2, "a;b", 0, ";"), "b");
}

TEST_F(CsvItems, DoubleByteTrailBytesAreNoDelimiters) {
  // The bytes are 83 5C 5C 62. Code page 1252 sees two delimiters and so three fields, the middle
  // one empty; in 932 the first 5C belongs to the character before it and two fields remain.
  std::string list = "\x83\x5c" "\\b";
  EXPECT_EQ(FnItemCountCsv(bds(), list.c_str(), 0, "\\"), 3) << "code page 1252";
  bds()->settings.code_page = kShiftJis;
  EXPECT_EQ(FnItemCountCsv(bds(), list.c_str(), 0, "\\"), 2);
  ExprCell *r = Result();
  FnItemExtractCsv(bds(), r, 1, list.c_str(), 0, "\\");
  EXPECT_EQ(Text(r), "\x83\x5c");
}

}  // namespace
