// The control host's site interfaces; see control_sites.h.
#include "com/control_sites.h"
#include <mshtmhst.h>
#include <servprov.h>
#include <urlmon.h>
#include <cstdlib>
#include <new>
#include "com/browser_options.h"
#include "engine/core/process_state.h"

namespace {

// A tear-off: its QueryInterface is the host's; its counts count on itself
// and on the host, which keeps it until it goes.
template <class I>
class CHostTearOff : public I, public CSiteObject {
 public:
  // The count starts at 0 and the host pointer is stored without a reference, so making a tear-off
  // does not change the host's own count.
  explicit CHostTearOff(CComHost *host) : host_(host) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
    return host_->QueryInterface(riid, out);
  }
  // Each reference a control takes on a site also raises the host's count, so a control that holds
  // just a site interface still keeps the host alive.
  ULONG STDMETHODCALLTYPE AddRef() override {
    host_->AddRef();
    return ULONG(++refs_);
  }
  // The new count is kept in a local because the host's Release may be the last one and destroy
  // the host together with this object. After that call no member may be read. Reaching 0 here
  // deletes nothing.
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = --refs_;
    host_->Release();
    return ULONG(n);
  }

 protected:
  CComHost *host_;
  LONG refs_ = 0;
};

// ---------------------------------------------------------------- ambient properties

class CAmbientDispatch : public CHostTearOff<IDispatch> {
 public:
  using CHostTearOff::CHostTearOff;
  // The scratch variant may still hold the font object of the last call made without a result, and
  // clearing it drops that reference.
  ~CAmbientDispatch() override { VariantClear(&scratch_); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  // Controls read the ambient properties through here by their fixed DISPIDs, as names are not
  // resolved. Each case reads the host's fields at the time of the call, so a changed field shows
  // in the next query.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *, VARIANT *result,
                                   EXCEPINFO *, UINT *) override {
    if (riid != IID_NULL) return E_INVALIDARG;
    // A caller may pass no result. The answer then goes to the scratch variant, which is cleared
    // first because a previous call may have left a counted font object in it.
    if (!result) {
      VariantClear(&scratch_);
      result = &scratch_;
    }
    // The result is initialised rather than cleared, because the caller's VARIANT may be raw
    // memory whose type field means nothing. A caller that reuses a VARIANT has to clear it
    // beforehand.
    VariantInit(result);
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    switch (id) {
      case DISPID_AMBIENT_BACKCOLOR:
        return Long(result, LONG(host_->back_colour));
      case DISPID_AMBIENT_FONT: {
        IDispatch *font = nullptr;
        // The pointer goes into the VARIANT without a further AddRef, and whoever clears that
        // VARIANT releases it. On failure the result stays VT_EMPTY.
        HRESULT hr = host_->FontObject(&font);
        if (FAILED(hr)) return hr;
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = font;
        return S_OK;
      }
      case DISPID_AMBIENT_FORECOLOR:
        return Long(result, LONG(host_->fore_colour));
      case DISPID_AMBIENT_LOCALEID:
        V_VT(result) = VT_UI4;
        V_UI4(result) = host_->locale;
        return S_OK;
      case DISPID_AMBIENT_MESSAGEREFLECT:
        return Bool(result, host_->message_reflect);
      case DISPID_AMBIENT_USERMODE:
        return Bool(result, host_->user_mode);
      case DISPID_AMBIENT_DISPLAYASDEFAULT:
        return Bool(result, host_->display_as_default);
      case DISPID_AMBIENT_SUPPORTSMNEMONICS:
      case -8001:
        return Bool(result, TRUE);
      default:
        // What the host does not know it answers as false, not as missing.
        return Bool(result, FALSE);
    }
  }

