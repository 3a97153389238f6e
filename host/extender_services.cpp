// The services exported to extenders.
#include "host/extender_services.h"
#include <cstring>
#include <cwchar>
#include "com/value_variant.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/core/variables.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "host/service_frame.h"
#include "lib/system/probes.h"
#include "engine/core/arrays.h"

namespace {

// Status codes shared by the variable and element handlers where they mean
// the same; the rest are numbered by each service's own table.
enum VarStatus : int32_t {
  VS_DONE = 0,
  VS_NO_NAME = 2,
  // DllVarHandlerW also answers this for any name that WideCharToMultiByte fails to convert.
  VS_NAME_TOO_LONG = 3,
  VS_BAD_RECORD = 4,
  VS_NO_RECORD_LOCK = 5,
  VS_NO_TABLE_LOCK = 6,
  VS_NO_VARIABLE = 7,
  VS_VARIANT_NOT_COPIED = 8,
  VS_TABLE_FULL = 9,
  VS_NOT_STORABLE = 10,
  VS_NO_HEAP = 11,
  VS_UNKNOWN_REQUEST = 12,
  VS_BAD_POINTER = 13,
  VS_SEGMENT_NOT_ENTERED = 14,
  VS_SEGMENT_NOT_LEFT = 15,
  // A set releases the old value before copying the new text, so a source inside the interpreter's
  // own heap could be gone by then; SetVariable refuses it first.
  VS_TEXT_IN_HEAP = 16,
};

// The numbers differ from VarStatus for the same outcome, for example an exhausted heap is 15 here
// and 11 there. That is why CellToRecord and RecordToCell take their failure codes as arguments.
enum ElementStatus : int32_t {
  ES_NO_ARRAY_RECORD = 2,
  ES_NOT_ARRAY = 3,
  ES_NO_DIMENSIONS = 4,
  ES_NO_CELLS = 5,
  ES_BAD_VALUE_RECORD = 6,
  ES_NO_RECORD_LOCK = 7,
  ES_NO_CELL = 8,
  ES_CELL_NOT_REACHABLE = 10,
  ES_NO_TABLE_LOCK = 11,
  ES_VARIANT_NOT_COPIED = 12,
  ES_ARRAY_VALUE = 13,
  ES_NOT_STORABLE = 14,
  ES_NO_HEAP = 15,
  ES_UNKNOWN_REQUEST = 16,
  ES_TEXT_IN_HEAP = 17,
};

bool IsGetRequest(int32_t request) {
  return request == VSR_GET_ANSI || request == VSR_GET_WIDE || request == VSR_GET_STORED;
}

// Drops and unknown requests pass without a value record, so an unknown one still reaches the
// handler's own "unknown request" answer instead of being reported as a bad record.
bool NeedsValueRecord(int32_t request) { return IsGetRequest(request) || request == VSR_SET; }

// The range is half open and ends 8 bytes past heap_top. A null address, or a heap that has no
// base yet, counts as outside.
bool InsideHeap(const BDS *bds, const void *address) {
  auto *p = static_cast<const uint8_t *>(address);
  return p && bds->heap.heap_base && p >= bds->heap.heap_base && p < bds->heap.heap_base + bds->heap.heap_top + 8;
}

// The array a record holds, checked against the live arrays.
MyArray *RecordArray(const ExtenderArgRecord *record) {
  // With VAL_ARRAY set, the text field carries the array's 32-bit address, not a text. A null
  // answer means the address is not that of a live array.
  return LiveArray(uint32_t(reinterpret_cast<uintptr_t>(record->text)));
}

// Fills the record from a cell (texts converted with the code page and kept
// in the cell). Answers 0, or heap_status / variant_status.
int32_t CellToRecord(BDS *bds, ValueCell &cell, int32_t request, ExtenderArgRecord *record, int32_t heap_status,
                     int32_t variant_status) {
  // Both forms are noted before any conversion, so the choice below rests on what the cell held at
  // the start.
  bool ansi = cell.flags & VAL_STRING, wide = cell.flags & VAL_UNICODE;
  uint32_t text_flag = 0;
  if (request == VSR_GET_ANSI && (ansi || wide)) {
    // Converts only when the ANSI form is missing. A failure returns before the record has been
    // touched.
    if (!ansi && !CellToString(bds, &cell)) return heap_status;
    text_flag = VAL_STRING;
  } else if (request == VSR_GET_WIDE && (ansi || wide)) {
    if (!wide && !CellToUnicode(bds, &cell)) return heap_status;
    text_flag = VAL_UNICODE;
  } else if (request == VSR_GET_STORED) {
    // A cell holding both forms answers with the wide one.
    text_flag = wide ? uint32_t(VAL_UNICODE) : ansi ? uint32_t(VAL_STRING) : 0u;
  }
  record->integer = cell.integer;
  record->real = cell.real;
  // Both text flags are taken off and at most one is put back below, so the record never claims
  // two forms while its text field has room for one address.
  record->flags = cell.flags & ~(VAL_STRING | VAL_UNICODE);
  record->text = nullptr;
  if (cell.flags & VAL_ARRAY) {
    // No reference is added here, unlike in RecordToCell: the record only borrows the array from
    // the cell.
    record->text = reinterpret_cast<void *>(uintptr_t(cell.text));
  } else if (text_flag) {
    // This is an address inside the heap, not a copy. Passing the same record back to VSR_SET is
    // therefore refused by the InsideHeap test.
    record->text = HeapPtr(bds, text_flag == VAL_STRING ? cell.text : cell.wide);
    record->flags |= text_flag;
  }
  if (cell.flags & VAL_VARIANT) {
    // The record receives its own copy of the VARIANT. If that fails, the other fields have
    // already been filled in.
    if (!CopyValueVariant(bds, cell.flags, &cell.variant, &record->variant)) return variant_status;
  } else {
    record->variant = cell.variant;
  }
  return 0;
}

// Replaces a released cell's value by the record's. Answers 0 or the
// status given for a value that cannot be stored or an exhausted heap; the
// cell is then left without a value.
int32_t RecordToCell(BDS *bds, ValueCell &cell, const ExtenderArgRecord *record, int32_t not_storable,
                     int32_t heap_status) {
  uint32_t flags = record->flags;
  cell.integer = record->integer;
  cell.real = record->real;
  cell.text = cell.wide = 0;
  // The flags that stand for a text, array or VARIANT are held back and added one by one once
  // their content exists, so a failure cannot leave a flag with nothing behind it.
  cell.flags = flags & ~(VAL_STRING | VAL_UNICODE | VAL_ARRAY | VAL_VARIANT | VAL_COMOBJ);
  if ((flags & VAL_VARIANT) && (flags & VAL_COMOBJ)) {
    cell.flags = 0;
    return not_storable;
  }
  if (flags & VAL_VARIANT) {
    if (!CopyValueVariant(bds, flags, &record->variant, &cell.variant)) {
      cell.flags = 0;
      return not_storable;
    }
    cell.flags |= VAL_VARIANT;
  }
  if (flags & VAL_ARRAY) {
    // The variable becomes one more holder of a live array.
    uint32_t text = uint32_t(reinterpret_cast<uintptr_t>(record->text));
    if (!LiveArray(text)) {
      cell.flags = 0;
      return not_storable;
    }
    // The reference is counted before the cell takes the address, because the record's own hold on
    // the array stays as it was.
    AddMyArrayReference(text);
    cell.text = text;
    cell.flags |= VAL_ARRAY;
    // Leaves here because the text field is an array address and must not reach the string
    // branches below.
    return 0;
  }
  // If both text flags are set the wide form is taken. A text flag with a null address is dropped,
  // and the set still answers 0.
  if ((flags & VAL_UNICODE) && record->text) {
    auto *w = static_cast<const wchar_t *>(record->text);
    cell.wide = HeapStringCopyW(bds, w, uint32_t(wcslen(w)));
    // An offset of 0 means the heap had no room, so 0 can never stand for a stored text.
    if (!cell.wide) return cell.flags = 0, heap_status;
    cell.flags |= VAL_UNICODE;
  } else if ((flags & VAL_STRING) && record->text) {
    auto *t = static_cast<const char *>(record->text);
    cell.text = HeapStringCopy(bds, t, uint32_t(strlen(t)));
    if (!cell.text) return cell.flags = 0, heap_status;
    cell.flags |= VAL_STRING;
  }
  return 0;
}

// The entry a service's new variable takes: the last free one below
// var_count, else a new one while var_count + 1 stays below the capacity.
int NewVariableEntry(BDS *bds) {
  // Free means neither flags nor a name. With var_count 5 and entries 2 and 4 free, the scan gives
  // 4; entry 0 is never handed out.
  for (int i = int(bds->vars.var_count) - 1; i >= 1; --i)
    if (!bds->vars.var_table[i].cell.flags && !bds->vars.var_table[i].name[0]) return i;
  // With a capacity of 100, a var_count of 98 still yields index 98 and raises the count to 99; at
  // 99 the answer is kNoVar.
  if (uint32_t(bds->vars.var_count) + 1 >= bds->vars.var_capacity) return kNoVar;
  return bds->vars.var_count++;
}

// Creates the variable if needed, releases the old value, then stores the new one. If storing
// fails, the variable stays in the table with its name but without a value.
int32_t SetVariable(BDS *bds, const char *name, const ExtenderArgRecord *record) {
  // Tested before the lookup, so a refused set neither creates a variable nor releases an old
  // value.
  if ((record->flags & (VAL_STRING | VAL_UNICODE)) && InsideHeap(bds, record->text)) return VS_TEXT_IN_HEAP;
  int index = lookup_var(bds, name);
  if (index == kNoVar) {
    index = NewVariableEntry(bds);
    if (index == kNoVar) return VS_TABLE_FULL;
    VarEntry &entry = bds->vars.var_table[index];
    memset(&entry, 0, sizeof entry);
    // The same key a script's name folds into, so the script finds it.
    FoldVarName(name, entry.name);
    // A new entry starts as an uninitialised variable, so the release below handles new and
    // existing entries alike.
    entry.cell.integer = -1;
    entry.cell.flags = VAL_UNINIT;
  }
  ValueCell &cell = bds->vars.var_table[index].cell;
  // Must come before RecordToCell, which overwrites the text offsets and flags without releasing
  // what they refer to.
  ClearValueCell(bds, &cell, uint32_t(index), CELL_VAR);
  return RecordToCell(bds, cell, record, VS_NOT_STORABLE, VS_NO_HEAP);
}

// Dropping a variable that does not exist counts as done.
int32_t DropVariable(BDS *bds, const char *name) {
  int index = lookup_var(bds, name);
  if (index == kNoVar) return VS_DONE;
  VarEntry &entry = bds->vars.var_table[index];
  ClearValueCell(bds, &entry.cell, uint32_t(index), CELL_VAR);
  // Clearing the name along with the flags is what lets NewVariableEntry find this entry as free.
  memset(&entry, 0, sizeof entry);
  // The table shrinks only when its last entry goes. With var_count 6, dropping index 5 makes it
  // 5, while dropping index 3 leaves a hole and the count at 6, so other indexes stay valid.
  if (uint32_t(index) + 1 == bds->vars.var_count) --bds->vars.var_count;
  return VS_DONE;
}

// Works on whichever segment is current; DllVarHandler calls it directly for plain names and
// through RunInSegment for variable pointers.
int32_t VariableRequest(BDS *bds, const char *name, ExtenderArgRecord *record, int32_t request) {
  switch (request) {
    case VSR_GET_ANSI:
    case VSR_GET_WIDE:
    case VSR_GET_STORED: {
      int index = lookup_var(bds, name);
      if (index == kNoVar) return VS_NO_VARIABLE;
      return CellToRecord(bds, bds->vars.var_table[index].cell, request, record, VS_NO_HEAP, VS_VARIANT_NOT_COPIED);
    }
    case VSR_SET:
      return SetVariable(bds, name, record);
    case VSR_DROP:
      return DropVariable(bds, name);
    default:
      return VS_UNKNOWN_REQUEST;
  }
}

// The array record checks shared by the array services: 0, or the status
// for a missing record (2), a record without an array (3) or no address (4).
int32_t CheckArrayRecord(const ExtenderArgRecord *record, int32_t size, MyArray **array) {
  // Callers pass these numbers straight on, so 2, 3 and 4 must keep their meaning in every service
  // that uses this check.
  if (!record || size < kRecordMinSize) return 2;
  if (!(record->flags & VAL_ARRAY)) return 3;
  *array = RecordArray(record);
  return *array ? 0 : 4;
}

}  // namespace

