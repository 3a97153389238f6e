// Value cells: the tagged values of variables, array elements, temporaries,
// arguments and results, and the operations that initialise, release, copy
// and convert them. These layouts cross into hosts and extenders.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstddef>
#include <cstdint>

// Type flags of a cell; several representations may be present at once.
enum : uint32_t {
  VAL_INT = 0x1,        // integer present
  VAL_STRING = 0x2,     // ANSI string at heap offset `text`
  VAL_FILE = 0x4,       // with VAL_INT: an open-file handle
  VAL_UNINIT = 0x8,     // exactly 0x8: named but never assigned
  VAL_FLOAT = 0x20,     // float present
  VAL_BINBUF = 0x40,    // with VAL_INT: a binary-buffer handle
  VAL_UNICODE = 0x80,   // UTF-16 string at heap offset `wide`
  VAL_ARRAY = 0x100,    // `text` holds the locked address of a MyArray header
  VAL_VARIANT = 0x200,  // `variant` holds a VARIANT
  VAL_COMOBJ = 0x400,   // with VAL_VARIANT: a COM object handle
  VAL_COMTEMP = 0x800,  // temporary made for a COM call
};

#pragma pack(push, 4)
struct ValueCell {
  VARIANT variant;   // valid with VAL_VARIANT
  double real;       // valid with VAL_FLOAT
  int32_t integer;   // valid with VAL_INT; also file and buffer handles
  uint32_t flags;    // VAL_ bits; 0 = empty
  uint32_t text;     // heap offset of the ANSI text, or MyArray header address
  uint32_t wide;     // heap offset of the UTF-16 text
  uint32_t reserved; // never read; not carried by copies
};

// Expression temporaries, arguments and results: a cell and where it came from.
enum : uint16_t { VAR_INDEX_ELEMENT = 0xFFFE, VAR_INDEX_NONE = 0xFFFF };
struct ExprCell {
  ValueCell v;
  uint32_t source_cell; // array element cell the value was read from, else 0
  uint16_t var_index;   // variable index; VAR_INDEX_ELEMENT / VAR_INDEX_NONE
  int16_t var_segment;  // variable segment of that variable; -1 = none
};

// The arguments of one built-in call: argument N in cell N (1..16).
struct ArgFrame {
  ExprCell arg[17];
};

// One variable of a variable table: a cell and its lower-cased name
// (up to 30 characters; the last byte holds entry marks).
struct VarEntry {
  ValueCell cell;
  char name[32];
};
#pragma pack(pop)

static_assert(sizeof(VARIANT) == 16, "VARIANT");
static_assert(sizeof(ValueCell) == 44, "ValueCell is 44 bytes");
static_assert(offsetof(ValueCell, real) == 16 && offsetof(ValueCell, integer) == 24 &&
              offsetof(ValueCell, flags) == 28 && offsetof(ValueCell, text) == 32 &&
              offsetof(ValueCell, wide) == 36 && offsetof(ValueCell, reserved) == 40,
              "ValueCell field offsets");
static_assert(sizeof(ExprCell) == 52 && offsetof(ExprCell, source_cell) == 44 &&
              offsetof(ExprCell, var_index) == 48 && offsetof(ExprCell, var_segment) == 50,
              "ExprCell layout");
static_assert(sizeof(ArgFrame) == 17 * 52, "ArgFrame is 17 ExprCells");
static_assert(sizeof(VarEntry) == 76, "VarEntry is a ValueCell and a 32-byte name");

struct BDS;

// Cell shapes: the low four bits of a mode word name the shape of the cell
// operated on (for a copy, the source's shape).
enum : uint32_t {
  CELL_VAR = 1,       // a VarEntry
  CELL_EXPR = 2,      // an ExprCell
  CELL_RAW = 3,       // a bare ValueCell (array element, extender record)
  CELL_SHAPE_MASK = 0xF,
};

