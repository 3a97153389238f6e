// Value cells: initialise, release and copy in every shape and mode, the
// conversions that add a representation, and who owns the heap strings and
// VARIANTs (each freed exactly once, the heap sound after every case).
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include "com/value_variant.h"
#include "engine/core/heap.h"
#include "engine/core/process_state.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

namespace {

// A COM object that only counts its references, to see VARIANT ownership.
struct CountedObject : IUnknown {
  // The count starts at one, standing for the reference held by the cell that the test puts the
  // pointer into. When that owner is released properly the count reaches 0, while a cell that only
  // shares the VARIANT must leave it at 1.
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
  // Reaching zero deletes nothing, since the objects are locals of the tests. The count can
  // therefore still be read after the last release.
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
};

// Each test gets an engine instance of its own and builds cells by hand, so flags and offsets can
// be put into states that no conversion would produce. Leaks show as Extra() above zero, and
// damage to the heap shows in the check at teardown.
class ValueCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    // Read only once the instance is ready, so the blocks it holds for itself are not counted
    // against the test.
    baseline_ = inst_.UsedBlocks();
  }
  void TearDown() override { ExpectSound(); }

  BDS *bds() { return inst_.bds(); }
  void ExpectSound() {
    HeapReport r = CheckHeap(bds());
    EXPECT_TRUE(r.ok) << r.problem;
  }
  // Blocks in use beyond those the fixture started with.
  int Extra() { return int(inst_.UsedBlocks()) - int(baseline_); }

  static void Fill(ValueCell &c, uint8_t byte) { memset(&c, byte, sizeof c); }
  // Overwrites the offset without freeing an older one, so the cell must not own a text yet. The
  // flag is set only after the allocation is known to have worked, and the other flags stay. A
  // failed assertion leaves this helper, not the calling test.
  void SetText(ValueCell &c, const char *text) {
    c.text = HeapStringCopy(bds(), text, uint32_t(strlen(text)));
    ASSERT_NE(c.text, 0u);
    c.flags |= VAL_STRING;
  }
  void SetWide(ValueCell &c, const wchar_t *text) {
    // The length counts UTF-16 units, not bytes.
    c.wide = HeapStringCopyW(bds(), text, uint32_t(wcslen(text)));
    ASSERT_NE(c.wide, 0u);
    c.flags |= VAL_UNICODE;
  }
  // A fresh raw cell holding the text (and, with wide, its UTF-16 form).
  ValueCell TextCell(const char *text, const wchar_t *wide = nullptr) {
    // The cell is returned as a plain struct, so the strings are not duplicated. The caller's cell
    // is their owner and has to be released with ClearValueCell.
    ValueCell c;
    InitValueCell(bds(), &c, CELL_RAW, 0);
    // InitValueCell marks the cell as an integer. Without this reset CellToInt would answer with
    // the initial 0 and never look at the text.
    c.flags = 0;
    SetText(c, text);
    if (wide) SetWide(c, wide);
    return c;
  }
  ValueCell FloatCell(double x) {
    ValueCell c;
    InitValueCell(bds(), &c, CELL_RAW, 0);
    c.real = x;
    c.flags = VAL_FLOAT;
    return c;
  }
  ValueCell VariantCell(const VARIANT &v) {
    ValueCell c;
    InitValueCell(bds(), &c, CELL_RAW, 0);
    // A bitwise copy: no reference is added and no BSTR duplicated. The cell takes over what the
    // caller's VARIANT owned, so the caller must not clear that VARIANT as well.
    c.variant = v;
    c.flags = VAL_VARIANT;
    return c;
  }
  // Gives an empty string for offset 0 too, so a test that must tell a missing text from an empty
  // one has to check the offset itself.
  std::string Text(const ValueCell &c) { return c.text ? inst_.Text(c.text) : ""; }
  std::wstring Wide(const ValueCell &c) { return c.wide ? inst_.Wide(c.wide) : L""; }

  TestInstance inst_;
  unsigned baseline_ = 0;
};

// --- initialise

TEST_F(ValueCellTest, InitMakesAnIntegerInEveryShape) {
  for (uint32_t shape : {CELL_VAR, CELL_EXPR, CELL_RAW}) {
    VarEntry entry;
    ExprCell expr;
    // A nonzero pattern makes a field that the initialisation skips visible, where zeroed memory
    // would hide it.
    memset(&entry, 0xCC, sizeof entry);
    memset(&expr, 0xCC, sizeof expr);
    // The raw shape borrows the cell inside the VarEntry, so the check on the name below covers
    // raw cells as well as variables.
    ValueCell *cell = shape == CELL_VAR ? &entry.cell : shape == CELL_EXPR ? &expr.v : &entry.cell;
    ASSERT_EQ(InitValueCell(bds(), cell, shape, -7), 1) << shape;
    EXPECT_EQ(cell->variant.vt, VT_EMPTY);
    EXPECT_EQ(cell->real, 0.0);
    EXPECT_EQ(cell->integer, -7);
    EXPECT_EQ(cell->flags, uint32_t(VAL_INT));
    EXPECT_EQ(cell->text, 0u);
    EXPECT_EQ(cell->wide, 0u);
    if (shape == CELL_EXPR) {
      EXPECT_EQ(expr.source_cell, 0u);
      EXPECT_EQ(expr.var_index, VAR_INDEX_NONE);
      EXPECT_EQ(expr.var_segment, -1);
    } else {
      // The cast matters where char is signed: the byte 0xCC would otherwise compare as -52.
      EXPECT_EQ(uint8_t(entry.name[0]), 0xCC) << "the name of a variable is not the cell's";
    }
  }
}

TEST_F(ValueCellTest, InitCanKeepTheVariantTypeWord) {
  ValueCell c;
  Fill(c, 0);
  c.variant.vt = VT_DISPATCH;
  // With INIT_KEEP_VT only the type word survives; the same call without the flag resets it to
  // VT_EMPTY. Initialising releases nothing, so a type word without a valid pointer behind it does
  // no harm here.
  ASSERT_EQ(InitValueCell(bds(), &c, CELL_RAW | INIT_KEEP_VT, 1), 1);
  EXPECT_EQ(c.variant.vt, VT_DISPATCH);
  ASSERT_EQ(InitValueCell(bds(), &c, CELL_RAW, 1), 1);
  EXPECT_EQ(c.variant.vt, VT_EMPTY);
}

