// Script arrays: creation, reference counting, release and the functions
// that reshape, fill and describe them; see arrays.h.
//
// An array's header never moves while the array lives: cells everywhere
// (variables of every table, argument frames, temporaries, last_value) hold
// its address, and no walk could find them all. Reshaping builds the new
// elements apart and puts them back behind the header when they fit in its
// block; elements that outgrow it get a block of their own, which `cells`
// names.
#include "engine/core/arrays.h"
#include <cstring>
#include <unordered_map>
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"

namespace {


constexpr double kMaxArrayBytes = 4000000000.0;

int Fail(BDS *bds, uint16_t err) {
  bds->error.err = err;
  return 0;
}

// The blocks of a live array. Both stay locked for the array's life, so
// the addresses in the header stay valid.
struct ArrayBlocks {
  HGLOBAL whole;     // the header's block; the elements follow while they fit
  HGLOBAL elements;  // the elements' own block once they outgrew it, else 0
};

// Every live array of the process, by header address: a cell's text field
// is trusted only when it names one of these.
std::unordered_map<uintptr_t, ArrayBlocks> &LiveArrays() {
  static std::unordered_map<uintptr_t, ArrayBlocks> arrays;
  return arrays;
}

ArrayBlocks *BlocksOf(const MyArray *array) {
  auto it = LiveArrays().find(reinterpret_cast<uintptr_t>(array));
  return it == LiveArrays().end() ? nullptr : &it->second;
}

// A zero-filled moveable block, locked: its address, or null with nothing
// left allocated.
void *AllocLocked(SIZE_T size, HGLOBAL *mem) {
  *mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  void *p = *mem ? GlobalLock(*mem) : nullptr;
  if (!p && *mem) {
    GlobalFree(*mem);
    *mem = nullptr;
  }
  return p;
}

void FreeLocked(HGLOBAL mem) {
  if (!mem) return;
  GlobalUnlock(mem);
  GlobalFree(mem);
}

inline ValueCell *InlineCells(MyArray *array) { return reinterpret_cast<ValueCell *>(array + 1); }

// The sizes of an array as CreateMyArray takes them, checked.
struct ArrayShape {
  uint32_t dims[kMaxArrayDims];
  uint8_t ndims;
  uint32_t count;
};

bool ShapeFromSizes(BDS *bds, const int32_t given[kMaxArrayDims], int nsizes, ArrayShape *shape) {
  int32_t sizes[kMaxArrayDims];
  for (int i = 0; i < kMaxArrayDims; ++i) {
    sizes[i] = i < nsizes ? given[i] : 0;
    if (sizes[i] < 0) return Fail(bds, kMsgArrDimensionInvalidArrayDimension), false;
  }
  for (int i = 0; i < kMaxArrayDims; ++i) shape->dims[i] = uint32_t(sizes[i]);
  shape->ndims = 0;
  shape->count = 0;
  // A first size of 0 makes an array without dimensions; the later sizes
  // are kept as given and mean nothing.
  if (sizes[0] == 0) return true;
  int ndims = 1;
  while (ndims < kMaxArrayDims && sizes[ndims]) ++ndims;
  for (int i = ndims; i < kMaxArrayDims; ++i)
    if (sizes[i]) return Fail(bds, kMsgArrDimensionCannotHave0DimensionFollowed), false;
  // The product in floating point cannot wrap, unlike the 32-bit count.
  double elements = 1.0;
  uint32_t count = 1;
  for (int i = 0; i < ndims; ++i) {
    elements *= double(sizes[i]);
    count *= uint32_t(sizes[i]);
  }
  if (elements * sizeof(ValueCell) + sizeof(MyArray) > kMaxArrayBytes)
    return Fail(bds, kMsgArrDimensionArrayTooLarge), false;
  shape->ndims = uint8_t(ndims);
  shape->count = count;
  return true;
}

void SetShape(MyArray *array, const ArrayShape &shape, int32_t tag) {
  memcpy(array->dims, shape.dims, sizeof array->dims);
  array->ndims = shape.ndims;
  array->tag = uint8_t(tag);
  array->reserved = 0;
  array->count = shape.count;
  array->bytes = shape.count * uint32_t(sizeof(ValueCell));
}

void ReleaseCells(BDS *bds, ValueCell *cells, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (cells[i].flags) ClearValueCell(bds, &cells[i], 0, CELL_RAW);
}

// Steps subs to the next element in row-major order.
void NextSubscripts(uint32_t subs[kMaxArrayDims], const uint32_t dims[kMaxArrayDims], int ndims) {
  for (int i = ndims - 1; i >= 0; --i) {
    if (++subs[i] < dims[i]) return;
    subs[i] = 0;
  }
}

uint32_t IndexIn(const uint32_t dims[kMaxArrayDims], int ndims, const uint32_t subs[kMaxArrayDims]) {
  uint32_t index = 0;
  for (int i = 0; i < ndims; ++i) index = index * dims[i] + subs[i];
  return index;
}

// The text field of every variable of one table, and of last_value, that
// names a destroyed array is emptied.
void ForgetInTable(VarEntry *table, uint32_t entries, uint32_t text) {
  for (uint32_t i = 0; i < entries; ++i) {
    ValueCell &cell = table[i].cell;
    if ((cell.flags & VAL_ARRAY) && cell.text == text) cell.text = 0;
  }
}

void ForgetHolders(BDS *bds, uint32_t text) {
  if (bds->vars.var_table) ForgetInTable(bds->vars.var_table, bds->vars.var_count, text);
  for (int slot = 0; slot < kVarSegments; ++slot) {
    const VarSegment &segment = bds->vars.var_segments[slot];
    if (slot == bds->vars.cur_segment || !segment.table || segment.table == bds->vars.var_table_mem) continue;
    auto *table = static_cast<VarEntry *>(GlobalLock(segment.table));
    if (!table) continue;
    ForgetInTable(table, segment.count, text);
    GlobalUnlock(segment.table);
  }
  ValueCell &last = bds->run.last_value.v;
  if ((last.flags & VAL_ARRAY) && last.text == text) last.text = 0;
}

int DestroyArray(BDS *bds, MyArray *array, uint32_t *holder) {
  uint32_t text = ArrayText(array);
  int had_dims = array->ndims != 0;
  ReleaseCells(bds, array->cells, array->count);
  *holder = 0;
  ForgetHolders(bds, text);
  ArrayBlocks blocks = *BlocksOf(array);
  LiveArrays().erase(text);
  FreeLocked(blocks.elements);
  FreeLocked(blocks.whole);
  return had_dims;
}

// The live array an argument cell holds, or null with err 1637.
MyArray *UsableArray(BDS *bds, const ValueCell &cell) {
  MyArray *array = (cell.flags & VAL_ARRAY) ? LiveArray(cell.text) : nullptr;
  if (!array) bds->error.err = kMsgErrorAccessingArrayData;
  return array;
}

// The zero-filled cells of an array's next shape, made apart from the
// array and then put in place by Install.
class StagedCells {
 public:
  StagedCells() = default;
  StagedCells(const StagedCells &) = delete;
  StagedCells &operator=(const StagedCells &) = delete;
  ~StagedCells() { FreeLocked(mem_); }

