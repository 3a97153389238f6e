// Binding the events of a dialog's COMCONTROL to the dialog procedure, and
// unbinding them: the event sink of the hosted control's object, made on the
// first binding.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"

// Binds the event the cell names of the control in host window `control` to
// `procedure`, the dialog's procedure; its events reach it as event 14 of
// `dialog`, for control_ref (the control as the script named it), with
// event_number as the event object's identifier. 1 when bound; 0 with err
// (3820, 1513, 1752, the object-handle and binding errors), or 0 without
// one when `control` is no window.
int DialogControlEventAdd(BDS *bds, HWND dialog, HWND control, const ValueCell *control_ref, ValueCell *event,
                          const char *procedure, int32_t event_number);
// Unbinds that event; 1 when a binding was removed; 0 with err (3820, 1513,
// 1753), or 0 without one when `control` is no window.
int DialogControlEventRemove(BDS *bds, HWND control, ValueCell *event);
