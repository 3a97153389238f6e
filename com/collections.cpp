// Collection walks and the open-object scan; see collections.h.
#include "com/collections.h"
#include <cstdio>
#include <string>
#include "com/safe_arrays.h"
#include "com/value_variant.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/set_error.h"
#include "engine/lex/keyword_ids.h"
#include "engine/core/arrays.h"

namespace {

// The collection's enumerator, made on the first step from its
// DISPID_NEWENUM member; null with err 1690.
IEnumVARIANT *EnumeratorOf(BDS *bds, CComObjectAg *record, bool *changed) {
  // An enumerator kept from an earlier step is returned as it is and leaves *changed alone. This
  // is how a walk keeps its position between calls.
  if (IEnumVARIANT *kept = record->enumerator.Get()) return kept;
  IDispatch *dispatch = record->Dispatch();
  if (!dispatch) return OverwriteError(bds, kMsgOleUnablePerformEnumerationSpecifiedObject), nullptr;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT answer;
  VariantInit(&answer);
  // Both flags are passed because an object may offer its enumerator either as a method or as a
  // property.
  HRESULT hr = dispatch->Invoke(DISPID_NEWENUM, IID_NULL, 0x400, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                &answer, nullptr, nullptr);
  IUnknown *unknown = nullptr;
  if (SUCCEEDED(hr)) {
    // The pointer is borrowed from answer, so answer may be cleared only after QueryInterface has
    // obtained a reference of its own.
    if (V_VT(&answer) == VT_UNKNOWN || V_VT(&answer) == VT_DISPATCH) unknown = V_UNKNOWN(&answer);
  }
  IEnumVARIANT *made = nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&made))) || !made) {
    VariantClear(&answer);
    return OverwriteError(bds, kMsgOleUnablePerformEnumerationSpecifiedObject), nullptr;
  }
  VariantClear(&answer);
  record->enumerator.Set(made);
  // The local reference is given up once the record has the enumerator. The pointer returned
  // belongs to the record, and callers must not release it.
  made->Release();
  *changed = true;
  return made;
}

// A shallow view of a cell that owns nothing of it: what the step changes
// is read back by the caller, then the view lets go.
struct CellView {
  explicit CellView(BDS *bds, const ValueCell &cell) : r(bds) { r.v() = cell; }
  // With its flags at 0 the copied cell counts as empty, so the end of the view does not free what
  // the original cell still owns.
  ~CellView() { r.v().flags = 0; }
  CResultVar r;
};

// Moves an element that owns what it holds into variable loop_var.
void StoreIntoLoopVariable(BDS *bds, CResultVar &element, int loop_var) {
  ValueCell *target = &bds->vars.var_table[loop_var].cell;
  // The old value has to be cleared before the last assignment, which overwrites the whole cell
  // and would otherwise lose what it held.
  ClearValueCell(bds, target, uint32_t(loop_var), CELL_VAR);
  InitValueCell(bds, target, CELL_VAR, 0);
  ExprCell moved;
  element.SetNoHome();
  element.Detach(&moved, false);
  *target = moved.v;
}

}  // namespace

bool IsComCollection(const ValueCell &cell) { return IsHandleCell(cell) || HoldsSafeArray(cell); }

// Answers 1 with an element, or 0 both at the end and on an error; callers tell the two apart by
// bds->error.err. An object keeps its position in the enumerator, an array in the integer word of
// its cell, and *changed says when the cell must be written back.
int ComCollectionNext(BDS *bds, CResultVar &collection, CResultVar &element, bool *changed) {
  *changed = false;
  if (CComObjectAg *record = collection.Handle()) {
    IEnumVARIANT *enumerator = EnumeratorOf(bds, record, changed);
    if (!enumerator) return 0;
    VARIANT item;
    VariantInit(&item);
    ULONG got = 0;
    if (enumerator->Next(1, &item, &got) == S_OK && got == 1) {
      // The item is cleared whether or not the conversion succeeds, and a failed conversion ends
      // the step with 0.
      bool ok = element.FromVariant(item);
      VariantClear(&item);
      return ok ? 1 : 0;
    }
    VariantClear(&item);
    enumerator->Reset();  // the next walk starts from the beginning
    return 0;
  }
  if (HoldsSafeArray(collection.v())) {
    *changed = true;
    // The integer word holds the index to read next. With three elements the steps read 0, 1 and
    // 2; the fourth fails at index 3, sets the word back to 0 and counts as the normal end.
    int32_t index = collection.v().integer;
    if (collection.GetSafeArrayElement(1, &index, element)) {
      collection.v().integer = index + 1;
      return 1;
    }
    collection.v().integer = 0;
    SafeArrayShape shape;
    // The error of the failed read is saved before the bounds are queried, so that the last case
    // below can restore it.
    uint16_t failed = bds->error.err;
    bool known = GetSafeArrayBounds(bds, SafeArrayOf(&collection.variant()), &shape);
    // A failure at index 0 means that nothing could be enumerated, an empty array included. Past
    // the last element of a one-dimensional array the error is cleared, since that is the regular
    // end. Other failures keep the error of the read.
    if (index == 0) bds->error.err = kMsgOleUnablePerformEnumerationSpecifiedObject;
    else if (known && shape.dims == 1 && uint32_t(index) >= shape.total) bds->error.err = 0;
    else bds->error.err = failed;
    return 0;
  }
  return OverwriteError(bds, kMsgOleUnablePerformEnumerationSpecifiedObject);
}

