// The running byte totals of FileSize, FileSizeEx, DiskFree, DiskSize and
// DirSize: kept in the result cell's float while the walk adds to it, and
// given their script form at the end (format 1 a decimal text, any other
// format an integer when it fits, else the float).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// The result starts as the float 0.0.
void StartSizeTotal(ExprCell *result);
// Adds a size: exact adds as a 64-bit integer, otherwise as a double.
void AddSizeTotal(ExprCell *result, uint64_t bytes, double real_bytes, int exact);
// The total in its script form: 1, or 0 with err 3096 (format 1, heap full).
int FinishSizeTotal(BDS *bds, ExprCell *result, int32_t format);
