// The ActiveX control host; see control_host.h.
#include "com/control_host.h"
#include <exdisp.h>
#include <mshtmhst.h>
#include <olectl.h>
#include <servprov.h>
#include <urlmon.h>
#include <cwchar>
#include <new>
#include <vector>
#include "com/browser_options.h"
#include "com/com_adapter.h"
#include "com/com_errors.h"
#include "com/control_sites.h"
#include "com/object_request.h"
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "lib/values/code_pages.h"
#include "lib/values/secret_wipe.h"

namespace {

// Hosts an ActiveX control inside a window. WM_CREATE takes the window text as the control's name,
// builds a CComHost and runs ActivateControl, which creates the control, gives it a site, loads
// its state, activates it in place and, for markup or an address, fills it. Once that succeeds the
// window's user data holds the host, and the window procedure turns later messages into calls on
// it: size, paint, focus, windowless input and reflected notifications. The control calls back
// through the interfaces that QueryInterface hands out, made on first request. WM_DESTROY breaks
// the links between control and host through Teardown, and WM_NCDESTROY then drops the window's
// reference to the host.
const wchar_t kHostClassName[] = L"ZylComWin";
// Both message numbers stay 0 until RegisterHostMessages has run, which is why the window
// procedure tests msg for non-zero before it compares.
UINT g_get_control_message = 0;
UINT g_freeze_events_message = 0;

// OLEMISC bits the host reads.
constexpr uint32_t kMiscSetClientSiteFirst = OLEMISC_SETCLIENTSITEFIRST;
// Such a control is neither sized nor activated in place: ActivateControl skips that block and
// Resize stops before it calls the control.
constexpr uint32_t kMiscInvisibleAtRuntime = OLEMISC_INVISIBLEATRUNTIME;
// A mouse click on such a control activates it in place at most; OnMouseActivate then leaves the
// focus alone.
constexpr uint32_t kMiscNoUiActivate = OLEMISC_NOUIACTIVATE;
// Controls that never take the tab stop from their host window.
constexpr uint32_t kMiscKeepsNoTabStop =
    OLEMISC_SIMPLEFRAME | OLEMISC_NOUIACTIVATE | OLEMISC_ACTSLIKELABEL | OLEMISC_INVISIBLEATRUNTIME;

// The HTML document class of the platform's browser engine.
const CLSID kHtmlDocumentClass = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

constexpr UINT kForwardMessage = 0x037F;  // WM_FORWARDMSG
// Added to a parent notification before it goes back to the control that sent it: WM_COMMAND,
// 0x0111, arrives there as 0x2111.
constexpr UINT kReflectBase = 0x2000;     // the OCM_ range

// For a window without a stored host: the character set is asked of the window itself, since there
// are no host flags to read yet or any more.
LRESULT Default(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, msg, wparam, lparam)
                                 : DefWindowProcA(window, msg, wparam, lparam);
}

// Pixels and HIMETRIC, by the screen's pixels per inch.
SIZEL PixelsToHimetric(SIZE pixels) {
  HDC screen = GetDC(nullptr);
  // One inch is 2540 HIMETRIC units, so at 96 pixels per inch 200 pixels become 200 * 2540 / 96 =
  // 5292, rounded by MulDiv.
  SIZEL out = {MulDiv(pixels.cx, 2540, GetDeviceCaps(screen, LOGPIXELSX)),
               MulDiv(pixels.cy, 2540, GetDeviceCaps(screen, LOGPIXELSY))};
  ReleaseDC(nullptr, screen);
  return out;
}

SIZE HimetricToPixels(SIZEL himetric) {
  HDC screen = GetDC(nullptr);
  // The inverse of PixelsToHimetric: at 96 pixels per inch 5292 units give 5292 * 96 / 2540 = 200
  // pixels again.
  SIZE out = {MulDiv(himetric.cx, GetDeviceCaps(screen, LOGPIXELSX), 2540),
              MulDiv(himetric.cy, GetDeviceCaps(screen, LOGPIXELSY), 2540)};
  ReleaseDC(nullptr, screen);
  return out;
}

// A stream over a copy of bytes in a moveable global block, freed with the stream.
HRESULT StreamOver(const void *bytes, size_t size, bool zeroed, IStream **out) {
  *out = nullptr;
  // A size of 0 still gets one byte, because a moveable block of no bytes is created discarded and
  // could not be locked.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | (zeroed ? GMEM_ZEROINIT : 0), size ? size : 1);
  if (!block) return E_OUTOFMEMORY;
  void *at = GlobalLock(block);
  if (!at) {
    GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  memcpy(at, bytes, size);
  GlobalUnlock(block);
  // TRUE hands the block to the stream, which frees it on its last Release; only when no stream
  // was made must it be freed here.
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, out);
  if (FAILED(hr)) GlobalFree(block);
  // The block may be larger than what was asked for, and the stream takes its length from the
  // block. Text is cut to its exact size so that a reader meets no stray bytes after it; a zeroed
  // block keeps its length, and its surplus reads as zeros.
  if (SUCCEEDED(hr) && !zeroed) {
    ULARGE_INTEGER length;
    length.QuadPart = size;
    (*out)->SetSize(length);
  }
  return hr;
}

