// CResultVar: one script value carried into and out of COM (an ExprCell
// whose first sixteen bytes are a VARIANT, and the instance), with the
// ownership rules of VARIANTs in value cells and the conversions both ways.
//
// Ownership: a cell without a home (var_index 0xffff) owns its VARIANT, its
// strings and its array reference. A cell whose home is a variable or an
// array element shares that home's VARIANT until it makes its own (a
// conversion or a copy, `owns_variant`); its strings and array reference are
// always its own. What the CResultVar still owns when it is destroyed is
// released then; Detach and the write-backs move it out.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "com/object_handle.h"
#include "engine/core/bds.h"

class COleObjectRequest;

// The script kinds ToScriptKind converts to.
enum ScriptKind : uint32_t {
  KIND_NONE = 0,
  KIND_INT = 1,
  KIND_ANSI = 2,
  KIND_FLOAT = 32,
  KIND_BINARY = 65,
  KIND_WIDE = 128,
  KIND_ARRAY = 256,
};

class CResultVar {
 public:
  CResultVar();
  explicit CResultVar(BDS *bds);
  CResultVar(const CResultVar &) = delete;
  CResultVar &operator=(const CResultVar &) = delete;
  virtual ~CResultVar();

  ExprCell cell;
  BDS *bds;
  bool owns_variant = false;  // the VARIANT was made by this cell although it has a home

  ValueCell &v() { return cell.v; }
  const ValueCell &v() const { return cell.v; }
  VARIANT &variant() { return cell.v.variant; }
  bool HasHome() const { return cell.var_index != VAR_INDEX_NONE; }
  void SetNoHome() {
    cell.var_index = VAR_INDEX_NONE;
    cell.var_segment = -1;
    cell.source_cell = 0;
  }

  // 5.101: the cell and its home.
  void Clear();                      // releases what the cell owns; empty, no home
  void ClearKeepHome();              // the same, the home kept
  void CopyFrom(const ExprCell &source);  // shallow, home included; nothing duplicated
  uint32_t Detach(ExprCell *destination, bool release);
  bool IsObjectHandle() const;
  CComObjectAg *Handle() const;
  bool MakeObject(COleObjectRequest &request);
  // The cell becomes a constants object that owns tree (also on failure,
  // when the tree is deleted: 1491).
  bool CreateComObject(CConstantTree *tree);
  bool IsOwnCopy();
  // 1 when the home still holds the VARIANT this cell shares with it.
  bool HomeHoldsSameVariant();
  // Gives a cell that shares its home's VARIANT a copy of its own.
  bool OwnVariant();
  int NaturalKind() const;
  bool ToScriptKind(uint32_t kind);
  bool ToInteger();
  bool ToFloat();
  bool VariantToString(uint32_t kind);
  bool FromVariant(const VARIANT &value);
  bool WrapDispatch();
  bool StoreToVariable();
  bool ReloadFromVariable();
  void FreeStrings();

  // 5.108: to a VARIANT of a requested type (0 natural, VT_BYREF by reference).
  bool ToVariant(VARTYPE type);
  bool IntToVariant(VARTYPE type);
  bool StringToVariant(VARTYPE type);
  bool WideStringToVariant(VARTYPE type);
  bool ChangeType(VARTYPE type);
  bool MakeByRef(VARTYPE type);
  bool ResetToType(VARTYPE type);

  // 5.102: VARIANT arrays. Subscripts are the script's (0-based, the
  // array's dimensions in reverse order).
  bool GetSafeArrayElement(int count, const int32_t *subs, CResultVar &result);
  bool PutSafeArrayElement(int count, const int32_t *subs, CResultVar &value);
  // The cell's script array becomes a SAFEARRAY VARIANT of the requested type
  // (0: the elements' own types); the cell's reference on the script array
  // is dropped, never the array of the variable it was read from.
  bool ArrayToSafeArray(VARTYPE type);
  // The cell's SAFEARRAY becomes a script array of its own.
  bool VariantToArray();
  // The cell becomes a copy of an array element whose home is that element
  // (strings and array reference its own, the VARIANT shared).
  bool LoadFromCell(ValueCell *element);

  // 5.103: binary buffers. A buffer in transit has flags 0x241.
  bool BinaryToVariant(VARTYPE type);
  bool StoreToBinary();
  bool SafeArrayToBinary();
  static bool EnsureBinaryBuffer(BDS *bds, int32_t handle, int32_t count);

 private:
  void Init(BDS *b);
  void ReleaseOwned();
  void TakeRecord(CComObjectAg *record);  // the cell becomes the handle of record, owned
  // The home's cell in the current segment, or null.
  ValueCell *HomeCell();
  // Runs f (answering 1 or 0) on the home's cell, inside the home's variable
  // segment when that is another one (3815, 3816 when it cannot be entered
  // or left); 0 when there is no such cell.
  template <class F>
  int OnHome(F f);
  bool TextToVariant(VARTYPE type, const wchar_t *wide, const char *ansi);
  void SetVariant(const VARIANT &value);  // the cell becomes exactly this VARIANT, owned
};

// A growable array of CResultVars bound to one instance.
class CResultVarArray {
 public:
  CResultVarArray(BDS *bds, int count);
  ~CResultVarArray();
  CResultVarArray(const CResultVarArray &) = delete;
  CResultVarArray &operator=(const CResultVarArray &) = delete;
  int Count() const { return count_; }
  CResultVar &operator[](int i) { return *items_[i]; }
  // Grows by `more` cells, keeping every cell; false when memory fails.
  bool Grow(int more);
  void SetUsed(int used) { used_ = used; }
  int Used() const { return used_; }

 private:
  BDS *bds_;
  int count_ = 0;
  int used_ = 0;
  CResultVar **items_ = nullptr;
};

// VARIANT releases by the cell's flags: a handle record is deleted; a plain
// VARIANT's by-reference storage is read back and freed, then VariantClear.
void FreeValueVariant(uint32_t flags, VARIANT *variant);
// A handle becomes VT_DISPATCH with a reference of its own; with `release`
// the record is deleted. 0 without IDispatch; 1540 for a null handle.
int ObjectHandleToVariant(BDS *bds, VARIANT *variant, bool release);
// The IDispatch a VARIANT holds or refers to (VT_UNKNOWN queried, a new
// reference then: *added says so), or null.
IDispatch *GetDispatchFromVariant(BDS *bds, const VARIANT *variant, bool *added);
// Reads by-reference storage made by this layer back into the VARIANT and
// frees it.
void ReleaseByRefStorage(VARIANT *variant);
// The engine's copy of a cell's VARIANT; 1, or 0 with err set.
int CopyVariantResolved(BDS *bds, uint32_t flags, const VARIANT *source, VARIANT *destination);

// Text helpers in the script code page.
BSTR AnsiToBstr(BDS *bds, const char *text, UINT code_page);
uint32_t BstrToScriptString(BDS *bds, const wchar_t *text, uint32_t length, UINT code_page);
uint32_t BstrToWideScriptString(BDS *bds, const wchar_t *text, uint32_t length);

// Dates: YmdHms text to and from VT_DATE.
void VariantTimeToScriptDate(double date, char *buffer, size_t size);
int ScriptDateToVariantTime(const char *text, double *out);
// 1 when the cell's VARIANT holds a value with a fraction (or outside 32 bits).
int VariantNeedsRounding(const ValueCell *cell);

inline bool IsHandleCell(const ValueCell &c) {
  return (c.flags & (VAL_VARIANT | VAL_COMOBJ)) == (VAL_VARIANT | VAL_COMOBJ) && V_VT(&c.variant) == VT_BYREF;
}
