// What the engine calls in the system and window library: foreground
// forcing, input blocking, system sounds, DDE shutdown, the registry key
// table, performance counter names and the media notification window.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// Brings a window forward with the activation (which 1) or dialog (which 0)
// method: below 0 nothing, 0 SetForegroundWindow, 1..5 stronger methods.
void ForceForeground(BDS *bds, HWND window, int which);

// flag 1 lifts an input block, 0 blocks; answers the value that restores the
// previous state, or -1 where BlockInput is not available.
int SetInputBlocking(BDS *bds, int flag);

// Plays a named system sound (nothing in quiet mode, answer 0). Mode 99
// plays asynchronously, silently when the sound is unknown, and leaves the
// error word alone.
int PlaySoundEvent(BDS *bds, const char *name, int mode);

// Ends every DDE conversation and uninitialises DDEML.
void DdeShutdown(BDS *bds);

// Releases the table of open registry keys.
void RegKeyTableFree(BDS *bds);

// Index text of a performance counter by its English name; 1 found, 0 not.
int LookupPerfCounterIndex(const char *name, char *out, int size);

extern "C" LRESULT CALLBACK MyMMNotifyProc(HWND, UINT, WPARAM, LPARAM);
