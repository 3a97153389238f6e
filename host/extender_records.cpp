// Records of the older extender interfaces, and VARIANT copies for the newer.
#include "host/extender_records.h"
#include <cstring>
#include "com/value_variant.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/system/probes.h"
#include "engine/core/arrays.h"

namespace {

// Converts values between script cells and the fixed records extenders take. For one call,
// ArgsToExtenderRecords fills up to 16 records and notes in ExtenderCallCopies what it allocated,
// ArrayBackFromExtender writes changed elements back into the live arrays, and
// FreeExtenderArrayCopies comes last because the write-back still reads those blocks and the text
// list. ArrayFromExtender builds a script array from an answered descriptor. VariantArgsToExtender
// and FreeExtenderVariantArgs are a separate pair that gives the records VARIANTs of their own.
constexpr uint32_t kPlainFlags = VAL_INT | VAL_STRING | VAL_FLOAT;
// Kinds that need special handling; a plain flag set beside one of these wins, and the value then
// passes as it is.
constexpr uint32_t kCopiedFlags = VAL_UNICODE | VAL_ARRAY | VAL_VARIANT;
// Marks a record as an array descriptor; without it a descriptor is ignored when it comes back.
constexpr uint32_t kDescriptorFlag = 0x100;

int Fail(BDS *bds, uint16_t err) {
  bds->error.err = err;
  return 0;
}

// The ANSI text of a wide or VARIANT value, made in the heap for the call:
// its offset, or 0 with err.
uint32_t TemporaryAnsiText(BDS *bds, const ValueCell &source, ExtenderCallCopies *copies) {
  // Works on a copy so the source keeps its kind.
  ValueCell copy{};
  if (source.flags & VAL_VARIANT) {
    copy.flags = source.flags & (VAL_VARIANT | VAL_COMOBJ);
    if (!CopyValueVariant(bds, source.flags, &source.variant, &copy.variant)) return 0;
    int made = VariantToScriptKind(bds, VAL_STRING, &copy);
    // The VARIANT copy is released whether or not the conversion worked; a text it made is a
    // separate heap block.
    ReleaseValueVariant(copy.flags, &copy.variant);
    if (!made || !(copy.flags & VAL_STRING) || !copy.text) {
      if (copy.wide) VFree(bds, copy.wide);
      // A more precise error set by the conversion is kept; this one fills in when there was none.
      if (!bds->error.err) bds->error.err = kMsgVariantCouldNotConvertedZYLType;
      return 0;
    }
    if (copy.wide) VFree(bds, copy.wide);
  } else {
    copy.flags = VAL_UNICODE;
    // Borrowed from the source, so unlike the wide text in the VARIANT branch it must not be freed
    // here.
    copy.wide = source.wide;
    if (!CellToString(bds, &copy) || !copy.text) {
      if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedString;
      return 0;
    }
  }
  // Listing the text gives it to FreeExtenderArrayCopies to free and lets IsBorrowedText recognise
  // it on the way back.
  copies->heap_texts.push_back(copy.text);
  return copy.text;
}

// One element of an array copy: integers, texts and floats as they are (with
// their heap offset), wide and VARIANT values by a temporary ANSI text.
int ElementToExtender(BDS *bds, const ValueCell &cell, ExtenderArgRecordV2 *out, ExtenderCallCopies *copies) {
  if (cell.flags & VAL_ARRAY) return Fail(bds, kMsgCannotCreateEmbeddedArrays);
  out->real = cell.real;
  out->integer = cell.integer;
  out->flags = cell.flags;
  out->text = cell.text;
  if ((cell.flags & kPlainFlags) || !(cell.flags & kCopiedFlags)) return 1;
  uint32_t text = TemporaryAnsiText(bds, cell, copies);
  if (!text) return 0;
  // Elements carry heap offsets, whereas the top-level arguments in ArgsToExtenderRecords carry
  // addresses.
  out->text = text;
  out->flags = VAL_STRING;
  return 1;
}

int ArrayToExtender(BDS *bds, const ExtenderArgRecord &record, ExtenderArrayDescriptor *out, HGLOBAL *block,
                    ExtenderCallCopies *copies) {
  memset(out, 0, sizeof *out);
  out->flags = kDescriptorFlag;
  if (!(record.flags & VAL_ARRAY)) return Fail(bds, kMsgVariableNotArray);
  // For an array, the text field of the record holds the array's identifier, not a pointer to
  // text.
  MyArray *array = LiveArray(uint32_t(reinterpret_cast<uintptr_t>(record.text)));
  if (!array) return Fail(bds, kMsgErrorAccessingArrayData);
  // An array without dimensions passes as an empty descriptor with no element block.
  if (!array->ndims) return 1;
  for (int d = 0; d < array->ndims; ++d) {
    // The descriptor has 16-bit dimensions; 70000 would arrive as 4464, so it is refused.
    if (array->dims[d] > 65535) return Fail(bds, kMsgArrayTooLargeExtenderVersion);
    out->dims[d] = uint16_t(array->dims[d]);
  }
  out->ndims = array->ndims;
  out->tag = array->tag;
  if (CheckReadPtr(array->cells, array->count * sizeof(ValueCell))) return Fail(bds, kMsgErrorAccessingArrayData);
  *block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(array->count) * sizeof(ExtenderArgRecordV2));
  // The block stays locked during the extender call. It is already stored in the caller's copies,
  // so a failure below still leaves it to be freed there.
  auto *elements = *block ? static_cast<ExtenderArgRecordV2 *>(GlobalLock(*block)) : nullptr;
  if (!elements) return Fail(bds, kMsgUnableAllocateLockMemoryArrayCopy);
  out->elements = elements;
  for (uint32_t i = 0; i < array->count; ++i)
    if (!ElementToExtender(bds, array->cells[i], &elements[i], copies)) return 0;
  return 1;
}

