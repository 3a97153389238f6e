// The Dialog() engine's bridges to the control host; see dialog_bridges.h.
#include "com/dialog_bridges.h"
#include "com/control_host.h"
#include "com/result_var.h"
#include "com/com_adapter.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"

namespace {

// Reaches a hosted control from its window handle in two ways: registered messages sent through
// SendInWidth, and the host object itself, found with CComHost::FromWindow. The functions that
// yield a script value write the result cell only once the picture or control is in hand, and
// return 0 otherwise. Where they set an error code of their own, one already in bds->error.err is
// kept.
LRESULT SendInWidth(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  return IsWindowUnicode(window) ? SendMessageW(window, msg, wparam, lparam)
                                 : SendMessageA(window, msg, wparam, lparam);
}

}  // namespace

void RegisterZylComWinClass(int wide) {
  RegisterHostMessages(wide != 0);
  RegisterModuleClass(wide != 0, "ZylComWin", CS_GLOBALCLASS | CS_DBLCLKS, &ComHostWindowProc,
                      static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

int FreezeControlEvents(HWND window, int freeze) {
  // A message number of zero would be WM_NULL, so nothing is sent then.
  if (!IsWindow(window) || !HostFreezeEventsMessage()) return 0;
  SendInWidth(window, HostFreezeEventsMessage(), WPARAM(freeze), 0);
  return 0;
}

HRESULT HostGetControl(HWND window, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // *out is already null here, so a caller that ignores the E_FAIL still sees no stale pointer.
  if (!IsWindow(window) || !HostGetControlMessage()) return E_FAIL;
  *out = reinterpret_cast<IDispatch *>(SendInWidth(window, HostGetControlMessage(), 0, 0));
  return *out ? S_OK : E_FAIL;
}

int DialogControlLoadPicture(BDS *bds, ValueCell *path, ExprCell *result) {
  if (!path || !CellToUnicode(bds, path) || !(path->flags & VAL_UNICODE)) {
    if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedUnicode;
    return 0;
  }
  const wchar_t *wide = path->wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, path->wide)) : L"";
  CComObjectAg *record = nullptr;
  if (!TheComAdapter().EnsureOleInit(bds) || !CComHost::LoadPicture(bds, wide, &record)) return 0;
  // The old value is cleared only after the load succeeded; on failure the caller's cell stays as
  // it was.
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  result->v.flags = VAL_INT | VAL_VARIANT | VAL_COMOBJ;
  V_VT(&result->v.variant) = VT_BYREF;
  V_BYREF(&result->v.variant) = record;
  // The integer holds just the low 32 bits of the pointer: a record at 0x120003040 gives
  // 0x20003040. The full pointer is in the variant.
  result->v.integer = int32_t(reinterpret_cast<uintptr_t>(record));
  result->var_index = VAR_INDEX_NONE;
  result->var_segment = -1;
  result->source_cell = 0;
  return 1;
}

int DialogControlObject(BDS *bds, HWND window, ExprCell *result) {
  CResultVar value(bds);
  IDispatch *dispatch = nullptr;
  if (FAILED(HostGetControl(window, &dispatch))) {
    if (!bds->error.err) bds->error.err = kMsgOleObjectNULLObjectHandle;
    return 0;
  }
  V_VT(&value.variant()) = VT_DISPATCH;
  V_DISPATCH(&value.variant()) = dispatch;
  value.v().flags = VAL_VARIANT;
  // The reference that came with dispatch now belongs to value, which is why no path below
  // releases it directly.
  value.owns_variant = true;
  value.SetNoHome();
  if (!value.WrapDispatch()) {
    if (!bds->error.err) bds->error.err = kMsgOleObjectNULLObjectHandle;
    value.Clear();
    return 0;
  }
  DetachResult(value, result);
  return 1;
}

int SetControlAmbientColor(HWND window, COLORREF colour, int fore) {
  CComHost *host = CComHost::FromWindow(window);
  if (!host) return 0;
  if (fore) {
    // The colour is stored before the notification, because a control commonly answers it by
    // reading the ambient property back at once.
    host->fore_colour = colour;
    host->AmbientChanged(DISPID_AMBIENT_FORECOLOR);
  } else {
    host->SetGivenBackColour(colour);
    host->AmbientChanged(DISPID_AMBIENT_BACKCOLOR);
  }
  return 1;
}

int SetControlScriptsAllowed(HWND window, int allowed) {
  CComHost *host = CComHost::FromWindow(window);
  if (!host) return 0;
  // Only the flag bit changes; unlike the colours, the control is not notified.
  if (allowed) host->flags |= kHostScriptsAllowed;
  else host->flags &= ~uint32_t(kHostScriptsAllowed);
  return 1;
}