// Null for a handle outside the slot range. A slot in range may still be empty, which shows as a
// null hmem.
BinaryBuffer *BinarySlotOfHandle(BDS *bds, int32_t handle) {
  int32_t slot = handle - kBinaryHandleBase;
  return slot >= 0 && slot < kBinarySlots ? &bds->res.bin_slots[slot] : nullptr;
}

// Argument checks that need no interpreter data come first; the frame then locks the record and
// the table before any variable is looked up.
extern "C" int32_t __cdecl DllVarHandler(HGLOBAL bds_handle, const char *name, ExtenderArgRecord *record,
                                         int32_t size, int32_t request) {
  if (!name || !*name) return VS_NO_NAME;
  if (strlen(name) > size_t(kServiceNameMax)) return VS_NAME_TOO_LONG;
  if (NeedsValueRecord(request) && (!record || size < kRecordMinSize)) return VS_BAD_RECORD;
  ServiceFrame frame(bds_handle, true);
  if (frame.record_failed()) return VS_NO_RECORD_LOCK;
  if (frame.table_failed()) return VS_NO_TABLE_LOCK;
  BDS *bds = frame.bds();
  // The length test demands at least one character after the place where the name part starts, so
  // a bare prefix is treated as an ordinary name.
  if (strlen(name) > size_t(kVarPtrNameAt) && !strncmp(name, kVarPtrPrefix, kVarPtrPrefixLen)) {
    VarPointer pointer;
    if (!ParseVarPointer(bds, name, &pointer)) return VS_BAD_POINTER;
    int32_t status = VS_DONE;
    // The lambda always returns 1, so a 0 from RunInSegment speaks of the segment switch alone.
    // The request's own result travels out through status.
    int entered = RunInSegment(bds, pointer.segment, [&] {
      status = VariableRequest(bds, pointer.name, record, request);
      return 1;
    });
    // Error 3815 tells a segment that could not be entered from one that could not be left; in
    // both cases the request's status is not reported.
    if (!entered) return bds->error.err == 3815 ? VS_SEGMENT_NOT_ENTERED : VS_SEGMENT_NOT_LEFT;
    return status;
  }
  return VariableRequest(bds, name, record, request);
}

