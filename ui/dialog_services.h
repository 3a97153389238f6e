// Services the Dialog() engine shares: the error reporter, reading script
// variables as dialog texts, copying texts, making control windows, and the
// modal loop with the pump used when a dialog window could not be made.
#pragma once
#include <windows.h>
#include <string>
#include "engine/core/bds.h"
#include "lib/values/code_pages.h"
#include "ui/dialog_records.h"

// Sets err to number and records the summary "N (DLGNAME=`VALUE`)" as
// "LastError" of "Dialog Template" in the settings file; with a name or a
// value the message text and the detail go to the extended error
// information. name and value may be null.
void DialogReportError(BDS *bds, int number, const char *name, const char *value);

// The text of the variable dialog name + suffix; false when it does not
// exist (or has no text form).
bool GetDialogVarText(BDS *bds, const char *suffix, std::string *out);
bool GetDialogVarTextW(BDS *bds, const char *suffix, std::wstring *out);
// The leading integer of that text (0 when it has none), -9999 when missing.
int GetDialogVarNumber(BDS *bds, const char *suffix);

// The text of a variable ("name" or "name[i,j]") as UTF-16; false when there
// is no such variable or no text form. Arrays without subscript give "<array>".
bool GetVarTextW(BDS *bds, const char *name, std::wstring *out);
// Whether the variable exists and holds a value.
bool DialogVarExists(BDS *bds, const char *name);
// Sets a variable to a UTF-16 string, an integer; 1 or 0 with err.
int SetDialogVarText(BDS *bds, const char *name, const wchar_t *text);
int SetDialogVarInt(BDS *bds, const char *name, int32_t value);

// A new UTF-16 copy (script code page for ANSI) and its capacity in
// characters with the terminator; null for a null text.
wchar_t *DupControlText(BDS *bds, const char *text, uint32_t *capacity);
wchar_t *DupControlTextW(const wchar_t *text, uint32_t *capacity);

// The text of a value cell (string, UTF-16 string, integer or float) as
// UTF-16; false for another kind.
bool CellTextW(BDS *bds, const ValueCell *cell, std::wstring *out);
// A window's whole text.
std::wstring WindowTextOf(HWND window);
// Blanks and TABs off one end, in place.
void TrimLeadingBlanks(std::string *text);
void TrimTrailingBlanks(std::string *text);

// A control's child window: its class, id 100 + index, the module instance.
HWND CreateControlWindow(DWORD ex_style, int type, const wchar_t *caption, DWORD style, int x, int y, int w, int h,
                         HWND parent, int index);
// WM_SETFONT with the control's font, or DEFAULT_GUI_FONT.
void SetControlFont(HWND window, const DialogControl *c);
// Replaces the window's procedure, keeping the old one in the control and
// the instance in GWL_USERDATA.
void SubclassControl(DialogInstance *dlg, DialogControl *c, HWND window, WNDPROC proc);

// 1 when it disabled an owner that is itself a Dialog() window.
int DisableParentDialog(BDS *bds);
// Runs the modal loop until the dialog window is gone or the run is stopped.
void RunDialogMessageLoop(BDS *bds, DialogInstance *dlg, HWND dialog);
// Drains the queue after a failed window creation.
void PumpDialogMessages(BDS *bds);

// Moves the pointer to the centre of a rectangle in screen coordinates, as
// the user's own input (an absolute move, as the mouse functions make it).
void MovePointerToCentre(const RECT &screen_rect);

