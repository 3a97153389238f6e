// Variables: lookups and their errors, the folding of long names, the
// setters built-ins use, the text of a variable, and variable pointers that
// are good, forged or stale.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "engine/errors/error_info.h"
#include "engine/core/number_text.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/udf_entry.h"
#include "engine/core/variables.h"
#include "engine/core/settings.h"
#include "engine/core/arrays.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

namespace {

// The host scope's stamps. The tick has its top bit set and no leading zero digit, so a pointer
// round trip must carry all eight hex digits as an unsigned value.
constexpr uint32_t kHostSerial = 0x11;
constexpr uint32_t kHostTick = 0xABCDEF01;

// Each test gets its own engine instance. Segment 0 stands for the host scope, and its stamps must
// be in place before a pointer is formatted or parsed, since parsing compares a pointer's handle,
// serial and tick with the segment's own.
class VariablesTest : public ::testing::Test {
 protected:
  VariablesTest() : instance_(Options()) {}
  // Static because the constructor's initialiser calls it before instance_ exists.
  static TestInstanceOptions Options() {
    TestInstanceOptions o;
    o.var_capacity = 32;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    // The host's segment with its stamps, as a run has it.
    bds()->vars.var_segments[0].serial = bds()->vars.cur_serial = kHostSerial;
    // The tick goes into both the segment record and the current copy, like the serial above.
    // ExpectHostSegmentCurrent later compares the current serial with the same constant.
    bds()->vars.var_segments[0].tick = bds()->vars.cur_tick = kHostTick;
    // A pending target packs segment << 16 | index, so 0 would name entry 0 of segment 0. With -1
    // no assignment is pending until a test sets one.
    bds()->parse.pending_target = -1;
  }
  void TearDown() override {
    // These tables come straight from GlobalAlloc and not from the instance's heap, so the fixture
    // frees them itself. The heap check after it runs while instance_ is still alive, because
    // members are destroyed after TearDown.
    for (HGLOBAL h : segment_tables_) GlobalFree(h);
    EXPECT_TRUE(CheckHeap(bds()).ok) << CheckHeap(bds()).problem;
  }

  BDS *bds() { return instance_.bds(); }
  // Indexes the table that is current at the moment of the call, so an index taken from segment 0
  // is meaningful here while segment 0 is current.
  VarEntry &Var(int index) { return bds()->vars.var_table[index]; }
  // Cells hold string positions as numbers relative to the instance's heap, with 0 meaning no
  // string. The instance turns such a number into a readable pointer.
  const char *TextOf(int index) { return instance_.Text(Var(index).cell.text); }

  // A variable named by the tokenizer but never assigned.
  int Mention(const char *name) {
    std::string line = name;
    bds()->lex.prog = &line[0];
    bds()->lex.token_kind = TOK_END;
    // Reading the name as a token is what enters it in the table, flagged as uninitialised.
    // lookup_var then returns its index, whereas find_var refuses the same entry with 3052.
    get_token(bds());
    return lookup_var(bds(), name);
  }
  // The caller owns the string in the returned cell and must release it with VFree. Storing the
  // cell in a variable makes a second copy and does not take this one over.
  ValueCell TextCell(const char *text) {
    ValueCell c{};
    c.flags = VAL_STRING;
    c.text = HeapStringCopy(bds(), text, uint32_t(strlen(text)));
    return c;
  }
  ValueCell IntCell(int32_t value) {
    ValueCell c{};
    c.flags = VAL_INT;
    c.integer = value;
    return c;
  }

