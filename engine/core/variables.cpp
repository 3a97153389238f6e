// Script variables and variable pointers.
#include "engine/core/variables.h"
#include <cstdio>
#include <cstring>
#include "com/value_variant.h"
#include "com/com_services.h"
#include "engine/errors/error_info.h"
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/core/number_text.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/udf_entry.h"
#include "engine/core/var_segments.h"
#include "engine/core/settings.h"
#include "engine/core/arrays.h"


namespace {

constexpr uint32_t kValueFlags = VAL_INT | VAL_STRING | VAL_FLOAT | VAL_UNICODE | VAL_ARRAY | VAL_VARIANT;
constexpr int kSubscriptTextMax = 40;  // subscript list of GetVarAsString
constexpr int kSubscriptMax = 20;      // characters of one subscript

inline char LowerChar(char c) {
  return char(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(c))))));
}

// Name hints: by a hash of the key, the entry where it was last found. A
// hint is a guess checked against the entry's name, so one left by another
// table, or by an entry since dropped or reused, costs one scan and nothing
// else. A table holds each name once (a name is made only when looking it
// up failed), so the entry a hint finds is the one a scan would find.
inline uint32_t HintSlot(const char *key) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < kVarKeySize && key[i]; ++i) h = (h ^ uint8_t(key[i])) * 16777619u;
  return (h ^ (h >> 15)) & (kVarHints - 1);
}

// The entry the tokenizer found the name just read at, when it still holds
// the name (a table holds each name once, so it is the one a scan finds).
inline int GuessedEntry(const BDS *bds, const char *key) {
  uint32_t i = bds->lex.token_var;
  return i < uint32_t(bds->vars.var_count) && !names_differ(bds->vars.var_table[i].name, key) ? int(i) : kNoVar;
}

inline int HintedEntry(const BDS *bds, const char *key, uint32_t slot) {
  uint32_t i = bds->vars.var_hints[slot];
  return i < uint32_t(bds->vars.var_count) && !names_differ(bds->vars.var_table[i].name, key) ? int(i) : kNoVar;
}

