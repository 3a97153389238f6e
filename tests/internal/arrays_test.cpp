// Arrays: creation and its limits, references counted in the header (past
// the 255 a lock count holds), release and the holders it empties,
// reshaping in place behind a header that never moves, filling, ArrInfo,
// and the variable an argument came from receiving its array.
#include "tests/internal/array_cells.h"
#include <oleauto.h>
#include "engine/core/var_segments.h"

namespace {

// The fixture adds nothing of its own; the cells, variables and counters come from ArrayCellsTest.
// The error code in bds() stays set between calls, so tests put it back to 0 after an expected
// failure before they check the next one.
class ArraysTest : public ArrayCellsTest {};

// ---- CreateMyArray

struct CreateCase {
  const char *what;
  // Five sizes are passed whatever nsizes says, so a case can plant a bad value past nsizes and
  // show that it is not read.
  int32_t d[5];
  int nsizes;
  // 1 means an array with dimensions, 0 an array without any, -1 a refusal. For -1 the loop stops
  // early, so ndims and count are not compared.
  int answer;
  uint16_t err;
  uint8_t ndims;
  // Product of the sizes in use, for example 2 * 3 * 4 = 24.
  uint32_t count;
};

TEST_F(ArraysTest, CreateChecksSizesAndCountsElements) {
  // In the last case 65536 * 65536 is 2^32, which wraps to 0 in a 32-bit count and would look like
  // a tiny array; the limit therefore has to be tested on the unwrapped product.
  const CreateCase cases[] = {
      {"one dimension", {7}, 1, 1, 0, 1, 7},
      {"three dimensions", {2, 3, 4}, 3, 1, 0, 3, 24},
      {"five dimensions", {1, 2, 1, 2, 3}, 5, 1, 0, 5, 12},
      {"sizes past nsizes are ignored", {4, 5, -9}, 1, 1, 0, 1, 4},
      {"0 first: no dimensions", {0, 2}, 2, 0, 0, 0, 0},
      {"0 followed by a size", {3, 0, 2}, 3, -1, 1630, 0, 0},
      {"negative size", {-1}, 1, -1, 1628, 0, 0},
      {"negative later size", {2, -1}, 2, -1, 1628, 0, 0},
      {"too large (100000 x 1000)", {100000, 1000}, 2, -1, 1644, 0, 0},
      {"too large by the float product, not the wrapped count", {65536, 65536}, 2, -1, 1644, 0, 0},
  };
  for (const CreateCase &c : cases) {
    SCOPED_TRACE(c.what);
    bds()->error.err = 0;
    ValueCell out{};
    // A marker: if creation wrote more of the cell than its flags and its array reference, 77
    // would be gone.
    out.integer = 77;
    int answer = CreateMyArray(bds(), &out, c.d[0], c.d[1], c.d[2], c.d[3], c.d[4], 9, c.nsizes);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(bds()->error.err, c.err);
    // Only a negative answer skips the rest. An answer of 0 still made a header with no elements,
    // which has to be checked and freed like the others.
    if (answer < 0) {
      EXPECT_EQ(out.flags, 0u) << "a refused array leaves out alone";
      continue;
    }
    EXPECT_EQ(out.flags, uint32_t(VAL_ARRAY));
    EXPECT_EQ(out.integer, 77) << "nothing else in out is touched";
    MyArray *a = Of(out);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ndims, c.ndims);
    EXPECT_EQ(a->count, c.count);
    EXPECT_EQ(a->bytes, c.count * sizeof(ValueCell));
    EXPECT_EQ(a->tag, 9);
    EXPECT_EQ(a->refs, 1u);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(a->cells), reinterpret_cast<uint8_t *>(a) + sizeof(MyArray))
        << "elements follow the header";
    for (uint32_t i = 0; i < a->count; ++i) EXPECT_EQ(a->cells[i].flags, 0u);
    // The reference is passed by address because the call sets it to 0 once the array is gone.
    FreeMyArray(bds(), &out.text, 1);
  }
}

// A first size of 0 gives ndims 0, yet dims[1] still holds the 2 that was passed, so ndims, not
// dims, tells which sizes count. Destroying such an array answers 0, the same as a refusal; only
// the lookup afterwards shows that it is gone.
TEST_F(ArraysTest, ArrayWithoutDimensionsKeepsTheSizesAsGiven) {
  ValueCell a = NewArray({0, 2});
  EXPECT_EQ(Of(a)->ndims, 0);
  EXPECT_EQ(Of(a)->dims[1], 2u);
  EXPECT_EQ(FreeMyArray(bds(), &a.text, 0), 0) << "destroying an array without dimensions answers 0";
  EXPECT_EQ(Of(a), nullptr);
}