TEST_F(ValueCellTest, UnknownShapesTouchNothing) {
  ValueCell c = TextCell("kept");
  ValueCell before = c;
  ExprCell target;
  memset(&target, 0x5A, sizeof target);
  ExprCell target_before = target;
  // The shape is in the lowest hex digit, and neither 0, 4 nor 0xF is one. In 0x104 a higher bit
  // is set as well, which does not make the shape 4 acceptable.
  for (uint32_t mode : {0u, 4u, 0xFu, 0x104u}) {
    EXPECT_EQ(InitValueCell(bds(), &c, mode, 9), 0) << mode;
    EXPECT_EQ(ClearValueCell(bds(), &c, 0, mode), 0) << mode;
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0) << mode;
  }
  // A copy mode names the source in its lowest hex digit and the target in the next. 0x01 has no
  // target, 0x41 and 0xF3 have an unknown one, 0x24 has an unknown source and 0x20 none.
  for (uint32_t mode : {0x01u, 0x41u, 0xF3u, 0x24u, 0x20u}) {
    EXPECT_EQ(CopyValueCell(bds(), &c, &target.v, 0, mode), 0) << std::hex << mode;
    EXPECT_EQ(memcmp(&target, &target_before, sizeof target), 0) << std::hex << mode;
  }
  // The one block is the text of c. A refused copy has neither duplicated it nor freed it.
  EXPECT_EQ(Extra(), 1);
  ClearValueCell(bds(), &c, 0, CELL_RAW);
}

// --- release

TEST_F(ValueCellTest, ClearFreesBothStringsOnceInEveryShape) {
  for (uint32_t shape : {CELL_VAR, CELL_EXPR, CELL_RAW}) {
    // A full ExprCell is used for all three shapes because releasing with CELL_EXPR also reads
    // var_index, which lies outside the ValueCell.
    ExprCell e;
    InitValueCell(bds(), &e.v, CELL_EXPR, 5);
    e.v.real = 5.0;
    e.v.flags |= VAL_FLOAT;
    SetText(e.v, "five");
    SetWide(e.v, L"five");
    ASSERT_EQ(Extra(), 2);
    ASSERT_EQ(ClearValueCell(bds(), &e.v, 3, shape), 1) << shape;
    EXPECT_EQ(Extra(), 0) << shape;
    // Numbers own no memory, so a release leaves their flags set. A cleared cell that held a
    // number is still a valid number, not an empty cell.
    EXPECT_EQ(e.v.flags, uint32_t(VAL_INT | VAL_FLOAT)) << "the numbers stay";
    EXPECT_EQ(e.v.text, 0u);
    EXPECT_EQ(e.v.wide, 0u);
    // A second release finds nothing more to free.
    ASSERT_EQ(ClearValueCell(bds(), &e.v, 3, shape), 1);
    EXPECT_EQ(Extra(), 0);
    ExpectSound();
  }
}

// A string flag is dropped together with the block it stands for. With offset 0 there is no block,
// and the flag goes on meaning an empty text, so code must not expect it to be gone after a
// release.
TEST_F(ValueCellTest, ClearKeepsAStringFlagWhoseOffsetIsZero) {
  ValueCell c;
  InitValueCell(bds(), &c, CELL_RAW, 0);
  c.flags = VAL_STRING | VAL_UNICODE;
  ASSERT_EQ(ClearValueCell(bds(), &c, 0, CELL_RAW), 1);
  EXPECT_EQ(c.flags, uint32_t(VAL_STRING | VAL_UNICODE));
}

// For an expression cell var_index decides the ownership: only VAR_INDEX_NONE means that the
// VARIANT is its own. The raw and variable shapes do not consult it, which is why the first two
// rows release although their index is 0. CLEAR_KEEP_VARIANT prevents the release whatever the
// shape.
TEST_F(ValueCellTest, ClearReleasesAnOwnedVariantOnly) {
  struct Case {
    uint32_t mode;
    uint16_t var_index;
    bool released;
  } cases[] = {
      {CELL_RAW, 0, true},
      {CELL_VAR, 0, true},
      {CELL_EXPR, VAR_INDEX_NONE, true},
      {CELL_EXPR, 12, false},                 // read from a variable: its VARIANT
      {CELL_EXPR, VAR_INDEX_ELEMENT, false},  // read from an array element
      {CELL_RAW | CLEAR_KEEP_VARIANT, 0, false},
  };
  for (auto c : cases) {
    CountedObject object;
    ExprCell e;
    InitValueCell(bds(), &e.v, CELL_EXPR, 0);
    e.v.variant.vt = VT_UNKNOWN;
    e.v.variant.punkVal = &object;
    e.v.flags = VAL_VARIANT;
    e.var_index = c.var_index;
    ASSERT_EQ(ClearValueCell(bds(), &e.v, 0, c.mode), 1);
    EXPECT_EQ(object.refs, c.released ? 0 : 1) << std::hex << c.mode << " index " << c.var_index;
    EXPECT_EQ((e.v.flags & VAL_VARIANT) == 0, c.released);
    // A VARIANT that is not released keeps its type word and its flag, so the cell can still be
    // read afterwards.
    EXPECT_EQ(e.v.variant.vt == VT_EMPTY, c.released);
  }
}

TEST_F(ValueCellTest, ClearDropsTheArrayFlagUnlessKept) {
  // The array module keeps the count; until then releasing an array cell
  // drops its flag and leaves the array's memory alone.
  uint8_t header[64];
  memset(header, 0x77, sizeof header);
  for (uint32_t mode : {uint32_t(CELL_RAW), CELL_VAR | CLEAR_KEEP_ARRAY}) {
    ValueCell c;
    InitValueCell(bds(), &c, CELL_RAW, 0);
    c.flags = VAL_ARRAY;
    // For an array the text field holds an address and not a heap offset. The release must test
    // the array flag before it treats the field as a string, or it would hand this stack address
    // to the heap. The cast needs pointers that fit in 32 bits.
    c.text = uint32_t(reinterpret_cast<uintptr_t>(header));
    ASSERT_EQ(ClearValueCell(bds(), &c, 0, mode), 1);
    EXPECT_EQ((c.flags & VAL_ARRAY) != 0, (mode & CLEAR_KEEP_ARRAY) != 0) << std::hex << mode;
    for (uint8_t b : header) ASSERT_EQ(b, 0x77);
  }
}

