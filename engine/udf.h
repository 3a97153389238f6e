// User-defined functions and subroutines: their records, definitions and
// the variable segments of their calls.
#pragma once
#include "engine/bds.h"
#include "engine/udf_entry.h"

constexpr int kUdfIdBase = 4000;   // token id of function 0

// Makes udf_ptrs[index] point at a record, allocating its block of 16 when
// needed; 0 when index is above 511 or memory fails.
int AllocUdfSlot(BDS *bds, int index);

// Reads the header after "#DefineFunction"/"#DefineSubroutine" into record:
// 1 accepted (also when the name exists already: udf_skip_definition is then
// set), 0 syntax error.
int DefineUdf(BDS *bds, const char *header, UdfEntry *record);

inline UdfEntry *UdfRecord(BDS *bds, int index) { return static_cast<UdfEntry *>(bds->udf_ptrs[index]); }
