// Value-cell operations: initialise, release, copy, and the conversions that
// add a representation; see value_cell.h.
#include "engine/core/value_cell.h"
#include <cstring>
#include "com/value_variant.h"
#include "engine/core/bds.h"
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "engine/core/arrays.h"

namespace {

// Releasing a VARIANT takes both bits away together, since VAL_COMOBJ only qualifies a VARIANT
// that is present.
constexpr uint32_t kVariantFlags = VAL_VARIANT | VAL_COMOBJ;

inline bool KnownShape(uint32_t shape) { return shape >= CELL_VAR && shape <= CELL_RAW; }
inline uint32_t ShapeOf(uint32_t mode) { return mode & CELL_SHAPE_MASK; }
// COPY_TO_EXPR is 0x20, so masking and shifting by four gives 2, which is CELL_EXPR.
inline uint32_t TargetShapeOf(uint32_t mode) { return (mode & COPY_TARGET_MASK) >> 4; }

// An ExprCell begins with its ValueCell, so the cell's address is the record's.
inline ExprCell *AsExpr(ValueCell *cell) { return reinterpret_cast<ExprCell *>(cell); }
inline const ExprCell *AsExpr(const ValueCell *cell) { return reinterpret_cast<const ExprCell *>(cell); }

// An ExprCell read from a variable or element shares that home's VARIANT.
inline bool OwnsVariant(const ValueCell *cell, uint32_t shape) {
  // Only VAR_INDEX_NONE marks a temporary with a VARIANT of its own. With var_index 5 or
  // VAR_INDEX_ELEMENT the VARIANT belongs to the variable or element, and releasing it here would
  // pull it from under that home.
  return shape != CELL_EXPR || AsExpr(cell)->var_index == VAR_INDEX_NONE;
}

// Offset 0 means no block and reads as an empty string, so callers need no null check. The pointer
// leads into the heap and must not outlive the block.
inline const char *TextOf(const BDS *bds, const ValueCell *cell) {
  return cell->text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell->text) : "";
}
inline const wchar_t *WideOf(const BDS *bds, const ValueCell *cell) {
  return cell->wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + cell->wide) : L"";
}

// Where a copied value came from; CopyValueCell writes it into the reference fields of a CELL_EXPR
// target.
struct CellReference {
  uint32_t source_cell;
  uint16_t var_index;
  int16_t var_segment;
};

// A variable is named by index and segment: with COPY_SEGMENT_GIVEN, index 0x00020005 is variable
// 5 of segment 2, otherwise the current segment is taken. A temporary passes its own origin on, so
// a copy of a copy still names the first home. A raw cell has no index and is named by its
// address.
CellReference ReferenceOf(const BDS *bds, const ValueCell *source, uint32_t shape, uint32_t index,
                          uint32_t mode) {
  switch (shape) {
    case CELL_VAR: {
      int16_t segment = (mode & COPY_SEGMENT_GIVEN) ? int16_t(index >> 16) : int16_t(bds->vars.cur_segment);
      return {0, uint16_t(index), segment};
    }
    case CELL_EXPR: {
      const ExprCell *e = AsExpr(source);
      return {e->source_cell, e->var_index, e->var_segment};
    }
    default:
      return {uint32_t(reinterpret_cast<uintptr_t>(source)), VAR_INDEX_ELEMENT, -1};
  }
}

// After a failed copy the target must not claim what it only shares with the
// source: releasing it later would free the source's strings, VARIANT or
// array reference a second time. `shared` names the parts still shared.
void DropSharedParts(ValueCell *target, uint32_t shared) {
  // Strings and arrays both live in `text`, so either flag empties that field. VAL_COMOBJ goes
  // with the VARIANT, as it means nothing alone.
  if (shared & VAL_STRING) target->text = 0;
  if (shared & VAL_UNICODE) target->wide = 0;
  if (shared & VAL_VARIANT) target->variant.vt = VT_EMPTY;
  if (shared & VAL_ARRAY) target->text = 0;
  target->flags &= ~(shared & VAL_VARIANT ? shared | VAL_COMOBJ : shared);
}

// The parts a copy in this mode should have made the target's own.
uint32_t PartsToOwn(uint32_t flags, uint32_t mode) {
  // A part counts only when the mode asks for it and the source has it: flags VAL_INT | VAL_STRING
  // with COPY_DUP_STRINGS give just VAL_STRING. Parts not asked for stay shared on purpose and are
  // not dropped after a failure.
  uint32_t parts = 0;
  if (mode & COPY_DUP_STRINGS) parts |= flags & (VAL_STRING | VAL_UNICODE);
  if (mode & COPY_VARIANT) parts |= flags & VAL_VARIANT;
  if (mode & COPY_ADD_ARRAY_REF) parts |= flags & VAL_ARRAY;
  return parts;
}

