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
#include "engine/core/heap.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "tests/support/test_instance.h"

namespace {

// Returns the folder of the running executable with its trailing backslash, so a file name can be
// appended directly: "C:\t\a.exe" gives "C:\t\". Without a backslash, npos + 1 wraps to 0 and the
// result is empty.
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
  // A property put must pass its new value as a named argument with the id DISPID_PROPERTYPUT; the
  // other kinds of call go without named arguments.
  DISPID put = DISPID_PROPERTYPUT;
  // DISPPARAMS wants the arguments last to first, while callers write them in reading order: {a,
  // b} is sent as {b, a}. The VARIANTs are copied bit by bit, so a BSTR inside still belongs to
  // the caller, who has to clear it.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                       flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  // Callers hand in an uninitialised VARIANT. It is initialised here, after the name lookup, so
  // when the lookup fails the result still holds garbage and must not be read or cleared.
  if (result) VariantInit(result);
  return d->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

// Reads a string property through Call(). A failure or another type comes back as "(failed)",
// which then shows up in the caller's comparison instead of stopping the test; a null BSTR counts
// as an empty string.
std::wstring Text(IDispatch *d, const wchar_t *name) {
  VARIANT v;
  if (FAILED(Call(d, name, DISPATCH_PROPERTYGET, &v)) || V_VT(&v) != VT_BSTR) return L"(failed)";
  std::wstring text = V_BSTR(&v) ? V_BSTR(&v) : L"";
  VariantClear(&v);
  return text;
}

// Reads a numeric property through Call() and converts it in place to VT_I4, so the property may
// have another numeric type. -12345 marks a failed call, a value that none of the tests expects.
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
  // With the log "A;B x;C y;D", first "B" and last "C" give "B x;C y". The search for last starts
  // at the place of first, so an earlier occurrence is passed over. A missing first gives a "(no
  // ...)" text, a missing last gives the rest of the log.
  size_t a = log.find(first);
  if (a == std::wstring::npos) return L"(no " + std::wstring(first) + L")";
  size_t b = log.find(last, a);
  if (b == std::wstring::npos) return log.substr(a);
  size_t end = log.find(L';', b);
  return log.substr(a, end == std::wstring::npos ? std::wstring::npos : end - a);
}

// Removes the pending WM_QUIT messages of this thread and returns how many there were. The window
// handle -1 restricts the search to messages that belong to no window, so window messages stay in
// the queue.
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

// Fixture for hosting a control in a real window. The suite registers the test server and the
// window classes once; each test then gets its own script instance and a visible parent window.
// Host() makes a ZylComWin child of that parent, and Control() fetches the object in it, whose Log
// property tells which calls it has received.
class ControlHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HMODULE server = LoadLibraryA((BinDir() + "zyl_test_server.dll").c_str());
    ASSERT_NE(server, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI *)()>(
        reinterpret_cast<void *>(GetProcAddress(server, "DllRegisterServer")));
    ASSERT_TRUE(reg);
    // The tests name their controls by ProgID, so the server has to be in the registry before the
    // first host window is created.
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
    // Destroying the parent also destroys a host that a failed assertion left behind, and this has
    // to come before COM is shut down. The quit messages are taken out afterwards, as destroying
    // hosts posts one that the next test would otherwise find. IsWindow also covers a SetUp that
    // stopped before creating the parent.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    TakeQuitMessages();
    ComTerminate(bds());
  }

  BDS *bds() { return instance_.bds(); }

  ComHostCreateParams Params() {
    ComHostCreateParams p = {};
    p.size = sizeof p;
    p.bds = bds();
    // CLR_INVALID stands for "no colour given", and the host then answers with the button face
    // colour. A zero left by the initialiser would mean black, which is a colour like the others.
    p.back_colour = CLR_INVALID;
    return p;
  }

  HWND Host(const wchar_t *name, ComHostCreateParams params, int width = 200, int height = 100,
            DWORD style = WS_CHILD | WS_VISIBLE) {
    // The window name selects the control: a ProgID, or a text with a colon for the browser. The
    // record travels as the creation parameter and is this function's own copy, so its address is
    // valid during creation and not after it. The result is null when the host refuses to be
    // created.
    return CreateWindowExW(0, L"ZylComWin", name, style, 10, 10, width, height, parent_, nullptr,
                           GetModuleHandleW(nullptr), &params);
  }
  HWND Host(const wchar_t *name) { return Host(name, Params()); }

  // The hosted control's IDispatch (one reference, the caller's).
  IDispatch *Control(HWND host) {
    // The reference keeps the control alive independently of its window, which lets a test read
    // the log after the host has been destroyed. The caller must Release it.
    IDispatch *d = nullptr;
    EXPECT_EQ(HostGetControl(host, &d), S_OK);
    return d;
  }

  TestInstance instance_;
  HWND parent_ = nullptr;
};

