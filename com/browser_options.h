// The external object a page hosted in the control host reaches from its
// script: five switches of the host's document-host and context-menu flags.
#pragma once
#include <windows.h>
#include <cstdint>
#include "com/simple_dispatch.h"

class CComHost;

// DISPIDs 0-4: scrollable, contextmenu, flatscrollbars, threedborder,
// inplacenavigation (VT_BOOL). A put tells the control that its ambient
// properties changed. Its counts also count on the host.
class CBrowserOptions : public CSimpleDispatch {
 public:
  explicit CBrowserOptions(CComHost *host) : host_(host) {}

  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT CreateTypeInfo(ITypeInfo **out) override;
  // Drops the host's own reference, which does not count on the host.
  void ReleaseByHost() { CSimpleDispatch::Release(); }

  virtual void STDMETHODCALLTYPE put_scrollable(VARIANT_BOOL value);
  virtual VARIANT_BOOL STDMETHODCALLTYPE get_scrollable();
  virtual void STDMETHODCALLTYPE put_contextmenu(VARIANT_BOOL value);
  virtual VARIANT_BOOL STDMETHODCALLTYPE get_contextmenu();
  virtual void STDMETHODCALLTYPE put_flatscrollbars(VARIANT_BOOL value);
  virtual VARIANT_BOOL STDMETHODCALLTYPE get_flatscrollbars();
  virtual void STDMETHODCALLTYPE put_threedborder(VARIANT_BOOL value);
  virtual VARIANT_BOOL STDMETHODCALLTYPE get_threedborder();
  virtual void STDMETHODCALLTYPE put_inplacenavigation(VARIANT_BOOL value);
  virtual VARIANT_BOOL STDMETHODCALLTYPE get_inplacenavigation();

 private:
  // Sets or clears bits of the document-host flags, then tells the control.
  void SetDocHostBits(uint32_t bits, bool on);

  CComHost *host_;
};
