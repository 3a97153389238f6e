// The folders a bare DLL name is looked for in; see load_folders.h.
#include "host/load_folders.h"
#include <windows.h>
#include <cstring>

bool FileIsThere(const char *path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FolderOf(const char *path) {
  const char *cut = nullptr;
  // CharNextA steps over whole double-byte characters, so a trail byte equal to a backslash is not
  // mistaken for a separator.
  for (const char *p = path; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/') cut = p;
  return cut ? std::string(path, size_t(cut - path) + 1) : std::string();
}

bool FindInLoadFolders(BDS *bds, const char *name, std::string *path) {
  std::string base = name;
  if (!strrchr(name, '.')) base += ".dll";
  char folder[MAX_PATH];
  std::string folders[3];
  folders[0] = FolderOf(bds->run.script_path);
  if (GetModuleFileNameA(bds->host.host_module, folder, MAX_PATH)) folders[1] = FolderOf(folder);
  UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, with no path in the buffer; this folder then
  // stays empty.
  if (n && n < MAX_PATH) folders[2] = std::string(folder) + "\\";
  for (const std::string &f : folders) {
    // An empty folder would leave the bare name alone, and Windows would look for that in the
    // current folder.
    if (f.empty()) continue;
    std::string candidate = f + base;
    if (FileIsThere(candidate.c_str())) {
      *path = candidate;
      return true;
    }
  }
  return false;
}