// The window text, read as the window is (an ANSI one in the script's code page).
bool TakeWindowName(HWND window, BDS *bds, std::vector<wchar_t> *name) {
  // The text is the control's name or its markup, not a caption, so it is emptied once read. In
  // both branches the result ends in a zero, and callers use name.data() as a plain wide string.
  if (IsWindowUnicode(window)) {
    int length = GetWindowTextLengthW(window);
    name->assign(size_t(length) + 1, 0);
    GetWindowTextW(window, name->data(), length + 1);
    SetWindowTextW(window, L"");
    return true;
  }
  int length = GetWindowTextLengthA(window);
  std::vector<char> text(size_t(length) + 1, 0);
  GetWindowTextA(window, text.data(), length + 1);
  SetWindowTextA(window, "");
  std::wstring wide = ScriptTextToWide(bds, text.data());
  name->assign(wide.begin(), wide.end());
  name->push_back(0);
  return true;
}

// Compares without regard to case. The prefix is 7 characters long, the same 7 that Navigate skips
// to reach the markup.
bool StartsWithDocumentPrefix(const wchar_t *name) { return _wcsnicmp(name, L"MSHTML:", 7) == 0; }

// The WM_CREATE work. Returning -1 makes Windows destroy the window and the creation fail; the
// user data is still 0 then, so the destroy messages go to Default and never meet a half-built
// host. Failures from the OLE start onwards leave their cause to bds->error or to the call that
// failed.
LRESULT CreateHost(HWND window, const CREATESTRUCTW *create) {
  auto *params = static_cast<const ComHostCreateParams *>(create->lpCreateParams);
  // The size field must match exactly, so that creation data of another layout is refused before
  // its other fields are read.
  if (!params || params->size != sizeof(ComHostCreateParams) || !params->bds) return -1;
  BDS *bds = params->bds;
  std::vector<wchar_t> name;
  // An allocation failure is caught here because no C++ exception may travel through the system's
  // window-procedure call.
  try {
    if (!TakeWindowName(window, bds, &name)) return -1;
  } catch (const std::bad_alloc &) {
    return -1;
  }
  // OLE has to be running on this thread before a stream or a control can be made.
  if (!TheComAdapter().EnsureOleInit(bds)) return -1;
  IStream *stream = nullptr;
  if (params->persisted && params->persisted_size) {
    HRESULT hr = StreamOver(params->persisted, params->persisted_size, true, &stream);
    if (FAILED(hr)) {
      bds->error.err = MapComError(bds, hr, "ComHostWindowProc");
      return -1;
    }
  }
  CComHost *host = new (std::nothrow) CComHost(bds);
  if (!host) {
    if (stream) stream->Release();
    bds->error.err = kMsgCOMUnableAllocateLockMemory;
    return -1;
  }
  if (IsWindowUnicode(window)) host->flags |= kHostUnicodeWindow;
  if (params->font) host->font = params->font;
  // Passed through the setter so that black, which is colour 0, counts as a colour that was given.
  if (params->back_colour != CLR_INVALID) host->SetGivenBackColour(params->back_colour);
  if (params->scripts_allowed) host->flags |= kHostScriptsAllowed;
  HRESULT hr = host->ActivateControl(name.data(), window, stream, params->licence_key);
  // The stream serves the control's Load alone, so this reference goes whether activation
  // succeeded or not.
  if (stream) stream->Release();
  if (FAILED(hr)) {
    bds->error.err = MapComError(bds, hr, "ComHostWindowProc");
    host->Release();
    return -1;
  }
  // From here on messages reach the host. Those sent while the control was being activated, such
  // as WM_PARENTNOTIFY for its new window, got the default processing.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  HWND child = GetWindow(window, GW_CHILD);
  if (child) {
    // WS_EX_CONTROLPARENT lets dialog navigation descend into the host, so that Tab can reach the
    // control's own window.
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (style & (WS_TABSTOP | WS_GROUP)) {
      // The tab stop belongs to the control's own window.
      SetWindowLongPtrW(window, GWL_STYLE, style & ~LONG_PTR(WS_TABSTOP | WS_GROUP));
      // The host window gives up its tab stop in either case; a control that is a label, a frame,
      // invisible or never UI-active does not receive it.
      if (!(host->misc_status & kMiscKeepsNoTabStop))
        SetWindowLongPtrW(child, GWL_STYLE,
                          GetWindowLongPtrW(child, GWL_STYLE) | (style & LONG_PTR(WS_TABSTOP | WS_GROUP)));
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- registered messages

void RegisterHostMessages(bool wide) {
  // Windows returns the same number for the same string in the whole session, so another program
  // can register the name and send the message. A number already held is kept, whatever wide says
  // on a later call.
  if (!g_get_control_message)
    g_get_control_message =
        wide ? RegisterWindowMessageW(L"WM_HOSTGETCONTROL") : RegisterWindowMessageA("WM_HOSTGETCONTROL");
  if (!g_freeze_events_message)
    g_freeze_events_message =
        wide ? RegisterWindowMessageW(L"WM_HOSTFREZEEVENTS") : RegisterWindowMessageA("WM_HOSTFREZEEVENTS");
}

UINT HostGetControlMessage() { return g_get_control_message; }
UINT HostFreezeEventsMessage() { return g_freeze_events_message; }

// Registers a window class for this module once. If the name is already known the call changes
// nothing, so the style, procedure and brush of the first registration stay in force.
void RegisterModuleClass(bool wide, const char *name, UINT style, WNDPROC proc, HBRUSH background) {
  HINSTANCE module = g_module_instance;
  if (wide) {
    wchar_t wide_name[64];
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 64);
    WNDCLASSW known;
    if (GetClassInfoW(module, wide_name, &known)) return;
    WNDCLASSW wc = {style, proc, 0, 0, module, nullptr, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)),
                    background, nullptr, wide_name};
    RegisterClassW(&wc);
  } else {
    WNDCLASSA known;
    if (GetClassInfoA(module, name, &known)) return;
    WNDCLASSA wc = {style, proc, 0, 0, module, nullptr, LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                    background, nullptr, name};
    RegisterClassA(&wc);
  }
}

