// Value cells: the tagged values of variables, array elements, temporaries,
// arguments and results. These layouts cross into hosts and extenders.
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
