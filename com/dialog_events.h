// Binding the events of a dialog's COMCONTROL to the dialog procedure, and
// unbinding them: the event sink of the hosted control's object, made on the
// first binding.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"
#include "engine/exec/udf.h"

// The dialog procedure's event for an event of one of its COMCONTROLs.
constexpr int kComControlEvent = 14;

// How a bound event reaches the dialog procedure: the dialog engine's call of
// its procedure for `event` of the dialog window, the hook (with its data)
// setting the procedure's parameters and running its body. The dialog engine
// registers it before it binds an event, so that the COM layer calls the
// procedure without reaching up into the dialog engine.
using DialogProcedureCall = int (*)(BDS *bds, HWND dialog, int event, UdfCallback hook, void *hook_data);
void RegisterDialogProcedureCall(DialogProcedureCall call);
// Calls the registered dialog procedure; 0 when none is registered.
int CallRegisteredDialogProcedure(BDS *bds, HWND dialog, int event, UdfCallback hook, void *hook_data);

// Binds the event the cell names of the control in host window `control` to
// `procedure`, the dialog's procedure; its events reach it (through the
// registered call) as event 14 of
// `dialog`, for control_ref (the control as the script named it), with
// event_number as the event object's identifier. 1 when bound; 0 with err
// (3820, 1513, 1752, the object-handle and binding errors), or 0 without
// one when `control` is no window.
int DialogControlEventAdd(BDS *bds, HWND dialog, HWND control, const ValueCell *control_ref, ValueCell *event,
                          const char *procedure, int32_t event_number);
// Unbinds that event; 1 when a binding was removed; 0 with err (3820, 1513,
// 1753), or 0 without one when `control` is no window.
int DialogControlEventRemove(BDS *bds, HWND control, ValueCell *event);
