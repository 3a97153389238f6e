// The desktop wallpaper through the shell's Active Desktop object.
#pragma once
#include "engine/core/bds.h"

// Sets the wallpaper file and its style (1 tiled, 2 stretched, any other
// centred) and applies the change. 1 when it was applied, else 0 (then the
// caller writes the desktop settings itself); stores no error. COM is
// initialised for the call alone.
int SetActiveDesktopWallpaper(BDS *bds, const char *file, int style);