// --- copy

TEST_F(ValueCellTest, CopyTakesTheReferenceOfTheSourceShape) {
  // This is the segment recorded for a variable when the mode does not supply one. It differs from
  // the 5 and the 6 used below, so a mix-up would show.
  bds()->vars.cur_segment = 3;
  VarEntry var;
  memset(&var, 0, sizeof var);
  InitValueCell(bds(), &var.cell, CELL_VAR, 11);
  strcpy(var.name, "source");
  ExprCell expr;
  InitValueCell(bds(), &expr.v, CELL_EXPR, 12);
  expr.source_cell = 0x1234;
  expr.var_index = 44;
  expr.var_segment = 6;
  ValueCell raw;
  InitValueCell(bds(), &raw, CELL_RAW, 13);
  // A raw source has no variable index to record, so the expression cell remembers the address of
  // the source instead.
  uint32_t raw_address = uint32_t(reinterpret_cast<uintptr_t>(&raw));

  // For a variable the low half of index is the variable and the high half may be a segment. (5 <<
  // 16) | 7 gives variable 7 in segment 5 with COPY_SEGMENT_GIVEN, and variable 7 in the current
  // segment 3 without it. An expression source passes on its own reference and a raw one gives its
  // address, so both ignore the 99.
  struct Case {
    const ValueCell *source;
    uint32_t index, mode;
    uint32_t source_cell;
    uint16_t var_index;
    int16_t var_segment;
    int32_t integer;
  } cases[] = {
      {&var.cell, 7, CELL_VAR | COPY_TO_EXPR, 0, 7, 3, 11},
      {&var.cell, (5u << 16) | 7, CELL_VAR | COPY_TO_EXPR | COPY_SEGMENT_GIVEN, 0, 7, 5, 11},
      {&var.cell, (5u << 16) | 7, CELL_VAR | COPY_TO_EXPR, 0, 7, 3, 11},
      {&expr.v, 99, CELL_EXPR | COPY_TO_EXPR, 0x1234, 44, 6, 12},
      {&raw, 99, CELL_RAW | COPY_TO_EXPR, raw_address, VAR_INDEX_ELEMENT, -1, 13},
  };
  for (auto c : cases) {
    ExprCell target;
    // The pattern fills every reference field with a wrong value, so each expected one must have
    // been written by the copy.
    memset(&target, 0xEE, sizeof target);
    ASSERT_EQ(CopyValueCell(bds(), c.source, &target.v, c.index, c.mode), 1) << std::hex << c.mode;
    EXPECT_EQ(target.v.integer, c.integer);
    EXPECT_EQ(target.source_cell, c.source_cell) << std::hex << c.mode;
    EXPECT_EQ(target.var_index, c.var_index) << std::hex << c.mode;
    EXPECT_EQ(target.var_segment, c.var_segment) << std::hex << c.mode;
  }
}

TEST_F(ValueCellTest, CopyIntoAVariableOrRawCellKeepsWhatLiesBeyondTheCell) {
  ExprCell source;
  InitValueCell(bds(), &source.v, CELL_EXPR, 21);
  source.v.reserved = 0xABCD;
  // A VarEntry serves as target in both modes because its name lies outside the cell. Copying the
  // whole of an ExprCell would run over it.
  for (uint32_t mode : {CELL_EXPR | COPY_TO_VAR, CELL_EXPR | COPY_TO_RAW}) {
    VarEntry target;
    memset(&target, 0, sizeof target);
    target.cell.reserved = 0x1111;
    strcpy(target.name, "keepme");
    ASSERT_EQ(CopyValueCell(bds(), &source.v, &target.cell, 0, mode), 1);
    EXPECT_EQ(target.cell.integer, 21);
    EXPECT_STREQ(target.name, "keepme") << std::hex << mode;
    EXPECT_EQ(target.cell.reserved, 0x1111u) << "reserved is not carried";
  }
}

TEST_F(ValueCellTest, CopyModesInUseShareOrDuplicateStrings) {
  // Every copy mode word the engine uses: without COPY_DUP_STRINGS the cells
  // share their strings (a move: one release frees them), with it each cell
  // frees its own.
  const uint32_t modes[] = {0x21,  0x121, 0x221, 0x223, 0x822, 0xE22, 0xE23, 0xA23, 0xB21,
                            0x12,  0x13,  0x22,  0x23,  0x32,  0x33,  0x123, 0x222, 0x321};
  for (uint32_t mode : modes) {
    // The source is an ExprCell whatever shape the mode names, since its memory is valid to read
    // as any of the three.
    ExprCell source, target;
    InitValueCell(bds(), &source.v, CELL_EXPR, 0);
    source.v.flags = 0;
    SetText(source.v, "shared or not");
    SetWide(source.v, L"w\u00e9de");
    memset(&target, 0, sizeof target);
    ASSERT_EQ(CopyValueCell(bds(), &source.v, &target.v, 1, mode), 1) << std::hex << mode;
    EXPECT_EQ(Text(target.v), "shared or not");
    EXPECT_EQ(Wide(target.v), L"w\u00e9de");
    EXPECT_EQ(target.v.flags, uint32_t(VAL_STRING | VAL_UNICODE));
    bool dup = mode & COPY_DUP_STRINGS;
    EXPECT_EQ(target.v.text != source.v.text, dup) << std::hex << mode;
    EXPECT_EQ(target.v.wide != source.v.wide, dup) << std::hex << mode;
    // One ANSI and one wide string in each of two cells make four blocks when duplicated; shared,
    // the two cells refer to the same two.
    EXPECT_EQ(Extra(), dup ? 4 : 2) << std::hex << mode;
    ClearValueCell(bds(), &target.v, 0, CELL_RAW);
    // After a copy that shares, releasing the target has freed the strings and the source holds
    // stale offsets. Releasing the source as well would free the same blocks twice.
    if (dup) ClearValueCell(bds(), &source.v, 0, CELL_RAW);
    EXPECT_EQ(Extra(), 0) << std::hex << mode;
    ExpectSound();
  }
}

