// The array functions of scripts: arrays from text and text from arrays,
// exchanging, finding and sorting elements with the rules of the script's
// relational operators, and the element services the tokenizer and the
// variable code use.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"
#include "engine/core/arrays.h"

// The script functions, in the dispatcher's calling form. Functions that
// fill result do so (it holds the integer 0 on failure); the others answer
// their result. Failures leave err set.
void FnArrayize(BDS *bds, ExprCell *result, const char *text, const char *delimiter);
void FnArrayizeW(BDS *bds, ExprCell *result, const wchar_t *text, const wchar_t *delimiter);
void FnArrayFromStr(BDS *bds, ExprCell *result, const char *text);
void FnArrayFromStrW(BDS *bds, ExprCell *result, const wchar_t *text);
void FnArrayToStr(BDS *bds, ExprCell *result, ExprCell *array);
int FnArraySwapElements(BDS *bds, ExprCell *array, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5,
                        int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5);
void FnArrayLocate(BDS *bds, ExprCell *result, ExprCell *array, ExprCell *value, int32_t s1, int32_t s2,
                   int32_t s3, int32_t s4, int32_t s5, int given);
// The row of the first match, or -1 when there is none or on failure.
int FnArraySearch(BDS *bds, ExprCell *array, ExprCell *value, int32_t options, int32_t column, int32_t start,
                  int32_t end);
int FnArraySort(BDS *bds, ExprCell *array, int32_t order, int32_t column, int32_t start, int32_t end);

// The orders and options these functions take.
constexpr int32_t kSortAscending = 0;
constexpr int32_t kSortDescending = 16;
constexpr int32_t kSearchBinary = 1;
constexpr int32_t kSearchIgnoreCase = 2;

// Exchanges two elements bit for bit: 1, or 0 with err 1710 (no
// dimensions), 1637 (no array) or 1636 (a linear index outside the array).
int SwapArrayCells(BDS *bds, MyArray *array, const uint32_t first[kMaxArrayDims],
                   const uint32_t second[kMaxArrayDims]);
// Applies the relational operator op (KW_OP_LT, KW_OP_LE, KW_OP_EQ, KW_OP_GT,
// KW_OP_GE) to two cells as the script would: 1 true, 0 false or failed
// (err set; 1640 when either cell is empty). The cells are not changed.
int CompareArrayCells(BDS *bds, int op, const ValueCell *left, const ValueCell *right, int ignore_case);
