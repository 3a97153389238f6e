// The error box's web-page button: finding a web browser and opening the
// help link in it.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// 1 when a web browser is available: buffer holds its program, or stays
// empty when internet shortcut files open by themselves; 0 when none.
int GetBrowserCommand(BDS *bds, char *buffer, int size);

// Opens a web page; 1 when it was opened. Only http: and https: addresses
// are opened: anything else (a file, a program, a command) answers 0.
int OpenUrl(BDS *bds, const char *browser, const char *address);

// Whether an address is one OpenUrl opens.
bool IsWebAddress(const char *address);