// Converts the name only; the value record goes through unchanged, and its text form is still
// chosen by the request.
extern "C" int32_t __cdecl DllVarHandlerW(HGLOBAL bds_handle, const wchar_t *name, ExtenderArgRecord *record,
                                          int32_t size, int32_t request) {
  if (!name || !*name) return VS_NO_NAME;
  UINT code_page = CP_ACP;
  {
    // Locked just long enough to read the code page, and unlocked before DllVarHandler takes its
    // own lock.
    auto *bds = bds_handle ? static_cast<BDS *>(GlobalLock(bds_handle)) : nullptr;
    if (!bds) return VS_NO_RECORD_LOCK;
    code_page = bds->settings.code_page;
    GlobalUnlock(bds_handle);
  }
  char ansi[kVarKeySize + 1];
  // The length -1 makes the terminator part of the conversion, so a positive count guarantees a
  // terminated name.
  int n = WideCharToMultiByte(code_page, 0, name, -1, ansi, kVarKeySize, nullptr, nullptr);
  if (n <= 0) return VS_NAME_TOO_LONG;  // does not fit 31 bytes with its terminator
  return DllVarHandler(bds_handle, ansi, record, size, request);
}

// Reads, sets or drops one element. The array is found through the record's address, and the
// subscripts beyond its number of dimensions are ignored.
extern "C" int32_t __cdecl DllArrHandler(HGLOBAL bds_handle, ExtenderArgRecord *array_record, int32_t s1,
                                         int32_t s2, int32_t s3, int32_t s4, int32_t s5, ExtenderArgRecord *value,
                                         int32_t size, int32_t request) {
  if (!array_record) return ES_NO_ARRAY_RECORD;
  if (!(array_record->flags & VAL_ARRAY)) return ES_NOT_ARRAY;
  MyArray *array = RecordArray(array_record);
  if (!array || !array->ndims) return ES_NO_DIMENSIONS;
  if (!array->count || !array->cells) return ES_NO_CELLS;
  if (NeedsValueRecord(request) && (!value || size < kRecordMinSize)) return ES_BAD_VALUE_RECORD;
  ServiceFrame frame(bds_handle, true);
  if (frame.record_failed()) return ES_NO_RECORD_LOCK;
  if (frame.table_failed()) return ES_NO_TABLE_LOCK;
  BDS *bds = frame.bds();
  // Made unsigned so that one comparison covers both ends: -1 becomes 4294967295 and fails the
  // test against the dimension.
  const uint32_t subs[kMaxArrayDims] = {uint32_t(s1), uint32_t(s2), uint32_t(s3), uint32_t(s4), uint32_t(s5)};
  for (int d = 0; d < array->ndims; ++d)
    if (subs[d] >= array->dims[d]) return ES_NO_CELL;
  uint32_t index = ArrayElementIndex(bds, array, subs);
  // The computed index is checked against the cell count too, before it is used to address a cell.
  if (index >= array->count) return ES_NO_CELL;
  ValueCell &cell = array->cells[index];
  // Every request but a get writes the cell; a get may add a text form.
  if (CheckWritePtr(&cell, sizeof cell)) return ES_CELL_NOT_REACHABLE;
  switch (request) {
    case VSR_GET_ANSI:
    case VSR_GET_WIDE:
    case VSR_GET_STORED:
      return CellToRecord(bds, cell, request, value, ES_NO_HEAP, ES_VARIANT_NOT_COPIED);
    case VSR_SET:
      // Tested before the element is cleared, so this refusal leaves the old value in place.
      if ((value->flags & (VAL_STRING | VAL_UNICODE)) && InsideHeap(bds, value->text)) return ES_TEXT_IN_HEAP;
      ClearValueCell(bds, &cell, 0, CELL_RAW);
      memset(&cell, 0, sizeof cell);
      // Arrays cannot be stored in elements. The element has been emptied by now, so this answer
      // leaves it without a value.
      if (value->flags & VAL_ARRAY) return ES_ARRAY_VALUE;
      return RecordToCell(bds, cell, value, ES_NOT_STORABLE, ES_NO_HEAP);
    case VSR_DROP:
      ClearValueCell(bds, &cell, 0, CELL_RAW);
      memset(&cell, 0, sizeof cell);
      return 0;
    default:
      return ES_UNKNOWN_REQUEST;
  }
}

