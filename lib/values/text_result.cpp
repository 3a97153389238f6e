// Text results built in the string heap.
#include "lib/values/text_result.h"
#include <cstring>
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"

namespace {

// Requests the heap would refuse anyway are refused here, before a size in
// bytes could wrap.
template <class C>
C *NewText(BDS *bds, ExprCell *result, uint64_t units, uint32_t flag) {
  // Computed in 64 bits with one unit for the terminator. 0x7FFFFFFF wide units need 0x100000000
  // bytes, which would become 0 if cut to 32 bits before the test.
  uint64_t bytes = (units + 1) * sizeof(C);
  uint32_t offset = bytes < kMaxRequest ? VMalloc(bds, uint32_t(bytes)) : 0;
  // Offset 0 means no block. Leaving here, before the cell is written, keeps the old result.
  if (!offset) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return nullptr;
  }
  C *text = reinterpret_cast<C *>(bds->heap.heap_base + offset);
  text[0] = 0;
  // The end is terminated in advance, so a caller that fills exactly units needs no terminator of
  // its own; one that writes less must add it.
  text[units] = 0;
  result->v.flags = flag;
  // The cell keeps the offset from heap_base, not the pointer.
  if (flag == VAL_STRING) result->v.text = offset;
  else result->v.wide = offset;
  return text;
}

template <class C>
int SetText(BDS *bds, ExprCell *result, const C *text, uint64_t units) {
  C *to = NewResultText<C>(bds, result, units);
  if (!to) return 0;
  // The source needs no terminator, so part of a longer text can be passed.
  if (units) memcpy(to, text, size_t(units) * sizeof(C));
  return 1;
}

}  // namespace

char *NewResultText(BDS *bds, ExprCell *result, uint64_t units, char *) {
  return NewText<char>(bds, result, units, VAL_STRING);
}
wchar_t *NewResultText(BDS *bds, ExprCell *result, uint64_t units, wchar_t *) {
  return NewText<wchar_t>(bds, result, units, VAL_UNICODE);
}
int SetResultText(BDS *bds, ExprCell *result, const char *text, uint64_t units) {
  return SetText(bds, result, text, units);
}
int SetResultText(BDS *bds, ExprCell *result, const wchar_t *text, uint64_t units) {
  return SetText(bds, result, text, units);
}
