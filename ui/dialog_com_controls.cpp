// The COMCONTROL controls of a Dialog() window.
#include "ui/dialog_com_controls.h"
#include "com/control_host.h"
#include "com/dialog_bridges.h"
#include "com/dialog_events.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/values/code_pages.h"
#include "ui/dialog_callbacks.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_requests.h"
#include "ui/dialog_services.h"

namespace {

// Creates the control-host windows of COMCONTROLs and passes freezing, object requests, colours
// and style changes on to the COM layer. Events travel the other way: an event bound by
// ComControlObjectRequest comes back through CallProcedureForComEvent into CallDialogProcedure.
// That function in turn freezes the hosted controls while the procedure runs, guided by
// has_com_controls.
static_assert(EV_COM == kComControlEvent, "a COMCONTROL's event is the procedure's event 14");

// The COM layer's way to the dialog procedure for the events bound below.
int CallProcedureForComEvent(BDS *bds, HWND dialog, int event, UdfCallback hook, void *hook_data) {
  // No instance is passed, so it is found from the window; index -1 makes the procedure see an
  // empty control name, or number 0 in format 6.1.
  return CallDialogProcedure(bds, nullptr, dialog, event, -1, nullptr, hook, hook_data);
}

}  // namespace

int CreateComControl(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  RegisterZylComWinClass(int(dlg->wide));
  // Settled before the parameters are filled, since the host receives the colour at creation.
  if (c->back_color == COLORREF(-1)) ControlDefaultBackground(c);
  // The variable field's free text is the control's runtime licence key.
  ComHostCreateParams params{};
  params.size = sizeof params;
  params.bds = bds;
  params.licence_key = c->text_ansi;
  params.font = c->font;
  params.back_colour = c->back_color;
  params.unicode = dlg->wide;
  params.scripts_allowed = c->style & CS_SCRIPTS_ALLOWED;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
  if (!c->in_group) style |= WS_GROUP;
  ControlApplyStyleFlags(c->type, c->style, &style);
  HWND w = CreateWindowExW(0, kControlClassTable[CT_COMCONTROL].window_class, c->text ? c->text : L"", style, c->x,
                           c->y, c->width, c->height, dialog, reinterpret_cast<HMENU>(intptr_t(index + kControlIdBase)),
                           ModuleInstance(), &params);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  c->hwnd = w;
  // Set only once a window exists; without it CallDialogProcedure skips freezing.
  dlg->has_com_controls = true;
  return 1;
}

void FreezeDialogComEvents(const DialogInstance *dlg, int freeze) {
  for (int i = 0; i < dlg->control_count; ++i) {
    const DialogControl *c = dlg->controls[i];
    if (c->type == CT_COMCONTROL && c->hwnd) FreezeControlEvents(c->hwnd, freeze);
  }
}

int ComControlObjectRequest(BDS *bds, DialogInstance *dlg, HWND dialog, DialogControl *c, int request,
                            ValueCell *control_ref, ValueCell *fourth, ValueCell *fifth, ExprCell *result) {
  switch (request) {
    case kObjectEventAdd: {
      // Registered before the binding, so the COM layer knows whom to call when the first event
      // arrives.
      RegisterDialogProcedureCall(&CallProcedureForComEvent);
      int answer = DialogControlEventAdd(bds, dialog, c->hwnd, control_ref, fourth, dlg->procedure, fifth->integer);
      if (bds->error.err) return 0;
      SetIntResult(result, answer);
      return 1;
    }
    case kObjectEventRemove: {
      int answer = DialogControlEventRemove(bds, c->hwnd, fourth);
      if (bds->error.err) return 0;
      SetIntResult(result, answer);
      return 1;
    }
    case kObjectControl:
      return DialogControlObject(bds, c->hwnd, result);
    default:
      // Request 4 ends up here with c null, so this branch must not touch the control.
      return DialogControlLoadPicture(bds, fourth, result);
  }
}

void ComControlBackColorChanged(const DialogControl *c) {
  if (c->type == CT_COMCONTROL && c->hwnd) SetControlAmbientColor(c->hwnd, c->back_color, 0);
}

int ComControlStyleChanged(const DialogControl *c, int set, uint32_t flags) {
  // Other control types and controls without a window report no change, which lets
  // ControlSetStyleState call this for every type that reaches its end.
  if (c->type != CT_COMCONTROL || !c->hwnd) return 0;
  if (flags & CS_SCRIPTS_ALLOWED) SetControlScriptsAllowed(c->hwnd, set);
  if (!set) RedrawWindow(c->hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return (flags & CS_SCRIPTS_ALLOWED) ? 1 : 0;
}