TEST_F(ValueCellTest, CopyOfAValueWithoutStringsAllocatesNothing) {
  ValueCell source = FloatCell(1.5);
  source.integer = 2;
  source.flags |= VAL_INT;
  // The target needs no initialising: a copy overwrites it without releasing what was there. A
  // cell that still owns strings or a VARIANT must therefore be cleared before it becomes a
  // target.
  ValueCell target;
  ASSERT_EQ(CopyValueCell(bds(), &source, &target, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS), 1);
  EXPECT_EQ(target.real, 1.5);
  EXPECT_EQ(target.integer, 2);
  EXPECT_EQ(target.flags, uint32_t(VAL_INT | VAL_FLOAT));
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, CopyVariantGivesTheTargetItsOwnReference) {
  CountedObject object;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  ValueCell source = VariantCell(v);

  ValueCell moved;
  // Two cells now hold the same pointer for a single reference, so only one of them may be
  // released. The test releases source and leaves moved alone.
  ASSERT_EQ(CopyValueCell(bds(), &source, &moved, 0, CELL_RAW | COPY_TO_RAW), 1);
  EXPECT_EQ(object.refs, 1) << "a plain copy shares the VARIANT";

  ValueCell own;
  // COPY_VARIANT takes the count from 1 to 2, so own and source are each released, giving 1 and
  // then 0.
  ASSERT_EQ(CopyValueCell(bds(), &source, &own, 0, CELL_RAW | COPY_TO_RAW | COPY_VARIANT), 1);
  EXPECT_EQ(object.refs, 2);
  EXPECT_EQ(own.variant.punkVal, &object);
  ClearValueCell(bds(), &own, 0, CELL_RAW);
  EXPECT_EQ(object.refs, 1);
  ClearValueCell(bds(), &source, 0, CELL_RAW);
  EXPECT_EQ(object.refs, 0);
}

TEST_F(ValueCellTest, CopyVariantResolvesAReference) {
  LONG referred = 42;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4 | VT_BYREF;
  v.plVal = &referred;
  // The VARIANT points at a local variable, so a shared copy would follow every later change to
  // it.
  ValueCell source = VariantCell(v);
  ValueCell target;
  ASSERT_EQ(CopyValueCell(bds(), &source, &target, 0, CELL_RAW | COPY_TO_RAW | COPY_VARIANT), 1);
  // The copy refers to storage of its own holding the value.
  ASSERT_EQ(target.variant.vt, VT_I4 | VT_BYREF);
  // The type stays VT_I4 | VT_BYREF, so the type word alone does not tell a resolved copy from a
  // shared one; the pointer does.
  ASSERT_NE(target.variant.plVal, &referred);
  EXPECT_EQ(*target.variant.plVal, 42);
  referred = 7;
  EXPECT_EQ(*target.variant.plVal, 42) << "the copy holds the value, not the reference";
  ClearValueCell(bds(), &target, 0, CELL_RAW);
  EXPECT_EQ(target.flags, 0u);
}

TEST_F(ValueCellTest, CopyVariantFailureLeavesTheTargetOwningNothing) {
  ValueCell source;
  InitValueCell(bds(), &source, CELL_RAW, 0);
  source.flags = VAL_VARIANT;
  // The source never owned anything behind this type word, so it is not released at the end.
  source.variant.vt = 0x7FFF;  // no VARIANT type at all
  ValueCell target;
  bds()->error.err = 0;
  EXPECT_EQ(CopyValueCell(bds(), &source, &target, 0, CELL_RAW | COPY_TO_RAW | COPY_VARIANT), 0);
  EXPECT_NE(bds()->error.err, 0);
  EXPECT_EQ(target.flags & VAL_VARIANT, 0u);
  // The type word is reset along with the flag, so neither of them leads a later release to a
  // VARIANT that was never copied.
  EXPECT_EQ(target.variant.vt, VT_EMPTY);
}

TEST_F(ValueCellTest, CopyAddsArrayReferenceWithoutTouchingTheArray) {
  uint8_t header[64];
  memset(header, 0x33, sizeof header);
  ValueCell source;
  InitValueCell(bds(), &source, CELL_RAW, 0);
  source.flags = VAL_ARRAY;
  source.text = uint32_t(reinterpret_cast<uintptr_t>(header));
  ExprCell target;
  // The array flag has to be looked at before the strings. Otherwise the address in the text field
  // would be taken for a heap offset and duplicated.
  ASSERT_EQ(CopyValueCell(bds(), &source, &target.v, 0, 0xE23), 1);
  EXPECT_EQ(target.v.flags, uint32_t(VAL_ARRAY));
  EXPECT_EQ(target.v.text, source.text) << "an array is shared by its address";
  for (uint8_t b : header) ASSERT_EQ(b, 0x33);
  EXPECT_EQ(Extra(), 0) << "no string was made of the array address";
}

// Adds a heap that can be filled up, to reach the paths where an allocation fails. The log is
// redirected because those paths report errors.
class ValueCellHeapFullTest : public ValueCellTest {
 protected:
  void SetUp() override {
    // The base part comes first, as the instance must be ready before its log can be set up.
    ValueCellTest::SetUp();
    log_ = inst_.QuietLog("cellheap");
  }
  void TearDown() override {
    // The filling has to go before the base class checks the heap. A test may already have
    // released it, and this call also covers one that stopped early.
    inst_.ReleaseFill();
    ValueCellTest::TearDown();
    DeleteFileA(log_.c_str());
  }
  std::string log_;
};

