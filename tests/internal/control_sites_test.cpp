// The control host's site interfaces, answered by a host without a control:
// which identifier gives which object, coordinate transforms, the security
// manager's script policy, the windowless device context, the container's
// enumerator, the UI handler, the in-place window context, and the page's
// external object.
#include <gtest/gtest.h>
#include <windows.h>
#include <mshtmhst.h>
#include <olectl.h>
#include <servprov.h>
#include <urlmon.h>
#include <string>
#include "com/browser_options.h"
#include "com/control_host.h"
#include "tests/support/test_instance.h"

namespace {

// Calls the site interfaces of a CComHost directly and compares return codes, out values and host
// flags with what a caller should see. Each test gets its own instance, hidden window and host;
// Site asks the host for an interface and hands the test a reference that it must release. The
// host's flags are the shared state: a test sets a bit and looks for a changed answer, or makes a
// call and looks for a changed bit. TearDown releases the host before it destroys the window the
// host was given.
class ControlSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instance_.ready());
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 120, 80, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    // The fixture owns this reference and gives it back with Release, not delete, because the host
    // is a counted COM object.
    host_ = new CComHost(instance_.bds());
    host_->window = window_;
    host_->flags |= kHostUnicodeWindow;
  }
  void TearDown() override {
    host_->Release();
    DestroyWindow(window_);
  }

  template <class I>
  I *Site(REFIID iid) {
    I *p = nullptr;
    EXPECT_EQ(host_->QueryInterface(iid, reinterpret_cast<void **>(&p)), S_OK);
    return p;
  }

  TestInstance instance_;
  HWND window_ = nullptr;
  CComHost *host_ = nullptr;
};

TEST_F(ControlSitesTest, InterfacesAndTheirObjects) {
  IUnknown *in_place = Site<IUnknown>(IID_IOleInPlaceSite);
  // Each of these interfaces extends the one before it, from IOleWindow through IOleInPlaceSite
  // and its Ex form to the windowless one, so one pointer can serve them all.
  const IID *same_object[] = {&IID_IOleWindow, &IID_IOleInPlaceSiteEx, &IID_IOleInPlaceSiteWindowless};
  for (const IID *iid : same_object) {
    IUnknown *p = Site<IUnknown>(*iid);
    EXPECT_EQ(p, in_place);
    if (p) p->Release();
  }
  const IID *tear_offs[] = {&IID_IOleClientSite, &IID_IOleContainer, &IID_IOleControlSite, &IID_IAdviseSink,
                            &IID_IServiceProvider, &IID_IInternetSecurityManager, &IID_IDocHostUIHandler,
                            &IID_IDispatch};
  for (const IID *iid : tear_offs) {
    // Both references are held at once, so equal pointers mean one object and not an address used
    // again after a release.
    IUnknown *first = Site<IUnknown>(*iid);
    IUnknown *second = Site<IUnknown>(*iid);
    // Fatal, because the lines below call through this pointer.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // made once
    // A tear-off answers for the host.
    IUnknown *unknown = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    // COM identity: a query for IUnknown must give the same pointer from whichever interface it is
    // made, and here that is the host itself.
    EXPECT_EQ(unknown, static_cast<IUnknown *>(host_));
    unknown->Release();
    first->Release();
    second->Release();
  }
  in_place->Release();
  // Starts non-null, so the null seen afterwards proves that the failed query cleared it.
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(host_->QueryInterface(IID_IPersist, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  IServiceProvider *services = Site<IServiceProvider>(IID_IServiceProvider);
  IInternetSecurityManager *security = nullptr;
  EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager,
                                   reinterpret_cast<void **>(&security)),
            S_OK);
  EXPECT_NE(security, nullptr);
  if (security) security->Release();
  // The same identifier works with QueryInterface above, but the host doesn't offer it as a
  // service.
  EXPECT_EQ(services->QueryService(IID_IOleClientSite, IID_IOleClientSite, &p), E_NOINTERFACE);
  EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IUnknown, nullptr), E_POINTER);
  services->Release();
}