  // A function scope in segment slot: its own table holding "inner" = 77.
  HGLOBAL MakeSegment(int slot, uint32_t serial, uint32_t tick) {
    const uint16_t capacity = 8;
    // Zeroed memory leaves the six unused entries with empty names and no flags, which fits the
    // count of 2 out of 8 given to the segment below.
    HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity * sizeof(VarEntry));
    auto *entries = static_cast<VarEntry *>(GlobalLock(table));
    // Entry 0 is a nameless, uninitialised place holder, so real variables start at index 1, as
    // they do in the host's table.
    entries[0].cell.flags = VAL_UNINIT;
    entries[0].cell.integer = -1;
    strcpy(entries[1].name, "inner");
    entries[1].cell.flags = VAL_INT;
    entries[1].cell.integer = 77;
    GlobalUnlock(table);
    // The whole record is replaced, so a slot used before gets new stamps. The earlier table is
    // not freed here; segment_tables_ keeps every handle until TearDown.
    bds()->vars.var_segments[slot] = VarSegment{uint16_t(slot), table, serial, tick, capacity, 2, -1};
    segment_tables_.push_back(table);
    return table;
  }
  // Builds pointer text by hand without any checks, so a test can forge each field. The layout is
  // the 9-character prefix, 4 hex digits of segment, 8 each of table handle, serial and tick, then
  // the name: segment 3 with serial 0x500 gives "#VAR$PTR#0003", the handle, "00000500" and so on.
  static std::string PointerText(int segment, HGLOBAL table, uint32_t serial, uint32_t tick, const char *name) {
    char text[128];
    snprintf(text, sizeof text, "#VAR$PTR#%04X%08lX%08lX%08lX%s", unsigned(segment),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(table)), static_cast<unsigned long>(serial),
             static_cast<unsigned long>(tick), name);
    return text;
  }
  // Uses the engine's own formatter, unlike PointerText, so the good-pointer tests cover both
  // writing and parsing.
  std::string HostPointer(const char *name) {
    char text[kVarPtrSize];
    FormatVarPointer(bds(), name, text);
    return text;
  }
  // The current table as it was: the segment switches must be undone.
  void ExpectHostSegmentCurrent() {
    EXPECT_EQ(bds()->vars.cur_segment, 0);
    EXPECT_EQ(bds()->vars.var_table_mem, bds()->vars.var_segments[0].table);
    EXPECT_EQ(bds()->vars.cur_serial, kHostSerial);
    // A non-null pointer shows that the host's table is still mapped after the switch back, which
    // its handle alone would not show.
    ASSERT_NE(bds()->vars.var_table, nullptr);
  }

  TestInstance instance_;
  std::vector<HGLOBAL> segment_tables_;
};

// ---------------------------------------------------------------- lookups

TEST_F(VariablesTest, FindVarErrors) {
  int uninit = Mention("later");
  ASSERT_NE(uninit, kNoVar);
  // Stored with a capital so that both spellings in the table below prove lookups ignore case.
  ASSERT_TRUE(SetVar(bds(), "Count", nullptr, 5, SETVAR_INT));
  struct Case {
    const char *name;
    int index;
    int err;
  } cases[] = {
      {"count", lookup_var(bds(), "count"), 0},
      {"COUNT", lookup_var(bds(), "count"), 0},
      {"later", kNoVar, 3052},
      {"nowhere", kNoVar, 3051},
      {"", kNoVar, 3051},
  };
  for (const Case &c : cases) {
    // The error code stays set until someone clears it. Without this reset the 3052 of one case
    // would still be there for the next.
    bds()->error.err = 0;
    EXPECT_EQ(find_var(bds(), c.name, 0), c.index) << c.name;
    EXPECT_EQ(bds()->error.err, c.err) << c.name;
  }
  char info[kErrorInfoSize];
  // The last argument of find_var was 0 in every case, so the codes were set but no error text was
  // recorded.
  EXPECT_STREQ(ErrorInfoText(bds(), info, sizeof info), "") << "nothing reported without report";
}

TEST_F(VariablesTest, UninitialisedVariableIsReported) {
  // A name of this process, so that parallel runs do not mix their reports.
  std::string name = "later" + std::to_string(GetCurrentProcessId());
  Mention(name.c_str());
  // The final 1 asks for a report: besides the code, the message text is stored and the name is
  // written to the settings.
  find_var(bds(), name.c_str(), 1);
  EXPECT_EQ(bds()->error.err, 3052);
  char info[kErrorInfoSize];
  EXPECT_EQ(std::string(ErrorInfoText(bds(), info, sizeof info)),
            "Uninitialized variable or undefined function:\n\n    " + name);
  char logged[64];
  // The report is stored under the error number as key, with the variable's name as its value.
  SettingsIniRead(bds(), kSettingsErrorReporting, "3052", "", logged, sizeof logged);
  // Other test processes report their own names under the same key at the
  // same time: report again until this name is the one read back.
  for (int attempt = 0; attempt < 10 && std::string(logged) != name; ++attempt) {
    Sleep(20);
    bds()->error.err = 0;
    find_var(bds(), name.c_str(), 1);
    SettingsIniRead(bds(), kSettingsErrorReporting, "3052", "", logged, sizeof logged);
  }
  EXPECT_EQ(std::string(logged), name) << "the host's error reporting names the variable";
  SettingsIniWrite(bds(), kSettingsErrorReporting, "3052", nullptr);
}