TEST_F(ArraysTest, ElementIndexIsRowMajor) {
  ValueCell a = NewArray({2, 3, 4});
  const uint32_t subs[5] = {1, 2, 3};
  // For sizes 2, 3, 4 one step in the first subscript skips 3 * 4 = 12 elements and one in the
  // second skips 4, so (1,2,3) is 12 + 8 + 3 = 23.
  EXPECT_EQ(ArrayElementIndex(bds(), Of(a), subs), 1u * 12 + 2 * 4 + 3);
  const uint32_t past[5] = {0, 5, 0};  // no bounds check of single subscripts
  // Subscript 5 is outside the second dimension's 0 to 2, but 5 * 4 = 20 is simply calculated;
  // callers have to check single subscripts themselves.
  EXPECT_EQ(ArrayElementIndex(bds(), Of(a), past), 20u);
  DropAll(&a);
}

// ---- references

TEST_F(ArraysTest, TwoVariablesShareAnArrayUntilTheLastLetsGo) {
  ValueCell a = NewArray({3});
  Put(a, 0, Text("kept while shared"));
  // Creation leaves refs at 1 and each Hold adds one, so refs is the number of holding variables
  // plus 1. The array dies when the last variable lets go, although the creation reference was not
  // given back separately.
  int first = Hold(a);
  EXPECT_EQ(Of(a)->refs, 2u);
  int second = Hold(a);
  EXPECT_EQ(Of(a)->refs, 3u);
  Release(first);
  ASSERT_NE(Of(a), nullptr);
  EXPECT_EQ(Of(a)->refs, 2u);
  EXPECT_EQ(Show(Cell(a, 0)), "kept while shared");
  Release(second);
  EXPECT_EQ(Of(a), nullptr) << "the last variable's release destroys it";
  EXPECT_EQ(ExtraBlocks(), 0) << "the element's text is freed with the array";
}

TEST_F(ArraysTest, ThreeHundredHoldersPassTheLockCountLimit) {
  ValueCell a = NewArray({2});
  Put(a, 1, Text("whole"));
  int holders[300];
  for (int &h : holders) h = Hold(a);
  // 300 holders plus the reference from creation. A count kept in eight bits would have wrapped
  // long before this.
  EXPECT_EQ(Of(a)->refs, 301u);
  for (int i = 0; i < 299; ++i) Release(holders[i]);
  ASSERT_NE(Of(a), nullptr) << "one holder is left";
  EXPECT_EQ(Of(a)->refs, 2u);
  EXPECT_EQ(Show(Cell(a, 1)), "whole");
  // The remaining holder still names the same header, so 299 releases neither moved nor replaced
  // the array.
  EXPECT_EQ(Var(holders[299]).text, a.text);
  Release(holders[299]);
  EXPECT_EQ(Of(a), nullptr);
  EXPECT_EQ(ExtraBlocks(), 0);
}

TEST_F(ArraysTest, FreeRefusesWhatIsNoLiveArray) {
  uint32_t none = 0;
  EXPECT_EQ(FreeMyArray(bds(), &none, 0), 0);
  EXPECT_EQ(FreeMyArray(bds(), nullptr, 1), 0);
  ValueCell local{};
  // A nonzero reference to memory that is no array: the cell lives on the stack, and the free has
  // to recognise this instead of treating it as a header.
  uint32_t foreign = ArrayText(reinterpret_cast<MyArray *>(&local));
  EXPECT_EQ(FreeMyArray(bds(), &foreign, 1), 0);
  ValueCell a = NewArray({1});
  // The value is copied before the array goes, so the test still has the old reference to offer
  // again.
  uint32_t stale = a.text;
  DropAll(&a);
  EXPECT_EQ(FreeMyArray(bds(), &stale, 0), 0) << "a destroyed array is not freed twice";
  AddMyArrayReference(stale);  // nothing to count
  EXPECT_EQ(ArrayReferences(stale), 0u);
}