TEST_F(ControlSitesTest, TransformCoords) {
  IOleControlSite *site = Site<IOleControlSite>(IID_IOleControlSite);
  const DWORD kToContainer = XFORMCOORDS_HIMETRICTOCONTAINER, kToHimetric = XFORMCOORDS_CONTAINERTOHIMETRIC;
  // HIMETRIC has 2540 units to the inch and the container works in twips, 1440 to the inch, so
  // 2540 becomes 1440. A position keeps its sign and a size loses it. Going back, the fraction is
  // dropped before scaling: -720.9 becomes -720, and -720 * 2540 / 1440 = -1270, where the
  // unrounded value would give about -1271.6. The last two rows lack either the kind or the
  // direction, and both are refused.
  struct Case {
    DWORD flags;
    LONG himetric;  // in, or expected out
    float container;
    HRESULT hr;
  } cases[] = {
      {kToContainer | XFORMCOORDS_POSITION, 2540, 1440.0f, S_OK},
      {kToContainer | XFORMCOORDS_POSITION, -2540, -1440.0f, S_OK},
      {kToContainer | XFORMCOORDS_SIZE, -2540, 1440.0f, S_OK},
      {kToHimetric | XFORMCOORDS_POSITION, -1270, -720.9f, S_OK},
      {kToHimetric | XFORMCOORDS_SIZE, 1270, -720.9f, S_OK},
      {kToContainer, 2540, 0.0f, E_INVALIDARG},
      {XFORMCOORDS_SIZE, 2540, 0.0f, E_INVALIDARG},
  };
  for (const Case &c : cases) {
    POINTL himetric = {0, 0};
    POINTF container = {0, 0};
    bool to_container = (c.flags & kToContainer) != 0;
    // Both axes get the same number, so one expected value per row checks x and y.
    if (to_container) himetric.x = himetric.y = c.himetric;
    else container.x = container.y = c.container;
    EXPECT_EQ(site->TransformCoords(&himetric, &container, c.flags), c.hr) << c.flags;
    // A refused call promises nothing about its out values, so they are not looked at.
    if (c.hr != S_OK) continue;
    if (to_container) {
      EXPECT_FLOAT_EQ(container.x, c.container) << c.flags;
      EXPECT_FLOAT_EQ(container.y, c.container) << c.flags;
    } else {
      EXPECT_EQ(himetric.x, c.himetric) << c.flags;
      EXPECT_EQ(himetric.y, c.himetric) << c.flags;
    }
  }
  site->Release();
}

TEST_F(ControlSitesTest, ScriptsRunWithoutAskingOnlyWhenAllowed) {
  IInternetSecurityManager *security = Site<IInternetSecurityManager>(IID_IInternetSecurityManager);
  // A row succeeds only if scripts are allowed, the action is a script one and the buffer holds a
  // whole DWORD. With 2 bytes the answer is S_FALSE; an action outside scripting, or a host
  // without the flag, leaves the decision to the default security manager.
  struct Case {
    bool allowed;
    DWORD action;
    DWORD size;
    HRESULT hr;
  } cases[] = {
      {true, URLACTION_SCRIPT_RUN, 4, S_OK},
      {true, URLACTION_SCRIPT_JAVA_USE, 4, S_OK},
      {true, URLACTION_SCRIPT_RUN, 2, S_FALSE},
      {true, URLACTION_DOWNLOAD_SIGNED_ACTIVEX, 4, INET_E_DEFAULT_ACTION},
      {false, URLACTION_SCRIPT_RUN, 4, INET_E_DEFAULT_ACTION},
  };
  for (const Case &c : cases) {
    // The flag is set or cleared on every turn because the rows share one host; otherwise the last
    // row would inherit the permission of the one before.
    if (c.allowed) host_->flags |= kHostScriptsAllowed;
    else host_->flags &= ~uint32_t(kHostScriptsAllowed);
    // A nonzero marker, since URLPOLICY_ALLOW is 0: a policy written by mistake shows up as a
    // changed value.
    DWORD policy = 0xABCD;
    EXPECT_EQ(security->ProcessUrlAction(L"about:blank", c.action, reinterpret_cast<BYTE *>(&policy), c.size, nullptr,
                                         0, 0, 0),
              c.hr)
        << c.allowed << " " << std::hex << c.action;
    EXPECT_EQ(policy, c.hr == S_OK ? DWORD(URLPOLICY_ALLOW) : 0xABCDu);
  }
  // The last row left scripts forbidden, yet the answer is E_POINTER and not the default action,
  // so the missing buffer is noticed before the flag matters.
  EXPECT_EQ(security->ProcessUrlAction(L"", URLACTION_SCRIPT_RUN, nullptr, 4, nullptr, 0, 0, 0), E_POINTER);
  DWORD zone = 0;
  EXPECT_EQ(security->MapUrlToZone(L"about:blank", &zone, 0), INET_E_DEFAULT_ACTION);
  security->Release();
}

