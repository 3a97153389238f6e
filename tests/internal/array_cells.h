// A test instance for the array tests: a variable table whose entries hold
// arrays as assignments make them, argument cells read from them, element
// setters and readers, and a heap check after every case.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/core/arrays.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

class ArrayCellsTest : public ::testing::Test {
 protected:
  ArrayCellsTest() : inst_(Options()) {}
  static TestInstanceOptions Options() {
    TestInstanceOptions o;
    o.var_capacity = 512;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    baseline_ = inst_.UsedBlocks();
  }
  void TearDown() override {
    HeapReport r = CheckHeap(bds());
    EXPECT_TRUE(r.ok) << r.problem;
  }

  BDS *bds() { return inst_.bds(); }
  // Heap blocks in use beyond those the case started with.
  int ExtraBlocks() { return int(inst_.UsedBlocks()) - int(baseline_); }

  // A new array: the cell holding its creator's reference.
  ValueCell NewArray(std::initializer_list<int32_t> sizes, int32_t tag = 0) {
    int32_t d[kMaxArrayDims] = {};
    int n = 0;
    for (int32_t s : sizes) d[n++] = s;
    ValueCell cell{};
    int made = CreateMyArray(bds(), &cell, d[0], d[1], d[2], d[3], d[4], tag, n);
    EXPECT_GE(made, 0) << "CreateMyArray failed with " << bds()->error.err;
    return cell;
  }
  static MyArray *Of(const ValueCell &cell) { return LiveArray(cell.text); }

  // Makes a fresh variable hold the array (one more reference, as an
  // assignment takes): its index.
  int Hold(const ValueCell &array) {
    int index = bds()->vars.var_count++;
    VarEntry &entry = bds()->vars.var_table[index];
    snprintf(entry.name, sizeof entry.name, "v%d", index);
    CopyValueCell(bds(), &array, &entry.cell, 0, CELL_RAW | COPY_TO_RAW | COPY_ADD_ARRAY_REF);
    return index;
  }
  // A variable of the current table holding cell as it is (no reference taken).
  int PutVar(const ValueCell &cell) {
    int index = bds()->vars.var_count++;
    VarEntry &entry = bds()->vars.var_table[index];
    snprintf(entry.name, sizeof entry.name, "v%d", index);
    entry.cell = cell;
    return index;
  }
  ValueCell &Var(int index) { return bds()->vars.var_table[index].cell; }
  void Release(int index) { ClearValueCell(bds(), &Var(index), uint32_t(index), CELL_VAR); }

  // The argument cell of a call that names variable index, as the evaluator
  // reads an array variable (no reference of its own).
  ExprCell ArgOf(int index) {
    ExprCell arg;
    InitValueCell(bds(), &arg.v, CELL_EXPR, 0);
    CopyValueCell(bds(), &Var(index), &arg.v, uint32_t(index), CELL_VAR | COPY_TO_EXPR);
    return arg;
  }
  // An argument cell that names no variable.
  static ExprCell Temp(const ValueCell &cell) {
    ExprCell arg;
    arg.v = cell;
    arg.source_cell = 0;
    arg.var_index = VAR_INDEX_NONE;
    arg.var_segment = -1;
    return arg;
  }

  // Value cells of the usual kinds; texts are heap strings the cell owns.
  static ValueCell Int(int32_t value) {
    ValueCell c{};
    c.integer = value;
    c.flags = VAL_INT;
    return c;
  }
  static ValueCell Float(double value) {
    ValueCell c{};
    c.real = value;
    c.flags = VAL_FLOAT;
    return c;
  }
  ValueCell Text(const char *text) {
    ValueCell c{};
    c.text = HeapStringCopy(bds(), text, uint32_t(strlen(text)));
    c.flags = VAL_STRING;
    return c;
  }
  ValueCell Wide(const wchar_t *text) {
    ValueCell c{};
    c.wide = HeapStringCopyW(bds(), text, uint32_t(wcslen(text)));
    c.flags = VAL_UNICODE;
    return c;
  }
  // Frees what a value cell made by the helpers above owns.
  void Free(ValueCell *cell) { ClearValueCell(bds(), cell, 0, CELL_RAW); }

  static ValueCell &Cell(const ValueCell &array, uint32_t index) { return Of(array)->cells[index]; }
  // Puts a value (its ownership passes to the element) into element index.
  void Put(const ValueCell &array, uint32_t index, const ValueCell &value) {
    ValueCell &cell = Cell(array, index);
    ClearValueCell(bds(), &cell, 0, CELL_RAW);
    cell = value;
  }
  // The ANSI text of a cell ("" when it has none), or "#n" for an integer.
  std::string Show(const ValueCell &cell) {
    if (cell.flags & VAL_STRING) return inst_.Text(cell.text) ? inst_.Text(cell.text) : "";
    if (cell.flags & VAL_INT) return "#" + std::to_string(cell.integer);
    if (cell.flags & VAL_UNICODE) {
      char buffer[256];
      WideCharToMultiByte(CP_ACP, 0, inst_.Wide(cell.wide), -1, buffer, sizeof buffer, nullptr, nullptr);
      return std::string("w:") + buffer;
    }
    if (cell.flags == 0) return "<empty>";
    return "?";
  }
  std::string ShowAll(const ValueCell &array) {
    std::string all;
    for (uint32_t i = 0; i < Of(array)->count; ++i) all += (i ? " " : "") + Show(Cell(array, i));
    return all;
  }
  // Drops the creator's reference and every variable holding the array.
  void DropAll(ValueCell *array) {
    if (Of(*array)) FreeMyArray(bds(), &array->text, 1);
  }

  TestInstance inst_;
  unsigned baseline_ = 0;
};
