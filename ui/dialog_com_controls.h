// The COMCONTROL controls of a Dialog() window: their control-host windows,
// the freezing of their events while the dialog procedure runs, the
// DialogObject requests, and the host properties that the colour and style
// requests change.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"
#include "ui/dialog_records.h"

// The create function of COMCONTROL: a control-host window named by the
// control's text; 1, or 0 with 3104 reported.
int CreateComControl(DialogInstance *dlg, int index, HWND dialog);

// Freezes (1) or releases (0) the events of every COMCONTROL of the dialog.
void FreezeDialogComEvents(const DialogInstance *dlg, int freeze);

// DialogObject requests 1-4 on control c (null for request 4, which names
// no control): binds or unbinds an event of the hosted control to the
// dialog's procedure, gives the control's object, or loads a picture. The
// arguments are checked by the caller; 1 when done, 0 with err.
int ComControlObjectRequest(BDS *bds, DialogInstance *dlg, HWND dialog, DialogControl *c, int request,
                            ValueCell *control_ref, ValueCell *fourth, ValueCell *fifth, ExprCell *result);

// The control's background colour becomes the host's ambient back colour.
void ComControlBackColorChanged(const DialogControl *c);
// After style flags (already in c->style) were set or cleared on a live
// COMCONTROL: flag 0x4000 goes to the host as its scripts-allowed flag, and
// a removal redraws the hosted control whole. 1 when flag 0x4000 changed.
int ComControlStyleChanged(const DialogControl *c, int set, uint32_t flags);