// Mode bits of the cell operations.
enum : uint32_t {
  INIT_KEEP_VT = 0x100,         // initialise: leave the VARIANT type word as it is
  CLEAR_KEEP_VARIANT = 0x100,   // release: do not release the VARIANT
  CLEAR_KEEP_ARRAY = 0x200,     // release: do not drop the array reference
  COPY_TO_VAR = 0x10,           // copy: target shape, CELL_ shape << 4
  COPY_TO_EXPR = 0x20,
  COPY_TO_RAW = 0x30,
  COPY_TARGET_MASK = 0xF0,
  COPY_SEGMENT_GIVEN = 0x100,   // copy: a CELL_VAR source's segment is index >> 16
  COPY_DUP_STRINGS = 0x200,     // copy: the target gets its own heap strings
  COPY_VARIANT = 0x400,         // copy: the target gets its own VARIANT
  COPY_ADD_ARRAY_REF = 0x800,   // copy: one more reference on an array value
};

// The cell operations. `cell`, `source` and `target` point at the ValueCell
// that opens the VarEntry, ExprCell or raw cell the shape names (the entry's
// `cell`, the temporary's `v`); CELL_EXPR reaches the reference fields behind.
// Each answers 0, touching nothing, for a shape outside 1..3.

// Makes the cell the integer `value`; releases nothing (fresh or released
// cells only). CELL_EXPR also empties the reference fields. Inline, as the
// clearing below: every line resets several cells.
inline int InitValueCell(BDS *, ValueCell *cell, uint32_t mode, int32_t value) {
  uint32_t shape = mode & CELL_SHAPE_MASK;
  if (shape < CELL_VAR || shape > CELL_RAW) return 0;
  if (!(mode & INIT_KEEP_VT)) cell->variant.vt = VT_EMPTY;
  cell->real = 0.0;
  cell->integer = value;
  cell->flags = VAL_INT;
  cell->text = cell->wide = 0;
  if (shape == CELL_EXPR) {
    auto *e = reinterpret_cast<ExprCell *>(cell);
    e->source_cell = 0;
    e->var_index = VAR_INDEX_NONE;
    e->var_segment = -1;
  }
  return 1;
}
// Releases what the cell owns: its array reference, heap strings and (unless
// borrowed by an ExprCell) its VARIANT. `index` is a CELL_VAR's own index.
int ClearOwnedParts(BDS *bds, ValueCell *cell, uint32_t index, uint32_t mode);
inline int ClearValueCell(BDS *bds, ValueCell *cell, uint32_t index, uint32_t mode) {
  uint32_t shape = mode & CELL_SHAPE_MASK;
  if (shape < CELL_VAR || shape > CELL_RAW) return 0;
  if (!(cell->flags & (VAL_ARRAY | VAL_STRING | VAL_UNICODE | VAL_VARIANT))) return 1;  // owns nothing
  return ClearOwnedParts(bds, cell, index, mode);
}
// Copies source into target (which must hold nothing of its own). Without
// COPY_DUP_STRINGS the two share the heap strings: a move. index: a CELL_VAR
// source's variable index (low 16 bits; segment in the high 16 bits with
// COPY_SEGMENT_GIVEN). 0 on heap failure (err 3096) or a failed VARIANT copy
// (err set); the target then holds only what it owns.
int CopyValueCell(BDS *bds, const ValueCell *source, ValueCell *target, uint32_t index, uint32_t mode);

// Add a representation: 1 when the cell has it now, 0 when it cannot. They
// choose no message for a failed conversion (callers do), except 3096 for an
// exhausted heap and a pending math error moved into err by CellToInt.
int CellToInt(BDS *bds, ValueCell *cell, int allow_float);
int CellToString(BDS *bds, ValueCell *cell);
int CellToUnicode(BDS *bds, ValueCell *cell);
int CellToFloat(BDS *bds, ValueCell *cell);

// Array references of cells holding VAL_ARRAY. The reference count lives with
// the array itself; until the array module exists these touch nothing.
int DropArrayReference(BDS *bds, ValueCell *cell);       // not forced
void AddArrayReference(BDS *bds, const ValueCell *cell);

// A heap copy of `length` units of text and a terminator: its offset, or 0
// with err 3096 when the heap is exhausted.
uint32_t HeapStringCopy(BDS *bds, const char *text, uint32_t length);
uint32_t HeapStringCopyW(BDS *bds, const wchar_t *text, uint32_t length);
