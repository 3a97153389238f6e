// Platform and memory probes: the platform code and the version fields and
// system text behind WinMetrics, WinVersion and WinSysInfo, whether memory
// named by a script or an extender may be touched, the WOW64 file-system
// redirection switch, the 64-bit test of a window's process and the
// process's elevation level.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Platform codes of GetPlatformCode.
enum PlatformCode { PLATFORM_OTHER = 0, PLATFORM_WIN32S = 3, PLATFORM_NT = 4, PLATFORM_9X = 5 };
int GetPlatformCode();

// 0 when every byte of the range may be read (or written), 1 when not. Both
// ask the memory manager about the pages and touch nothing, so a guard page
// keeps its guard; a range of 0 bytes is always usable.
int CheckReadPtr(const void *address, uint32_t size);
int CheckWritePtr(void *address, uint32_t size);

// request "Disable" (any case) switches the calling thread's file-system
// redirection off and answers the value that reverts it; "Revert" hands that
// value back and answers the system's non-zero success. -1 off 64-bit
// Windows, for any other request and on any failure.
intptr_t Wow64FsRedirection(BDS *bds, const char *request, intptr_t old_value);

// 1 when on 64-bit Windows the process that owns the window is a 64-bit
// process; 0 otherwise (also when it cannot be asked).
int IsWindowProcess64Bit(HWND window);

// WinSysInfo: computer name, processor architecture, page size, active
// processor mask, processors, processor type, allocation granularity,
// processor level and revision, TAB-separated, as the result text.
int FnWinSysInfo(BDS *bds, ExprCell *result);
// WinVersion 6 to 9: service-pack major, minor, suite mask, product type as
// the integer result; the empty text when the system gives no extended
// version record.
int WinVersionField(BDS *bds, ExprCell *result, int request);

// UacElevationLevel: 0 before NT 6, 1 a standard user or elevation off,
// 2 elevated, 3 an administrator not elevated.
int FnUacElevationLevel();