  // false with err 1631 when the memory cannot be had.
  bool Allocate(BDS *bds, uint32_t count) {
    if (!count) return true;
    cells_ = static_cast<ValueCell *>(AllocLocked(SIZE_T(count) * sizeof(ValueCell), &mem_));
    return cells_ ? true : (Fail(bds, kMsgArrDimensionUnableAllocateLockMemory), false);
  }
  ValueCell *cells() const { return cells_; }

  // Gives the array the new shape and these cells; the old cells must all
  // have been moved or released.
  void Install(MyArray *array, const ArrayShape &shape, int32_t tag) {
    ArrayBlocks *blocks = BlocksOf(array);
    HGLOBAL old_elements = blocks->elements;
    uint32_t bytes = shape.count * uint32_t(sizeof(ValueCell));
    SIZE_T room = GlobalSize(blocks->whole) - sizeof(MyArray);
    if (bytes <= room) {
      if (bytes) memcpy(InlineCells(array), cells_, bytes);
      array->cells = InlineCells(array);
      blocks->elements = nullptr;
    } else {
      array->cells = cells_;
      blocks->elements = mem_;
      mem_ = nullptr;
    }
    FreeLocked(old_elements);
    SetShape(array, shape, tag);
  }

 private:
  HGLOBAL mem_ = nullptr;
  ValueCell *cells_ = nullptr;
};

// The variable an argument came from, reachable for the length of a scope:
// another segment's table is locked here and unlocked on leaving.
class ArgVariable {
 public:
  ArgVariable(BDS *bds, const ExprCell *arg) {
    if (arg->var_index >= VAR_INDEX_ELEMENT) return;  // not read from a variable
    int segment = arg->var_segment;
    VarEntry *table = nullptr;
    uint32_t entries = 0;
    if (segment == -1 || segment == bds->vars.cur_segment) {
      table = bds->vars.var_table;
      entries = bds->vars.var_count;
    } else if (segment >= 0 && segment < kVarSegments && bds->vars.var_segments[segment].table) {
      locked_ = bds->vars.var_segments[segment].table;
      table = static_cast<VarEntry *>(GlobalLock(locked_));
      if (!table) locked_ = nullptr;
      entries = bds->vars.var_segments[segment].count;
    }
    if (table && arg->var_index < entries) cell_ = &table[arg->var_index].cell;
    else reachable_ = false;
  }
  ~ArgVariable() {
    if (locked_) GlobalUnlock(locked_);
  }
  ArgVariable(const ArgVariable &) = delete;
  ArgVariable &operator=(const ArgVariable &) = delete;