// ---------------------------------------------------------------- window procedure

LRESULT CALLBACK ComHostWindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CREATE) return CreateHost(window, reinterpret_cast<const CREATESTRUCTW *>(lparam));
  CComHost *host = reinterpret_cast<CComHost *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!host) return Default(window, msg, wparam, lparam);
  // Answers with the control's IDispatch, making its handle record on first use. The reference
  // added here belongs to the sender, which must release it; 0 means the control has no such
  // object.
  if (msg && msg == g_get_control_message) {
    if (!host->ControlObject() && !host->MakeControlDispatchObject()) return 0;
    IDispatch *dispatch = host->ControlObject() ? host->ControlObject()->Dispatch() : nullptr;
    if (dispatch) dispatch->AddRef();
    return reinterpret_cast<LRESULT>(dispatch);
  }
  if (msg && msg == g_freeze_events_message) {
    IOleControl *control = nullptr;
    if (host->control &&
        SUCCEEDED(host->control->QueryInterface(IID_IOleControl, reinterpret_cast<void **>(&control)))) {
      // A non-zero wparam freezes the control's events and zero thaws them. The answer is 1 even
      // for a control without IOleControl.
      control->FreezeEvents(BOOL(wparam));
      control->Release();
    }
    return 1;
  }
  switch (msg) {
    case WM_DESTROY: {
      // Teardown happens here, while the window still exists, because the control may need it in
      // order to close. The host itself lives on until WM_NCDESTROY.
      LRESULT r = host->DefaultProcessing(msg, wparam, lparam);
      host->Teardown();
      return r;
    }
    case WM_NCDESTROY: {
      // The pointer is cleared before the reference is dropped, so that no later message finds a
      // deleted host. The character set is read first for the same reason: after Release the flags
      // may be gone.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      bool unicode = (host->flags & kHostUnicodeWindow) != 0;
      host->Release();
      // The modal loop of the dialog that held this window ends on WM_QUIT;
      // one is enough however many hosts it held.
      MSG waiting;
      if (!PeekMessageW(&waiting, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_NOREMOVE)) PostQuitMessage(0);
      return unicode ? DefWindowProcW(window, msg, wparam, lparam) : DefWindowProcA(window, msg, wparam, lparam);
    }
    case WM_SIZE:
      host->Resize(lparam);
      return 0;
    case WM_SETFOCUS:
      host->Focus();
      return 0;
    case WM_KILLFOCUS:
      // Without this flag RouteWindowless no longer passes keyboard messages to a windowless
      // control.
      host->flags &= ~uint32_t(kHostFocused);
      return host->DefaultProcessing(msg, wparam, lparam);
    case WM_PAINT:
      // A control with its own window paints itself, so the host only validates its area. The host
      // paints when the control is windowless or has no view.
      if (host->view && !(host->flags & kHostWindowless)) return host->DefaultProcessing(msg, wparam, lparam);
      host->Paint();
      return 1;
    case WM_ERASEBKGND: {
      if (!host->view) return host->DefaultProcessing(msg, wparam, lparam);
      HWND child = GetWindow(window, GW_CHILD);
      HWND parent = GetParent(window);
      if (child && !IsWindowVisible(child) && parent) {
        // The control's window is hidden: what shows through is the parent's.
        RECT area;
        GetWindowRect(window, &area);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&area), 2);
        RedrawWindow(parent, &area, nullptr, RDW_NOCHILDREN | RDW_ERASE | RDW_INVALIDATE);
      }
      // Reports the background as erased without drawing it, which spares the control's area a
      // flash of the host's colour.
      return 1;
    }
    case WM_MOUSEACTIVATE:
      return host->OnMouseActivate(msg, wparam, lparam);
    case WM_PARENTNOTIFY:
      if (LOWORD(wparam) == WM_CREATE) {
        HWND child = reinterpret_cast<HWND>(lparam);
        // The control's window may itself contain controls; the host then needs the same style, or
        // dialog navigation would stop at the host.
        if (GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
          SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        return host->DefaultProcessing(msg, wparam, lparam);
      }
      break;
    // The dialog or message loop sends a MSG by pointer in lparam before it translates the
    // message. An answer of 1 means the control consumed it as an accelerator and the loop must
    // not handle it again.
    case kForwardMessage: {
      IOleInPlaceActiveObject *active = nullptr;
      if (!host->control || !lparam ||
          FAILED(host->control->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void **>(&active))))
        return 0;
      HRESULT hr = active->TranslateAccelerator(reinterpret_cast<MSG *>(lparam));
      active->Release();
      return hr == S_OK ? 1 : 0;
    }
    default:
      break;
  }
  LRESULT result = 0;
  // A windowless control gets the first chance, then the reflection to child controls, then the
  // default procedure; the first that answers ends the chain.
  if (host->RouteWindowless(msg, wparam, lparam, &result)) return result;
  if (host->Reflect(msg, wparam, lparam, &result)) return result;
  return host->DefaultProcessing(msg, wparam, lparam);
}

// ---------------------------------------------------------------- the host

CComHost::CComHost(BDS *instance)
    : bds(instance), fore_colour(GetSysColor(COLOR_WINDOWTEXT)) {
  // Stock fonts need no deletion, and the destructor deletes no font, so a font from the creation
  // data remains its giver's to free.
  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  font = static_cast<HFONT>(gui ? gui : GetStockObject(SYSTEM_FONT));
}