extern "C" int32_t __cdecl DllArrayServices(HGLOBAL bds_handle, ExtenderArgRecord *record, int32_t size,
                                            void *info, int32_t info_size, int32_t request) {
  if (!record || size < kRecordMinSize) return 2;
  MyArray *array = nullptr;
  // Only a create may come with a record that holds no array yet; every other request works on the
  // array found here.
  if (request != ASR_CREATE) {
    int32_t status = CheckArrayRecord(record, size, &array);
    if (status) return status;
  }
  ServiceFrame frame(bds_handle, true);
  if (frame.record_failed()) return 5;
  if (frame.table_failed()) return 6;
  BDS *bds = frame.bds();
  switch (request) {
    case ASR_DESCRIBE: {
      // The answer takes 32 bytes: the dimensions from offset 0, ndims at 20, tag at 21, the cell
      // count at 24 and the byte count at 28.
      if (!info || info_size < 32) return 7;
      auto *out = static_cast<uint8_t *>(info);
      memcpy(out, array->dims, sizeof array->dims);
      out[20] = array->ndims;
      out[21] = array->tag;
      memcpy(out + 24, &array->count, 4);
      memcpy(out + 28, &array->bytes, 4);
      return 0;
    }
    case ASR_CREATE: {
      if (!info || info_size < 20) return 7;
      int32_t d[kMaxArrayDims];
      memcpy(d, info, sizeof d);
      ValueCell made{};
      // The new array's address moves from the local cell into the record, and the local cell is
      // not released. The extender's hold on it ends with ASR_FREE.
      if (CreateMyArray(bds, &made, d[0], d[1], d[2], d[3], d[4], 0, kMaxArrayDims) < 0) {
        // Known creation errors get their own status; any other becomes 1. The record is not
        // changed on failure.
        switch (bds->error.err) {
          case 1628: return 8;
          case 1630: return 9;
          case 1644: return 10;
          case 1631: return 11;
          default: return 1;
        }
      }
      record->flags = VAL_ARRAY;
      record->text = reinterpret_cast<void *>(uintptr_t(made.text));
      return 0;
    }
    case ASR_INITIALISE: {
      auto *value = static_cast<const ExtenderArgRecord *>(info);
      if (!value || info_size < kRecordMinSize) return 7;
      // A borrowed view of the extender's value: the address is carried over as it stands and
      // nothing is copied, so source is not released afterwards.
      ValueCell source{};
      source.integer = value->integer;
      source.real = value->real;
      source.flags = value->flags;
      if (value->flags & VAL_UNICODE) source.wide = uint32_t(reinterpret_cast<uintptr_t>(value->text));
      else source.text = uint32_t(reinterpret_cast<uintptr_t>(value->text));
      uint32_t kind = ElementKindOf(bds, source);
      // Decided before the loop, so a value of an unsuitable kind leaves every element as it was.
      if (!kind) return 12;
      if (!array->ndims || !array->count) return 13;
      if (CheckWritePtr(array->cells, array->count * sizeof(ValueCell))) return 14;
      for (uint32_t i = 0; i < array->count; ++i) {
        ValueCell &cell = array->cells[i];
        if (cell.flags) ClearValueCell(bds, &cell, 0, CELL_RAW);
        // A failure stops the fill midway. If cell 4 of 10 fails, cells 0 to 3 have the new value,
        // cell 4 has lost its old one and cells 5 to 9 are untouched.
        if (!CopyValueToCell(bds, &cell, &source, kind, 1)) return 15;
      }
      return 0;
    }
    case ASR_FREE:
      if (record->flags & VAL_ARRAY) {
        // FreeMyArray takes the address of a holder, so it is given a local copy rather than the
        // record's field.
        uint32_t holder = uint32_t(reinterpret_cast<uintptr_t>(record->text));
        FreeMyArray(bds, &holder, 0);
      } else if (record->flags & VAL_VARIANT) {
        ReleaseValueVariant(record->flags, &record->variant);
      }
      // With the flags gone, a second free of the same record answers 3 instead of reaching the
      // array again.
      record->flags = 0;
      return 0;
    default:
      return 16;
  }
}