// 1 when the heap offset is one this call made, or the script element's
// own text: a text the script element cannot simply take over.
bool IsBorrowedText(uint32_t text, const ValueCell &cell, const ExtenderCallCopies &copies) {
  if (text == cell.text || text == cell.wide) return true;
  for (uint32_t made : copies.heap_texts)
    if (made == text) return true;
  return false;
}

bool SameAsScriptElement(BDS *bds, const ExtenderArgRecordV2 &e, const ValueCell &cell) {
  // A changed kind counts as a change even when the value would read the same.
  if (e.flags != cell.flags) return false;
  if (cell.flags & VAL_INT) return e.integer == cell.integer;
  if (cell.flags & VAL_FLOAT) return e.real == cell.real;
  if (cell.flags & VAL_STRING) {
    const char *a = reinterpret_cast<const char *>(HeapPtr(bds, e.text));
    const char *b = reinterpret_cast<const char *>(HeapPtr(bds, cell.text));
    // Texts are compared by content, so a new offset with the same text is no change. If either
    // address is null, both must be.
    return a && b ? strcmp(a, b) == 0 : a == b;
  }
  // For other kinds with equal flags there is no value here to compare, so they count as
  // unchanged.
  return true;
}

bool HeapOffsetReadable(BDS *bds, uint32_t offset) {
  // Offset 0 means no text. Only the first byte is probed.
  return offset && offset < bds->heap.heap_top && !CheckReadPtr(bds->heap.heap_base + offset, 1);
}

}  // namespace

int ArgsToExtenderRecords(BDS *bds, const ExtenderArgRecord *records, int count, ExtenderArgRecordV2 out[16],
                          ExtenderCallCopies *copies) {
  // All 16 records are cleared, so those beyond count reach the extender as zeros.
  memset(out, 0, 16 * sizeof out[0]);
  int given = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (int k = 0; k < given; ++k) {
    const ExtenderArgRecord &r = records[k];
    ExtenderArgRecordV2 &v = out[k];
    if ((r.flags & kPlainFlags) || !(r.flags & kCopiedFlags)) {
      v.real = r.real;
      v.integer = r.integer;
      v.flags = r.flags & kV2KeptFlags;
      v.text = uint32_t(reinterpret_cast<uintptr_t>(r.text));
      continue;
    }
    if (r.flags & VAL_ARRAY) {
      // The descriptor is laid over the argument record itself, and the block goes in the slot of
      // the same index, where the write-back looks for it.
      if (!ArrayToExtender(bds, r, reinterpret_cast<ExtenderArrayDescriptor *>(&v), &copies->element_blocks[k], copies))
        return 0;
      continue;
    }
    ValueCell source{};
    source.flags = r.flags;
    source.variant = r.variant;
    // The argument holds an address, while cells hold heap offsets, so the heap base is taken off.
    if (r.flags & VAL_UNICODE) source.wide = uint32_t(static_cast<const uint8_t *>(r.text) - bds->heap.heap_base);
    uint32_t text = TemporaryAnsiText(bds, source, copies);
    if (!text) return 0;
    v.flags = VAL_STRING;
    v.text = uint32_t(reinterpret_cast<uintptr_t>(bds->heap.heap_base + text));
  }
  return 1;
}

