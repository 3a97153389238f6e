// The processor's ask boxes as the dispatchers call them: the list boxes,
// Pause and AskYesNo, the line and password boxes, the text box, Display,
// the About box and the clipped message box of Message and Terminate.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// A list to choose from: from_items 1 takes `source` as a list delimited by
// `delimiter` (one character, TAB when empty), 0 as a file name whose lines
// are listed. sorted 0/1; selection 2 one entry, 3 multiple, 4 extended;
// need_selection keeps OK disabled until something is chosen. The chosen
// entries, joined by the delimiter, go into the result; Cancel is 9999.
int AskListBox(BDS *bds, ExprCell *result, int from_items, const char *title, const char *source,
               const char *delimiter, int32_t sorted, int32_t selection, int32_t need_selection);
int AskListBoxW(BDS *bds, ExprCell *result, int from_items, const wchar_t *title, const wchar_t *source,
                const wchar_t *delimiter, int32_t sorted, int32_t selection, int32_t need_selection);

// A notice with OK and Cancel: 1; Cancel stores 9999.
int FnPause(BDS *bds, const char *title, const char *text);
int FnPauseW(BDS *bds, const wchar_t *title, const wchar_t *text);
// Yes 1, No 0; Cancel stores 9999.
int FnAskYesNo(BDS *bds, const char *title, const char *question);
int FnAskYesNoW(BDS *bds, const wchar_t *title, const wchar_t *question);

// One line typed by the user (password: masked, no default). format 0 ANSI,
// 1 wide, 2 and 3 the hexadecimal digits of its UTF-16LE bytes. Non-zero
// when answered; Cancel stores 9999.
int FnAskLine(BDS *bds, const char *title, const char *prompt, const char *default_text, ExprCell *result,
              int password, int32_t format);
int FnAskLineW(BDS *bds, const wchar_t *title, const wchar_t *prompt, const wchar_t *default_text,
               ExprCell *result, int password, int32_t format);
// The password box for the processor's own question (the code of an
// encrypted script): the typed text into answer (size bytes); 1 when
// answered, 0 on Cancel. No result cell and no error word: the caller
// reports a refusal its own way.
int AskPasswordText(BDS *bds, const char *title, const char *prompt, char *answer, int size);

// Several lines typed by the user (flags 1 no word wrap, 2 caret after the
// default text); the fifth argument is not read.
int FnAskTextBox(BDS *bds, const char *title, const char *prompt, const char *default_text, int32_t flags,
                 int32_t unused, ExprCell *result);
int FnAskTextBoxW(BDS *bds, const wchar_t *title, const wchar_t *prompt, const wchar_t *default_text,
                  int32_t flags, int32_t unused, ExprCell *result);

// Shows a text for a number of seconds (0 two, negative hidden, at most
// 3600); 1 when the user ended it by a key or a click, else 0.
int FnDisplay(BDS *bds, int32_t seconds, const char *title, const char *text);
int FnDisplayW(BDS *bds, int32_t seconds, const wchar_t *title, const wchar_t *text);

// The About box over `owner`: mode 0 closes by itself after 3.5 s, 3 and 10
// have an OK button; modes 0 and 3 keep text 1 and text 4 for later boxes. 1.
int DoDllAbout(BDS *bds, HWND owner, int mode, const char *text1, const char *text2, const char *text3,
               const char *text4);

// MessageBox with the text cut to its first 20000 characters and "..."; the
// box's answer, or IDCANCEL with 1588 when the cut copy cannot be had.
int MessageBoxClipped(BDS *bds, HWND owner, const char *text, const char *caption, UINT flags);
int MessageBoxClippedW(BDS *bds, HWND owner, const wchar_t *text, const wchar_t *caption, UINT flags);
