// The controls of a Dialog() window: their creation from the definitions
// and the bound variables, their window styles and default colours, the list
// fillers, finding a control, and storing every control's state into its
// variable when the dialog closes with a result.
#pragma once
#include <windows.h>
#include <string>
#include "engine/core/bds.h"
#include "ui/dialog_records.h"

// The control of a window the engine subclassed (its instance in
// GWLP_USERDATA, its index in its id), or null. holder: the subclassed
// window when it is a part of w (a combo box's edit field), whose id is w's.
DialogControl *SubclassedControl(HWND w, HWND holder = nullptr);
// The instance of a window the engine subclassed, or null.
DialogInstance *SubclassedDialog(HWND w);
// Reports that a control's window could not be made (its text as the
// detail); none.
HWND ReportControlCreationFailed(BDS *bds, const DialogControl *c);
// The create function of a type (MENUBAR and MENUITEM: none).
ControlCreateFn ControlCreateFunction(int type);
// Turns the flags the type honours into window styles.
int ControlApplyStyleFlags(int type, uint32_t flags, DWORD *style);
// The type's default text colour (the dialog's when it has one) and background.
int ControlDefaultTextColor(const DialogInstance *dlg, DialogControl *c);
int ControlDefaultBackground(DialogControl *c);
// Sets or clears style flags on a live control; 1 when something changed.
int ControlSetStyleState(HWND dialog, DialogInstance *dlg, DialogControl *c, int set, uint32_t flags);

// Items between TABs into an ITEMBOX or DROPLISTBOX; 0 for other types.
int FillListFromTabList(HWND list, int type, const std::wstring &items);
// Selects the TAB-separated items in an ITEMBOX or FILELISTBOX; non-zero
// when something was selected (or the text was empty).
int SelectListItems(HWND list, int type, const std::wstring &items);
// Every item of a list, TAB-separated; the selected ones.
std::wstring ListItemsText(HWND list, int type);
std::wstring ListSelectionText(BDS *bds, HWND list, bool *failed);

// The FILELISTBOX's part of closing with a result: its variable gets the
// chosen (or typed) file; 1 when the dialog may close, 0 when it stays open
// (a typed mask was listed, a directory entered, no file chosen).
int FileListBoxUpdate(BDS *bds, HWND dialog, int list_id, DialogInstance *dlg, DialogControl *c);
// The FILELISTBOX with its companion edit box and directory text.
struct FileListPair;
void MakeFileListPair(DialogInstance *dlg, HWND dialog, int index, FileListPair *pair);
// Stores every control's state into its variable: 1, or 0 when the dialog
// must stay open.
int DialogStoreResults(DialogInstance *dlg, BDS *bds, HWND dialog);
// The control a request's reference names (6.1 a number, 6.2 a name), or
// null with the error reported.
DialogControl *DialogFindControl(BDS *bds, DialogInstance *dlg, ValueCell *reference, int position, int *index);
// The id (100 + index) of the control owning window; control_count + 100 for none.
int DialogControlIdFromWindow(DialogInstance *dlg, HWND dialog, HWND window);
// The control's rectangle in the dialog's client area.
void DialogControlRect(HWND dialog, const DialogControl *c, RECT *out);
// Centres the window on the screen, on the dialog-unit grid.
void CenterDialogWindow(HWND window, const RECT &rect);
// Puts the initial selection of an edit box by its style flags.
void EditBoxApplySelection(const DialogControl *c);
// The CALENDAR's date as YmdHms text; empty when it gives none.
std::string CalendarDateText(BDS *bds, HWND calendar);