TEST_F(ValueCellHeapFullTest, CopyThatCannotDuplicateLeavesTheSourceSole) {
  // The first pass fails at the ANSI string, the second at the wide one. The ANSI copy is made
  // first, so in the second pass the target already owns one string when the copy gives up.
  for (bool wide_fails : {false, true}) {
    CountedObject object;
    ValueCell source = TextCell("the source's own", L"the source's own");
    source.variant.vt = VT_UNKNOWN;
    source.variant.punkVal = &object;
    source.flags |= VAL_VARIANT;
    // Two blocks, the strings of the source. The placeholder below is allocated later and is freed
    // again, so it does not enter this count.
    int before = Extra();
    uint32_t ansi_copy = 0;
    if (wide_fails) {
      // Room for the ANSI copy only.
      ansi_copy = VMalloc(bds(), 64);
      inst_.FillHeap();
      // Allocating before the fill and freeing after it leaves a single hole in a full heap, which
      // the ANSI copy then takes.
      VFree(bds(), ansi_copy);
    } else {
      inst_.FillHeap();
    }
    ValueCell target;
    bds()->error.err = 0;
    EXPECT_EQ(CopyValueCell(bds(), &source, &target, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT),
              0);
    EXPECT_EQ(bds()->error.err, 3096);
    // A target still holding the source's offsets would free the source's strings when it is
    // released.
    EXPECT_NE(target.text, source.text);
    EXPECT_NE(target.wide, source.wide);
    EXPECT_EQ(target.flags & (VAL_UNICODE | VAL_VARIANT), 0u) << "nothing shared is claimed";
    EXPECT_EQ((target.flags & VAL_STRING) != 0, wide_fails) << "an ANSI copy made is the target's own";
    if (wide_fails) {
      EXPECT_EQ(Text(target), "the source's own");
    }
    // The failed copy has added no reference, so the target has none to give back.
    EXPECT_EQ(object.refs, 1);
    // Releasing both frees every string exactly once.
    ClearValueCell(bds(), &target, 0, CELL_RAW);
    // The fill must be gone before blocks are counted, or its own blocks would be part of Extra().
    inst_.ReleaseFill();
    EXPECT_EQ(Extra(), before);
    EXPECT_EQ(Text(source), "the source's own");
    ClearValueCell(bds(), &source, 0, CELL_RAW);
    EXPECT_EQ(object.refs, 0);
    EXPECT_EQ(Extra(), 0);
    ExpectSound();
  }
}

TEST_F(ValueCellHeapFullTest, ConversionsReport3096AndKeepTheCell) {
  ValueCell number;
  InitValueCell(bds(), &number, CELL_RAW, 12345);
  ValueCell text = TextCell("12345");
  ValueCell wide;
  InitValueCell(bds(), &wide, CELL_RAW, 0);
  wide.flags = 0;
  SetWide(wide, L"12345");
  // The cells are built before this line because making their texts needs heap space too.
  inst_.FillHeap();
  // Each pair needs a new heap string, so each must fail. The integer needs no release afterwards,
  // having gained no string.
  struct { ValueCell *cell; int (*convert)(BDS *, ValueCell *); } cases[] = {
      {&number, CellToString}, {&number, CellToUnicode}, {&text, CellToUnicode}, {&wide, CellToString}};
  for (auto c : cases) {
    ValueCell before = *c.cell;
    bds()->error.err = 0;
    EXPECT_EQ(c.convert(bds(), c.cell), 0);
    EXPECT_EQ(bds()->error.err, 3096);
    EXPECT_EQ(memcmp(c.cell, &before, sizeof before), 0) << "the cell keeps what it had";
  }
  inst_.ReleaseFill();
  ClearValueCell(bds(), &text, 0, CELL_RAW);
  ClearValueCell(bds(), &wide, 0, CELL_RAW);
}

// --- conversions