 private:
  static HRESULT Long(VARIANT *v, LONG value) {
    V_VT(v) = VT_I4;
    V_I4(v) = value;
    return S_OK;
  }
  // VARIANT_TRUE is -1 and not 1, so a BOOL has to be converted: a field holding 1 goes out as -1,
  // and 0 stays 0.
  static HRESULT Bool(VARIANT *v, BOOL value) {
    V_VT(v) = VT_BOOL;
    V_BOOL(v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  VARIANT scratch_ = {};
};

// ---------------------------------------------------------------- client site

class CClientSite : public CHostTearOff<IOleClientSite> {
 public:
  using CHostTearOff::CHostTearOff;
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  // The host's QueryInterface supplies the container, so the control receives the same container
  // object as when it asks the host directly.
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer **out) override {
    if (!out) return E_POINTER;
    return host_->QueryInterface(IID_IOleContainer, reinterpret_cast<void **>(out));
  }
  // The control is drawn straight to the window's device context, outside any WM_PAINT cycle. A
  // control without a view interface has nothing to draw here, and that counts as success.
  HRESULT STDMETHODCALLTYPE ShowObject() override {
    if (!host_->view) return S_OK;
    HDC dc = ::GetDC(host_->window);
    if (!dc) return E_FAIL;
    // IViewObject's Draw takes a RECTL, a type distinct from RECT, so the host's rectangle is
    // copied field by field.
    RECTL bounds = {host_->rect.left, host_->rect.top, host_->rect.right, host_->rect.bottom};
    host_->view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    ::ReleaseDC(host_->window, dc);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
};

// ---------------------------------------------------------------- service provider

class CServiceProvider : public CHostTearOff<IServiceProvider> {
 public:
  using CHostTearOff::CHostTearOff;
  // The security manager is the single service offered. The service identifier decides whether
  // there is an answer, and riid then picks the interface that the host returns.
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // SID_SInternetSecurityManager is the security manager's interface identifier.
    if (service == IID_IInternetSecurityManager) return host_->QueryInterface(riid, out);
    return E_NOINTERFACE;
  }
};

// ---------------------------------------------------------------- security manager

class CSecurityManager : public CHostTearOff<IInternetSecurityManager> {
 public:
  using CHostTearOff::CHostTearOff;
  // INET_E_DEFAULT_ACTION hands the question back to the platform's default security manager. The
  // methods of this class answer so wherever the host has no opinion of its own.
  HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite *) override { return INET_E_DEFAULT_ACTION; }
  HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite **) override { return INET_E_DEFAULT_ACTION; }
  HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD *, DWORD) override { return INET_E_DEFAULT_ACTION; }
  HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE *, DWORD *, DWORD_PTR) override {
    return INET_E_DEFAULT_ACTION;
  }
  // Scripts of a hosted page run without asking when the script allowed
  // them; everything else is the browser's own zone policy.
  HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR, DWORD action, BYTE *policy, DWORD policy_size, BYTE *, DWORD,
                                             DWORD, DWORD) override {
    if (!policy) return E_POINTER;
    bool script = action == URLACTION_SCRIPT_RUN || action == URLACTION_SCRIPT_JAVA_USE;
    if ((host_->flags & kHostScriptsAllowed) && script) {
      // The policy is written as a whole DWORD, so a buffer under 4 bytes is left untouched and
      // answered with S_FALSE.
      if (policy_size < sizeof(DWORD)) return S_FALSE;
      *reinterpret_cast<DWORD *>(policy) = URLPOLICY_ALLOW;
      return S_OK;
    }
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE **, DWORD *, BYTE *, DWORD, DWORD) override {
    return INET_E_DEFAULT_ACTION;
  }
  HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return INET_E_DEFAULT_ACTION; }
  HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString **, DWORD) override { return INET_E_DEFAULT_ACTION; }
};

// ---------------------------------------------------------------- control site

