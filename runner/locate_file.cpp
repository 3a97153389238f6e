// The runner's own file search, for its copy of the include expansion: the
// processor's LocateFile (lib/files) in small (current directory, PATH and the
// system's search order for a bare name; any other name made full and tested).
#include "lib/files/file_exist.h"
#include <cstring>

namespace {

bool HasFolderPart(const char *name) { return strpbrk(name, "\\/:") != nullptr; }

bool OnlyBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

}  // namespace

int LocateFile(BDS *, char *out, const char *name, int size, int open_test) {
  if (size < 1) return 0;
  out[0] = 0;
  if (!name || OnlyBlanks(name)) return 0;
  char found[MAX_PATH] = "";
  DWORD got = 0;
  if (!HasFolderPart(name)) got = SearchPathA(nullptr, name, nullptr, MAX_PATH, found, nullptr);
  if (!got || got >= MAX_PATH) {
    got = GetFullPathNameA(name, MAX_PATH, found, nullptr);
    if (!got || got >= MAX_PATH || GetFileAttributesA(found) == INVALID_FILE_ATTRIBUTES) return 0;
  }
  int answer = 1;
  if (open_test) {
    HANDLE file = CreateFileA(found, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    else if (GetLastError() == ERROR_SHARING_VIOLATION) answer = 2;
    else return 0;
  }
  lstrcpynA(out, found, size);
  return answer;
}