// Teardown comes first because the control may hold and call the site objects until it is
// released; they can be deleted only afterwards.
CComHost::~CComHost() {
  Teardown();
  for (CSiteObject *site : sites_) delete site;
  delete in_place_site_;
  delete control_object_;
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

// Asking for IUnknown yields the host itself. The window and in-place interfaces share a single
// CInPlaceSite, and the others come from the site table. An object that could not be allocated
// shows as E_NOINTERFACE.
HRESULT STDMETHODCALLTYPE CComHost::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown *answer = nullptr;
  if (riid == IID_IUnknown) {
    answer = this;
  } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite || riid == IID_IOleInPlaceSiteEx ||
             riid == IID_IOleInPlaceSiteWindowless) {
    if (!in_place_site_) in_place_site_ = new (std::nothrow) CInPlaceSite(this);
    answer = in_place_site_;
  } else {
    static const struct {
      const IID *iid;
      SiteKind kind;
    } kSites[] = {
        {&IID_IOleClientSite, kSiteClient},     {&IID_IOleContainer, kSiteContainer},
        {&IID_IOleControlSite, kSiteControl},   {&IID_IAdviseSink, kSiteAdvise},
        {&IID_IServiceProvider, kSiteService},  {&IID_IInternetSecurityManager, kSiteSecurity},
        {&IID_IDocHostUIHandler, kSiteUiHandler}, {&IID_IDispatch, kSiteAmbient},
    };
    for (const auto &site : kSites)
      if (riid == *site.iid) answer = SiteInterface(site.kind);
  }
  if (!answer) return E_NOINTERFACE;
  answer->AddRef();
  *out = answer;
  return S_OK;
}

// MakeSiteObject returns the object to delete and, through its last argument, the interface to
// hand out. Both are kept by kind, so a repeated query yields the same pointer; the caller adds
// the reference.
IUnknown *CComHost::SiteInterface(int kind) {
  if (!sites_[kind]) sites_[kind] = MakeSiteObject(SiteKind(kind), this, &site_interfaces_[kind]);
  return sites_[kind] ? site_interfaces_[kind] : nullptr;
}

ULONG STDMETHODCALLTYPE CComHost::AddRef() { return ULONG(++refs_); }

ULONG STDMETHODCALLTYPE CComHost::Release() {
  LONG n = --refs_;
  if (!n) delete this;
  return ULONG(n);
}

// Null for a window that is no host and for a host whose creation has not finished, as the user
// data is set last. The buffer holds 15 characters and a zero; a longer class name is cut and
// cannot equal the 9 characters of the host's.
CComHost *CComHost::FromWindow(HWND window) {
  wchar_t name[16];
  // Only a host window's user data is a host.
  if (!IsWindow(window) || !GetClassNameW(window, name, 16) || wcscmp(name, kHostClassName)) return nullptr;
  return reinterpret_cast<CComHost *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The flag separates black from no colour: both leave back_colour at 0, and ActivateControl
// replaces an unset 0 by the button-face colour.
void CComHost::SetGivenBackColour(COLORREF colour) {
  back_colour = colour;
  back_colour_given_ = true;
}

LRESULT CComHost::DefaultProcessing(UINT msg, WPARAM wparam, LPARAM lparam) const {
  return (flags & kHostUnicodeWindow) ? DefWindowProcW(window, msg, wparam, lparam)
                                      : DefWindowProcA(window, msg, wparam, lparam);
}

// Having no OLE object counts as success, since such a control takes no site. The control keeps
// its own reference to the site, so the one from QueryInterface is released here.
HRESULT CComHost::SetClientSite(bool set) {
  if (!ole_object) return S_OK;
  if (!set) return ole_object->SetClientSite(nullptr);
  IOleClientSite *site = nullptr;
  HRESULT hr = QueryInterface(IID_IOleClientSite, reinterpret_cast<void **>(&site));
  if (FAILED(hr)) return hr;
  hr = ole_object->SetClientSite(site);
  site->Release();
  return hr;
}

HRESULT CComHost::CreateControl(const wchar_t *name, const char *licence_key, bool *document, bool *browser) {
  *document = *browser = false;
  CLSID clsid;
  HRESULT hr = S_OK;
  // The document prefix must be tested before the colon, because it contains one. So
  // "MSHTML:<b>x</b>" makes an HTML document, "about:blank" a browser, and a name without a colon
  // is looked up by ClassIdOf.
  if (StartsWithDocumentPrefix(name)) {
    clsid = kHtmlDocumentClass;
    *document = true;
  } else if (wcschr(name, L':')) {
    clsid = CLSID_WebBrowser;
    *browser = true;
  } else if (wcslen(name) > 254) {
    return E_FAIL;
  } else {
    hr = ClassIdOf(name, &clsid);
    if (FAILED(hr)) return hr;
  }
  // A null key means plain creation. Any other key, even an empty one, goes through
  // IClassFactory2, where an empty one is passed as no key at all; a class without that factory
  // then fails.
  if (!licence_key) return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                            reinterpret_cast<void **>(&control));
  IClassFactory2 *factory = nullptr;
  hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory2, reinterpret_cast<void **>(&factory));
  if (FAILED(hr)) return hr;
  // The key's copies are wiped before they are freed.
  BSTR key = nullptr;
  if (*licence_key) {
    WipedString<wchar_t> wide;
    wide.text = ScriptTextToWide(bds, licence_key);
    key = SysAllocStringLen(wide.text.data(), UINT(wide.text.size()));
    if (!key) {
      factory->Release();
      return E_OUTOFMEMORY;
    }
  }
  hr = factory->CreateInstanceLic(nullptr, nullptr, IID_IUnknown, key, reinterpret_cast<void **>(&control));
  // The length is read from the string itself, so the wipe has to come before SysFreeString.
  if (key) SecureZeroMemory(key, SysStringLen(key) * sizeof(OLECHAR));
  SysFreeString(key);
  factory->Release();
  return hr;
}

