// Script values to VARIANTs of a requested type, by-reference storage and the
// engine's copy of a cell's VARIANT; see result_var.h.
#include <cstring>
#include <new>
#include "com/com_errors.h"
#include "com/result_var.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"

namespace {

// One block size serves the scalar types, the array pointer, DECIMAL and a nested VARIANT, since
// 16 is the largest size StorageSize answers.
constexpr size_t kByRefBlock = 16;

// Strips the reference bit alone. The array bit stays, so VT_BYREF | VT_ARRAY | VT_I4 becomes
// VT_ARRAY | VT_I4.
inline VARTYPE BaseOf(VARTYPE t) { return VARTYPE(t & ~VT_BYREF); }

// Bytes of by-reference storage a base type takes: 0 when it has none.
size_t StorageSize(VARTYPE base) {
  // Tested before the switch because the array bit would keep the element type from matching a
  // case. What gets stored is the array pointer, whatever the elements are.
  if (base & VT_ARRAY) return sizeof(SAFEARRAY *);
  switch (base) {
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_I1: case VT_UI1: return 1;
    case VT_R8: case VT_DATE: case VT_CY: case VT_I8: case VT_UI8: return 8;
    case VT_VARIANT: case VT_DECIMAL: return 16;
    case VT_RECORD: return 0;
    // The types left between VT_I2 and VT_UI8, such as VT_I4, VT_R4, VT_BSTR and VT_DISPATCH, take
    // 4 bytes. VT_EMPTY and VT_NULL lie below that range and VT_INT and VT_UINT above it, so they
    // answer 0 and callers leave such values unreferenced.
    default: return base >= VT_I2 && base <= VT_UI8 ? 4 : 0;
  }
}

// The VARIANT's value moves into a fresh block and the VARIANT refers to it.
// 1 done, 0 refused (no storage form), -1 out of memory.
int IntoStorage(VARIANT *v, VARTYPE type) {
  // The value is moved bit by bit: no string is duplicated and no reference added, so the block
  // owns afterwards what the VARIANT owned. On 0 and -1 the VARIANT is unchanged and still the
  // caller's to release.
  VARTYPE base = BaseOf(type);
  size_t size = StorageSize(base);
  if (!size) return 0;
  void *block = CoTaskMemAlloc(kByRefBlock);
  if (!block) return -1;
  memset(block, 0, kByRefBlock);
  // These two take up the whole VARIANT, not just its value field. A nested VARIANT needs its type
  // word in the block, while in a DECIMAL that word is wReserved and is zeroed.
  if (base == VT_VARIANT || base == VT_DECIMAL) {
    memcpy(block, v, sizeof(VARIANT));
    if (base == VT_DECIMAL) static_cast<DECIMAL *>(block)->wReserved = 0;
  } else if (base & VT_ARRAY) {
    *static_cast<SAFEARRAY **>(block) = V_ARRAY(v);
  } else {
    // The scalar and pointer members of the union start at the same address, so copying size bytes
    // from V_I8 fits them whatever the type.
    memcpy(block, &V_I8(v), size);
  }
  // The value has to be in the block before this point, because V_BYREF overwrites the same union.
  V_VT(v) = type;
  V_BYREF(v) = block;
  return 1;
}

}  // namespace

// The inverse of IntoStorage, and it frees with CoTaskMemFree, so the block must come from
// CoTaskMemAlloc. A bare VT_BYREF is a handle record and is left alone. A VT_BYREF | VT_VARIANT
// whose block holds a VT_BYREF | VT_I4 to 7 takes two passes and ends as VT_I4 7.
void ReleaseByRefStorage(VARIANT *v) {
  for (int depth = 0; (V_VT(v) & VT_BYREF) && V_VT(v) != VT_BYREF && depth < 64; ++depth) {
    VARTYPE base = BaseOf(V_VT(v));
    void *block = V_BYREF(v);
    // A reference to nothing has no value to read back, so it becomes an empty VARIANT and there
    // is nothing to free.
    if (!block) {
      V_VT(v) = VT_EMPTY;
      return;
    }
    if (base == VT_VARIANT) {
      VARIANT inner;
      memcpy(&inner, block, sizeof inner);
      CoTaskMemFree(block);
      *v = inner;  // an inner reference is read back the same way
      continue;
    }
    size_t size = StorageSize(base);
    if (base == VT_DECIMAL) {
      // This copy covers the type word too, which is why V_VT is set only after the branches.
      memcpy(&V_DECIMAL(v), block, sizeof(DECIMAL));
    } else if (base & VT_ARRAY) {
      V_ARRAY(v) = *static_cast<SAFEARRAY **>(block);
    } else {
      // Clears the full 8 bytes first, so a 1, 2 or 4 byte value leaves no part of the old block
      // pointer behind it.
      V_I8(v) = 0;
      memcpy(&V_I8(v), block, size ? size : 4);
    }
    CoTaskMemFree(block);
    V_VT(v) = base;
    return;
  }
}

