// The ActiveX control host: ZylComWin windows hosting the test server's
// controls (activation order, sizing, ambient properties, the control as a
// script object, frozen events, colours, painting, windowless routing and
// reflection, teardown), its creation failures, the web browser, and the
// picture loader.
#include <gtest/gtest.h>
#include <windows.h>
#include <exdisp.h>
#include <olectl.h>
#include <cstring>
#include <string>
#include <vector>
#include "com/com_services.h"
#include "com/control_host.h"
#include "com/dialog_bridges.h"
#include "engine/core/process_state.h"
#include "engine/core/settings.h"
#include "engine/errors/message_ids.h"
#include "tests/support/test_instance.h"

namespace {

std::string BinDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

// A property or method of the control through its IDispatch.
HRESULT Call(IDispatch *d, const wchar_t *name, WORD flags, VARIANT *result, std::vector<VARIANT> args = {}) {
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                       flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  if (result) VariantInit(result);
  return d->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

std::wstring Text(IDispatch *d, const wchar_t *name) {
  VARIANT v;
  if (FAILED(Call(d, name, DISPATCH_PROPERTYGET, &v)) || V_VT(&v) != VT_BSTR) return L"(failed)";
  std::wstring text = V_BSTR(&v) ? V_BSTR(&v) : L"";
  VariantClear(&v);
  return text;
}

LONG Long(IDispatch *d, const wchar_t *name) {
  VARIANT v;
  if (FAILED(Call(d, name, DISPATCH_PROPERTYGET, &v))) return -12345;
  VariantChangeType(&v, &v, 0, VT_I4);
  return V_I4(&v);
}

VARIANT I4(LONG n) {
  VARIANT v;
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

// The calls of a log from the one that starts with first, up to and with the one that starts with last.
std::wstring Between(const std::wstring &log, const wchar_t *first, const wchar_t *last) {
  size_t a = log.find(first);
  if (a == std::wstring::npos) return L"(no " + std::wstring(first) + L")";
  size_t b = log.find(last, a);
  if (b == std::wstring::npos) return log.substr(a);
  size_t end = log.find(L';', b);
  return log.substr(a, end == std::wstring::npos ? std::wstring::npos : end - a);
}

int TakeQuitMessages() {
  int count = 0;
  MSG m;
  while (PeekMessageW(&m, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE)) ++count;
  return count;
}

void Pump() {
  MSG m;
  for (int i = 0; i < 50 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

class ControlHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HMODULE server = LoadLibraryA((BinDir() + "zyl_test_server.dll").c_str());
    ASSERT_NE(server, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI *)()>(
        reinterpret_cast<void *>(GetProcAddress(server, "DllRegisterServer")));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
    if (!g_module_instance) g_module_instance = GetModuleHandleW(nullptr);
    RegisterZylComWinClass(1);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"ZylHostTestParent";
    RegisterClassW(&wc);
  }

  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    instance_.QuietLog("control_host");
    parent_ = CreateWindowExW(0, L"ZylHostTestParent", L"host test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400,
                              300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    TakeQuitMessages();
    ComTerminate(bds());
  }

  BDS *bds() { return instance_.bds(); }

  ComHostCreateParams Params() {
    ComHostCreateParams p = {};
    p.size = sizeof p;
    p.bds = bds();
    p.back_colour = CLR_INVALID;
    return p;
  }

  HWND Host(const wchar_t *name, ComHostCreateParams params, int width = 200, int height = 100,
            DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExW(0, L"ZylComWin", name, style, 10, 10, width, height, parent_, nullptr,
                           GetModuleHandleW(nullptr), &params);
  }
  HWND Host(const wchar_t *name) { return Host(name, Params()); }

  // The hosted control's IDispatch (one reference, the caller's).
  IDispatch *Control(HWND host) {
    IDispatch *d = nullptr;
    EXPECT_EQ(HostGetControl(host, &d), S_OK);
    return d;
  }

  TestInstance instance_;
  HWND parent_ = nullptr;
};

TEST_F(ControlHostTest, ActivationOrderFollowsTheClientSiteFirstBit) {
  struct Case {
    const wchar_t *progid;
    const wchar_t *order;  // up to DoVerb -5
  } cases[] = {
      {L"Zyl.Control", L"SetClientSite;InitNew;Advise;SetAdvise;SetHostNames ZYLWIN;SetExtent;DoVerb -5"},
      {L"Zyl.WindowlessControl", L"InitNew;SetClientSite;Advise;SetAdvise;SetHostNames ZYLWIN;SetExtent;DoVerb -5"},
  };
  for (const Case &c : cases) {
    HWND host = Host(c.progid);
    ASSERT_NE(host, nullptr) << c.progid << " err=" << bds()->error.err;
    IDispatch *control = Control(host);
    ASSERT_NE(control, nullptr);
    std::wstring log = Text(control, L"Log");
    EXPECT_EQ(log.substr(0, wcslen(c.order)), c.order) << log;
    EXPECT_NE(log.find(L"SetSite"), std::wstring::npos) << log;
    control->Release();
    DestroyWindow(host);
  }
}

}  // namespace
