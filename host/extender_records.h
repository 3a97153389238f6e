// The value records of the older extender interfaces (2 and 3): 20-byte
// records with ANSI texts, arrays as descriptors with a copy of their
// elements, and the copy back of what the extender changed; and the VARIANT
// copies handed to interfaces 4 and up.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>
#include "engine/core/host_call.h"

#pragma pack(push, 4)
// One value of an interface-2/3 call.
struct ExtenderArgRecordV2 {
  double real;
  int32_t integer;
  uint32_t flags;    // 0x1 integer, 0x2 string, 0x20 float; 0x100 an array descriptor
  uint32_t text;     // address of the ANSI text (elements: a heap offset), or 0
};
// The same 20 bytes describing an array.
struct ExtenderArrayDescriptor {
  uint16_t dims[5];
  uint8_t ndims;
  uint8_t tag;
  uint32_t flags;    // 0x100
  ExtenderArgRecordV2 *elements;  // one per cell in cell order; 0 for an empty array
};
#pragma pack(pop)
static_assert(sizeof(ExtenderArgRecordV2) == 20 && offsetof(ExtenderArgRecordV2, flags) == 12 &&
              offsetof(ExtenderArgRecordV2, text) == 16, "ExtenderArgRecordV2 layout");
static_assert(sizeof(ExtenderArrayDescriptor) == 20 && offsetof(ExtenderArrayDescriptor, ndims) == 10 &&
              offsetof(ExtenderArrayDescriptor, flags) == 12 && offsetof(ExtenderArrayDescriptor, elements) == 16,
              "ExtenderArrayDescriptor layout");

constexpr uint32_t kV2KeptFlags = 0x23;   // integer, string and float

// What one interface-2/3 call made for the extender and frees afterwards.
struct ExtenderCallCopies {
  HGLOBAL element_blocks[16] = {};        // the element copies of array arguments
  std::vector<uint32_t> heap_texts;       // ANSI texts made for wide and VARIANT values
};

// Makes the 16 interface-2/3 records from the first 16 records of a call.
// 1, or 0 with err (the call must not go ahead).
int ArgsToExtenderRecords(BDS *bds, const ExtenderArgRecord *records, int count, ExtenderArgRecordV2 out[16],
                          ExtenderCallCopies *copies);
// After the call: what the extender changed in each array's copy goes back
// into the script array (err is kept as it was).
void ArrayBackFromExtender(BDS *bds, const ExtenderArgRecord *records, int count,
                           const ExtenderArgRecordV2 v2[16], const ExtenderCallCopies &copies);
// Frees the element copies and the texts made for the call.
void FreeExtenderArrayCopies(BDS *bds, ExtenderCallCopies *copies);
// The script array an extender answered as a descriptor, into result: 1,
// or 0 when it cannot be made.
int ArrayFromExtender(BDS *bds, const ExtenderArrayDescriptor &descriptor, ExprCell *result);

// Interfaces 4 and up: every record holding a VARIANT gets a copy of its own
// for the extender. 1, or 0 with err (what was copied is released).
int VariantArgsToExtender(BDS *bds, ExtenderArgRecord *records, int count);
// Releases those copies after the call.
void FreeExtenderVariantArgs(ExtenderArgRecord *records, int count);
