// Binary buffers and COM; see binary_ole.h and result_var.h.
#include "com/binary_ole.h"
#include <cstring>
#include <vector>
#include "com/result_var.h"
#include "com/safe_arrays.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/core/arrays.h"
#include "engine/errors/set_error.h"
#include "lib/values/binary_slots.h"

namespace {

// Carries a binary buffer's bytes into a VARIANT for a COM call and back, and builds new buffers
// from arrays. BinaryToVariant follows the buffer's declared type and direction, and leaves the
// handle in the cell beside the VARIANT. After the call StoreToBinary uses that handle to write
// the callee's value back if the out bit is set, then turns the cell into a plain handle again.
// EnsureBinaryBuffer may replace a buffer's memory on the way, so data pointers must be read again
// after it.
constexpr int kOleBstr = 1, kOleBstrRef = 2, kOleBytes = 3, kOleLastType = 11;
constexpr int kDirIn = 1, kDirOut = 2;

// The by-reference type and size of the fixed OLE types 4 to 11.
struct FixedOleType {
  VARTYPE vt;
  int32_t size;
};
// Indexed by type less 4, so the order of the rows is the type number: type 4 is VT_I1, type 9 is
// VT_UI4, type 11 is VT_R8. An inserted row would renumber those after it.
constexpr FixedOleType kFixedTypes[] = {{VT_I1, 1}, {VT_I2, 2}, {VT_I4, 4}, {VT_UI1, 1},
                                        {VT_UI2, 2}, {VT_UI4, 4}, {VT_R4, 4}, {VT_R8, 8}};
const FixedOleType &FixedOf(int type) { return kFixedTypes[type - 4]; }

bool IsByteArrayType(VARTYPE t) { return t == (VT_ARRAY | VT_UI1) || t == (VT_ARRAY | VT_I1); }

// The pointers are cleared as well, so that a second call finds nothing to free.
void FreeSlotOleData(BinaryBuffer &b) {
  if (b.ole_bstr) SysFreeString(static_cast<BSTR>(b.ole_bstr));
  if (b.ole_array) SafeArrayDestroy(static_cast<SAFEARRAY *>(b.ole_array));
  b.ole_bstr = nullptr;
  b.ole_array = nullptr;
}

}  // namespace

// Gives the buffer room for at least count bytes under the same handle. Growing does not carry the
// old contents over: with size 10, a count of 8 changes nothing, while a count of 20 gives 20
// zeroed bytes and an eod of 0.
bool CResultVar::EnsureBinaryBuffer(BDS *bds, int32_t handle, int32_t count) {
  BinaryBuffer *b = FindBinaryBuffer(bds, handle);
  if (!b) return false;
  // A negative count (a size beyond the integers) is never big enough.
  if (count >= 0 && b->size >= count) return true;
  HGLOBAL block = count >= 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(count)) : nullptr;
  void *data = block ? GlobalLock(block) : nullptr;
  if (!data) {
    if (block) GlobalFree(block);
    return OverwriteError(bds, kMsgBinaryAllocCouldNotAllocateLockBinary);
  }
  // The old block goes only after its replacement is allocated and locked, so a failure above
  // leaves the buffer as it was.
  GlobalUnlock(b->hmem);
  GlobalFree(b->hmem);
  b->hmem = block;
  b->data = static_cast<uint8_t *>(data);
  b->size = count;
  b->eod = 0;
  return true;
}