  bool reachable() const { return reachable_; }
  ValueCell *cell() const { return cell_; }  // null: the argument names no variable

 private:
  HGLOBAL locked_ = nullptr;
  ValueCell *cell_ = nullptr;
  bool reachable_ = true;
};

// The variable of an argument that was converted from a COM array still
// holds the VARIANT: it receives the reshaped array.
int UpdateVarOfReshapedArray(BDS *bds, ExprCell *arg) {
  bool holds_variant;
  {
    ArgVariable var(bds, arg);
    if (!var.reachable()) return Fail(bds, kMsgUnableAccessVariableViaPointer);
    holds_variant = var.cell() && (var.cell()->flags & (VAL_VARIANT | VAL_COMOBJ));
  }
  return holds_variant ? StoreArrayInVarRef(bds, arg) : 1;
}

// Moves the old cells of a one- or two-dimension array into staged ones
// with their subscript in dimension dim shifted: a removal releases the
// cells at `at` and moves later ones down by one, an insertion moves the
// cells at `at` and later up by one.
enum class Shift { kRemove, kInsert };
void ShiftCells(BDS *bds, MyArray *array, int dim, uint32_t at, Shift shift, const ArrayShape &shape,
                ValueCell *target) {
  uint32_t subs[kMaxArrayDims] = {};
  for (uint32_t n = 0; n < array->count; ++n, NextSubscripts(subs, array->dims, array->ndims)) {
    ValueCell &cell = array->cells[n];
    uint32_t moved[kMaxArrayDims];
    memcpy(moved, subs, sizeof moved);
    bool keep = shape.ndims == array->ndims && shape.count;
    if (shift == Shift::kRemove) {
      if (subs[dim] == at) keep = false;
      else if (subs[dim] > at) --moved[dim];
    } else if (subs[dim] >= at) {
      ++moved[dim];
    }
    if (!keep) {
      if (cell.flags) ClearValueCell(bds, &cell, 0, CELL_RAW);
      continue;
    }
    target[IndexIn(shape.dims, shape.ndims, moved)] = cell;
    cell.flags = 0;
  }
}

// Fills the inserted row or column (subscript at in dimension dim) with the
// value; a failed copy stops there with err 3096.
void FillSlice(BDS *bds, ValueCell *cells, const ArrayShape &shape, int dim, uint32_t at,
               const ValueCell &value, uint32_t kind) {
  uint32_t subs[kMaxArrayDims] = {};
  for (uint32_t n = 0; n < shape.count; ++n, NextSubscripts(subs, shape.dims, shape.ndims))
    if (subs[dim] == at && !CopyValueToCell(bds, &cells[n], &value, kind, 0)) return;
}

// The dimension (0-based) that ArrayInsert/ArrayRemove work on, checking the
// subscript against its size (+1 when inserting at the end is allowed);
// -1 with err.
int ChosenDimension(BDS *bds, const MyArray *array, int32_t subscript, int32_t dimension, int given,
                    uint32_t extra) {
  int dim;
  switch (array->ndims) {
    case 0: return Fail(bds, kMsgArrayEmpty), -1;
    case 1:
      if (given >= 3 && dimension != 1) return Fail(bds, kMsgArrayFunctionsInvalidMissingRowColumn), -1;
      dim = 0;
      break;
    case 2:
      if (given < 3 || (dimension != 1 && dimension != 2))
        return Fail(bds, kMsgArrayFunctionsInvalidMissingRowColumn), -1;
      dim = dimension - 1;
      break;
    default: return Fail(bds, kMsgArrayHasInvalidNumberDimensions), -1;
  }
  if (subscript < 0 || uint32_t(subscript) >= array->dims[dim] + extra)
    return Fail(bds, kMsgArraySubscriptOutBounds), -1;
  return dim;
}

// The sizes of array with dimension dim changed by delta.
void SizesWith(const MyArray *array, int dim, int delta, int32_t sizes[kMaxArrayDims]) {
  for (int i = 0; i < kMaxArrayDims; ++i) sizes[i] = int32_t(array->dims[i]);
  sizes[dim] += delta;
}

constexpr int kMaxSubscriptText = 20;  // characters of one subscript's text

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline const char *SkipBlanks(const char *p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Reads ndims subscripts of array from text ("1, 2"): false when the text
// is anything else or a subscript lies outside its dimension.
bool ParseSubscripts(const MyArray *array, const char *p, uint32_t subs[kMaxArrayDims]) {
  p = SkipBlanks(p);
  for (int d = 0; d < array->ndims; ++d) {
    char token[kMaxSubscriptText + 1];
    int n = 0;
    while (*p && *p != ',' && !IsBlank(*p)) {
      if (n == kMaxSubscriptText) return false;
      token[n++] = *p++;
    }
    token[n] = 0;
    if (!n || !IsIntString(token)) return false;
    subs[d] = uint32_t(StrToInt(token));
    if (subs[d] >= array->dims[d]) return false;  // negatives fail too
    p = SkipBlanks(p);
    if (*p == ',') {
      p = SkipBlanks(p + 1);
      if (!*p) return false;
    }
  }
  return *p == 0;
}

}  // namespace

MyArray *LiveArray(uint32_t text) {
  if (!text) return nullptr;
  auto *array = reinterpret_cast<MyArray *>(uintptr_t(text));
  return BlocksOf(array) ? array : nullptr;
}

extern "C" int __cdecl CreateMyArray(BDS *bds, ValueCell *out, int32_t d1, int32_t d2, int32_t d3, int32_t d4,
                                     int32_t d5, int32_t tag, int32_t nsizes) {
  const int32_t sizes[kMaxArrayDims] = {d1, d2, d3, d4, d5};
  ArrayShape shape;
  if (!ShapeFromSizes(bds, sizes, nsizes, &shape)) return -1;
  HGLOBAL mem;
  auto *array = static_cast<MyArray *>(AllocLocked(sizeof(MyArray) + SIZE_T(shape.count) * sizeof(ValueCell), &mem));
  if (!array) return Fail(bds, kMsgArrDimensionUnableAllocateLockMemory), -1;
  SetShape(array, shape, tag);
  array->cells = InlineCells(array);
  array->refs = 1;
  LiveArrays()[ArrayText(array)] = ArrayBlocks{mem, nullptr};
  out->text = ArrayText(array);
  out->flags = VAL_ARRAY;
  return shape.ndims ? 1 : 0;
}

int FreeMyArray(BDS *bds, uint32_t *holder, int force) {
  MyArray *array = holder ? LiveArray(*holder) : nullptr;
  if (!array) return 0;
  if (array->refs > 2 && !force) {
    --array->refs;
    return 1;
  }
  return DestroyArray(bds, array, holder);
}

void AddMyArrayReference(uint32_t text) {
  if (MyArray *array = LiveArray(text)) ++array->refs;
}

void HandOverMyArrayReference(uint32_t text) {
  if (MyArray *array = LiveArray(text))
    if (array->refs > 1) --array->refs;
}

uint32_t ArrayReferences(uint32_t text) {
  MyArray *array = LiveArray(text);
  return array ? array->refs : 0;
}

void DropUnheldArray(BDS *bds, ValueCell *cell) {
  if ((cell->flags & VAL_ARRAY) && ArrayReferences(cell->text) && ArrayReferences(cell->text) < 2)
    FreeMyArray(bds, &cell->text, 0);
}

uint32_t ArrayElementIndex(BDS *, const MyArray *array, const uint32_t subs[kMaxArrayDims]) {
  return IndexIn(array->dims, array->ndims, subs);
}

int CopyValueToCell(BDS *bds, ValueCell *cell, const ValueCell *source, uint32_t kind, int source_is_address) {
  switch (kind) {
    case ELEM_INT:
      cell->integer = source->integer;
      break;
    case ELEM_FLOAT:
      cell->real = source->real;
      break;
    case ELEM_STRING: {
      const char *text = source_is_address ? reinterpret_cast<const char *>(uintptr_t(source->text))
                                           : reinterpret_cast<const char *>(HeapPtr(bds, source->text));
      if (!text) text = "";
      uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
      if (!offset) return 0;
      cell->text = offset;
      break;
    }
    case ELEM_WIDE: {
      const wchar_t *wide = source_is_address ? reinterpret_cast<const wchar_t *>(uintptr_t(source->wide))
                                              : reinterpret_cast<const wchar_t *>(HeapPtr(bds, source->wide));
      if (!wide) wide = L"";
      uint32_t offset = HeapStringCopyW(bds, wide, uint32_t(wcslen(wide)));
      if (!offset) return 0;
      cell->wide = offset;
      break;
    }
    default:
      return 0;
  }
  cell->flags = kind;
  return 1;
}

uint32_t ElementKindOf(BDS *bds, const ValueCell &value) {
  uint32_t flags = value.flags;
  bool wide = flags & VAL_UNICODE;
  if (wide) flags = (flags & ~VAL_UNICODE) | VAL_STRING;
  switch (flags) {
    case VAL_INT:
    case VAL_INT | VAL_STRING:
    case VAL_INT | VAL_FLOAT:
    case VAL_INT | VAL_FLOAT | VAL_STRING:
      return ELEM_INT;
    case VAL_STRING:
      return wide ? ELEM_WIDE : ELEM_STRING;
    case VAL_FLOAT:
    case VAL_FLOAT | VAL_STRING:
      return ELEM_FLOAT;
    default:
      bds->error.err = kMsgArrInitializeValueInvalidType;
      return 0;
  }
}

int StoreArrayInVarRef(BDS *bds, ExprCell *arg) {
  MyArray *array = UsableArray(bds, arg->v);
  if (!array) return 0;
  ArgVariable var(bds, arg);
  if (!var.reachable()) return Fail(bds, kMsgUnableAccessVariableViaPointer);
  ValueCell *cell = var.cell();
  if (!cell || (cell->flags & VAL_ARRAY)) return 1;
  ClearValueCell(bds, cell, arg->var_index, CELL_VAR);
  cell->text = ArrayText(array);
  cell->flags = VAL_ARRAY;
  array->refs += 2;
  return 1;
}

int UpdateVarOfChangedArray(BDS *bds, ExprCell *arg) {
  bool holds_array;
  {
    ArgVariable var(bds, arg);
    if (!var.reachable()) return Fail(bds, kMsgUnableAccessVariableViaPointer);
    holds_array = !var.cell() || (var.cell()->flags & VAL_ARRAY);
  }
  return holds_array ? 1 : StoreArrayInVarRef(bds, arg);
}

int FnArrayRedim(BDS *bds, ExprCell *arg, int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5,
                 int32_t tag, int given) {
  MyArray *array = UsableArray(bds, arg->v);
  if (!array) return 0;
  int32_t sizes[kMaxArrayDims] = {d1, d2, d3, d4, d5};
  int nsizes = given - 1;
  for (int k = 0; k < nsizes && k < kMaxArrayDims; ++k)
    if (sizes[k] == -1) sizes[k] = k < array->ndims ? int32_t(array->dims[k]) : 0;
  ArrayShape shape;
  StagedCells staged;
  if (!ShapeFromSizes(bds, sizes, nsizes, &shape) || !staged.Allocate(bds, shape.count)) return 0;

  // Every new element whose subscripts lie inside the old array takes the
  // old element there; a dimension the old array lacks has room for 0 only.
  if (shape.ndims && array->ndims) {
    uint32_t subs[kMaxArrayDims] = {};
    for (uint32_t n = 0; n < shape.count; ++n, NextSubscripts(subs, shape.dims, shape.ndims)) {
      bool inside = true;
      uint32_t old_index = 0;
      for (int i = 0; i < kMaxArrayDims && inside; ++i) {
        uint32_t s = i < shape.ndims ? subs[i] : 0;
        uint32_t old_size = i < array->ndims ? array->dims[i] : 1;
        inside = s < old_size;
        if (i < array->ndims) old_index = old_index * old_size + s;
      }
      if (!inside) continue;
      staged.cells()[n] = array->cells[old_index];
      array->cells[old_index].flags = 0;
    }
  }
  ReleaseCells(bds, array->cells, array->count);
  staged.Install(array, shape, tag);
  return UpdateVarOfReshapedArray(bds, arg) ? 1 : 0;
}

int FnArrayRemove(BDS *bds, ExprCell *arg, int32_t subscript, int32_t dimension, int32_t tag, int given) {
  MyArray *array = UsableArray(bds, arg->v);
  if (!array) return 0;
  int dim = ChosenDimension(bds, array, subscript, dimension, given, 0);
  if (dim < 0) return 0;
  int32_t sizes[kMaxArrayDims];
  SizesWith(array, dim, -1, sizes);
  ArrayShape shape;
  StagedCells staged;
  if (!ShapeFromSizes(bds, sizes, array->ndims, &shape) || !staged.Allocate(bds, shape.count)) return 0;
  ShiftCells(bds, array, dim, uint32_t(subscript), Shift::kRemove, shape, staged.cells());
  staged.Install(array, shape, tag);
  return UpdateVarOfReshapedArray(bds, arg) ? 1 : 0;
}

int FnArrayInsert(BDS *bds, ExprCell *arg, int32_t subscript, int32_t dimension, ValueCell value, int32_t tag,
                  int given) {
  MyArray *array = UsableArray(bds, arg->v);
  if (!array) return 0;
  int dim = ChosenDimension(bds, array, subscript, dimension, given, 1);
  if (dim < 0) return 0;
  bool with_value = given >= 4;
  uint32_t kind = with_value ? ElementKindOf(bds, value) : 0;
  if (with_value && !kind) return 0;
  int32_t sizes[kMaxArrayDims];
  SizesWith(array, dim, +1, sizes);
  ArrayShape shape;
  StagedCells staged;
  if (!ShapeFromSizes(bds, sizes, array->ndims, &shape) || !staged.Allocate(bds, shape.count)) return 0;
  ShiftCells(bds, array, dim, uint32_t(subscript), Shift::kInsert, shape, staged.cells());
  // A failed copy leaves err 3096 set and the rest of the slice empty; the
  // array is whole, so the function still goes on to the end.
  if (with_value) FillSlice(bds, staged.cells(), shape, dim, uint32_t(subscript), value, kind);
  staged.Install(array, shape, tag);
  uint16_t copy_err = bds->error.err;
  bds->error.err = 0;
  if (!UpdateVarOfReshapedArray(bds, arg)) return 0;
  bds->error.err = copy_err;
  return 1;
}

int FnArrInitialize(BDS *bds, ExprCell *arg, ValueCell value) {
  uint32_t kind = ElementKindOf(bds, value);
  if (!kind) return 0;
  if (!(arg->v.flags & VAL_ARRAY) || !arg->v.text) return Fail(bds, kMsgArrayEmpty);
  MyArray *array = UsableArray(bds, arg->v);
  if (!array) return 0;
  if (!array->ndims) return Fail(bds, kMsgArrayEmpty);
  for (uint32_t i = 0; i < array->count; ++i) {
    ValueCell &cell = array->cells[i];
    if (cell.flags) ClearValueCell(bds, &cell, 0, CELL_RAW);
    if (!CopyValueToCell(bds, &cell, &value, kind, 0)) return 0;
  }
  return UpdateVarOfChangedArray(bds, arg);
}

int FnArrInfo(BDS *bds, ExprCell *arg, int32_t request) {
  if (arg->v.flags & VAL_ARRAY) {
    MyArray *array = UsableArray(bds, arg->v);
    if (!array) return 0;
    if (request == -1) return 1;
    if (request == 0) return array->ndims;
    if (request >= 1 && request <= kMaxArrayDims) return int32_t(array->dims[request - 1]);
    if (request == 6) return int32_t(array->count);
    return Fail(bds, kMsgArrInfoInvalidRequest);
  }
  if (request == -1) return 0;
  return Fail(bds, kMsgArrayFunctionsParameterNotArray);
}

int ArrayElementText(BDS *bds, int var_index, const char *subscripts, char *output, int length) {
  if (length <= 0) return 0;
  output[0] = 0;
  if (!bds->vars.var_table || var_index < 0 || var_index >= bds->vars.var_count || !subscripts) return 0;
  const ValueCell &holder = bds->vars.var_table[var_index].cell;
  MyArray *array = (holder.flags & VAL_ARRAY) ? LiveArray(holder.text) : nullptr;
  if (!array || !array->ndims || !array->count) return 0;
  uint32_t subs[kMaxArrayDims] = {};
  if (!ParseSubscripts(array, subscripts, subs)) return 0;
  uint32_t index = ArrayElementIndex(bds, array, subs);
  if (index >= array->count) return 0;

  const ValueCell &cell = array->cells[index];
  char number[kFloatTextSize > kIntTextSize ? kFloatTextSize : kIntTextSize];
  const char *text = "";
  if ((cell.flags & VAL_STRING) && cell.text) {
    text = reinterpret_cast<const char *>(HeapPtr(bds, cell.text));
  } else if (cell.flags & VAL_INT) {
    NumToStr(cell.integer, number, 10);
    text = number;
  } else if ((cell.flags & VAL_FLOAT) && FloatToStr(bds, cell.real, number)) {
    text = number;
  }
  lstrcpynA(output, text, length);
  return 1;
}
