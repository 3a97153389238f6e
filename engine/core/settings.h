// The settings store: TAMBRELL.INI in the per-user settings folder, and
// registry values under HKEY_LOCAL_MACHINE Software\Quorvane\Settings\<file>\<section>.
// Nothing is kept between calls: every call builds its path or key, does one
// platform call and closes what it opened. Failures show only in the result.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"

// The settings file, and the settings the processor itself keeps in it.
constexpr const char *kSettingsIni = "TAMBRELL.INI";
constexpr const char *kSettingsMain = "MAIN";                // "Language"; registry "Sounds", "PrettyDialogs"
constexpr const char *kSettingLanguage = "Language";         // at most 19 characters, "XXX" when unset
constexpr const char *kSettingsErrorReporting = "Error Reporting";  // "3052": an uninitialised variable
constexpr const char *kSettingsLastErrorSection = "KTRVA08J";  // "LastError": "%ld (%s)"
constexpr const char *kSettingLastError = "LastError";
constexpr const char *kSettingsDialogTemplate = "Dialog Template";  // "LastError" of the dialog engine
constexpr const char *kSettingsComSection = "COM & CLR Sub-system";  // "Function", "ErrorCode", "ErrorDesc"
constexpr const char *kSettingSounds = "Sounds";
constexpr const char *kSettingPrettyDialogs = "PrettyDialogs";

constexpr int kSettingsPathMax = 260;  // paths and key paths hold at most 259 characters

// Writes the settings folder (the user's application-data folder, else the
// Windows folder, then "Brevant\Settings") into buffer, with a trailing
// backslash when asked; 1 done, 0 when it does not fit or no folder is known.
int GetSettingsDir(char *buffer, int size, int trailing_backslash);

// Reads TAMBRELL.INI (the settings folder is made first). Answers the length
// of the text in buffer, the default's when the key is missing; 0 with the
// default in buffer when the folder cannot be made.
int SettingsIniRead(BDS *bds, const char *section, const char *key, const char *def, char *buffer, int size);
// Writes (value null: deletes) a key of TAMBRELL.INI; 1 done, 0 failed.
int SettingsIniWrite(BDS *bds, const char *section, const char *key, const char *value);

// Copies the default into buffer, then reads the registry value over it;
// 1 when the value was read, 0 when the key or value is missing.
int RegSettingReadStr(const char *section, const char *name, const char *def, char *buffer, int size,
                      const char *file);
// The registry setting as a decimal number, or the default.
int RegSettingReadInt(const char *section, const char *name, int def, const char *file);
// Writes text as REG_SZ (the key is made when missing), or deletes the value
// when text is null; 1 done, 0 failed (also: no such value to delete).
int RegSettingWriteStr(const char *section, const char *name, const char *text, const char *file);