TEST_F(VariablesTest, NoReportWhileSkipping) {
  Mention("later");
  bds()->stack.struct_depth = 1;
  // Depth 1 makes entry 0 the innermost open structure, and SF_SKIP marks its body as not being
  // executed. An unknown name there still sets the code but must not be reported.
  bds()->stack.struct_stack[0].state = SF_SKIP;
  find_var(bds(), "later", 1);
  // The structure was faked, so the depth goes back to 0 before anything else looks at the stack.
  bds()->stack.struct_depth = 0;
  EXPECT_EQ(bds()->error.err, 3052);
  char info[kErrorInfoSize];
  EXPECT_STREQ(ErrorInfoText(bds(), info, sizeof info), "");
}

// ---------------------------------------------------------------- names

TEST_F(VariablesTest, FoldingOfNames) {
  // Thirty characters is the full length of a key. Longer names are not cut: each further
  // character is added onto a position from 5 to 29, so the tail still influences the key.
  std::string a30(30, 'a');
  char expected_b[31];
  // 31 bytes, so that the terminator is copied as well and the buffer can be compared as a string.
  memcpy(expected_b, a30.c_str(), 31);
  expected_b[5] = char('a' + 'b');  // the 31st character is added into position 5
  std::string long35 = a30 + "bcdef";
  char expected_35[31];
  memcpy(expected_35, a30.c_str(), 31);
  // Characters 31 to 35 land on positions 5 to 9, one each: 'b' on 5, 'c' on 6, up to 'f' on 9.
  for (int i = 0; i < 5; ++i) expected_35[5 + i] = char('a' + "bcdef"[i]);
  std::string wrap = a30 + std::string(26, 'c');  // 25 positions, then position 5 again
  char expected_wrap[31];
  memcpy(expected_wrap, a30.c_str(), 31);
  for (int i = 5; i < 30; ++i) expected_wrap[i] = char('a' + 'c');
  // Position 5 receives both the 31st and the 56th character. The sum is 97 + 99 + 99 = 295, which
  // wraps in one byte to 39, so the expected key depends on byte arithmetic.
  expected_wrap[5] = char('a' + 'c' + 'c');
  struct Case {
    std::string name;
    std::string key;
    int length;
  } cases[] = {
      {"MixedCase", "mixedcase", 9},
      {std::string(30, 'Q'), std::string(30, 'q'), 30},
      {a30 + "b", expected_b, 30},
      {long35, expected_35, 30},
      {wrap, expected_wrap, 30},
      {"\xC4Name", "\xC4name", 5},  // bit 7 set: the first character stays as written
  };
  for (const Case &c : cases) {
    char key[kVarKeySize];
    EXPECT_EQ(FoldVarName(c.name.c_str(), key), c.length) << c.name;
    EXPECT_EQ(std::string(key), c.key) << c.name;
  }
}

TEST_F(VariablesTest, LongNameFindsTheSameVariable) {
  std::string name35 = "ThisIsAVeryLongVariableNameOf35Chrs";
  ASSERT_EQ(name35.size(), 35u);
  ASSERT_TRUE(SetVarFromCell(bds(), name35.c_str(), IntCell(1)));
  int index = lookup_var(bds(), name35.c_str());
  ASSERT_NE(index, kNoVar);
  // The 35 characters fold into 30, so the stored name is not the text the script wrote.
  EXPECT_EQ(strlen(Var(index).name), 30u) << "stored as a 30-byte key";
  uint16_t count = bds()->vars.var_count;
  ASSERT_TRUE(SetVarFromCell(bds(), name35.c_str(), IntCell(2)));
  EXPECT_EQ(bds()->vars.var_count, count) << "the same 35 characters find the same variable";
  EXPECT_EQ(Var(index).cell.integer, 2);
  // The changed 35th character is added at position 9, so the two keys differ in that byte
  // although the first 34 characters agree.
  std::string other = name35.substr(0, 34) + "x";
  ASSERT_TRUE(SetVarFromCell(bds(), other.c_str(), IntCell(3)));
  EXPECT_NE(lookup_var(bds(), other.c_str()), index) << "a different tail is another variable";
}

// ---------------------------------------------------------------- setters