TEST_F(ControlSitesTest, WindowlessDeviceContextIsHandedOutOnce) {
  IOleInPlaceSiteWindowless *site = Site<IOleInPlaceSiteWindowless>(IID_IOleInPlaceSiteWindowless);
  // Three ways to ask for the context: without drawing, drawn off screen with the background
  // painted, and plain.
  const DWORD kModes[] = {OLEDC_NODRAW, OLEDC_OFFSCREEN | OLEDC_PAINTBKGND, 0};
  for (DWORD mode : kModes) {
    HDC dc = nullptr, second = nullptr;
    ASSERT_EQ(site->GetDC(nullptr, mode, &dc), S_OK) << mode;
    EXPECT_NE(dc, nullptr);
    // The first context is still out, so a second request must fail and leave its out pointer
    // null.
    EXPECT_EQ(site->GetDC(nullptr, mode, &second), E_FAIL) << mode;
    EXPECT_EQ(second, nullptr);
    // Ends the loan; without it the ASSERT at the top of the next turn would meet E_FAIL.
    EXPECT_EQ(site->ReleaseDC(dc), S_OK);
  }
  EXPECT_EQ(site->GetDC(nullptr, 0, nullptr), E_POINTER);
  // Capture and focus are host flags.
  EXPECT_EQ(site->GetCapture(), S_FALSE);
  site->SetCapture(TRUE);
  EXPECT_EQ(site->GetCapture(), S_OK);
  site->SetCapture(FALSE);
  EXPECT_EQ(site->GetCapture(), S_FALSE);
  site->SetFocus(TRUE);
  EXPECT_EQ(site->GetFocus(), S_OK);
  EXPECT_EQ(host_->flags & kHostFocused, uint32_t(kHostFocused));
  site->Release();
}