// Index of the live entry (flags not 0) whose name is key, or kNoVar.
int FindLiveKey(BDS *bds, const char *key) {
  const VarEntry *table = bds->vars.var_table;
  if (!table || !key[0]) return kNoVar;
  int guessed = GuessedEntry(bds, key);
  if (guessed != kNoVar) return table[guessed].cell.flags ? guessed : kNoVar;
  uint32_t slot = HintSlot(key);
  int hinted = HintedEntry(bds, key, slot);
  if (hinted != kNoVar) return table[hinted].cell.flags ? hinted : kNoVar;
  for (int i = 0; i < bds->vars.var_count; ++i) {
    if (table[i].cell.flags && !names_differ(table[i].name, key)) {
      bds->vars.var_hints[slot] = uint16_t(i);
      return i;
    }
  }
  return kNoVar;
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// A heap copy of text made through a temporary copy (on the stack when it
// is short, else in a block), so that the source may be any text, the
// variable's own included. 0 with err 1588 or 3096.
template <typename Char>
uint32_t HeapCopyThroughBlock(BDS *bds, const Char *text, uint32_t length) {
  constexpr uint32_t kShortText = 256;
  if (length < kShortText) {
    Char copy[kShortText];
    memcpy(copy, text, length * sizeof(Char));
    copy[length] = 0;
    if constexpr (sizeof(Char) == 1) return HeapStringCopy(bds, copy, length);
    else return HeapStringCopyW(bds, copy, length);
  }
  HGLOBAL temp = GlobalAlloc(GMEM_MOVEABLE, (length + 1) * sizeof(Char));
  Char *copy = temp ? static_cast<Char *>(GlobalLock(temp)) : nullptr;
  if (!copy) {
    if (temp) GlobalFree(temp);
    bds->error.err = kMsgUnableAllocateLockMemory;
    return 0;
  }
  memcpy(copy, text, length * sizeof(Char));
  copy[length] = 0;
  uint32_t offset;
  if constexpr (sizeof(Char) == 1)
    offset = HeapStringCopy(bds, copy, length);
  else
    offset = HeapStringCopyW(bds, copy, length);
  GlobalUnlock(temp);
  GlobalFree(temp);
  return offset;
}

uint32_t CopyText(BDS *bds, const char *text) {
  if (!text) text = "";
  return HeapCopyThroughBlock(bds, text, uint32_t(strlen(text)));
}
uint32_t CopyWide(BDS *bds, const wchar_t *text) {
  if (!text) text = L"";
  return HeapCopyThroughBlock(bds, text, uint32_t(wcslen(text)));
}

// What a variable will own of its new value, made before the old value is
// released so that a variable can be set from its own value.
struct NewValue {
  ValueCell cell;            // flags, integer, float; text/wide are the copies
  bool own_variant = false;  // cell.variant is a copy made for the variable
  bool array_ref = false;    // one array reference taken for the variable
};

void Discard(BDS *bds, NewValue *value) {
  if (value->cell.flags & VAL_ARRAY) {
    if (value->array_ref) DropArrayReference(bds, &value->cell);
  } else {
    if (value->cell.text) VFree(bds, value->cell.text);
    if (value->cell.wide) VFree(bds, value->cell.wide);
  }
  if (value->own_variant) ReleaseValueVariant(value->cell.flags, &value->cell.variant);
}

// Copies of cell's strings and (unless the variable keeps the same one) its
// VARIANT, and an array reference when add_array_ref. 0 with err.
bool PrepareFromCell(BDS *bds, const ValueCell &cell, bool copy_variant, bool add_array_ref, NewValue *out) {
  out->cell = cell;
  out->cell.text = out->cell.wide = 0;
  if (cell.flags & VAL_ARRAY) {
    out->cell.text = cell.text;
    if (add_array_ref && cell.text) {
      AddArrayReference(bds, &cell);
      out->array_ref = true;
    }
  } else {
    if (cell.flags & VAL_STRING) {
      out->cell.text = CopyText(bds, reinterpret_cast<const char *>(HeapPtr(bds, cell.text)));
      if (!out->cell.text) return false;
    }
    if (cell.flags & VAL_UNICODE) {
      out->cell.wide = CopyWide(bds, reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell.wide)));
      if (!out->cell.wide) return Discard(bds, out), false;
    }
  }
  if ((cell.flags & VAL_VARIANT) && copy_variant) {
    if (!CopyValueVariant(bds, cell.flags, &cell.variant, &out->cell.variant)) return Discard(bds, out), false;
    out->own_variant = true;
  }
  return true;
}

// Writes a prepared value and the name into an entry that holds nothing.
void Store(VarEntry *entry, const char *key, const NewValue &value, bool kept_variant) {
  VARIANT old_variant = entry->cell.variant;
  entry->cell = value.cell;
  if (kept_variant) entry->cell.variant = old_variant;
  else if (!(value.cell.flags & VAL_VARIANT)) memset(&entry->cell.variant, 0, sizeof entry->cell.variant);
  memset(entry->name, 0, sizeof entry->name);
  memcpy(entry->name, key, strlen(key));
}

// Releases the old value of entry index; keep_variant leaves its VARIANT,
// which the new value shares.
void ReleaseOld(BDS *bds, int index, uint32_t mode, bool keep_variant) {
  ValueCell &cell = bds->vars.var_table[index].cell;
  ClearValueCell(bds, &cell, uint32_t(index), mode);
  if ((cell.flags & VAL_VARIANT) && !keep_variant) ReleaseCellVariant(bds, &cell);
}