TEST_F(VariablesTest, SetVarKinds) {
  ASSERT_TRUE(SetVar(bds(), "i", nullptr, 42, SETVAR_INT));
  ASSERT_TRUE(SetVar(bds(), "s", "text", 7, SETVAR_STRING));
  // A null source for either text type means the empty text, not a failure.
  ASSERT_TRUE(SetVar(bds(), "s0", nullptr, 0, SETVAR_STRING));
  ASSERT_TRUE(SetVar(bds(), "w", L"wide", 0, SETVAR_UNICODE));
  ASSERT_TRUE(SetVar(bds(), "w0", nullptr, 0, SETVAR_UNICODE));
  int i = lookup_var(bds(), "i"), s = lookup_var(bds(), "s"), s0 = lookup_var(bds(), "s0");
  int w = lookup_var(bds(), "w"), w0 = lookup_var(bds(), "w0");
  EXPECT_EQ(Var(i).cell.flags, uint32_t(VAL_INT));
  EXPECT_EQ(Var(i).cell.integer, 42);
  EXPECT_EQ(Var(s).cell.flags, uint32_t(VAL_STRING));
  EXPECT_STREQ(TextOf(s), "text");
  EXPECT_EQ(Var(s).cell.integer, 7) << "the integer field is set for every type";
  EXPECT_STREQ(TextOf(s0), "");
  EXPECT_EQ(Var(w).cell.flags, uint32_t(VAL_UNICODE));
  EXPECT_STREQ(instance_.Wide(Var(w).cell.wide), L"wide");
  EXPECT_STREQ(instance_.Wide(Var(w0).cell.wide), L"");

  uint16_t count = bds()->vars.var_count;
  // The refusal must come before a table entry is made, which the unchanged count and the failed
  // lookup confirm.
  EXPECT_EQ(SetVar(bds(), "other", "x", 0, 3), 0) << "an unknown type does nothing";
  EXPECT_EQ(bds()->vars.var_count, count);
  EXPECT_EQ(lookup_var(bds(), "other"), kNoVar);
}

TEST_F(VariablesTest, OverwriteReleasesTheOldValue) {
  ASSERT_TRUE(SetVar(bds(), "s", "first", 0, SETVAR_STRING));
  unsigned blocks = instance_.UsedBlocks();
  ASSERT_TRUE(SetVar(bds(), "s", "second", 0, SETVAR_STRING));
  // One block is allocated for the new text and one is released for the old, so the total stays
  // level.
  EXPECT_EQ(instance_.UsedBlocks(), blocks);
  ASSERT_TRUE(SetVarFromCell(bds(), "s", IntCell(9)));
  // An integer needs no block, so the count falls by the one that held "second".
  EXPECT_EQ(instance_.UsedBlocks(), blocks - 1);
  int s = lookup_var(bds(), "s");
  EXPECT_EQ(Var(s).cell.flags, uint32_t(VAL_INT));
  // The old offset must not stay behind in an integer cell, where it would refer to a released
  // block.
  EXPECT_EQ(Var(s).cell.text, 0u);
}

TEST_F(VariablesTest, SetVarFromCellOwnsItsStrings) {
  ValueCell source = TextCell("shared?");
  ASSERT_TRUE(SetVarFromCell(bds(), "copy", source));
  int copy = lookup_var(bds(), "copy");
  EXPECT_NE(Var(copy).cell.text, source.text);
  // The source is released before the variable is read, so the text can be right only if the
  // variable has a block of its own.
  VFree(bds(), source.text);
  EXPECT_STREQ(TextOf(copy), "shared?");

  ValueCell empty{};
  empty.flags = VAL_STRING;  // a text flag with no offset is the empty text
  ASSERT_TRUE(SetVarFromCell(bds(), "empty", empty));
  EXPECT_STREQ(TextOf(lookup_var(bds(), "empty")), "");
}

TEST_F(VariablesTest, SetFromItsOwnValue) {
  ASSERT_TRUE(SetVar(bds(), "self", "keep me", 0, SETVAR_STRING));
  int self = lookup_var(bds(), "self");
  unsigned blocks = instance_.UsedBlocks();
  // Source and target are the same cell here. The copy must exist before the old value is
  // released, or it would be read from a freed block.
  ASSERT_TRUE(SetVarFromCell(bds(), "self", Var(self).cell));
  EXPECT_STREQ(TextOf(self), "keep me");
  EXPECT_EQ(instance_.UsedBlocks(), blocks);
}

TEST_F(VariablesTest, FailuresLeaveTheVariableUntouched) {
  ASSERT_TRUE(SetVar(bds(), "s", "old", 0, SETVAR_STRING));
  int s = lookup_var(bds(), "s");
  instance_.QuietLog("variables");
  // With the heap full, the copy of the new text cannot be allocated, which gives 3096. The
  // variable has to exist already, because its own text needs space too.
  instance_.FillHeap();
  EXPECT_EQ(SetVar(bds(), "s", "new", 0, SETVAR_STRING), 0);
  EXPECT_EQ(bds()->error.err, 3096);
  bds()->error.err = 0;
  // Even the empty text needs a block, so a text flag without an offset fails in the same way.
  ValueCell text{};
  text.flags = VAL_STRING;
  EXPECT_EQ(SetVarFromCell(bds(), "s", text), 0);
  EXPECT_EQ(bds()->error.err, 3096);
  // Both failed calls are judged afterwards: the old flags and text must still be there, so the
  // old value may be released only once the new copy is in hand.
  instance_.ReleaseFill();
  EXPECT_EQ(Var(s).cell.flags, uint32_t(VAL_STRING));
  EXPECT_STREQ(TextOf(s), "old");
}

