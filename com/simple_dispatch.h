// A late-bound IDispatch base for the small script-facing objects the COM
// layer makes itself: names and calls go through type information built on
// first use from a static description of the derived object's methods.
#pragma once
#include <windows.h>
#include <oaidl.h>

// Slot order: QueryInterface, AddRef, Release, GetTypeInfoCount, GetTypeInfo,
// GetIDsOfNames, Invoke, CreateTypeInfo, the destructor, then the derived
// object's own methods. A derived object's METHODDATA gives each of its
// methods the vtable index kFirstOwnSlot + n, n counting its own virtual
// STDMETHODCALLTYPE methods in declaration order. Those methods return
// their value itself (the METHODDATA's return type, void for none); one that
// fails says so through SetResult.
class CSimpleDispatch : public IDispatch {
 public:
  // The destructor takes two slots (complete and deleting) in this ABI.
  static const UINT kFirstOwnSlot = 10;

  CSimpleDispatch() = default;
  CSimpleDispatch(const CSimpleDispatch &) = delete;
  CSimpleDispatch &operator=(const CSimpleDispatch &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // 0: the object offers no type information of its own.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **out) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale,
                                          DISPID *ids) override;
  // DispInvoke's failure, else the result word a method stored (cleared
  // before each call).
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params,
                                   VARIANT *result, EXCEPINFO *excep, UINT *arg_error) override;
  // The object's type information (typically CreateDispTypeInfo over a
  // static INTERFACEDATA); asked once, on the first name lookup or call.
  virtual HRESULT CreateTypeInfo(ITypeInfo **out) = 0;
  virtual ~CSimpleDispatch();

 protected:
  // Type information for a static description, in the system default locale.
  static HRESULT TypeInfoFrom(INTERFACEDATA *data, ITypeInfo **out);
  void SetResult(HRESULT hr) { result_ = hr; }

 private:
  HRESULT EnsureTypeInfo();

  LONG refs_ = 1;
  ITypeInfo *type_info_ = nullptr;
  HRESULT result_ = S_OK;
};
