// The own message loop of the old dialog windows (DialogBox and the old
// Dialog() formats), with the small icon of the close box they share.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Serves messages until the dialog's WM_DESTROY posts its quit message.
// false when the run was stopped meanwhile (the cancel flag): the window is
// then destroyed and its quit message taken away.
bool RunDialogLoop(BDS *bds, HWND dialog);

// The host program's icon "MYICON", when it has one, as the small icon.
void SetCloseBoxIcon(HWND dialog);

// After a window refused its creation: its quit message, posted on the way
// out, is taken away so that the next loop does not end at once.
void DropQuitMessage();