// A forced free has to find the array's holders wherever they are: variables of the current table,
// variables of another segment's table, and the last line's value. One left out would keep a
// reference to freed memory.
TEST_F(ArraysTest, ForcedReleaseEmptiesEveryHolder) {
  ValueCell a = NewArray({2, 2});
  int first = Hold(a), second = Hold(a);
  // A variable of a user-defined function's table and the last line's value.
  int slot = AllocVarSegment(bds(), 8);
  ASSERT_GT(slot, 0);
  HGLOBAL other = bds()->vars.var_segments[slot].table;
  auto *entries = static_cast<VarEntry *>(GlobalLock(other));
  // Plain assignment copies the reference without counting it, so the next call adds the count by
  // hand. The table is a global memory block, and entries is valid only while it is locked.
  entries[1].cell = Var(first);
  AddMyArrayReference(a.text);
  GlobalUnlock(other);
  // The entry was written directly, so the number of entries is raised by hand to 2 to take in
  // index 1.
  bds()->vars.var_segments[slot].count = 2;
  // Copied without adding a reference, so the last value has to be emptied by comparing what it
  // names, not by counting.
  bds()->run.last_value.v = a;

  // A separate copy of the reference; the call clears this copy as well as the variables.
  uint32_t holder = Var(first).text;
  EXPECT_EQ(FreeMyArray(bds(), &holder, 1), 1);
  EXPECT_EQ(holder, 0u);
  EXPECT_EQ(Of(a), nullptr);
  EXPECT_EQ(Var(first).text, 0u);
  EXPECT_EQ(Var(second).text, 0u);
  entries = static_cast<VarEntry *>(GlobalLock(other));
  EXPECT_EQ(entries[1].cell.text, 0u) << "another table's variable no longer names freed memory";
  GlobalUnlock(other);
  EXPECT_EQ(bds()->run.last_value.v.text, 0u);
  // Releasing the emptied holders later touches nothing.
  Release(first);
  Release(second);
  // Leaves the shared last value blank, so it does not go on calling itself an array.
  bds()->run.last_value.v.flags = 0;
  FreeVarSegment(bds(), slot);
}

// The reference count decides: with one variable refs is 2 and the array stays, while the loose
// array has only its creation reference, so it is freed and the cell's reference set to 0.
TEST_F(ArraysTest, ResultNobodyHoldsIsDropped) {
  ValueCell held = NewArray({1});
  int var = Hold(held);
  DropUnheldArray(bds(), &held);
  EXPECT_NE(Of(held), nullptr) << "a variable holds it";
  ValueCell loose = NewArray({1});
  DropUnheldArray(bds(), &loose);
  EXPECT_EQ(Of(loose), nullptr);
  EXPECT_EQ(loose.text, 0u);
  Release(var);
}

// ---- ArrayRedim

TEST_F(ArraysTest, RedimKeepsElementsAtTheirSubscripts) {
  ValueCell a = NewArray({3, 4});
  for (uint32_t i = 0; i < 12; ++i) Put(a, i, Int(int32_t(i)));
  int var = Hold(a);
  ExprCell arg = ArgOf(var);
  // The final 3 counts the arguments given, the array included, so two sizes are read. A size of
  // -1 keeps the old one, here 3. Rows grow from 4 to 5 elements, so element (1,0) moves from
  // index 4 to index 5 and each row ends in a blank.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, -1, 5, 0, 0, 0, 0, 3), 1);
  EXPECT_EQ(bds()->error.err, 0);
  MyArray *r = Of(a);
  ASSERT_NE(r, nullptr) << "the header stays where it was";
  EXPECT_EQ(r->ndims, 2);
  EXPECT_EQ(r->dims[0], 3u);
  EXPECT_EQ(r->dims[1], 5u);
  EXPECT_EQ(ShowAll(a), "#0 #1 #2 #3 <empty> #4 #5 #6 #7 <empty> #8 #9 #10 #11 <empty>");
  EXPECT_EQ(r->refs, 2u) << "the references stay";

  // Dropping a dimension keeps the elements whose dropped subscript is 0. In the 3 x 5 shape these
  // are indexes 0 and 5, which hold 0 and 4.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, 2, 0, 0, 0, 0, 0, 2), 1);
  EXPECT_EQ(Of(a)->ndims, 1);
  EXPECT_EQ(ShowAll(a), "#0 #4") << "elements (0,0) and (1,0)";
  Release(var);
}

TEST_F(ArraysTest, RedimReleasesWhatFallsOutside) {
  ValueCell a = NewArray({3, 4});
  for (uint32_t i = 0; i < 12; ++i) Put(a, i, Text("x"));
  ExprCell arg = Temp(a);
  // Of twelve texts only those at (0,0) and (1,0) fit the new shape; the other ten have to be
  // freed or their blocks would leak.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, 2, 0, 0, 0, 0, 0, 2), 1);
  EXPECT_EQ(ExtraBlocks(), 2) << "only the two kept texts remain";
  // A first size of 0 takes away all dimensions and frees the elements, but the header lives on,
  // so the array still has to be dropped at the end.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, 0, 0, 0, 0, 0, 0, 2), 1);
  EXPECT_EQ(Of(a)->ndims, 0);
  EXPECT_EQ(ExtraBlocks(), 0);
  DropAll(&a);
}

