// VARIANT arrays and subscripts; see safe_arrays.h and result_var.h.
#include "com/safe_arrays.h"
#include <cstring>
#include "com/com_errors.h"
#include "com/result_var.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/set_error.h"
#include "engine/eval/evaluator.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/udf_entry.h"
#include "engine/exec/udf.h"
#include "engine/core/arrays.h"
#include "lib/values/binary_slots.h"

namespace {

inline bool IsOp(const BDS *bds, int id) { return bds->lex.token_kind == TOK_KEYWORD && bds->lex.delim_type == id; }

// The SAFEARRAY index vector (dimension 1 first) of script subscripts, each
// checked against its dimension: false with err 1635 or 1636.
bool IndexVector(BDS *bds, const SafeArrayShape &shape, int count, const int32_t *subs, LONG *index) {
  // Script subscripts run opposite to the SAFEARRAY's dimensions, and shape is already in script
  // order. Subscripts {1, 2} with shape.lower {0, 1} give index[1] = 0 + 1 and index[0] = 1 + 2.
  if (count != shape.dims) return OverwriteError(bds, kMsgArrayVariableIncorrectNumberDimensions), false;
  for (int s = 0; s < count; ++s) {
    // The sign is tested first, because the cast would turn a negative subscript into a large
    // positive number.
    if (subs[s] < 0 || uint32_t(subs[s]) >= shape.counts[s])
      return OverwriteError(bds, kMsgArraySubscriptOutBounds), false;
    index[count - 1 - s] = shape.lower[s] + subs[s];
  }
  return true;
}

// Reads "[s1, ..., sn]" from the current token "[" up to the closing "]"
// (which stays the current token): up to five numeric subscripts.
bool ParseSubscripts(BDS *bds, int32_t *subs, int *count) {
  *count = 0;
  // Each pass steps over the "[" or "," and evaluates one expression, so "[2, i+1]" gives two
  // subscripts. The count grows as they are stored, and on failure the contents of subs are not to
  // be used.
  if (!IsOp(bds, KW_LBRACKET)) return OverwriteError(bds, kMsgArrayVariableMustIncludeDimensions), false;
  for (;;) {
    get_token(bds);
    if (bds->error.err) return false;
    // Checked before evaluating, so a further subscript is refused before it could be written past
    // the end of subs.
    if (*count == kMaxSafeArrayDims) return OverwriteError(bds, kMsgArrDimensionInvalidArrayDimension), false;
    ExprCell sub;
    InitExprCell(bds, &sub);
    ProcessSubExpression(bds, &sub, 0, 0, nullptr);
    if (bds->error.err) return ReleaseExprCell(bds, &sub), false;
    if (!IsOp(bds, KW_COMMA) && !IsOp(bds, KW_RBRACKET))
      return ReleaseExprCell(bds, &sub), OverwriteError(bds, kMsgArrayVariableIllegalSyntax), false;
    // The integer is taken out before the cell is released, and the error is raised after it, so
    // the cell is freed on both paths.
    bool numeric = CellToInt(bds, &sub.v, 1) != 0;
    subs[(*count)++] = sub.v.integer;
    ReleaseExprCell(bds, &sub);
    if (!numeric) return OverwriteError(bds, kMsgArrayDimensionsMustNumeric), false;
    if (IsOp(bds, KW_RBRACKET)) return true;
  }
}

// The statement's assignment target, as the engine records it.
void SetPendingAssignment(BDS *bds, int index) {
  // The segment goes in the high 16 bits and the variable index in the low 16: segment 1, index 5
  // gives 0x10005.
  int32_t word = int32_t(uint32_t(bds->vars.cur_segment) << 16 | uint32_t(index));
  // Inside a running function the target is kept in that function's record, so a nested call does
  // not overwrite its caller's. Outside one, or when no record is found, the shared parse field
  // takes it.
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active)
    if (UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current)) {
      entry->assign_target = word;
      return;
    }
  bds->parse.pending_target = word;
}

