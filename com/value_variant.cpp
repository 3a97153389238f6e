// The engine's entries to the VARIANTs of value cells; see value_variant.h.
// Each works on a CResultVar over the cell and hands the cell back.
#include "com/value_variant.h"
#include <cstring>
#include "com/result_var.h"
#include "engine/core/value_cell.h"

namespace {

// Runs op on a CResultVar holding the cell (no home: the engine's cell is the
// owner) and copies the converted cell back.
template <class Op>
int OnCell(BDS *bds, ValueCell *cell, Op op) {
  CResultVar r(bds);
  r.cell.v = *cell;
  int result = op(r);
  *cell = r.cell.v;
  r.cell.v.flags = 0;  // the engine's cell keeps what it owns
  return result;
}

}  // namespace

int CopyValueVariant(BDS *bds, uint32_t flags, const VARIANT *source, VARIANT *target) {
  return CopyVariantResolved(bds, flags, source, target);
}

int ReleaseValueVariant(uint32_t flags, VARIANT *variant) {
  FreeValueVariant(flags, variant);
  return 1;
}

int SameValueVariant(const VARIANT *a, const VARIANT *b) {
  return V_VT(a) == V_VT(b) && memcmp(a, b, sizeof(VARIANT)) == 0;
}

int IsBstrVariant(const ValueCell *cell) {
  if (!(cell->flags & VAL_VARIANT)) return 0;
  VARTYPE vt = V_VT(&cell->variant);
  return vt == VT_BSTR || vt == (VT_BSTR | VT_BYREF);
}

int VariantHoldsFraction(const ValueCell *cell) { return VariantNeedsRounding(cell); }

int VariantToScriptKind(BDS *bds, uint32_t kind, ValueCell *cell) {
  return OnCell(bds, cell, [&](CResultVar &r) { return r.ToScriptKind(kind) ? 1 : 0; });
}

int VariantArgToArray(BDS *bds, ExprCell *arg) {
  CResultVar r(bds);
  r.cell = *arg;
  int ok = r.ToScriptKind(KIND_ARRAY) ? 1 : 0;
  if (ok) {
    *arg = r.cell;
    // The caller holds one reference on every array argument for the length
    // of the call and drops it afterwards: the new array gets it too.
    AddArrayReference(bds, &arg->v);
  }
  r.cell.v.flags = 0;  // on failure the argument keeps what it held
  return ok;
}

int ValueToVariant(BDS *bds, ValueCell *cell) {
  CResultVar r(bds);
  r.cell.v = *cell;
  if (!r.ToVariant(0)) {
    r.Clear();
    *cell = r.cell.v;
    return 0;
  }
  *cell = r.cell.v;
  r.cell.v.flags = 0;
  return 1;
}

int ObjectHandleToDispatch(BDS *bds, ValueCell *cell) {
  if (!IsHandleCell(*cell)) return 0;
  if (!ObjectHandleToVariant(bds, &cell->variant, true)) return 0;
  cell->flags = VAL_VARIANT;
  cell->integer = 0;
  return 1;
}
