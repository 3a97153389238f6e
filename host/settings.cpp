// Registry side of the settings store.
#include "host/settings.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "Software\Quorvane\Settings\" + file name up to its first dot + "\" + section.
bool SettingKeyPath(const char *file, const char *section, char *out, size_t size) {
  char base[260];
  lstrcpynA(base, file ? file : "", sizeof base);
  if (char *dot = strchr(base, '.')) *dot = 0;
  int n = snprintf(out, size, "Software\\Quorvane\\Settings\\%s\\%s", base, section ? section : "");
  return n > 0 && size_t(n) < size && n <= 259;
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

int RegSettingReadStr(const char *section, const char *name, const char *def, char *buffer, int size,
                      const char *file) {
  if (!buffer || size <= 0) return 0;
  lstrcpynA(buffer, def ? def : "", size);
  char path[300];
  if (!SettingKeyPath(file, section, path, sizeof path)) return 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  // One byte is kept back so that a value stored without a terminator still
  // ends inside the buffer.
  DWORD bytes = DWORD(size - 1);
  LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    lstrcpynA(buffer, def ? def : "", size);
    return 0;
  }
  buffer[bytes < DWORD(size) ? bytes : DWORD(size - 1)] = 0;
  return 1;
}

int RegSettingReadInt(const char *section, const char *name, int def, const char *file) {
  char text[257], def_text[16];
  snprintf(def_text, sizeof def_text, "%d", def);
  RegSettingReadStr(section, name, def_text, text, sizeof text, file);
  return DecimalPrefix(text);
}