bool CResultVar::BinaryToVariant(VARTYPE requested) {
  BinaryBuffer *b = FindBinaryBuffer(bds, cell.v.integer);
  if (!b) return false;
  int type = b->ole_type, direction = b->ole_dir;
  // Type 0 means that none was declared. Such a buffer can pass just as an input byte array, where
  // the callee asks for one by value.
  if (type == 0) {
    if (!IsByteArrayType(requested)) return OverwriteError(bds, kMsgOleObjectMustFirstUseBinaryOleType);
    type = kOleBytes;
    direction = kDirIn;
  }
  if (type < 0 || type > kOleLastType) return OverwriteError(bds, kMsgOleObjectUnsupportedBinaryBufferType);
  FreeSlotOleData(*b);
  VARIANT v;
  VariantInit(&v);
  VARTYPE by_ref = 0;
  if (type == kOleBstr || type == kOleBstrRef) {
    // The string spans the whole buffer, not just its used part, which gives a callee that writes
    // in place the full room: size 260 and eod 5 make 260 characters, zero after the converted
    // text.
    BSTR text = SysAllocStringLen(nullptr, UINT(b->size));
    if (!text) return OverwriteError(bds, kMsgCOMUnableAllocateLockMemory);
    memset(text, 0, size_t(b->size) * sizeof(wchar_t));
    if ((direction & kDirIn) && b->eod > 0 &&
        !MultiByteToWideChar(bds->settings.code_page, 0, reinterpret_cast<const char *>(b->data), b->eod, text, b->size)) {
      SysFreeString(text);
      return OverwriteError(bds, kMsgCOMUnableAllocateLockMemory);
    }
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text;
    if (type == kOleBstrRef) by_ref = VT_BYREF | VT_BSTR;
  } else if (type == kOleBytes) {
    VARTYPE element = requested == (VT_ARRAY | VT_I1) ? VT_I1 : VT_UI1;
    // Here the length is eod, so unused capacity is not passed on.
    SAFEARRAY *array = SafeArrayCreateVector(element, 0, ULONG(b->eod));
    if (!array) return OverwriteError(bds, kMsgOleErrorCreatingSAFEARRAY);
    if ((direction & kDirIn) && b->eod > 0) {
      void *data = nullptr;
      if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return OverwriteError(bds, kMsgOleUnableAccessSAFEARRAYData);
      }
      memcpy(data, b->data, size_t(b->eod));
      SafeArrayUnaccessData(array);
    }
    V_VT(&v) = VARTYPE(VT_ARRAY | element);
    V_ARRAY(&v) = array;
    // A callee that gives an array back takes it by reference.
    if (requested & VT_BYREF) by_ref = VARTYPE(VT_BYREF | V_VT(&v));
  } else {
    const FixedOleType &fixed = FixedOf(type);
    if (b->size < fixed.size) return OverwriteError(bds, kMsgOleObjectBinaryBufferTooSmall);
    V_VT(&v) = fixed.vt;
    // The union's members share one address, so a copy to V_I8 fills the field that belongs to
    // fixed.vt.
    memcpy(&V_I8(&v), b->data, size_t(fixed.size));
    b->eod = fixed.size;
    by_ref = VARTYPE(VT_BYREF | fixed.vt);
  }
  // The handle is kept across SetVariant and MakeByRef and put back below, because StoreToBinary
  // finds the buffer by it.
  int32_t handle = cell.v.integer;
  SetVariant(v);
  if (by_ref && !MakeByRef(by_ref)) {
    if (!bds->error.err) bds->error.err = kMsgCOMUnableAllocateLockMemory;
    return false;
  }
  cell.v.integer = handle;
  cell.v.flags = VAL_BINBUF | VAL_INT | VAL_VARIANT;
  return true;
}

bool CResultVar::SafeArrayToBinary() {
  VARIANT *v = &cell.v.variant;
  if (!IsByteArrayType(VARTYPE(V_VT(v) & ~VT_BYREF))) return OverwriteError(bds, kMsgOleTypeMismatch);
  SAFEARRAY *array = SafeArrayOf(v);
  SafeArrayShape shape;
  if (!GetSafeArrayBounds(bds, array, &shape)) return false;
  int32_t handle = cell.v.integer;
  uint32_t count = array && shape.dims ? shape.total : 0;
  // An empty array still asks for 1 byte, because data[0] is written below. A total above
  // 2147483647 turns negative in the cast, and EnsureBinaryBuffer refuses it.
  if (!EnsureBinaryBuffer(bds, handle, count ? int32_t(count) : 1)) return false;
  BinaryBuffer *b = FindBinaryBuffer(bds, handle);
  if (!count) {
    b->data[0] = 0;
    b->eod = 0;
    return true;
  }
  void *data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return OverwriteError(bds, kMsgOleUnableAccessSAFEARRAYData);
  memset(b->data, 0, count);
  memcpy(b->data, data, count);
  SafeArrayUnaccessData(array);
  b->eod = int32_t(count);
  return true;
}

