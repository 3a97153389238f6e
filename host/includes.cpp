// Include expansion. Until it is built, a script's text passes through
// unchanged.
#include "host/includes.h"
#include <cstring>

int ExpandIncludes(BDS *, HGLOBAL block, const char *, const char *, char *failed_name, int) {
  if (failed_name) failed_name[0] = 0;
  const char *text = static_cast<const char *>(GlobalLock(block));
  if (!text) return -1;
  int length = int(strlen(text));
  GlobalUnlock(block);
  return length > 0 ? length : 1;
}
