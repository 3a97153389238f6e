// Script arrays: the MyArray record of up to five dimensions of value cells,
// its creation, reference counting and release, element addressing (also
// by a subscript text), and the script functions that reshape, fill and
// describe an array.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kMaxArrayDims = 5;

// The header of an array, at the start of its moveable global block; the
// elements (raw cells, row-major, the last subscript fastest) follow it.
// Extenders read this record: its layout never changes.
#pragma pack(push, 4)
struct MyArray {
  uint32_t dims[kMaxArrayDims];  // size of each dimension; 0 beyond ndims
  uint8_t ndims;                 // 0..5; 0 = no dimensions and no elements
  uint8_t tag;                   // the creator's byte, never read here
  uint16_t reserved;             // 0
  ValueCell *cells;              // first element
  uint32_t count;                // elements: the product of the used dims
  uint32_t bytes;                // count * sizeof(ValueCell)
  uint32_t refs;                 // references; counted here, not in the block's
                                 // lock count, which cannot pass 255
};
#pragma pack(pop)
static_assert(sizeof(MyArray) == 40, "MyArray header is 40 bytes");
static_assert(offsetof(MyArray, ndims) == 20 && offsetof(MyArray, tag) == 21 &&
              offsetof(MyArray, reserved) == 22 && offsetof(MyArray, cells) == 24 &&
              offsetof(MyArray, count) == 28 && offsetof(MyArray, bytes) == 32 &&
              offsetof(MyArray, refs) == 36,
              "MyArray field offsets");

extern "C" {
// Makes a new array of the first nsizes of d1..d5 (the others count as 0),
// holding one reference: out's flags become exactly VAL_ARRAY and its text
// the header's address; nothing else in out is touched or released.
// 1 for an array with dimensions, 0 for one without (d1 = 0), -1 with err
// 1628 (a size below 0), 1630 (0 before a non-0 size), 1644 (too large) or
// 1631 (no memory).
int __cdecl CreateMyArray(BDS *bds, ValueCell *out, int32_t d1, int32_t d2, int32_t d3, int32_t d4,
                          int32_t d5, int32_t tag, int32_t nsizes);
}

// The live array whose header address a cell's text field holds, or null
// (0, a foreign address, or an array already destroyed).
MyArray *LiveArray(uint32_t text);
inline uint32_t ArrayText(const MyArray *array) { return uint32_t(reinterpret_cast<uintptr_t>(array)); }

// Drops the reference of the cell whose text field is *holder. Without
// force, an array with more than 2 references loses one (answer 1); else it
// is destroyed: elements released, *holder and every other variable or
// last_value holding it set to 0, memory freed (answer 1 when it had
// dimensions, else 0). 0 for a holder of 0 or no live array.
int FreeMyArray(BDS *bds, uint32_t *holder, int force);
// One more reference on the live array at text (none: nothing).
void AddMyArrayReference(uint32_t text);
// One reference less on the live array at text, never below one and never
// destroying it: a holder that goes away hands its array over to a
// temporary (a function's result) that holds it as a new array is held.
void HandOverMyArrayReference(uint32_t text);
// References of the live array at text; 0 when there is none.
uint32_t ArrayReferences(uint32_t text);
// Destroys the array a statement's result holds when nothing else holds it
// (fewer than 2 references); the cell then no longer names it.
void DropUnheldArray(BDS *bds, ValueCell *cell);

// Linear element number of the subscripts (the first ndims are used). No
// bounds check: callers compare it with count (error 1636).
uint32_t ArrayElementIndex(BDS *bds, const MyArray *array, const uint32_t subs[kMaxArrayDims]);

// The kinds of value CopyValueToCell writes (a cell's flags become exactly one).
enum : uint32_t { ELEM_INT = VAL_INT, ELEM_STRING = VAL_STRING, ELEM_FLOAT = VAL_FLOAT, ELEM_WIDE = VAL_UNICODE };
// Writes one representation of source into a released cell: the integer,
// the float, or a fresh heap copy of the ANSI or wide text (source's text
// fields are addresses when source_is_address, else heap offsets). 1, or 0
// with err 3096.
int CopyValueToCell(BDS *bds, ValueCell *cell, const ValueCell *source, uint32_t kind, int source_is_address);
// The kind CopyValueToCell should use to fill elements with value, or 0
// with err 1671 when the value is of no kind an element takes.
uint32_t ElementKindOf(BDS *bds, const ValueCell &value);

// Puts the array that arg holds into the variable arg came from (var_index,
// var_segment), unless that variable already holds an array: its old value
// is released and it holds the array with two more references. 1, or 0 with
// err 3815 when the variable's table cannot be reached.
int StoreArrayInVarRef(BDS *bds, ExprCell *arg);
// After a function that changed an array in place: StoreArrayInVarRef when
// arg came from a variable that does not hold an array. 1, or 0 with err.
int UpdateVarOfChangedArray(BDS *bds, ExprCell *arg);

// The script functions, in the dispatcher's calling form; given is the
// number of arguments the script gave. Each answers its result, or 0 with
// err. An array that changes shape keeps its header address, so every cell
// that holds it sees the new shape.
int FnArrayRedim(BDS *bds, ExprCell *array, int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5,
                 int32_t tag, int given);
int FnArrayInsert(BDS *bds, ExprCell *array, int32_t subscript, int32_t dimension, ValueCell value,
                  int32_t tag, int given);
int FnArrayRemove(BDS *bds, ExprCell *array, int32_t subscript, int32_t dimension, int32_t tag, int given);
int FnArrInitialize(BDS *bds, ExprCell *array, ValueCell value);
int FnArrInfo(BDS *bds, ExprCell *value, int32_t request);

// The text of the element of the array in variable var_index (current table)
// that subscripts (e.g. "1, 2") names, into output (cut to length - 1
// characters; empty for an element without ANSI text or number): 1, or 0
// when the text names no element.
int ArrayElementText(BDS *bds, int var_index, const char *subscripts, char *output, int length);
