// The VARIANTs of value cells; see value_variant.h.
#include "com/value_variant.h"
#include <oleauto.h>
#include <cstring>
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/errors/message_ids.h"

namespace {


inline VARTYPE BaseType(const VARIANT *v) { return VARTYPE(V_VT(v) & ~VT_BYREF); }
inline bool ByRef(const VARIANT *v) { return (V_VT(v) & VT_BYREF) != 0; }
inline VARIANT *Mutable(const VARIANT *v) { return const_cast<VARIANT *>(v); }

void SetComError(BDS *bds, HRESULT hr) {
  bds->error.err = hr == E_OUTOFMEMORY ? kMsgCOMUnableAllocateLockMemory : kMsgOleTypeMismatch;
}

// A float VARIANT's value (also by reference); false for other types.
bool FloatOf(const VARIANT *v, double *x) {
  switch (V_VT(v)) {
    case VT_R8: *x = V_R8(v); return true;
    case VT_R4: *x = V_R4(v); return true;
    case VT_R8 | VT_BYREF: *x = V_R8REF(v) ? *V_R8REF(v) : 0.0; return true;
    case VT_R4 | VT_BYREF: *x = V_R4REF(v) ? *V_R4REF(v) : 0.0; return true;
    default: return false;
  }
}

bool CurrencyHoldsFraction(const CY *cy) {
  if (!cy) return false;
  int64_t units = cy->int64;
  int64_t whole = units / 10000;
  return units % 10000 != 0 || whole < INT32_MIN || whole > INT32_MAX;
}

bool DecimalHoldsFraction(const DECIMAL *d) {
  if (!d) return false;
  return d->scale != 0 || d->Hi32 != 0 || d->Mid32 != 0 || d->Lo32 > 0x7FFFFFFFu;
}

void FreeString(BDS *bds, ValueCell *cell, uint32_t flag) {
  uint32_t &offset = flag == VAL_STRING ? cell->text : cell->wide;
  if ((cell->flags & flag) && offset) VFree(bds, offset);
  offset = 0;
  cell->flags &= ~flag;
}

// The cell's number takes the place of every other script representation.
void KeepOnlyNumber(BDS *bds, ValueCell *cell, uint32_t number_flag) {
  FreeString(bds, cell, VAL_STRING);
  FreeString(bds, cell, VAL_UNICODE);
  cell->flags = (cell->flags & (VAL_VARIANT | VAL_COMOBJ)) | number_flag;
}

void VariantToInteger(BDS *bds, ValueCell *cell) {
  const VARIANT *v = &cell->variant;
  double x;
  int32_t value;
  if (FloatOf(v, &x)) {
    if (!(x >= -2147483645.0 && x <= 2147483645.0)) {
      bds->error.err = kMsgOleTypeMismatch;
      return;
    }
    value = int32_t(x >= 0 ? x + 0.5 : x - 0.5);  // half away from zero, as CellToInt
  } else if (V_VT(v) == VT_DISPATCH || V_VT(v) == VT_UNKNOWN) {
    value = int32_t(reinterpret_cast<uintptr_t>(V_UNKNOWN(v)));
  } else if (V_VT(v) == (VT_DISPATCH | VT_BYREF) || V_VT(v) == (VT_UNKNOWN | VT_BYREF)) {
    value = V_UNKNOWNREF(v) ? int32_t(reinterpret_cast<uintptr_t>(*V_UNKNOWNREF(v))) : 0;
  } else {
    VARIANT t;
    VariantInit(&t);
    HRESULT hr = VariantChangeType(&t, Mutable(v), 0, VT_I4);
    if (FAILED(hr)) {
      SetComError(bds, hr);
      return;
    }
    value = V_I4(&t);
  }
  cell->integer = value;
  KeepOnlyNumber(bds, cell, VAL_INT);
}

void VariantToFloat(BDS *bds, ValueCell *cell) {
  double x;
  if (cell->flags & VAL_INT) {
    cell->real = cell->integer;
    cell->flags |= VAL_FLOAT;
    return;
  }
  if (!FloatOf(&cell->variant, &x)) {
    VARIANT t;
    VariantInit(&t);
    HRESULT hr = VariantChangeType(&t, Mutable(&cell->variant), 0, VT_R8);
    if (FAILED(hr)) {
      SetComError(bds, hr);
      return;
    }
    x = V_R8(&t);
  }
  cell->real = x;
  KeepOnlyNumber(bds, cell, VAL_FLOAT);
}

// Stores a UTF-16 text as the cell's ANSI (code page) or wide string.
void StoreWideText(BDS *bds, ValueCell *cell, uint32_t kind, const wchar_t *text, uint32_t length) {
  uint32_t offset;
  if (kind == VAL_UNICODE) {
    offset = HeapStringCopyW(bds, text, length);
  } else {
    int size = length ? WideCharToMultiByte(bds->settings.code_page, 0, text, int(length), nullptr, 0, nullptr, nullptr)
                      : 0;
    if (length && size <= 0) return;  // not convertible: no string, no error
    offset = VMalloc(bds, uint32_t(size) + 1);
    if (!offset) {
      bds->error.err =
          kMsgMemoryAllocationFailureOutMemoryStrings;  // "Memory allocation failure.  Out of memory for strings"
      return;
    }
    char *to = reinterpret_cast<char *>(bds->heap.heap_base + offset);
    if (size) WideCharToMultiByte(bds->settings.code_page, 0, text, int(length), to, size, nullptr, nullptr);
    to[size] = 0;
  }
  if (!offset) return;
  FreeString(bds, cell, kind);
  (kind == VAL_STRING ? cell->text : cell->wide) = offset;
  cell->flags |= kind;
}

void StoreAnsiText(BDS *bds, ValueCell *cell, uint32_t kind, const char *text) {
  wchar_t wide[kFloatTextSize];
  if (kind == VAL_UNICODE) {
    int count = MultiByteToWideChar(bds->settings.code_page, 0, text, -1, wide, kFloatTextSize);
    if (count > 0) StoreWideText(bds, cell, kind, wide, uint32_t(count - 1));
    return;
  }
  uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
  if (!offset) return;
  FreeString(bds, cell, kind);
  cell->text = offset;
  cell->flags |= kind;
}

void VariantToText(BDS *bds, ValueCell *cell, uint32_t kind) {
  const VARIANT *v = &cell->variant;
  double x;
  char number[kFloatTextSize];
  if (V_VT(v) == VT_NULL) {
    StoreAnsiText(bds, cell, kind, "");
  } else if (FloatOf(v, &x)) {
    if (FloatToStr(bds, x, number)) StoreAnsiText(bds, cell, kind, number);
  } else if (V_VT(v) == VT_BSTR) {
    BSTR b = V_BSTR(v);
    StoreWideText(bds, cell, kind, b ? b : L"", b ? SysStringLen(b) : 0);
  } else {
    VARIANT t;
    VariantInit(&t);
    HRESULT hr = VariantChangeType(&t, Mutable(v), 0, VT_BSTR);
    if (FAILED(hr)) {
      SetComError(bds, hr);
      return;
    }
    BSTR b = V_BSTR(&t);
    StoreWideText(bds, cell, kind, b ? b : L"", b ? SysStringLen(b) : 0);
    VariantClear(&t);
  }
}

bool HasKind(const ValueCell *cell, uint32_t kind) {
  if (!(cell->flags & kind)) return false;
  if ((kind & VAL_STRING) && !cell->text) return false;
  if ((kind & VAL_UNICODE) && !cell->wide) return false;
  return true;
}

}  // namespace