// Both controls go through the same seven steps; the first two are swapped. Zyl.Control gets its
// site before its state is initialised, the windowless control the other way round.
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
    // The comparison covers the length of the expected text, so calls that follow DoVerb -5
    // (in-place activation) don't matter. SetSite may come anywhere in the log, which is why it is
    // searched for separately.
    EXPECT_EQ(log.substr(0, wcslen(c.order)), c.order) << log;
    EXPECT_NE(log.find(L"SetSite"), std::wstring::npos) << log;
    control->Release();
    DestroyWindow(host);
  }
}

TEST_F(ControlHostTest, PersistedBytesAreLoadedInsteadOfInitNew) {
  ComHostCreateParams p = Params();
  static const char kSaved[] = "kept text";
  p.persisted = kSaved;
  // The size leaves out the terminating zero, so the control is to load exactly the nine
  // characters of "kept text".
  p.persisted_size = sizeof kSaved - 1;
  HWND host = Host(L"Zyl.Control", p);
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  std::wstring log = Text(control, L"Log");
  // 29 is the length of the expected start: 14 characters for "SetClientSite;" and 15 for "Load
  // kept text;". Load takes the place of InitNew, and the control must not see both.
  EXPECT_EQ(log.substr(0, 29), L"SetClientSite;Load kept text;") << log;
  EXPECT_EQ(log.find(L"InitNew"), std::wstring::npos) << log;
  EXPECT_EQ(Text(control, L"Text"), L"kept text");
  control->Release();
  DestroyWindow(host);
}

TEST_F(ControlHostTest, ControlWindowFillsTheHostAndFollowsItsSize) {
  HWND host = Host(L"Zyl.Control", Params(), 180, 90);
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  // The property carries the window handle as a 32-bit number. Going through INT_PTR sign-extends
  // it, which is how a handle is widened where pointers have 64 bits.
  HWND child = reinterpret_cast<HWND>(INT_PTR(Long(control, L"Window")));
  ASSERT_TRUE(IsWindow(child));
  EXPECT_EQ(GetParent(child), host);
  RECT r;
  GetClientRect(child, &r);
  // The host has neither border nor caption, so its client area equals the size it was created
  // with, and the control's window must cover all of it.
  EXPECT_EQ(r.right, 180);
  EXPECT_EQ(r.bottom, 90);
  // The tab stop moves to the control's window; the host becomes a control parent.
  EXPECT_TRUE(GetWindowLongPtrW(host, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  SetWindowPos(host, nullptr, 0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 60);
  std::wstring log = Text(control, L"Log");
  // The text from the last SetExtent to the end of the log must match, so a resize tells the
  // control its new extent first and its new rectangles second, with no call after that.
  EXPECT_EQ(log.substr(log.rfind(L"SetExtent")), L"SetExtent;SetObjectRects 150x60") << log;
  control->Release();
  DestroyWindow(host);
}

TEST_F(ControlHostTest, TabStopMovesToTheControlWindow) {
  HWND host = Host(L"Zyl.Control", Params(), 100, 50, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP);
  ASSERT_NE(host, nullptr);
  HWND child = GetWindow(host, GW_CHILD);
  ASSERT_NE(child, nullptr);
  // Both bits must leave the host as well as arrive at the child. If the host kept WS_TABSTOP, the
  // dialog's Tab key would stop twice for one control.
  EXPECT_FALSE(GetWindowLongPtrW(host, GWL_STYLE) & (WS_TABSTOP | WS_GROUP));
  EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE) & (WS_TABSTOP | WS_GROUP), LONG_PTR(WS_TABSTOP | WS_GROUP));
  DestroyWindow(host);
}

TEST_F(ControlHostTest, ControlInvisibleAtRunTimeIsNeitherSizedNorActivated) {
  HWND host = Host(L"Zyl.InvisibleControl");
  ASSERT_NE(host, nullptr) << bds()->error.err;
  IDispatch *control = Control(host);
  std::wstring log = Text(control, L"Log");
  // The control object still exists and answers; what must be missing is the sizing, the
  // activation verb, a child window and the in-place flag.
  EXPECT_EQ(log.find(L"SetExtent"), std::wstring::npos) << log;
  EXPECT_EQ(log.find(L"DoVerb"), std::wstring::npos) << log;
  EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
  EXPECT_EQ(CComHost::FromWindow(host)->flags & kHostInPlaceActive, 0u);
  control->Release();
  DestroyWindow(host);
}

