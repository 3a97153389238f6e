// The dialog procedure of a Dialog() window: a user-defined function of five
// parameters that the window calls for the events the script asked for, and
// whose answer decides the event's default action and the dialog's end.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "engine/exec/udf.h"
#include "ui/dialog_records.h"

// Events of the dialog procedure.
enum DialogEvent : int {
  EV_INIT = 0, EV_TIMER = 1, EV_BUTTON = 2, EV_RADIO = 3, EV_CHECKBOX = 4, EV_EDIT = 5, EV_FILE_SELECT = 6,
  EV_ITEM_SELECT = 7, EV_DROPLIST = 8, EV_CALENDAR = 9, EV_SPINNER = 10, EV_CLOSE = 11, EV_FILE_DOUBLE = 12,
  EV_ITEM_DOUBLE = 13, EV_COM = 14, EV_MENU = 15, EV_MENU_OPEN = 16, EV_RESIZE = 17,
  // A REPORTVIEW's: a row became selected, a row double-clicked, a row's
  // check box changed, a label edit ended, a column header clicked.
  EV_ROW_SELECT = 18, EV_ROW_DOUBLE = 19, EV_ROW_CHECK = 20, EV_LABEL_EDIT = 21, EV_COLUMN_CLICK = 22
};

// The procedure's special answers: -1 runs the event's default action, -2
// keeps the dialog open; 0 ends the dialog without a result, any other
// answer ends it with that answer.
enum : int { kProcedureAnswerDefault = -1, kProcedureAnswerKeep = -2 };

// What the caller does after the call.
enum DialogCallAnswer : int {
  CALL_CLOSED = 0,   // the dialog was closed (or is being closed)
  CALL_DEFAULT = 1,  // run the event's default action
  CALL_KEEP = 2      // keep the dialog open: skip a closing default action
};

// Calls the dialog procedure for event with the control index (-1: the
// dialog) and the event's data (null: 0). Without an instance it is the
// dialog window's. A hook (with its data) sets the procedure's parameters
// and runs its body itself (the events of COMCONTROLs).
int CallDialogProcedure(BDS *bds, DialogInstance *dlg, HWND dialog, int event, int index, const ValueCell *data,
                        UdfCallback hook = nullptr, void *hook_data = nullptr);
// Whether event n is asked for (event 0 always is).
inline bool DialogEventOn(const DialogInstance *dlg, int event) {
  return event == EV_INIT || (event > 0 && event < kDialogEvents && dlg->option_words[event] != 0);
}
// Saves the window's top-left corner in dialog units for the next dialog.
void SaveDialogPosition(BDS *bds, HWND dialog);
// Enables or disables the dialog window, keeping the callback state.
void DialogEnableWindow(BDS *bds, HWND dialog, bool enable);