// The copy is built in a local and stored at the end. The destination is overwritten without being
// cleared, so it must not own anything on entry. It is set empty on failure, and left untouched
// when the flags hold no VARIANT.
int CopyVariantResolved(BDS *bds, uint32_t flags, const VARIANT *source, VARIANT *destination) {
  if (!(flags & VAL_VARIANT)) return 1;
  VARIANT copy;
  VariantInit(&copy);
  if (flags & VAL_COMOBJ) {
    const CComObjectAg *record = HandleRecord(source);
    CComObjectAg *twin = record ? new (std::nothrow) CComObjectAg(*record) : nullptr;
    // Three cases end here: a null record, a failed allocation, and a twin whose holder could not
    // be made although the record has one.
    if (!twin || (record->holder && !twin->holder)) {
      delete twin;
      VariantInit(destination);
      bds->error.err = kMsgCOMUnableAllocateLockMemory;
      return 0;
    }
    V_VT(&copy) = VT_BYREF;
    V_BYREF(&copy) = twin;
  } else if (!(V_VT(source) & VT_BYREF)) {
    HRESULT hr = VariantCopy(&copy, const_cast<VARIANT *>(source));
    if (FAILED(hr)) {
      VariantInit(destination);
      bds->error.err = MapComError(bds, hr, "VariantCopy");
      return 0;
    }
  } else if (V_VT(source) == (VT_BYREF | VT_VARIANT)) {
    // A chain of references: each link gets a block of its own.
    VARIANT inner;
    VariantInit(&inner);
    const VARIANT *target = V_VARIANTREF(source);
    // A null target leaves inner empty, so the copy then refers to an empty VARIANT instead of
    // failing.
    if (target && !CopyVariantResolved(bds, VAL_VARIANT, target, &inner)) return VariantInit(destination), 0;
    copy = inner;
    if (IntoStorage(&copy, VT_BYREF | VT_VARIANT) < 0) {
      // IntoStorage left the value in place when it failed. Inner may itself hold reference
      // blocks, so it is released through FreeValueVariant and not by a plain VariantClear.
      FreeValueVariant(VAL_VARIANT, &inner);
      VariantInit(destination);
      bds->error.err = kMsgCOMUnableAllocateLockMemory;
      return 0;
    }
  } else {
    // The value referred to, in storage of its own: the copy never shares
    // the source's block.
    HRESULT hr = VariantCopyInd(&copy, const_cast<VARIANT *>(source));
    if (FAILED(hr)) {
      VariantInit(destination);
      bds->error.err = MapComError(bds, hr, "VariantCopyInd");
      return 0;
    }
    // Only running out of memory is a failure. When the type has no storage form the answer is 0,
    // and the copy stays a plain value.
    if (IntoStorage(&copy, V_VT(source)) < 0) {
      VariantClear(&copy);
      VariantInit(destination);
      bds->error.err = kMsgCOMUnableAllocateLockMemory;
      return 0;
    }
  }
  *destination = copy;
  return 1;
}

// ---------------------------------------------------------------- CResultVar