// The control's Ambient method takes an ambient property's id and hands back the value it gets, so
// both the type and the value of the host's answer can be checked. Black has its own row because a
// colour of 0 must not be mistaken for one not given, and an unknown id is expected to yield a
// false boolean.
TEST_F(ControlHostTest, AmbientProperties) {
  ComHostCreateParams given = Params();
  given.back_colour = RGB(10, 20, 30);
  ComHostCreateParams black = Params();
  black.back_colour = RGB(0, 0, 0);
  struct Case {
    const char *what;
    ComHostCreateParams params;
    DISPID dispid;
    VARTYPE vt;
    LONG value;
  } cases[] = {
      {"back colour given", given, DISPID_AMBIENT_BACKCOLOR, VT_I4, LONG(RGB(10, 20, 30))},
      {"black given", black, DISPID_AMBIENT_BACKCOLOR, VT_I4, 0},
      {"default back colour", Params(), DISPID_AMBIENT_BACKCOLOR, VT_I4, LONG(GetSysColor(COLOR_BTNFACE))},
      {"fore colour", Params(), DISPID_AMBIENT_FORECOLOR, VT_I4, LONG(GetSysColor(COLOR_WINDOWTEXT))},
      {"user mode", Params(), DISPID_AMBIENT_USERMODE, VT_BOOL, VARIANT_TRUE},
      {"display as default", Params(), DISPID_AMBIENT_DISPLAYASDEFAULT, VT_BOOL, VARIANT_FALSE},
      {"message reflect", Params(), DISPID_AMBIENT_MESSAGEREFLECT, VT_BOOL, VARIANT_TRUE},
      {"mnemonics", Params(), DISPID_AMBIENT_SUPPORTSMNEMONICS, VT_BOOL, VARIANT_TRUE},
      {"locale", Params(), DISPID_AMBIENT_LOCALEID, VT_UI4, 1024},
      {"unknown", Params(), -9999, VT_BOOL, VARIANT_FALSE},
  };
  for (const Case &c : cases) {
    HWND host = Host(L"Zyl.Control", c.params);
    ASSERT_NE(host, nullptr) << c.what;
    IDispatch *control = Control(host);
    VARIANT v;
    ASSERT_EQ(Call(control, L"Ambient", DISPATCH_METHOD, &v, {I4(c.dispid)}), S_OK) << c.what;
    EXPECT_EQ(V_VT(&v), c.vt) << c.what;
    // A VT_BOOL occupies 16 bits of the VARIANT and has to be read through its own member;
    // VARIANT_TRUE is -1 and stays -1 when widened. The VT_UI4 locale can be read through V_I4,
    // since both share the same four bytes.
    if (V_VT(&v) == c.vt) EXPECT_EQ(c.vt == VT_BOOL ? LONG(V_BOOL(&v)) : V_I4(&v), c.value) << c.what;
    VariantClear(&v);
    control->Release();
    DestroyWindow(host);
  }
}

TEST_F(ControlHostTest, AmbientFontIsAFontObjectOfTheHostFont) {
  ComHostCreateParams p = Params();
  LOGFONTW face = {};
  // A negative height asks for a character height of 20 pixels, without the internal leading. The
  // size check below is built on this number.
  face.lfHeight = -20;
  face.lfWeight = FW_BOLD;
  wcscpy(face.lfFaceName, L"Tahoma");
  HFONT font = CreateFontIndirectW(&face);
  p.font = font;
  HWND host = Host(L"Zyl.Control", p);
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  VARIANT v;
  ASSERT_EQ(Call(control, L"Ambient", DISPATCH_METHOD, &v, {I4(DISPID_AMBIENT_FONT)}), S_OK);
  ASSERT_EQ(V_VT(&v), VT_DISPATCH);
  IFont *ole_font = nullptr;
  ASSERT_EQ(V_DISPATCH(&v)->QueryInterface(IID_IFont, reinterpret_cast<void **>(&ole_font)), S_OK);
  BSTR name = nullptr;
  BOOL bold = FALSE;
  CY size = {};
  ole_font->get_Name(&name);
  ole_font->get_Bold(&bold);
  ole_font->get_Size(&size);
  // The font object reports the font it realised (the platform may
  // substitute the face and round the height to a whole pixel).
  EXPECT_TRUE(name && *name);
  EXPECT_TRUE(bold);
  HDC dc = GetDC(host);
  // CY counts in ten-thousandths, so 72 points per inch make 720000. At 96 dots per inch a pixel
  // is 7500, or 0.75 points; 20 pixels are then 150000, or 15 points, and the check accepts one
  // pixel either way.
  LONGLONG pixel = 720000 / GetDeviceCaps(dc, LOGPIXELSY);  // one pixel in currency points
  ReleaseDC(host, dc);
  EXPECT_LE(llabs(size.int64 - 20 * pixel), pixel) << size.int64;
  SysFreeString(name);
  ole_font->Release();
  VariantClear(&v);
  control->Release();
  DestroyWindow(host);
  // The font stays the test's own. It is deleted after the host window that was given its handle
  // is gone.
  DeleteObject(font);
}