// Sets text or wide (by flag) to a heap copy of the converted text.
int StoreString(ValueCell *cell, uint32_t flag, uint32_t offset) {
  // Offset 0 is a failed allocation and leaves the cell as it was, so callers can pass the result
  // of HeapStringCopy straight in. Otherwise the cell takes over the block and keeps its other
  // representations.
  if (!offset) return 0;
  if (flag == VAL_STRING) cell->text = offset;
  else cell->wide = offset;
  cell->flags |= flag;
  return 1;
}

// Decimal text of the integer, or the float under the Decimals setting.
int NumberText(BDS *bds, const ValueCell *cell, char *buffer) {
  // The integer wins when both numbers are present.
  if (cell->flags & VAL_INT) {
    NumToStr(cell->integer, buffer, 10);
    return 1;
  }
  return FloatToStr(bds, cell->real, buffer);
}

// The integer text a string must be to convert: leading blanks, then signs
// before the first digit and digits only, at least one digit.
bool IsCellIntegerText(const char *t) {
  while (*t == ' ') ++t;
  // "  -12" and "+-5" pass; "", "-", "1-2" and "12 " fail, because a sign after a digit, a
  // trailing blank or a lack of digits is refused.
  bool digits = false;
  for (; *t; ++t) {
    if (*t >= '0' && *t <= '9') digits = true;
    else if ((*t == '+' || *t == '-') && !digits) continue;
    else return false;
  }
  return digits;
}

// A refused text leaves the integer 0 without VAL_INT. On success the string stays beside the new
// integer.
int StringToInt(ValueCell *cell, const char *text) {
  cell->integer = 0;
  if (!IsCellIntegerText(text)) return 0;
  cell->integer = StrToInt(text);
  cell->flags |= VAL_INT;
  return 1;
}

// Unlike the other conversions this one replaces the representation: VAL_FLOAT goes when VAL_INT
// comes. A value out of range keeps its float flag.
int FloatToInt(BDS *bds, ValueCell *cell) {
  double x = cell->real;
  int ok = 0;
  // The bounds leave room for the added half, so the cast cannot overflow. 2.5 becomes 3 and -2.5
  // becomes -3; a NaN fails both comparisons and takes the other branch.
  if (x >= -2147483645.0 && x <= 2147483645.0) {
    cell->integer = int32_t(x >= 0 ? x + 0.5 : x - 0.5);  // half away from zero
    cell->flags = (cell->flags | VAL_INT) & ~VAL_FLOAT;
    ok = 1;
  } else {
    cell->integer = INT32_MIN;  // what the processor's truncation leaves for an unfit value
  }
  // A pending math error overrides even a good conversion. It is reset as it moves into err, so it
  // is reported once.
  if (g_pending_math_code) {
    bds->error.err = uint16_t(g_pending_math_code);
    g_pending_math_code = 0;
    return 0;
  }
  return ok;
}

}  // namespace

uint32_t HeapStringCopy(BDS *bds, const char *text, uint32_t length) {
  // The length is tested before one is added, so a huge length cannot wrap to a small request. It
  // fails like an exhausted heap.
  uint32_t offset = length < kMaxRequest ? VMalloc(bds, length + 1) : 0;
  if (!offset) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  char *to = reinterpret_cast<char *>(bds->heap.heap_base + offset);
  // The terminator is written here, not copied, so `text` may be a slice of a longer string, and
  // with length 0 it is not read.
  if (length) memcpy(to, text, length);
  to[length] = 0;
  return offset;
}

uint32_t HeapStringCopyW(BDS *bds, const wchar_t *text, uint32_t length) {
  // `length` counts UTF-16 units, hence the halved limit: 5 units need 12 bytes with the
  // terminator.
  uint32_t offset = length < kMaxRequest / 2 ? VMalloc(bds, 2 * length + 2) : 0;
  if (!offset) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  wchar_t *to = reinterpret_cast<wchar_t *>(bds->heap.heap_base + offset);
  if (length) memcpy(to, text, 2 * size_t(length));
  to[length] = 0;
  return offset;
}

// Seams for the array module, which keeps the reference count with the array.
int DropArrayReference(BDS *bds, ValueCell *cell) { return FreeMyArray(bds, &cell->text, 0); }
void AddArrayReference(BDS *, const ValueCell *cell) { AddMyArrayReference(cell->text); }