void ArrayBackFromExtender(BDS *bds, const ExtenderArgRecord *records, int count, const ExtenderArgRecordV2 v2[16],
                           const ExtenderCallCopies &copies) {
  // Writing back reports nothing: an element that cannot be stored is passed over and err ends as
  // it was.
  uint16_t saved_err = bds->error.err;
  int given = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (int k = 0; k < given; ++k) {
    if (!(records[k].flags & VAL_ARRAY) || !copies.element_blocks[k]) continue;
    const auto &d = reinterpret_cast<const ExtenderArrayDescriptor &>(v2[k]);
    // Looked up again, since the array may be gone after the call.
    MyArray *array = LiveArray(uint32_t(reinterpret_cast<uintptr_t>(records[k].text)));
    if (!array || !(d.flags & kDescriptorFlag) || !d.elements) continue;
    if (d.ndims != array->ndims || d.tag != array->tag) continue;
    bool same_shape = true;
    // Unused dimensions count as 0 and must match too. Any difference in shape would put elements
    // in the wrong cells, so such an array is skipped whole.
    for (int i = 0; i < kMaxArrayDims; ++i) same_shape &= uint32_t(i < d.ndims ? d.dims[i] : 0) == array->dims[i];
    if (!same_shape) continue;
    if (CheckReadPtr(d.elements, array->count * sizeof(ExtenderArgRecordV2)) ||
        CheckWritePtr(array->cells, array->count * sizeof(ValueCell)))
      continue;
    for (uint32_t i = 0; i < array->count; ++i) {
      const ExtenderArgRecordV2 &e = d.elements[i];
      ValueCell &cell = array->cells[i];
      // A wide or VARIANT element went out as a temporary text: unchanged
      // when that text came back as it went.
      if ((cell.flags & kCopiedFlags) && !(cell.flags & kPlainFlags) && e.flags == VAL_STRING &&
          IsBorrowedText(e.text, cell, copies))
        continue;
      if (SameAsScriptElement(bds, e, cell)) continue;
      // The new text is taken before the element lets its own go: a text the
      // element or this call owns is copied, one the extender made passes over.
      uint32_t text = 0;
      if ((e.flags & VAL_STRING) && HeapOffsetReadable(bds, e.text)) {
        if (IsBorrowedText(e.text, cell, copies)) {
          const char *t = reinterpret_cast<const char *>(bds->heap.heap_base + e.text);
          text = HeapStringCopy(bds, t, uint32_t(strlen(t)));
          // Without room for the copy the element keeps its old value, which has not been cleared
          // yet.
          if (!text) continue;
        } else {
          // The cell takes over the extender's text without a copy, and from here on it owns that
          // offset.
          text = e.text;
        }
      }
      ClearValueCell(bds, &cell, 0, CELL_RAW);
      memset(&cell, 0, sizeof cell);
      cell.real = e.real;
      cell.integer = e.integer;
      // The extender can hand back plain kinds only; a string flag without a usable text is
      // dropped on the next line.
      cell.flags = e.flags & ~(VAL_ARRAY | VAL_VARIANT | VAL_COMOBJ | VAL_UNICODE);
      if (!text) cell.flags &= ~VAL_STRING;
      cell.text = text;
    }
  }
  bds->error.err = saved_err;
}

