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

// The private messages of the dialog window: the script functions' requests
// (a DialogRequest in wParam; DialogProcOptions sends the option in wParam
// and the value cell in lParam), the push buttons' ping, which they answer
// with WM_DLGPING itself, and the deferred close the window posts itself.
enum : UINT {
  WM_DLGPROCOPTIONS = 7025,   // DialogOptionsRequest
  WM_DLGCONTROLSTATE = 7026,  // StateRequest; lParam the state record
  WM_DLGCONTROLSET = 7027,    // SetRequest; the answer is the script's result
  WM_DLGCONTROLGET = 7028,    // GetRequest; lParam the result cell
  WM_DLGPING = 7029,
  WM_DLGCLOSE = 7030,
  WM_DLGOBJECT = 7031         // ObjectRequest; lParam the object record
};

// The options of DialogProcOptions. Options 0 to 22 are the event words
// (option n switches event n on or off; word 1 holds the timer's interval,
// 14 is no option); the others act on the dialog. Each answers the value
// it replaces; -1 only asks for it.
enum DialogOption : int {
  kOptionTimer = 1,
  kOptionLastEvent = 22,
  kOptionDisable = 1000,        // 0 enables the dialog, 2 also shows the wait cursor
  kOptionBackground = 1001,     // "DEFAULT", a colour description or a bitmap file
  kOptionFrame = 1002,          // the frame kind: system menu, minimise and maximise boxes
  kOptionTitle = 1003,
  kOptionControlName = 1004,    // the name of the control with a number
  kOptionControlNumber = 1005,  // the number of a named control
  kOptionControlWindow = 1006,  // the window of a named control
  kOptionClientSize = 1007      // "width height" in dialog units
};

// The requests of DialogControlGet and DialogControlSet: one number reads
// (Get) and changes (Set) one property; the ones only one of them serves
// say so.
enum ControlRequest : int {
  kRequestCheck = 1,             // a CHECKBOX's check mark; a REPORTVIEW row's
  kRequestRadio = 2,             // whether a RADIOBUTTON is the checked one of its group
  kRequestEditText = 3,
  kRequestTitle = 4,             // the window text; a MENUITEM's caption
  kRequestItems = 5,             // a list's items, a FILELISTBOX's mask, a REPORTVIEW's rows
  kRequestSelection = 6,
  kRequestDate = 7,              // a CALENDAR's
  kRequestSpinner = 8,           // a SPINNER's position
  kRequestTabStops = 9,          // Set: a MULTILINEBOX's
  kRequestFirstVisible = 10,     // the item or line scrolled to the top
  kRequestBackColor = 11,
  kRequestPicture = 12,
  kRequestTextColor = 13,
  kRequestAddItem = 14,          // Set
  kRequestRemoveItem = 15,       // Set
  kRequestGroupChecked = 16,     // Get: the checked RADIOBUTTON of the group
  kRequestPlacement = 17,        // the rectangle in dialog units
  kRequestMenuItemNames = 18,    // Get: the menu items under the control
  kRequestWindow = 19,           // Get
  kRequestColumnHeaders = 20,    // a REPORTVIEW's, and up to 27
  kRequestColumnWidths = 21,
  kRequestAddColumn = 22,        // Set
  kRequestRemoveColumn = 23,     // Set
  kRequestFindRows = 24,         // Get: the rows whose first column is one of the texts
  kRequestEditVeto = 25,         // the flag that refuses a label edit
  kRequestCheckedRows = 26,      // Get
  kRequestColumnAlignments = 27
};

// The requests of DialogControlState.
enum ControlStateRequest : int {
  kStateSetFocus = 1,
  kStateStyle = 2,        // the control's style flags
  kStateAddStyle = 3,
  kStateRemoveStyle = 4,
  kStateFocused = 5,      // the control that has the focus
  kStatePointerTo = 6     // the mouse pointer to the control's centre
};

// The requests of DialogObject: 1 to 3 on a COMCONTROL; 4 names no control.
enum ControlObjectRequest : int {
  kObjectEventAdd = 1,      // binds an event of the hosted control to the procedure
  kObjectEventRemove = 2,
  kObjectControl = 3,       // the hosted control's automation object
  kObjectPicture = 4        // a picture object loaded from a file
};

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
