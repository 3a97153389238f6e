// A hive file for the registry tests: a key saved into the temporary folder.
#pragma once
#include <windows.h>
#include <string>
#include "lib/system/trust.h"

// Saves the key into the temporary folder's file name (made anew) with the
// backup privilege held for the save; the file's path, "" when it failed.
inline std::wstring SaveHiveFile(BDS *bds, HKEY key, const wchar_t *name) {
  wchar_t file[MAX_PATH];
  GetTempPathW(MAX_PATH, file);
  wcscat(file, name);
  DeleteFileW(file);
  PrivilegeScope backup(bds, "SeBackupPrivilege");
  return RegSaveKeyW(key, file, nullptr) == ERROR_SUCCESS ? file : L"";
}