// The live buffer slot a handle names, or null (no error).
const BinaryBuffer *QuietBuffer(const BDS *bds, int32_t handle) {
  int32_t slot = handle - kBinaryHandleBase;
  // Out-of-range numbers and slots without memory both answer null, so an ordinary integer in a
  // cell can be tested without raising an error.
  if (slot < 0 || slot >= kBinarySlots || !bds->res.bin_slots[slot].hmem) return nullptr;
  return &bds->res.bin_slots[slot];
}

}  // namespace

// The pointer is borrowed from the VARIANT and must not be destroyed by the caller. Null means
// that there is no array or that the reference is null.
SAFEARRAY *SafeArrayOf(const VARIANT *v) {
  if (!(V_VT(v) & VT_ARRAY)) return nullptr;
  if (V_VT(v) & VT_BYREF) return V_ARRAYREF(v) ? *V_ARRAYREF(v) : nullptr;
  return V_ARRAY(v);
}

bool GetSafeArrayBounds(BDS *bds, SAFEARRAY *array, SafeArrayShape *shape) {
  *shape = SafeArrayShape();
  // A missing array succeeds with the default shape. Element access then fails in IndexVector on
  // the number of dimensions.
  if (!array) return true;
  UINT dims = SafeArrayGetDim(array);
  if (dims > UINT(kMaxSafeArrayDims)) return OverwriteError(bds, kMsgCOMSAFEARRAYSMoreThan5), false;
  uint32_t total = 1;
  for (UINT d = 1; d <= dims; ++d) {
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(array, d, &lower)) || FAILED(SafeArrayGetUBound(array, d, &upper))) {
      *shape = SafeArrayShape();
      return OverwriteError(bds, kMsgOleUnableAccessSAFEARRAYInformation), false;
    }
    // COM describes an empty dimension with an upper bound one below the lower, which gives count
    // 0 here and makes the total 0.
    uint32_t count = upper >= lower ? uint32_t(upper - lower + 1) : 0;
    // Dimensions are stored in reverse, the order scripts use. With two of them, SAFEARRAY
    // dimension 1 lands in counts[1] and dimension 2 in counts[0].
    shape->counts[dims - d] = count;
    shape->lower[dims - d] = lower;
    total *= count;
  }
  shape->dims = int(dims);
  shape->total = total;
  return true;
}

// Answers the address SafeArrayGetElement fills or SafeArrayPutElement reads. Null normally means
// the type is not supported.
void *VariantDataPointer(VARIANT *v, VARTYPE t, bool writing) {
  t = VARTYPE(t & ~VT_ARRAY);
  if (t < VT_I2 || t > VT_UINT || t == 15) return nullptr;
  if (t == VT_VARIANT || t == VT_DECIMAL) return v;
  // SafeArrayPutElement takes strings and interfaces as the pointer itself, not its address. Null
  // is therefore a valid value for these three types when writing, and callers must except them
  // from their null test.
  if (writing && (t == VT_BSTR || t == VT_DISPATCH || t == VT_UNKNOWN)) return V_BYREF(v);
  return &V_I8(v);
}

// Pointers and references count as 4 bytes, which ties these sizes to 32-bit processes. A type
// without an entry answers 0.
uint32_t VariantElementSize(VARTYPE t) {
  switch (t) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_I4: case VT_R4: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_UNKNOWN: case VT_UI4:
    case VT_INT: case VT_UINT: case 38: case VT_ARRAY: case VT_BYREF | VT_ARRAY: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    case VT_DECIMAL: return 16;
    default:
      if (t == VT_BYREF || (t >= (VT_BYREF | VT_I2) && t <= (VT_BYREF | VT_DECIMAL)) ||
          (t >= (VT_BYREF | VT_I1) && t <= (VT_BYREF | VT_UINT)) || t == (VT_BYREF | 37) || t == (VT_BYREF | 38))
        return 4;
      return 0;
  }
}