TEST_F(ValueCellTest, StringToIntegerScan) {
  // Leading spaces are skipped but a tab is not, and after the digits nothing may follow, not even
  // a space. A sign alone fails, while a second sign succeeds with 0. Large numbers wrap to 32
  // bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives INT_MIN. A failed scan leaves
  // the 0 from the initialisation.
  struct { const char *text; int ok; int32_t value; } cases[] = {
      {"  -12", 1, -12}, {"12 ", 0, 0},   {"1 2", 0, 0},   {"+-5", 1, 0},  {"--7", 1, 0},
      {"", 0, 0},        {"abc", 0, 0},   {"-", 0, 0},     {"0", 1, 0},    {"12-", 0, 0},
      {"\t5", 0, 0},     {" + 5", 0, 0},  {"007", 1, 7},   {"1.0", 0, 0},  {"1e3", 0, 0},
      {"-2147483648", 1, INT_MIN}, {"4294967297", 1, 1}, {"2147483648", 1, INT_MIN},
  };
  for (auto c : cases) {
    ValueCell cell = TextCell(c.text);
    // Fractions are allowed by the last argument, yet "1.0" and "1e3" fail: a text is scanned as
    // an integer and does not go through a float.
    EXPECT_EQ(CellToInt(bds(), &cell, 1), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(cell.integer, c.value) << "'" << c.text << "'";
    EXPECT_EQ((cell.flags & VAL_INT) != 0, c.ok == 1);
    EXPECT_NE(cell.flags & VAL_STRING, 0u) << "the text stays";
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
  }
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, FloatToIntegerRoundsHalfAwayWithinTheBound) {
  // The last values accepted are 2147483645 and its negative, two short of INT_MAX; one further is
  // refused on either side. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. With
  // allow at 0 the conversion of 2.5 is refused.
  struct { double x; int allow; int ok; int32_t value; } cases[] = {
      {2.5, 1, 1, 3},           {-2.5, 1, 1, -3},          {0.49, 1, 1, 0},        {-0.49, 1, 1, 0},
      {2147483645.0, 1, 1, 2147483645}, {-2147483645.0, 1, 1, -2147483645},
      {2147483646.0, 1, 0, 0},  {-2147483646.0, 1, 0, 0},  {1e300, 1, 0, 0},      {2.5, 0, 0, 0},
      {std::nan(""), 1, 0, 0},  {HUGE_VAL, 1, 0, 0},
  };
  for (auto c : cases) {
    ValueCell cell = FloatCell(c.x);
    EXPECT_EQ(CellToInt(bds(), &cell, c.allow), c.ok) << c.x;
    if (c.ok) {
      EXPECT_EQ(cell.integer, c.value) << c.x;
      // After rounding, 3 and 2.5 are no longer the same number, and a cell may hold several forms
      // only while they agree. On failure the float stays as the only form.
      EXPECT_EQ(cell.flags, uint32_t(VAL_INT)) << "the float form is dropped";
    } else {
      EXPECT_EQ(cell.flags, uint32_t(VAL_FLOAT)) << c.x;
    }
  }
}

TEST_F(ValueCellTest, PendingMathErrorFailsTheFloatConversion) {
  ValueCell cell = FloatCell(1.0);
  // The code is global and belongs to an earlier calculation. The next float conversion moves it
  // into the error field and resets it, so it fails once: 1.0 would convert without it.
  g_pending_math_code = 1342;
  bds()->error.err = 0;
  EXPECT_EQ(CellToInt(bds(), &cell, 1), 0);
  EXPECT_EQ(bds()->error.err, 1342);
  EXPECT_EQ(int(g_pending_math_code), 0);
}

TEST_F(ValueCellTest, IntegerFromOtherRepresentations) {
  ValueCell present;
  InitValueCell(bds(), &present, CELL_RAW, 8);
  present.flags |= VAL_FLOAT;
  // A value that contradicts the integer on purpose, to show which of the two is used.
  present.real = 99.0;
  EXPECT_EQ(CellToInt(bds(), &present, 1), 1);
  EXPECT_EQ(present.integer, 8) << "a present integer is the answer";

  ValueCell wide;
  InitValueCell(bds(), &wide, CELL_RAW, 0);
  wide.flags = 0;
  SetWide(wide, L" 42");
  EXPECT_EQ(CellToInt(bds(), &wide, 0), 1);
  EXPECT_EQ(wide.integer, 42);
  // The wide text is first turned into an ANSI one, which is then scanned. That intermediate
  // string stays in the cell and is freed with it.
  EXPECT_EQ(wide.flags, uint32_t(VAL_UNICODE | VAL_STRING | VAL_INT));
  EXPECT_EQ(Text(wide), " 42");
  ClearValueCell(bds(), &wide, 0, CELL_RAW);

  ValueCell empty;
  InitValueCell(bds(), &empty, CELL_RAW, 0);
  empty.flags = 0;
  EXPECT_EQ(CellToInt(bds(), &empty, 1), 0);
  empty.flags = VAL_UNINIT;
  EXPECT_EQ(CellToInt(bds(), &empty, 1), 0);
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, IntegerFromVariants) {
  // For a VARIANT the type counts and not the value: a VT_R4 of 2.0 is refused when floats are not
  // allowed, although it is whole. A BSTR follows the text rules, so "2.5" fails even with floats
  // allowed. VARIANT_TRUE converts to -1.
  struct Case {
    VARTYPE vt;
    double number;      // for numeric types
    const wchar_t *bstr;
    int allow;
    int ok;
    int32_t value;
  } cases[] = {
      {VT_I2, 5, nullptr, 0, 1, 5},      {VT_R8, 2.5, nullptr, 1, 1, 3},   {VT_R8, 2.5, nullptr, 0, 0, 0},
      {VT_R8, -2.5, nullptr, 1, 1, -3},  {VT_R4, 2.0f, nullptr, 0, 0, 0},  {VT_BSTR, 0, L"17", 0, 1, 17},
      {VT_BSTR, 0, L"x", 1, 0, 0},       {VT_BSTR, 0, L"2.5", 1, 0, 0},    {VT_BOOL, -1, nullptr, 0, 1, -1},
  };
  for (auto c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.vt == VT_I2) v.iVal = SHORT(c.number);
    if (c.vt == VT_R8) v.dblVal = c.number;
    if (c.vt == VT_R4) v.fltVal = float(c.number);
    if (c.vt == VT_BOOL) v.boolVal = VARIANT_TRUE;
    // The BSTR belongs to the cell from VariantCell on, and ClearValueCell frees it.
    if (c.vt == VT_BSTR) v.bstrVal = SysAllocString(c.bstr);
    ValueCell cell = VariantCell(v);
    bds()->error.err = 0;
    EXPECT_EQ(CellToInt(bds(), &cell, c.allow), c.ok) << "vt " << c.vt << " allow " << c.allow;
    if (c.ok) {
      EXPECT_EQ(cell.integer, c.value) << "vt " << c.vt;
    }
    // A VARIANT that will not convert is reported by the return value alone, so the caller decides
    // whether it is an error.
    EXPECT_EQ(bds()->error.err, 0) << "vt " << c.vt;
    EXPECT_NE(cell.flags & VAL_VARIANT, 0u) << "the VARIANT stays";
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
  }
  // Counts blocks of the engine's heap only. A BSTR comes from the COM allocator, so a leaked one
  // would not show here.
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, CurrencyAndDecimalFractionsNeedFloatsAllowed) {
  // Currency is stored in ten-thousandths: 15000 is 1.5 and has a fraction, 20000 is 2.
  // 21474836480000 is 2147483648, whole but above INT_MAX, and counts as a fraction because no
  // 32-bit integer can hold it. Its negative is exactly INT_MIN and fits.
  struct { LONGLONG cy_units; int fraction; } currencies[] = {
      {15000, 1}, {20000, 0}, {-20000, 0}, {21474836480000LL, 1}, {-21474836480000LL, 0}};
  for (auto c : currencies) {
    ValueCell cell;
    InitValueCell(bds(), &cell, CELL_RAW, 0);
    cell.flags = VAL_VARIANT;
    cell.variant.vt = VT_CY;
    cell.variant.cyVal.int64 = c.cy_units;
    EXPECT_EQ(VariantHoldsFraction(&cell), c.fraction) << c.cy_units;
  }
  ValueCell dec;
  InitValueCell(bds(), &dec, CELL_RAW, 0);
  dec.flags = VAL_VARIANT;
  DECIMAL d{};
  d.Lo32 = 5;
  dec.variant.decVal = d;
  // The type is set after the value because a DECIMAL overlays the whole VARIANT and its reserved
  // word lies on vt. In the other order the assignment would wipe the type.
  dec.variant.vt = VT_DECIMAL;
  EXPECT_EQ(VariantHoldsFraction(&dec), 0);
  // Scale 1 divides by ten, so the 5 becomes 0.5.
  dec.variant.decVal.scale = 1;
  EXPECT_EQ(VariantHoldsFraction(&dec), 1);
  dec.variant.decVal.scale = 0;
  // 2147483648 with scale 0 is whole but one above INT_MAX, the same rule as for currency.
  dec.variant.decVal.Lo32 = 0x80000000u;
  EXPECT_EQ(VariantHoldsFraction(&dec), 1);
  EXPECT_EQ(CellToInt(bds(), &dec, 0), 0);
}