// Creates or overwrites variable key with a value prepared by prepare (which
// is told whether the variable keeps its own VARIANT). mode releases the old.
template <typename Prepare>
int SetByKey(BDS *bds, const char *key, const ValueCell &incoming, uint32_t release_mode, Prepare prepare) {
  if (!bds->vars.var_table) return bds->error.err = kMsgMemoryAllocationFailureOutMemoryVariables, 0;
  int free_entry;
  int index = FindVarKey(bds, key, &free_entry);
  const ValueCell *old = index == kNoVar ? nullptr : &bds->vars.var_table[index].cell;
  bool keep_variant = old && (release_mode & CLEAR_KEEP_VARIANT) && (old->flags & VAL_VARIANT) &&
                      (incoming.flags & VAL_VARIANT) && SameValueVariant(&old->variant, &incoming.variant);
  NewValue value;
  if (!prepare(keep_variant, &value)) return 0;
  if (index == kNoVar) {
    index = TakeVarEntry(bds, free_entry);
    if (index == kNoVar) return Discard(bds, &value), 0;
    memset(&bds->vars.var_table[index].cell, 0, sizeof(ValueCell));
  } else {
    ReleaseOld(bds, index, release_mode, keep_variant);
  }
  Store(&bds->vars.var_table[index], key, value, keep_variant);
  return 1;
}

bool FrameSkipping(const BDS *bds) {
  if (bds->stack.struct_depth <= 0 || bds->stack.struct_depth > kMaxStructFrames) return false;
  return bds->stack.struct_stack[bds->stack.struct_depth - 1].state != 0;
}

// Records an uninitialised variable for the host's error reporting and in
// the extended error information.
void ReportUninitialised(BDS *bds, const char *name) {
  SettingsIniWrite(bds, kSettingsErrorReporting, "3052", name);
  char label[kScratchSlot];
  LoadMyString(bds, nullptr, kMsgUninitializedVariableUndefinedFunction, label, sizeof label);
  char text[kScratchSlot];
  snprintf(text, sizeof text, "%s\n\n    %s", label, name);
  StoreErrorInfo(bds, text);
}

// Reads `digits` hex digits of a pointer text.
uint32_t HexField(const char *text, int digits) {
  char field[9];
  memcpy(field, text, digits);
  field[digits] = 0;
  return uint32_t(StrToIntRadix(field, 16));
}

}  // namespace

int FindVarKey(BDS *bds, const char *key, int *free_entry) {
  *free_entry = -1;
  const VarEntry *table = bds->vars.var_table;
  if (!table) return kNoVar;
  int guessed = GuessedEntry(bds, key);
  if (guessed != kNoVar) return guessed;
  uint32_t slot = HintSlot(key);
  int hinted = HintedEntry(bds, key, slot);
  if (hinted != kNoVar) return hinted;
  for (int i = 0; i < bds->vars.var_count; ++i) {
    if (!names_differ(table[i].name, key)) {
      bds->vars.var_hints[slot] = uint16_t(i);
      return i;
    }
    if (table[i].cell.flags == 0) *free_entry = i;
  }
  return kNoVar;
}

int FoldVarName(const char *name, char key[kVarKeySize]) {
  const uint8_t *s = reinterpret_cast<const uint8_t *>(name);
  if (!s || !s[0]) return key[0] = 0, 0;
  // A plain ASCII name of up to 30 characters is lowered here: the system's
  // case mapping lowers A-Z alone in that range.
  int ascii = 0;
  while (ascii <= kVarNameMax && s[ascii] && s[ascii] < 0x80) ++ascii;
  if (!s[ascii] && ascii <= kVarNameMax) {
    for (int k = 0; k < ascii; ++k) key[k] = AsciiLower(char(s[k]));
    key[ascii] = 0;
    return ascii;
  }
  key[0] = (s[0] & 0x80) ? char(s[0]) : LowerChar(char(s[0]));
  int n = 1;
  for (; s[n] && n < kVarNameMax; ++n) key[n] = char(s[n]);
  key[n] = 0;
  CharLowerBuffA(key + 1, DWORD(n - 1));
  // Characters beyond the 30th are summed into positions 5..29 in turn.
  int position = 5;
  for (int i = n; n == kVarNameMax && s[i]; ++i) {
    key[position] = char(uint8_t(key[position]) + s[i]);
    position = position == kVarNameMax - 1 ? 5 : position + 1;
  }
  return n;
}

