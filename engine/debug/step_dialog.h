// Single-step debugging: after every executed line the "DEBUG" dialog shows
// the line, what it did and any error, and the next line; the user goes on
// one line (Next), runs on without stepping (Run), looks at a variable, or
// cancels the script.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Shows the dialog for the step before next_line: 1 to go on, 0 when the
// user cancelled (err 9999).
int ShowDebugDialog(BDS *bds, const char *next_line);
// The last step of a run: the dialog with ";;;END OF JOB;;;" as the next line.
void ShowEndOfJob(BDS *bds, char *buffer, int size);

// Control ids of "DEBUG".
enum DebugControl {
  IDC_DBG_NEXT = 1,
  IDC_DBG_CANCEL = 2,
  IDC_DBG_RUN = 3,
  IDC_DBG_SHOW_VAR = 4,
  IDC_DBG_LINE = 10,      // the line just executed
  IDC_DBG_RECORD = 11,    // what it did
  IDC_DBG_ERROR = 12,     // its error
  IDC_DBG_NEXT_LINE = 13,
  IDC_DBG_WATCH = 14,     // a variable's name, then its value
  IDC_DBG_LABEL = 201,
};

extern "C" INT_PTR CALLBACK DebugProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