// ---------------------------------------------------------------- CResultVar

namespace {

// The array, the SAFEARRAY index vector and the element type of the element
// that script subscripts name in a VARIANT array; false with err.
struct ElementPlace {
  // Borrowed from the VARIANT that was searched, so it is valid only while that VARIANT keeps its
  // array.
  SAFEARRAY *array = nullptr;
  LONG index[kMaxSafeArrayDims] = {};
  VARTYPE type = 0;
};
bool LocateElement(BDS *bds, const VARIANT &v, int count, const int32_t *subs, ElementPlace *place) {
  place->array = SafeArrayOf(&v);
  SafeArrayShape shape;
  if (!GetSafeArrayBounds(bds, place->array, &shape)) return false;
  // With at least one subscript this also rejects a null array, whose shape has no dimensions, so
  // callers may use place->array without testing it.
  if (!IndexVector(bds, shape, count, subs, place->index)) return false;
  place->type = VARTYPE(V_VT(&v) & ~(VT_ARRAY | VT_BYREF));
  return true;
}

}  // namespace

bool CResultVar::GetSafeArrayElement(int count, const int32_t *subs, CResultVar &result) {
  ElementPlace place;
  if (!LocateElement(bds, cell.v.variant, count, subs, &place)) return false;
  SAFEARRAY *array = place.array;
  LONG *index = place.index;
  VARTYPE type = place.type;
  VARIANT element;
  VariantInit(&element);
  void *at = VariantDataPointer(&element, type, false);
  if (!at) return OverwriteError(bds, kMsgOleTypeMismatch), false;
  // COM hands out a copy here, with its own string or interface reference. It is cleared below
  // whether or not FromVariant succeeds.
  if (FAILED(SafeArrayGetElement(array, index, at)))
    return OverwriteError(bds, kMsgOleUnableAccessSAFEARRAYInformation), false;
  if (type != VT_VARIANT) V_VT(&element) = type;  // a DECIMAL's first word is the type's place
  bool ok = result.FromVariant(element);
  VariantClear(&element);
  return ok;
}

bool CResultVar::PutSafeArrayElement(int count, const int32_t *subs, CResultVar &value) {
  ElementPlace place;
  if (!LocateElement(bds, cell.v.variant, count, subs, &place)) return false;
  SAFEARRAY *array = place.array;
  LONG *index = place.index;
  VARTYPE type = place.type;
  // The conversion is done in the value cell itself, so a caller that still needs the original
  // must keep its own copy.
  if (!value.ToVariant(type)) {
    if (!bds->error.err) bds->error.err = kMsgOleTypeMismatch;
    return false;
  }
  VARIANT *v = &value.variant();
  // ToVariant can succeed with another type, for instance when the value marks an omitted
  // argument. Storing that would make COM read the bits as the wrong type.
  if (type != VT_VARIANT && V_VT(v) != type) return OverwriteError(bds, kMsgOleTypeMismatch), false;
  void *at = VariantDataPointer(v, type, true);
  if (!at && type != VT_BSTR && type != VT_DISPATCH && type != VT_UNKNOWN)
    return OverwriteError(bds, kMsgOleTypeMismatch), false;
  // COM stores a copy of the string or VARIANT, or adds a reference to the interface, so the value
  // cell still owns and releases its own.
  if (FAILED(SafeArrayPutElement(array, index, at)))
    return OverwriteError(bds, kMsgOleUnableAccessSAFEARRAYInformation), false;
  return true;
}