TEST_F(ArraysTest, RedimGrowsPastTheBlockAndBack) {
  ValueCell a = NewArray({2});
  Put(a, 1, Text("moves"));
  ExprCell arg = Temp(a);
  // An outer call's argument holding the same array keeps a valid address.
  ExprCell outer = Temp(a);
  // 5000 elements do not fit behind the header, so they are stored elsewhere and only the cells
  // pointer changes. Code that keeps its own cells pointer across a reshape would read the old
  // place; it has to go through the header again.
  ASSERT_EQ(FnArrayRedim(bds(), &arg, 5000, 0, 0, 0, 0, 0, 2), 1);
  MyArray *r = Of(outer.v);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 5000u);
  EXPECT_EQ(Show(r->cells[1]), "moves");
  EXPECT_EQ(r->cells[4999].flags, 0u);
  r->cells[4999] = Int(5);  // the grown area is writable
  ASSERT_EQ(FnArrayRedim(bds(), &arg, 2, 0, 0, 0, 0, 0, 2), 1);
  EXPECT_EQ(reinterpret_cast<uint8_t *>(Of(a)->cells), reinterpret_cast<uint8_t *>(Of(a)) + sizeof(MyArray))
      << "a shape that fits goes back behind the header";
  EXPECT_EQ(ShowAll(a), "<empty> moves");
  DropAll(&a);
  EXPECT_EQ(ExtraBlocks(), 0);
}

TEST_F(ArraysTest, RedimErrors) {
  ValueCell a = NewArray({3});
  ExprCell arg = Temp(a);
  // A 0 followed by another size is refused just as at creation, before anything in the array
  // changes.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, 3, 0, 2, 0, 0, 0, 4), 0);
  EXPECT_EQ(bds()->error.err, 1630);
  EXPECT_EQ(Of(a)->count, 3u) << "a refused shape leaves the array";
  bds()->error.err = 0;
  // Only -1 means "keep the old size"; -2 is an ordinary negative size and gets the same error as
  // at creation.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, -2, 0, 0, 0, 0, 0, 2), 0);
  EXPECT_EQ(bds()->error.err, 1628);
  bds()->error.err = 0;
  ExprCell not_array = Temp(Int(4));
  EXPECT_EQ(FnArrayRedim(bds(), &not_array, 2, 0, 0, 0, 0, 0, 2), 0);
  EXPECT_EQ(bds()->error.err, 1637);
  bds()->error.err = 0;
  // -1 beyond the old dimensions is 0, which ends the dimensions there.
  EXPECT_EQ(FnArrayRedim(bds(), &arg, -1, -1, 0, 0, 0, 0, 3), 1);
  EXPECT_EQ(Of(a)->ndims, 1);
  EXPECT_EQ(Of(a)->count, 3u);
  DropAll(&a);
}

TEST_F(ArraysTest, RedimIsSeenInEveryTable) {
  ValueCell a = NewArray({2});
  int var = Hold(a);
  int slot = AllocVarSegment(bds(), 4);
  ASSERT_GT(slot, 0);
  HGLOBAL other = bds()->vars.var_segments[slot].table;
  auto *entries = static_cast<VarEntry *>(GlobalLock(other));
  // COPY_ADD_ARRAY_REF counts the new holder as part of the copy, so no separate
  // AddMyArrayReference call is needed here.
  CopyValueCell(bds(), &a, &entries[1].cell, 0, CELL_RAW | COPY_TO_RAW | COPY_ADD_ARRAY_REF);
  GlobalUnlock(other);
  bds()->vars.var_segments[slot].count = 2;

  ExprCell arg = ArgOf(var);
  ASSERT_EQ(FnArrayRedim(bds(), &arg, 4, 3, 0, 0, 0, 0, 3), 1);
  entries = static_cast<VarEntry *>(GlobalLock(other));
  MyArray *seen = LiveArray(entries[1].cell.text);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->count, 12u);
  // Both tables lead to one header, which is why a reshape through one variable is seen through
  // the other without updating it.
  EXPECT_EQ(Of(Var(var)), seen);
  // Gives back this entry's reference while the table is still locked. Without it, releasing var
  // would not be the last release and the array would stay alive.
  ClearValueCell(bds(), &entries[1].cell, 1, CELL_VAR);
  GlobalUnlock(other);
  Release(var);
  EXPECT_EQ(Of(a), nullptr);
  FreeVarSegment(bds(), slot);
}

// ---- ArrayInsert and ArrayRemove

TEST_F(ArraysTest, InsertIntoOneDimension) {
  ValueCell a = NewArray({3});
  for (uint32_t i = 0; i < 3; ++i) Put(a, i, Int(int32_t(i)));
  ExprCell arg = Temp(a);
  ValueCell none{};
  // Subscript 3 equals the size and is allowed, meaning "append". The final 2 counts the array and
  // the subscript as given, so dimension and value take their defaults and the new element is
  // blank.
  EXPECT_EQ(FnArrayInsert(bds(), &arg, 3, 0, none, 0, 2), 1);
  EXPECT_EQ(ShowAll(a), "#0 #1 #2 <empty>") << "appended at the end";
  EXPECT_EQ(FnArrayInsert(bds(), &arg, 1, 1, Int(9), 0, 4), 1);
  EXPECT_EQ(ShowAll(a), "#0 #9 #1 #2 <empty>");
  // The array now has 5 elements, so 5 would still append and 6 is the first subscript refused.
  EXPECT_EQ(FnArrayInsert(bds(), &arg, 6, 0, none, 0, 2), 0);
  EXPECT_EQ(bds()->error.err, 1636);
  bds()->error.err = 0;
  EXPECT_EQ(FnArrayInsert(bds(), &arg, 0, 2, none, 0, 3), 0);
  EXPECT_EQ(bds()->error.err, 1833) << "a one-dimension array has only dimension 1";
  DropAll(&a);
}

