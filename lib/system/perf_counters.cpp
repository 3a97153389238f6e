// Names of performance counters, read from the English counter list.
#include "lib/system/system_services.h"
#include <cstring>
#include <vector>

int LookupPerfCounterIndex(const char *name, char *out, int size) {
  if (size > 0) out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\\009\\",
                    0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  DWORD type = 0, bytes = 0;
  int found = 0;
  if (RegQueryValueExA(key, "Counter", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && bytes) {
    std::vector<char> list(bytes + 2, 0);
    if (RegQueryValueExA(key, "Counter", nullptr, &type, reinterpret_cast<BYTE *>(list.data()), &bytes) ==
        ERROR_SUCCESS) {
      // Pairs of index text and name, each zero-terminated. An index that
      // fills the whole output, or a name of 256 characters or more, ends
      // the search.
      constexpr size_t kNameRoom = 256;
      const char *p = list.data(), *end = list.data() + bytes;
      while (p < end && *p) {
        const char *index = p;
        p += strlen(p) + 1;
        if (p >= end || strlen(index) >= size_t(size)) break;
        const char *counter = p;
        p += strlen(p) + 1;
        if (strlen(counter) >= kNameRoom) break;
        if (strcmp(counter, name) == 0) {
          lstrcpynA(out, index, size);
          found = 1;
          break;
        }
      }
    }
  }
  RegCloseKey(key);
  return found;
}
