// The system's parameters and resources: WinParmGet/WinParmSet's twenty
// settings, SysParamInfo's pass-through of the SPI_ actions with their
// structures as text lists, the memory figures, the Windows folders and
// random numbers.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// SystemParametersInfo (ANSI): 1, or 0 with 1193.
int CallSystemParametersInfo(BDS *bds, UINT action, UINT ui_param, void *pv_param, UINT win_ini);

// WinParmGet (set 0) and WinParmSet (set 1): the text of the value before any change.
int FnWinParm(BDS *bds, ExprCell *result, int32_t request, const char *value, int32_t win_ini, int set);
// SysParamInfo: with_value when the value and the ini-update flag were given.
int FnSysParamInfo(BDS *bds, ExprCell *result, int32_t action, const char *value, int32_t win_ini, int with_value);
int FnWinResources(BDS *bds, ExprCell *result, int32_t request, int32_t format);
int FnDirWindows(BDS *bds, ExprCell *result, int32_t request);
int FnDirWindowsW(BDS *bds, ExprCell *result, int32_t request);
int FnRandom(BDS *bds, int32_t maximum);