// Fills a control that is already active. Markup is loaded as a stream of wide characters without
// the closing zero: "MSHTML:<b>" leaves 3 characters, a stream of 6 bytes. Otherwise the name is
// the address the browser goes to.
HRESULT CComHost::Navigate(const wchar_t *name, bool document) {
  if (document) {
    const wchar_t *markup = name + 7;
    IStream *stream = nullptr;
    HRESULT hr = StreamOver(markup, wcslen(markup) * sizeof(wchar_t), false, &stream);
    if (FAILED(hr)) return hr;
    IPersistStreamInit *persist = nullptr;
    hr = control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void **>(&persist));
    if (SUCCEEDED(hr)) {
      hr = persist->Load(stream);
      persist->Release();
    }
    stream->Release();
    return hr;
  }
  IWebBrowser2 *browser = nullptr;
  HRESULT hr = control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&browser));
  if (FAILED(hr)) return hr;
  browser->put_Visible(VARIANT_TRUE);
  VARIANT url, empty;
  VariantInit(&empty);
  V_VT(&url) = VT_BSTR;
  V_BSTR(&url) = SysAllocString(name);
  // The four empty variants leave flags, target frame, post data and headers at their defaults.
  // VariantClear frees the address afterwards, and a null one does no harm there.
  hr = V_BSTR(&url) ? browser->Navigate2(&url, &empty, &empty, &empty, &empty) : E_OUTOFMEMORY;
  VariantClear(&url);
  browser->Release();
  if (SUCCEEDED(hr)) flags |= kHostBrowserNavigated;
  return hr;
}

// Brings one control to life in host_window. A host that already has a control refuses with
// E_POINTER, and a window that no longer exists gives S_FALSE, which counts as success. Any other
// failure leaves the host without a control, so a new attempt starts from an empty host.
HRESULT CComHost::ActivateControl(const wchar_t *name, HWND host_window, IStream *stream, const char *licence_key) {
  if (control) return E_POINTER;
  Teardown();
  if (!IsWindow(host_window)) return S_FALSE;
  window = host_window;
  if (!back_colour && !back_colour_given_) back_colour = GetSysColor(COLOR_BTNFACE);

  bool document = false, browser = false;
  HRESULT hr = CreateControl(name, licence_key, &document, &browser);
  if (FAILED(hr)) {
    control = nullptr;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return hr;
  }
  control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole_object));
  DWORD misc = 0;
  if (ole_object) ole_object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  misc_status = misc;

  // Some controls read ambient properties while they load and ask through
  // OLEMISC_SETCLIENTSITEFIRST for the site beforehand; the others get it after loading.
  bool site_first = (misc_status & kMiscSetClientSiteFirst) != 0;
  if (site_first) hr = SetClientSite(true);

  if (SUCCEEDED(hr)) {
    IPersistStreamInit *persist_init = nullptr;
    IPersistStream *persist = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void **>(&persist_init)))) {
      // A new control must see exactly one of Load and InitNew. IPersistStream, tried next, has no
      // InitNew, so it matters only when there is a stream.
      hr = stream ? persist_init->Load(stream) : persist_init->InitNew();
      persist_init->Release();
    } else if (stream &&
               SUCCEEDED(control->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&persist)))) {
      hr = persist->Load(stream);
      persist->Release();
    }
    // Undone by hand: the control has no advise connection and is not active yet, so taking back
    // the site and two references is enough.
    if (FAILED(hr)) {
      if (site_first) SetClientSite(false);
      if (ole_object) ole_object->Release();
      ole_object = nullptr;
      control->Release();
      control = nullptr;
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
      return hr;
    }
  }
  if (SUCCEEDED(hr) && !site_first) hr = SetClientSite(true);

  if (SUCCEEDED(hr)) {
    static const struct {
      const IID *iid;
      // Ordered from the most capable interface to the least, and the first one found is kept. The
      // kind records which it was: RouteWindowless casts view to IViewObjectEx only when it is 7.
      int kind;
    } kViews[] = {{&IID_IViewObjectEx, 7}, {&IID_IViewObject2, 3}, {&IID_IViewObject, 1}};
    for (const auto &v : kViews) {
      if (SUCCEEDED(control->QueryInterface(*v.iid, reinterpret_cast<void **>(&view)))) {
        view_kind = v.kind;
        break;
      }
      view = nullptr;
    }
    IAdviseSink *sink = nullptr;
    if (SUCCEEDED(QueryInterface(IID_IAdviseSink, reinterpret_cast<void **>(&sink)))) {
      // The cookie is kept because Teardown needs it to end this connection.
      if (ole_object) ole_object->Advise(sink, &advise_cookie_);
      if (view) view->SetAdvise(DVASPECT_CONTENT, 0, sink);
      sink->Release();
    }
    if (ole_object) ole_object->SetHostNames(L"ZYLWIN", nullptr);
  }

  if (SUCCEEDED(hr) && ole_object && !(misc_status & kMiscInvisibleAtRuntime)) {
    GetClientRect(window, &rect);
    pixel_extent.cx = rect.right - rect.left;
    pixel_extent.cy = rect.bottom - rect.top;
    extent = PixelsToHimetric(pixel_extent);
    // A control of fixed size refuses the extent; the one it reports is used.
    ole_object->SetExtent(DVASPECT_CONTENT, &extent);
    SIZEL actual = extent;
    // The rectangle follows the answer. If a window 200 pixels wide holds a control fixed at 2540
    // units, then at 96 pixels per inch extent.cx becomes 2540, pixel_extent.cx 96 and rect.right
    // rect.left + 96.
    if (SUCCEEDED(ole_object->GetExtent(DVASPECT_CONTENT, &actual))) extent = actual;
    pixel_extent = HimetricToPixels(extent);
    rect.right = rect.left + pixel_extent.cx;
    rect.bottom = rect.top + pixel_extent.cy;
    IOleClientSite *site = nullptr;
    hr = QueryInterface(IID_IOleClientSite, reinterpret_cast<void **>(&site));
    if (SUCCEEDED(hr)) {
      // The control normally creates its window during this call and asks the host for its site,
      // so the rectangle must be final before it.
      hr = ole_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &rect);
      site->Release();
    }
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
  }

  if (SUCCEEDED(hr)) {
    IObjectWithSite *with_site = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void **>(&with_site)))) {
      with_site->SetSite(static_cast<IUnknown *>(this));
      with_site->Release();
    }
  }
  // Comes last, when the control has its site and, unless it is invisible at run time, is active.
  if (SUCCEEDED(hr) && (document || browser)) hr = Navigate(name, document);
  if (FAILED(hr)) {
    Teardown();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  }
  return hr;
}