bool CResultVar::MakeByRef(VARTYPE type) {
  // False without an error means the reference was refused: the type differs from the one asked
  // for or has no storage form. Callers test `MakeByRef(type) || !bds->error.err` and then go on
  // with the plain value. VT_VARIANT as the base wraps whatever type the cell holds.
  VARTYPE base = BaseOf(type);
  if (V_VT(&cell.v.variant) != base && base != VT_VARIANT) return false;
  if (!StorageSize(base)) return false;
  // IntoStorage moves the value out of the VARIANT, so a cell still sharing with its home must get
  // its own copy first. Otherwise the home and the new block would both claim the same string or
  // interface.
  if (!OwnVariant()) return false;
  int done = IntoStorage(&cell.v.variant, type);
  if (done < 0) {
    bds->error.err = kMsgCOMUnableAllocateLockMemory;
    return false;
  }
  if (!done) return false;
  if (cell.v.flags != VAL_VARIANT) {
    FreeStrings();
    cell.v.flags = VAL_VARIANT;
  }
  return true;
}

// Gives the cell a VARIANT of the type with the old contents released and the home kept.
// VT_VARIANT and types without storage stay VT_EMPTY, so VT_BYREF | VT_VARIANT ends as a reference
// to an empty VARIANT.
bool CResultVar::ResetToType(VARTYPE type) {
  ClearKeepHome();
  VARIANT empty;
  VariantInit(&empty);
  VARTYPE base = BaseOf(type);
  if (base != VT_VARIANT && StorageSize(base)) V_VT(&empty) = base;
  cell.v.variant = empty;
  cell.v.flags = VAL_VARIANT;
  owns_variant = true;
  if (type & VT_BYREF) return MakeByRef(type) || !bds->error.err;
  return true;
}

bool CResultVar::ChangeType(VARTYPE type) {
  ValueCell &c = cell.v;
  VARIANT *v = &c.variant;
  // The mark of an omitted argument passes through whatever type is asked for, so a true answer
  // does not promise that type.
  if (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND) return true;
  if (IsObjectHandle()) {
    // The record is deleted only when it is this cell's. A shared one still belongs to the
    // variable or element it was read from.
    bool own = IsOwnCopy();
    if (!ObjectHandleToVariant(bds, v, own)) {
      if (!bds->error.err) bds->error.err = kMsgOleTypeMismatch;
      return false;
    }
    // The cell holds its own VT_DISPATCH now; the handle stays with a home
    // that shares it.
    owns_variant = true;
    c.flags = VAL_VARIANT;
  }
  VARTYPE vt = V_VT(v), base = BaseOf(type);
  if (type == 0 || type == vt || type == VT_VARIANT) {
    // nothing further
  } else if ((type & VT_BYREF) && (vt == base || base == VT_VARIANT)) {
    if (!MakeByRef(type) && bds->error.err) return false;
  } else {
    // VariantChangeType works in place and releases the old value, which would free a string the
    // home still uses. Reference blocks are read back first, because the conversion would
    // overwrite the only pointer to them. For example, VT_I4 5 asked for as VT_BYREF | VT_BSTR
    // becomes the text "5" and is then moved into a block.
    if (!OwnVariant()) return false;
    if (V_VT(v) & VT_BYREF) ReleaseByRefStorage(v);
    if (FAILED(VariantChangeType(v, v, 0, base))) {
      bds->error.err = kMsgOleTypeMismatch;
      return false;
    }
    if ((type & VT_BYREF) && !MakeByRef(type) && bds->error.err) return false;
  }
  // The cell is now purely a VARIANT, so the script array reference and cached strings of its
  // former value go. The failure returns above skip this step.
  if (c.flags & VAL_ARRAY) DropArrayReference(bds, &c);
  FreeStrings();
  c.flags = VAL_VARIANT;
  return true;
}

// The reference bit is masked off for the choice of type and applied at the end. The narrow types
// keep the low bits without a range check: 70000 as VT_I2 gives 4464, and 300 as VT_UI1 gives 44.
bool CResultVar::IntToVariant(VARTYPE type) {
  ValueCell &c = cell.v;
  int32_t n = c.integer;
  VARIANT v;
  VariantInit(&v);
  VARTYPE base = VARTYPE(type & 0xFFF);
  bool coerce = false;
  switch (base) {
    case VT_EMPTY: case VT_I4: V_VT(&v) = VT_I4; V_I4(&v) = n; break;
    case VT_I2: V_VT(&v) = VT_I2; V_I2(&v) = SHORT(n); break;
    case VT_BOOL: V_VT(&v) = VT_BOOL; V_BOOL(&v) = n ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_I1: V_VT(&v) = VT_I1; V_I1(&v) = CHAR(n); break;
    case VT_UI1: V_VT(&v) = VT_UI1; V_UI1(&v) = BYTE(n); break;
    case VT_UI2: V_VT(&v) = VT_UI2; V_UI2(&v) = USHORT(n); break;
    case VT_UI4: V_VT(&v) = VT_UI4; V_UI4(&v) = ULONG(n); break;
    // Other types, such as VT_R8 or VT_BSTR, start as VT_I4 and are converted by ChangeType once
    // the cell holds the VARIANT.
    default: V_VT(&v) = VT_I4; V_I4(&v) = n; coerce = true; break;
  }
  FreeStrings();
  SetVariant(v);
  if (coerce && base != VT_VARIANT && !ChangeType(base)) return false;
  if (type & VT_BYREF) return MakeByRef(type) || !bds->error.err;
  return true;
}

