// A fixture for the string library's tests: an instance with a heap, result
// cells as the gateway hands them over (the integer 0), argument frames as
// the dispatchers fill them, and a check after every test that the heap is
// sound and holds nothing but what the test's own cells own.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include "engine/core/heap.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

// One argument of a frame: an integer, an ANSI text or a wide text.
struct Arg {
  enum Kind { kInt, kText, kWide } kind;
  int32_t integer = 0;
  std::string text;
  std::wstring wide;
};
inline Arg I(int32_t value) { return Arg{Arg::kInt, value, {}, {}}; }
inline Arg T(const std::string &text) { return Arg{Arg::kText, 0, text, {}}; }
inline Arg W(const std::wstring &text) { return Arg{Arg::kWide, 0, {}, text}; }

// Pretends to run on a double-byte system for the length of a scope: the
// comparers of the item functions test lead bytes only there.
class DoubleByteSystem {
 public:
  DoubleByteSystem() : saved_(g_platform.dbcs_enabled) { g_platform.dbcs_enabled = true; }
  ~DoubleByteSystem() { g_platform.dbcs_enabled = saved_; }

 private:
  bool saved_;
};

class TextTest : public ::testing::Test {
 protected:
  // A variable table too, for the functions that evaluate their own arguments.
  TextTest() : inst_(Options()) {}
  static TestInstanceOptions Options() {
    TestInstanceOptions o;
    o.var_capacity = 64;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    DetectPlatform();
    baseline_ = inst_.UsedBlocks();
  }
  void TearDown() override {
    for (int i = 1; i < bds()->vars.var_count; ++i) ClearValueCell(bds(), &bds()->vars.var_table[i].cell, i, CELL_VAR);
    for (ExprCell &cell : cells_) ClearValueCell(bds(), &cell.v, 0, CELL_EXPR);
    for (ArgFrame &frame : frames_)
      for (ExprCell &cell : frame.arg) ClearValueCell(bds(), &cell.v, 0, CELL_EXPR);
    HeapReport report = CheckHeap(bds());
    EXPECT_TRUE(report.ok) << report.problem;
    EXPECT_EQ(inst_.UsedBlocks(), baseline_) << "heap blocks nobody owns";
  }

  BDS *bds() { return inst_.bds(); }
  // The pending error, which is cleared.
  int TakeErr() {
    int err = bds()->error.err;
    bds()->error.err = 0;
    return err;
  }

  // A result cell as the gateway presets it: the integer 0.
  ExprCell *Result() {
    cells_.emplace_back();
    InitValueCell(bds(), &cells_.back().v, CELL_EXPR, 0);
    return &cells_.back();
  }
  // The frame of the arguments given, in cells 1 on; the others empty.
  ArgFrame *Frame(std::initializer_list<Arg> args) {
    frames_.emplace_back();
    ArgFrame *frame = &frames_.back();
    for (ExprCell &cell : frame->arg) {
      InitValueCell(bds(), &cell.v, CELL_EXPR, 0);
      cell.v.flags = 0;
    }
    int n = 1;
    for (const Arg &a : args) {
      ValueCell &v = frame->arg[n++].v;
      if (a.kind == Arg::kInt) {
        v.integer = a.integer;
        v.flags = VAL_INT;
      } else if (a.kind == Arg::kText) {
        v.text = HeapStringCopy(bds(), a.text.data(), uint32_t(a.text.size()));
        v.flags = VAL_STRING;
      } else {
        v.wide = HeapStringCopyW(bds(), a.wide.data(), uint32_t(a.wide.size()));
        v.flags = VAL_UNICODE;
      }
    }
    return frame;
  }
  // A heap copy of a text, freed with the test (arguments handed over as addresses).
  const char *HeapText(const std::string &text) { return inst_.Text(Frame({T(text)})->arg[1].v.text); }
  const wchar_t *HeapWide(const std::wstring &text) { return inst_.Wide(Frame({W(text)})->arg[1].v.wide); }

  // The ANSI or wide string of a result; a marker when it has none.
  std::string Text(const ExprCell *r) {
    if (r->v.flags != VAL_STRING || !r->v.text) return "<no ANSI string>";
    return inst_.Text(r->v.text);
  }
  std::wstring Wide(const ExprCell *r) {
    if (r->v.flags != VAL_UNICODE || !r->v.wide) return L"<no wide string>";
    return inst_.Wide(r->v.wide);
  }
  // A result left as it was preset.
  static bool Untouched(const ExprCell *r) { return r->v.flags == VAL_INT && r->v.integer == 0; }

  TestInstance inst_;
  unsigned baseline_ = 0;
  std::deque<ExprCell> cells_;
  std::deque<ArgFrame> frames_;
};

// Wide text of an ASCII or Latin-1 text, to state one case for both forms.
inline std::wstring Widen(const std::string &text) {
  std::wstring wide;
  for (char c : text) wide += wchar_t(uint8_t(c));
  return wide;
}
