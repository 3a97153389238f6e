// ErrorEvent: a script raises an error of its own, with a severity, a code
// of 7000 to 7999 and a text.
#pragma once
#include "engine/core/bds.h"


// ErrorEvent(severity, code, text): severity -1 minor, -2 moderate, -3
// severe raises 1668, 2669 or 3670 with the code in inner_err and the text
// in err_text. The engine then passes it over (ErrorMode @OFF, minor) or
// hands it to an armed error handler; otherwise it is shown here, and the
// error becomes kRunUserError, with force_continue set when the user chose to go on.
// Answers 1 (the dispatcher's result); the error is left in err.
int FnErrorEvent(BDS *bds, int32_t severity, int32_t code, const char *text);