TEST_F(ControlHostTest, ControlAsScriptObject) {
  HWND host = Host(L"Zyl.Control");
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  VARIANT text;
  V_VT(&text) = VT_BSTR;
  V_BSTR(&text) = SysAllocString(L"through the host");
  // The text is set through the host's reference and read back below through the script's handle
  // cell. Finding the same text there, and the same dispatch pointer, shows that the cell refers
  // to this control and not to a second one.
  EXPECT_EQ(Call(control, L"Text", DISPATCH_PROPERTYPUT, nullptr, {text}), S_OK);
  VariantClear(&text);
  // The dialog's object request: a handle cell over the same control.
  ExprCell result = {};
  ASSERT_EQ(DialogControlObject(bds(), host, &result), 1) << bds()->error.err;
  EXPECT_EQ(result.v.flags, uint32_t(VAL_INT | VAL_VARIANT | VAL_COMOBJ));
  CComObjectAg *record = HandleRecord(&result.v.variant);
  ASSERT_TRUE(record && record->Dispatch());
  EXPECT_EQ(Text(record->Dispatch(), L"Text"), L"through the host");
  EXPECT_EQ(CComHost::FromWindow(host)->ControlObject()->Dispatch(), record->Dispatch());
  // The cell holds an object handle, so it is cleared through the engine while the host still
  // exists.
  ClearValueCell(bds(), &result.v, 0, CELL_EXPR);
  control->Release();
  DestroyWindow(host);

  // A window that is gone.
  IDispatch *none = reinterpret_cast<IDispatch *>(1);
  EXPECT_EQ(HostGetControl(host, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  // The window is gone here too, yet the answer is E_POINTER and not E_FAIL: the missing output
  // pointer takes precedence over the missing window.
  EXPECT_EQ(HostGetControl(host, nullptr), E_POINTER);
  ExprCell gone = {};
  // Cleared first, so that the number found afterwards must come from this call.
  bds()->error.err = 0;
  EXPECT_EQ(DialogControlObject(bds(), host, &gone), 0);
  EXPECT_EQ(bds()->error.err, kMsgOleObjectNULLObjectHandle);
  EXPECT_EQ(SetControlAmbientColor(host, 0, 0), 0);
  EXPECT_EQ(SetControlScriptsAllowed(host, 1), 0);
  EXPECT_EQ(FreezeControlEvents(host, 1), 0);
}

TEST_F(ControlHostTest, FreezingCountsAndDropsEvents) {
  HWND host = Host(L"Zyl.Control");
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  // The result is 0 for a live host and, in the test above, also for a destroyed one. It therefore
  // doesn't tell whether freezing worked; the control's Frozen count does.
  EXPECT_EQ(FreezeControlEvents(host, 1), 0);
  EXPECT_EQ(Long(control, L"Frozen"), 1);
  FreezeControlEvents(host, 1);
  EXPECT_EQ(Long(control, L"Frozen"), 2);
  // Fired while the freeze count is 2. The call itself succeeds although the event is dropped, so
  // the drop has to be read from the log. As freezes are counted, it takes two thaws to return to
  // 0.
  EXPECT_EQ(Call(control, L"FireNow", DISPATCH_METHOD, nullptr, {I4(7)}), S_OK);
  FreezeControlEvents(host, 0);
  FreezeControlEvents(host, 0);
  EXPECT_EQ(Long(control, L"Frozen"), 0);
  std::wstring log = Text(control, L"Log");
  EXPECT_NE(log.find(L"FreezeEvents 1;FreezeEvents 1;dropped 1;FreezeEvents 0;FreezeEvents 0"), std::wstring::npos)
      << log;
  control->Release();
  DestroyWindow(host);
}

TEST_F(ControlHostTest, ColoursAndScriptsAreToldToTheControl) {
  HWND host = Host(L"Zyl.Control");
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  // The last argument selects the colour: 0 sets the background, 1 the foreground. The control
  // hears of a change through OnAmbientPropertyChange with the property's id, -701 for the
  // background and -704 for the foreground.
  EXPECT_EQ(SetControlAmbientColor(host, RGB(1, 2, 3), 0), 1);
  EXPECT_EQ(Long(control, L"AmbientBackColor"), LONG(RGB(1, 2, 3)));
  EXPECT_EQ(SetControlAmbientColor(host, RGB(4, 5, 6), 1), 1);
  VARIANT fore;
  Call(control, L"Ambient", DISPATCH_METHOD, &fore, {I4(DISPID_AMBIENT_FORECOLOR)});
  EXPECT_EQ(V_I4(&fore), LONG(RGB(4, 5, 6)));
  std::wstring log = Text(control, L"Log");
  EXPECT_NE(log.find(L"OnAmbientPropertyChange -701;OnAmbientPropertyChange -704"), std::wstring::npos) << log;
  CComHost *h = CComHost::FromWindow(host);
  ASSERT_NE(h, nullptr);
  // Scripts are off on a new host. Switching them on and off returns 1 both times, so the result
  // says that a host was found and not what the new state is.
  EXPECT_EQ(h->flags & kHostScriptsAllowed, 0u);
  EXPECT_EQ(SetControlScriptsAllowed(host, 1), 1);
  EXPECT_EQ(h->flags & kHostScriptsAllowed, uint32_t(kHostScriptsAllowed));
  EXPECT_EQ(SetControlScriptsAllowed(host, 0), 1);
  EXPECT_EQ(h->flags & kHostScriptsAllowed, 0u);
  // Not a host window at all.
  EXPECT_EQ(CComHost::FromWindow(parent_), nullptr);
  // A live window of another class is turned away just as a destroyed one is: FromWindow yields
  // null for it and the setter returns 0.
  EXPECT_EQ(SetControlAmbientColor(parent_, 0, 0), 0);
  control->Release();
  DestroyWindow(host);
}

TEST_F(ControlHostTest, DestroyingTearsDownAndLeavesOneQuitMessage) {
  // Starts the count from an empty queue, so that the two checks below see what creating and
  // destroying these hosts leaves behind.
  TakeQuitMessages();
  HWND hosts[3];
  IDispatch *controls[3];
  for (int i = 0; i < 3; ++i) {
    // The middle host holds a windowless control, so the teardown is checked for both kinds in one
    // run.
    hosts[i] = Host(i == 1 ? L"Zyl.WindowlessControl" : L"Zyl.Control");
    ASSERT_NE(hosts[i], nullptr);
    controls[i] = Control(hosts[i]);
  }
  EXPECT_EQ(TakeQuitMessages(), 0);
  for (HWND h : hosts) DestroyWindow(h);
  // The queue is read after all three hosts are gone. Creating them left no quit message, and
  // destroying the group leaves a single one.
  EXPECT_EQ(TakeQuitMessages(), 1);
  for (IDispatch *control : controls) {
    std::wstring log = Text(control, L"Log");
    // Cutting the log from Unadvise to the null client site and looking for Close inside checks
    // the order: sinks are disconnected, the object is closed, and then its site is taken away.
    EXPECT_NE(Between(log, L"Unadvise", L"SetClientSite null").find(L"Close"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L"SetSite null"), std::wstring::npos) << log;
    // The object is still alive through the test's reference, but its window must be gone.
    EXPECT_EQ(Long(control, L"Window"), 0) << log;
    control->Release();
  }
}

TEST_F(ControlHostTest, CreationFailuresReportTheMappedError) {
  struct Case {
    const char *what;
    const wchar_t *name;
    uint32_t size;
    const char *licence_key;
    uint16_t err;
  } cases[] = {
      {"unknown ProgID", L"Zyl.NoSuchControl", 36, nullptr, kMsgCOMInvalidClassString},
      {"record of the wrong size", L"Zyl.Control", 35, nullptr, 0},
      {"a document without its engine (class not available)", L"mshtml:<b>markup</b>", 36, nullptr,
       kMsgOleErrorCodeNotRecognized},
      {"a licence key for a class without licences (no IClassFactory2)", L"Zyl.Control", 36, "key",
       kMsgOleErrorCodeNotRecognized},
  };
  for (const Case &c : cases) {
    // Reset for each row, because the number of an earlier failure could otherwise satisfy a later
    // check.
    bds()->error.err = 0;
    ComHostCreateParams p = Params();
    p.size = c.size;
    p.licence_key = c.licence_key;
    EXPECT_EQ(Host(c.name, p), nullptr) << c.what;
    EXPECT_EQ(bds()->error.err, c.err) << c.what;
  }
  EXPECT_EQ(CreateWindowExW(0, L"ZylComWin", L"Zyl.Control", WS_CHILD, 0, 0, 10, 10, parent_, nullptr,
                            GetModuleHandleW(nullptr), nullptr),
            nullptr);
  // A destroyed working host leaves a quit message, but a creation that failed must not, or a
  // failed call would end the script's message loop.
  EXPECT_EQ(TakeQuitMessages(), 0);
}

TEST_F(ControlHostTest, NamesOf255CharactersFailBeforeAnyLookup) {
  // Two ProgIDs of the test control, of 254 and 255 characters.
  wchar_t clsid[40];
  HKEY known;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Zyl.Control\\CLSID", 0, KEY_READ, &known), 0);
  // Goes in as the buffer's size and comes back as the size of the value. A class id in braces has
  // 38 characters, so with its terminator it takes 78 of the 80 bytes. The same count is used to
  // write the copies.
  DWORD bytes = sizeof clsid;
  RegQueryValueExW(known, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(clsid), &bytes);
  RegCloseKey(known);
  // Both names are registered with the class id of the working control, so length alone can make
  // the difference: 254 characters are accepted, 255 are not. Creating the keys needs write access
  // to HKEY_LOCAL_MACHINE.
  for (size_t length : {254u, 255u}) {
    std::wstring name(length, L'Z');
    std::wstring key = L"Software\\Classes\\" + name + L"\\CLSID";
    HKEY made;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr), 0);
    RegSetValueExW(made, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(clsid), bytes);
    RegCloseKey(made);
    bds()->error.err = 0;
    HWND host = Host(name.c_str());
    // The key is removed right after the window was created and before the result is looked at, so
    // it goes away for a failed creation too.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + name).c_str());
    if (length == 254) {
      EXPECT_NE(host, nullptr) << bds()->error.err;
      DestroyWindow(host);
    } else {
      EXPECT_EQ(host, nullptr);
      EXPECT_EQ(bds()->error.err, kMsgOleErrorCodeNotRecognized);  // E_FAIL
    }
  }
}

