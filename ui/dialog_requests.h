// The requests a script sends an open Dialog() window: DialogProcOptions,
// DialogControlGet, DialogControlSet, DialogControlState and DialogObject,
// and their handlers in the dialog window.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"
#include "ui/dialog_records.h"

// The request record the script functions send with the message.
struct DialogRequest {
  uint32_t size;          // always 20
  uint32_t position;      // the control argument's position (2)
  ValueCell *control;
  int32_t request;
  ValueCell *value;
};
static_assert(sizeof(DialogRequest) == 20, "DialogRequest is 20 bytes");

int FnDialogProcOptions(BDS *bds, ExprCell *result, int32_t dialog, int32_t option, ValueCell value);
int FnDialogControlGet(BDS *bds, ExprCell *result, int32_t dialog, ExprCell *control, int32_t request,
                       ExprCell *value);
int FnDialogControlSet(BDS *bds, int32_t dialog, ExprCell *control, int32_t request, ExprCell *value);
int FnDialogControlState(BDS *bds, ExprCell *result, int32_t dialog, ExprCell *control, int32_t request,
                         const char *value);
int FnDialogObject(BDS *bds, ExprCell *result, int32_t dialog, ExprCell *control, int32_t request, ExprCell *a,
                   ExprCell *b);

// The window's handlers.
LRESULT DialogOptionsRequest(BDS *bds, DialogInstance *dlg, HWND dialog, int option, ValueCell *value);
LRESULT DialogControlRequest(BDS *bds, DialogInstance *dlg, HWND dialog, UINT message, WPARAM wp, LPARAM lp);
