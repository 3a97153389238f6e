// The REPORTVIEW control: a list view in report view whose rows travel
// between the script and the dialog as arrays (one row per array row, one
// column per array column), with headers, widths, alignments, sorting,
// selection and check marks, and the row paths its events carry.
#pragma once
#include <windows.h>
#include <string>
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"
#include "ui/dialog_records.h"

// The create function of the type.
int CreateReportView(DialogInstance *dlg, int index, HWND dialog);
// Whether the control is a list view in report view (the requests need it).
bool ReportViewUsable(const DialogControl *c);
// DialogControlGet and DialogControlSet requests on a REPORTVIEW: 1 when the
// request was served (result or answer filled), 0 with the error reported
// (a value's conversion error names value_name, the variable it came from,
// when it is given); -1 for a request the type does not take.
int ReportViewGetRequest(BDS *bds, DialogInstance *dlg, DialogControl *c, int request, ValueCell *value,
                         ExprCell *result);
int ReportViewSetRequest(BDS *bds, DialogInstance *dlg, DialogControl *c, int request, ValueCell *value,
                         const char *value_name, int *answer);
// Gives the list the control's background and text colours (the window
// colours for none).
void ReportViewApplyColors(const DialogControl *c);
// Stores the selected rows into the control's variable.
int ReportViewStoreToVar(BDS *bds, DialogInstance *dlg, DialogControl *c);
// The list's notifications as dialog events 18-22.
LRESULT ReportViewNotify(DialogInstance *dlg, HWND dialog, int index, NMHDR *header);
// The row path of a row: its first column written once more for every row
// before it with the same first column, TAB-separated.
std::wstring ReportViewRowText(HWND list, int row);
// The row a path names, or -1.
int ReportViewFollowPath(HWND list, const std::wstring &path);