class CControlSite : public CHostTearOff<IOleControlSite> {
 public:
  using CHostTearOff::CHostTearOff;
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
  // There is no wrapper object around the control, so its own IDispatch serves as the extended
  // control. The caller owns the reference that QueryInterface adds.
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!host_->control) return E_NOINTERFACE;
    return host_->control->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
  }
  // HIMETRIC against container units of 1/1440 inch.
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL *himetric, POINTF *container, DWORD flags) override {
    if (!himetric || !container) return E_POINTER;
    // With both the size and the position flag set, size wins. A size loses its sign in the
    // conversion, while a position keeps it.
    bool size = (flags & XFORMCOORDS_SIZE) != 0;
    if (!size && !(flags & XFORMCOORDS_POSITION)) return E_INVALIDARG;
    if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
      // One inch is 2540 HIMETRIC units or 1440 container units. A HIMETRIC value of -1270
      // therefore gives -720 as a position and 720 as a size. MulDiv rounds to nearest and keeps a
      // 64-bit product, so large coordinates do not overflow midway.
      LONG x = MulDiv(himetric->x, 1440, 2540), y = MulDiv(himetric->y, 1440, 2540);
      container->x = FLOAT(size ? labs(x) : x);
      container->y = FLOAT(size ? labs(y) : y);
      return S_OK;
    }
    if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
      // The fraction is cut off before scaling: 720.9 becomes 720, which gives 1270 HIMETRIC.
      LONG x = MulDiv(LONG(container->x), 2540, 1440), y = MulDiv(LONG(container->y), 2540, 1440);
      himetric->x = size ? labs(x) : x;
      himetric->y = size ? labs(y) : y;
      return S_OK;
    }
    return E_INVALIDARG;
  }
  // S_FALSE says that the host did not use the key, so the control goes on to handle it itself.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *, DWORD) override { return S_FALSE; }
  // This is the same flag that the in-place site's SetFocus writes and its GetFocus reports, so
  // both ways of announcing focus share one state and the latest call decides.
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL focus) override {
    if (focus) host_->flags |= kHostFocused;
    else host_->flags &= ~uint32_t(kHostFocused);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }
};

// ---------------------------------------------------------------- advise sink

class CAdviseSink : public CHostTearOff<IAdviseSink> {
 public:
  using CHostTearOff::CHostTearOff;
  void STDMETHODCALLTYPE OnDataChange(FORMATETC *, STGMEDIUM *) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
  void STDMETHODCALLTYPE OnRename(IMoniker *) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {}
};

// ---------------------------------------------------------------- document-host UI handler

class CUiHandler : public CHostTearOff<IDocHostUIHandler> {
 public:
  using CHostTearOff::CHostTearOff;
  // S_FALSE lets the page show its own menu.
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT *, IUnknown *, IDispatch *) override {
    // S_OK would tell the page that the host has dealt with the menu, so clearing the flag
    // suppresses it without showing another one.
    return (host_->flags & kHostContextMenu) ? S_FALSE : S_OK;
  }
  // Only these two fields are filled in. The size field and the string pointers of the structure
  // stay as the caller set them.
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO *info) override {
    if (!info) return E_POINTER;
    info->dwFlags = host_->doc_host_flags;
    info->dwDoubleClick = host_->double_click;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject *, IOleCommandTarget *, IOleInPlaceFrame *,
                                   IOleInPlaceUIWindow *) override {
    // S_OK claims that the host has supplied the user interface, which keeps the page from adding
    // menus and toolbars of its own.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID *, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR *key, DWORD) override {
    // No option key path is ever kept.
    if (key) *key = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget *, IDropTarget **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The host makes this object once and keeps it. The caller gets a reference of its own, so its
    // Release leaves the host's object in place.
    CBrowserOptions *external = host_->External();
    if (!external) return E_NOINTERFACE;
    external->AddRef();
    *out = external;
    return S_OK;
  }
  // S_FALSE means the address was not changed, so the page navigates to the one it already has.
  // The output is cleared because callers may look at it regardless of the answer.
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR *out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject *, IDataObject **out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
};

// ---------------------------------------------------------------- container

class CContainer : public CHostTearOff<IOleContainer> {
 public:
  using CHostTearOff::CHostTearOff;
  HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx *, LPOLESTR, ULONG *, IMoniker **) override {
    return E_NOTIMPL;
  }
  // The flags are ignored and at most one object is listed. Before a control exists the enumerator
  // is still created, but it is empty, so a failure here means lack of memory only.
  HRESULT STDMETHODCALLTYPE EnumObjects(DWORD, IEnumUnknown **out) override {
    if (!out) return E_POINTER;
    *out = MakeSingleEnumerator(host_->control);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // The lock is a single bit and not a count, so the latest call decides the state however many
  // locks came before it.
  HRESULT STDMETHODCALLTYPE LockContainer(BOOL lock) override {
    if (lock) host_->flags |= kHostContainerLocked;
    else host_->flags &= ~uint32_t(kHostContainerLocked);
    return S_OK;
  }
};

// ---------------------------------------------------------------- enumerator