// The array is built beside the cell, which is replaced only once every element is stored. An
// error before that destroys the partial array and leaves the cell with its script array.
bool CResultVar::ArrayToSafeArray(VARTYPE requested) {
  ValueCell &c = cell.v;
  if (requested != 0 && !(requested & VT_ARRAY) && !(requested & 0xC))
    return OverwriteError(bds, kMsgOleTypeMismatch), false;
  VARTYPE e = VARTYPE(requested & 0xFFF);
  MyArray *source = LiveArray(c.text);
  if (!source || (source->count && !source->cells)) return OverwriteError(bds, kMsgErrorAccessingArrayData), false;
  SAFEARRAY *made = nullptr;
  // An array without elements offers no type to take over, so it becomes a zero-length vector of
  // VT_VARIANT unless a type was requested.
  if (source->ndims == 0 || !source->count) {
    if (!e) e = VT_VARIANT;
    made = SafeArrayCreateVector(e, 0, 0);
    if (!made) return OverwriteError(bds, kMsgOleErrorCreatingSAFEARRAY), false;
  } else {
    // Without a requested type the first element decides. A plain script value, or a VARIANT that
    // itself holds an array, leads to VT_VARIANT elements. Otherwise e stays 0 until the first
    // element has been converted, and its type then applies to the rest.
    if (e == 0) {
      const ValueCell &first = source->cells[0];
      bool buffer = (first.flags & (VAL_INT | VAL_BINBUF)) == (VAL_INT | VAL_BINBUF);
      if (buffer) {
        const BinaryBuffer *b = QuietBuffer(bds, first.integer);
        if (b && b->ole_type == 3 && (b->ole_dir & 1)) e = VT_VARIANT;
      } else if (!(first.flags & VAL_VARIANT) || (V_VT(&first.variant) & VT_ARRAY)) {
        e = VT_VARIANT;
      }
    }
    SAFEARRAYBOUND bounds[kMaxSafeArrayDims];
    uint32_t counts[kMaxSafeArrayDims];  // dimension 1 first
    int dims = source->ndims;
    for (int d = 0; d < dims; ++d) {
      // The script's last dimension becomes dimension 1, so a script array of 2 by 3 gets counts
      // {3, 2}.
      counts[d] = source->dims[dims - 1 - d];
      bounds[d].cElements = counts[d];
      bounds[d].lLbound = 0;
    }
    for (uint32_t i = 0; i < source->count; ++i) {
      // A fresh cell per element receives the conversion, so the script array's own elements keep
      // their types. Its destructor releases whatever the conversion made.
      CResultVar element(bds);
      if (!element.LoadFromCell(&source->cells[i])) break;
      if (!(source->cells[i].flags & ~VAL_UNINIT)) {
        // An element never set is empty, not a missing argument.
        VARIANT empty;
        VariantInit(&empty);
        element.FromVariant(empty);
      }
      if (!element.ToVariant(e) && bds->error.err) break;
      VARIANT *v = &element.variant();
      if (!(element.v().flags & VAL_VARIANT)) {
        bds->error.err = kMsgOleTypeMismatch;
        break;
      }
      // Creation waits for the first converted element because its type may be what settles e.
      // From then on ToVariant(e) converts the following elements to that type.
      if (!made) {
        if (e != VT_VARIANT) e = V_VT(v);
        made = SafeArrayCreate(e, UINT(dims), bounds);
        if (!made) {
          bds->error.err = kMsgOleErrorCreatingSAFEARRAY;
          break;
        }
      }
      // ToVariant may have accepted a VARIANT unchanged, so the type is compared before its bits
      // go into a typed array.
      if (e != VT_VARIANT && V_VT(v) != e) {
        bds->error.err = kMsgOleTypeMismatch;
        break;
      }
      LONG index[kMaxSafeArrayDims];
      uint32_t step = 1;
      for (int k = 0; k < dims; ++k) {
        // Splits the flat position into subscripts, with dimension 1 changing fastest. In the 2 by
        // 3 array, i = 4 gives index[0] = 4 % 3 = 1 and index[1] = (4 / 3) % 2 = 1, which is the
        // script's [1, 1].
        index[k] = LONG((i / step) % counts[k]);
        step *= counts[k];
      }
      void *at = e == VT_VARIANT ? v : VariantDataPointer(v, e, true);
      if ((!at && e != VT_BSTR && e != VT_DISPATCH && e != VT_UNKNOWN) || FAILED(SafeArrayPutElement(made, index, at))) {
        bds->error.err = kMsgOleErrorCreatingSAFEARRAY;
        break;
      }
    }
    if (bds->error.err) {
      if (made) SafeArrayDestroy(made);
      return false;
    }
  }
  // The cell's own reference on the script array goes with the array form;
  // the variable it was read from keeps its own.
  if (c.flags & VAL_ARRAY) DropArrayReference(bds, &c);
  FreeStrings();
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VARTYPE(e | VT_ARRAY);
  V_ARRAY(&v) = made;
  SetVariant(v);
  c.text = 0;
  // The reference is built on the type actually made, not the requested one, so that MakeByRef
  // finds a matching base type.
  if (requested & VT_BYREF) return MakeByRef(VARTYPE(VT_BYREF | V_VT(&v))) || !bds->error.err;
  return true;
}

