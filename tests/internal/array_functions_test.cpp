// The array functions: items and characters into arrays, elements joined
// into text, swapping, locating, searching and sorting with the script's
// comparison rules (including the sorts that defeat a two-way partition),
// and the element services of the tokenizer and the variable code.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "engine/lex/keyword_ids.h"
#include "engine/core/number_text.h"
#include "engine/lex/subscript_member.h"
#include "lib/values/array_functions.h"
#include "tests/internal/array_cells.h"

namespace {

// Adds rows, result cells and order checks to the array fixture. Temp arguments borrow their
// array, so a test frees the array once with DropAll and each array or text result with
// FreeResult. ExtraBlocks at the end then shows whether the function under test left anything
// behind.
class ArrayFunctionsTest : public ArrayCellsTest {
 protected:
  // The functions write into an expression cell that is already initialized. After a failed call
  // the tests find a plain VAL_INT in it, which owns nothing and needs no FreeResult.
  ExprCell NewResult() {
    ExprCell r;
    InitValueCell(bds(), &r.v, CELL_EXPR, 0);
    return r;
  }
  // A one-dimension array of the values (ownership passes to the elements).
  ValueCell Row(std::initializer_list<ValueCell> values) {
    ValueCell a = NewArray({int32_t(values.size())});
    uint32_t i = 0;
    for (const ValueCell &v : values) Put(a, i++, v);
    return a;
  }
  ValueCell IntRow(const std::vector<int32_t> &values) {
    ValueCell a = NewArray({int32_t(values.size())});
    for (uint32_t i = 0; i < values.size(); ++i) Put(a, i, Int(values[i]));
    return a;
  }
  // Reads the integer member without looking at the flags, so the elements must be VAL_INT. A
  // two-column array comes out row after row: first row's columns, then the second's.
  std::vector<int32_t> Ints(const ValueCell &a) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < Of(a)->count; ++i) out.push_back(Cell(a, i).integer);
    return out;
  }
  // Whether the rows' keys are in order by the script's comparison.
  bool Ordered(const ValueCell &a, uint32_t columns, uint32_t column, bool ascending) {
    // Compares each row with the one before it, so a single row counts as ordered. With 2 columns
    // and column 1, row 2 compares element 3 with element 5.
    for (uint32_t row = 1; row < Of(a)->count / columns; ++row) {
      const ValueCell &before = Cell(a, (row - 1) * columns + column), &after = Cell(a, row * columns + column);
      // "<=" and ">=" let equal neighbours pass. A comparison that fails with an error also gives
      // 0 and so counts as out of order.
      if (!CompareArrayCells(bds(), ascending ? KW_OP_LE : KW_OP_GE, &before, &after, 0)) return false;
    }
    return true;
  }
  std::string ResultText(const ExprCell &r) { return Show(r.v); }
  void FreeResult(ExprCell *r) {
    // An array result goes through FreeMyArray, which takes the array itself. Other results are
    // cleared as expression cells.
    if (r->v.flags & VAL_ARRAY) FreeMyArray(bds(), &r->v.text, 1);
    else ClearValueCell(bds(), &r->v, 0, CELL_EXPR);
  }
};

// ---- Arrayize and ArrayFromStr