TEST_F(ControlHostTest, AnsiWindowReadsItsNameInTheScriptCodePage) {
  // The same window procedure under an ANSI class: the name is read and
  // emptied as ANSI text.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &ComHostWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = "ZylComWinAnsiTest";
  RegisterClassA(&wc);
  ComHostCreateParams p = Params();
  HWND host = CreateWindowExA(0, "ZylComWinAnsiTest", "Zyl.Control", WS_CHILD | WS_VISIBLE, 0, 0, 80, 40, parent_,
                              nullptr, GetModuleHandleW(nullptr), &p);
  ASSERT_NE(host, nullptr) << bds()->error.err;
  EXPECT_FALSE(IsWindowUnicode(host));
  // The host empties its window text once it has read the name, so the ProgID is not left behind
  // as a caption.
  EXPECT_EQ(GetWindowTextLengthA(host), 0);
  IDispatch *control = Control(host);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(Text(control, L"Log").substr(0, 13), L"SetClientSite");
  control->Release();
  DestroyWindow(host);
}

TEST_F(ControlHostTest, NameWithAColonMakesANavigatedBrowser) {
  HWND host = Host(L"about:blank");
  ASSERT_NE(host, nullptr) << bds()->error.err;
  CComHost *h = CComHost::FromWindow(host);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & kHostBrowserNavigated, uint32_t(kHostBrowserNavigated));
  IDispatch *control = Control(host);
  ASSERT_NE(control, nullptr);
  IWebBrowser2 *browser = nullptr;
  ASSERT_EQ(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&browser)), S_OK);
  // Starts as false, so the check passes only if the browser really reports itself visible.
  VARIANT_BOOL visible = VARIANT_FALSE;
  browser->get_Visible(&visible);
  EXPECT_EQ(visible, VARIANT_TRUE);
  browser->Release();
  control->Release();
  DestroyWindow(host);
}

