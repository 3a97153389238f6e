// Extended error information in one moveable block of the instance.
#include "engine/errors/error_info.h"
#include "engine/errors/messages.h"
#include "engine/core/settings.h"
#include <cstdio>
#include <cstring>

namespace {
// Between two texts: a blank line, a rule of 40 minus signs and a line that
// holds a non-breaking space.
const char kSeparator[] = "\n\n----------------------------------------\n\xA0\n";
}

// Keeps the block a terminated string of at most 1024 characters. A new block is zeroed, so strlen
// finds 0 and no separator goes in; later texts go behind one. Text that doesn't fit is cut, and
// the answer is still 1.
extern "C" int StoreErrorInfo(BDS *bds, const char *text) {
  if (!text) return 0;
  bool fresh = !bds->error.err_info_mem;
  if (fresh) {
    bds->error.err_info_mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kErrorInfoSize);
    if (!bds->error.err_info_mem) return 0;
  }
  auto *info = static_cast<char *>(GlobalLock(bds->error.err_info_mem));
  if (!info) return 0;
  size_t used = strlen(info);
  if (!fresh) {
    // One byte is kept back for the terminator. With 1000 characters used, room is 24: the
    // separator gives 24 of its 45 characters, and the text itself then has room for none.
    size_t room = kErrorInfoSize - 1 - used;
    size_t n = strlen(kSeparator) < room ? strlen(kSeparator) : room;
    memcpy(info + used, kSeparator, n);
    used += n;
  }
  size_t room = kErrorInfoSize - 1 - used;
  size_t n = strlen(text) < room ? strlen(text) : room;
  memcpy(info + used, text, n);
  info[used + n] = 0;
  GlobalUnlock(bds->error.err_info_mem);
  return 1;
}

extern "C" int StoreErrorInfoW(BDS *bds, const wchar_t *text) {
  if (!text) return 0;
  // The block keeps 1024 characters: converting more would be cut anyway,
  // and 1024 characters fit in twice as many bytes.
  int length = int(wcsnlen(text, kErrorInfoSize - 1));
  char ansi[2 * kErrorInfoSize];
  // An explicit length means the result comes back unterminated, so one byte is held back for the
  // zero written next. An empty text converts to 0 bytes and is stored as "".
  int n = WideCharToMultiByte(CP_ACP, 0, text, length, ansi, sizeof ansi - 1, nullptr, nullptr);
  ansi[n > 0 ? n : 0] = 0;
  return StoreErrorInfo(bds, ansi);
}

int StoreErrorMessageInfo(BDS *bds, int number) {
  char text[kScratchSlot];
  if (!LoadMyString(bds, nullptr, number, text, sizeof text)) return 0;
  return StoreErrorInfo(bds, text);
}

const char *ErrorInfoText(BDS *bds, char *buffer, int size) {
  buffer[0] = 0;
  if (!bds->error.err_info_mem) return buffer;
  if (auto *info = static_cast<const char *>(GlobalLock(bds->error.err_info_mem))) {
    lstrcpynA(buffer, info, size);
    GlobalUnlock(bds->error.err_info_mem);
  }
  return buffer;
}

// Clearing the handle is what makes StoreErrorInfo allocate again and leave out the leading
// separator; a stale handle would be locked after its memory was gone.
void FreeErrorInfo(BDS *bds) {
  if (!bds->error.err_info_mem) return;
  GlobalFree(bds->error.err_info_mem);
  bds->error.err_info_mem = nullptr;
}

// Number 5 with name "CopyFile" is recorded as "5 (CopyFile)". Both texts are cut at 299
// characters, and a failure to add the extended information does not show in the answer.
int SaveLastError(BDS *bds, long number, const char *name, int add) {
  if (!name) name = "";
  char record[300];
  snprintf(record, sizeof record, "%ld (%s)", number, name);
  int written = SettingsIniWrite(bds, kSettingsLastErrorSection, kSettingLastError, record);
  if (add) {
    char info[300];
    snprintf(info, sizeof info, "%s error:\n\n    %ld", name, number);
    StoreErrorInfo(bds, info);
  }
  return written;
}