TEST_F(VariablesTest, FullTableIs3097AndFreesTheCopies) {
  // Room for two variables, since entry 0 is already taken: "a" and "b" bring the count to 3.
  bds()->vars.var_capacity = 3;
  ASSERT_TRUE(SetVar(bds(), "a", nullptr, 1, SETVAR_INT));
  ASSERT_TRUE(SetVar(bds(), "b", nullptr, 2, SETVAR_INT));
  unsigned blocks = instance_.UsedBlocks();
  bds()->error.err = 0;
  EXPECT_EQ(SetVar(bds(), "c", "text", 0, SETVAR_STRING), 0);
  EXPECT_EQ(bds()->error.err, 3097);
  EXPECT_EQ(bds()->vars.var_count, 3);
  EXPECT_EQ(instance_.UsedBlocks(), blocks) << "the copy made for the refused variable is freed";
  bds()->error.err = 0;
  // Overwriting needs no new entry, so a full table is no obstacle.
  EXPECT_TRUE(SetVar(bds(), "a", "fits", 0, SETVAR_STRING)) << "existing variables can still be set";
}

TEST_F(VariablesTest, VarInUse) {
  ASSERT_TRUE(SetVar(bds(), "a", nullptr, 1, SETVAR_INT));
  ASSERT_TRUE(SetVar(bds(), "b", nullptr, 2, SETVAR_INT));
  UdfEntry udf{};
  // Segment 2, index 5, packed as 0x20005. A target matches only if both halves do.
  udf.assign_target = 2 << 16 | 5;
  bds()->funcs.udf_ptrs[0] = &udf;
  bds()->funcs.udf_count = 1;
  bds()->parse.pending_target = 0 << 16 | 1;
  // Two sources are consulted: the pending target of the current parse, here segment 0 index 1,
  // and the assign target of each function entry on the call list.
  EXPECT_EQ(IsVarInUse(bds(), 1), 1);
  EXPECT_EQ(IsVarInUse(bds(), 2), 0);
  EXPECT_EQ(IsVarInUse(bds(), 5), 0) << "index 5 is pending in segment 2, not here";
  bds()->vars.cur_segment = 2;  // only the number matters here
  EXPECT_EQ(IsVarInUse(bds(), 5), 1);
  EXPECT_EQ(IsVarInUse(bds(), 1), 0);
  bds()->vars.cur_segment = 0;
  // udf lives on this function's stack while the instance outlives it, so the list must be emptied
  // before the test returns.
  bds()->funcs.udf_count = 0;
}

// ---------------------------------------------------------------- text of a variable

TEST_F(VariablesTest, VarAsString) {
  ASSERT_TRUE(SetVar(bds(), "i", nullptr, -42, SETVAR_INT));
  ASSERT_TRUE(SetVar(bds(), "s", "some text", 0, SETVAR_STRING));
  ASSERT_TRUE(SetVar(bds(), "w", L"wide text", 0, SETVAR_UNICODE));
  // The address is made up. Reading an array variable without subscripts gives the fixed text
  // "<array>" and never needs the array itself.
  ASSERT_TRUE(SetVar(bds(), "arr", reinterpret_cast<void *>(0x1000), 0, SETVAR_ARRAY));
  ValueCell real{};
  real.flags = VAL_FLOAT;
  real.real = 2.5;
  ASSERT_TRUE(SetVarFromCell(bds(), "f", real));
  char float_text[kFloatTextSize];
  // The expected text comes from the engine's own conversion, so this test does not depend on how
  // floats are formatted.
  ASSERT_TRUE(FloatToStr(bds(), 2.5, float_text));
  Mention("later");
  // The size counts the terminator: "some text" with size 5 gives "some" and still answers 1.
  struct Case {
    const char *name;
    int size;
    int answer;
    const char *text;
  } cases[] = {
      {"i", 64, 1, "-42"},       {"S", 64, 1, "some text"}, {"s", 5, 1, "some"},   {"w", 64, 1, "wide text"},
      {"f", 64, 1, float_text},  {"arr", 64, 1, "<array>"}, {"later", 64, 0, ""},  {"nowhere", 64, 0, ""},
  };
  for (const Case &c : cases) {
    // The junk shows that a failed call writes an empty string and does not leave the buffer
    // alone.
    char buffer[64] = "junk";
    bds()->error.err = 0;
    EXPECT_EQ(GetVarAsString(bds(), c.name, buffer, c.size), c.answer) << c.name;
    EXPECT_STREQ(buffer, c.text) << c.name;
    // Unlike find_var, this call leaves the code at 0 even for uninitialised and unknown names.
    EXPECT_EQ(bds()->error.err, 0) << c.name;
  }
  // The array's fake address must not be released as an array.
  Var(lookup_var(bds(), "arr")).cell.flags = VAL_INT;
}