TEST_F(ControlSitesTest, ContainerEnumeratesTheControl) {
  IStream *element = nullptr;
  // TRUE makes the stream free its memory with its last reference, so nothing else needs cleaning
  // up.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &element), S_OK);
  host_->control = element;  // stands for the control: the host releases it at teardown
  IOleContainer *container = Site<IOleContainer>(IID_IOleContainer);
  IEnumUnknown *walk = nullptr;
  ASSERT_EQ(container->EnumObjects(OLECONTF_EMBEDDINGS, &walk), S_OK);
  IUnknown *got[2] = {nullptr, nullptr};
  // An unlikely start value, so that the 1 checked below must have been written by Next.
  ULONG fetched = 9;
  // Three refusals: nothing asked for, nowhere to put the objects, and no count although more than
  // one is asked for. None of them moves the position, as the next call still finds the control.
  EXPECT_EQ(walk->Next(0, got, &fetched), E_INVALIDARG);
  EXPECT_EQ(walk->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(walk->Next(2, got, nullptr), E_POINTER);
  // Two are asked for and one exists, so the call hands over that one, counts 1 and reports the
  // shortfall with S_FALSE.
  EXPECT_EQ(walk->Next(2, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], static_cast<IUnknown *>(element));
  // Each object Next hands out carries a reference for the caller.
  got[0]->Release();
  // The walk is at its end. A null count is accepted when one object is asked for, and got[0]
  // still holds the old pointer, so it isn't released again.
  EXPECT_EQ(walk->Next(1, got, nullptr), S_FALSE);
  EXPECT_EQ(walk->Skip(0), E_INVALIDARG);
  walk->Reset();
  // The first skip passes the only object; the second has nothing left to pass.
  EXPECT_EQ(walk->Skip(1), S_OK);
  EXPECT_EQ(walk->Skip(1), S_FALSE);
  // Back to the start before cloning, so that both walks have the control ahead of them.
  walk->Reset();
  IEnumUnknown *copy = nullptr;
  ASSERT_EQ(walk->Clone(&copy), S_OK);
  EXPECT_EQ(copy->Next(1, got, nullptr), S_OK);
  got[0]->Release();
  EXPECT_EQ(walk->Next(1, got, nullptr), S_OK);  // the clone walks on its own
  got[0]->Release();
  copy->Release();
  walk->Release();
  EXPECT_EQ(container->LockContainer(TRUE), S_OK);
  EXPECT_EQ(host_->flags & kHostContainerLocked, uint32_t(kHostContainerLocked));
  container->LockContainer(FALSE);
  EXPECT_EQ(host_->flags & kHostContainerLocked, 0u);
  container->Release();
}

TEST_F(ControlSitesTest, UiHandlerAndWindowContext) {
  IDocHostUIHandler *handler = Site<IDocHostUIHandler>(IID_IDocHostUIHandler);
  // S_FALSE tells the browser control that the host showed no menu, so it shows its own; S_OK
  // below says the matter is handled and no menu appears.
  EXPECT_EQ(handler->ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);  // the page's own menu
  host_->flags &= ~uint32_t(kHostContextMenu);
  EXPECT_EQ(handler->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  DOCHOSTUIINFO info = {sizeof info, 0, 0, nullptr, nullptr};
  EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, DWORD(kDocHostNo3dBorder | kDocHostInPlaceNavigation));
  // Non-null at first, so the check shows that the handler cleared it even while answering
  // S_FALSE.
  LPOLESTR key = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(handler->GetOptionKeyPath(&key, 0), S_FALSE);
  EXPECT_EQ(key, nullptr);
  IDispatch *external = nullptr, *again = nullptr;
  ASSERT_EQ(handler->GetExternal(&external), S_OK);
  ASSERT_EQ(handler->GetExternal(&again), S_OK);
  // Both calls give one object, but each adds a reference, hence the two releases.
  EXPECT_EQ(external, again);
  external->Release();
  again->Release();
  handler->Release();

  IOleInPlaceSite *site = Site<IOleInPlaceSite>(IID_IOleInPlaceSite);
  IOleInPlaceFrame *frame = nullptr;
  IOleInPlaceUIWindow *ui_window = nullptr;
  RECT position, clip;
  OLEINPLACEFRAMEINFO frame_info = {};
  // One missing out pointer fails the whole call, and no frame is handed over that would need a
  // release.
  EXPECT_EQ(site->GetWindowContext(&frame, &ui_window, &position, nullptr, &frame_info), E_POINTER);
  EXPECT_EQ(frame, nullptr);
  ASSERT_EQ(site->GetWindowContext(&frame, &ui_window, &position, &clip, &frame_info), S_OK);
  EXPECT_EQ(position.right, clip.right);
  // The size of the structure in a 32-bit build: five members of four bytes. It was zeroed above,
  // so the call filled it in.
  EXPECT_EQ(frame_info.cb, 20u);
  EXPECT_EQ(frame_info.cAccelEntries, 1u);
  EXPECT_NE(frame_info.haccel, nullptr);
  HWND own = nullptr;
  ASSERT_EQ(frame->GetWindow(&own), S_OK);
  wchar_t title[40] = L"";
  GetWindowTextW(own, title, 40);
  EXPECT_STREQ(title, L"ZYL Frame Window");
  EXPECT_FALSE(IsWindowVisible(own));
  // The frame has no room for toolbars and translates no keys, so a control must do without both.
  EXPECT_EQ(frame->RequestBorderSpace(nullptr), INPLACE_E_NOTOOLSPACE);
  EXPECT_EQ(frame->TranslateAccelerator(nullptr, 0), S_FALSE);
  void *p = nullptr;
  EXPECT_EQ(ui_window->QueryInterface(IID_IOleInPlaceFrame, &p), E_NOINTERFACE);  // a UI window is no frame
  ui_window->GetWindow(&own);
  GetWindowTextW(own, title, 40);
  EXPECT_STREQ(title, L"ZYL UI Window");
  frame->Release();
  ui_window->Release();
  site->Release();
}

TEST_F(ControlSitesTest, AmbientDispatchRefusals) {
  IDispatch *ambient = Site<IDispatch>(IID_IDispatch);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT v;
  VariantInit(&v);
  // The interface identifier is a reserved argument that must be IID_NULL, so a readable property
  // is still refused.
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                            nullptr),
            E_INVALIDARG);
  // Ambient properties can be read but not set through this object.
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, &v, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Without a result the answer lands in the tear-off's own scratch.
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            S_OK);
  UINT count = 5;
  EXPECT_EQ(ambient->GetTypeInfoCount(&count), E_NOTIMPL);
  ambient->Release();
}