int ComCollectionReset(BDS *, CResultVar &collection, bool *changed) {
  *changed = false;
  if (CComObjectAg *record = collection.Handle()) {
    // An object without an enumerator has not been walked yet, so there is nothing to rewind and
    // the reset still succeeds.
    if (IEnumVARIANT *enumerator = record->enumerator.Get()) enumerator->Reset();
    return 1;
  }
  if (HoldsSafeArray(collection.v())) {
    collection.v().integer = 0;
    *changed = true;
    return 1;
  }
  return 0;
}

int ComForEachNext(BDS *bds, ValueCell *collection, int loop_var) {
  // The collection cell is the variable's own: the enumerator lives in its
  // handle's record, an array's next index in its integer word.
  CellView view(bds, *collection);
  CResultVar element(bds);
  bool changed = false;
  int got = ComCollectionNext(bds, view.r, element, &changed);
  // The step worked on a shallow copy, so the new index has to be carried back to the real cell or
  // the loop would read the same element again.
  if (changed) collection->integer = view.r.v().integer;
  // At the end or on an error the loop variable is not touched and keeps the last element.
  if (!got) return 0;
  StoreIntoLoopVariable(bds, element, loop_var);
  return 1;
}

int ComForEachReset(BDS *bds, ValueCell *collection) {
  CellView view(bds, *collection);
  bool changed = false;
  int done = ComCollectionReset(bds, view.r, &changed);
  if (changed) collection->integer = view.r.v().integer;
  return done;
}

int FnObjectCollection(BDS *bds, int id, ExprCell *object, ExprCell *result) {
  // Closing never fills the answer, so the result ends up as a freshly initialised cell.
  CResultVar answer(bds);
  bool changed = false;
  if (id == KW_OBJECTCOLLECTIONOPEN) {
    CResultVar copy(bds);
    // The collection is copied first, so the value handed back does not depend on the cell of the
    // argument.
    if (!CopyValueCell(bds, &object->v, &copy.v(), 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT))
      return 0;
    if (!IsComCollection(copy.v())) return OverwriteError(bds, kMsgOleUnablePerformEnumerationSpecifiedObject);
    // This element only proves that the collection can be walked; it is dropped when the block
    // ends.
    CResultVar first(bds);
    // The first step makes the enumerator; the restart gives its element
    // back to the first ObjectCollectionNext.
    if (!ComCollectionNext(bds, copy, first, &changed) && bds->error.err) return 0;
    ComCollectionReset(bds, copy, &changed);
    if (bds->error.err) return 0;
    // Ownership moves in three steps: the cell is copied bit by bit, answer is marked as the
    // owner, and the flags of copy are zeroed so that the contents are not released twice.
    answer.v() = copy.v();
    answer.owns_variant = true;
    copy.v().flags = 0;
  } else if (id == KW_OBJECTCOLLECTIONNEXT) {
    CellView view(bds, object->v);
    // The regular end leaves err at 0, so the code goes on and returns 1 with an empty result;
    // only a real error returns 0.
    if (!ComCollectionNext(bds, view.r, answer, &changed) && bds->error.err) return 0;
    if (changed) {
      // The array's next index goes back to the variable the value came from.
      object->v.integer = view.r.v().integer;
      // The home variable is written only when the index names a plain entry inside the table and
      // the segment is -1 or the current one. Otherwise the index could hit an unrelated variable.
      if (object->var_index < VAR_INDEX_ELEMENT && bds->vars.var_table &&
          (object->var_segment == -1 || object->var_segment == int16_t(bds->vars.cur_segment)) &&
          object->var_index < bds->vars.var_count) {
        ValueCell &home = bds->vars.var_table[object->var_index].cell;
        // The variable may have received another value in the meantime, so its index moves only if
        // it still holds the same VARIANT.
        if ((home.flags & VAL_VARIANT) && SameValueVariant(&home.variant, &object->v.variant))
          home.integer = view.r.v().integer;
      }
    }
  } else {
    CResultVar copy(bds);
    copy.CopyFrom(*object);
    CComObjectAg *record = copy.Handle();
    // Only a value that has started a walk and comes from a variable is closed: the variable
    // receives a VT_NULL VARIANT in place of the object. Anything else is left alone without an
    // error.
    if (record && record->enumerator.Get() && copy.HasHome()) {
      copy.ToVariant(VT_NULL);
      copy.StoreToVariable();
    }
    copy.v().flags = 0;
  }
  // The result is cleared only here, so the error returns above leave it as it was.
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  if (answer.v().flags) {
    answer.SetNoHome();
    answer.Detach(result, false);
  }
  return 1;
}