// Ends the trip: writes the value back if the direction has the out bit, then drops the VARIANT.
// If the write fails it returns early, and the cell is still in transit.
bool CResultVar::StoreToBinary() {
  int32_t handle = cell.v.integer;
  BinaryBuffer *b = FindBinaryBuffer(bds, handle);
  if (!b) return false;
  int type = b->ole_type ? b->ole_type : kOleBytes;
  int direction = b->ole_type ? b->ole_dir : kDirIn;
  bool ok = true;
  if (direction & kDirOut) {
    VARIANT *v = &cell.v.variant;
    if (type == kOleBstr || type == kOleBstrRef) {
      VARTYPE vt = V_VT(v);
      // No string came back: the bytes are zeroed, but eod keeps its value.
      if (vt == VT_EMPTY || vt == VT_NULL || vt == VT_ERROR) {
        memset(b->data, 0, size_t(b->size));
      } else if (vt != VT_BSTR && vt != (VT_BYREF | VT_BSTR)) {
        ok = OverwriteError(bds, kMsgOleTypeMismatch);
      } else {
        BSTR text = vt == VT_BSTR ? V_BSTR(v) : (V_BSTRREF(v) ? *V_BSTRREF(v) : nullptr);
        int length = text ? int(SysStringLen(text)) : 0;
        std::vector<char> bytes;
        try {
          // Two bytes per character and one more: 10 characters reserve 21 bytes.
          bytes.resize(size_t(length) * 2 + 1);
        } catch (...) {
          return OverwriteError(bds, kMsgCOMUnableAllocateLockMemory);
        }
        int n = length ? WideCharToMultiByte(bds->settings.code_page, 0, text, length, bytes.data(),
                                             int(bytes.size()), nullptr, nullptr)
                       : 0;
        ok = EnsureBinaryBuffer(bds, handle, n);
        if (ok) {
          b = FindBinaryBuffer(bds, handle);
          // The full capacity is cleared, so that a shorter string leaves no tail of older bytes.
          memset(b->data, 0, size_t(b->size));
          memcpy(b->data, bytes.data(), size_t(n));
          b->eod = n;
        }
      }
    } else if (type == kOleBytes) {
      ok = SafeArrayToBinary();
    } else {
      const FixedOleType &fixed = FixedOf(type);
      ok = EnsureBinaryBuffer(bds, handle, fixed.size);
      if (ok) {
        b = FindBinaryBuffer(bds, handle);
        const void *stored = (V_VT(v) & VT_BYREF) ? V_BYREF(v) : &V_I8(v);
        if (stored) memcpy(b->data, stored, size_t(fixed.size));
        b->eod = fixed.size;
      }
    }
  }
  if (!ok) return false;
  // Freed if the cell owns it or has no home. Otherwise the VariantInit below just forgets it,
  // without releasing its contents.
  if (owns_variant || !HasHome()) FreeValueVariant(VAL_VARIANT, &cell.v.variant);
  VariantInit(&cell.v.variant);
  owns_variant = false;
  cell.v.integer = handle;
  cell.v.flags = VAL_INT | VAL_BINBUF;
  return true;
}

// ---------------------------------------------------------------- BinaryAllocArray

bool CBinaryArrayConverter::IsElementType(VARTYPE t) {
  // The accepted types hold their value in the element itself. Strings, objects and nested
  // VARIANTs are refused: their bytes would be pointers into memory the buffer does not own.
  switch (t) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_ERROR: case VT_BOOL:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT: return true;
    default: return false;
  }
}

// Copies the elements as raw bytes, so ten VT_R8 elements give a buffer of 80.
int32_t CBinaryArrayConverter::FromSafeArray(const VARIANT &value) {
  VARTYPE element = VARTYPE(V_VT(&value) & ~(VT_ARRAY | VT_BYREF));
  if (!IsElementType(element)) return OverwriteError(bds_, kMsgBinaryAllocArrayArraysElementTypeNotSupported), 0;
  SAFEARRAY *array = SafeArrayOf(&value);
  if (array && SafeArrayGetDim(array) > 1) return OverwriteError(bds_, kMsgArrayVariableIncorrectNumberDimensions), 0;
  SafeArrayShape shape;
  if (array && !GetSafeArrayBounds(bds_, array, &shape)) return 0;
  UINT size = array ? SafeArrayGetElemsize(array) : 0;
  if (!array || !shape.dims || !shape.total || !size) return OverwriteError(bds_, kMsgArrayEmpty), 0;
  int32_t bytes = int32_t(size * shape.total);
  int32_t handle = FnBinaryAlloc(bds_, bytes);
  if (!handle) return 0;
  BinaryBuffer *b = FindBinaryBuffer(bds_, handle);
  void *data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    FnBinaryFree(bds_, handle);
    return OverwriteError(bds_, kMsgOleUnableAccessSAFEARRAYData), 0;
  }
  memcpy(b->data, data, size_t(bytes));
  SafeArrayUnaccessData(array);
  b->eod = bytes;
  // With no type declared, BinaryToVariant treats the new buffer as input bytes.
  b->ole_type = 0;
  return handle;
}

