// The event object a dialog procedure receives for an event of one of its
// COMCONTROLs (CEventInfo: the event's number and name, its parameters and
// the value handed back to the control) and its parameters (CEventValue),
// both late-bound IDispatch objects the script reads and sets by name.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>
#include <vector>
#include "com/simple_dispatch.h"

// One parameter of an event: its value, whose type the first value fixes
// (later values are changed to it), so that a value the script puts back
// reaches the control in the type the control passed.
class CEventValue : public CSimpleDispatch {
 public:
  CEventValue();
  ~CEventValue() override;
  HRESULT CreateTypeInfo(ITypeInfo **out) override;

  // Script members: value (DISPID 0), put and get.
  virtual void STDMETHODCALLTYPE PutValue(VARIANT value);
  // The VARIANT goes out through the hidden result pointer the type
  // information's calls hand a VARIANT-returning member.
  virtual void STDMETHODCALLTYPE GetValue(VARIANT *result);

  // The put and get of the value; the HRESULT is also kept as the result.
  HRESULT Put(const VARIANT &value);
  HRESULT Get(VARIANT *out);

 private:
  VARIANT value_;
  VARTYPE fixed_type_ = 0;  // 0 until the first put
};

class CEventInfo : public CSimpleDispatch {
 public:
  // identifier: the event number the binding delivers; name: the event's
  // name (copied; null gives an empty name).
  CEventInfo(int32_t identifier, const wchar_t *name);
  ~CEventInfo() override;
  HRESULT CreateTypeInfo(ITypeInfo **out) override;
  // false when the name could not be copied.
  bool Ready() const { return name_ != nullptr; }

  // Script members: identifier (0), eventname (1), count (2),
  // parameters(item) (3, from 1), return (4, put only).
  virtual LONG STDMETHODCALLTYPE GetIdentifier();
  virtual BSTR STDMETHODCALLTYPE GetEventName();
  virtual LONG STDMETHODCALLTYPE GetCount();
  virtual IDispatch *STDMETHODCALLTYPE GetParameters(LONG item);
  virtual void STDMETHODCALLTYPE PutReturn(VARIANT value);

  // Parameter n (from 0) takes value: n equal to the count adds it, a lower
  // n replaces its value, a higher one is E_INVALIDARG.
  HRESULT SetParameter(uint32_t n, const VARIANT &value);
  // Parameter item (from 1), or null.
  CEventValue *Parameter(uint32_t item) const;
  uint32_t Count() const { return uint32_t(parameters_.size()); }
  void ClearReturn() { VariantClear(&return_value_); }
  const VARIANT &ReturnValue() const { return return_value_; }

 private:
  int32_t identifier_;
  BSTR name_;
  std::vector<CEventValue *> parameters_;  // one reference each
  VARIANT return_value_;
};