TEST_F(ArrayFunctionsTest, ArrayizeSplitsAtTheDelimiter) {
  // ShowAll puts one space between elements, so "a b " means three elements, the last one empty,
  // and " " means two empty ones. An empty or null delimiter splits at the tab.
  struct Case {
    const char *text, *delimiter, *elements;
  } cases[] = {
      {"a,b,", ",", "a b "},
      {"one", ",", "one"},
      {",", ",", " "},
      {"x\ty", "", "x y"},
      {"x\ty", nullptr, "x y"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ExprCell r = NewResult();
    FnArrayize(bds(), &r, c.text, c.delimiter);
    ASSERT_EQ(bds()->error.err, 0);
    ASSERT_NE(Of(r.v), nullptr);
    EXPECT_EQ(Of(r.v)->ndims, 1);
    EXPECT_EQ(ShowAll(r.v), c.elements);
    // Compares the whole flag word, so an extra bit beside VAL_STRING fails, which ShowAll would
    // not reveal.
    for (uint32_t i = 0; i < Of(r.v)->count; ++i) EXPECT_EQ(Cell(r.v, i).flags, uint32_t(VAL_STRING));
    FreeResult(&r);
  }
  EXPECT_EQ(ExtraBlocks(), 0);
}

TEST_F(ArrayFunctionsTest, ArrayizeEdges) {
  ExprCell r = NewResult();
  FnArrayize(bds(), &r, "", ",");
  ASSERT_NE(Of(r.v), nullptr);
  EXPECT_EQ(Of(r.v)->ndims, 0) << "an empty text has no items";
  FreeResult(&r);

  r = NewResult();
  // A delimiter of two characters is refused with 1705 rather than cut to its first one.
  FnArrayize(bds(), &r, "a,,b", ",,");
  EXPECT_EQ(bds()->error.err, 1705);
  EXPECT_EQ(r.v.flags, uint32_t(VAL_INT));
  // The error number stays in the instance until it is cleared, and the later checks count on
  // starting from 0.
  bds()->error.err = 0;

  r = NewResult();
  // The hexadecimal escape takes as many hex digits as follow it. It ends at the bar, so the first
  // item is one character.
  FnArrayizeW(bds(), &r, L"\x4e2d|b", L"|");
  ASSERT_NE(Of(r.v), nullptr);
  ASSERT_EQ(Of(r.v)->count, 2u);
  EXPECT_EQ(Cell(r.v, 0).flags, uint32_t(VAL_UNICODE));
  EXPECT_STREQ(inst_.Wide(Cell(r.v, 0).wide), L"\x4e2d");
  EXPECT_STREQ(inst_.Wide(Cell(r.v, 1).wide), L"b");
  FreeResult(&r);
  EXPECT_EQ(ExtraBlocks(), 0);
}

TEST_F(ArrayFunctionsTest, ArrayizeHeapFailureLeavesNoArray) {
  inst_.QuietLog("arrayize");
  ExprCell r = NewResult();
  // The result cell is prepared before the heap is filled, so that the allocation that fails is
  // one made by FnArrayize. The fill is released before the checks.
  inst_.FillHeap();
  FnArrayize(bds(), &r, "a,b", ",");
  inst_.ReleaseFill();
  EXPECT_EQ(bds()->error.err, 3096);
  EXPECT_EQ(r.v.flags, uint32_t(VAL_INT)) << "the half-filled array is given up";
  bds()->error.err = 0;
}

TEST_F(ArrayFunctionsTest, ArrayFromStrMakesOneElementACharacter) {
  ExprCell r = NewResult();
  FnArrayFromStr(bds(), &r, "abc");
  EXPECT_EQ(ShowAll(r.v), "a b c");
  FreeResult(&r);
  r = NewResult();
  FnArrayFromStr(bds(), &r, "");
  EXPECT_EQ(Of(r.v)->ndims, 0);
  FreeResult(&r);
  r = NewResult();
  FnArrayFromStrW(bds(), &r, L"xy");
  EXPECT_EQ(ShowAll(r.v), "w:x w:y");
  FreeResult(&r);
  EXPECT_EQ(ExtraBlocks(), 0);
}

// ---- ArrayToStr

TEST_F(ArrayFunctionsTest, ArrayToStrJoinsTheTexts) {
  // The type of the first element decides the type of the result: an integer in front gives wide
  // text, even though the text after it is ANSI.
  ValueCell wide_first = Row({Int(1), Text("x")});
  ExprCell arg = Temp(wide_first);
  ExprCell r = NewResult();
  FnArrayToStr(bds(), &r, &arg);
  ASSERT_EQ(r.v.flags, uint32_t(VAL_UNICODE)) << "a first element without ANSI text makes wide text";
  EXPECT_STREQ(inst_.Wide(r.v.wide), L"1x");
  FreeResult(&r);
  DropAll(&wide_first);

  // Starts with ANSI text, so the integer and the wide text are converted to it: "a", "-2",
  // nothing for the empty element, "w".
  ValueCell ansi_first = Row({Text("a"), Int(-2), ValueCell{}, Wide(L"w")});
  arg = Temp(ansi_first);
  r = NewResult();
  FnArrayToStr(bds(), &r, &arg);
  ASSERT_EQ(r.v.flags, uint32_t(VAL_STRING));
  EXPECT_STREQ(inst_.Text(r.v.text), "a-2w") << "empty elements are skipped";
  EXPECT_EQ(Cell(ansi_first, 1).flags, uint32_t(VAL_INT)) << "elements are not changed";
  FreeResult(&r);
  DropAll(&ansi_first);
  // DropAll has freed the arrays with their element texts, so a block still in use here would be a
  // text made for the joining.
  EXPECT_EQ(ExtraBlocks(), 0) << "conversion texts are freed";
}

TEST_F(ArrayFunctionsTest, ArrayToStrLongTextGrowsTheBuffer) {
  ValueCell a = NewArray({30});
  // 30 elements of 3000 characters make the 90000 expected below.
  std::string chunk(3000, 'q');
  for (uint32_t i = 0; i < 30; ++i) Put(a, i, Text(chunk.c_str()));
  ExprCell arg = Temp(a);
  ExprCell r = NewResult();
  FnArrayToStr(bds(), &r, &arg);
  ASSERT_EQ(bds()->error.err, 0);
  EXPECT_EQ(strlen(inst_.Text(r.v.text)), 90000u);
  FreeResult(&r);
  DropAll(&a);
}

TEST_F(ArrayFunctionsTest, ArrayToStrErrors) {
  // A size of 0 gives an array without dimensions, a different error from a value that is no
  // array. The case table copies these cells without taking references, so each array is dropped
  // once, after the loop.
  ValueCell two = NewArray({2, 2}), none = NewArray({0});
  struct Case {
    const char *what;
    ValueCell cell;
    uint16_t err;
  } cases[] = {
      {"not an array", Int(3), 1641},
      {"two dimensions", two, 1805},
      {"no dimensions", none, 1710},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bds()->error.err = 0;
    ExprCell arg = Temp(c.cell), r = NewResult();
    FnArrayToStr(bds(), &r, &arg);
    EXPECT_EQ(bds()->error.err, c.err);
    EXPECT_EQ(r.v.flags, uint32_t(VAL_INT));
  }
  bds()->error.err = 0;
  DropAll(&two);
  DropAll(&none);
}

// ---- ArraySwapElements

TEST_F(ArrayFunctionsTest, SwapUsesTheLinearIndexOnly) {
  ValueCell a = NewArray({3, 4});
  // Each element holds its own linear index, so a swap shows which two elements were touched.
  for (uint32_t i = 0; i < 12; ++i) Put(a, i, Int(int32_t(i)));
  int var = Hold(a);
  ExprCell arg = ArgOf(var);
  // In a 3 by 4 array (0, 5) is 0 * 4 + 5 = 5 and (2, 3) is 2 * 4 + 3 = 11. A subscript past its
  // own dimension is accepted as long as the linear index stays inside the array.
  EXPECT_EQ(FnArraySwapElements(bds(), &arg, 0, 5, 0, 0, 0, 2, 3, 0, 0, 0), 1) << "(0, 5) is element 5";
  EXPECT_EQ(Cell(a, 5).integer, 11);
  EXPECT_EQ(Cell(a, 11).integer, 5);
  // (3, 0) is element 12, the first one past the end.
  EXPECT_EQ(FnArraySwapElements(bds(), &arg, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(bds()->error.err, 1636);
  bds()->error.err = 0;
  EXPECT_EQ(FnArraySwapElements(bds(), &arg, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(bds()->error.err, 1636);
  bds()->error.err = 0;
  ExprCell number = Temp(Int(1));
  EXPECT_EQ(FnArraySwapElements(bds(), &number, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  // A value that is no array gives 1710 here, whereas ArrayToStr, ArraySearch and ArraySort give
  // 1641 for it.
  EXPECT_EQ(bds()->error.err, 1710);
  bds()->error.err = 0;
  Release(var);
}

// ---- ArrayLocate

TEST_F(ArrayFunctionsTest, LocateFindsTheSubscriptsOfAMatch) {
  // Elements 0, 2 and 3 stay empty, and the search passes over them without an error. The matches
  // are (0, 1) and (1, 1); "ABC" at (1, 2) differs in case and is no match.
  ValueCell a = NewArray({2, 3});
  Put(a, 1, Text("abc"));
  Put(a, 4, Text("abc"));
  Put(a, 5, Text("ABC"));
  ExprCell arg = Temp(a);
  ValueCell sought = Text("abc");
  ExprCell value = Temp(sought);
  struct Case {
    const char *what;
    int32_t s1, s2;
    // Counts the array and the value too: 2 means no start subscripts, 3 one, 4 two. With 3 and s1
    // = 1 the search starts at (1, 0) and finds (1, 1). A start of (1, 3) is element 6, just past
    // the end, and gives -1 for each dimension instead of an error.
    int given;
    const char *found;
  } cases[] = {
      {"from the start", 0, 0, 2, "#0 #1"},
      {"from a row", 1, 0, 3, "#1 #1"},
      {"from past the last match", 1, 2, 4, "#-1 #-1"},
      {"one past the last element", 1, 3, 4, "#-1 #-1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExprCell r = NewResult();
    FnArrayLocate(bds(), &r, &arg, &value, c.s1, c.s2, 0, 0, 0, c.given);
    ASSERT_EQ(bds()->error.err, 0);
    EXPECT_EQ(ShowAll(r.v), c.found);
    FreeResult(&r);
  }
  Free(&sought);
  DropAll(&a);
}

TEST_F(ArrayFunctionsTest, LocateErrors) {
  ValueCell a = IntRow({1, 2, 3});
  ExprCell arg = Temp(a);
  ExprCell one = Temp(Int(1));
  ExprCell r = NewResult();
  FnArrayLocate(bds(), &r, &arg, &one, 5, 0, 0, 0, 0, 3);
  EXPECT_EQ(bds()->error.err, 1636) << "two past the end";
  bds()->error.err = 0;
  // A count of 4 means two start subscripts, one more than this array has dimensions.
  FnArrayLocate(bds(), &r, &arg, &one, 0, 0, 0, 0, 0, 4);
  EXPECT_EQ(bds()->error.err, 1805) << "more subscripts than dimensions";
  bds()->error.err = 0;
  ExprCell array_value = Temp(a);
  // An array cannot be the value sought: 1632.
  FnArrayLocate(bds(), &r, &arg, &array_value, 0, 0, 0, 0, 0, 2);
  EXPECT_EQ(bds()->error.err, 1632);
  bds()->error.err = 0;
  // The three failures left the cell as an integer, so it can serve the next call as it is.
  EXPECT_EQ(r.v.flags, uint32_t(VAL_INT));

  // A message already pending is put back after a search that succeeds.
  bds()->error.err = 1234;
  FnArrayLocate(bds(), &r, &arg, &one, 0, 0, 0, 0, 0, 2);
  EXPECT_EQ(bds()->error.err, 1234);
  EXPECT_EQ(ShowAll(r.v), "#0");
  bds()->error.err = 0;
  FreeResult(&r);
  DropAll(&a);
}

// ---- ArraySearch

TEST_F(ArrayFunctionsTest, SearchLinearAndBinary) {
  // Column 0 holds the row number and column 1 the key. The keys ascend, which the binary cases
  // depend on.
  ValueCell a = NewArray({4, 2});
  const char *keys[] = {"apple", "banana", "cherry", "date"};
  for (uint32_t row = 0; row < 4; ++row) {
    Put(a, row * 2, Int(int32_t(row)));
    Put(a, row * 2 + 1, Text(keys[row]));
  }
  ExprCell arg = Temp(a);
  ValueCell cherry = Text("CHERRY"), lower = Text("cherry");
  ExprCell upper_v = Temp(cherry), lower_v = Temp(lower);
  struct Case {
    const char *what;
    ExprCell *value;
    // Options add up: 1 searches by halving, 2 ignores case, 3 does both. A start and end of -1
    // take in all rows, and both given bounds belong to the range: 3 to 3 misses row 2, 1 to 2
    // finds it.
    int32_t options, start, end, row;
  } cases[] = {
      {"linear, case counts", &upper_v, 0, -1, -1, -1},
      {"linear, ignore case", &upper_v, 2, -1, -1, 2},
      {"binary", &lower_v, 1, -1, -1, 2},
      {"binary, ignore case", &upper_v, 3, -1, -1, 2},
      {"linear before the range", &lower_v, 0, 3, 3, -1},
      {"binary within the range", &lower_v, 1, 1, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FnArraySearch(bds(), &arg, c.value, c.options, 1, c.start, c.end), c.row);
    // A value that is not found gives -1 without an error.
    EXPECT_EQ(bds()->error.err, 0);
  }
  ExprCell two = Temp(Int(2));
  EXPECT_EQ(FnArraySearch(bds(), &arg, &two, 0, 0, -1, -1), 2) << "column 0";
  Free(&cherry);
  Free(&lower);
  DropAll(&a);
  EXPECT_EQ(ExtraBlocks(), 0);
}

TEST_F(ArrayFunctionsTest, BinarySearchOnUnsortedRowsMayMiss) {
  // Halving meets 8 at row 2, goes right for 9 and leaves row 0 behind, while the linear search
  // finds it there.
  ValueCell a = IntRow({9, 1, 8, 2, 7});
  ExprCell arg = Temp(a), nine = Temp(Int(9));
  EXPECT_EQ(FnArraySearch(bds(), &arg, &nine, 0, -1, -1, -1), 0);
  EXPECT_EQ(FnArraySearch(bds(), &arg, &nine, 1, -1, -1, -1), -1);
  EXPECT_EQ(bds()->error.err, 0);
  DropAll(&a);
}

TEST_F(ArrayFunctionsTest, SearchErrors) {
  ValueCell one = IntRow({1, 2, 3}), two = NewArray({2, 2}), three = NewArray({2, 2, 2});
  // Column 0 of the second row stays empty, so the binary case meets an element it cannot compare
  // and gives 1640.
  Put(two, 0, Int(1));
  struct Case {
    const char *what;
    ValueCell array;
    int32_t options, column, start, end;
    uint16_t err;
  } cases[] = {
      {"three dimensions", three, 0, 0, -1, -1, 1805},
      {"unknown option", one, 4, 0, -1, -1, 1836},
      {"column of a row", one, 0, 1, -1, -1, 1834},
      {"column past the columns", two, 0, 2, -1, -1, 1834},
      {"start past the rows", one, 0, 0, 3, -1, 1835},
      {"end past the rows", one, 0, 0, 0, 3, 1835},
      {"end before start", one, 0, 0, 2, 1, 1835},
      {"binary over an empty element", two, 1, 0, -1, -1, 1640},
      {"not an array", Int(1), 0, 0, -1, -1, 1641},
  };
  ExprCell value = Temp(Int(5));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bds()->error.err = 0;
    ExprCell arg = Temp(c.array);
    // -1 is also the answer for a value not found, so the error number is what tells the two
    // apart.
    EXPECT_EQ(FnArraySearch(bds(), &arg, &value, c.options, c.column, c.start, c.end), -1);
    EXPECT_EQ(bds()->error.err, c.err);
  }
  bds()->error.err = 0;
  DropAll(&one);
  DropAll(&two);
  DropAll(&three);
}

// ---- ArraySort

TEST_F(ArrayFunctionsTest, SortOrdersOfInput) {
  // Unordered, sorted, reversed, all equal, two alternating keys, a single row and a pair already
  // in order.
  const std::vector<int32_t> inputs[] = {
      {5, 3, 9, 1, 7}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {4, 4, 4, 4}, {2, 1, 2, 1, 2, 1, 2}, {42}, {-1, 0},
  };
  for (const auto &input : inputs) {
    for (int32_t order : {kSortAscending, kSortDescending}) {
      SCOPED_TRACE(testing::PrintToString(input) + " order " + std::to_string(order));
      ValueCell a = IntRow(input);
      ExprCell arg = Temp(a);
      EXPECT_EQ(FnArraySort(bds(), &arg, order, -1, -1, -1), 1);
      EXPECT_EQ(bds()->error.err, 0);
      std::vector<int32_t> expected = input;
      // Equal integers cannot be told apart, so the library sort can supply the expected values
      // whatever order it leaves ties in.
      std::sort(expected.begin(), expected.end());
      if (order == kSortDescending) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(Ints(a), expected);
      DropAll(&a);
    }
  }
}

TEST_F(ArrayFunctionsTest, SortMixedTypesByScriptComparison) {
  // By number the order is -4, 0.5, 2.5, "3", 10, "100". Compared as text, "3" would come after
  // "100", so the last element shows that numeric texts count as numbers.
  ValueCell a = Row({Int(10), Float(2.5), Text("3"), Int(-4), Text("100"), Float(0.5)});
  ExprCell arg = Temp(a);
  ASSERT_EQ(FnArraySort(bds(), &arg, kSortAscending, -1, -1, -1), 1);
  EXPECT_TRUE(Ordered(a, 1, 0, true)) << ShowAll(a);
  EXPECT_EQ(Show(Cell(a, 0)), "#-4");
  EXPECT_EQ(Show(Cell(a, 5)), "100");
  // The array is still alive here, so its own storage does not enter the count, only the texts do.
  EXPECT_EQ(ExtraBlocks(), 2) << "only the two texts remain: comparison texts are freed";
  DropAll(&a);

  ValueCell words = Row({Text("pear"), Text("Apple"), Text("fig")});
  arg = Temp(words);
  ASSERT_EQ(FnArraySort(bds(), &arg, kSortDescending, 0, -1, -1), 1);
  EXPECT_TRUE(Ordered(words, 1, 0, false)) << ShowAll(words);
  DropAll(&words);
}

TEST_F(ArrayFunctionsTest, SortMovesWholeRowsWithinTheRange) {
  ValueCell a = NewArray({5, 2});
  const int32_t keys[] = {50, 40, 30, 20, 10};
  for (uint32_t row = 0; row < 5; ++row) {
    Put(a, row * 2, Int(int32_t(row)));
    Put(a, row * 2 + 1, Int(keys[row]));
  }
  int var = Hold(a);
  ExprCell arg = ArgOf(var);
  // Sorts rows 1 to 3 by column 1. The keys 40, 30, 20 become 20, 30, 40 and bring their row
  // numbers 3, 2, 1 along, while rows 0 and 4 stay in place.
  ASSERT_EQ(FnArraySort(bds(), &arg, kSortAscending, 1, 1, 3), 1);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{0, 50, 3, 20, 2, 30, 1, 40, 4, 10}));
  Release(var);
}

TEST_F(ArrayFunctionsTest, SortErrors) {
  // The elements of the 2 by 2 array are all empty, yet its case gives 1830 and not 1640: the
  // column is checked before elements are compared. In the last array the middle element is left
  // empty.
  ValueCell one = IntRow({3, 1, 2}), two = NewArray({2, 2}), holes = NewArray({3});
  Put(holes, 0, Int(2));
  Put(holes, 2, Int(1));
  struct Case {
    const char *what;
    ValueCell array;
    int32_t order, column, start, end;
    uint16_t err;
  } cases[] = {
      {"order 1", one, 1, -1, -1, -1, 1832},
      {"column of a row", one, 0, 1, -1, -1, 1830},
      {"column past the columns", two, 0, 2, -1, -1, 1830},
      {"start past the rows", one, 0, 0, 3, -1, 1831},
      {"end before start", one, 0, 0, 2, 0, 1831},
      {"an empty element", holes, 0, 0, -1, -1, 1640},
      {"not an array", Int(4), 0, -1, -1, -1, 1641},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bds()->error.err = 0;
    ExprCell arg = Temp(c.array);
    EXPECT_EQ(FnArraySort(bds(), &arg, c.order, c.column, c.start, c.end), 0);
    EXPECT_EQ(bds()->error.err, c.err);
  }
  bds()->error.err = 0;
  DropAll(&one);
  DropAll(&two);
  DropAll(&holes);
}

// Equal keys leave one part of a partition nearly empty at every level:
// the sort still ends sorted, in both orders.
TEST_F(ArrayFunctionsTest, SortRowsOfFewKeys) {
  const int32_t kRows = 4000;
  const int32_t kinds[] = {1, 3};  // all equal; three keys
  for (int32_t distinct : kinds) {
    for (int32_t order : {kSortAscending, kSortDescending}) {
      SCOPED_TRACE(std::to_string(distinct) + " keys, order " + std::to_string(order));
      std::vector<int32_t> input(kRows);
      // With 1 key the remainder is 0 for all rows; with 3 the keys run 0, 1, 2, 0, 1, 2.
      for (int32_t i = 0; i < kRows; ++i) input[i] = i % distinct;
      ValueCell a = IntRow(input);
      ExprCell arg = Temp(a);
      ASSERT_EQ(FnArraySort(bds(), &arg, order, -1, -1, -1), 1);
      std::sort(input.begin(), input.end());
      if (order == kSortDescending) std::reverse(input.begin(), input.end());
      EXPECT_EQ(Ints(a), input);
      DropAll(&a);
    }
  }
}

// The rows' order is the one the middle-pivot scheme with "<=" and ">="
// gives, taken literally below (left part by recursion, right part by
// iteration), also for long runs of one key and for keys that compare
// equal in different forms (1, 1.0, "1"): random rows of few keys, both
// orders, whole arrays and ranges.
TEST_F(ArrayFunctionsTest, SortGivesThePlainSchemeOrder) {
  // The seed is fixed and the generator's sequence is set by the standard, so a round that fails
  // comes back the same on the next run.
  std::mt19937 random(34);
  // Gives 0 to n - 1, so n must be at least 1; the callers add 1 where a range may be empty.
  auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
  for (int round = 0; round < 300; ++round) {
    // The first 20 rounds go up to 2000 rows, the others up to 160. At most 3 distinct keys keep
    // ties frequent and stay within the three texts below.
    const int32_t rows = 1 + pick(round < 20 ? 2000 : 160), distinct = 1 + pick(3), form = pick(4);
    const int32_t order = pick(2) ? kSortAscending : kSortDescending;
    SCOPED_TRACE("round " + std::to_string(round));
    ValueCell a = NewArray({rows, 2});
    std::vector<ValueCell> key_of(static_cast<size_t>(rows));
    const char *texts[] = {"b", "a", "B"};
    // The run from run_from up to, but not including, run_to gets key 0. With 10 rows and run_from
    // 7, run_to is 7 to 10, so the run may be empty.
    int32_t run_from = pick(rows), run_to = run_from + pick(rows - run_from + 1);
    for (int32_t row = 0; row < rows; ++row) {
      int32_t k = row >= run_from && row < run_to ? 0 : pick(distinct);
      ValueCell key = form == 0   ? Int(k)
                      : form == 1 ? Text(texts[k])
                      : form == 2 ? (pick(2) ? Int(k) : Float(k))
                                  : (pick(2) ? Int(k) : Text(std::to_string(k).c_str()));
      Put(a, uint32_t(row) * 2, key);
      // The second column keeps the original row number, which tells rows with equal keys apart
      // after the sort.
      Put(a, uint32_t(row) * 2 + 1, Int(row));
      // A copy of the cell that shares its text with the array element. It may not be freed on its
      // own and is valid until DropAll.
      key_of[size_t(row)] = Cell(a, uint32_t(row) * 2);
    }
    // Two times in three the range ends at the last row, otherwise somewhere from start on.
    // Setting start to 0 afterwards can only widen it, so start stays at or before end.
    int32_t start = pick(rows), end = pick(3) ? rows - 1 : start + pick(rows - start);
    if (pick(2)) start = 0;

    std::vector<int32_t> ids(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) ids[size_t(i)] = i;
    // The scan from the left passes rows that satisfy keep against the pivot, the scan from the
    // right those that satisfy other. Descending order exchanges the two operators.
    const int keep = order == kSortAscending ? KW_OP_LE : KW_OP_GE, other = keep == KW_OP_LE ? KW_OP_GE : KW_OP_LE;
    auto holds = [&](int op, int32_t at, const ValueCell &pivot) {
      return CompareArrayCells(bds(), op, &key_of[size_t(ids[size_t(at)])], &pivot, 0) != 0;
    };
    std::function<void(int32_t, int32_t)> quick = [&](int32_t lo, int32_t hi) {
      while (lo < hi) {
        // The middle row moves to the end and serves as the pivot from there.
        std::swap(ids[size_t((lo + hi) / 2)], ids[size_t(hi)]);
        const ValueCell pivot = key_of[size_t(ids[size_t(hi)])];
        int32_t x = lo, j = hi;
        // Both scans pass keys equal to the pivot. With 4, 4, 4, 4 x runs up to hi at once, the
        // left part is the first three rows and the right part is empty.
        while (j > x) {
          while (x < j && holds(keep, x, pivot)) ++x;
          while (j > x && holds(other, j, pivot)) --j;
          if (j <= x) break;
          std::swap(ids[size_t(x)], ids[size_t(j)]);
          // j stays where it is: the row just moved there failed keep, so the next scan from the
          // right passes it.
          ++x;
        }
        // Puts the pivot between the two parts. This swap also reorders ties, so it belongs to the
        // order being compared.
        if (x != hi) std::swap(ids[size_t(x)], ids[size_t(hi)]);
        quick(lo, x - 1);
        lo = x + 1;
      }
    };
    quick(start, end);
    // A failed comparison gives 0 like a false one, so the reference order means something only
    // when no error is set.
    ASSERT_EQ(bds()->error.err, 0);

    ExprCell arg = Temp(a);
    ASSERT_EQ(FnArraySort(bds(), &arg, order, 0, start, end), 1);
    std::vector<int32_t> got;
    for (int32_t row = 0; row < rows; ++row) got.push_back(Cell(a, uint32_t(row) * 2 + 1).integer);
    // Equal row numbers prove more than sorted keys: ties must lie in the same order, and rows
    // outside the range must not have moved.
    EXPECT_EQ(got, ids);
    DropAll(&a);
  }
}

TEST_F(ArrayFunctionsTest, SortHundredThousandRowsInReverse) {
  const int32_t kRows = 100000;
  std::vector<int32_t> input(kRows);
  // The keys run from 100000 down to 1, so the sort has to turn the whole array round.
  for (int32_t i = 0; i < kRows; ++i) input[i] = kRows - i;
  ValueCell a = IntRow(input);
  ExprCell arg = Temp(a);
  ASSERT_EQ(FnArraySort(bds(), &arg, kSortAscending, -1, -1, -1), 1);
  std::sort(input.begin(), input.end());
  EXPECT_EQ(Ints(a), input);
  DropAll(&a);
}

// ---- comparison of elements

TEST_F(ArrayFunctionsTest, CompareCellsAsTheScriptDoes) {
  ValueCell ten = Int(10), nine_text = Text("9"), abc = Text("abc"), ABC = Text("ABC"), empty{};
  // As text "10" comes before "9", so the answer 1 shows a comparison by number.
  EXPECT_EQ(CompareArrayCells(bds(), KW_OP_GT, &ten, &nine_text, 0), 1) << "numeric text compares as a number";
  EXPECT_EQ(CompareArrayCells(bds(), KW_OP_EQ, &abc, &ABC, 0), 0);
  // The last argument set to 1 ignores case.
  EXPECT_EQ(CompareArrayCells(bds(), KW_OP_EQ, &abc, &ABC, 1), 1);
  EXPECT_EQ(CompareArrayCells(bds(), KW_OP_LE, &ten, &ten, 0), 1);
  EXPECT_EQ(bds()->error.err, 0);
  // An empty cell gives 0 and sets 1640. The answer alone does not tell false from failed, so
  // callers have to look at the error number.
  EXPECT_EQ(CompareArrayCells(bds(), KW_OP_LT, &empty, &ten, 0), 0);
  EXPECT_EQ(bds()->error.err, 1640);
  bds()->error.err = 0;
  EXPECT_EQ(ten.flags, uint32_t(VAL_INT)) << "the cells are not changed";
  Free(&nine_text);
  Free(&abc);
  Free(&ABC);
  EXPECT_EQ(ExtraBlocks(), 0);
}

// ---- services of the tokenizer and the variable code

TEST_F(ArrayFunctionsTest, SubscriptThenDot) {
  // White space before the bracket is skipped, inner brackets are matched, and a bracket in quotes
  // does not count. Inside single quotes a backtick opens nothing. The dot must follow the closing
  // bracket directly, and an open bracket or quote gives 0.
  const struct {
    const char *text;
    int answer;
  } cases[] = {
      {"[1].name", 1},
      {"  \t[a[b[2]], \"]\"].x", 1},
      {"['a]`'].x", 1},
      {"[1] .name", 0},
      {"[1]", 0},
      {"x[1].name", 0},
      {"[1.name", 0},
      {"[\"].x", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(IsSubscriptThenDot(c.text), c.answer) << c.text;
}

TEST_F(ArrayFunctionsTest, ElementTextBySubscripts) {
  // In 2 by 3, elements 0, 2, 4 and 5 are (0, 0), (0, 2), (1, 1) and (1, 2). Element (0, 1) stays
  // empty.
  ValueCell a = NewArray({2, 3});
  Put(a, 0, Text("zero"));
  Put(a, 4, Int(-17));
  Put(a, 5, Float(2.5));
  Put(a, 2, Wide(L"wide only"));
  int var = Hold(a);
  char float_text[kFloatTextSize];
  // The expected text comes from the number formatter itself, so the case does not fix how a float
  // is written.
  FloatToStr(bds(), 2.5, float_text);
  struct Case {
    const char *subscripts;
    // 1 means that the subscripts name an element, even one that is empty or has wide text alone
    // and so gives "". Wrong counts, ranges or syntax give 0.
    int answer;
    const char *text;
  } cases[] = {
      {"0,0", 1, "zero"},       {" 1 , 1 ", 1, "-17"}, {"1,2", 1, float_text}, {"0,1", 1, ""},
      {"0,2", 1, ""},           {"2,0", 0, ""},        {"0,-1", 0, ""},        {"0", 0, ""},
      {"0,0,0", 0, ""},         {"0,", 0, ""},         {"a,0", 0, ""},         {"0,0 x", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.subscripts);
    // The filler shows that a refused call empties the buffer too, instead of leaving it as it
    // was.
    char out[64] = "unchanged";
    EXPECT_EQ(ArrayElementText(bds(), var, c.subscripts, out, sizeof out), c.answer);
    EXPECT_STREQ(out, c.text);
  }
  // Room for two characters and the terminator: the text is cut, and the answer is still 1.
  char small[3];
  EXPECT_EQ(ArrayElementText(bds(), var, "0,0", small, sizeof small), 1);
  EXPECT_STREQ(small, "ze") << "cut to the buffer";
  // A variable that holds no array gives 0, even with a subscript that is well formed.
  int number = PutVar(Int(5));
  char out[8];
  EXPECT_EQ(ArrayElementText(bds(), number, "0", out, sizeof out), 0);
  Release(number);
  Release(var);
  EXPECT_EQ(ExtraBlocks(), 0);
}

}  // namespace