int ClearOwnedParts(BDS *bds, ValueCell *cell, uint32_t, uint32_t mode) {
  uint32_t shape = ShapeOf(mode);
  if (!KnownShape(shape)) return 0;
  // Flags are cleared in a local copy and stored at the end. Parts the mode holds back keep their
  // flags, as do integer and float.
  uint32_t flags = cell->flags;
  if ((flags & VAL_ARRAY) && cell->text && !(mode & CLEAR_KEEP_ARRAY)) {
    DropArrayReference(bds, cell);
    flags &= ~VAL_ARRAY;
  }
  if ((flags & VAL_STRING) && cell->text) {
    VFree(bds, cell->text);
    cell->text = 0;
    flags &= ~VAL_STRING;
  }
  if ((flags & VAL_UNICODE) && cell->wide) {
    VFree(bds, cell->wide);
    cell->wide = 0;
    flags &= ~VAL_UNICODE;
  }
  // A VARIANT that is kept or borrowed also keeps its flags, so the cell goes on describing it.
  if ((flags & VAL_VARIANT) && !(mode & CLEAR_KEEP_VARIANT) && OwnsVariant(cell, shape)) {
    ReleaseValueVariant(flags, &cell->variant);
    flags &= ~kVariantFlags;
  }
  cell->flags = flags;
  return 1;
}

int CopyValueCell(BDS *bds, const ValueCell *source, ValueCell *target, uint32_t index, uint32_t mode) {
  uint32_t shape = ShapeOf(mode), target_shape = TargetShapeOf(mode);
  if (!KnownShape(shape) || !KnownShape(target_shape)) return 0;
  CellReference ref = ReferenceOf(bds, source, shape, index, mode);
  uint32_t flags = source->flags;

  // Everything is first copied as it stands, sharing strings, VARIANT and array with the source;
  // the steps below then replace the shared parts one by one. Whatever the target held before is
  // overwritten without release.
  target->variant = source->variant;
  target->real = source->real;
  target->integer = source->integer;
  target->flags = flags;
  target->text = source->text;
  target->wide = source->wide;
  if (target_shape == CELL_EXPR) {
    ExprCell *e = AsExpr(target);
    e->source_cell = ref.source_cell;
    e->var_index = ref.var_index;
    e->var_segment = ref.var_segment;
  }

  // `shared` shrinks as parts become the target's own, so a failure drops just the rest. If the
  // wide copy fails after the ANSI one succeeded, the target keeps its new `text` and loses
  // `wide`.
  uint32_t shared = PartsToOwn(flags, mode);
  if ((shared & VAL_STRING) && target->text) {
    const char *text = TextOf(bds, target);
    uint32_t copy = HeapStringCopy(bds, text, uint32_t(strlen(text)));
    if (!copy) {
      DropSharedParts(target, shared);
      return 0;
    }
    target->text = copy;
  }
  shared &= ~VAL_STRING;
  if ((shared & VAL_UNICODE) && target->wide) {
    const wchar_t *wide = WideOf(bds, target);
    uint32_t copy = HeapStringCopyW(bds, wide, uint32_t(wcslen(wide)));
    if (!copy) {
      DropSharedParts(target, shared);
      return 0;
    }
    target->wide = copy;
  }
  shared &= ~VAL_UNICODE;
  if (shared & VAL_VARIANT) {
    if (!CopyValueVariant(bds, flags, &source->variant, &target->variant)) {
      DropSharedParts(target, shared);
      return 0;
    }
  }
  // The reference is added last, after every step that can fail, so no failure path has one to
  // take back.
  if (shared & VAL_ARRAY) AddArrayReference(bds, target);
  return 1;
}

int CellToInt(BDS *bds, ValueCell *cell, int allow_float) {
  uint32_t flags = cell->flags;
  if (flags & VAL_INT) return 1;
  if (flags & VAL_FLOAT) return allow_float ? FloatToInt(bds, cell) : 0;
  if (flags & VAL_VARIANT) {
    // A string VARIANT goes through text, so it must meet the same digits-only rule as a script
    // string.
    if (IsBstrVariant(cell)) {
      if (!VariantToScriptKind(bds, VAL_STRING, cell)) return 0;
      return (cell->flags & VAL_STRING) ? StringToInt(cell, TextOf(bds, cell)) : 0;
    }
    // Tested before converting, because the conversion would already have lost the fraction.
    if (!allow_float && VariantHoldsFraction(cell)) return 0;
    if (VariantToScriptKind(bds, VAL_INT, cell)) return (cell->flags & VAL_INT) ? 1 : 0;
    // The conversion's own error is cleared so that the caller can choose the message.
    bds->error.err = 0;
    return 0;
  }
  // Wide text is parsed through an ANSI copy, which stays in the cell even if it proves not to be
  // a number.
  if ((flags & VAL_UNICODE) && !(flags & VAL_STRING) && !CellToString(bds, cell)) return 0;
  if (cell->flags & VAL_STRING) return StringToInt(cell, TextOf(bds, cell));
  return 0;
}

