// The script error box: shows (or, in quiet mode, logs) a script error.
#pragma once
#include <windows.h>
#include "engine/bds.h"

enum ErrorSeverity { SEVERITY_MODERATE = 0, SEVERITY_MINOR = 1, SEVERITY_SEVERE = 13 };

// Answers 1 to go on (err cleared) or 0 to end the run. owner 0 means
// hwnd_owner; text_number 100 or more replaces err_line with that message.
int ShowScriptError(BDS *bds, HWND owner, int text_number, int err, int severity);