TEST_F(ValueCellTest, StringOfNumbers) {
  // With decimals at -1 the float takes its general form, with an exponent of three digits for
  // 1234567890. Otherwise the setting fixes the number of decimals: 2 gives "2.50", and 0 rounds
  // -2.5 away from zero to "-3".
  struct { int decimals; bool is_float; int32_t integer; double real; const char *text; } cases[] = {
      {-1, false, INT_MIN, 0, "-2147483648"},
      {-1, false, 0, 0, "0"},
      {-1, true, 0, 2.5, "2.5"},
      {2, true, 0, 2.5, "2.50"},
      {0, true, 0, -2.5, "-3"},
      {-1, true, 0, 1234567890.0, "1.23456789e+009"},
  };
  for (auto c : cases) {
    bds()->settings.decimals = c.decimals;
    ValueCell cell;
    InitValueCell(bds(), &cell, CELL_RAW, c.integer);
    if (c.is_float) {
      cell.flags = VAL_FLOAT;
      cell.real = c.real;
    }
    uint32_t number_flag = c.is_float ? VAL_FLOAT : VAL_INT;
    ASSERT_EQ(CellToString(bds(), &cell), 1) << c.text;
    EXPECT_EQ(Text(cell), c.text);
    EXPECT_EQ(cell.flags, number_flag | VAL_STRING) << "both forms, meaning the same number";
    ASSERT_EQ(CellToUnicode(bds(), &cell), 1);
    // Widening char by char is enough here because the expected texts are plain ASCII.
    EXPECT_EQ(Wide(cell), std::wstring(c.text, c.text + strlen(c.text)));
    EXPECT_EQ(Extra(), 2);
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
    EXPECT_EQ(Extra(), 0);
  }
}

TEST_F(ValueCellTest, StringOfNanFails) {
  ValueCell cell = FloatCell(std::nan(""));
  bds()->error.err = 0;
  EXPECT_EQ(CellToString(bds(), &cell), 0);
  EXPECT_EQ(bds()->error.err, 1599);
  EXPECT_EQ(cell.flags, uint32_t(VAL_FLOAT));
  bds()->error.err = 0;
  // The wide form of a number is refused for NaN as well, and no half-made string is left behind.
  EXPECT_EQ(CellToUnicode(bds(), &cell), 0);
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, AnsiAndWideRoundTripInTheScriptCodePage) {
  struct { uint32_t code_page; const char *ansi; const wchar_t *wide; } cases[] = {
      {1252, "h\xe9llo \x80", L"h\u00e9llo \u20ac"},
      {65001, "\xe2\x82\xac and \xc3\xa9", L"\u20ac and \u00e9"},
      {1251, "\xc6", L"\u0416"},
      {0, "plain", L"plain"},
      {1252, "", L""},
  };
  for (auto c : cases) {
    // The code page is read at the time of the conversion, so it has to be in place for both
    // directions.
    bds()->settings.code_page = c.code_page;
    ValueCell cell = TextCell(c.ansi);
    ASSERT_EQ(CellToUnicode(bds(), &cell), 1) << c.code_page;
    EXPECT_EQ(Wide(cell), c.wide) << c.code_page;
    EXPECT_EQ(cell.flags, uint32_t(VAL_STRING | VAL_UNICODE));
    // Drop the ANSI form and make it again from the wide one.
    VFree(bds(), cell.text);
    cell.text = 0;
    // Offset and flag must both forget the freed string. With VAL_STRING still set, CellToString
    // would take the text as present and make nothing.
    cell.flags = VAL_UNICODE;
    ASSERT_EQ(CellToString(bds(), &cell), 1) << c.code_page;
    EXPECT_EQ(Text(cell), c.ansi) << c.code_page;
    EXPECT_EQ(Extra(), 2);
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
  }
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, StringOfAnEmptyWideOffsetIsEmpty) {
  ValueCell cell;
  InitValueCell(bds(), &cell, CELL_RAW, 0);
  cell.flags = VAL_UNICODE;  // flag kept with offset 0: the empty text
  ASSERT_EQ(CellToString(bds(), &cell), 1);
  EXPECT_EQ(Text(cell), "");
  // Text() gives "" for offset 0 as well, so this shows that a real, empty heap string was made.
  EXPECT_NE(cell.text, 0u);
  ClearValueCell(bds(), &cell, 0, CELL_RAW);
}