// Cuts every link between host and control, which hold references to each other and would
// otherwise keep each other alive. It may run repeatedly: pointers are nulled as they are
// released, so a second run finds nothing to do.
void CComHost::Teardown() {
  // Close and the site calls can lead back into the host and here again; the flag makes such a
  // nested call return at once. Focus respects it too. It is cleared together with the state flags
  // at the end.
  if (flags & kHostTearingDown) return;
  flags |= kHostTearingDown;
  if (view) view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  delete control_object_;
  control_object_ = nullptr;
  if (external_) external_->ReleaseByHost();
  external_ = nullptr;
  if (ole_object) {
    // Notifications end before Close, so that the closing is not reported to a host that is being
    // taken down.
    if (advise_cookie_) ole_object->Unadvise(advise_cookie_);
    advise_cookie_ = 0;
    ole_object->Close(OLECLOSE_NOSAVE);
    ole_object->SetClientSite(nullptr);
  }
  IObjectWithSite *with_site = nullptr;
  if (control && SUCCEEDED(control->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void **>(&with_site)))) {
    with_site->SetSite(nullptr);
    with_site->Release();
  }
  auto release = [](auto *&p) {
    if (p) p->Release();
    p = nullptr;
  };
  release(view);
  view_kind = 0;
  release(in_place_object);
  release(ole_object);
  release(control);
  release(ui_window_);
  release(frame_);
  release(font_object_);
  flags &= ~uint32_t(kHostInPlaceActive | kHostUiActive | kHostWindowless | kHostCaptured | kHostTearingDown);
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  accelerators_ = nullptr;
}

void CComHost::Resize(LPARAM lparam) {
  // The words are signed 16-bit sizes. An lparam of 0x00C80140 is 320 wide and 200 high, so
  // rect.right becomes rect.left + 320 and rect.bottom rect.top + 200.
  rect.right = rect.left + short(LOWORD(lparam));
  rect.bottom = rect.top + short(HIWORD(lparam));
  pixel_extent.cx = rect.right - rect.left;
  pixel_extent.cy = rect.bottom - rect.top;
  extent = PixelsToHimetric(pixel_extent);
  // A control with nothing to show at run time is never sized.
  if (misc_status & kMiscInvisibleAtRuntime) return;
  if (ole_object) ole_object->SetExtent(DVASPECT_CONTENT, &extent);
  // The same rectangle serves as position and clip, since the host shows the control whole.
  if (in_place_object) in_place_object->SetObjectRects(&rect, &rect);
  if (flags & kHostWindowless) InvalidateRect(window, nullptr, TRUE);
}

void CComHost::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(back_colour);
  if (view) {
    // A windowless control draws into a bitmap over the back colour.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
    if (memory && bitmap) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      FillRect(memory, &client, brush);
      // The control is drawn at its own rectangle, which may be smaller than the client area; the
      // rest keeps the back colour.
      RECTL bounds = {rect.left, rect.top, rect.right, rect.bottom};
      view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      // A bitmap still selected into a device context cannot be deleted, so the old one goes back
      // in first.
      SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
  } else {
    FillRect(dc, &client, brush);
  }
  DeleteObject(brush);
  EndPaint(window, &paint);
}

// Makes the control UI-active unless it is already, then settles where the keyboard goes: a
// windowless control works through the host's own window, any other through its child window.
void CComHost::Focus() {
  flags |= kHostFocused;
  if (flags & kHostTearingDown) return;
  if (ole_object && !(flags & kHostUiActive)) {
    IOleClientSite *site = nullptr;
    if (SUCCEEDED(QueryInterface(IID_IOleClientSite, reinterpret_cast<void **>(&site)))) {
      ole_object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, window, &rect);
      site->Release();
    }
  }
  if (flags & kHostWindowless) {
    ::SetFocus(window);
    return;
  }
  HWND focus = ::GetFocus();
  // Activation may already have put the focus on an inner window of the control; moving it to the
  // outer child would undo that.
  if (focus && IsChild(window, focus)) return;
  HWND child = GetWindow(window, GW_CHILD);
  if (child) ::SetFocus(child);
}

LRESULT CComHost::OnMouseActivate(UINT msg, WPARAM wparam, LPARAM lparam) {
  // A control that must not become UI-active is only activated in place, and only if it is not so
  // already. The default processing then decides the answer to Windows.
  if (misc_status & kMiscNoUiActivate) {
    if (ole_object && !(flags & kHostInPlaceActive)) {
      IOleClientSite *site = nullptr;
      if (SUCCEEDED(QueryInterface(IID_IOleClientSite, reinterpret_cast<void **>(&site)))) {
        ole_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &rect);
        site->Release();
      }
    }
  } else {
    Focus();
  }
  return DefaultProcessing(msg, wparam, lparam);
}

