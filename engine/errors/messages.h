// Message texts (the string table, overridden by a language module) and the
// box-or-log output that quiet mode turns into the error log.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// The web page behind the error box's help button: an entry the string table
// may lack, and then the box has no such button.
constexpr int kMsgErrorHelpLink = 61;

extern "C" {
// Loads message `number` into buffer (size bytes); answers its length, 0 when
// there is none. "~" becomes a line break and "|" a TAB. module null means
// the processor's own string table. Numbers from 100 on are taken from the
// language module when it has them. Number 0 looks the language module up
// again (it is otherwise looked up once per process) and answers 0.
int LoadMyString(BDS *bds, HMODULE module, int number, char *buffer, int size);
// The wide twin: the text loaded as ANSI and converted with the script code
// page. It remembers its own language module.
int LoadMyStringW(BDS *bds, HMODULE module, int number, wchar_t *buffer, int size);
}

// Shows a message box, or in quiet mode records it in msg_buf and appends it
// to the error log; answers the box's result, or 2 (Cancel) in quiet mode.
int ShowOrLogMessage(BDS *bds, HWND owner, const char *text, const char *caption, UINT style);

// Appends one entry to the quiet-mode error log (skipped when the file cannot
// be opened).
void AppendErrorLog(BDS *bds, const char *caption, const char *text);
