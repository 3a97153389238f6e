// The site interfaces the control host hands to its control: the ambient
// property dispatch, client site, control site, container (with its
// enumerator), service provider, Internet security manager, advise sink and
// document-host UI handler as tear-offs of the host; the windowless-capable
// in-place site; and the in-place frame and UI window objects.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include "com/control_host.h"

// The tear-offs, by the slot the host keeps them in.
enum SiteKind : int {
  kSiteAmbient,
  kSiteClient,
  kSiteControl,
  kSiteContainer,
  kSiteService,
  kSiteSecurity,
  kSiteAdvise,
  kSiteUiHandler,
  kSiteKinds
};

// What the host deletes when it goes.
class CSiteObject {
 public:
  virtual ~CSiteObject() = default;
};

// Makes the tear-off of kind for host; *itf is its interface. Null when
// memory fails.
CSiteObject *MakeSiteObject(SiteKind kind, CComHost *host, IUnknown **itf);

// The in-place site: its QueryInterface is the host's, its counts also count
// on the host. It hands out at most one device context at a time to a
// windowless control.
class CInPlaceSite : public IOleInPlaceSiteWindowless {
 public:
  explicit CInPlaceSite(CComHost *host) : host_(host) {}
  virtual ~CInPlaceSite();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() override;
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **ui_window,
                                             LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override;
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override;
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL *no_redraw, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) override;
  HRESULT STDMETHODCALLTYPE RequestUIActivate() override;
  HRESULT STDMETHODCALLTYPE CanWindowlessActivate() override;
  HRESULT STDMETHODCALLTYPE GetCapture() override;
  HRESULT STDMETHODCALLTYPE SetCapture(BOOL capture) override;
  HRESULT STDMETHODCALLTYPE GetFocus() override;
  HRESULT STDMETHODCALLTYPE SetFocus(BOOL focus) override;
  HRESULT STDMETHODCALLTYPE GetDC(LPCRECT, DWORD flags, HDC *dc) override;
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
  HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT rect, BOOL erase) override;
  HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN region, BOOL erase) override;
  HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override;
  HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override;
  HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT *result) override;

 private:
  void LockRunning();

  CComHost *host_;
  LONG refs_ = 0;
  HDC window_dc_ = nullptr;      // the window DC while one is handed out
  HDC memory_dc_ = nullptr;      // an off-screen DC handed out in its place, or none
  HBITMAP memory_bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  bool dc_free_ = true;          // no DC is handed out
};

// The in-place frame (frame set) or UI window of a host: its own hidden
// window, made on the first GetWindow, and the active object the control
// gives it.
class CInPlaceWindowObject : public IOleInPlaceFrame {
 public:
  CInPlaceWindowObject(CComHost *host, bool frame);
  virtual ~CInPlaceWindowObject();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override;
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override;
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override;
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR) override;
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override;
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override;
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override;
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override;

  IOleInPlaceActiveObject *ActiveObject() const { return active_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

  IOleInPlaceActiveObject *active_ = nullptr;
  BDS *bds_;
  bool unicode_;
  bool frame_;
  HWND host_window_;
  HWND own_window_ = nullptr;
  LONG refs_ = 1;
};

// An IEnumUnknown over one object.
IEnumUnknown *MakeSingleEnumerator(IUnknown *element);
