// CResultVar: the cell, its home and the VARIANT-to-script conversions; see
// result_var.h.
#include "com/result_var.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include "com/clr_dispatch.h"
#include "com/com_errors.h"
#include "com/object_request.h"
#include "com/type_constants.h"
#include "com/type_info.h"
#include "com/variant_type_names.h"
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/errors/message_ids.h"

namespace {

// Converts between COM VARIANTs and script values inside a result cell that may have a home,
// meaning a variable or an array element. A value enters from a call result, a request or its
// home, gains script kinds on demand beside its VARIANT, and leaves by being stored to the home or
// detached into another cell. The state that governs it all is owns_variant together with the
// home: a VARIANT read from a home is borrowed and must not be freed here, while one made here
// must be freed or handed on once. Conversions report through the shared error field, which the
// entry points save, clear and restore.
inline VARTYPE BaseType(const VARIANT *v) { return VARTYPE(V_VT(v) & ~VT_BYREF); }
inline bool ByRef(const VARIANT *v) { return (V_VT(v) & VT_BYREF) != 0; }
inline VARIANT *Mutable(const VARIANT *v) { return const_cast<VARIANT *>(v); }

void ClearStringFlagged(BDS *bds, ValueCell *c, uint32_t flag) {
  uint32_t &offset = flag == VAL_STRING ? c->text : c->wide;
  if ((c->flags & flag) && offset && bds) VFree(bds, offset);
  if (c->flags & flag) offset = 0;
  c->flags &= ~flag;
}

// A float VARIANT's value (also by reference).
bool FloatOf(const VARIANT *v, double *x, bool *single) {
  *single = false;
  switch (V_VT(v)) {
    case VT_R8: *x = V_R8(v); return true;
    // A null reference reads as 0.0 and not as a failure.
    case VT_R8 | VT_BYREF: *x = V_R8REF(v) ? *V_R8REF(v) : 0.0; return true;
    case VT_R4: *x = V_R4(v); *single = true; return true;
    case VT_R4 | VT_BYREF: *x = V_R4REF(v) ? *V_R4REF(v) : 0.0; *single = true; return true;
    default: return false;
  }
}

// A coerced copy of the VARIANT in out; 1257 when the type refuses it.
bool Coerce(BDS *bds, const VARIANT *v, VARTYPE type, VARIANT *out) {
  VariantInit(out);
  // The caller owns the result. That matters for VT_BSTR, whose text has to be freed; VT_I4 and
  // VT_R8 hold nothing.
  if (SUCCEEDED(VariantChangeType(out, Mutable(v), 0, type))) return true;
  bds->error.err = kMsgOleTypeMismatch;
  return false;
}

bool CurrencyHoldsFraction(const CY *cy) {
  if (!cy) return false;
  // Currency counts ten-thousandths: 12.5 is 125000, whose remainder 5000 marks a fraction, while
  // 30000 is plain 3. Whole amounts outside 32 bits are reported in the same way.
  int64_t units = cy->int64, whole = units / 10000;
  return units % 10000 != 0 || whole < INT32_MIN || whole > INT32_MAX;
}

bool DecimalHoldsFraction(const DECIMAL *d) {
  // The stored form decides, not the value: 10 with scale 1 counts although it equals 1. The sign
  // is not looked at, so the magnitude limit is 2147483647 on both sides.
  return d && (d->scale != 0 || d->Hi32 != 0 || d->Mid32 != 0 || d->Lo32 > 0x7FFFFFFFu);
}

}  // namespace

// ---------------------------------------------------------------- text helpers

BSTR AnsiToBstr(BDS *bds, const char *text, UINT code_page) {
  if (!text) return nullptr;
  // Passing -1 makes the count include the terminator, hence n - 1 below. SysAllocStringLen adds
  // room for a terminator itself, so writing n units fits. A count of 0, from a failed conversion,
  // ends as an empty BSTR.
  int n = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, n > 0 ? UINT(n - 1) : 0);
  if (!out) {
    bds->error.err = kMsgCOMOutMemoryBufferTooSmall;
    return nullptr;
  }
  if (n > 0) MultiByteToWideChar(code_page, 0, text, -1, out, n);
  else out[0] = 0;
  return out;
}

