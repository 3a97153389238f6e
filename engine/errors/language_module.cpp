// Finding the language module and reading its message texts.
#include "engine/errors/language_module.h"
#include "engine/core/process_state.h"
#include "engine/core/settings.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

LanguageModule g_language_ansi;
LanguageModule g_language_wide;

namespace {

constexpr int kLanguageSize = 20;  // a language name holds at most 19 characters

bool FileExists(const char *path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file by a bare name: the current folder, each folder of PATH, then the
// system's own search order.
bool SearchBareName(const char *name, char *out) {
  char path[MAX_PATH];
  DWORD n = GetFullPathNameA(name, sizeof path, path, nullptr);
  if (n && n < sizeof path && FileExists(path)) return lstrcpynA(out, path, MAX_PATH), true;
  char dirs[4096];
  n = GetEnvironmentVariableA("PATH", dirs, sizeof dirs);
  if (n && n < sizeof dirs) {
    for (char *dir = strtok(dirs, ";"); dir; dir = strtok(nullptr, ";")) {
      size_t len = strlen(dir);
      if (!len) continue;
      int made = snprintf(path, sizeof path, "%s%s%s", dir, dir[len - 1] == '\\' ? "" : "\\", name);
      if (made > 0 && made < int(sizeof path) && FileExists(path)) return lstrcpynA(out, path, MAX_PATH), true;
    }
  }
  n = SearchPathA(nullptr, name, nullptr, sizeof path, path, nullptr);
  if (n && n < sizeof path && FileExists(path)) return lstrcpynA(out, path, MAX_PATH), true;
  return false;
}

// A file by a name with a folder: its full name when it exists.
bool FindNamedFile(const char *name, char *out) {
  if (!strpbrk(name, "\\/:")) return SearchBareName(name, out);
  char path[MAX_PATH];
  DWORD n = GetFullPathNameA(name, sizeof path, path, nullptr);
  if (!n || n >= sizeof path || !FileExists(path)) return false;
  lstrcpynA(out, path, MAX_PATH);
  return true;
}

// The language named in TAMBRELL.INI, else the system's ("enu" by default).
void ReadLanguage(BDS *bds, char *language) {
  SettingsIniRead(bds, kSettingsMain, kSettingLanguage, "XXX", language, kLanguageSize);
  if (!strcmp(language, "XXX")) GetProfileStringA("INTL", "sLanguage", "enu", language, kLanguageSize);
}

// A language is a plain name: one that could lead out of the processor's
// folder is not taken.
bool IsPlainName(const char *language) {
  return language[0] && !strpbrk(language, "\\/:") && strcmp(language, ".") && strcmp(language, "..");
}

bool ModuleBesideProcessor(const char *language, char *out) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(ModuleInstance(), path, sizeof path);
  if (!n || n >= sizeof path) return false;
  char *slash = strrchr(path, '\\');
  if (!slash) return false;
  slash[1] = 0;
  char name[MAX_PATH];
  int made = snprintf(name, sizeof name, "%sVESTORIN.%s", path, language);
  return made > 0 && made < int(sizeof name) && FindNamedFile(name, out);
}

}  // namespace

const char *LanguageModuleFile(BDS *bds, LanguageModule *lang, bool refresh) {
  if (lang->looked_up && !refresh) return lang->file;
  lang->looked_up = true;
  lang->file[0] = 0;
  char language[kLanguageSize];
  ReadLanguage(bds, language);
  if (!(IsPlainName(language) && ModuleBesideProcessor(language, lang->file)) &&
      !FindNamedFile("VESTORIN", lang->file))
    lang->file[0] = 0;
  return lang->file;
}

bool LanguageModuleText(const char *file, int number, char *buffer, int size) {
  if (!file || !file[0] || number < 100 || size <= 0) return false;
  char key[16];
  snprintf(key, sizeof key, "X%d", number);
  GetPrivateProfileStringA("MAIN", key, "XXX", buffer, DWORD(size), file);
  if (!strcmp(buffer, "XXX")) {
    buffer[0] = 0;
    return false;
  }
  return true;
}
