// The script error box: shows (or, in quiet mode, logs) a script error, with
// its extended information, its traceback and the help link's web page.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "engine/exec/script_lines.h"

enum ErrorSeverity { SEVERITY_MODERATE = 0, SEVERITY_MINOR = 1, SEVERITY_SEVERE = 13 };

// Answers 1 to go on (err cleared) or 0 to end the run. owner 0 means
// hwnd_owner; text_number 100 or more replaces err_line with that message.
int ShowScriptError(BDS *bds, HWND owner, int text_number, int err, int severity);

// Shows the box of an error whose err_msg and err_line are already set
// ("ERRORMSG" with OK alone when ok_only, else "ERRORMSGB"), or in quiet
// mode logs them. Answers the box's end code: 1 Continue or OK, 2 Exit (and
// the log's Cancel), 140 the web page, -1 when the box could not be shown.
INT_PTR ShowPreparedErrorBox(BDS *bds, HWND owner, bool ok_only);

// Where the error of the run lies (final_offset in final_buffer): the line
// number, 0 when not known; line holds the file, the text and the marker kind.
int ErrorLineInfo(BDS *bds, ScriptLine *line);

extern "C" {
// Dialog procedures of the error box ("ERRORMSGB" with Continue and Exit,
// "ERRORMSG" with OK) and of its traceback ("STACKINFO"). The BDS comes as
// the creation parameter.
INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK StackInfoProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
}

// Control ids of the error box and the traceback.
enum ErrorBoxControl {
  IDC_ERR_HEADING = 100,     // "Error:"
  IDC_ERR_SCRIPT = 101,      // script_path
  IDC_ERR_MESSAGE = 102,     // err_msg: "NNNN:  text"
  IDC_ERR_WHERE = 110,       // "On line N of F"
  IDC_ERR_WHERE2 = 111,      // "In F" / "In Routine "name""
  IDC_ERR_LINE = 120,        // err_line (multi-line edit)
  IDC_ERR_ABOUT = 130,       // host_about_title and the version
  IDC_ERR_MORE_INFO = 131,   // "&More Error Info"
  IDC_ERR_TRACEBACK = 132,   // "&Traceback"
  IDC_ERR_WEB_PAGE = 140,    // "Tech Support &Web Page"; also the box's answer
  IDC_STACK_LIST = 101,      // the traceback's rows
};
