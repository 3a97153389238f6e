// Helpers every box of the processor shares: the button names that the
// script set for the next box, and centring on the screen.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Sets the texts of buttons 1 and 2: the script's button names when set and
// not empty, else "&Ok" and "&Cancel". The names are used by one box only.
void ApplyButtonNames(BDS *bds, HWND dialog);
void ApplyButtonNamesW(BDS *bds, HWND dialog);

// Moves a window to the middle of the screen, keeping its size, unpainted.
void CenterWindow(HWND window);
