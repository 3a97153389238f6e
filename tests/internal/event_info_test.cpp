// The event object of a dialog procedure, called by name as a script calls
// it: its members, its parameters (whose first value fixes their type) and
// the value it hands back.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include "com/event_info.h"

namespace {

DISPID IdOf(IDispatch *d, const wchar_t *name) {
  LPOLESTR n = const_cast<LPOLESTR>(name);
  DISPID id = -99;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id), S_OK) << name;
  return id;
}

// Gets (with the arguments, last first) or puts (one value) a member by name.
HRESULT Get(IDispatch *d, const wchar_t *name, VARIANT *result, VARIANTARG *args = nullptr, UINT n = 0) {
  DISPPARAMS params = {args, nullptr, n, 0};
  VariantInit(result);
  return d->Invoke(IdOf(d, name), IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &params, result, nullptr,
                   nullptr);
}
HRESULT Put(IDispatch *d, const wchar_t *name, VARIANT value) {
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&value, &put, 1, 1};
  return d->Invoke(IdOf(d, name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

VARIANT Int(LONG v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}
VARIANT Text(const wchar_t *s) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_BSTR;
  V_BSTR(&x) = SysAllocString(s);
  return x;
}

// parameters(item).value of the event object.
HRESULT ParameterValue(IDispatch *info, LONG item, VARIANT *value) {
  VARIANT index = Int(item), parameter;
  HRESULT hr = Get(info, L"parameters", &parameter, &index, 1);
  if (FAILED(hr)) return hr;
  EXPECT_EQ(V_VT(&parameter), VT_DISPATCH);
  hr = Get(V_DISPATCH(&parameter), L"value", value);
  VariantClear(&parameter);
  return hr;
}

TEST(EventInfo, MembersByName) {
  auto *info = new CEventInfo(7, L"Changed");
  VARIANT text = Text(L"abc");
  ASSERT_EQ(info->SetParameter(0, Int(42)), S_OK);
  ASSERT_EQ(info->SetParameter(1, text), S_OK);
  EXPECT_EQ(info->SetParameter(3, Int(1)), E_INVALIDARG);  // only the next one can be added
  VariantClear(&text);

  VARIANT v;
  ASSERT_EQ(Get(info, L"identifier", &v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I4);
  EXPECT_EQ(V_I4(&v), 7);
  ASSERT_EQ(Get(info, L"EventName", &v), S_OK);
  ASSERT_EQ(V_VT(&v), VT_BSTR);
  EXPECT_STREQ(V_BSTR(&v), L"Changed");
  VariantClear(&v);
  ASSERT_EQ(Get(info, L"count", &v), S_OK);
  EXPECT_EQ(V_I4(&v), 2);

  ASSERT_EQ(ParameterValue(info, 1, &v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I4);
  EXPECT_EQ(V_I4(&v), 42);
  ASSERT_EQ(ParameterValue(info, 2, &v), S_OK);
  ASSERT_EQ(V_VT(&v), VT_BSTR);
  EXPECT_STREQ(V_BSTR(&v), L"abc");
  VariantClear(&v);
  // No parameter 0, none past the count.
  EXPECT_EQ(ParameterValue(info, 0, &v), E_INVALIDARG);
  EXPECT_EQ(ParameterValue(info, 3, &v), E_INVALIDARG);

  EXPECT_EQ(V_VT(&info->ReturnValue()), VT_EMPTY);
  ASSERT_EQ(Put(info, L"return", Int(5)), S_OK);
  EXPECT_EQ(V_VT(&info->ReturnValue()), VT_I4);
  EXPECT_EQ(V_I4(&info->ReturnValue()), 5);
  info->ClearReturn();
  EXPECT_EQ(V_VT(&info->ReturnValue()), VT_EMPTY);
  info->Release();
}

TEST(EventInfo, ParameterKeepsTheTypeOfItsFirstValue) {
  auto *value = new CEventValue;
  LONG source = 3;
  VARIANT by_ref;
  VariantInit(&by_ref);
  V_VT(&by_ref) = VT_BYREF | VT_I4;
  V_I4REF(&by_ref) = &source;
  ASSERT_EQ(value->Put(by_ref), S_OK);  // fixes VT_I4
  VARIANT text = Text(L"12");
  EXPECT_EQ(Put(value, L"value", text), S_OK);
  VariantClear(&text);
  VARIANT v;
  ASSERT_EQ(Get(value, L"value", &v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I4);
  EXPECT_EQ(V_I4(&v), 12);
  text = Text(L"twelve");
  EXPECT_EQ(Put(value, L"value", text), DISP_E_TYPEMISMATCH);
  VariantClear(&text);
  ASSERT_EQ(Get(value, L"value", &v), S_OK);
  EXPECT_EQ(V_I4(&v), 12);  // a refused value changes nothing

  // A reference to a reference of a value: the value is taken.
  VARIANT inner = Int(9), middle;
  VariantInit(&middle);
  V_VT(&middle) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&middle) = &inner;
  VARIANT outer;
  VariantInit(&outer);
  V_VT(&outer) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&outer) = &middle;
  EXPECT_EQ(value->Put(outer), S_OK);
  ASSERT_EQ(value->Get(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I4);
  EXPECT_EQ(V_I4(&v), 9);
  value->Release();
}

}  // namespace