namespace {
// The rest after a prefix (letter case ignored) when text follows it.
const wchar_t *AfterPrefix(const wchar_t *text, const wchar_t *prefix) {
  size_t n = wcslen(prefix);
  // The text must be longer than the prefix, so a bare "#DECIMAL:" counts as ordinary text.
  // "#currency:12.5" gives "12.5".
  if (wcslen(text) <= n || CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text, int(n), prefix, int(n)) != CSTR_EQUAL)
    return nullptr;
  return text + n;
}
}  // namespace

// The VARIANT is built completely before the cell is touched, so the early error returns leave the
// cell as it was. Text that fits no special form becomes a BSTR, which ChangeType then converts
// where the type calls for it.
bool CResultVar::TextToVariant(VARTYPE type, const wchar_t *wide, const char *ansi) {
  VARTYPE base = VARTYPE(type & ~VT_BYREF), simple = VARTYPE(type & 0xFFF);
  VARIANT v;
  VariantInit(&v);
  bool done = false;
  if (base == (VT_ARRAY | VT_UI1) || base == (VT_ARRAY | VT_VARIANT)) {
    size_t length = wcslen(wide);
    // The array takes the UTF-16 bytes without a terminator, so "AB" gives four bytes. Empty text
    // gives a single zero byte, not an empty array.
    ULONG bytes = length ? ULONG(length * 2) : 1;
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, bytes);
    if (!array) return bds->error.err = kMsgOleErrorCreatingSAFEARRAY, false;
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return bds->error.err = kMsgOleUnableAccessSAFEARRAYData, false;
    }
    memset(data, 0, bytes);
    if (length) memcpy(data, wide, length * 2);
    SafeArrayUnaccessData(array);
    V_VT(&v) = VT_ARRAY | VT_UI1;
    V_ARRAY(&v) = array;
    done = true;
  } else if (!(type & VT_ARRAY) && (simple == VT_CY || simple == VT_DECIMAL)) {
    bool currency = simple == VT_CY;
    const wchar_t *rest = AfterPrefix(wide, currency ? L"#CURRENCY:" : L"#DECIMAL:");
    BSTR text = SysAllocString(rest ? rest : wide);
    if (!text) return bds->error.err = kMsgCOMUnableAllocateLockMemory, false;
    HRESULT hr = currency ? VarCyFromStr(text, LOCALE_USER_DEFAULT, 0, &V_CY(&v))
                          : VarDecFromStr(text, LOCALE_USER_DEFAULT, 0, &V_DECIMAL(&v));
    SysFreeString(text);
    if (SUCCEEDED(hr)) {
      // Set after parsing because V_DECIMAL covers the type word, and the parse may write over it.
      V_VT(&v) = simple;
      done = true;
    } else if (rest) {
      // A prefix states the intended type, so text that does not parse is an error. Without a
      // prefix the text falls through and stays a string.
      return bds->error.err = currency ? kMsgInvalidCurrencyFormatString : kMsgInvalidDecimalFormatString, false;
    }
  } else if (!(type & VT_ARRAY) && simple == VT_DATE) {
    double date;
    // The script's own date form is tried first, then whatever the user's locale accepts. If both
    // fail the value stays a string without an error.
    if (ScriptDateToVariantTime(ansi, &date)) {
      V_VT(&v) = VT_DATE;
      V_DATE(&v) = date;
      done = true;
    } else {
      BSTR text = SysAllocString(wide);
      if (text && SUCCEEDED(VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &date))) {
        V_VT(&v) = VT_DATE;
        V_DATE(&v) = date;
        done = true;
      }
      SysFreeString(text);
    }
  }
  bool coerce = false;
  if (!done) {
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(wide);
    if (!V_BSTR(&v)) return bds->error.err = kMsgCOMUnableAllocateLockMemory, false;
    // Currency, decimal and date had their attempt above, so their fallback string is not
    // converted again. For VT_I4 the text "42" does go on to ChangeType and becomes 42.
    coerce = simple != VT_EMPTY && simple != VT_BSTR && simple != VT_CY && simple != VT_DECIMAL &&
             simple != VT_DATE;
  }
  if (cell.v.flags & VAL_ARRAY) DropArrayReference(bds, &cell.v);
  FreeStrings();
  SetVariant(v);
  if (coerce && !ChangeType(simple)) {
    if (!bds->error.err) bds->error.err = kMsgOleTypeMismatch;
    return false;
  }
  if (type & VT_BYREF) return MakeByRef(type) || !bds->error.err;
  return true;
}