TEST_F(ArraysTest, InsertRowOrColumnWithAValue) {
  ValueCell a = NewArray({2, 2});
  for (uint32_t i = 0; i < 4; ++i) Put(a, i, Int(int32_t(i)));
  ExprCell arg = Temp(a);
  ValueCell x = Text("x");
  // The new row goes in before row 1, so the old (1,0) moves from index 2 to index 4. The value is
  // copied once per new element, and the test still owns x and frees it itself.
  ASSERT_EQ(FnArrayInsert(bds(), &arg, 1, 1, x, 0, 4), 1);
  EXPECT_EQ(Of(a)->dims[0], 3u);
  EXPECT_EQ(ShowAll(a), "#0 #1 x x #2 #3");
  EXPECT_NE(Cell(a, 2).text, x.text) << "each element has its own copy";
  ASSERT_EQ(FnArrayInsert(bds(), &arg, 2, 2, Float(1.5), 0, 4), 1) << "a column at the end";
  EXPECT_EQ(Of(a)->dims[1], 3u);
  for (uint32_t row = 0; row < 3; ++row) {
    // With three columns the new one is at index row * 3 + 2, that is 2, 5 and 8.
    EXPECT_EQ(Cell(a, row * 3 + 2).flags, uint32_t(VAL_FLOAT));
    EXPECT_EQ(Cell(a, row * 3 + 2).real, 1.5);
  }
  EXPECT_EQ(Show(Cell(a, 3)), "x");
  Free(&x);
  DropAll(&a);
  EXPECT_EQ(ExtraBlocks(), 0);
}