// Copies the elements into a new script array, then swaps it into the cell. Until the swap the
// cell keeps its SAFEARRAY, and a failure frees the new array instead.
bool CResultVar::VariantToArray() {
  ValueCell &c = cell.v;
  VARIANT *v = &c.variant;
  if (!(c.flags & VAL_VARIANT) || !(V_VT(v) & VT_ARRAY)) return OverwriteError(bds, kMsgOleTypeMismatch), false;
  SAFEARRAY *array = SafeArrayOf(v);
  SafeArrayShape shape;
  if (!GetSafeArrayBounds(bds, array, &shape)) return false;
  ValueCell made;
  memset(&made, 0, sizeof made);
  if (CreateMyArray(bds, &made, int32_t(shape.counts[0]), int32_t(shape.counts[1]), int32_t(shape.counts[2]),
                    int32_t(shape.counts[3]), int32_t(shape.counts[4]), 0, shape.dims) < 0)
    return false;
  MyArray *target = LiveArray(made.text);
  bool ok = true;
  // With no elements to copy the data is not touched, and the cell still becomes a script array.
  if (target && target->count && shape.total) {
    void *data = nullptr;
    VARTYPE type = 0;
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr) || FAILED(SafeArrayAccessData(array, &data))) {
      // If the lock worked and only the data access failed, the lock must be undone here. A
      // SAFEARRAY left locked cannot be destroyed.
      if (SUCCEEDED(hr)) SafeArrayUnlock(array);
      FreeMyArray(bds, &made.text, 1);
      return OverwriteError(bds, kMsgOleUnableAccessSAFEARRAYData), false;
    }
    UINT size = SafeArrayGetElemsize(array);
    hr = SafeArrayGetVartype(array, &type);
    if (FAILED(hr)) {
      bds->error.err = MapComError(bds, hr, "VariantToArray");
      ok = false;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    // Copying by flat position is enough: SAFEARRAY data runs fastest along dimension 1, which is
    // the script's last dimension. Both counts limit the loop, so neither side is overrun.
    for (uint32_t i = 0; ok && i < target->count && i < shape.total; ++i) {
      VARIANT element;
      VariantInit(&element);
      void *at = VariantDataPointer(&element, type, false);
      // The element must fit in the VARIANT from its data's place on.
      size_t used = at ? size_t(static_cast<uint8_t *>(at) - reinterpret_cast<uint8_t *>(&element)) : 0;
      // With a 16-byte VARIANT whose value starts at byte 8, an element may take at most 8 bytes.
      // VT_VARIANT and VT_DECIMAL start at byte 0 and may take 16.
      if (!at || size > sizeof(VARIANT) - used) {
        bds->error.err = kMsgOleTypeMismatch;
        ok = false;
        break;
      }
      memcpy(at, bytes + size_t(i) * size, size);
      if (type != VT_VARIANT) V_VT(&element) = type;
      ValueCell &into = target->cells[i];
      bool added = false;
      IDispatch *dispatch = GetDispatchFromVariant(bds, &element, &added);
      if (dispatch) {
        CResultVar handle(bds);
        ok = handle.FromVariant(element);
        // Released only when the lookup added a reference, as it does for a queried VT_UNKNOWN.
        // Otherwise the reference belongs to the SAFEARRAY.
        if (added) dispatch->Release();
        if (ok) {
          ClearValueCell(bds, &into, 0, CELL_RAW);
          into = handle.v();
          // The contents have moved into the array's cell. Without flags the temporary's
          // destructor has nothing to release, so the object is not freed twice.
          handle.v().flags = 0;
        }
      } else if (bds->error.err) {
        ok = false;
      } else {
        VARIANT copy;
        VariantInit(&copy);
        hr = VariantCopy(&copy, &element);  // the bytes are the array's: never cleared here
        if (FAILED(hr)) {
          bds->error.err = MapComError(bds, hr, "VariantToArray");
          ok = false;
        } else {
          // The cell is cleared only after the copy succeeded, and the copy then belongs to the
          // new array.
          ClearValueCell(bds, &into, 0, CELL_RAW);
          into.variant = copy;
          into.flags = VAL_VARIANT;
        }
      }
    }
    SafeArrayUnaccessData(array);
    SafeArrayUnlock(array);
  }
  if (!ok) {
    FreeMyArray(bds, &made.text, 1);
    return false;
  }
  // Ownership and flags are read before anything changes, because the cell's state determines
  // them. A VARIANT shared with the home is left to the home, and only a copy of the cell's own is
  // released.
  bool variant_owned = IsOwnCopy();
  uint32_t flags = c.flags;
  FreeStrings();
  if (variant_owned) FreeValueVariant(flags, v);
  // Empties the cell's VARIANT without releasing it, so no stale array pointer stays in a cell
  // that is now a script array.
  VariantInit(v);
  c.flags = VAL_ARRAY;
  c.text = made.text;
  c.wide = 0;
  owns_variant = false;
  return true;
}