bool CResultVar::StringToVariant(VARTYPE type) {
  // Strings are kept as offsets from heap_base, and offset 0 stands for no text.
  const char *ansi = cell.v.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.v.text) : "";
  BSTR wide = AnsiToBstr(bds, ansi, bds->settings.code_page);
  if (!wide) return bds->error.err = kMsgCOMUnableAllocateLockMemory, false;
  bool ok = TextToVariant(type, wide, ansi);
  SysFreeString(wide);
  return ok;
}

bool CResultVar::WideStringToVariant(VARTYPE type) {
  const wchar_t *wide = cell.v.wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + cell.v.wide) : L"";
  char ansi[64] = "";
  // Text of 64 or more characters leaves ansi empty, so TextToVariant has just the locale's date
  // parse left for it.
  if ((type & 0xFFF) == VT_DATE && !(type & VT_ARRAY)) {
    // Only the YmdHms test needs the ANSI form; a long text is no date.
    if (wcslen(wide) < sizeof ansi &&
        !WideCharToMultiByte(bds->settings.code_page, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr))
      return bds->error.err = kMsgCOMUnableAllocateLockMemory, false;
  }
  // The text is copied first: the conversion frees the cell's strings.
  BSTR copy = SysAllocString(wide);
  if (!copy) return bds->error.err = kMsgCOMUnableAllocateLockMemory, false;
  bool ok = TextToVariant(type, copy, ansi);
  SysFreeString(copy);
  return ok;
}

// The order of the tests decides mixed cells: arrays and VARIANTs go first, then numbers, then
// text. An integer or float that also carries its text is converted from the number.
bool CResultVar::ToVariant(VARTYPE type) {
  ValueCell &c = cell.v;
  uint32_t f = c.flags;
  if (type == VT_NULL) {
    ClearKeepHome();
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_NULL;
    SetVariant(v);
    return true;
  }
  if (f & VAL_ARRAY) return ArrayToSafeArray(type);
  if (f & VAL_VARIANT) {
    VARTYPE vt = V_VT(&c.variant);
    // These VARIANTs are accepted as they stand, so true does not promise the requested type.
    // PutSafeArrayElement compares the type itself for that reason.
    if (vt == type || (type & VT_ARRAY) || ((vt & VT_ARRAY) && vt != VT_BYREF)) return true;
    return ChangeType(type);
  }
  // Must come before the wide string test, since 0xA0 and 0xA3 also carry the wide bit 0x80 and
  // would be taken for text.
  if (f == 0x20 || f == 0x21 || f == 0x22 || f == 0x23 || f == 0xA0 || f == 0xA3) {
    double x = c.real;
    FreeStrings();
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = x;
    SetVariant(v);
    return ChangeType(type);
  }
  if ((f & VAL_INT) && !(f & ~(VAL_INT | VAL_STRING | VAL_UNICODE))) return IntToVariant(type);
  if (f & VAL_UNICODE) return WideStringToVariant(type);
  if (f == VAL_STRING) return StringToVariant(type);
  if (f == (VAL_INT | VAL_BINBUF)) return BinaryToVariant(type);
  // No value (an omitted argument): COM's form of a missing argument.
  ClearKeepHome();
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ERROR;
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  SetVariant(v);
  return true;
}