int CellToString(BDS *bds, ValueCell *cell) {
  uint32_t flags = cell->flags;
  if (flags & VAL_STRING) return 1;
  if (flags & VAL_VARIANT) {
    // Success is judged by err and the flag rather than the result, so err must be 0 on entry for
    // a VARIANT cell.
    VariantToScriptKind(bds, VAL_STRING, cell);
    return bds->error.err == 0 && (cell->flags & VAL_STRING);
  }
  if (flags & VAL_UNICODE) {
    const wchar_t *wide = WideOf(bds, cell);
    // With length -1 the size includes the terminator: "abc" in a single-byte code page gives 4,
    // and the block needs no extra byte.
    int size = WideCharToMultiByte(bds->settings.code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return 0;
    uint32_t offset = VMalloc(bds, uint32_t(size));
    if (!offset) {
      bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
      return 0;
    }
    char *to = reinterpret_cast<char *>(bds->heap.heap_base + offset);
    if (WideCharToMultiByte(bds->settings.code_page, 0, wide, -1, to, size, nullptr, nullptr) <= 0) {
      // The cell does not point at the block yet, so it must be freed here or it is lost.
      VFree(bds, offset);
      return 0;
    }
    return StoreString(cell, VAL_STRING, offset);
  }
  if (flags & (VAL_INT | VAL_FLOAT)) {
    char text[kFloatTextSize];
    if (!NumberText(bds, cell, text)) return 0;
    return StoreString(cell, VAL_STRING, HeapStringCopy(bds, text, uint32_t(strlen(text))));
  }
  return 0;
}

int CellToUnicode(BDS *bds, ValueCell *cell) {
  uint32_t flags = cell->flags;
  if (flags & VAL_UNICODE) return 1;
  if (flags & VAL_VARIANT)
    return VariantToScriptKind(bds, VAL_UNICODE, cell) && (cell->flags & VAL_UNICODE) ? 1 : 0;
  if (flags & VAL_STRING) {
    const char *text = TextOf(bds, cell);
    // The count is in UTF-16 units, terminator included, hence twice as many bytes below.
    int count = MultiByteToWideChar(bds->settings.code_page, 0, text, -1, nullptr, 0);
    if (count <= 0) return 0;
    uint32_t offset = VMalloc(bds, 2 * uint32_t(count));
    if (!offset) {
      bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
      return 0;
    }
    wchar_t *to = reinterpret_cast<wchar_t *>(bds->heap.heap_base + offset);
    if (MultiByteToWideChar(bds->settings.code_page, 0, text, -1, to, count) <= 0) {
      VFree(bds, offset);
      return 0;
    }
    return StoreString(cell, VAL_UNICODE, offset);
  }
  if (flags & (VAL_INT | VAL_FLOAT)) {
    char text[kFloatTextSize];
    wchar_t wide[31];  // number texts are never longer
    if (!NumberText(bds, cell, text)) return 0;
    int count = MultiByteToWideChar(bds->settings.code_page, 0, text, -1, wide, 31);
    if (count <= 0) return 0;
    // The count includes the terminator and HeapStringCopyW adds its own: "42" gives 3, so 2 units
    // are passed.
    return StoreString(cell, VAL_UNICODE, HeapStringCopyW(bds, wide, uint32_t(count - 1)));
  }
  return 0;
}

int CellToFloat(BDS *bds, ValueCell *cell) {
  uint32_t flags = cell->flags;
  if (flags & VAL_FLOAT) return 1;
  if (flags & VAL_VARIANT) {
    // A string VARIANT is turned into text and falls through to the parser below; other kinds
    // convert directly or fail.
    if (IsBstrVariant(cell)) {
      if (!VariantToScriptKind(bds, VAL_STRING, cell) || !(cell->flags & VAL_STRING)) return 0;
    } else {
      if (VariantToScriptKind(bds, VAL_FLOAT, cell) && (cell->flags & VAL_FLOAT)) return 1;
      bds->error.err = 0;
      return 0;
    }
  } else if ((flags & VAL_UNICODE) && !(flags & VAL_STRING) && !CellToString(bds, cell)) {
    return 0;
  }
  // An integer is preferred to text, as every 32-bit integer fits a double exactly.
  if (!(cell->flags & VAL_VARIANT) && (cell->flags & VAL_INT)) {
    cell->real = double(cell->integer);
    cell->flags |= VAL_FLOAT;
    return 1;
  }
  if (!(cell->flags & VAL_STRING)) return 0;
  // Parsing into a local leaves the cell's float untouched when the text is not a number.
  double x;
  if (!StrToFloat(bds, TextOf(bds, cell), &x)) {
    bds->error.err = 0;  // an overflow the parser reported is the caller's conversion failure
    return 0;
  }
  cell->real = x;
  cell->flags |= VAL_FLOAT;
  return 1;
}