TEST_F(ControlHostTest, WindowlessControlPaintsThroughTheHost) {
  ComHostCreateParams p = Params();
  p.back_colour = RGB(200, 30, 40);
  HWND host = Host(L"Zyl.WindowlessControl", p, 60, 40);
  ASSERT_NE(host, nullptr);
  CComHost *h = CComHost::FromWindow(host);
  EXPECT_EQ(h->flags & (kHostWindowless | kHostInPlaceActive), uint32_t(kHostWindowless | kHostInPlaceActive));
  // Without a child window there is nothing but the host to paint the control, so the colour
  // looked for below has to come through the host's own painting.
  EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
  SetForegroundWindow(parent_);
  COLORREF seen = CLR_INVALID;
  // The screen may not show the window at once, and GetPixel yields CLR_INVALID for a point that
  // is clipped away. The loop repaints and looks at the centre (30, 20) of the 60x40 host up to
  // 100 times, 10 ms apart, and stops at the first match.
  for (int i = 0; i < 100 && seen != RGB(200, 30, 40); ++i) {
    InvalidateRect(host, nullptr, TRUE);
    UpdateWindow(host);
    HDC dc = GetDC(host);
    seen = GetPixel(dc, 30, 20);
    ReleaseDC(host, dc);
    if (seen != RGB(200, 30, 40)) Sleep(10);
  }
  EXPECT_EQ(seen, RGB(200, 30, 40));
  DestroyWindow(host);
}