// Packs script cells without gaps: integers take 4 bytes, floats 8, VARIANT elements the size of
// their type. Three floats land at offsets 0, 8 and 16.
int32_t CBinaryArrayConverter::FromScriptArray(const ValueCell &value) {
  MyArray *array = LiveArray(value.text);
  if (!array || (array->count && (!array->cells || array->bytes < array->count * sizeof(ValueCell))))
    return OverwriteError(bds_, kMsgErrorAccessingArrayData), 0;
  if (array->ndims > 1) return OverwriteError(bds_, kMsgArrayVariableIncorrectNumberDimensions), 0;
  if (array->ndims == 0 || !array->count) return OverwriteError(bds_, kMsgArrayEmpty), 0;
  // The first element chooses the form every element must have.
  enum Form { kInt, kFloat, kVariant } form;
  VARTYPE vt = 0;
  uint32_t size;
  const ValueCell &first = array->cells[0];
  // The integer flag outranks the others, then the float flag, so a cell with several flags has
  // one form. The test in the loop below must keep the same ranking.
  if (first.flags & VAL_INT) {
    form = kInt;
    size = 4;
  } else if (first.flags & VAL_FLOAT) {
    form = kFloat;
    size = 8;
  } else if ((first.flags & VAL_VARIANT) && IsElementType(V_VT(&first.variant)) &&
             VariantElementSize(V_VT(&first.variant))) {
    form = kVariant;
    vt = V_VT(&first.variant);
    size = VariantElementSize(vt);
  } else {
    return OverwriteError(bds_, kMsgBinaryAllocArrayArraysElementTypeNotSupported), 0;
  }
  uint32_t bytes = array->count * size;
  int32_t handle = FnBinaryAlloc(bds_, int32_t(bytes ? bytes : 1));
  if (!handle) return 0;
  BinaryBuffer *b = FindBinaryBuffer(bds_, handle);
  for (uint32_t i = 0; i < array->count; ++i) {
    const ValueCell &c = array->cells[i];
    uint8_t *to = b->data + size_t(i) * size;
    bool same = form == kInt ? (c.flags & VAL_INT) != 0
              : form == kFloat ? !(c.flags & VAL_INT) && (c.flags & VAL_FLOAT)
                               : !(c.flags & (VAL_INT | VAL_FLOAT)) && (c.flags & VAL_VARIANT) && V_VT(&c.variant) == vt;
    if (!same) {
      FnBinaryFree(bds_, handle);
      return OverwriteError(bds_, kMsgBinaryAllocArrayArrayElementsMustAllSame), 0;
    }
    // A DECIMAL overlays the VARIANT from its first byte, with the type tag in its reserved field,
    // so it is copied from the start. The other types are copied from the union.
    if (form == kInt) memcpy(to, &c.integer, 4);
    else if (form == kFloat) memcpy(to, &c.real, 8);
    else if (vt == VT_DECIMAL) memcpy(to, &c.variant, 16);
    else memcpy(to, &V_I8(&c.variant), size);
  }
  b->eod = int32_t(bytes);
  b->ole_type = 0;
  return handle;
}

// The error code is cleared for the work. Success puts the earlier code back, failure leaves its
// own.
int32_t CBinaryArrayConverter::Convert(const ValueCell &value) {
  uint16_t saved = bds_->error.err;
  bds_->error.err = 0;
  int32_t handle;
  if ((value.flags & VAL_VARIANT) && (V_VT(&value.variant) & VT_ARRAY) && !(value.flags & VAL_COMOBJ))
    handle = FromSafeArray(value.variant);
  else if ((value.flags & VAL_ARRAY) && value.text)
    handle = FromScriptArray(value);
  else
    handle = (OverwriteError(bds_, kMsgArrayFunctionsParameterNotArray), 0);
  if (handle) bds_->error.err = saved;
  return handle;
}

// The conversion ends before result is cleared, so array and result may be the same cell. On
// failure the result is a plain 0 without the buffer flag.
int FnBinaryAllocArray(BDS *bds, ExprCell *array, ExprCell *result) {
  CBinaryArrayConverter converter(bds);
  int32_t handle = converter.Convert(array->v);
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, handle);
  if (handle) result->v.flags = VAL_INT | VAL_BINBUF;
  return handle;
}
