// The late-bound IDispatch base: its fixed answers, names and calls through
// the type information it builds from a static description, and the result
// word a method can fail with.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include "com/simple_dispatch.h"

namespace {

// Value (get/put, I4, DISPID 1), Twice(n) → 2n (DISPID 2), Refuse() that
// fails through the result word (DISPID 3).
class Counter : public CSimpleDispatch {
 public:
  // The destructor writes through this pointer, so the flag must outlive the object. The tests
  // read it to see the moment the last reference goes.
  explicit Counter(bool *gone) : gone_(gone) {}
  ~Counter() override { *gone_ = true; }
  HRESULT CreateTypeInfo(ITypeInfo **out) override {
    static PARAMDATA put_value[] = {{const_cast<OLECHAR *>(L"value"), VT_I4}};
    static PARAMDATA twice[] = {{const_cast<OLECHAR *>(L"n"), VT_I4}};
    // Calls go by position in the vtable, so slot + 0 to slot + 3 must name PutValue, GetValue,
    // Twice and Refuse in the order they are declared below. Moving a virtual function without its
    // slot would call the wrong one.
    const UINT slot = kFirstOwnSlot;
    // The put and the get share DISPID 1 and are told apart only by their flags. The tables are
    // static, so they stay valid after this call returns.
    static METHODDATA methods[] = {
        {const_cast<OLECHAR *>(L"Value"), put_value, 1, slot + 0, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
        {const_cast<OLECHAR *>(L"Value"), nullptr, 1, slot + 1, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_I4},
        {const_cast<OLECHAR *>(L"Twice"), twice, 2, slot + 2, CC_STDCALL, 1, DISPATCH_METHOD, VT_I4},
        {const_cast<OLECHAR *>(L"Refuse"), nullptr, 3, slot + 3, CC_STDCALL, 0, DISPATCH_METHOD, VT_EMPTY},
    };
    static INTERFACEDATA data = {methods, 4};
    return TypeInfoFrom(&data, out);
  }
  virtual void STDMETHODCALLTYPE PutValue(LONG v) { value_ = v; }
  virtual LONG STDMETHODCALLTYPE GetValue() { return value_; }
  virtual LONG STDMETHODCALLTYPE Twice(LONG n) { return 2 * n; }
  // The method returns void, so the result word is its only way to report a failure to the caller
  // of Invoke.
  virtual void STDMETHODCALLTYPE Refuse() { SetResult(E_ACCESSDENIED); }

 private:
  bool *gone_;
  LONG value_ = 0;
};

HRESULT Call(IDispatch *d, DISPID id, WORD flags, VARIANTARG *args, UINT n, VARIANT *result) {
  // Automation wants the new value of a property put passed as a named argument,
  // DISPID_PROPERTYPUT. The other calls pass no named arguments.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {args, flags == DISPATCH_PROPERTYPUT ? &put : nullptr, n,
                       flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  EXCEPINFO excep = {};
  UINT arg_error = 0;
  return d->Invoke(id, IID_NULL, 0, flags, &params, result, &excep, &arg_error);
}

TEST(SimpleDispatch, FixedAnswersAndLifetime) {
  bool gone = false;
  Counter *object = new Counter(&gone);
  UINT count = 7;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(object->GetTypeInfoCount(nullptr), E_INVALIDARG);
  ITypeInfo *info = reinterpret_cast<ITypeInfo *>(1);
  EXPECT_EQ(object->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  void *p = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDispatch *>(object));
  // Gives back the reference QueryInterface added. Without it the Release further down would not
  // be the last one, and the object would stay alive.
  static_cast<IUnknown *>(p)->Release();
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(gone);
  object->Release();
  EXPECT_TRUE(gone);
}

TEST(SimpleDispatch, NamesAndCallsGoThroughTheDescription) {
  bool gone = false;
  Counter *object = new Counter(&gone);
  struct Name {
    const wchar_t *name;
    HRESULT hr;
    DISPID id;
  } names[] = {{L"Value", S_OK, 1}, {L"twice", S_OK, 2}, {L"REFUSE", S_OK, 3}, {L"Missing", DISP_E_UNKNOWNNAME, -1}};
  // Lookup ignores case: "twice" and "REFUSE" find the methods described as Twice and Refuse.
  for (const Name &n : names) {
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    DISPID id = 99;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), n.hr) << n.name;
    if (n.hr == S_OK) {
      EXPECT_EQ(id, n.id) << n.name;
    }
  }

  VARIANT arg, result;
  VariantInit(&result);
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = 17;
  EXPECT_EQ(Call(object, 1, DISPATCH_PROPERTYPUT, &arg, 1, nullptr), S_OK);
  EXPECT_EQ(Call(object, 1, DISPATCH_PROPERTYGET, nullptr, 0, &result), S_OK);
  EXPECT_EQ(V_VT(&result), VT_I4);
  EXPECT_EQ(V_I4(&result), 17);
  // One VARIANTARG serves several calls, so only its number changes here; its type is still VT_I4.
  V_I4(&arg) = 21;
  EXPECT_EQ(Call(object, 2, DISPATCH_METHOD, &arg, 1, &result), S_OK);
  EXPECT_EQ(V_I4(&result), 42);
  // A method's own failure comes back as the call's answer, once.
  EXPECT_EQ(Call(object, 3, DISPATCH_METHOD, nullptr, 0, nullptr), E_ACCESSDENIED);
  // Repeats a call that worked before, to show that the E_ACCESSDENIED left by Refuse does not
  // stick to the next call.
  EXPECT_EQ(Call(object, 2, DISPATCH_METHOD, &arg, 1, &result), S_OK);
  // DispInvoke's own refusals pass through.
  EXPECT_EQ(Call(object, 2, DISPATCH_METHOD, nullptr, 0, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(object, 77, DISPATCH_METHOD, nullptr, 0, &result), DISP_E_MEMBERNOTFOUND);
  object->Release();
  EXPECT_TRUE(gone);
}

}  // namespace