// When a value carries several kinds, integer wins over float, float over wide text and wide text
// over plain text. A VARIANT, a blank or a file flag gives kind 0 and error 1671, even when the
// integer flag is also set.
TEST_F(ArraysTest, InsertValueKinds) {
  struct Case {
    uint32_t flags;
    uint32_t kind;
  } cases[] = {
      {VAL_INT, VAL_INT},
      {VAL_INT | VAL_STRING, VAL_INT},
      {VAL_INT | VAL_FLOAT | VAL_STRING, VAL_INT},
      {VAL_STRING, VAL_STRING},
      {VAL_UNICODE, VAL_UNICODE},
      {VAL_STRING | VAL_UNICODE, VAL_UNICODE},
      {VAL_FLOAT, VAL_FLOAT},
      {VAL_FLOAT | VAL_UNICODE, VAL_FLOAT},
      {VAL_VARIANT, 0},
      {0, 0},
      {VAL_INT | VAL_FILE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    bds()->error.err = 0;
    ValueCell v{};
    v.flags = c.flags;
    EXPECT_EQ(ElementKindOf(bds(), v), c.kind);
    EXPECT_EQ(bds()->error.err, c.kind ? 0 : 1671);
  }
  ValueCell a = NewArray({2});
  ExprCell arg = Temp(a);
  ValueCell bad{};
  bad.flags = VAL_VARIANT;
  bds()->error.err = 0;
  // The value's kind is checked before the array is reshaped, so a bad value cannot leave a blank
  // row or element behind.
  EXPECT_EQ(FnArrayInsert(bds(), &arg, 0, 1, bad, 0, 4), 0);
  EXPECT_EQ(bds()->error.err, 1671);
  EXPECT_EQ(Of(a)->count, 2u) << "refused before the array changes";
  DropAll(&a);
}

TEST_F(ArraysTest, RemoveRowsColumnsAndTheLastElement) {
  ValueCell a = NewArray({2, 3});
  for (uint32_t i = 0; i < 6; ++i) Put(a, i, Int(int32_t(i)));
  ExprCell arg = Temp(a);
  // From rows 0 1 2 and 3 4 5, dropping subscript 1 of dimension 2 takes out 1 and 4.
  ASSERT_EQ(FnArrayRemove(bds(), &arg, 1, 2, 0, 3), 1);
  EXPECT_EQ(ShowAll(a), "#0 #2 #3 #5") << "column 1 removed";
  ASSERT_EQ(FnArrayRemove(bds(), &arg, 0, 1, 0, 3), 1);
  EXPECT_EQ(ShowAll(a), "#3 #5") << "row 0 removed";
  EXPECT_EQ(Of(a)->dims[0], 1u);
  ASSERT_EQ(FnArrayRemove(bds(), &arg, 0, 1, 0, 3), 1);
  EXPECT_EQ(Of(a)->ndims, 0) << "the only row leaves no dimensions";
  // An array without dimensions has nothing to remove, and this is reported as an error of its own
  // instead of a bad subscript.
  EXPECT_EQ(FnArrayRemove(bds(), &arg, 0, 1, 0, 3), 0);
  EXPECT_EQ(bds()->error.err, 1710);
  bds()->error.err = 0;
  DropAll(&a);

  ValueCell b = NewArray({2, 1});
  Put(b, 0, Text("gone"));
  Put(b, 1, Text("too"));
  ExprCell barg = Temp(b);
  // Unlike removing the only row, this keeps the first dimension: 2 x 1 becomes a one-dimension
  // array of 2 blanks, as the texts went with the column.
  ASSERT_EQ(FnArrayRemove(bds(), &barg, 0, 2, 0, 3), 1);
  EXPECT_EQ(Of(b)->ndims, 1) << "the only column leaves one dimension";
  EXPECT_EQ(ShowAll(b), "<empty> <empty>");
  EXPECT_EQ(ExtraBlocks(), 0) << "the removed column's texts are released";
  DropAll(&b);

  ValueCell c = NewArray({1});
  Put(c, 0, Text("only"));
  ExprCell carg = Temp(c);
  // With 2 arguments given the dimension is not read, which is allowed for one dimension only.
  ASSERT_EQ(FnArrayRemove(bds(), &carg, 0, 0, 0, 2), 1);
  EXPECT_EQ(Of(c)->ndims, 0);
  EXPECT_EQ(ExtraBlocks(), 0);
  DropAll(&c);
}

TEST_F(ArraysTest, RemoveAndInsertRefuseBadDimensions) {
  struct Case {
    const char *what;
    std::initializer_list<int32_t> sizes;
    int32_t subscript, dimension;
    // Counts the array argument too: 2 means the dimension was left out, 3 that it was given.
    int given;
    uint16_t err;
  };
  const Case cases[] = {
      {"two dimensions need the dimension", {2, 2}, 0, 0, 2, 1833},
      {"dimension 3 of two", {2, 2}, 0, 3, 3, 1833},
      {"three dimensions", {2, 2, 2}, 0, 1, 3, 1805},
      {"negative subscript", {3}, -1, 0, 2, 1636},
      {"row past the end", {2, 2}, 2, 1, 3, 1636},
      {"column past the end", {2, 2}, 2, 2, 3, 1636},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ValueCell a = NewArray(c.sizes);
    ExprCell arg = Temp(a);
    bds()->error.err = 0;
    // Three dimensions are refused even though subscript 0 and dimension 1 would be valid. For
    // sizes of 2 the highest subscript is 1, so 2, which an insert would take as "append", is an
    // error here.
    EXPECT_EQ(FnArrayRemove(bds(), &arg, c.subscript, c.dimension, 0, c.given), 0);
    EXPECT_EQ(bds()->error.err, c.err);
    DropAll(&a);
  }
}

TEST_F(ArraysTest, InsertCopyFailureKeepsTheArrayWhole) {
  inst_.QuietLog("arrays_insert");
  ValueCell a = NewArray({2, 2});
  ExprCell arg = Temp(a);
  // The text is made before the heap is filled, since afterwards there would be no room for it.
  ValueCell x = Text("x");
  inst_.FillHeap();
  // The row is already in place when copying the text fails, so the answer is 1 with error 3096
  // and the new row blank. A caller has to look at the error code, not only at the answer.
  EXPECT_EQ(FnArrayInsert(bds(), &arg, 2, 1, x, 0, 4), 1);
  EXPECT_EQ(bds()->error.err, 3096);
  inst_.ReleaseFill();
  EXPECT_EQ(Of(a)->dims[0], 3u);
  EXPECT_EQ(ShowAll(a), "<empty> <empty> <empty> <empty> <empty> <empty>");
  bds()->error.err = 0;
  Free(&x);
  DropAll(&a);
}

// ---- ArrInitialize

TEST_F(ArraysTest, InitializeFillsEveryElement) {
  ValueCell a = NewArray({2, 2});
  Put(a, 3, Text("old"));
  ExprCell arg = Temp(a);
  ValueCell w = Wide(L"w");
  // Each element gets its own copy of the wide text, and the old text in element 3 is freed on the
  // way. The integer fill that follows then has four wide texts to free.
  EXPECT_EQ(FnArrInitialize(bds(), &arg, w), 1);
  EXPECT_EQ(ShowAll(a), "w:w w:w w:w w:w");
  EXPECT_EQ(FnArrInitialize(bds(), &arg, Int(4)), 1);
  EXPECT_EQ(ShowAll(a), "#4 #4 #4 #4");
  Free(&w);
  EXPECT_EQ(ExtraBlocks(), 0) << "earlier values are released";
  DropAll(&a);
}

TEST_F(ArraysTest, InitializeErrors) {
  ValueCell a = NewArray({0});
  ExprCell empty = Temp(a);
  EXPECT_EQ(FnArrInitialize(bds(), &empty, Int(1)), 0);
  EXPECT_EQ(bds()->error.err, 1710);
  bds()->error.err = 0;
  ExprCell number = Temp(Int(1));
  EXPECT_EQ(FnArrInitialize(bds(), &number, Int(1)), 0);
  EXPECT_EQ(bds()->error.err, 1710);
  bds()->error.err = 0;
  ValueCell nothing{};
  // The same empty array gave 1710 above; now a blank value gives 1671, so the value is checked
  // before the array.
  EXPECT_EQ(FnArrInitialize(bds(), &empty, nothing), 0);
  EXPECT_EQ(bds()->error.err, 1671);
  bds()->error.err = 0;
  DropAll(&a);

  inst_.QuietLog("arrays_init");
  ValueCell b = NewArray({3});
  ExprCell arg = Temp(b);
  ValueCell x = Text("x");
  inst_.FillHeap();
  // A failed copy answers 0 here, unlike ArrayInsert, which answers 1 in the same situation.
  EXPECT_EQ(FnArrInitialize(bds(), &arg, x), 0);
  EXPECT_EQ(bds()->error.err, 3096);
  inst_.ReleaseFill();
  bds()->error.err = 0;
  Free(&x);
  DropAll(&b);
}

// ---- ArrInfo

TEST_F(ArraysTest, InfoAnswersEachRequest) {
  ValueCell a = NewArray({3, 4, 5});
  ExprCell arg = Temp(a);
  // Request 0 gives the number of dimensions, 1 to 5 the size of that dimension or 0 if the array
  // lacks it, 6 the element count 3 * 4 * 5 = 60, and -1 whether it is an array at all.
  const struct {
    int32_t request, answer;
  } cases[] = {{0, 3}, {1, 3}, {2, 4}, {3, 5}, {4, 0}, {5, 0}, {6, 60}, {-1, 1}};
  for (const auto &c : cases) {
    bds()->error.err = 0;
    EXPECT_EQ(FnArrInfo(bds(), &arg, c.request), c.answer) << "request " << c.request;
    EXPECT_EQ(bds()->error.err, 0);
  }
  EXPECT_EQ(FnArrInfo(bds(), &arg, 7), 0);
  EXPECT_EQ(bds()->error.err, 1642);
  bds()->error.err = 0;
  ExprCell five = Temp(Int(5));
  EXPECT_EQ(FnArrInfo(bds(), &five, -1), 0);
  EXPECT_EQ(bds()->error.err, 0) << "asking whether 5 is an array is no error";
  EXPECT_EQ(FnArrInfo(bds(), &five, 0), 0);
  EXPECT_EQ(bds()->error.err, 1641);
  bds()->error.err = 0;
  // A second copy of the cell, so the flags and old reference are still there after the array is
  // destroyed. That is reported as 1637, while a value that is no array gives 1641.
  ValueCell gone = a;
  DropAll(&a);
  ExprCell stale = Temp(gone);
  EXPECT_EQ(FnArrInfo(bds(), &stale, 0), 0);
  EXPECT_EQ(bds()->error.err, 1637) << "a destroyed array is not read";
  bds()->error.err = 0;
}

// ---- the argument's variable

TEST_F(ArraysTest, VariableHoldingAVariantReceivesTheReshapedArray) {
  ValueCell variant{};
  variant.variant.vt = VT_BSTR;
  variant.variant.bstrVal = SysAllocString(L"com array");
  variant.flags = VAL_VARIANT;
  int var = PutVar(variant);
  // The gateway converted the VARIANT into an array in the argument cell.
  ValueCell a = NewArray({2});
  ExprCell arg = Temp(a);
  // Index and segment say which variable the argument came from. That variable still holds the
  // VARIANT, so without them the reshaped array would stay in the argument cell only.
  arg.var_index = uint16_t(var);
  arg.var_segment = int16_t(bds()->vars.cur_segment);
  ASSERT_EQ(FnArrayRedim(bds(), &arg, 3, 0, 0, 0, 0, 0, 2), 1);
  EXPECT_EQ(Var(var).flags, uint32_t(VAL_ARRAY));
  EXPECT_EQ(Var(var).text, a.text);
  // One reference from creation plus two for the variable. Releasing the variable gives back one,
  // so the array is still alive for DropAll.
  EXPECT_EQ(Of(a)->refs, 3u) << "two more references for the variable";
  Release(var);
  DropAll(&a);
}

TEST_F(ArraysTest, StoreArrayInVarRefLeavesAnArrayVariable) {
  ValueCell a = NewArray({1}), b = NewArray({1});
  int holds_b = Hold(b);
  ExprCell arg = Temp(a);
  arg.var_index = uint16_t(holds_b);
  arg.var_segment = -1;
  // The variable already holds an array, so it is left as it is: it goes on naming b, and a gains
  // no reference.
  EXPECT_EQ(StoreArrayInVarRef(bds(), &arg), 1);
  EXPECT_EQ(Var(holds_b).text, b.text);
  EXPECT_EQ(Of(a)->refs, 1u);

  int holds_text = PutVar(Text("replaced"));
  arg.var_index = uint16_t(holds_text);
  // The variable holds a text, so it is turned into an array variable: the text is freed and two
  // references are added to a.
  EXPECT_EQ(UpdateVarOfChangedArray(bds(), &arg), 1);
  EXPECT_EQ(Var(holds_text).flags, uint32_t(VAL_ARRAY));
  EXPECT_EQ(Of(a)->refs, 3u);
  Release(holds_text);
  Release(holds_b);
  DropAll(&a);
  EXPECT_EQ(ExtraBlocks(), 0) << "the variable's old text is freed";

  // A variable of another segment's table is reached there.
  ValueCell d = NewArray({1});
  int slot = AllocVarSegment(bds(), 4);
  ASSERT_GT(slot, 0);
  HGLOBAL other = bds()->vars.var_segments[slot].table;
  auto *entries = static_cast<VarEntry *>(GlobalLock(other));
  // An integer, so the update has something other than an array to replace.
  entries[1].cell = Int(8);
  GlobalUnlock(other);
  bds()->vars.var_segments[slot].count = 2;
  ExprCell elsewhere = Temp(d);
  elsewhere.var_index = 1;
  elsewhere.var_segment = int16_t(slot);
  EXPECT_EQ(UpdateVarOfChangedArray(bds(), &elsewhere), 1);
  entries = static_cast<VarEntry *>(GlobalLock(other));
  EXPECT_EQ(entries[1].cell.flags, uint32_t(VAL_ARRAY));
  EXPECT_EQ(entries[1].cell.text, d.text);
  GlobalUnlock(other);
  // The low bits of GlobalFlags hold the lock count; 0 shows that the update undid each lock it
  // took. A lock left behind would keep the block from moving.
  EXPECT_EQ(GlobalFlags(other) & GMEM_LOCKCOUNT, 0u) << "the other table is unlocked again";
  DropAll(&d);
  entries = static_cast<VarEntry *>(GlobalLock(other));
  // Dropping the array also empties the holder in the other table, which the update had made.
  EXPECT_EQ(entries[1].cell.text, 0u);
  GlobalUnlock(other);
  FreeVarSegment(bds(), slot);

  ValueCell c = NewArray({1});
  ExprCell distant = Temp(c);
  distant.var_index = 1;
  distant.var_segment = 50;  // a slot without a table
  // A segment without a table is refused with an error, and nothing is locked or written.
  EXPECT_EQ(StoreArrayInVarRef(bds(), &distant), 0);
  EXPECT_EQ(bds()->error.err, 3815);
  bds()->error.err = 0;
  DropAll(&c);
}

// ---- CopyValueToCell

TEST_F(ArraysTest, CopyValueToCellWritesOneKind) {
  ValueCell target{};
  ValueCell source{};
  const char *plain = "from an address";
  // The source's flags stay 0 throughout: the kind argument, not the flags, chooses which field is
  // read.
  source.text = uint32_t(reinterpret_cast<uintptr_t>(plain));
  // The final 1 says the source text is a plain memory address; the 0 used below says it is a heap
  // reference. Either way the target gets its own heap copy.
  ASSERT_EQ(CopyValueToCell(bds(), &target, &source, ELEM_STRING, 1), 1);
  EXPECT_EQ(target.flags, uint32_t(VAL_STRING));
  EXPECT_STREQ(inst_.Text(target.text), plain);
  Free(&target);
  ValueCell heap = Text("from the heap");
  ASSERT_EQ(CopyValueToCell(bds(), &target, &heap, ELEM_STRING, 0), 1);
  EXPECT_NE(target.text, heap.text);
  EXPECT_STREQ(inst_.Text(target.text), "from the heap");
  Free(&target);
  Free(&heap);
  source.integer = -3;
  // The integer is copied by value and owns no block, so the target needs no Free before the final
  // count.
  ASSERT_EQ(CopyValueToCell(bds(), &target, &source, ELEM_INT, 0), 1);
  EXPECT_EQ(target.flags, uint32_t(VAL_INT));
  EXPECT_EQ(target.integer, -3);
  EXPECT_EQ(ExtraBlocks(), 0);
}

}  // namespace