// Must follow ArrayBackFromExtender. Handles are nulled and the list emptied, so a repeated call
// finds nothing to free.
void FreeExtenderArrayCopies(BDS *bds, ExtenderCallCopies *copies) {
  for (HGLOBAL &block : copies->element_blocks) {
    if (!block) continue;
    GlobalUnlock(block);
    GlobalFree(block);
    block = nullptr;
  }
  for (uint32_t text : copies->heap_texts) VFree(bds, text);
  copies->heap_texts.clear();
}

// Answers 1 with a new array in result, or 0 with result untouched.
int ArrayFromExtender(BDS *bds, const ExtenderArrayDescriptor &d, ExprCell *result) {
  if (!(d.flags & kDescriptorFlag) || d.ndims > kMaxArrayDims) return 0;
  uint64_t count = d.ndims ? 1 : 0;
  for (int i = 0; i < d.ndims; ++i) count *= d.dims[i];
  // The limit keeps the byte count within 32 bits: 0x7FFFFFF elements of 20 bytes are 2684354540.
  // A 3 by 4 array checks 240 bytes.
  if (count && (!d.elements || count > 0x7FFFFFF || CheckReadPtr(d.elements, uint32_t(count) * 20))) return 0;
  int32_t dims[kMaxArrayDims] = {};
  for (int i = 0; i < d.ndims; ++i) dims[i] = d.dims[i];
  ValueCell made{};
  uint16_t saved_err = bds->error.err;
  if (CreateMyArray(bds, &made, dims[0], dims[1], dims[2], dims[3], dims[4], d.tag, kMaxArrayDims) < 0) {
    bds->error.err = saved_err;
    return 0;
  }
  MyArray *array = LiveArray(made.text);
  // The elements are copied by one flat index, so the new array must have exactly the described
  // count and dimensions.
  if (!array || array->count != count || array->ndims != d.ndims) {
    FreeMyArray(bds, &made.text, 1);
    return 0;
  }
  for (uint32_t i = 0; i < array->count; ++i) {
    const ExtenderArgRecordV2 &e = d.elements[i];
    ValueCell &cell = array->cells[i];
    memset(&cell, 0, sizeof cell);
    cell.real = e.real;
    cell.integer = e.integer;
    cell.flags = e.flags & (VAL_INT | VAL_FLOAT | VAL_STRING);
    // The answered texts are copied: an extender may answer the offsets of
    // texts it does not own (its own arguments' elements).
    if ((e.flags & VAL_STRING) && HeapOffsetReadable(bds, e.text)) {
      const char *t = reinterpret_cast<const char *>(bds->heap.heap_base + e.text);
      cell.text = HeapStringCopy(bds, t, uint32_t(strlen(t)));
    }
    if (!cell.text) cell.flags &= ~VAL_STRING;
  }
  // The old result is cleared only now that the array is complete; result then takes over its
  // identifier.
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  result->v.flags = VAL_ARRAY;
  result->v.text = made.text;
  return 1;
}

// Replaces each VARIANT in the records by a copy, so an extender can change or clear it without
// touching the script's value. FreeExtenderVariantArgs must follow with the same count.
int VariantArgsToExtender(BDS *bds, ExtenderArgRecord *records, int count) {
  int given = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (int k = 0; k < given; ++k) {
    if (!(records[k].flags & VAL_VARIANT)) continue;
    VARIANT copy;
    if (!CopyValueVariant(bds, records[k].flags, &records[k].variant, &copy)) {
      // The records before this one hold copies of their own.
      for (int j = 0; j < k; ++j)
        if (records[j].flags & VAL_VARIANT) VariantClear(&records[j].variant);
      // These still hold the script's own VARIANTs; without the flag, a later
      // FreeExtenderVariantArgs passes them over.
      for (int j = k; j < given; ++j) records[j].flags &= ~VAL_VARIANT;
      return 0;
    }
    // A plain structure assignment moves ownership to the record, so the local copy must not be
    // cleared.
    records[k].variant = copy;
  }
  return 1;
}

void FreeExtenderVariantArgs(ExtenderArgRecord *records, int count) {
  int given = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (int k = 0; k < given; ++k)
    if (records[k].flags & VAL_VARIANT) VariantClear(&records[k].variant);
}