int TakeVarEntry(BDS *bds, int free_entry) {
  if (free_entry >= 0) return free_entry;
  // The count stays at the capacity once reached, so later new names are
  // refused as well.
  if (bds->vars.var_count >= bds->vars.var_capacity) return bds->error.err = 3097, kNoVar;
  // What a released function-call table must clear before its reuse.
  uint16_t &high_water = bds->vars.var_high_water[bds->vars.cur_segment < kVarSegments ? bds->vars.cur_segment : 0];
  if (bds->vars.var_count >= high_water) high_water = uint16_t(bds->vars.var_count + 1);
  return bds->vars.var_count++;
}

int lookup_var(BDS *bds, const char *name) {
  // The variable name the tokenizer has just read is lowered already (its
  // characters are never double-byte, its length within a key's): it is
  // its own key.
  if (name == bds->lex.token_text && bds->lex.token_kind == TOK_VARIABLE) return FindLiveKey(bds, name);
  char key[kVarKeySize];
  FoldVarName(name, key);
  return FindLiveKey(bds, key);
}

extern "C" int find_var(BDS *bds, const char *name, int report) {
  int index = lookup_var(bds, name);
  if (index == kNoVar) return bds->error.err = kMsgUndefinedVariableFunction, kNoVar;
  if (bds->vars.var_table[index].cell.flags & kValueFlags) return index;
  if (report && !FrameSkipping(bds)) ReportUninitialised(bds, name);
  bds->error.err = kMsgUninitializedVariableUndefinedFunctionUnquotedString;
  return kNoVar;
}

int GetVarAsString(BDS *bds, const char *name, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  // "name[subscripts]": the name ends at "[", the subscripts at "]".
  char plain[kScratchSlot];
  xstrncpy(bds, plain, name ? name : "", sizeof plain);
  char subscripts[kSubscriptTextMax + 1] = "";
  char *bracket = strchr(plain, '[');
  const bool subscripted = bracket != nullptr;
  if (bracket) {
    *bracket = 0;
    char *close = strchr(bracket + 1, ']');
    if (close) *close = 0;
    xstrncpy(bds, subscripts, bracket + 1, sizeof subscripts);
  }
  uint16_t saved_err = bds->error.err;
  int index = find_var(bds, plain, 0);
  bds->error.err = saved_err;
  if (index == kNoVar) return 0;
  const ValueCell &cell = bds->vars.var_table[index].cell;
  if (cell.flags & VAL_ARRAY) {
    if (subscripted) return ArrayElementText(bds, index, subscripts, buffer, size);
    xstrncpy(bds, buffer, "<array>", size);
  } else if (cell.flags & VAL_STRING) {
    xstrncpy(bds, buffer, cell.text ? reinterpret_cast<const char *>(HeapPtr(bds, cell.text)) : "", size);
  } else if (cell.flags & VAL_UNICODE) {
    const wchar_t *wide = cell.wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell.wide)) : L"";
    int n = WideCharToMultiByte(bds->settings.code_page, 0, wide, -1, buffer, size, nullptr, nullptr);
    if (n <= 0) buffer[size - 1] = 0;
  } else if (cell.flags & VAL_INT) {
    char text[kIntTextSize];
    NumToStr(cell.integer, text, 10);
    xstrncpy(bds, buffer, text, size);
  } else if (cell.flags & VAL_FLOAT) {
    char text[kFloatTextSize];
    if (!FloatToStr(bds, cell.real, text)) return bds->error.err = saved_err, 0;
    xstrncpy(bds, buffer, text, size);
  } else if (cell.flags & VAL_VARIANT) {
    // A temporary text form of the VARIANT, shared bytes, freed afterwards.
    ValueCell temp = cell;
    temp.flags = cell.flags & (VAL_VARIANT | VAL_COMOBJ);
    temp.text = temp.wide = 0;
    int ok = VariantToScriptKind(bds, VAL_STRING, &temp) && (temp.flags & VAL_STRING);
    if (ok) xstrncpy(bds, buffer, temp.text ? reinterpret_cast<const char *>(HeapPtr(bds, temp.text)) : "", size);
    if (temp.text) VFree(bds, temp.text);
    if (temp.wide) VFree(bds, temp.wide);
    bds->error.err = saved_err;
    return ok;
  } else {
    return 0;
  }
  return 1;
}