class CSingleEnumerator : public IEnumUnknown {
 public:
  // The enumerator holds its own reference on the element, so it stays usable if the host drops
  // the control meanwhile. Its count starts at 1, and that reference belongs to whoever created
  // it.
  CSingleEnumerator(IUnknown *element, ULONG position) : element_(element), position_(position) {
    if (element_) element_->AddRef();
  }
  virtual ~CSingleEnumerator() {
    if (element_) element_->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumUnknown) return E_NOINTERFACE;
    *out = static_cast<IEnumUnknown *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = --refs_;
    if (!n) delete this;
    return ULONG(n);
  }
  // Asking a fresh enumerator for 3 elements stores one, reports 1 fetched and returns S_FALSE;
  // the other two slots are not written. Only a request for a single element may omit the fetched
  // count.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IUnknown **elements, ULONG *fetched) override {
    if (!count) return E_INVALIDARG;
    if (!elements || (count > 1 && !fetched)) return E_POINTER;
    ULONG got = 0;
    // Size is 0 for a null element, so the loop body is not entered and the null pointer is never
    // dereferenced.
    while (got < count && position_ < Size()) {
      elements[got] = element_;
      element_->AddRef();
      ++got;
      ++position_;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    if (!count) return E_INVALIDARG;
    // The subtraction cannot wrap, because Next and Skip both stop the position at Size. Skip(2)
    // from the start finds 1 left, moves to position 1 and returns S_FALSE.
    ULONG left = Size() - position_;
    position_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown **out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) CSingleEnumerator(element_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ULONG Size() const { return element_ ? 1 : 0; }

  IUnknown *element_;
  ULONG position_;
  LONG refs_ = 1;
};

// One object is returned through two of its base classes: the COM interface in itf and the
// CSiteObject as the result. With two bases these addresses can differ, so the caller has to keep
// both and must not cast one to the other. If allocation fails, both are null.
template <class T>
CSiteObject *Make(CComHost *host, IUnknown **itf) {
  T *made = new (std::nothrow) T(host);
  *itf = made;
  return made;
}

}  // namespace

// The new site has a count of 0, so the caller must not treat the interface as already referenced.
// A kind without a case here gives null in both places, the same as a failed allocation.
CSiteObject *MakeSiteObject(SiteKind kind, CComHost *host, IUnknown **itf) {
  *itf = nullptr;
  switch (kind) {
    case kSiteAmbient: return Make<CAmbientDispatch>(host, itf);
    case kSiteClient: return Make<CClientSite>(host, itf);
    case kSiteControl: return Make<CControlSite>(host, itf);
    case kSiteContainer: return Make<CContainer>(host, itf);
    case kSiteService: return Make<CServiceProvider>(host, itf);
    case kSiteSecurity: return Make<CSecurityManager>(host, itf);
    case kSiteAdvise: return Make<CAdviseSink>(host, itf);
    case kSiteUiHandler: return Make<CUiHandler>(host, itf);
    default: return nullptr;
  }
}

// The caller receives the first reference and must release it. A null element is allowed and makes
// an empty enumeration; a null result means no memory.
IEnumUnknown *MakeSingleEnumerator(IUnknown *element) {
  return new (std::nothrow) CSingleEnumerator(element, 0);
}

// ---------------------------------------------------------------- in-place site