namespace {

// Gives every text cell of the array its other form as well.
int32_t AddTextForms(HGLOBAL bds_handle, ExtenderArgRecord *record, int32_t size, bool to_wide) {
  MyArray *array = nullptr;
  int32_t status = CheckArrayRecord(record, size, &array);
  if (status) return status;
  ServiceFrame frame(bds_handle, true);
  if (frame.record_failed()) return 5;
  if (frame.table_failed()) return 6;
  BDS *bds = frame.bds();
  if (!array->ndims || !array->cells || CheckWritePtr(array->cells, array->count * sizeof(ValueCell))) return 1;
  for (uint32_t i = 0; i < array->count; ++i) {
    ValueCell &cell = array->cells[i];
    // Cells without a text, or with both forms already, are skipped. A failed conversion is not
    // reported: that cell keeps its single form and the loop goes on.
    if (to_wide && (cell.flags & VAL_STRING) && !(cell.flags & VAL_UNICODE)) CellToUnicode(bds, &cell);
    if (!to_wide && (cell.flags & VAL_UNICODE) && !(cell.flags & VAL_STRING)) CellToString(bds, &cell);
  }
  return 0;
}

}  // namespace

extern "C" int32_t __cdecl DllArrayStringsToAnsi(HGLOBAL bds_handle, ExtenderArgRecord *record, int32_t size) {
  return AddTextForms(bds_handle, record, size, false);
}

