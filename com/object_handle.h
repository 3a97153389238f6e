// COM object handles: the record a script value holds for a COM object
// (CComObjectAg) with its dispatch holder, type-information and enumerator
// boxes, and the parameter blocks of IDispatch::Invoke with their cache.
//
// Cell form of a handle: flags VAL_INT | VAL_VARIANT | VAL_COMOBJ (0x601),
// VARIANT type word 0x4000, and both the VARIANT's data word and the cell's
// integer hold the record's address. Each record has exactly one owning cell
// (or one member call); copying a cell copies the record, clearing it deletes
// the record.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>
#include <vector>

// One interface pointer owning one reference.
template <class I>
class CInterfaceBox {
 public:
  CInterfaceBox() = default;
  CInterfaceBox(const CInterfaceBox &) = delete;
  CInterfaceBox &operator=(const CInterfaceBox &) = delete;
  ~CInterfaceBox() { Set(nullptr); }
  void Set(I *p) {
    if (p) p->AddRef();
    if (ptr_) ptr_->Release();
    ptr_ = p;
  }
  I *Get() const { return ptr_; }

 private:
  I *ptr_ = nullptr;
};

// What an object's type information says about one member: its parameters'
// VARTYPEs and PARAMFLAG_FIN/FOUT bits, and for a property put the value type
// and invocation kind of the put functions found.
struct CParamTypes {
  MEMBERID member_id = -1;         // MEMBERID in the type information; -1 none
  uint32_t optional_count = 0;     // of the parameters, how many are optional
  std::vector<VARTYPE> types;      // one per parameter (VT_BYREF/VT_ARRAY included)
  std::vector<uint16_t> flags;     // PARAMFLAG_FIN (1) and PARAMFLAG_FOUT (2)
  VARTYPE put_value_type = 0;      // value type of the second put function found; 0 none
  WORD first_put_kind = 0;         // invocation kind of the first put function found
  WORD second_put_kind = 0;        // of the second one

  uint32_t Count() const { return uint32_t(types.size()); }
  void SetCount(uint32_t count, uint32_t optional) {
    types.assign(count, 0);
    flags.assign(count, 0);
    optional_count = optional;
  }
};

// The arguments of one IDispatch::Invoke. The argument and named arrays are
// the block's own for the length of one call, so that a call that re-enters
// the same object (a handler run while the object pumps messages) never
// shares them; only the type part travels through the cache.
class CParamBlock {
 public:
  CParamBlock() = default;
  CParamBlock(const CParamBlock &) = delete;
  CParamBlock &operator=(const CParamBlock &) = delete;
  virtual ~CParamBlock();

  VARIANTARG *arguments = nullptr;  // argument i (source order) of n at n-1-i; a put value at 0
  DISPID *named = nullptr;          // named DISPIDs, in VARIANTARG order
  uint32_t argument_count = 0;
  uint32_t named_count = 0;
  DISPID member_dispid = -1;        // the DISPID passed to Invoke
  CParamTypes info;                 // parameter types and flags from the type information

  // Sizes the argument array to n plain (unowned) entries; false when memory fails.
  bool SetArgumentCount(uint32_t n);
  bool SetNamed(const DISPID *ids, uint32_t count);
  // The type and flags of script argument i of n (0 when not known).
  VARTYPE TypeOfArgument(uint32_t i, uint32_t n) const;
  uint16_t FlagsOfArgument(uint32_t i, uint32_t n) const;
  bool IsPropertyPut() const { return named_count == 1 && named && named[0] == DISPID_PROPERTYPUT; }
  // The invocation flags of a put whose converted value has type v.
  WORD PutKind(VARTYPE v) const;
  // The value type the first put function declares (its last parameter); 0 none.
  VARTYPE FirstPutValueType() const { return info.Count() ? info.types.back() : VARTYPE(0); }
  DISPPARAMS Params() const { return DISPPARAMS{arguments, named, argument_count, named_count}; }

 private:
  uint32_t ParameterOf(uint32_t i, uint32_t n) const;
};

// The type parts of an object's parameter blocks, by (member DISPID, put).
class CParamCache {
 public:
  CParamCache();
  // The cached entry, or null.
  const CParamTypes *Find(DISPID dispid, bool put) const;
  // Keeps a copy; E_OUTOFMEMORY when it cannot.
  HRESULT Store(DISPID dispid, bool put, const CParamTypes &types);
  void Resize(uint32_t buckets);
  void Clear();
  uint32_t Count() const { return entries_; }

 private:
  struct Node {
    DISPID dispid;
    bool put;
    uint32_t hash;
    CParamTypes types;
  };
  static uint32_t Hash(DISPID k);
  std::vector<std::vector<Node>> buckets_;
  uint32_t bucket_count_ = 17;
  uint32_t entries_ = 0;
};

// The object's IDispatch with its class and parameter cache.
class CDispatchHolder {
 public:
  CDispatchHolder() = default;
  CDispatchHolder(const CDispatchHolder &other);  // AddRef, class copied, a fresh cache switched off
  CDispatchHolder &operator=(const CDispatchHolder &) = delete;
  ~CDispatchHolder();

  IDispatch *dispatch = nullptr;  // one reference owned
  GUID clsid = GUID();            // all zero when unknown
  bool cache_on = true;           // off for copies and chained temporaries
  CParamCache cache;
};

class CConstantTree;   // the constants of an ObjectConstantsGet object
class CComSink;        // an object's event sink
class COleObjectRequest;

class CComObjectAg {
 public:
  CComObjectAg();
  // A copy over the same object: a new holder (cache off), new boxes with
  // their own references, a copy of the constants, the same sink (one more
  // handle using it). An allocation failure leaves the holder empty
  // (callers report 1491).
  CComObjectAg(const CComObjectAg &other);
  CComObjectAg &operator=(const CComObjectAg &) = delete;
  virtual ~CComObjectAg();

  IDispatch *Dispatch() const { return holder ? holder->dispatch : nullptr; }
  bool HasConstants() const;
  // Fills the record from the request: its holder, then the dispatch type
  // information (an object without any is accepted).
  HRESULT Init(COleObjectRequest &request);

  CDispatchHolder *holder = nullptr;       // none for a constants object
  CInterfaceBox<ITypeInfo> type_info;      // the dispatch type information, or empty
  CInterfaceBox<IEnumVARIANT> enumerator;  // a collection walk's enumerator, or empty
  CConstantTree *constants = nullptr;
  CComSink *sink = nullptr;                // shared by the copies of the handle
};

// The record of a handle VARIANT (vt 0x4000), or null.
inline CComObjectAg *HandleRecord(const VARIANT *v) {
  return V_VT(v) == VT_BYREF ? static_cast<CComObjectAg *>(V_BYREF(v)) : nullptr;
}
// Live records of this process (for tests that look for leaks).
long LiveObjectRecords();
