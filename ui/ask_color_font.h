// AskColor and AskFont: the system's colour and font dialogs, which remember
// the user's custom colours, or last font and its colour, under the
// registry key the script names.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// AskColor(default colour, key name, format): "#RRGGBB" (format 0) or
// "R|G|B" (format 1); 9999 when the user cancels.
int FnAskColor(BDS *bds, ExprCell *result, const char *default_color, const char *key, int32_t format);
// AskFont(type, flags, key name, format): the font description, the point
// size in tenths, the colour "#RRGGBB" and the font type bits, TAB-joined.
int FnAskFont(BDS *bds, ExprCell *result, int32_t type, int32_t flags, const char *key, int32_t format);

// The hook of both dialogs: greys the system menu's Close at WM_INITDIALOG
// and leaves every message to the dialog.
UINT_PTR CALLBACK AskColorFontHook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
