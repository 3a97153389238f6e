// .NET objects as late-bound IDispatch objects: the wrapper CClrDispatch
// (member names to DISPIDs by reflection, Invoke as reflection calls), the
// typed values a script makes with ObjectClrType (CClrTypedValue), and the
// argument lists of .NET calls with their VARTYPE-to-type table (CClrArgList).
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <string>
#include <unordered_map>
#include <vector>

// The wrapper's tag: QueryInterface answers S_OK with no pointer.
extern const IID ClrDispatchIid;
// A typed value: QueryInterface answers the value itself.
extern const IID ClrTypedValueIid;
// The .NET type of a wrapper (its inner type object).
extern const IID ClrTypeIid;

// The system's own codes for a type name and a member signature not found.
constexpr HRESULT kClrTypeNameNotFound = HRESULT(0x80045848);
constexpr HRESULT kClrSignatureNotFound = HRESULT(0x80045851);

class CClrArgList {
 public:
  CClrArgList() = default;
  CClrArgList(const CClrArgList &) = delete;
  CClrArgList &operator=(const CClrArgList &) = delete;
  ~CClrArgList();

  // New vectors of n types and values, locked for SetArg; E_OUTOFMEMORY.
  HRESULT Reset(int n);
  // The type and value of argument i (see the .cpp for the rules).
  HRESULT SetArg(int i, const VARIANT &v);
  // Unlocks the vectors and drops the assembly snapshot.
  void Finish();

  SAFEARRAY *Types() const { return types_; }
  SAFEARRAY *Values() const { return values_; }
  int Count() const { return count_; }
  bool ExplicitTypes() const { return explicit_types_ != 0; }
  // The type of argument i (no new reference), after Finish too.
  IUnknown *TypeAt(int i) const;

 private:
  HRESULT TypeForTypedValue(const wchar_t *name, const VARIANT &value, IUnknown **type);
  HRESULT TableType(VARTYPE vt, IUnknown **type);
  void Drop();

  SAFEARRAY *types_ = nullptr;
  IUnknown **types_data_ = nullptr;
  SAFEARRAY *values_ = nullptr;
  VARIANT *values_data_ = nullptr;
  SAFEARRAY *assemblies_ = nullptr;
  IUnknown **assemblies_data_ = nullptr;
  int assembly_count_ = 0;
  IUnknown *mscorlib_ = nullptr;
  IUnknown *domain_ = nullptr;
  int count_ = 0;
  uint32_t ready_ = 1;
  uint32_t explicit_types_ = 0;
};

class CClrDispatch : public IDispatch {
 public:
  // Takes over the object VARIANT's 16 bytes and one reference on the type.
  CClrDispatch(const VARIANT &object, IUnknown *type, long initial_refs);
  CClrDispatch(const CClrDispatch &) = delete;
  CClrDispatch &operator=(const CClrDispatch &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid,
                                          DISPID *ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params,
                                   VARIANT *result, EXCEPINFO *exception, UINT *arg_error) override;

  const VARIANT &Object() const { return object_; }
  IUnknown *Type() const { return type_; }

 protected:
  virtual ~CClrDispatch();

 private:
  struct Member {
    BSTR name;
    long member_types;
  };
  HRESULT Lookup(const wchar_t *name, DISPID *id);
  HRESULT Call(const Member &member, long binding, bool method_call, DISPPARAMS *params, VARIANT *result);
  HRESULT WrapResult(const Member &member, IUnknown *method, VARIANT *result);

  std::unordered_map<std::wstring, DISPID> *names_ = nullptr;
  std::vector<Member> *members_ = nullptr;
  volatile LONG refs_;
  DISPID last_dispid_ = -1;
  VARIANT object_;
  IUnknown *type_;
  CClrArgList args_;
};

class CClrTypedValue : public IUnknown {
 public:
  // Takes over the name and the VARIANT's 16 bytes; one reference.
  CClrTypedValue(BSTR name, const VARIANT &value);
  CClrTypedValue(const CClrTypedValue &) = delete;
  CClrTypedValue &operator=(const CClrTypedValue &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  const wchar_t *Name() const { return name_; }
  const VARIANT &Value() const { return value_; }

 protected:
  virtual ~CClrTypedValue();

 private:
  BSTR name_;
  VARIANT value_;
  volatile LONG refs_ = 1;
};

// A typed value of (name, value): takes over both; E_OUTOFMEMORY leaves them
// to the caller.
HRESULT MakeClrTypedValue(BSTR name, const VARIANT &value, CClrTypedValue **out);
// A wrapper over a .NET object that a COM call returned (VT_UNKNOWN): with a
// runtime loaded and a .NET object inside, a new wrapper with one reference
// (the VARIANT copied); otherwise *out stays null.
HRESULT WrapClrVariant(const VARIANT &value, IDispatch **out);
// The object inside a wrapper (VariantCopy); false, nothing done, for any
// other value.
bool UnwrapClrVariant(const VARIANT &value, VARIANT *out);
// The wrapper a VARIANT holds (VT_DISPATCH), or null; no new reference.
CClrDispatch *AsClrDispatch(const VARIANT &value);
// 1 when the IDispatch is a .NET wrapper.
bool IsClrDispatch(IDispatch *dispatch);
