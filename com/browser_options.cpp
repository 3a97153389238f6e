// The hosted page's external object; see browser_options.h.
#include "com/browser_options.h"
#include "com/control_host.h"

namespace {

// Gives a page's script five on/off properties that act on the flags of the control host. The
// tables describe them as put and get pairs, CreateTypeInfo turns the tables into type
// information, and a call then lands in the matching virtual method. Each put changes the host's
// flags and announces the change, while each get reads them back, so the object holds no state of
// its own beyond the host pointer.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// One property: its put and get, in slot order after the base's own slots.
#define ZYL_OPTION(name, id, n)                                                                                 \
  {const_cast<OLECHAR *>(name), put_value, id, CSimpleDispatch::kFirstOwnSlot + 2 * (n), CC_STDCALL, 1,       \
   DISPATCH_PROPERTYPUT, VT_EMPTY},                                                                           \
  {                                                                                                           \
    const_cast<OLECHAR *>(name), nullptr, id, CSimpleDispatch::kFirstOwnSlot + 2 * (n) + 1, CC_STDCALL, 0,    \
        DISPATCH_PROPERTYGET, VT_BOOL                                                                         \
  }

PARAMDATA put_value[] = {{const_cast<OLECHAR *>(L"value"), VT_BOOL}};
// The last number picks the vtable slots: threedborder has 3, so its put is at kFirstOwnSlot + 6
// and its get at + 7. This must match the order in which the class declares its virtual methods.
METHODDATA methods[] = {
    ZYL_OPTION(L"scrollable", 0, 0),   ZYL_OPTION(L"contextmenu", 1, 1),       ZYL_OPTION(L"flatscrollbars", 2, 2),
    ZYL_OPTION(L"threedborder", 3, 3), ZYL_OPTION(L"inplacenavigation", 4, 4),
};
INTERFACEDATA description = {methods, sizeof methods / sizeof methods[0]};
#undef ZYL_OPTION

}  // namespace

ULONG STDMETHODCALLTYPE CBrowserOptions::AddRef() {
  host_->AddRef();
  return CSimpleDispatch::AddRef();
}

ULONG STDMETHODCALLTYPE CBrowserOptions::Release() {
  // The host pointer is copied first, because the base Release may destroy this object.
  CComHost *host = host_;
  ULONG n = CSimpleDispatch::Release();
  host->Release();
  return n;
}

HRESULT CBrowserOptions::CreateTypeInfo(ITypeInfo **out) { return TypeInfoFrom(&description, out); }

// DISPID_UNKNOWN names no single property, so the control has to read its ambient settings again.
void CBrowserOptions::SetDocHostBits(uint32_t bits, bool on) {
  if (on) host_->doc_host_flags |= bits;
  else host_->doc_host_flags &= ~bits;
  host_->AmbientChanged(DISPID_UNKNOWN);
}

// The host's bit means no scrolling, hence the inverted value here and in the get.
void STDMETHODCALLTYPE CBrowserOptions::put_scrollable(VARIANT_BOOL value) { SetDocHostBits(kDocHostScrollNo, !value); }
VARIANT_BOOL STDMETHODCALLTYPE CBrowserOptions::get_scrollable() {
  return Bool(!(host_->doc_host_flags & kDocHostScrollNo));
}

void STDMETHODCALLTYPE CBrowserOptions::put_contextmenu(VARIANT_BOOL value) {
  // The test is for VARIANT_TRUE itself, which is -1: a value of 1 clears the flag.
  if (value == VARIANT_TRUE) host_->flags |= kHostContextMenu;
  else host_->flags &= ~uint32_t(kHostContextMenu);
  host_->AmbientChanged(DISPID_UNKNOWN);
}
VARIANT_BOOL STDMETHODCALLTYPE CBrowserOptions::get_contextmenu() { return Bool(host_->flags & kHostContextMenu); }

void STDMETHODCALLTYPE CBrowserOptions::put_flatscrollbars(VARIANT_BOOL value) {
  SetDocHostBits(kDocHostFlatScrollbar, value != 0);
}
VARIANT_BOOL STDMETHODCALLTYPE CBrowserOptions::get_flatscrollbars() {
  return Bool(host_->doc_host_flags & kDocHostFlatScrollbar);
}

void STDMETHODCALLTYPE CBrowserOptions::put_threedborder(VARIANT_BOOL value) {
  SetDocHostBits(kDocHostNo3dBorder, !value);
}
VARIANT_BOOL STDMETHODCALLTYPE CBrowserOptions::get_threedborder() {
  return Bool(!(host_->doc_host_flags & kDocHostNo3dBorder));
}

void STDMETHODCALLTYPE CBrowserOptions::put_inplacenavigation(VARIANT_BOOL value) {
  SetDocHostBits(kDocHostInPlaceNavigation, value != 0);
}
VARIANT_BOOL STDMETHODCALLTYPE CBrowserOptions::get_inplacenavigation() {
  return Bool(host_->doc_host_flags & kDocHostInPlaceNavigation);
}
