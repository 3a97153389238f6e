// Calling the dialog procedure and acting on its answer.
#include "ui/dialog_callbacks.h"
#include <cstring>
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/udf.h"
#include "lib/system/foreground.h"
#include "lib/system/system_services.h"
#include "ui/dialog_com_controls.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_requests.h"
#include "ui/dialog_services.h"

// Runs the dialog procedure for an event and turns its answer into what happens to the window.
// CallDialogProcedure builds a cell naming the control, marks the call in dlg->call_count and
// dialog_callback_state, calls the function, and undoes both marks before it acts on the answer. A
// closing answer goes through DialogStoreResults, SaveDialogPosition and CloseAfterEvent in that
// order, because the first two read the live window.
void SaveDialogPosition(BDS *bds, HWND dialog) {
  RECT r;
  if (!GetWindowRect(dialog, &r)) return;
  bds->settings.dialog_pos_x = PixelsToDialogUnitsX(r.left);
  bds->settings.dialog_pos_y = PixelsToDialogUnitsY(r.top);
}

// Only a non-zero callback state is touched, so bit 2 means something just during a call: the
// state 3 becomes 1 on disabling and 3 again on enabling.
void DialogEnableWindow(BDS *bds, HWND dialog, bool enable) {
  if (enable) {
    ForceForegroundW(bds, dialog, 1);
    if (bds->lib.dialog_callback_state) bds->lib.dialog_callback_state |= 2;
  } else {
    ForceForeground(bds, bds->host.hwnd_owner, 0);
    if (bds->lib.dialog_callback_state) bds->lib.dialog_callback_state &= ~2;
  }
  EnableWindow(dialog, enable ? TRUE : FALSE);
}

namespace {

void CloseAfterEvent(HWND dialog, int event) {
  // During EV_INIT the window is left alone; the caller learns from CALL_CLOSED that the dialog is
  // over.
  if (event == EV_INIT) return;
  // The control's own notification finishes before the window goes.
  if (event == EV_EDIT || event == EV_DROPLIST || event == EV_COM || event == 22)
    PostMessageW(dialog, WM_DLGCLOSE, 0, 0);
  else
    DestroyWindow(dialog);
}

}  // namespace

int CallDialogProcedure(BDS *bds, DialogInstance *dlg, HWND dialog, int event, int index, const ValueCell *data,
                        UdfCallback hook, void *hook_data) {
  if (!dlg) dlg = DialogFromWindow(dialog);
  if (!dlg) return CALL_KEEP;
  // An event raised while the procedure is already running does not call it a second time.
  if (dlg->call_count) return CALL_KEEP;
  if (!dlg->procedure[0]) return CALL_DEFAULT;
  ValueCell control{};
  if (dlg->version == kDialogFormat61) {
    control.flags = VAL_INT;
    control.integer = index >= 0 && index < dlg->control_count ? dlg->controls[index]->number : 0;
  } else {
    const char *name = index >= 0 && index < dlg->control_count ? dlg->controls[index]->name : "";
    control.text = HeapStringCopy(bds, name, uint32_t(strlen(name)));
    if (!control.text) {
      DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr);
      return CALL_CLOSED;
    }
    control.flags = VAL_STRING;
  }
  ++dlg->call_count;
  // Kept on the stack and put back afterwards, so a dialog opened from another dialog's procedure
  // leaves the outer state intact.
  int32_t saved_state = bds->lib.dialog_callback_state;
  bds->lib.dialog_callback_state = 3;
  // The controls' own events wait while the procedure runs.
  if (dlg->has_com_controls) FreezeDialogComEvents(dlg, 1);
  int answer = CallUserFunctionByName(bds, dialog, dlg->procedure, event, &control, data, hook, hook_data);
  if (dlg->has_com_controls) FreezeDialogComEvents(dlg, 0);
  if (dlg->disabled) {
    DialogEnableWindow(bds, dialog, true);
    dlg->disabled = 0;
  }
  bds->lib.dialog_callback_state = saved_state;
  --dlg->call_count;
  if (control.flags & VAL_STRING) ClearValueCell(bds, &control, 0, CELL_RAW);
  if (answer == kProcedureAnswerKeep) return CALL_KEEP;
  if (answer == kProcedureAnswerDefault) return CALL_DEFAULT;
  // An error inside the procedure ends the dialog as well: nothing is stored.
  if (answer == 0 || bds->error.err) {
    bds->lib.dialog_result = 0;
    CloseAfterEvent(dialog, event);
    return CALL_CLOSED;
  }
  bds->lib.dialog_result = answer;
  // A 0 from the store leaves the window open, with its position unsaved.
  if (!DialogStoreResults(dlg, bds, dialog)) return CALL_DEFAULT;
  SaveDialogPosition(bds, dialog);
  CloseAfterEvent(dialog, event);
  return CALL_CLOSED;
}