uint32_t BstrToScriptString(BDS *bds, const wchar_t *text, uint32_t length, UINT code_page) {
  // Sized for the code page: a UTF-16 unit may need several bytes.
  int size = length ? WideCharToMultiByte(code_page, 0, text, int(length), nullptr, 0, nullptr, nullptr) : 0;
  // Zero bytes is an error only for non-empty text. Empty text still gets a one-byte allocation,
  // because offset 0 is how callers see a failure.
  if (length && size <= 0) {
    bds->error.err = kMsgVariableCouldNotConvertedString;
    return 0;
  }
  uint32_t offset = VMalloc(bds, uint32_t(size) + 1);
  if (!offset) {
    bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  char *to = reinterpret_cast<char *>(bds->heap.heap_base + offset);
  if (size) WideCharToMultiByte(code_page, 0, text, int(length), to, size, nullptr, nullptr);
  to[size] = 0;
  return offset;
}

uint32_t BstrToWideScriptString(BDS *bds, const wchar_t *text, uint32_t length) {
  // Null text is taken as empty whatever length says.
  return HeapStringCopyW(bds, text ? text : L"", text ? length : 0);
}

void VariantTimeToScriptDate(double date, char *buffer, size_t size) {
  SYSTEMTIME st;
  // A date the system cannot express becomes an all-zero text and not an error.
  if (!VariantTimeToSystemTime(date, &st)) {
    snprintf(buffer, size, "0000:00:00:00:00:00");
    return;
  }
  snprintf(buffer, size, "%04d:%02d:%02d:%02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
}

int ScriptDateToVariantTime(const char *text, double *out) {
  // Accepts three or six numbers separated by colons: "2024:02:29" leaves the loop at its end with
  // count 3, and the time parts stay 0. Four or five parts are refused, and so is an empty part,
  // since each must start with a digit. The result is 0 on refusal, with out unwritten by the
  // checks here.
  if (!text || !*text) return 0;
  int parts[6] = {0, 0, 0, 0, 0, 0}, count = 0;
  const char *p = text;
  while (count < 6) {
    if (*p < '0' || *p > '9') return 0;
    // At most five digits are read per part, so value cannot overflow; a sixth is then found where
    // a colon must stand, and the text is refused.
    int value = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 5) value = value * 10 + (*p++ - '0'), ++digits;
    parts[count++] = value;
    if (!*p) break;
    if (*p++ != ':') return 0;
  }
  if (*p || (count != 3 && count != 6)) return 0;
  int year = parts[0];
  // 49 becomes 2049 and 50 becomes 1950. This comes before the leap-year test, which needs the
  // full year.
  if (year < 100) year += year < 50 ? 2000 : 1900;  // two-digit years
  int month = parts[1], day = parts[2];
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February is listed with 29 days, so the leap rule is needed just for that one date: 2000:02:29
  // passes, 1900:02:29 does not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return 0;
  if (parts[3] > 23 || parts[4] > 59 || parts[5] > 59) return 0;
  SYSTEMTIME st = {};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  st.wHour = WORD(parts[3]);
  st.wMinute = WORD(parts[4]);
  st.wSecond = WORD(parts[5]);
  return SystemTimeToVariantTime(&st, out) ? 1 : 0;
}

// Floats answer 1 whatever their value; currency and decimal answer 1 only when they are not a
// whole number of the accepted range.
int VariantNeedsRounding(const ValueCell *cell) {
  if (!(cell->flags & VAL_VARIANT)) return 0;
  const VARIANT *v = &cell->variant;
  switch (BaseType(v)) {
    case VT_R4:
    case VT_R8: return 1;
    case VT_CY: return CurrencyHoldsFraction(ByRef(v) ? V_CYREF(v) : &V_CY(v));
    case VT_DECIMAL: return DecimalHoldsFraction(ByRef(v) ? V_DECIMALREF(v) : &V_DECIMAL(v));
    default: return 0;
  }
}

// ---------------------------------------------------------------- free functions

void FreeValueVariant(uint32_t flags, VARIANT *variant) {
  if (!(flags & VAL_VARIANT)) return;
  if (flags & VAL_COMOBJ) {
    CComObjectAg *record = HandleRecord(variant);
    // The VARIANT stops naming the record before the delete, so anything that runs while the
    // object is released cannot reach it from here.
    V_VT(variant) = VT_EMPTY;
    V_BYREF(variant) = nullptr;
    delete record;
    return;
  }
  // VariantClear does not free what a by-reference VARIANT points to, so that storage is released
  // first.
  if (ByRef(variant)) ReleaseByRefStorage(variant);
  // A type VariantClear does not know is left as nothing rather than kept.
  if (FAILED(VariantClear(variant))) V_VT(variant) = VT_EMPTY;
}

int ObjectHandleToVariant(BDS *bds, VARIANT *variant, bool release) {
  CComObjectAg *record = HandleRecord(variant);
  if (!record) {
    bds->error.err = kMsgOleObjectNULLObjectHandle;
    return 0;
  }
  IDispatch *dispatch = record->Dispatch();
  // A record without a dispatch, such as one for constants, gives 0 with no error set.
  if (!dispatch) return 0;
  // The reference is taken before the record goes, because the record may hold the last one.
  // Without release the record stays alive though this VARIANT no longer names it, so the caller
  // needs another way to it.
  dispatch->AddRef();
  if (release) delete record;
  V_VT(variant) = VT_DISPATCH;
  V_DISPATCH(variant) = dispatch;
  return 1;
}

// Tells through added who owns the result: a VT_DISPATCH pointer is borrowed from the VARIANT,
// while one obtained from an IUnknown must be released by the caller. Null with no error set means
// that the VARIANT holds no object; null with an error means that the object refused.
IDispatch *GetDispatchFromVariant(BDS *bds, const VARIANT *v, bool *added) {
  *added = false;
  IUnknown *unknown = nullptr;
  switch (V_VT(v)) {
    case VT_DISPATCH: return V_DISPATCH(v);
    case VT_DISPATCH | VT_BYREF: return V_DISPATCHREF(v) ? *V_DISPATCHREF(v) : nullptr;
    case VT_UNKNOWN: unknown = V_UNKNOWN(v); break;
    case VT_UNKNOWN | VT_BYREF: unknown = V_UNKNOWNREF(v) ? *V_UNKNOWNREF(v) : nullptr; break;
    default: return nullptr;
  }
  if (!unknown) return nullptr;
  IDispatch *dispatch = nullptr;
  // A borrowed view of the pointer: it takes no reference and so is not cleared afterwards.
  VARIANT plain;
  V_VT(&plain) = VT_UNKNOWN;
  V_UNKNOWN(&plain) = unknown;
  HRESULT hr = WrapClrVariant(plain, &dispatch);  // a .NET object answers through its own wrapper
  if (SUCCEEDED(hr) && dispatch) return *added = true, dispatch;
  // A wrapper call that succeeds without giving a pointer means an ordinary object, which is asked
  // directly.
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
  if (FAILED(hr) || !dispatch) {
    bds->error.err = MapComError(bds, FAILED(hr) ? hr : E_NOINTERFACE, "GetDispatchFromVariant");
    return nullptr;
  }
  *added = true;
  return dispatch;
}

// ---------------------------------------------------------------- CResultVar: cell and home

CResultVar::CResultVar() { Init(nullptr); }
CResultVar::CResultVar(BDS *b) { Init(b); }

void CResultVar::Init(BDS *b) {
  bds = b;
  memset(&cell, 0, sizeof cell);
  V_VT(&cell.v.variant) = VT_EMPTY;
  SetNoHome();
  owns_variant = false;
}

CResultVar::~CResultVar() {
  if (cell.v.flags) Clear();
}

// Finds the home without switching segments, so a variable of another segment gives null here;
// OnHome is the way to reach those.
ValueCell *CResultVar::HomeCell() {
  if (cell.var_index == VAR_INDEX_ELEMENT) return reinterpret_cast<ValueCell *>(uintptr_t(cell.source_cell));
  if (!HasHome() || !bds || !bds->vars.var_table) return nullptr;
  if (cell.var_segment != -1 && cell.var_segment != int16_t(bds->vars.cur_segment)) return nullptr;
  if (cell.var_index >= bds->vars.var_count) return nullptr;
  return &bds->vars.var_table[cell.var_index].cell;
}

template <class F>
int CResultVar::OnHome(F f) {
  if (cell.var_index == VAR_INDEX_ELEMENT) {
    ValueCell *element = HomeCell();
    return element ? f(element) : 0;
  }
  // The variable is looked up inside the callback, once its segment is the current one. A segment
  // of -1 means whichever is current now. A result of 0 covers both a missing home and a callback
  // that failed.
  int segment = cell.var_segment == -1 ? bds->vars.cur_segment : cell.var_segment;
  return RunInSegment(bds, segment, [&] {
    return cell.var_index < bds->vars.var_count ? f(&bds->vars.var_table[cell.var_index].cell) : 0;
  });
}

bool CResultVar::IsOwnCopy() {
  // Whatever this cell made is marked so: a VARIANT read from a home stays
  // the home's, even when the home has changed meanwhile (it was released
  // there then, and must not be released twice).
  return !HasHome() || owns_variant;
}

bool CResultVar::HomeHoldsSameVariant() {
  if (!HasHome()) return false;
  return OnHome([&](ValueCell *home) {
           // Compares bytes, not values: two BSTRs with equal text at different addresses differ.
           // A match means that both cells refer to the same storage.
           return (home->flags & VAL_VARIANT) && !memcmp(&home->variant, &cell.v.variant, sizeof(VARIANT)) ? 1 : 0;
         }) != 0;
}

// Swaps a borrowed VARIANT for a copy of its own. The borrowed one is overwritten without being
// freed, since the home still owns it, and a failed copy leaves the cell as it was.
bool CResultVar::OwnVariant() {
  if (!(cell.v.flags & VAL_VARIANT) || IsOwnCopy()) return true;
  VARIANT copy;
  VariantInit(&copy);
  if (!CopyVariantResolved(bds, cell.v.flags, &cell.v.variant, &copy)) return false;
  cell.v.variant = copy;
  // A handle's integer mirrors its record's address, so it has to follow the copied record.
  if (cell.v.flags & VAL_COMOBJ) cell.v.integer = int32_t(reinterpret_cast<uintptr_t>(V_BYREF(&copy)));
  owns_variant = true;
  return true;
}

void CResultVar::ReleaseOwned() {
  ValueCell &c = cell.v;
  uint32_t flags = c.flags;
  // Ownership and flags are noted before the clear, which leaves the VARIANT alone; the next step
  // then frees it only if it belongs to this cell. A borrowed one is simply forgotten.
  bool variant_owned = (flags & VAL_VARIANT) && IsOwnCopy();
  if (bds) ClearValueCell(bds, &c, 0, CELL_RAW | CLEAR_KEEP_VARIANT);
  if (variant_owned) FreeValueVariant(flags, &c.variant);
  V_VT(&c.variant) = VT_EMPTY;
  c.real = 0.0;
  c.integer = 0;
  c.flags = 0;
  c.text = c.wide = 0;
  owns_variant = false;
}

void CResultVar::Clear() {
  ReleaseOwned();
  SetNoHome();
}

// Empties the value but remembers the home, so that a new value can still be stored there.
void CResultVar::ClearKeepHome() { ReleaseOwned(); }

// A plain byte copy that releases nothing, so the cell must be empty beforehand. If the source has
// a home its VARIANT counts as borrowed; without one this cell will free it, and the source must
// not.
void CResultVar::CopyFrom(const ExprCell &source) {
  cell = source;
  owns_variant = false;
}

// Moves the value out and returns the flags it had. Strings, arrays and an owned VARIANT pass to
// the destination, and zero flags here keep the destructor from releasing them again. With release
// set, the destination's former value is cleared first.
uint32_t CResultVar::Detach(ExprCell *destination, bool release) {
  if (release) {
    ClearValueCell(bds, &destination->v, 0, CELL_EXPR);
    destination->v.flags = 0;
  }
  // An empty cell is handed on as integer 0, so the destination receives a usable value.
  if (!cell.v.flags) {
    cell.v.integer = 0;
    cell.v.flags = VAL_INT;
  }
  uint32_t old = cell.v.flags;
  *destination = cell;
  // A VARIANT this cell made belongs to the destination, which then must not
  // take it for its home's.
  if (owns_variant && (old & VAL_VARIANT)) {
    destination->var_index = VAR_INDEX_NONE;
    destination->var_segment = -1;
    destination->source_cell = 0;
  }
  cell.v.flags = 0;
  owns_variant = false;
  return old;
}

bool CResultVar::IsObjectHandle() const { return IsHandleCell(cell.v); }

CComObjectAg *CResultVar::Handle() const { return IsObjectHandle() ? HandleRecord(&cell.v.variant) : nullptr; }

bool CResultVar::MakeObject(COleObjectRequest &request) {
  CComObjectAg *record = new (std::nothrow) CComObjectAg;
  if (!record) {
    bds->error.err = kMsgCOMUnableAllocateLockMemory;
    return false;
  }
  HRESULT hr = record->Init(request);
  if (FAILED(hr)) {
    delete record;
    bds->error.err = MapComError(bds, hr, "CComObjectAg::MakeObject");
    return false;
  }
  // The cell changes only after Init has succeeded; a failed request leaves its former value in
  // place.
  TakeRecord(record);
  return true;
}

void CResultVar::TakeRecord(CComObjectAg *record) {
  // The old value is released but the home is kept. From here the cell owns the record, and
  // owns_variant keeps it from being taken for the home's.
  ReleaseOwned();
  V_VT(&cell.v.variant) = VT_BYREF;
  V_BYREF(&cell.v.variant) = record;
  cell.v.integer = int32_t(reinterpret_cast<uintptr_t>(record));
  cell.v.flags = VAL_INT | VAL_VARIANT | VAL_COMOBJ;
  owns_variant = true;
}

// Takes over the tree in every case: on failure it is deleted here, so the caller must not free
// it.
bool CResultVar::CreateComObject(CConstantTree *tree) {
  CComObjectAg *record = new (std::nothrow) CComObjectAg;
  if (!record) {
    delete tree;
    bds->error.err = kMsgCOMUnableAllocateLockMemory;
    return false;
  }
  record->constants = tree;
  TakeRecord(record);
  return true;
}

int CResultVar::NaturalKind() const {
  if (IsObjectHandle()) return KIND_INT;
  VARTYPE vt = BaseType(&cell.v.variant);
  switch (vt) {
    case VT_NULL:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL: return KIND_ANSI;
    case VT_R4:
    case VT_R8:
    case VT_I8:
    // Eight-byte integers go to float because the cell's integer takes 32 bits.
    case VT_UI8: return KIND_FLOAT;
    case VT_BSTR: return KIND_WIDE;
    case VT_VARIANT:
    case 15: return KIND_NONE;
    // Array VARIANTs carry the VT_ARRAY bit, which puts them far above 21, so they have no scalar
    // kind. Smaller integers, booleans and empty values end as integers.
    default: return vt > 21 ? KIND_NONE : KIND_INT;
  }
}

void CResultVar::FreeStrings() {
  ValueCell &c = cell.v;
  uint32_t flags = c.flags;
  ClearStringFlagged(bds, &c, VAL_STRING);
  ClearStringFlagged(bds, &c, VAL_UNICODE);
  // The flags come back though the offsets are now 0. ToScriptKind checks the offset as well, so
  // such a kind is converted anew and not taken as present.
  c.flags = flags;
  if (flags & VAL_STRING) c.text = 0;
  if (flags & VAL_UNICODE) c.wide = 0;
}

// The cell keeps its VARIANT and takes a number in place of its texts.
static void KeepOnlyNumber(BDS *bds, ValueCell *c, uint32_t number_flag) {
  ClearStringFlagged(bds, c, VAL_STRING);
  ClearStringFlagged(bds, c, VAL_UNICODE);
  // The mask also drops an earlier number flag, leaving just the number computed now as valid.
  c->flags = (c->flags & (VAL_VARIANT | VAL_COMOBJ)) | number_flag;
}

bool CResultVar::ToInteger() {
  ValueCell &c = cell.v;
  const VARIANT *v = &c.variant;
  if (IsObjectHandle()) {
    // A constants object has no object of its own: its number is its tree's.
    CComObjectAg *record = Handle();
    const void *number = !record                  ? nullptr
                         : record->HasConstants() ? static_cast<const void *>(record->constants)
                                                  : record->Dispatch();
    c.integer = int32_t(reinterpret_cast<uintptr_t>(number));
    c.flags |= VAL_INT;
    return !bds->error.err;
  }
  double x;
  bool single;
  int32_t value;
  if (FloatOf(v, &x, &single)) {
    // A value beyond the integers stays a plain float (the VARIANT, which
    // owns nothing, is left behind).
    if (!(x >= -2147483645.0 && x <= 2147483645.0)) {
      // A NaN fails both range comparisons and so comes here too.
      FreeStrings();
      c.real = x;
      c.flags = VAL_FLOAT;
      return !bds->error.err;
    }
    // The cast cuts toward zero, so 2.5 goes through 3.0 to 3 and -2.5 through -3.0 to -3.
    value = int32_t(x >= 0 ? x + 0.5 : x - 0.5);  // half away from zero
  } else if (V_VT(v) == VT_DISPATCH || V_VT(v) == VT_UNKNOWN) {
    value = int32_t(reinterpret_cast<uintptr_t>(V_UNKNOWN(v)));
  } else if (V_VT(v) == (VT_DISPATCH | VT_BYREF) || V_VT(v) == (VT_UNKNOWN | VT_BYREF)) {
    value = V_UNKNOWNREF(v) ? int32_t(reinterpret_cast<uintptr_t>(*V_UNKNOWNREF(v))) : 0;
  } else {
    VARIANT t;
    // On refusal the cell is untouched and the type mismatch is already set.
    if (!Coerce(bds, v, VT_I4, &t)) return false;
    value = V_I4(&t);
  }
  c.integer = value;
  KeepOnlyNumber(bds, &c, VAL_INT);
  return !bds->error.err;
}

bool CResultVar::ToFloat() {
  ValueCell &c = cell.v;
  if (IsObjectHandle() && !(c.flags & VAL_INT) && !ToInteger()) return false;
  // An integer already present is the source, and it stays valid beside the float.
  if (c.flags & VAL_INT) {
    c.real = c.integer;
    c.flags |= VAL_FLOAT;
    return true;
  }
  double x;
  bool single;
  if (FloatOf(&c.variant, &x, &single)) {
    if (single) {
      // Rounded to single precision before the floor (a store, so that the
      // FPU's wider registers cannot keep the digits).
      volatile float product = float(x * 1000000.0);
      // A single 0.7 is really 0.69999998..., and times a million 699999.988. Stored as a float
      // this becomes 700000, so the floor gives 0.7; floored directly it would give 0.699999.
      x = std::floor(double(product)) * 0.000001;
    }
  } else {
    VARIANT t;
    if (!Coerce(bds, &c.variant, VT_R8, &t)) return false;
    x = V_R8(&t);
  }
  c.real = x;
  KeepOnlyNumber(bds, &c, VAL_FLOAT);
  return true;
}

// Each type is first reduced to either narrow text in plain or wide text with a length, and the
// shared end then makes the heap string of the wanted kind. The VARIANT stays in the cell, and the
// new text is added beside it.
bool CResultVar::VariantToString(uint32_t kind) {
  ValueCell &c = cell.v;
  const VARIANT *v = &c.variant;
  char text[64];
  const char *plain = nullptr;
  BSTR owned = nullptr;
  const wchar_t *wide = nullptr;
  uint32_t wide_length = 0;
  double x;
  bool single;
  VARTYPE vt = V_VT(v);
  if (vt == VT_NULL) {
    plain = "";
  } else if (FloatOf(v, &x, &single)) {
    if (single) x = std::floor(x * 1000000.0) * 0.000001;
    if (!FloatToStr(bds, x, text)) return false;
    plain = text;
  } else if (BaseType(v) == VT_CY) {
    HRESULT hr = VarBstrFromCy(ByRef(v) ? *V_CYREF(v) : V_CY(v), LOCALE_USER_DEFAULT, 0, &owned);
    if (FAILED(hr)) {
      bds->error.err = MapComError(bds, hr, "CResultVar::VariantToString");
      return false;
    }
  } else if (BaseType(v) == VT_DATE) {
    VariantTimeToScriptDate(ByRef(v) ? *V_DATEREF(v) : V_DATE(v), text, sizeof text);
    plain = text;
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_BYREF || vt == (VT_BYREF | VT_DISPATCH) ||
             vt == (VT_BYREF | VT_UNKNOWN)) {
    // Objects and handles appear as the decimal form of the number that ToInteger gives them. That
    // call also leaves the integer valid in the cell.
    if (!ToInteger()) return false;
    NumToStr(c.integer, text, 10);
    plain = text;
  } else if (vt == VT_BSTR) {
    // A null BSTR is COM's empty text.
    wide = V_BSTR(v) ? V_BSTR(v) : L"";
    // The length comes from the BSTR itself, so embedded zero characters are kept.
    wide_length = V_BSTR(v) ? SysStringLen(V_BSTR(v)) : 0;
  } else {
    VARIANT t;
    if (!Coerce(bds, v, VT_BSTR, &t)) return false;
    // The coerced text changes hands here: t is not cleared, and owned is freed once after the
    // copy.
    owned = V_BSTR(&t);
    if (!owned) wide = L"";
  }
  if (owned) {
    wide = owned;
    wide_length = SysStringLen(owned);
  }
  uint32_t offset;
  if (plain) {
    if (kind == KIND_WIDE) {
      wchar_t w[64];
      int n = MultiByteToWideChar(bds->settings.code_page, 0, plain, -1, w, 64);
      // The count includes the terminator, which HeapStringCopyW is not to count.
      offset = n > 0 ? HeapStringCopyW(bds, w, uint32_t(n - 1)) : 0;
      if (n <= 0) bds->error.err = kMsgVariableCouldNotConvertedUnicode;
    } else {
      offset = HeapStringCopy(bds, plain, uint32_t(strlen(plain)));
    }
  } else {
    offset = kind == KIND_WIDE ? BstrToWideScriptString(bds, wide, wide_length)
                               : BstrToScriptString(bds, wide, wide_length, bds->settings.code_page);
  }
  // Freeing a null BSTR does nothing, so all paths can share this line.
  SysFreeString(owned);
  if (!offset) return false;
  uint32_t flag = kind == KIND_WIDE ? VAL_UNICODE : VAL_STRING;
  // The old text goes only once the new one exists, so a failed allocation loses nothing.
  ClearStringFlagged(bds, &c, flag);
  (flag == VAL_STRING ? c.text : c.wide) = offset;
  c.flags |= flag;
  return !bds->error.err;
}

bool CResultVar::ToScriptKind(uint32_t kind) {
  ValueCell &c = cell.v;
  // A string flag counts only with a non-zero offset; a flag left behind by FreeStrings leads to a
  // new conversion.
  if ((c.flags & kind) && (!(kind & VAL_STRING) || c.text) && (!(kind & VAL_UNICODE) || c.wide)) return true;
  if (!(c.flags & VAL_VARIANT)) return false;
  uint16_t saved = bds->error.err;
  // The converters judge success by the error field, so a pending error must be out of the way or
  // it would look like theirs. Success puts it back; a failure leaves the new error in its place.
  bds->error.err = 0;
  switch (kind) {
    case KIND_INT: ToInteger(); break;
    case KIND_ANSI:
    case KIND_WIDE: VariantToString(kind); break;
    case KIND_FLOAT: ToFloat(); break;
    case KIND_ARRAY: VariantToArray(); break;
    case KIND_BINARY:
      bds->error.err = saved;  // nothing converts to a buffer here; the pending error stays
      return false;
    default: break;
  }
  if (bds->error.err) return false;
  bds->error.err = saved;
  return true;
}

bool CResultVar::FromVariant(const VARIANT &value) {
  // The old content goes before value is read, so value must not be a VARIANT that this cell owns.
  // A failure later on leaves the cell empty with its home kept.
  ClearKeepHome();
  uint16_t saved = bds->error.err;
  bds->error.err = 0;
  bool added = false;
  IDispatch *dispatch = GetDispatchFromVariant(bds, &value, &added);
  if (bds->error.err) return false;
  bool ok;
  if (dispatch) {
    COleObjectRequest request;
    request.InitByDispatch(dispatch, true);
    // The request has taken its own reference, so the one received from the lookup can go before
    // the object is made.
    if (added) dispatch->Release();
    ok = MakeObject(request);
  } else {
    // A by-reference result refers to the callee's memory: take the value.
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = ByRef(&value) ? VariantCopyInd(&copy, Mutable(&value)) : VariantCopy(&copy, Mutable(&value));
    if (FAILED(hr)) {
      bds->error.err = MapComError(bds, hr, "VariantCopy");
      return false;
    }
    // The copy moves into the cell byte for byte and is therefore not cleared here.
    SetVariant(copy);
    ok = true;
  }
  if (!ok) return false;
  bds->error.err = saved;
  return true;
}

// Takes over the VARIANT without copying, so the caller must not clear it. Nothing old is released
// and the string offsets are just zeroed, so the cell must have been emptied first.
void CResultVar::SetVariant(const VARIANT &value) {
  cell.v.variant = value;
  cell.v.text = cell.v.wide = 0;
  cell.v.flags = VAL_VARIANT;
  owns_variant = true;
}

bool CResultVar::WrapDispatch() {
  bool added = false;
  IDispatch *dispatch = GetDispatchFromVariant(bds, &cell.v.variant, &added);
  if (!dispatch) {
    // A more precise error from the lookup is kept; the general one fills in when the VARIANT was
    // simply no object.
    if (!bds->error.err) bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod;
    return false;
  }
  if (!added) dispatch->AddRef();  // held while the VARIANT goes
  // On both paths one reference is held here, which keeps the object alive until the request has
  // its own.
  ClearKeepHome();
  COleObjectRequest request;
  request.InitByDispatch(dispatch, true);
  dispatch->Release();
  return MakeObject(request);
}

bool CResultVar::StoreToVariable() {
  if (!HasHome()) return true;
  auto store = [&](ValueCell *target) -> int {
    if (!target) return 0;
    ValueCell &c = cell.v;
    // The target's VARIANT is freed unless it is the very one this cell borrowed and now writes
    // back; freeing that would leave the variable with a dead pointer.
    if ((target->flags & VAL_VARIANT) &&
        (!(c.flags & VAL_VARIANT) || owns_variant || memcmp(&target->variant, &c.variant, sizeof(VARIANT))))
      FreeValueVariant(target->flags, &target->variant);
    if ((target->flags & VAL_ARRAY) && target->text) {
      // Loading added a reference for this cell, so when both sides name the same array one of the
      // two references is surplus.
      if ((c.flags & VAL_ARRAY) && c.text == target->text) DropArrayReference(bds, &c);  // the home keeps its own
      else DropArrayReference(bds, target);
    } else {
      // Loading duplicates strings, so the target's texts are its own and can be freed without
      // touching those about to be stored.
      ClearStringFlagged(bds, target, VAL_STRING);
      ClearStringFlagged(bds, target, VAL_UNICODE);
    }
    if (!c.flags) {
      c.integer = 0;
      c.flags = VAL_INT;
    }
    target->variant = c.variant;
    target->real = c.real;
    target->integer = c.integer;
    target->flags = c.flags;
    target->text = c.text;
    target->wide = c.wide;
    // The value has moved into the home; zero flags stop this cell from releasing it as well.
    c.flags = 0;
    owns_variant = false;
    return 1;
  };
  return OnHome(store) != 0;
}

// Strings are duplicated and an array gains a reference, but the VARIANT stays the element's,
// hence owns_variant is false. The home is set only after a successful copy.
bool CResultVar::LoadFromCell(ValueCell *element) {
  Clear();
  if (!CopyValueCell(bds, element, &cell.v, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_ADD_ARRAY_REF))
    return false;
  cell.var_index = VAR_INDEX_ELEMENT;
  cell.var_segment = -1;
  // The element is remembered by address, so it must not move or be freed while this cell may
  // still store to it.
  cell.source_cell = uint32_t(reinterpret_cast<uintptr_t>(element));
  owns_variant = false;
  return true;
}

bool CResultVar::ReloadFromVariable() {
  // The old value goes first, so if the home turns out to be missing the cell is left empty and
  // the result is false.
  if (cell.v.flags) ClearKeepHome();
  if (!HasHome()) return true;
  auto load = [&](ValueCell *home) -> int {
    if (!home) return 0;
    ExprCell saved = cell;
    if (!CopyValueCell(bds, home, &cell.v, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_ADD_ARRAY_REF))
      return 0;
    // The home fields are put back after the copy, so that a later store reaches the same
    // variable.
    cell.source_cell = saved.source_cell;
    cell.var_index = saved.var_index;
    cell.var_segment = saved.var_segment;
    owns_variant = false;
    return 1;
  };
  return OnHome(load) != 0;
}

// ---------------------------------------------------------------- CResultVarArray

CResultVarArray::CResultVarArray(BDS *bds, int count) : bds_(bds) {
  if (count > 0) Grow(count);
}

CResultVarArray::~CResultVarArray() {
  for (int i = count_ - 1; i >= 0; --i) delete items_[i];
  delete[] items_;
}

// All or nothing: on failure the array keeps its old size and items. Just the pointer table is
// replaced, so addresses of existing cells stay valid as the array grows.
bool CResultVarArray::Grow(int more) {
  CResultVar **grown = new (std::nothrow) CResultVar *[size_t(count_ + more)];
  if (!grown) return false;
  for (int i = 0; i < count_; ++i) grown[i] = items_[i];
  int made = count_;
  for (; made < count_ + more; ++made) {
    grown[made] = new (std::nothrow) CResultVar(bds_);
    if (!grown[made]) break;
  }
  if (made < count_ + more) {
    // Only the new cells are deleted, as the older pointers still belong to items_. With 4 cells
    // and 2 wanted, a failure on the second leaves made at 5, and just index 4 is removed.
    for (int i = count_; i < made; ++i) delete grown[i];
    delete[] grown;
    return false;
  }
  delete[] items_;
  items_ = grown;
  count_ += more;
  return true;
}