extern "C" int32_t __cdecl DllArrayStringsToUnicode(HGLOBAL bds_handle, ExtenderArgRecord *record, int32_t size) {
  return AddTextForms(bds_handle, record, size, true);
}

// Exchanges two elements after checking both sets of subscripts, so a bad second position leaves
// the first element alone.
extern "C" int32_t __cdecl DllArraySwapElements(HGLOBAL bds_handle, ExtenderArgRecord *record, int32_t size,
                                                int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                                int32_t b1, int32_t b2, int32_t b3, int32_t b4, int32_t b5) {
  MyArray *array = nullptr;
  int32_t status = CheckArrayRecord(record, size, &array);
  if (status) return status;
  if (!array->ndims) return 4;
  if (!array->count || !array->cells) return 5;
  // Asks for no table lock, as the exchange touches neither the variable table nor any heap text.
  ServiceFrame frame(bds_handle, false);
  if (frame.record_failed()) return 6;
  const uint32_t a[kMaxArrayDims] = {uint32_t(a1), uint32_t(a2), uint32_t(a3), uint32_t(a4), uint32_t(a5)};
  const uint32_t b[kMaxArrayDims] = {uint32_t(b1), uint32_t(b2), uint32_t(b3), uint32_t(b4), uint32_t(b5)};
  for (int d = 0; d < array->ndims; ++d)
    if (a[d] >= array->dims[d] || b[d] >= array->dims[d]) return 7;
  uint32_t ia = ArrayElementIndex(frame.bds(), array, a), ib = ArrayElementIndex(frame.bds(), array, b);
  if (ia >= array->count || ib >= array->count) return 7;
  if (CheckWritePtr(&array->cells[ia], sizeof(ValueCell)) || CheckWritePtr(&array->cells[ib], sizeof(ValueCell)))
    return 8;
  // The cells are exchanged as plain structures. Texts, arrays and VARIANTs change place along
  // with their owner, so nothing is copied, released or counted again; giving the same position
  // twice changes nothing.
  ValueCell held = array->cells[ia];
  array->cells[ia] = array->cells[ib];
  array->cells[ib] = held;
  return 0;
}

