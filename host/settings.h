// The settings store: TAMBRELL.INI in the settings folder and registry values
// under HKEY_LOCAL_MACHINE Software\Quorvane\Settings\<file>\<section>.
#pragma once
#include <windows.h>

// Copies the default into buffer, then reads the registry value over it;
// 1 when the value was read, 0 when the key or value is missing.
int RegSettingReadStr(const char *section, const char *name, const char *def, char *buffer, int size,
                      const char *file);
// The registry setting as a decimal number, or the default.
int RegSettingReadInt(const char *section, const char *name, int def, const char *file);