CInPlaceSite::~CInPlaceSite() {
  // A control may go away without returning its device context. Calling the member ReleaseDC here
  // finishes that drawing and frees the handles, which needs the host and its window handle to be
  // still readable.
  if (!dc_free_) ReleaseDC(memory_dc_ ? memory_dc_ : window_dc_);
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::QueryInterface(REFIID riid, void **out) {
  return host_->QueryInterface(riid, out);
}

ULONG STDMETHODCALLTYPE CInPlaceSite::AddRef() {
  host_->AddRef();
  return ULONG(++refs_);
}

// The order matters as in the tear-offs: the host's Release may end this object too, so the result
// is held in a local.
ULONG STDMETHODCALLTYPE CInPlaceSite::Release() {
  LONG n = --refs_;
  host_->Release();
  return ULONG(n);
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = host_->window;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CInPlaceSite::CanInPlaceActivate() { return S_OK; }

// Both activation paths begin here. The active flag is set even when there is no control, while
// the running lock needs one.
void CInPlaceSite::LockRunning() {
  host_->flags |= kHostInPlaceActive;
  if (host_->control) OleLockRunning(host_->control, TRUE, FALSE);
}

// This is the activation of a control with a window of its own, so the windowless flag is cleared.
// The old pointer is released before the query overwrites it; otherwise a second activation would
// leak a reference.
HRESULT STDMETHODCALLTYPE CInPlaceSite::OnInPlaceActivate() {
  LockRunning();
  host_->flags &= ~uint32_t(kHostWindowless);
  if (host_->in_place_object) host_->in_place_object->Release();
  host_->in_place_object = nullptr;
  if (host_->control)
    host_->control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&host_->in_place_object));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::OnUIActivate() {
  host_->flags |= kHostUiActive;
  return S_OK;
}

// Both interface outputs are cleared before the argument check, so a caller that gets an error
// finds no stale pointers. The control is offered the whole client area, and the clip rectangle
// equals the position.
HRESULT STDMETHODCALLTYPE CInPlaceSite::GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **ui_window,
                                                         LPRECT position, LPRECT clip,
                                                         LPOLEINPLACEFRAMEINFO info) {
  if (frame) *frame = nullptr;
  if (ui_window) *ui_window = nullptr;
  if (!frame || !ui_window || !position || !clip) return E_POINTER;
  HRESULT hr = host_->WindowContext(frame, ui_window);
  if (FAILED(hr)) return hr;
  GetClientRect(host_->window, position);
  *clip = *position;
  // The frame information is optional. The entry count follows the accelerator handle, so a
  // failure to get the table is reported as no accelerators.
  if (info) {
    info->cb = sizeof(OLEINPLACEFRAMEINFO);
    info->fMDIApp = FALSE;
    info->hwndFrame = GetParent(host_->window);
    info->haccel = host_->Accelerators();
    info->cAccelEntries = info->haccel ? 1 : 0;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::Scroll(SIZE) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CInPlaceSite::OnUIDeactivate(BOOL) {
  host_->flags &= ~uint32_t(kHostUiActive);
  return S_OK;
}

// The in-place pointer is valid only between activation and deactivation. It is set to null after
// its release, so that the next activation does not release it again.
HRESULT STDMETHODCALLTYPE CInPlaceSite::OnInPlaceDeactivate() {
  host_->flags &= ~uint32_t(kHostInPlaceActive);
  if (host_->in_place_object) host_->in_place_object->Release();
  host_->in_place_object = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CInPlaceSite::DeactivateAndUndo() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CInPlaceSite::OnPosRectChange(LPCRECT) { return E_NOTIMPL; }

// Unlike OnInPlaceActivate, this can choose windowless mode. It also passes the control its
// rectangle straight away, used both as position and as clip.
HRESULT STDMETHODCALLTYPE CInPlaceSite::OnInPlaceActivateEx(BOOL *, DWORD flags) {
  LockRunning();
  if (host_->in_place_object) host_->in_place_object->Release();
  host_->in_place_object = nullptr;
  if (!host_->control) return S_OK;
  // Windowless mode needs the control's request and its IOleInPlaceObjectWindowless interface. If
  // either is missing, the control is treated as windowed and the plain interface is fetched. The
  // flag must match the kind of pointer stored, because both kinds share one field.
  if ((flags & ACTIVATE_WINDOWLESS) &&
      SUCCEEDED(host_->control->QueryInterface(IID_IOleInPlaceObjectWindowless,
                                               reinterpret_cast<void **>(&host_->in_place_object)))) {
    host_->flags |= kHostWindowless;
  } else {
    host_->flags &= ~uint32_t(kHostWindowless);
    host_->in_place_object = nullptr;
    host_->control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&host_->in_place_object));
  }
  if (host_->in_place_object) host_->in_place_object->SetObjectRects(&host_->rect, &host_->rect);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::OnInPlaceDeactivateEx(BOOL) { return OnInPlaceDeactivate(); }
HRESULT STDMETHODCALLTYPE CInPlaceSite::RequestUIActivate() { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceSite::CanWindowlessActivate() { return S_OK; }

HRESULT STDMETHODCALLTYPE CInPlaceSite::GetCapture() { return (host_->flags & kHostCaptured) ? S_OK : S_FALSE; }

// A windowless control has no window to capture with, so the host's window captures the mouse for
// it. The global calls need the :: prefix, since the members of the same name hide them. The flag
// is what GetCapture answers from.
HRESULT STDMETHODCALLTYPE CInPlaceSite::SetCapture(BOOL capture) {
  if (capture) {
    ::SetCapture(host_->window);
    host_->flags |= kHostCaptured;
  } else {
    ::ReleaseCapture();
    host_->flags &= ~uint32_t(kHostCaptured);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::GetFocus() { return (host_->flags & kHostFocused) ? S_OK : S_FALSE; }

// Only the flag changes; the Windows keyboard focus is not moved.
HRESULT STDMETHODCALLTYPE CInPlaceSite::SetFocus(BOOL focus) {
  if (focus) host_->flags |= kHostFocused;
  else host_->flags &= ~uint32_t(kHostFocused);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::GetDC(LPCRECT, DWORD flags, HDC *dc) {
  if (!dc) return E_POINTER;
  *dc = nullptr;
  // One device context can be out at a time. A second request fails until ReleaseDC is called,
  // because the fields below hold a single set of handles.
  if (!dc_free_) return E_FAIL;
  HDC window_dc = ::GetDC(host_->window);
  if (!window_dc) return E_FAIL;
  window_dc_ = window_dc;
  dc_free_ = false;
  *dc = window_dc;
  // A caller that will not draw gets the plain window context, with no off-screen bitmap and no
  // background fill, whatever other flags it set.
  if (flags & OLEDC_NODRAW) return S_OK;
  RECT client;
  GetClientRect(host_->window, &client);
  // Off-screen drawing is a best effort. If the memory context or its bitmap cannot be made, the
  // control draws directly to the window and the call still succeeds.
  if (flags & OLEDC_OFFSCREEN) {
    HDC memory = CreateCompatibleDC(window_dc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(window_dc, client.right, client.bottom) : nullptr;
    if (memory && bitmap) {
      memory_dc_ = memory;
      memory_bitmap_ = bitmap;
      old_bitmap_ = SelectObject(memory, bitmap);
      *dc = memory;
    } else if (memory) {
      DeleteDC(memory);
    }
  }
  // The fill goes to the context being handed out, so with off-screen drawing it colours the
  // bitmap and the window is untouched until the copy.
  if (flags & OLEDC_PAINTBKGND) FillRect(*dc, &client, GetSysColorBrush(COLOR_WINDOW));
  return S_OK;
}

// The argument is ignored, because the stored handles tell what was handed out. With a memory
// context, this is the moment the finished picture reaches the window.
HRESULT STDMETHODCALLTYPE CInPlaceSite::ReleaseDC(HDC) {
  dc_free_ = true;
  if (memory_dc_) {
    RECT client;
    GetClientRect(host_->window, &client);
    // The copy needs both contexts alive, so it comes before any clean-up. The old bitmap is then
    // selected back, since a bitmap still selected into a context cannot be deleted.
    BitBlt(window_dc_, 0, 0, client.right, client.bottom, memory_dc_, 0, 0, SRCCOPY);
    SelectObject(memory_dc_, old_bitmap_);
    DeleteObject(memory_bitmap_);
    DeleteDC(memory_dc_);
    memory_dc_ = nullptr;
    memory_bitmap_ = nullptr;
    old_bitmap_ = nullptr;
  }
  if (window_dc_) ::ReleaseDC(host_->window, window_dc_);
  window_dc_ = nullptr;
  return S_OK;
}

// A null rectangle invalidates the entire client area, as the platform call defines it.
HRESULT STDMETHODCALLTYPE CInPlaceSite::InvalidateRect(LPCRECT rect, BOOL erase) {
  ::InvalidateRect(host_->window, rect, erase);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::InvalidateRgn(HRGN region, BOOL erase) {
  ::InvalidateRgn(host_->window, region, erase);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceSite::ScrollRect(INT, INT, LPCRECT, LPCRECT) { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceSite::AdjustRect(LPRECT) { return S_OK; }

// A windowless control sends messages it does not handle here, and the host gives them the default
// treatment of its window. The caller may leave out the result.
HRESULT STDMETHODCALLTYPE CInPlaceSite::OnDefWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam,
                                                           LRESULT *result) {
  LRESULT answer = host_->DefaultProcessing(msg, wparam, lparam);
  if (result) *result = answer;
  return S_OK;
}

// ---------------------------------------------------------------- in-place frame and UI window

namespace {
const char kFrameClass[] = "HappyActiveXcontrol";
}  // namespace

// The needed values are copied from the host at construction, so the host's window and its Unicode
// flag must be set before this object is made.
CInPlaceWindowObject::CInPlaceWindowObject(CComHost *host, bool frame)
    : bds_(host->bds), unicode_((host->flags & kHostUnicodeWindow) != 0), frame_(frame), host_window_(host->window) {}

CInPlaceWindowObject::~CInPlaceWindowObject() {
  if (active_) active_->Release();
  if (own_window_) DestroyWindow(own_window_);
}

// One class plays two roles. The frame interface is granted only to the frame object, while the UI
// window object refuses it. A single pointer serves all of these interfaces because each derives
// from the one before.
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow ||
      (frame_ && riid == IID_IOleInPlaceFrame)) {
    *out = static_cast<IOleInPlaceFrame *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CInPlaceWindowObject::AddRef() { return ULONG(++refs_); }

// In contrast to the site objects, this one has a lifetime of its own: its references do not count
// on the host, and the last Release deletes it.
ULONG STDMETHODCALLTYPE CInPlaceWindowObject::Release() {
  LONG n = --refs_;
  if (!n) delete this;
  return ULONG(n);
}

LRESULT CALLBACK CInPlaceWindowObject::WindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Default handling has to match the way the window was created, or text in messages would be
  // read in the wrong character set.
  bool wide = IsWindowUnicode(window) != 0;
  switch (msg) {
    case WM_NCCREATE: {
      // Both creation records start alike: the parameter is the host window.
      auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
      // The host's window handle is kept in the user data so that later messages can find it. The
      // message still goes on to default handling, which must succeed for creation to continue.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        HWND host = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The stored handle may outlive the host's window, so it is checked before the focus is
        // passed on.
        if (IsWindow(host)) ::SetFocus(host);
        return 0;
      }
      return MA_NOACTIVATEANDEAT;
    case WM_MOUSEACTIVATE:
      // A click neither activates this window nor reaches it as a mouse message.
      return MA_NOACTIVATEANDEAT;
    default:
      break;
  }
  return wide ? DefWindowProcW(window, msg, wparam, lparam) : DefWindowProcA(window, msg, wparam, lparam);
}

HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  // The window is made on the first request and reused afterwards; after a failed attempt the next
  // call tries again. It is created without WS_VISIBLE, so it does not appear on screen by itself.
  if (!own_window_) {
    RegisterModuleClass(unicode_, kFrameClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &WindowProc,
                        reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    const char *title = frame_ ? "ZYL Frame Window" : "ZYL UI Window";
    HINSTANCE module = g_module_instance;
    void *parameter = host_window_;
    if (unicode_) {
      // Both names fit the 32-character buffers: the class name takes 20 with its terminator, and
      // the longer title takes 17. A longer name would need larger buffers.
      wchar_t wide_class[32], wide_title[32];
      MultiByteToWideChar(CP_ACP, 0, kFrameClass, -1, wide_class, 32);
      MultiByteToWideChar(CP_ACP, 0, title, -1, wide_title, 32);
      own_window_ = CreateWindowExW(0, wide_class, wide_title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module, parameter);
    } else {
      own_window_ = CreateWindowExA(0, kFrameClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module, parameter);
    }
  }
  *window = own_window_;
  return own_window_ ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::ContextSensitiveHelp(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::GetBorder(LPRECT) { return S_OK; }
// The refusal tells the control that no space is available for its toolbars around the client
// area.
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }

HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR) {
  // The new object is referenced before the old one is released, so setting the same object again
  // cannot destroy it in between. Null simply clears the field.
  if (object) object->AddRef();
  if (active_) active_->Release();
  active_ = object;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::RemoveMenus(HMENU) { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::EnableModeless(BOOL) { return S_OK; }
// S_FALSE reports the keystroke as not used by the frame.
HRESULT STDMETHODCALLTYPE CInPlaceWindowObject::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }
