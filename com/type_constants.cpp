// Type-library constants; see type_constants.h.
#include "com/type_constants.h"
#include <algorithm>
#include <cstring>
#include "com/com_errors.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/core/arrays.h"

namespace {

// Gathers the enumeration constants of a type library into one set sorted by name, and copies such
// a set into a two-column script array. Build walks the library, AddEnumeration appends the usable
// constants through Add, and Settle then sorts them and drops repeated names before the set is
// handed out. Insert and Lookup search by halves, so they rely on sorted items and must not run
// between Add and Settle. Each constant owns its VARIANT, which is why copying and moving are
// spelled out.
constexpr WORD kLeftOut = VARFLAG_FHIDDEN | VARFLAG_FRESTRICTED | VARFLAG_FNONBROWSABLE;
constexpr size_t kNameBytes = 255;

// Sorting, searching and dropping duplicates must all use this one comparison. lstrcmpiA ignores
// case and follows the locale, so a byte-wise comparison elsewhere would miss names that are
// present.
bool Before(const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; }

}  // namespace

// ---------------------------------------------------------------- CConstant

CConstant::CConstant(const CConstant &other) : name(other.name) {
  // VariantCopy clears its destination first, so the bytes must already be a valid empty VARIANT.
  VariantInit(&value);
  if (FAILED(VariantCopy(&value, const_cast<VARIANT *>(&other.value)))) VariantInit(&value);
}

// Takes over the VARIANT's bytes and marks the source empty, or both destructors would free the
// same string or object. Being noexcept matters: a growing vector then moves its elements instead
// of copying them, and a copy can lose its value.
CConstant::CConstant(CConstant &&other) noexcept : name(std::move(other.name)), value(other.value) {
  VariantInit(&other.value);
}

// The parameter is already a copy or a moved-in object; after the swap it carries the old value
// away and clears it on return.
CConstant &CConstant::operator=(CConstant other) noexcept {
  name.swap(other.name);
  std::swap(value, other.value);
  return *this;
}

// ---------------------------------------------------------------- CConstantTree

CConstantTree::CConstantTree(const CConstantTree &other) { *this = other; }

CConstantTree &CConstantTree::operator=(const CConstantTree &other) {
  // Without this test, self-assignment would clear the items before reading them.
  if (this == &other) return *this;
  items_.clear();
  out_of_memory_ = false;
  try {
    items_.reserve(other.items_.size());
    for (const CConstant &c : other.items_) items_.push_back(c);
  } catch (...) {
    out_of_memory_ = true;  // what was copied stays usable
  }
  return *this;
}

bool CConstantTree::Insert(const CConstant &constant) {
  // Finds the first item not ordered before the name. It is either the same name or the place
  // where the new one keeps the order.
  auto at = std::lower_bound(items_.begin(), items_.end(), constant.name,
                             [](const CConstant &c, const std::string &n) { return Before(c.name, n); });
  if (at != items_.end() && !Before(constant.name, at->name)) return true;  // the first of a name stays
  try {
    items_.insert(at, constant);
  } catch (...) {
    out_of_memory_ = true;
    return false;
  }
  return true;
}

// The reference points into the set or at not_found_, so a later change to the set can invalidate
// it. A null name is looked up as an empty one.
const CConstant &CConstantTree::Lookup(const char *name) const {
  std::string key(name ? name : "");
  auto at = std::lower_bound(items_.begin(), items_.end(), key,
                             [](const CConstant &c, const std::string &n) { return Before(c.name, n); });
  if (at != items_.end() && !Before(key, at->name)) return *at;
  return not_found_;
}

bool CConstantTree::Add(CConstant &&constant) {
  try {
    items_.push_back(std::move(constant));
  } catch (...) {
    out_of_memory_ = true;
    return false;
  }
  return true;
}

void CConstantTree::Settle() {
  // With Red=1, Blue=2, RED=3 added in that order, the stable sort gives Blue, Red, RED, and
  // unique keeps Blue=2 and Red=1.
  std::stable_sort(items_.begin(), items_.end(), [](const CConstant &a, const CConstant &b) { return Before(a.name, b.name); });
  auto same = [](const CConstant &a, const CConstant &b) { return !Before(a.name, b.name) && !Before(b.name, a.name); };
  items_.erase(std::unique(items_.begin(), items_.end(), same), items_.end());
}

// ---------------------------------------------------------------- reading a library