// ---------------------------------------------------------------- engine entries

int SafeArrayElementGet(BDS *bds, ValueCell *array, ExprCell *result) {
  // The array is taken before the subscripts, whose expressions may move the
  // variable table or replace the variable; the lock keeps the array alive
  // until the element is read.
  CResultVar holder(bds);
  // The holder gets the array pointer directly, without the reference bit, so it no longer depends
  // on the variable's VARIANT or reference block.
  V_VT(&holder.variant()) = VARTYPE(V_VT(&array->variant) & ~VT_BYREF);
  V_ARRAY(&holder.variant()) = SafeArrayOf(&array->variant);
  SAFEARRAY *locked = V_ARRAY(&holder.variant());
  // Null after a failed lock, so the unlock below runs only for a lock that was taken.
  if (locked && FAILED(SafeArrayLock(locked))) locked = nullptr;
  int32_t subs[kMaxSafeArrayDims];
  int count = 0;
  bool ok = ParseSubscripts(bds, subs, &count);
  holder.v().flags = VAL_VARIANT;  // borrowed: the variable keeps its VARIANT
  CResultVar element(bds);
  ok = ok && holder.GetSafeArrayElement(count, subs, element);
  // Must happen before the holder is destroyed, on the failure path too. With the flag left on,
  // its destructor would release an array that belongs to the variable.
  holder.v().flags = 0;
  if (locked) SafeArrayUnlock(locked);
  if (!ok) return 0;
  // The element was copied out and has no variable behind it. Dropping the home makes the result
  // own its value, which Detach then moves over.
  element.SetNoHome();
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  element.Detach(result, false);
  return 1;
}