// ---------------------------------------------------------------- arrays

class VariableArraysTest : public VariablesTest {
 protected:
  // A 3 x 3 array in variable "m", element [r, c] holding 10 * r + c.
  void SetUp() override {
    VariablesTest::SetUp();
    ValueCell cell{};
    ASSERT_EQ(CreateMyArray(bds(), &cell, 3, 3, 0, 0, 0, 0, 2), 1);
    AddMyArrayReference(cell.text);  // as an array held by one variable is counted
    ASSERT_TRUE(SetVar(bds(), "m", reinterpret_cast<void *>(uintptr_t(cell.text)), 0, SETVAR_ARRAY));
    // Not owned: the array lives as long as its references, and variable "m" holds one until
    // TearDown.
    array_ = LiveArray(cell.text);
    for (uint32_t i = 0; i < array_->count; ++i) {
      array_->cells[i].flags = VAL_INT;
      // Cells are stored row by row, so cell 5 is row 1, column 2 and holds 12.
      array_->cells[i].integer = int32_t(10 * (i / 3) + i % 3);
    }
  }
  void TearDown() override {
    int m = lookup_var(bds(), "m");
    // The reference is dropped before the base class checks the heap. The lookup guards against a
    // SetUp that stopped before "m" was made.
    if (m != kNoVar) ClearValueCell(bds(), &Var(m).cell, uint32_t(m), CELL_VAR);
    VariablesTest::TearDown();
  }
  MyArray *array_ = nullptr;
};

TEST_F(VariableArraysTest, ElementByText) {
  // The element is row * 3 + column, so "1, 2" is 5 and "2, 2" is 8. Blanks and tabs are skipped,
  // and a blank alone may separate subscripts. A trailing comma, a wrong number of subscripts, a
  // non-number or a value outside 0 to 2 gives no element.
  struct Case {
    const char *subscripts;
    int element;  // -1: none
  } cases[] = {
      {"1, 2", 5}, {"0,0", 0}, {" \t2 , 2", 8}, {"1, 2,", -1}, {"-1, 0", -1}, {"3, 0", -1},
      {"1", -1},   {"1, 2, 0", -1}, {"1 2", 5}, {"x, 1", -1}, {"", -1},
  };
  for (const Case &c : cases) {
    ValueCell *cell = FindArrayElementByText(bds(), "M", c.subscripts);
    EXPECT_EQ(cell, c.element < 0 ? nullptr : &array_->cells[c.element]) << "[" << c.subscripts << "]";
  }
  ASSERT_TRUE(SetVar(bds(), "n", nullptr, 1, SETVAR_INT));
  EXPECT_EQ(FindArrayElementByText(bds(), "n", "0"), nullptr) << "not an array";
  EXPECT_EQ(FindArrayElementByText(bds(), "nowhere", "0"), nullptr);
}

