// The late-bound IDispatch base.
#include "com/simple_dispatch.h"

// Answers late-bound calls by letting the system's dispatch helpers work from a type description.
// GetIDsOfNames and Invoke both go through EnsureTypeInfo, which obtains the description from
// CreateTypeInfo on first use and keeps it in type_info_ until destruction. Invoke also passes on
// the HRESULT left in result_ during the call.
CSimpleDispatch::~CSimpleDispatch() {
  if (type_info_) type_info_->Release();
}

HRESULT STDMETHODCALLTYPE CSimpleDispatch::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
  *out = static_cast<IDispatch *>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE CSimpleDispatch::AddRef() { return ULONG(++refs_); }

ULONG STDMETHODCALLTYPE CSimpleDispatch::Release() {
  LONG n = --refs_;
  if (!n) delete this;
  return ULONG(n);
}

// Zero tells callers that no type information is offered, in keeping with GetTypeInfo; type_info_
// serves only this class's own binding.
HRESULT STDMETHODCALLTYPE CSimpleDispatch::GetTypeInfoCount(UINT *count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimpleDispatch::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }

// A failure leaves type_info_ null, so the next call tries again.
HRESULT CSimpleDispatch::EnsureTypeInfo() {
  if (type_info_) return S_OK;
  ITypeInfo *info = nullptr;
  HRESULT hr = CreateTypeInfo(&info);
  if (FAILED(hr)) return hr;
  if (!info) return E_FAIL;
  // CreateDispTypeInfo describes a class over one interface; calls are
  // bound through the interface, which not every platform finds by itself.
  TYPEATTR *attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr))) {
    bool is_class = attr->typekind == TKIND_COCLASS && attr->cImplTypes > 0;
    info->ReleaseTypeAttr(attr);
    HREFTYPE ref = 0;
    ITypeInfo *interface_info = nullptr;
    if (is_class && SUCCEEDED(info->GetRefTypeOfImplType(0, &ref)) &&
        SUCCEEDED(info->GetRefTypeInfo(ref, &interface_info))) {
      // The class description is let go only once its interface is in hand; if that lookup fails,
      // the class description itself is used.
      info->Release();
      info = interface_info;
    }
  }
  type_info_ = info;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimpleDispatch::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                                         DISPID *ids) {
  HRESULT hr = EnsureTypeInfo();
  if (FAILED(hr)) return hr;
  return DispGetIDsOfNames(type_info_, names, count, ids);
}

HRESULT STDMETHODCALLTYPE CSimpleDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                                  VARIANT *result, EXCEPINFO *excep, UINT *arg_error) {
  HRESULT hr = EnsureTypeInfo();
  if (FAILED(hr)) return hr;
  // Cleared first, so that a failure left by an earlier call is not reported for this one.
  result_ = S_OK;
  hr = DispInvoke(static_cast<IDispatch *>(this), type_info_, id, flags, params, result, excep, arg_error);
  // A failure of the binding itself, such as an unknown id, takes precedence over result_.
  if (FAILED(hr)) return hr;
  return result_;
}

HRESULT CSimpleDispatch::TypeInfoFrom(INTERFACEDATA *data, ITypeInfo **out) {
  return CreateDispTypeInfo(data, LOCALE_SYSTEM_DEFAULT, out);
}