std::string ConstantName(const wchar_t *name, UINT code_page) {
  std::string out;
  if (!name) return out;
  // Character by character (a surrogate pair is one), so that a long name
  // is cut between characters, never inside one.
  for (const wchar_t *p = name; *p;) {
    int units = (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
    char bytes[16];
    int n = WideCharToMultiByte(code_page, 0, p, units, bytes, sizeof bytes, nullptr, nullptr);
    // With 254 bytes stored, a two-byte character would make 256, so the name ends at 254. A
    // character that fails to convert also ends it.
    if (n <= 0 || out.size() + size_t(n) > kNameBytes) break;
    out.append(bytes, size_t(n));
    p += units;
  }
  return out;
}

HRESULT CTypeLibConstants::AddEnumeration(ITypeInfo *enumeration, CConstantTree *tree) {
  TYPEATTR *attr = nullptr;
  HRESULT hr = enumeration->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  for (UINT i = 0; i < attr->cVars && SUCCEEDED(hr); ++i) {
    VARDESC *var = nullptr;
    hr = enumeration->GetVarDesc(i, &var);
    if (FAILED(hr)) break;
    if (var->varkind == VAR_CONST && !(var->wVarFlags & kLeftOut) && var->lpvarValue) {
      BSTR name = nullptr;
      UINT got = 0;
      hr = enumeration->GetNames(var->memid, &name, 1, &got);
      if (SUCCEEDED(hr) && got) {
        CConstant constant;
        constant.name = ConstantName(name, bds_->settings.code_page);
        // The VARDESC is released at the end of each round, so the constant needs its own copy of
        // the value.
        hr = VariantCopy(&constant.value, var->lpvarValue);
        if (SUCCEEDED(hr) && !tree->Add(std::move(constant))) {
          bds_->error.err = kMsgCOMUnableAllocateLockMemory;
          hr = E_FAIL;
        }
      }
      SysFreeString(name);
    }
    enumeration->ReleaseVarDesc(var);
  }
  enumeration->ReleaseTypeAttr(attr);
  return hr;
}

HRESULT CTypeLibConstants::Build(CConstantTree **out) {
  *out = nullptr;
  if (!info_) return E_POINTER;
  ITypeLib *lib = nullptr;
  UINT own = 0;
  HRESULT hr = info_->GetContainingTypeLib(&lib, &own);
  if (FAILED(hr)) return hr;
  CConstantTree *tree = new (std::nothrow) CConstantTree;
  if (!tree) {
    lib->Release();
    bds_->error.err = kMsgCOMUnableAllocateLockMemory;
    return E_FAIL;
  }
  UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
    // own is the index of info_ itself, which needs no look.
    if (i == own) continue;
    TYPEKIND kind;
    hr = lib->GetTypeInfoType(i, &kind);
    if (FAILED(hr) || kind != TKIND_ENUM) continue;
    ITypeInfo *enumeration = nullptr;
    hr = lib->GetTypeInfo(i, &enumeration);
    if (SUCCEEDED(hr)) {
      hr = AddEnumeration(enumeration, tree);
      enumeration->Release();
    }
  }
  lib->Release();
  // One failing enumeration discards the whole set; the caller never gets a partial one.
  if (FAILED(hr)) {
    delete tree;
    return hr;
  }
  tree->Settle();
  *out = tree;
  return S_OK;
}

// ---------------------------------------------------------------- the array

int ConstantsToArray(BDS *bds, const CConstantTree &tree, ExprCell *result) {
  uint32_t n = tree.Count();
  // One row more than there are constants, for the count. With 3 constants there are 4 rows, and
  // row 2 lies in cells 4 and 5.
  if (CreateMyArray(bds, &result->v, int32_t(n + 1), 2, 0, 0, 0, 0, 2) < 0) return 0;
  MyArray *array = LiveArray(result->v.text);
  if (!array || !array->cells) {
    bds->error.err = kMsgErrorAccessingArrayData;
    return 0;
  }
  ValueCell *cells = array->cells;
  cells[0].flags = VAL_INT;
  cells[0].integer = int32_t(n);
  cells[1].flags = VAL_INT;
  cells[1].integer = 0;
  uint32_t row = 1;
  for (const CConstant &c : tree.InOrder()) {
    ValueCell &name = cells[row * 2];
    ValueCell &value = cells[row * 2 + 1];
    uint32_t offset = HeapStringCopy(bds, c.name.c_str(), uint32_t(c.name.size()));
    if (!offset) {
      bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
      return 0;
    }
    name.text = offset;
    name.flags = VAL_STRING;
    // The cell's bytes must be a valid VARIANT before VariantCopy clears them. The flags are set
    // only after the copy succeeded, so a failed cell never claims to hold one.
    VariantInit(&value.variant);
    HRESULT hr = VariantCopy(&value.variant, const_cast<VARIANT *>(&c.value));
    if (FAILED(hr)) {
      bds->error.err = MapComError(bds, hr, "CConstToArrayVisitor::Visit");
      return 0;
    }
    value.flags = VAL_VARIANT;
    ++row;
  }
  return 1;
}