// Failures are negative because zero and positive answers carry handles, sizes and positions.
extern "C" int32_t __cdecl DllBinaryServices(HGLOBAL bds_handle, int32_t handle, int32_t count, int32_t request) {
  ServiceFrame frame(bds_handle, true);
  if (frame.record_failed()) return -3;
  if (frame.table_failed()) return -4;
  BDS *bds = frame.bds();
  // Handled before the handle is decoded, since an allocation has no handle to give yet.
  if (request == BSR_ALLOCATE) {
    for (int slot = 0; slot < kBinarySlots; ++slot) {
      BinaryBuffer &b = bds->res.bin_slots[slot];
      if (b.hmem) continue;
      // A count of 0 still allocates one byte, so the slot gets a real block while its size is
      // recorded as 0. A negative count ends in -6.
      HGLOBAL block = count >= 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(count ? count : 1)) : nullptr;
      // The block stays locked until BSR_FREE, which keeps the address handed out by BSR_ADDRESS
      // valid in the meantime.
      uint8_t *data = block ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
      if (!data) {
        if (block) GlobalFree(block);
        return -6;
      }
      b = BinaryBuffer{};
      b.hmem = block;
      b.data = data;
      b.size = count;
      return slot + kBinaryHandleBase;
    }
    return -5;
  }
  BinaryBuffer *b = BinarySlotOfHandle(bds, handle);
  if (!b) return -2;
  switch (request) {
    case BSR_FREE:
      // Freeing an empty slot is accepted and answers 0.
      if (b->hmem) {
        GlobalUnlock(b->hmem);
        GlobalFree(b->hmem);
      }
      *b = BinaryBuffer{};
      return 0;
    case BSR_ADDRESS: return int32_t(reinterpret_cast<uintptr_t>(b->data));
    case BSR_END_OF_DATA: return b->eod;
    case BSR_SIZE: return b->size;
    case BSR_SET_END_OF_DATA: {
      // The end may lie anywhere from 0 to the size inclusive. For a buffer of 100 bytes with its
      // end at 40, setting 60 answers 40, and setting 101 answers -7 without a change.
      if (count > b->size || count < 0) return -7;
      int32_t old = b->eod;
      b->eod = count;
      return old;
    }
    default:
      return -8;
  }
}

extern "C" int32_t __cdecl DllStoreErrorInfo(HGLOBAL bds_handle, const char *text) {
  ServiceFrame frame(bds_handle, false);
  if (frame.record_failed()) return 2;
  // A null or empty text stores nothing, yet the call still answers 0.
  if (text && *text) StoreErrorInfo(frame.bds(), text);
  return 0;
}