int SetVar(BDS *bds, const char *name, const void *pointer, int32_t integer, int type) {
  ValueCell incoming{};
  switch (type) {
    case SETVAR_INT: incoming.flags = VAL_INT; break;
    case SETVAR_STRING: incoming.flags = VAL_STRING; break;
    case SETVAR_UNICODE: incoming.flags = VAL_UNICODE; break;
    case SETVAR_ARRAY: incoming.flags = VAL_ARRAY; break;
    default: return 0;
  }
  incoming.integer = integer;
  char key[kVarKeySize];
  if (!FoldVarName(name, key)) return bds->error.err = kMsgUndefinedVariableFunction, 0;
  return SetByKey(bds, key, incoming, CELL_VAR, [&](bool, NewValue *value) {
    value->cell = incoming;
    if (type == SETVAR_STRING) value->cell.text = CopyText(bds, static_cast<const char *>(pointer));
    if (type == SETVAR_UNICODE) value->cell.wide = CopyWide(bds, static_cast<const wchar_t *>(pointer));
    if (type == SETVAR_ARRAY) value->cell.text = uint32_t(reinterpret_cast<uintptr_t>(pointer));
    return !((type == SETVAR_STRING && !value->cell.text) || (type == SETVAR_UNICODE && !value->cell.wide));
  });
}

int SetVarFromCell(BDS *bds, const char *name, ValueCell cell) {
  char key[kVarKeySize];
  if (!FoldVarName(name, key)) return bds->error.err = kMsgUndefinedVariableFunction, 0;
  return SetByKey(bds, key, cell, CELL_VAR | CLEAR_KEEP_VARIANT, [&](bool keep_variant, NewValue *value) {
    return PrepareFromCell(bds, cell, !keep_variant, true, value);
  });
}

int IsVarInUse(BDS *bds, int index) {
  int32_t key = int32_t(uint32_t(bds->vars.cur_segment) << 16 | uint16_t(index));
  if (key == bds->parse.pending_target) return 1;
  for (uint32_t i = 0; i < bds->funcs.udf_count && i < uint32_t(kUdfMax); ++i) {
    auto *udf = static_cast<const UdfEntry *>(bds->funcs.udf_ptrs[i]);
    if (udf && udf->assign_target == key) return 1;
  }
  return 0;
}

ValueCell *FindArrayElementByText(BDS *bds, const char *name, const char *subscripts) {
  int index = lookup_var(bds, name);
  if (index == kNoVar || !subscripts) return nullptr;
  const ValueCell &holder = bds->vars.var_table[index].cell;
  MyArray *array = (holder.flags & VAL_ARRAY) ? LiveArray(holder.text) : nullptr;
  if (!array || !array->ndims || !array->count || !array->cells) return nullptr;
  uint32_t subs[kMaxArrayDims] = {};
  const char *p = subscripts;
  while (*p == ' ' || *p == '\t') ++p;
  for (int d = 0; d < array->ndims; ++d) {
    char field[kSubscriptMax + 1];
    int n = 0;
    while (*p && *p != ',' && *p != ' ' && *p != '\t') {
      if (n == kSubscriptMax) return nullptr;
      field[n++] = *p++;
    }
    field[n] = 0;
    // Compared unsigned: a negative subscript is out of range too.
    if (!n || !IsIntString(field) || uint32_t(StrToInt(field)) >= array->dims[d]) return nullptr;
    subs[d] = uint32_t(StrToInt(field));
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') {
      do ++p;
      while (*p == ' ' || *p == '\t');
      if (!*p) return nullptr;
    }
  }
  if (*p) return nullptr;
  uint32_t linear = ArrayElementIndex(bds, array, subs);
  return linear < array->count ? &array->cells[linear] : nullptr;
}

