// The settings store: the settings folder, TAMBRELL.INI and the registry values.
#include "engine/core/settings.h"
#include <shlobj.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

typedef HRESULT(WINAPI *GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);

// The application-data folder through SHGetFolderPathA, looked up afresh in
// SHELL32 and, on systems whose shell lacks it, in SHFOLDER. False when
// neither has it, it fails or it gives an empty path.
bool AppDataFolder(char *out) {
  out[0] = 0;
  static const char *const kLibraries[] = {"SHELL32.DLL", "SHFOLDER.DLL"};
  for (const char *library : kLibraries) {
    HMODULE module = LoadLibraryA(library);
    if (!module) continue;
    auto get = reinterpret_cast<GetFolderPathFn>(
        reinterpret_cast<void *>(GetProcAddress(module, "SHGetFolderPathA")));
    bool ok = get && SUCCEEDED(get(nullptr, CSIDL_APPDATA, nullptr, 0, out)) && out[0];
    FreeLibrary(module);
    if (get) return ok;
  }
  return false;
}

// Appends text to path (of kSettingsPathMax bytes); false when it would not fit.
bool Append(char *path, const char *text) {
  size_t used = strlen(path), add = strlen(text);
  if (used + add >= size_t(kSettingsPathMax)) return false;
  memcpy(path + used, text, add + 1);
  return true;
}

bool EndsWithBackslash(const char *path) {
  size_t n = strlen(path);
  return n && path[n - 1] == '\\';
}

// Makes every missing level of a folder path; true when the folder exists.
bool MakeFolderPath(const char *folder) {
  char path[kSettingsPathMax];
  lstrcpynA(path, folder, sizeof path);
  size_t n = strlen(path);
  while (n > 3 && path[n - 1] == '\\') path[--n] = 0;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Each backslash after the root ends one level; make them in order.
  for (char *p = path + 1; *p; ++p) {
    if (*p != '\\' || p[-1] == ':' || p[-1] == '\\') continue;
    *p = 0;
    CreateDirectoryA(path, nullptr);
    *p = '\\';
  }
  CreateDirectoryA(path, nullptr);
  attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The full name of TAMBRELL.INI, its folder made first.
bool SettingsIniPath(char *path) {
  if (!GetSettingsDir(path, kSettingsPathMax, 1) || !MakeFolderPath(path)) return false;
  return Append(path, kSettingsIni);
}

// "Software\Quorvane\Settings\" + file name up to its first dot + "\" + section.
bool SettingKeyPath(const char *file, const char *section, char *out, size_t size) {
  char base[kSettingsPathMax];
  lstrcpynA(base, file ? file : "", sizeof base);
  if (char *dot = strchr(base, '.')) *dot = 0;
  int n = snprintf(out, size, "Software\\Quorvane\\Settings\\%s\\%s", base, section ? section : "");
  return n > 0 && size_t(n) < size && n < kSettingsPathMax;
}

// Optional blanks, a sign and decimal digits; the rest is ignored.
int DecimalPrefix(const char *s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + uint32_t(*s++ - '0');
  return int(negative ? 0u - v : v);
}

}  // namespace

int GetSettingsDir(char *buffer, int size, int trailing_backslash) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  char path[kSettingsPathMax] = "";
  if (!AppDataFolder(path)) {
    UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n == 0 || n >= sizeof path) return 0;
  }
  if (!EndsWithBackslash(path) && !Append(path, "\\")) return 0;
  if (!Append(path, "Brevant\\Settings")) return 0;
  if (trailing_backslash && !Append(path, "\\")) return 0;
  if (int(strlen(path)) >= size) return 0;
  strcpy(buffer, path);
  return 1;
}

int SettingsIniRead(BDS *, const char *section, const char *key, const char *def, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  char path[kSettingsPathMax];
  if (!SettingsIniPath(path)) {
    lstrcpynA(buffer, def ? def : "", size);
    return 0;
  }
  return int(GetPrivateProfileStringA(section, key, def ? def : "", buffer, DWORD(size), path));
}

int SettingsIniWrite(BDS *, const char *section, const char *key, const char *value) {
  char path[kSettingsPathMax];
  if (!SettingsIniPath(path)) return 0;
  return WritePrivateProfileStringA(section, key, value, path) ? 1 : 0;
}

int RegSettingReadStr(const char *section, const char *name, const char *def, char *buffer, int size,
                      const char *file) {
  if (!buffer || size <= 0) return 0;
  lstrcpynA(buffer, def ? def : "", size);
  char path[300];
  if (!SettingKeyPath(file, section, path, sizeof path)) return 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  // The whole value is read and then cut to the buffer: a value that does
  // not fit exists all the same, and a value stored without a terminator
  // still ends inside the buffer.
  DWORD bytes = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &bytes);
  std::string value(bytes + 1, '\0');
  if (rc == ERROR_SUCCESS)
    rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value[0]), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 0;
  value.resize(bytes < value.size() ? bytes : value.size());
  lstrcpynA(buffer, value.c_str(), size);
  return 1;
}

int RegSettingReadInt(const char *section, const char *name, int def, const char *file) {
  char text[257], def_text[16];
  snprintf(def_text, sizeof def_text, "%d", def);
  RegSettingReadStr(section, name, def_text, text, sizeof text, file);
  return DecimalPrefix(text);
}

int RegSettingWriteStr(const char *section, const char *name, const char *text, const char *file) {
  char path[300];
  if (!SettingKeyPath(file, section, path, sizeof path)) return 0;
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  LONG rc = text ? RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(strlen(text) + 1))
                 : RegDeleteValueA(key, name);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}