TEST_F(ControlSitesTest, ExternalObjectSwitchesHostFlags) {
  IDispatch *options = host_->External();
  ASSERT_NE(options, nullptr);
  // The check looks at the host's own bit, not at the property. Some bits are the reverse of their
  // property: putting false to threedborder sets kDocHostNo3dBorder, while putting true to
  // flatscrollbars sets its bit.
  struct Case {
    const wchar_t *name;
    bool put;
    bool (*check)(const CComHost *);
  } cases[] = {
      {L"contextmenu", false, [](const CComHost *h) { return !(h->flags & kHostContextMenu); }},
      {L"contextmenu", true, [](const CComHost *h) { return (h->flags & kHostContextMenu) != 0; }},
      {L"threedborder", false, [](const CComHost *h) { return (h->doc_host_flags & kDocHostNo3dBorder) != 0; }},
      {L"threedborder", true, [](const CComHost *h) { return !(h->doc_host_flags & kDocHostNo3dBorder); }},
      {L"scrollable", false, [](const CComHost *h) { return (h->doc_host_flags & kDocHostScrollNo) != 0; }},
      {L"flatscrollbars", true, [](const CComHost *h) { return (h->doc_host_flags & kDocHostFlatScrollbar) != 0; }},
      {L"inplacenavigation", false,
       [](const CComHost *h) { return !(h->doc_host_flags & kDocHostInPlaceNavigation); }},
  };
  // The rows share one host and run in order, so contextmenu and threedborder are seen going off
  // and then on again.
  for (const Case &c : cases) {
    DISPID id = -1;
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    ASSERT_EQ(options->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << c.name;
    VARIANT value;
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = c.put ? VARIANT_TRUE : VARIANT_FALSE;
    // Automation requires the new value of a property put to be a named argument with this
    // identifier; hence the counts of one argument and one name.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS put_params = {&value, &put, 1, 1};
    EXPECT_EQ(options->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put_params, nullptr, nullptr, nullptr), S_OK)
        << c.name;
    EXPECT_TRUE(c.check(host_)) << c.name << " put " << c.put;
    VARIANT got;
    VariantInit(&got);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(options->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
    EXPECT_EQ(V_VT(&got), VT_BOOL);
    // The getter must turn a reversed bit back, so that a script reads what it wrote.
    EXPECT_EQ(V_BOOL(&got), c.put ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
  }
}

}  // namespace
