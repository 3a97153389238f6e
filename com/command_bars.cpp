// The command-bar walk: late-bound calls on the application's objects,
// each name looked up and called in the system's default locale.
#include "com/command_bars.h"
#include "lib/values/code_pages.h"
#include <string>
#include <vector>

namespace {

constexpr LCID kLocale = LOCALE_SYSTEM_DEFAULT;
constexpr size_t kNameMax = 200;  // a ProgID and each caption

// Clears a VARIANT when the walk leaves it, on every path.
struct HeldVariant {
  VARIANT value;
  HeldVariant() { VariantInit(&value); }
  ~HeldVariant() { VariantClear(&value); }
  HeldVariant(const HeldVariant &) = delete;
  HeldVariant &operator=(const HeldVariant &) = delete;
  IDispatch *object() const { return V_DISPATCH(&value); }
};

std::wstring Wide(const char *text) {
  return TextToWide(CP_ACP, text);
}

// The captions of a path, cut apart at "|" in wide text (so that no byte
// of a double-byte character is taken for the separator), blanks and tabs
// around each removed, each at most kNameMax characters.
std::vector<std::wstring> Captions(const std::wstring &path) {
  std::vector<std::wstring> captions;
  size_t start = 0;
  for (;;) {
    size_t end = path.find(L'|', start);
    std::wstring caption = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    size_t first = caption.find_first_not_of(L" \t");
    size_t last = caption.find_last_not_of(L" \t");
    caption = first == std::wstring::npos ? std::wstring() : caption.substr(first, last - first + 1);
    captions.push_back(caption.substr(0, kNameMax));
    if (end == std::wstring::npos) return captions;
    start = end + 1;
  }
}

HRESULT Call(IDispatch *object, const wchar_t *name, WORD kind, VARIANT *argument, VARIANT *result) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names = const_cast<LPOLESTR>(name);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, kLocale, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params = {argument, nullptr, argument ? 1u : 0u, 0};
  return object->Invoke(id, IID_NULL, kLocale, kind, &params, result, nullptr, nullptr);
}

// A property whose value must be an object; anything else is released and
// refused, so that the walk never calls through a pointer it was not given.
HRESULT ObjectProperty(IDispatch *object, const wchar_t *name, VARIANT *argument, VARIANT *result) {
  VariantClear(result);
  HRESULT hr = Call(object, name, DISPATCH_PROPERTYGET, argument, result);
  if (SUCCEEDED(hr) && (V_VT(result) != VT_DISPATCH || !V_DISPATCH(result))) hr = DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) VariantClear(result);
  return hr;
}

// The running instance of the ProgID's application, as IDispatch.
HRESULT RunningApplication(const std::wstring &prog_id, IDispatch **application) {
  *application = nullptr;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(prog_id.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  IUnknown *running = nullptr;
  hr = GetActiveObject(clsid, nullptr, &running);
  if (FAILED(hr)) return hr;
  if (!running) return E_POINTER;
  hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(application));
  running->Release();
  if (SUCCEEDED(hr) && !*application) hr = E_POINTER;
  return hr;
}

int ExecutePath(IDispatch *application, const std::vector<std::wstring> &captions) {
  HeldVariant current;
  if (FAILED(GetActiveMenuBar(application, &current.value))) return 0;
  for (size_t step = 0; step < captions.size(); ++step) {
    HeldVariant control;
    if (FAILED(SelectCommandBarControl(current.object(), captions[step].c_str(), &control.value, int(step))))
      return 0;
    VariantClear(&current.value);
    current.value = control.value;
    VariantInit(&control.value);
  }
  HeldVariant ignored;
  return SUCCEEDED(Call(current.object(), L"Execute", DISPATCH_METHOD, nullptr, &ignored.value)) ? 1 : 0;
}

}  // namespace

HRESULT GetActiveMenuBar(IDispatch *application, VARIANT *menu_bar) {
  HeldVariant bars;
  HRESULT hr = ObjectProperty(application, L"CommandBars", nullptr, &bars.value);
  if (FAILED(hr)) return hr;
  return ObjectProperty(bars.object(), L"ActiveMenuBar", nullptr, menu_bar);
}

HRESULT SelectCommandBarControl(IDispatch *current, const wchar_t *caption, VARIANT *control, int step) {
  HeldVariant bar, controls;
  if (step > 0) {
    HRESULT hr = ObjectProperty(current, L"CommandBar", nullptr, &bar.value);
    if (FAILED(hr)) return hr;
    current = bar.object();
  }
  HRESULT hr = ObjectProperty(current, L"Controls", nullptr, &controls.value);
  if (FAILED(hr)) return hr;
  BSTR text = SysAllocString(caption);
  if (!text) return E_OUTOFMEMORY;
  VARIANT argument;
  V_VT(&argument) = VT_BSTR;
  V_BSTR(&argument) = text;
  hr = ObjectProperty(controls.object(), L"Item", &argument, control);
  SysFreeString(text);
  return hr;
}

int SelectOfficeMenuPath(BDS *, const char *prog_id, const char *path) {
  if (!prog_id || !*prog_id || !path || !*path) return 0;
  std::wstring id = Wide(prog_id).substr(0, kNameMax);
  std::vector<std::wstring> captions = Captions(Wide(path));
  if (FAILED(CoInitialize(nullptr))) return 0;
  int done = 0;
  IDispatch *application = nullptr;
  if (SUCCEEDED(RunningApplication(id, &application))) {
    done = ExecutePath(application, captions);
    application->Release();
  }
  CoUninitialize();
  return done;
}
