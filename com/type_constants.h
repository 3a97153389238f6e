// Type-library constants: the constant set that ObjectConstantsGet hangs on
// a constants object (every enumeration constant of an object's type
// library, by name), its reading from the library, and its copy into the
// two-column array of ObjectConstToArray.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <string>
#include <vector>
#include "engine/core/bds.h"

// One constant: its name in the script code page and its value (owned).
class CConstant {
 public:
  CConstant() { VariantInit(&value); }
  CConstant(const CConstant &other);  // a value that cannot be copied stays empty
  CConstant(CConstant &&other) noexcept;
  CConstant &operator=(CConstant other) noexcept;
  virtual ~CConstant() { VariantClear(&value); }

  std::string name;
  VARIANT value;
};

// The constants of one constants object, ordered by name as lstrcmpiA orders
// them (names differing only in letter case are one key). Kept as a sorted
// array: a library's names often arrive sorted, which would make a plain
// search tree a list, and a large library must neither recurse deep nor
// turn quadratic while it is read.
class CConstantTree {
 public:
  CConstantTree() = default;
  CConstantTree(const CConstantTree &other);  // deep copy; out of memory keeps what was copied
  CConstantTree &operator=(const CConstantTree &other);
  virtual ~CConstantTree() = default;

  // Adds a constant whose name is not there yet (the first of a name wins);
  // false when memory ran out (the flag is set).
  bool Insert(const CConstant &constant);
  // The constant of the name, or the not-found constant (empty value).
  const CConstant &Lookup(const char *name) const;
  bool IsEmpty() const { return items_.empty(); }
  uint32_t Count() const { return uint32_t(items_.size()); }
  const std::vector<CConstant> &InOrder() const { return items_; }
  void Clear() { items_.clear(); }
  bool OutOfMemory() const { return out_of_memory_; }

  // Building from many constants at once: Add keeps them in arrival order,
  // Settle sorts them (stably, so that the first of a name wins) and drops
  // the later ones of every name. false when memory ran out.
  bool Add(CConstant &&constant);
  void Settle();

 private:
  std::vector<CConstant> items_;
  CConstant not_found_;
  bool out_of_memory_ = false;
};

// Reads the enumeration constants of the type library that holds info.
class CTypeLibConstants {
 public:
  CTypeLibConstants(BDS *bds, ITypeInfo *info) : bds_(bds), info_(info) {}
  virtual ~CTypeLibConstants() = default;
  // A new set (empty when the library has no constants), or none with the
  // failure; an error of the layer (1491) leaves err set and answers E_FAIL.
  HRESULT Build(CConstantTree **out);

 private:
  HRESULT AddEnumeration(ITypeInfo *enumeration, CConstantTree *tree);
  BDS *bds_;
  ITypeInfo *info_;
};

// A constant name in the script code page: at most 255 bytes, cut after the
// last whole character that fits.
std::string ConstantName(const wchar_t *name, UINT code_page);

// ObjectConstToArray: row 0 holds the count and 0, each later row a name and
// its value, in name order. 1, or 0 with err.
int ConstantsToArray(BDS *bds, const CConstantTree &tree, ExprCell *result);