TEST_F(ControlHostTest, WindowlessControlGetsMouseFocusAndReflectedMessages) {
  HWND host = Host(L"Zyl.WindowlessControl", Params(), 100, 50);
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
  SendMessageW(host, WM_KEYDOWN, 'A', 0);  // not focused: not routed
  // The flag is set by hand, which makes key routing independent of whether the test window can
  // get the real focus.
  CComHost::FromWindow(host)->flags |= kHostFocused;
  SendMessageW(host, WM_KEYDOWN, 'B', 0);
  SendMessageW(host, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), LPARAM(parent_));
  SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(300, 10));  // outside the control: no hit
  CComHost::FromWindow(host)->flags |= kHostCaptured;           // a captured mouse goes there all the same
  SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(300, 10));
  std::wstring log = Text(control, L"Log");
  // The log names messages by number and not by key. The one 0100 is the 'B' sent after the focus
  // flag was set, 2111 is WM_COMMAND (0111) reflected with 2000 added, and the mouse move at x 300
  // is absent because the control is 100 wide.
  EXPECT_NE(log.find(L"OnWindowMessage 0201;OnWindowMessage 0100;OnWindowMessage 2111;OnWindowMessage 0202"),
            std::wstring::npos)
      << log;
  EXPECT_EQ(log.find(L"OnWindowMessage 0100;OnWindowMessage 0100"), std::wstring::npos) << log;
  control->Release();
  DestroyWindow(host);
}

// What the control's window receives, for the reflection test.
std::vector<UINT> g_child_messages;
// The procedure that RecordingProc replaces and passes everything on to. It has to be a global
// because a window procedure receives no context of the test's own.
WNDPROC g_child_proc = nullptr;
LRESULT CALLBACK RecordingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Keeps just the reflected range, 0x2000 to 0x2FFF, so ordinary messages that reach the window
  // in the meantime don't disturb the count.
  if (msg >= 0x2000 && msg < 0x3000) g_child_messages.push_back(msg);
  return CallWindowProcW(g_child_proc, w, msg, wp, lp);
}

TEST_F(ControlHostTest, NotificationsAreReflectedToTheControlWindow) {
  HWND host = Host(L"Zyl.Control");
  ASSERT_NE(host, nullptr);
  HWND child = GetWindow(host, GW_CHILD);
  ASSERT_NE(child, nullptr);
  // Some notifications, WM_MEASUREITEM among them, carry a control id and no window handle. The
  // host can find the child for those only if the child has the id they name.
  SetWindowLongPtrW(child, GWLP_ID, 77);
  g_child_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child, GWLP_WNDPROC, LONG_PTR(&RecordingProc)));
  NMHDR header = {child, 77, 0};
  MEASUREITEMSTRUCT measure = {ODT_BUTTON, 77, 0, 0, 0, 0};
  // Carries the child's id as well, but its type says menu. It must not be reflected, so the id
  // alone is not enough.
  MEASUREITEMSTRUCT menu_measure = {ODT_MENU, 77, 0, 0, 0, 0};
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    bool reflected;
  } cases[] = {
      {WM_COMMAND, MAKEWPARAM(77, BN_CLICKED), LPARAM(child), true},
      {WM_COMMAND, 5, 0, false},  // a menu or accelerator command
      {WM_NOTIFY, 77, LPARAM(&header), true},
      {WM_CTLCOLORSTATIC, 0, LPARAM(child), true},
      {WM_HSCROLL, 0, LPARAM(child), true},
      {WM_MEASUREITEM, 77, LPARAM(&measure), true},
      {WM_MEASUREITEM, 0, LPARAM(&menu_measure), false},
      {WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 77), 0, true},
  };
  for (const Case &c : cases) {
    g_child_messages.clear();
    SendMessageW(host, c.msg, c.wp, c.lp);
    if (c.reflected) {
      ASSERT_EQ(g_child_messages.size(), 1u) << std::hex << c.msg;
      // A reflected message keeps its number with 0x2000 added: WM_COMMAND, 0x0111, arrives as
      // 0x2111. The size was asserted first, so the first element exists.
      EXPECT_EQ(g_child_messages[0], c.msg + 0x2000) << std::hex << c.msg;
    } else {
      EXPECT_TRUE(g_child_messages.empty()) << std::hex << c.msg;
    }
  }
  // Puts the original procedure back before the window goes, so the messages of its destruction no
  // longer pass through the recorder.
  SetWindowLongPtrW(child, GWLP_WNDPROC, LONG_PTR(g_child_proc));
  DestroyWindow(host);
}