IOleInPlaceObjectWindowless *CComHost::Windowless() const {
  // The cast rests on the windowless flag, so callers must come through here rather than cast
  // in_place_object themselves.
  if (!(flags & kHostWindowless) || !(flags & kHostInPlaceActive) || !in_place_object) return nullptr;
  return static_cast<IOleInPlaceObjectWindowless *>(in_place_object);
}

// Offers a message to a windowless control, which has no window to receive it. True means the
// control answered and result is set; false lets the window procedure carry on.
bool CComHost::RouteWindowless(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT *result) {
  if (!(flags & kHostWindowless)) return false;
  IOleInPlaceObjectWindowless *windowless = Windowless();
  bool mouse = msg == WM_SETCURSOR || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL);
  if (mouse) {
    // A control that captured the mouse gets its messages wherever the pointer is. Otherwise the
    // point must hit the control, which only a view of kind 7 can tell.
    bool hit = (flags & kHostCaptured) != 0;
    if (!hit && view_kind == 7) {
      // WM_SETCURSOR carries no point and the wheel a screen one: both are
      // tested where the cursor is in the window.
      POINT at = {short(LOWORD(lparam)), short(HIWORD(lparam))};
      if (msg == WM_SETCURSOR || msg == WM_MOUSEWHEEL) {
        GetCursorPos(&at);
        ScreenToClient(window, &at);
      }
      DWORD answer = HITRESULT_OUTSIDE;
      if (SUCCEEDED(static_cast<IViewObjectEx *>(view)->QueryHitPoint(DVASPECT_CONTENT, &rect, at, 0, &answer)))
        hit = answer == HITRESULT_HIT;
    }
    if (hit && windowless) {
      LRESULT ignored = 0;
      windowless->OnWindowMessage(msg, wparam, lparam, &ignored);
    }
    // Other mouse messages end here as unhandled, so that the default processing still sees them;
    // the wheel goes on to the focus test below.
    if (msg != WM_MOUSEWHEEL) return false;
  }
  if (!(flags & kHostFocused) || !windowless) return false;
  bool keyboard = msg == WM_CANCELMODE || msg == WM_HELP || (msg >= WM_KEYDOWN && msg <= WM_SYSDEADCHAR) ||
                  msg == WM_MOUSEWHEEL || (msg >= WM_IME_SETCONTEXT && msg <= WM_IME_CHAR) ||
                  msg == WM_IME_KEYDOWN || msg == WM_IME_KEYUP;
  if (!keyboard) return false;
  LRESULT answer = 0;
  HRESULT hr = windowless->OnWindowMessage(msg, wparam, lparam, &answer);
  // S_FALSE is the control's way of saying that it did not process the message.
  if (hr == S_FALSE) return false;
  *result = answer;
  return true;
}

// Sends a notification that a control addressed to its parent back to that control, shifted by
// kReflectBase, when message_reflect is on. The switch finds the sender, since each message
// carries it in another place: as a window handle, or as an id that GetDlgItem resolves among the
// host's children.
bool CComHost::Reflect(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT *result) {
  if (!message_reflect) return false;
  HWND target = nullptr;
  switch (msg) {
    case WM_DRAWITEM: {
      auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(lparam);
      // A menu item's handle is a menu, which gets nothing.
      if (!item || !IsWindow(item->hwndItem)) return false;
      target = item->hwndItem;
      break;
    }
    case WM_MEASUREITEM: {
      auto *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lparam);
      if (!item || item->CtlType == ODT_MENU) return false;
      target = GetDlgItem(window, int(item->CtlID));
      break;
    }
    case WM_DELETEITEM: {
      auto *item = reinterpret_cast<DELETEITEMSTRUCT *>(lparam);
      if (!item) return false;
      target = GetDlgItem(window, int(item->CtlID));
      break;
    }
    case WM_COMPAREITEM: {
      auto *item = reinterpret_cast<COMPAREITEMSTRUCT *>(lparam);
      if (!item) return false;
      target = GetDlgItem(window, int(item->CtlID));
      break;
    }
    case WM_NOTIFY: {
      auto *header = reinterpret_cast<NMHDR *>(lparam);
      if (!header) return false;
      target = header->hwndFrom;
      break;
    }
    case WM_COMMAND:
      // A zero lparam marks a command from a menu or an accelerator, which has no control to send
      // it back to.
      if (!lparam) return false;
      target = reinterpret_cast<HWND>(lparam);
      break;
    case WM_PARENTNOTIFY:
      if (LOWORD(wparam) == WM_CREATE || LOWORD(wparam) == WM_DESTROY) target = reinterpret_cast<HWND>(lparam);
      else target = GetDlgItem(window, HIWORD(wparam));
      break;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
      target = reinterpret_cast<HWND>(lparam);
      break;
    default:
      if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) {
        target = reinterpret_cast<HWND>(lparam);
        break;
      }
      return false;
  }
  // A windowless control has no handle to compare, so the target found above is not consulted and
  // the message goes to the control object itself.
  if (flags & kHostWindowless) {
    IOleInPlaceObjectWindowless *windowless = Windowless();
    if (!windowless) return false;
    LRESULT answer = 0;
    windowless->OnWindowMessage(msg + kReflectBase, wparam, lparam, &answer);
    *result = answer;
    return true;
  }
  if (!target || !IsWindow(target)) return false;
  *result = IsWindowUnicode(target) ? SendMessageW(target, msg + kReflectBase, wparam, lparam)
                                    : SendMessageA(target, msg + kReflectBase, wparam, lparam);
  return true;
}

