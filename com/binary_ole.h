// Binary buffers and COM: a buffer travels as the VARIANT its BinaryOleType
// declares and takes back what the callee left (CResultVar::BinaryToVariant
// and StoreToBinary), and BinaryAllocArray makes a buffer from the elements
// of a one-dimension array.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "engine/core/bds.h"

// Whether a cell is a buffer handle travelling as a VARIANT (0x241).
inline bool IsBufferInTransit(const ValueCell &c) {
  return (c.flags & (VAL_INT | VAL_BINBUF | VAL_VARIANT)) == (VAL_INT | VAL_BINBUF | VAL_VARIANT);
}

// The BinaryAllocArray worker: one array in, one new buffer out.
class CBinaryArrayConverter {
 public:
  explicit CBinaryArrayConverter(BDS *bds) : bds_(bds) {}
  virtual ~CBinaryArrayConverter() = default;
  // The new buffer's handle, or 0 with err.
  int32_t Convert(const ValueCell &value);
  static bool IsElementType(VARTYPE t);

 private:
  int32_t FromSafeArray(const VARIANT &value);
  int32_t FromScriptArray(const ValueCell &value);
  BDS *bds_;
};

// BinaryAllocArray in the dispatcher's calling form.
int FnBinaryAllocArray(BDS *bds, ExprCell *array, ExprCell *result);