int SafeArrayElementSet(BDS *bds, int var_index, ExprCell *result) {
  // Returns 0 without an error when the statement is no assignment, so callers must look at the
  // error code to tell this from a failure.
  if (!IsArrayAssignment(bds->lex.prog)) return 0;
  get_token(bds);
  if (bds->error.err) return 0;
  int32_t subs[kMaxSafeArrayDims];
  int count = 0;
  if (!ParseSubscripts(bds, subs, &count)) return 0;
  get_token(bds);  // the "="
  if (bds->error.err) return 0;
  if (!IsOp(bds, KW_ASSIGN)) return OverwriteError(bds, kMsgArrayVariableIllegalSyntax);
  get_token(bds);
  if (bds->error.err) return 0;
  // Recorded before the right side is evaluated, so the target is known while that expression
  // runs.
  SetPendingAssignment(bds, var_index);
  EvalLogical(bds, result);
  if (bds->error.err) return 0;
  if (bds->lex.token_kind != TOK_END) return OverwriteError(bds, kMsgExpressionContinuesPastExpectedEnd);
  CResultVar value(bds);
  value.CopyFrom(*result);
  // PutSafeArrayElement converts value in place, so the statement's result needs strings and an
  // array reference of its own and keeps the value as it was assigned.
  if (!CopyValueCell(bds, &result->v, &value.v(), 0, CELL_EXPR | COPY_TO_EXPR | COPY_DUP_STRINGS | COPY_ADD_ARRAY_REF))
    return 0;
  value.cell.var_index = result->var_index;
  value.cell.var_segment = result->var_segment;
  value.cell.source_cell = result->source_cell;
  // The element is stored in the variable's own SAFEARRAY, which the
  // variable's cell still holds unless the expression replaced it.
  if (!HoldsSafeArray(bds->vars.var_table[var_index].cell))
    return OverwriteError(bds, kMsgArrayFunctionsParameterNotArray);
  CResultVar holder(bds);
  // Read from the table only now, as the evaluation may have moved it. This is a bitwise copy that
  // borrows the variable's array, and clearing the flags below keeps the destructor from releasing
  // it.
  holder.v() = bds->vars.var_table[var_index].cell;
  holder.v().flags = VAL_VARIANT;
  bool ok = holder.PutSafeArrayElement(count, subs, value);
  holder.v().flags = 0;
  if (!ok) return 0;
  // Segment numbers above 100 are recorded under segment 0.
  bds->vars.var_segments[bds->vars.cur_segment <= 100 ? bds->vars.cur_segment : 0].last_assigned = int16_t(var_index);
  return 1;
}

int SafeArrayArrInfo(BDS *bds, ValueCell *cell, int32_t request) {
  if (!(cell->flags & VAL_VARIANT) || !(V_VT(&cell->variant) & VT_ARRAY)) {
    // Request -1 merely asks whether the cell is an array that can be used, so it answers 0 here
    // without raising an error.
    if (request == -1) return 0;
    return OverwriteError(bds, kMsgArrayFunctionsParameterNotArray);
  }
  SafeArrayShape shape;
  if (!GetSafeArrayBounds(bds, SafeArrayOf(&cell->variant), &shape)) {
    // An array with too many dimensions is simply not usable for the -1 test, so that error is
    // withdrawn. Other errors stay set.
    if (request == -1 && bds->error.err == kMsgCOMSAFEARRAYSMoreThan5) bds->error.err = 0;
    return 0;
  }
  if (request == -1) return 1;
  if (request == 0) return shape.dims;
  // Dimensions are numbered as in scripts. For a script array of 2 by 3, request 0 gives 2
  // dimensions, 1 gives 2, 2 gives 3 and 6 gives the total of 6 elements.
  if (request >= 1 && request <= kMaxSafeArrayDims) return int32_t(shape.counts[request - 1]);
  if (request == 6) return int32_t(shape.total);
  return OverwriteError(bds, kMsgArrInfoInvalidRequest);
}