// ---------------------------------------------------------------- pointers

int ParseVarPointer(BDS *bds, const char *text, VarPointer *out) {
  int len = text ? int(strlen(text)) : 0;
  if (len < kVarPtrMin || len > kVarPtrMax || memcmp(text, kVarPtrPrefix, kVarPtrPrefixLen) != 0)
    return bds->error.err = kMsgNotVariablePointer, 0;
  out->segment = uint16_t(HexField(text + 9, 4));
  out->table = HexField(text + 13, 8);
  out->serial = HexField(text + 21, 8);
  out->tick = HexField(text + 29, 8);
  memcpy(out->name, text + kVarPtrNameAt, len - kVarPtrNameAt + 1);
  CharLowerBuffA(out->name, DWORD(len - kVarPtrNameAt));
  // The stamps tie the pointer to one life of its segment: a slot reused by a
  // later call has a new serial.
  if (out->segment >= kVarSegments) return bds->error.err = kMsgInvalidVariablePointer, 0;
  const VarSegment &slot = bds->vars.var_segments[out->segment];
  if (!slot.table || uint32_t(reinterpret_cast<uintptr_t>(slot.table)) != out->table ||
      slot.serial != out->serial || slot.tick != out->tick)
    return bds->error.err = kMsgInvalidVariablePointer, 0;
  return 1;
}

int FormatVarPointer(const BDS *bds, const char *name, char *out) {
  char key[kVarKeySize];
  FoldVarName(name, key);
  return snprintf(out, kVarPtrSize, "%s%04X%08lX%08lX%08lX%s", kVarPtrPrefix, unsigned(bds->vars.cur_segment),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bds->vars.var_table_mem)),
                  static_cast<unsigned long>(bds->vars.cur_serial), static_cast<unsigned long>(bds->vars.cur_tick),
                  key);
}

int GetViaPointer(BDS *bds, ExprCell *out, const char *text) {
  VarPointer ptr;
  if (!ParseVarPointer(bds, text, &ptr)) return 0;
  return RunInSegment(bds, ptr.segment, [&]() {
    int index = lookup_var(bds, ptr.name);
    if (index == kNoVar) return bds->error.err = kMsgUninitializedVariableViaPointer, 0;
    return CopyValueCell(bds, &bds->vars.var_table[index].cell, &out->v, uint32_t(ptr.segment) << 16 | uint32_t(index),
                         CELL_VAR | COPY_TO_EXPR | COPY_SEGMENT_GIVEN | COPY_DUP_STRINGS | COPY_ADD_ARRAY_REF);
  });
}

int SetViaPointer(BDS *bds, const char *text, ValueCell cell) {
  VarPointer ptr;
  if (!ParseVarPointer(bds, text, &ptr)) return 0;
  return RunInSegment(bds, ptr.segment, [&]() { return SetVarFromCell(bds, ptr.name, cell); });
}

int IsPointerToArray(BDS *bds, const char *text) {
  VarPointer ptr;
  uint16_t saved_err = bds->error.err;
  if (!ParseVarPointer(bds, text, &ptr)) return bds->error.err = saved_err, 0;
  int holds = 0;
  RunInSegment(bds, ptr.segment, [&]() {
    int index = lookup_var(bds, ptr.name);
    const ValueCell *cell = index == kNoVar ? nullptr : &bds->vars.var_table[index].cell;
    holds = cell && (cell->flags & VAL_ARRAY) && cell->text;
    return 1;
  });
  return holds;
}