HRESULT CComHost::AmbientChanged(DISPID dispid) {
  IOleControl *ole_control = nullptr;
  // A control without IOleControl has nobody to tell, which counts as success and not as an error.
  if (!control || FAILED(control->QueryInterface(IID_IOleControl, reinterpret_cast<void **>(&ole_control)))) return 0;
  HRESULT hr = ole_control->OnAmbientPropertyChange(dispid);
  ole_control->Release();
  return hr;
}

// Describes the host's font as an OLE font object. It is built once and kept until Teardown, so a
// font set later does not change an object already made. The caller receives its own reference.
HRESULT CComHost::FontObject(IDispatch **out) {
  *out = nullptr;
  if (!font_object_) {
    LOGFONTW face = {};
    if (!GetObjectW(font, sizeof face, &face)) return E_FAIL;
    HDC dc = GetDC(window);
    if (!dc) return HRESULT_FROM_WIN32(GetLastError());
    int per_inch = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    FONTDESC desc = {};
    desc.cbSizeofstruct = sizeof desc;
    // The description points into the local face, which therefore has to live until
    // OleCreateFontIndirect returns.
    desc.lpstrName = face.lfFaceName;
    LONGLONG height = face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
    // Points are pixels * 72 / per_inch, and a currency value counts ten-thousandths, hence
    // 720000. A height of 16 pixels at 96 per inch gives 120000, which is 12 points.
    desc.cySize.int64 = height * 720000 / (per_inch ? per_inch : 96);  // points, in currency units
    desc.sWeight = SHORT(face.lfWeight);
    desc.sCharset = face.lfCharSet;
    desc.fItalic = face.lfItalic != 0;
    desc.fUnderline = face.lfUnderline != 0;
    desc.fStrikethrough = face.lfStrikeOut != 0;
    HRESULT hr = OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void **>(&font_object_));
    if (FAILED(hr)) {
      font_object_ = nullptr;
      return hr;
    }
  }
  font_object_->AddRef();
  *out = font_object_;
  return S_OK;
}

// The host keeps the object until Teardown, which gives it up through ReleaseByHost. No reference
// is added here for the caller, and the result is null when memory runs out.
CBrowserOptions *CComHost::External() {
  if (!external_) external_ = new (std::nothrow) CBrowserOptions(this);
  return external_;
}

HRESULT CComHost::WindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **ui_window) {
  if (!frame_) frame_ = new (std::nothrow) CInPlaceWindowObject(this, true);
  if (!ui_window_) ui_window_ = new (std::nothrow) CInPlaceWindowObject(this, false);
  // Checked before a reference is added, so a failure leaves both outputs untouched and no
  // reference to give back. An object that was made stays for the next call.
  if (!frame_ || !ui_window_) return E_OUTOFMEMORY;
  frame_->AddRef();
  ui_window_->AddRef();
  *frame = frame_;
  *ui_window = ui_window_;
  return S_OK;
}

HACCEL CComHost::Accelerators() {
  if (!accelerators_) {
    // A table needs at least one entry, so an empty one stands in for no accelerators. The host
    // owns the table and destroys it in Teardown; callers must not.
    ACCEL empty = {0, 0, 0};
    accelerators_ = CreateAcceleratorTableW(&empty, 1);
  }
  return accelerators_;
}

// A new handle record over dispatch (which the record takes a reference on):
// 1, or 0 with the error under label.
int RecordForDispatch(BDS *bds, IDispatch *dispatch, const char *label, CComObjectAg **out) {
  *out = nullptr;
  CComObjectAg *record = new (std::nothrow) CComObjectAg;
  if (!record) {
    bds->error.err = kMsgCOMUnableAllocateLockMemory;
    return 0;
  }
  COleObjectRequest request;
  request.InitByDispatch(dispatch, true);
  HRESULT hr = record->Init(request);
  // Until Init succeeds nobody else knows the record, so it is deleted here and out stays null.
  if (FAILED(hr)) {
    delete record;
    bds->error.err = MapComError(bds, hr, label);
    return 0;
  }
  *out = record;
  return 1;
}

// Makes the handle record through which scripts reach the control, once per control. It returns 1
// when the record exists, else 0 with the error stored; a missing control is reported like one
// without IDispatch.
int CComHost::MakeControlDispatchObject() {
  if (control_object_) return 1;
  const char *label = "CComHost::MakeControlDispatchObject";
  IDispatch *dispatch = nullptr;
  HRESULT hr = control ? control->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)) : E_NOINTERFACE;
  if (FAILED(hr)) {
    bds->error.err = MapComError(bds, hr, label);
    return 0;
  }
  int made = RecordForDispatch(bds, dispatch, label, &control_object_);
  // The record holds its own reference, so the one from QueryInterface is dropped whether the
  // record was made or not.
  dispatch->Release();
  return made;
}

int CComHost::LoadPicture(BDS *bds, const wchar_t *path, CComObjectAg **out) {
  *out = nullptr;
  const char *label = "CComHost::LoadPicture";
  IDispatch *picture = nullptr;
  // The picture is requested directly as IPictureDisp, an IDispatch interface, so the pointer can
  // go into a record without another query.
  HRESULT hr = OleLoadPicturePath(const_cast<LPOLESTR>(path), nullptr, 0, 0, IID_IPictureDisp,
                                  reinterpret_cast<void **>(&picture));
  if (FAILED(hr)) {
    bds->error.err = MapComError(bds, hr, label);
    return 0;
  }
  int made = RecordForDispatch(bds, picture, label, out);
  picture->Release();
  return made;
}
