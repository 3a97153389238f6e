// The event object of a dialog procedure; see event_info.h.
#include "com/event_info.h"
#include <new>

namespace {

// Builds the objects through which a script sees one control event. CEventInfo keeps the event's
// parameters in order as CEventValue objects, filled through SetParameter, and holds the return
// value the script puts. Both classes describe their script members in static tables, whose slots
// must follow the order of the virtual functions. Script-facing members cannot return an HRESULT,
// so failures are recorded with SetResult.
OLECHAR *Name(const wchar_t *text) { return const_cast<OLECHAR *>(text); }

}  // namespace

// ---------------------------------------------------------------- CEventValue

CEventValue::CEventValue() { VariantInit(&value_); }

CEventValue::~CEventValue() { VariantClear(&value_); }

HRESULT CEventValue::CreateTypeInfo(ITypeInfo **out) {
  static PARAMDATA put_value[] = {{Name(L"value"), VT_VARIANT}};
  static METHODDATA methods[] = {
      {Name(L"value"), put_value, 0, kFirstOwnSlot + 0, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
      {Name(L"value"), nullptr, 0, kFirstOwnSlot + 1, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_VARIANT},
  };
  // The 2 is the row count. Both rows share DISPID 0 and are told apart by their put and get
  // flags.
  static INTERFACEDATA data = {methods, 2};
  return TypeInfoFrom(&data, out);
}

void STDMETHODCALLTYPE CEventValue::PutValue(VARIANT value) { Put(value); }

void STDMETHODCALLTYPE CEventValue::GetValue(VARIANT *result) {
  if (result) Get(result);
}

HRESULT CEventValue::Put(const VARIANT &value) {
  // Runs before the copy, so even a failed first put fixes the type. VT_BYREF | VT_BOOL (0x400B)
  // fixes VT_BOOL (0x000B), and a later VT_I4 of 1 is then stored as VARIANT_TRUE. VT_EMPTY is 0,
  // so an empty first value leaves the type open for the next put.
  if (!fixed_type_) fixed_type_ = VARTYPE(V_VT(&value) & ~VT_BYREF);
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopyInd(&copy, const_cast<VARIANT *>(&value));
  // VariantCopyInd follows one level of variant reference and rejects a nested one with
  // E_INVALIDARG.
  if (hr == E_INVALIDARG && V_VT(&value) == (VT_BYREF | VT_VARIANT)) {
    // A reference to a reference: the first value that is not one is taken.
    const VARIANT *p = &value;
    while (V_VT(p) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(p)) p = V_VARIANTREF(p);
    // A chain that ends in a null reference counts as success and leaves copy empty.
    hr = V_VT(p) == (VT_BYREF | VT_VARIANT) ? S_OK : VariantCopyInd(&copy, const_cast<VARIANT *>(p));
  }
  if (SUCCEEDED(hr) && fixed_type_ != V_VT(&copy) && fixed_type_ != VT_VARIANT && fixed_type_ != VT_EMPTY)
    hr = VariantChangeType(&copy, &copy, 0, fixed_type_);
  if (SUCCEEDED(hr)) {
    VariantClear(&value_);
    // The plain assignment hands over what copy owns, so copy must not be cleared on this path.
    // The old value survives any failed put.
    value_ = copy;
  } else {
    VariantClear(&copy);
  }
  SetResult(hr);
  return hr;
}

HRESULT CEventValue::Get(VARIANT *out) {
  // out is treated as uninitialised memory: whatever it held is overwritten, not released.
  VariantInit(out);
  HRESULT hr = VariantCopy(out, &value_);
  if (FAILED(hr)) {
    // GetValue drops the HRESULT, so the failure also travels in the variant as VT_ERROR.
    V_VT(out) = VT_ERROR;
    V_ERROR(out) = hr;
  }
  SetResult(hr);
  return hr;
}

// ---------------------------------------------------------------- CEventInfo

CEventInfo::CEventInfo(int32_t identifier, const wchar_t *name)
    : identifier_(identifier), name_(SysAllocString(name ? name : L"")) {
  VariantInit(&return_value_);
}

CEventInfo::~CEventInfo() {
  // Drops just this object's reference; a parameter the script still holds lives on.
  for (CEventValue *p : parameters_) p->Release();
  SysFreeString(name_);
  VariantClear(&return_value_);
}

HRESULT CEventInfo::CreateTypeInfo(ITypeInfo **out) {
  static PARAMDATA item[] = {{Name(L"item"), VT_I4}};
  static PARAMDATA put_return[] = {{Name(L"return"), VT_VARIANT}};
  static METHODDATA methods[] = {
      {Name(L"identifier"), nullptr, 0, kFirstOwnSlot + 0, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_I4},
      {Name(L"eventname"), nullptr, 1, kFirstOwnSlot + 1, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
      {Name(L"count"), nullptr, 2, kFirstOwnSlot + 2, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_I4},
      {Name(L"parameters"), item, 3, kFirstOwnSlot + 3, CC_STDCALL, 1, DISPATCH_PROPERTYGET, VT_DISPATCH},
      {Name(L"return"), put_return, 4, kFirstOwnSlot + 4, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
  };
  static INTERFACEDATA data = {methods, 5};
  return TypeInfoFrom(&data, out);
}

LONG STDMETHODCALLTYPE CEventInfo::GetIdentifier() { return identifier_; }

BSTR STDMETHODCALLTYPE CEventInfo::GetEventName() { return SysAllocString(name_ ? name_ : L""); }

LONG STDMETHODCALLTYPE CEventInfo::GetCount() { return LONG(parameters_.size()); }

IDispatch *STDMETHODCALLTYPE CEventInfo::GetParameters(LONG item) {
  // Script items count from 1, so item 1 is parameters_[0]. Zero and negative items are stopped
  // before the cast to unsigned.
  CEventValue *p = item > 0 ? Parameter(uint32_t(item)) : nullptr;
  if (!p) {
    SetResult(E_INVALIDARG);
    return nullptr;
  }
  // The caller gets its own reference, apart from the one the vector keeps.
  p->AddRef();
  return p;
}

void STDMETHODCALLTYPE CEventInfo::PutReturn(VARIANT value) {
  VARIANT copy;
  VariantInit(&copy);
  // Copies through any reference, so the stored value does not depend on the script's variable
  // staying alive.
  HRESULT hr = VariantCopyInd(&copy, &value);
  if (SUCCEEDED(hr)) {
    VariantClear(&return_value_);
    return_value_ = copy;
  }
  SetResult(hr);
}

HRESULT CEventInfo::SetParameter(uint32_t n, const VARIANT &value) {
  if (n > parameters_.size()) return E_INVALIDARG;
  // Replacing goes through Put, so the parameter keeps the type its first value fixed. With two
  // parameters, n = 1 replaces the second, n = 2 appends and n = 3 is refused.
  if (n < parameters_.size()) return parameters_[n]->Put(value);
  auto *p = new (std::nothrow) CEventValue;
  if (!p) return E_OUTOFMEMORY;
  HRESULT hr = p->Put(value);
  if (FAILED(hr)) {
    p->Release();
    return hr;
  }
  // The vector takes over the creation reference, hence no AddRef.
  parameters_.push_back(p);
  return S_OK;
}

CEventValue *CEventInfo::Parameter(uint32_t item) const {
  return item >= 1 && item <= parameters_.size() ? parameters_[item - 1] : nullptr;
}