// ---------------------------------------------------------------- open objects

namespace {

// Every cell of the current table that holds a VARIANT: the variables, and
// the cells of array variables one level deep.
class COpenObjectIterator {
 public:
  // Without a variable table the count is 0, and the first Next already answers null.
  explicit COpenObjectIterator(BDS *bds) : bds_(bds), count_(bds->vars.var_table ? bds->vars.var_count : 0) {}
  virtual ~COpenObjectIterator() = default;
  // Resumes where the last call stopped: first the remaining cells of the current array, then the
  // next table entry. The cells are borrowed, so the table and its arrays must not change during a
  // walk.
  const ValueCell *Next() {
    for (;;) {
      if (cells_) {
        while (cell_ < cell_count_) {
          const ValueCell *c = &cells_[cell_++];
          if (c->flags & VAL_VARIANT) return c;
        }
        cells_ = nullptr;
      }
      if (entry_ >= count_) return nullptr;
      const ValueCell *c = &bds_->vars.var_table[entry_++].cell;
      // An array entry only sets up the inner walk; its cells are delivered from the next turn of
      // the loop on. An array that is no longer live is skipped.
      if (c->flags & VAL_ARRAY) {
        if (MyArray *array = LiveArray(c->text)) {
          cells_ = array->cells;
          cell_count_ = cells_ ? array->count : 0;
          cell_ = 0;
        }
      }
      if (c->flags & VAL_VARIANT) return c;
    }
  }

 private:
  BDS *bds_;
  uint32_t count_;
  // The walk starts at 1, so entry 0 is never visited.
  uint32_t entry_ = 1;
  const ValueCell *cells_ = nullptr;
  uint32_t cell_count_ = 0;
  uint32_t cell_ = 0;
};

// The object number of a cell holding one (0 for none).
uintptr_t ObjectNumber(const ValueCell &c, bool *counts) {
  const VARIANT *v = &c.variant;
  *counts = true;
  switch (V_VT(v)) {
    case VT_DISPATCH:
    case VT_UNKNOWN:
    // For a handle the number is the address stored in it, not that of the object behind it;
    // CountObjectReferences resolves that difference itself.
    case VT_BYREF: return reinterpret_cast<uintptr_t>(V_BYREF(v));
    case VT_BYREF | VT_DISPATCH:
    // Here the VARIANT points to a variable holding the interface pointer, so one more step is
    // needed. A null reference gives 0 but still counts as an object cell.
    case VT_BYREF | VT_UNKNOWN: return V_UNKNOWNREF(v) ? reinterpret_cast<uintptr_t>(*V_UNKNOWNREF(v)) : 0;
    default: *counts = false; return 0;
  }
}

}  // namespace

int CountOpenObjects(BDS *bds) {
  COpenObjectIterator walk(bds);
  int n = 0;
  bool counts;
  while (const ValueCell *c = walk.Next()) {
    ObjectNumber(*c, &counts);
    // The number itself is ignored, so cells with a null object are counted too. ListOpenObjects
    // leaves those out and can therefore show fewer entries.
    n += counts;
  }
  return n;
}

int ListOpenObjects(BDS *bds, int line_breaks, ExprCell *result) {
  std::string text;
  COpenObjectIterator walk(bds);
  bool counts;
  while (const ValueCell *c = walk.Next()) {
    uintptr_t number = ObjectNumber(*c, &counts);
    if (!counts || !number) continue;
    if (!text.empty()) text += line_breaks ? "\r\n" : "\t";
    // The largest 32-bit number, 4294967295, needs ten digits and a null, so 16 characters are
    // enough.
    char digits[16];
    snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(number));
    text += digits;
  }
  uint32_t offset = HeapStringCopy(bds, text.c_str(), uint32_t(text.size()));
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  // An offset of 0 means that the string could not be stored; the result is by then an
  // initialised, empty cell.
  if (!offset) return 0;
  result->v.text = offset;
  result->v.flags = VAL_STRING;
  return 1;
}

int CountObjectReferences(BDS *bds, uintptr_t object) {
  // Without this test a null object would match each cell whose number is 0.
  if (!object) return 0;
  COpenObjectIterator walk(bds);
  int n = 0;
  bool counts;
  while (const ValueCell *c = walk.Next()) {
    uintptr_t number = ObjectNumber(*c, &counts);
    if (!counts) continue;
    // A handle is compared by what it stands for: the record's dispatch pointer, else its
    // constants, else 0. Thus a handle and a plain VT_DISPATCH cell with the same pointer both
    // count.
    if (V_VT(&c->variant) == VT_BYREF) {
      const CComObjectAg *record = HandleRecord(&c->variant);
      number = record && record->Dispatch() ? reinterpret_cast<uintptr_t>(record->Dispatch())
               : record && record->HasConstants() ? reinterpret_cast<uintptr_t>(record->constants)
                                                  : 0;
    }
    n += number == object;
  }
  return n;
}