TEST_F(ValueCellTest, TextOfVariants) {
  // A null BSTR is a valid empty string in COM, and VT_NULL also gives an empty text instead of
  // failing.
  struct { VARTYPE vt; double number; const wchar_t *bstr; const char *text; } cases[] = {
      {VT_BSTR, 0, L"caf\u00e9", "caf\xe9"}, {VT_BSTR, 0, nullptr, ""}, {VT_I4, 42, nullptr, "42"},
      {VT_R8, 2.5, nullptr, "2.5"},          {VT_NULL, 0, nullptr, ""},
  };
  bds()->settings.code_page = 1252;
  for (auto c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.vt == VT_BSTR) v.bstrVal = c.bstr ? SysAllocString(c.bstr) : nullptr;
    if (c.vt == VT_I4) v.lVal = LONG(c.number);
    if (c.vt == VT_R8) v.dblVal = c.number;
    ValueCell cell = VariantCell(v);
    bds()->error.err = 0;
    ASSERT_EQ(CellToString(bds(), &cell), 1) << c.text;
    EXPECT_EQ(Text(cell), c.text);
    ASSERT_EQ(CellToUnicode(bds(), &cell), 1) << c.text;
    EXPECT_EQ(cell.flags, uint32_t(VAL_VARIANT | VAL_STRING | VAL_UNICODE));
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
    // All three forms own memory or a VARIANT, so unlike a number nothing remains after the
    // release.
    EXPECT_EQ(cell.flags, 0u);
  }
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, FloatFromEveryRepresentation) {
  ValueCell integer;
  InitValueCell(bds(), &integer, CELL_RAW, 7);
  ASSERT_EQ(CellToFloat(bds(), &integer), 1);
  EXPECT_EQ(integer.real, 7.0);
  // The integer stays beside the float, since 7 and 7.0 are the same number. The opposite
  // direction drops the float because rounding may change the value.
  EXPECT_EQ(integer.flags, uint32_t(VAL_INT | VAL_FLOAT));

  // The whole text must be a finite number: an exponent written with d, a trailing space, "inf"
  // and the overflowing 1e400 are refused.
  struct { const char *text; int ok; double value; } texts[] = {
      {"1e3", 1, 1000.0}, {"-0.25", 1, -0.25}, {"1d3", 0, 0}, {"1e400", 0, 0}, {"", 0, 0}, {"2.5 ", 0, 0},
      {"inf", 0, 0},
  };
  for (auto c : texts) {
    ValueCell cell = TextCell(c.text);
    bds()->error.err = 0;
    EXPECT_EQ(CellToFloat(bds(), &cell), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(cell.real, c.value);
    }
    EXPECT_EQ(bds()->error.err, 0) << "an overflow of the parser is dropped: " << c.text;
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
  }

  ValueCell wide;
  InitValueCell(bds(), &wide, CELL_RAW, 0);
  wide.flags = 0;
  SetWide(wide, L"2.5");
  ASSERT_EQ(CellToFloat(bds(), &wide), 1);
  EXPECT_EQ(wide.real, 2.5);
  EXPECT_EQ(wide.flags, uint32_t(VAL_UNICODE | VAL_STRING | VAL_FLOAT));
  ClearValueCell(bds(), &wide, 0, CELL_RAW);

  for (const wchar_t *bstr : {L"1.5", L"abc"}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(bstr);
    ValueCell cell = VariantCell(v);
    bds()->error.err = 0;
    int ok = CellToFloat(bds(), &cell);
    // Of the two texts only "1.5" starts with a 1, so the first character stands for the expected
    // result.
    EXPECT_EQ(ok, bstr[0] == L'1');
    if (ok) {
      EXPECT_EQ(cell.real, 1.5);
    }
    EXPECT_EQ(bds()->error.err, 0);
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
  }

  VARIANT i4;
  VariantInit(&i4);
  i4.vt = VT_I4;
  i4.lVal = -9;
  ValueCell from_variant = VariantCell(i4);
  ASSERT_EQ(CellToFloat(bds(), &from_variant), 1);
  EXPECT_EQ(from_variant.real, -9.0);

  ValueCell empty;
  InitValueCell(bds(), &empty, CELL_RAW, 0);
  empty.flags = 0;
  EXPECT_EQ(CellToFloat(bds(), &empty), 0);
  EXPECT_EQ(Extra(), 0);
}

TEST_F(ValueCellTest, RepresentationsAreAddedLazilyAndCoexist) {
  ExprCell e;
  InitValueCell(bds(), &e.v, CELL_EXPR, 250);
  ASSERT_EQ(CellToString(bds(), &e.v), 1);
  // Remembered to show that the second call returns the same block. A new one would leak the
  // first.
  uint32_t text = e.v.text;
  ASSERT_EQ(CellToString(bds(), &e.v), 1);
  EXPECT_EQ(e.v.text, text) << "a present form is not made again";
  ASSERT_EQ(CellToUnicode(bds(), &e.v), 1);
  ASSERT_EQ(CellToFloat(bds(), &e.v), 1);
  // The integer is already present, so the call returns without touching the float. Converting
  // from the float would have dropped VAL_FLOAT.
  ASSERT_EQ(CellToInt(bds(), &e.v, 0), 1);
  EXPECT_EQ(e.v.flags, uint32_t(VAL_INT | VAL_STRING | VAL_UNICODE | VAL_FLOAT));
  EXPECT_EQ(Text(e.v), "250");
  EXPECT_EQ(Wide(e.v), L"250");
  EXPECT_EQ(e.v.real, 250.0);
  EXPECT_EQ(Extra(), 2);
  ClearValueCell(bds(), &e.v, 0, CELL_EXPR);
  EXPECT_EQ(Extra(), 0);
  EXPECT_EQ(e.v.flags, uint32_t(VAL_INT | VAL_FLOAT));
}

TEST_F(ValueCellTest, ReadingAVariantVariableLeavesItsVariant) {
  CountedObject object;
  VarEntry var;
  memset(&var, 0, sizeof var);
  InitValueCell(bds(), &var.cell, CELL_VAR, 0);
  var.cell.flags = VAL_VARIANT;
  var.cell.variant.vt = VT_UNKNOWN;
  var.cell.variant.punkVal = &object;
  ExprCell read;
  // Without COPY_VARIANT the read cell shares the variable's pointer and adds no reference. The
  // index 5 recorded in it marks the VARIANT as borrowed.
  ASSERT_EQ(CopyValueCell(bds(), &var.cell, &read.v, 5, CELL_VAR | COPY_TO_EXPR), 1);
  EXPECT_EQ(read.var_index, 5);
  EXPECT_EQ(SameValueVariant(&read.v.variant, &var.cell.variant), 1);
  // CELL_EXPR is needed here: the raw shape ignores var_index and would release the variable's
  // object.
  ClearValueCell(bds(), &read.v, 0, CELL_EXPR);
  EXPECT_EQ(object.refs, 1) << "the variable still holds its object";
  EXPECT_EQ(var.cell.variant.vt, VT_UNKNOWN);
  ClearValueCell(bds(), &var.cell, 5, CELL_VAR);
  EXPECT_EQ(object.refs, 0);
}

}  // namespace
