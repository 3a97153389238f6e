// The ActiveX control host: the window procedure of class ZylComWin and the
// CComHost each such window owns, which creates the control named by the
// window text (a ProgID or CLSID, a web page by URL, or inline HTML after
// "MSHTML:"), activates, sizes, paints and focuses it, routes messages to a
// windowless control, reflects notifications to a windowed one, hands its
// IDispatch to the script and tears it down with the window.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <cstdint>
#include "com/object_handle.h"
#include "engine/core/bds.h"

// The creation parameter of a ZylComWin window (CreateWindowEx's last argument).
struct ComHostCreateParams {
  uint32_t size;              // 36; anything else fails the creation
  BDS *bds;                   // the interpreter that makes the window
  const char *licence_key;    // runtime licence key (ANSI), or none
  const void *persisted;      // bytes for the control's persistence Load, or none
  uint32_t persisted_size;    // their count; 0 = none
  HFONT font;                 // replaces the default GUI font, or none
  COLORREF back_colour;       // 0xFFFFFFFF keeps the default
  uint32_t unicode;           // not read: the host asks the window
  uint32_t scripts_allowed;   // non-zero: hosted pages may run scripts
};
static_assert(sizeof(ComHostCreateParams) == 36, "the creation record is nine 32-bit words");

// Host flags.
enum : uint32_t {
  kHostContextMenu = 0x1,       // the page shows its own context menu
  kHostShowUi = 0x2,            // never set
  kHostScriptsAllowed = 0x4,    // the security manager lets pages run scripts
  kHostInPlaceActive = 0x8,
  kHostUiActive = 0x10,
  kHostWindowless = 0x40,
  kHostCaptured = 0x80,         // the mouse is captured by a windowless control
  kHostFocused = 0x100,
  kHostTearingDown = 0x200,
  kHostContainerLocked = 0x400,
  kHostBrowserNavigated = 0x800,  // the control is a web browser sent to a URL
  kHostUnicodeWindow = 0x1000,
};

// Document-host flags handed to a hosted page (the platform's DOCHOSTUIFLAG bits).
enum : uint32_t {
  kDocHostNo3dBorder = 0x4,
  kDocHostScrollNo = 0x8,
  kDocHostFlatScrollbar = 0x80,
  kDocHostInPlaceNavigation = 0x10000,
};

LRESULT CALLBACK ComHostWindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

// The two messages a host window answers ("WM_HOSTGETCONTROL": the control's
// IDispatch with a reference added, or 0; "WM_HOSTFREZEEVENTS": freezes the
// control's events while wParam is 1), registered once for the process.
void RegisterHostMessages(bool wide);
UINT HostGetControlMessage();    // 0 until registered
UINT HostFreezeEventsMessage();

// Registers a window class of this module (ASCII name) by the wide or the
// ANSI registration, unless the module has it already.
void RegisterModuleClass(bool wide, const char *name, UINT style, WNDPROC proc, HBRUSH background);

class CBrowserOptions;
class CInPlaceSite;
class CInPlaceWindowObject;
class CSiteObject;

class CComHost : public IUnknown {
 public:
  explicit CComHost(BDS *bds);
  CComHost(const CComHost &) = delete;
  CComHost &operator=(const CComHost &) = delete;

  // The interfaces the host answers for its control (each site object is
  // made on first request; E_NOINTERFACE also when it cannot be made).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  virtual ~CComHost();

  // The host of a ZylComWin window (its user data), or null.
  static CComHost *FromWindow(HWND window);
  // The control's object handle record, made once: 1, or 0 with the error in BDS.
  int MakeControlDispatchObject();
  CComObjectAg *ControlObject() const { return control_object_; }
  // A picture from a file or URL as a new object handle record: 1, or 0 with the error in BDS.
  static int LoadPicture(BDS *bds, const wchar_t *path, CComObjectAg **out);
  // Tells the control that an ambient property changed; 0 when it has no IOleControl.
  HRESULT AmbientChanged(DISPID dispid);

  // The back colour the creator asked for (black included).
  void SetGivenBackColour(COLORREF colour);
  // Creates and activates the control named name in window.
  HRESULT ActivateControl(const wchar_t *name, HWND window, IStream *stream, const char *licence_key);
  void Teardown();

  // The window messages, as the window procedure hands them on.
  void Resize(LPARAM lparam);
  void Paint();
  void Focus();
  LRESULT OnMouseActivate(UINT msg, WPARAM wparam, LPARAM lparam);
  bool RouteWindowless(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT *result);
  bool Reflect(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT *result);
  LRESULT DefaultProcessing(UINT msg, WPARAM wparam, LPARAM lparam) const;

  // The ambient font as an IFontDisp, made once from the host's font.
  HRESULT FontObject(IDispatch **out);
  // The page's external object, made once (null when it cannot be made).
  CBrowserOptions *External();
  // The frame and UI window objects of GetWindowContext, made once.
  HRESULT WindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **ui_window);
  HACCEL Accelerators();
  IOleInPlaceObjectWindowless *Windowless() const;

  BDS *bds;
  HWND window = nullptr;
  RECT rect = {0, 0, 0, 0};       // the control's position in the window; left and top stay 0
  uint32_t flags = kHostContextMenu;
  BOOL user_mode = TRUE;
  BOOL display_as_default = FALSE;
  COLORREF back_colour = 0;       // 0 until activation, then button face unless the creator gave one
  COLORREF fore_colour;
  LCID locale = LOCALE_USER_DEFAULT;
  BOOL message_reflect = TRUE;
  HFONT font;
  uint32_t misc_status = 0;       // the control's OLEMISC bits
  SIZEL extent = {0, 0};          // HIMETRIC
  SIZE pixel_extent = {0, 0};
  uint32_t doc_host_flags = kDocHostNo3dBorder | kDocHostInPlaceNavigation;
  uint32_t double_click = 0;      // DOCHOSTUIDBLCLK_DEFAULT

  IUnknown *control = nullptr;
  IOleObject *ole_object = nullptr;
  IViewObject *view = nullptr;    // IViewObjectEx, IViewObject2 or IViewObject
  int view_kind = 0;              // 7 IViewObjectEx, 3 IViewObject2, 1 IViewObject, 0 none
  IOleInPlaceObject *in_place_object = nullptr;  // IOleInPlaceObjectWindowless for a windowless control

 private:
  HRESULT CreateControl(const wchar_t *name, const char *licence_key, bool *document, bool *browser);
  HRESULT Navigate(const wchar_t *name, bool document);
  HRESULT SetClientSite(bool set);
  IUnknown *SiteInterface(int kind);

  LONG refs_ = 1;
  bool back_colour_given_ = false;
  CComObjectAg *control_object_ = nullptr;
  CBrowserOptions *external_ = nullptr;
  CInPlaceSite *in_place_site_ = nullptr;
  CInPlaceWindowObject *frame_ = nullptr;
  CInPlaceWindowObject *ui_window_ = nullptr;
  HACCEL accelerators_ = nullptr;
  IDispatch *font_object_ = nullptr;
  DWORD advise_cookie_ = 0;
  CSiteObject *sites_[8] = {};     // by SiteKind
  IUnknown *site_interfaces_[8] = {};
};