TEST_F(ControlHostTest, FocusUiActivatesAndForwardedKeysReachTheControl) {
  HWND host = Host(L"Zyl.Control");
  ASSERT_NE(host, nullptr);
  IDispatch *control = Control(host);
  SetForegroundWindow(parent_);
  // The focus is given to the host, not to the control. The host is expected to UI-activate the
  // control (DoVerb -4) and to end with the focus on the control's own window.
  SetFocus(host);
  CComHost *h = CComHost::FromWindow(host);
  EXPECT_EQ(h->flags & (kHostUiActive | kHostFocused), uint32_t(kHostUiActive | kHostFocused));
  EXPECT_EQ(GetFocus(), GetWindow(host, GW_CHILD));
  EXPECT_NE(Text(control, L"Log").find(L"DoVerb -4"), std::wstring::npos);
  MSG key = {host, WM_KEYDOWN, VK_F2, 0, 0, {0, 0}};
  // The message takes the address of a MSG, and its result tells whether the control used the key:
  // 1 for F2, 0 for F3. Both values are needed to show that the answer comes from the control.
  EXPECT_EQ(SendMessageW(host, 0x037F, 0, LPARAM(&key)), 1);
  key.wParam = VK_F3;
  EXPECT_EQ(SendMessageW(host, 0x037F, 0, LPARAM(&key)), 0);
  control->Release();
  DestroyWindow(host);
}

// A 2x2 24-bit bitmap file.
std::wstring WriteBitmap() {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // The process id in the name keeps test runs that go on at the same time from writing to one
  // file.
  swprintf(path, MAX_PATH, L"%lszyl_picture_%lu.bmp", dir, GetCurrentProcessId());
  // Bitmap rows are padded to a multiple of four bytes: two pixels of three bytes make 6, padded
  // to 8, and two rows make 16. With headers of 14 and 40 bytes the pixels start at 54 and the
  // file has 70 bytes.
  const uint8_t pixels[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  BITMAPINFOHEADER info = {sizeof info, 2, 2, 1, 24, BI_RGB, sizeof pixels, 2835, 2835, 0, 0};
  BITMAPFILEHEADER file = {0x4D42, DWORD(sizeof file + sizeof info + sizeof pixels), 0, 0,
                           DWORD(sizeof file + sizeof info)};
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, &file, sizeof file, &n, nullptr);
  WriteFile(h, &info, sizeof info, &n, nullptr);
  WriteFile(h, pixels, sizeof pixels, &n, nullptr);
  CloseHandle(h);
  return path;
}

TEST_F(ControlHostTest, PicturesLoadAsObjectHandles) {
  std::wstring path = WriteBitmap();
  ValueCell name = {};
  name.flags = VAL_UNICODE;
  // The cell gets its own copy of the path on the script's heap, which is why it is cleared
  // through ClearValueCell below.
  name.wide = HeapStringCopyW(bds(), path.c_str(), uint32_t(path.size()));
  ExprCell result = {};
  ASSERT_EQ(DialogControlLoadPicture(bds(), &name, &result), 1) << bds()->error.err;
  EXPECT_EQ(result.v.flags, uint32_t(VAL_INT | VAL_VARIANT | VAL_COMOBJ));
  CComObjectAg *record = HandleRecord(&result.v.variant);
  ASSERT_TRUE(record && record->Dispatch());
  // As a number, the handle is the low 32 bits of the record's address.
  EXPECT_EQ(result.v.integer, int32_t(reinterpret_cast<uintptr_t>(record)));
  IPicture *picture = nullptr;
  ASSERT_EQ(record->Dispatch()->QueryInterface(IID_IPicture, reinterpret_cast<void **>(&picture)), S_OK);
  SHORT type = 0;
  picture->get_Type(&type);
  EXPECT_EQ(type, PICTYPE_BITMAP);
  picture->Release();
  ClearValueCell(bds(), &result.v, 0, CELL_EXPR);
  ClearValueCell(bds(), &name, 0, CELL_EXPR);
  DeleteFileW(path.c_str());

  std::wstring missing = path + L".none";
  // Clearing the cell ended its first use, so both the type flag and the text have to be set
  // again.
  name.flags = VAL_UNICODE;
  name.wide = HeapStringCopyW(bds(), missing.c_str(), uint32_t(missing.size()));
  bds()->error.err = 0;
  ExprCell failed = {};
  EXPECT_EQ(DialogControlLoadPicture(bds(), &name, &failed), 0);
  EXPECT_NE(bds()->error.err, 0);
  // On failure the result cell stays without a type, so there is nothing in it to clear.
  EXPECT_EQ(failed.v.flags, 0u);
  ClearValueCell(bds(), &name, 0, CELL_EXPR);
}

}  // namespace