TEST_F(VariableArraysTest, ElementAsString) {
  char buffer[32];
  // The subscripts are part of the name text here, and the result is the element's value, 10 * 1 +
  // 2.
  EXPECT_EQ(GetVarAsString(bds(), "m[1, 2]", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "12");
  EXPECT_EQ(GetVarAsString(bds(), "m", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "<array>");
  EXPECT_EQ(GetVarAsString(bds(), "m[5, 5]", buffer, sizeof buffer), 0);
}

TEST_F(VariableArraysTest, StoringTakesAReference) {
  uint32_t text = ArrayText(array_);
  uint32_t refs = ArrayReferences(text);
  // Set from its own value while it is the only holder: the reference is
  // taken before the old one is dropped, so the array survives.
  int m = lookup_var(bds(), "m");
  ASSERT_TRUE(SetVarFromCell(bds(), "m", Var(m).cell));
  ASSERT_NE(LiveArray(text), nullptr);
  EXPECT_EQ(ArrayReferences(text), refs);
  ValueCell cell{};
  cell.flags = VAL_ARRAY;
  cell.text = text;
  ASSERT_TRUE(SetVarFromCell(bds(), "second", cell));
  // The local cell is not counted as a holder; storing it in a second variable adds exactly one
  // reference.
  EXPECT_EQ(ArrayReferences(text), refs + 1);
  int second = lookup_var(bds(), "second");
  // Clearing the variable gives back its one reference, and the array stays alive through "m".
  ClearValueCell(bds(), &Var(second).cell, uint32_t(second), CELL_VAR);
  EXPECT_EQ(ArrayReferences(text), refs);
}

// ---------------------------------------------------------------- pointers

TEST_F(VariablesTest, GoodPointerReadsAndWrites) {
  ASSERT_TRUE(SetVar(bds(), "target", "value", 0, SETVAR_STRING));
  int target = lookup_var(bds(), "target");
  std::string text = HostPointer("Target");
  EXPECT_EQ(text.substr(0, 9), "#VAR$PTR#");
  // Prefix, segment, handle, serial, tick and the six letters of "Target": 43 characters.
  EXPECT_EQ(text.size(), 9u + 4 + 8 + 8 + 8 + 6);
  VarPointer ptr;
  ASSERT_TRUE(ParseVarPointer(bds(), text.c_str(), &ptr));
  EXPECT_EQ(ptr.segment, 0);
  EXPECT_EQ(ptr.serial, kHostSerial);
  EXPECT_EQ(ptr.tick, kHostTick);
  EXPECT_STREQ(ptr.name, "target");

  ExprCell out{};
  ASSERT_TRUE(GetViaPointer(bds(), &out, text.c_str()));
  EXPECT_TRUE(out.v.flags & VAL_STRING);
  EXPECT_STREQ(instance_.Text(out.v.text), "value");
  EXPECT_NE(out.v.text, Var(target).cell.text) << "the copy owns its string";
  // The result also records which variable and segment the value came from.
  EXPECT_EQ(out.var_index, target);
  EXPECT_EQ(out.var_segment, 0);
  // The caller owns the copied string, so it is released here, before out is left behind.
  VFree(bds(), out.v.text);

  ASSERT_TRUE(SetViaPointer(bds(), text.c_str(), IntCell(12)));
  EXPECT_EQ(Var(target).cell.flags, uint32_t(VAL_INT));
  EXPECT_EQ(Var(target).cell.integer, 12);
}

TEST_F(VariablesTest, PointerIntoAnotherSegment) {
  HGLOBAL table = MakeSegment(3, 0x500, 0x600);
  // Upper case on purpose: the name in a pointer is folded before the lookup, so it finds "inner".
  std::string text = PointerText(3, table, 0x500, 0x600, "INNER");
  ExprCell out{};
  ASSERT_TRUE(GetViaPointer(bds(), &out, text.c_str())) << bds()->error.err;
  EXPECT_EQ(out.v.integer, 77);
  EXPECT_EQ(out.var_segment, 3);
  // Reaching another scope makes its table current for a moment. The host's table, number and
  // serial must be back when the call returns.
  ExpectHostSegmentCurrent();

  ASSERT_TRUE(SetViaPointer(bds(), text.c_str(), IntCell(78)));
  ExpectHostSegmentCurrent();
  ASSERT_TRUE(GetViaPointer(bds(), &out, text.c_str()));
  EXPECT_EQ(out.v.integer, 78);

  std::string missing = PointerText(3, table, 0x500, 0x600, "absent");
  // The scope is valid but has no such variable, which is 3817 and not the 3814 of a dead scope.
  // The switch back must happen on this path too.
  bds()->error.err = 0;
  EXPECT_EQ(GetViaPointer(bds(), &out, missing.c_str()), 0);
  EXPECT_EQ(bds()->error.err, 3817);
  ExpectHostSegmentCurrent();
}

TEST_F(VariablesTest, ForgedPointers) {
  ASSERT_TRUE(SetVar(bds(), "v", nullptr, 1, SETVAR_INT));
  std::string good = HostPointer("v");
  HGLOBAL host = bds()->vars.var_segments[0].table;
  std::string wrong_prefix = good;
  wrong_prefix[4] = 'X';
  // Two kinds of refusal: 3813 for text that does not have the shape of a pointer, such as a wrong
  // prefix or a bad length, and 3814 for the right shape with fields that match no live segment.
  // In the last case substr(13) skips the prefix and segment digits, so only the segment is
  // spoilt.
  struct Case {
    std::string text;
    int err;
  } cases[] = {
      {"", 3813},
      {"#VAR$PTR#" + std::string(28, '0'), 3813},  // fewer than 29 characters after the prefix
      {wrong_prefix, 3813},
      {good + std::string(30, 'x'), 3813},         // a name of 31 characters
      {PointerText(0, host, kHostSerial + 1, kHostTick, "v"), 3814},
      {PointerText(0, host, kHostSerial, kHostTick + 1, "v"), 3814},
      {PointerText(0, reinterpret_cast<HGLOBAL>(0x1234), kHostSerial, kHostTick, "v"), 3814},
      {PointerText(101, host, kHostSerial, kHostTick, "v"), 3814},
      {PointerText(7, nullptr, 0, 0, "v"), 3814},   // a free slot
      {"#VAR$PTR#00zz" + good.substr(13), 3814},   // not hex
  };
  for (const Case &c : cases) {
    // Every text goes through the parser and then through a read. The code is cleared between the
    // two, so the read must set the same error itself.
    bds()->error.err = 0;
    VarPointer ptr;
    EXPECT_EQ(ParseVarPointer(bds(), c.text.c_str(), &ptr), 0) << c.text;
    EXPECT_EQ(bds()->error.err, c.err) << c.text;
    bds()->error.err = 0;
    ExprCell out{};
    EXPECT_EQ(GetViaPointer(bds(), &out, c.text.c_str()), 0) << c.text;
    EXPECT_EQ(bds()->error.err, c.err) << c.text;
  }
  bds()->error.err = 0;
  VarPointer ptr;
  EXPECT_EQ(ParseVarPointer(bds(), nullptr, &ptr), 0);
  EXPECT_EQ(bds()->error.err, 3813);
}

TEST_F(VariablesTest, PointerDiesWithItsScope) {
  HGLOBAL table = MakeSegment(4, 0x700, 0x800);
  std::string text = PointerText(4, table, 0x700, 0x800, "inner");
  VarPointer ptr;
  ASSERT_TRUE(ParseVarPointer(bds(), text.c_str(), &ptr));
  // The function returns: its slot is freed, then a later call reuses it.
  bds()->vars.var_segments[4] = VarSegment{};
  // The text is unchanged, but the emptied slot no longer matches its handle and stamps.
  EXPECT_EQ(ParseVarPointer(bds(), text.c_str(), &ptr), 0);
  EXPECT_EQ(bds()->error.err, 3814);
  bds()->error.err = 0;
  // The first table is not freed until TearDown, so the new one has another handle. Together with
  // the new serial and tick, this keeps the old text from reaching the new scope's "inner",
  // although slot and name are the same.
  MakeSegment(4, 0x701, 0x900);
  ExprCell out{};
  EXPECT_EQ(GetViaPointer(bds(), &out, text.c_str()), 0);
  EXPECT_EQ(bds()->error.err, 3814);
  ExpectHostSegmentCurrent();
}

TEST_F(VariablesTest, PointerToArray) {
  // The question is answered from the variable's flags, so a made-up address will do.
  ASSERT_TRUE(SetVar(bds(), "arr", reinterpret_cast<void *>(0x1000), 0, SETVAR_ARRAY));
  ASSERT_TRUE(SetVar(bds(), "num", nullptr, 5, SETVAR_INT));
  EXPECT_EQ(IsPointerToArray(bds(), HostPointer("arr").c_str()), 1);
  EXPECT_EQ(IsPointerToArray(bds(), HostPointer("num").c_str()), 0);
  EXPECT_EQ(IsPointerToArray(bds(), HostPointer("none").c_str()), 0);
  // An arbitrary earlier error, set to show that this query neither reports its own failure nor
  // clears what was there.
  bds()->error.err = 1234;
  EXPECT_EQ(IsPointerToArray(bds(), "not a pointer"), 0);
  EXPECT_EQ(bds()->error.err, 1234) << "an invalid pointer leaves err as it was";
  bds()->error.err = 0;
  // Well shaped, but the handle and stamps do not match segment 0. This would be 3814 from the
  // parser, yet the query answers 0 and leaves the code clear.
  EXPECT_EQ(IsPointerToArray(bds(), PointerText(0, nullptr, 1, 2, "arr").c_str()), 0);
  EXPECT_EQ(bds()->error.err, 0);
  Var(lookup_var(bds(), "arr")).cell.flags = VAL_INT;  // the fake address is no array to release
}

}  // namespace