int CopyValueVariant(BDS *bds, uint32_t flags, const VARIANT *source, VARIANT *target) {
  if (!(flags & VAL_VARIANT)) return 1;
  // A fresh VARIANT: the target's old bytes may be the source's own, which
  // VariantCopy would otherwise clear first.
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = ByRef(source) ? VariantCopyInd(&copy, Mutable(source)) : VariantCopy(&copy, Mutable(source));
  if (FAILED(hr)) {
    VariantInit(target);
    SetComError(bds, hr);
    return 0;
  }
  *target = copy;
  return 1;
}

int ReleaseValueVariant(uint32_t flags, VARIANT *variant) {
  if (!(flags & VAL_VARIANT)) return 1;
  // A type VariantClear does not know is left as nothing rather than kept.
  if (FAILED(VariantClear(variant))) V_VT(variant) = VT_EMPTY;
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

int VariantHoldsFraction(const ValueCell *cell) {
  if (!(cell->flags & VAL_VARIANT)) return 0;
  const VARIANT *v = &cell->variant;
  switch (BaseType(v)) {
    case VT_R4:
    case VT_R8:
      return 1;
    case VT_CY:
      return CurrencyHoldsFraction(ByRef(v) ? V_CYREF(v) : &V_CY(v));
    case VT_DECIMAL:
      return DecimalHoldsFraction(ByRef(v) ? V_DECIMALREF(v) : &V_DECIMAL(v));
    default:
      return 0;
  }
}

int VariantToScriptKind(BDS *bds, uint32_t kind, ValueCell *cell) {
  if (HasKind(cell, kind)) return 1;
  if (!(cell->flags & VAL_VARIANT)) return 0;
  uint16_t saved = bds->error.err;
  bds->error.err = 0;
  switch (kind) {
    case VAL_INT: VariantToInteger(bds, cell); break;
    case VAL_STRING:
    case VAL_UNICODE: VariantToText(bds, cell, kind); break;
    case VAL_FLOAT: VariantToFloat(bds, cell); break;
    case VAL_ARRAY: bds->error.err = kMsgOleTypeMismatch; break;  // COM arrays come with the COM layer
    default: break;
  }
  if (bds->error.err) return 0;
  bds->error.err = saved;
  return 1;
}
