// Built-ins of the dispatchers: the settings files (IniRead, IniWrite,
// IniDelete and their private-file forms), ANSI throughout.
#include "lib/system/inline_ini.h"
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"

namespace {

constexpr DWORD kReadSize = 65535;
constexpr char kWholeSection[] = "692837";  // the value of @wholesection
// A top-level window that does not answer the change notice within this
// time is passed over, so that a hung program cannot stop the script.
constexpr UINT kNoticeTimeoutMs = 5000;

inline const char *Or(const char *text) { return text ? text : ""; }
inline bool Empty(const char *text) { return !text || !text[0]; }

// The [386Enh] Device= keywords belong to the system; private-file access
// to them is refused.
bool Is386EnhDevice(const char *section, const char *key) {
  return !lstrcmpiA(Or(section), "386ENH") && !lstrcmpiA(Or(key), "DEVICE");
}

// Tells the top-level windows that a section of the system's settings file
// changed.
void BroadcastChange(const char *section) {
  size_t size = strlen(section) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  char *copy = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (copy) {
    memcpy(copy, section, size);
    DWORD_PTR answer;
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(copy),
                        SMTO_ABORTIFHUNG, kNoticeTimeoutMs, &answer);
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
}

}  // namespace

int BuiltinIniRead(BDS *bds, ExprCell *result, const char *section, const char *key, const char *fallback,
                   const char *file) {
  if (file && Is386EnhDevice(section, key)) {
    bds->error.err = kMsgIniPrivateFunctionsIllegalAccess386EnhDevice;
    return 0;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kReadSize);
  char *buffer = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (!buffer) {
    if (block) GlobalFree(block);
    bds->error.err = kMsgUnableAllocateLockMemory;
    return 0;
  }
  DWORD length = file ? GetPrivateProfileStringA(Or(section), Or(key), Or(fallback), buffer, kReadSize, file)
                      : GetProfileStringA(Or(section), Or(key), Or(fallback), buffer, kReadSize);
  int stored = SetTextResult(bds, result, buffer, length);
  GlobalUnlock(block);
  GlobalFree(block);
  return stored;
}

int BuiltinIniWrite(BDS *bds, const char *section, const char *key, const char *value, const char *file) {
  if (Empty(section) && Empty(key) && Empty(value)) {
    // Nothing to write: the cached file goes to disk.
    if (file) WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
    else WriteProfileStringA(nullptr, nullptr, nullptr);
    return 1;
  }
  if (file) {
    if (Is386EnhDevice(section, key)) {
      bds->error.err = kMsgIniPrivateFunctionsIllegalAccess386EnhDevice;
      return 0;
    }
    WritePrivateProfileStringA(Or(section), Or(key), Or(value), file);
    return 1;
  }
  WriteProfileStringA(Or(section), Or(key), Or(value));
  BroadcastChange(Or(section));
  return 1;
}

int BuiltinIniDelete(BDS *, const char *section, const char *key, const char *file) {
  const char *name = key && !strcmp(key, kWholeSection) ? nullptr : Or(key);
  if (file) WritePrivateProfileStringA(Or(section), name, nullptr, file);
  else WriteProfileStringA(Or(section), name, nullptr);
  return 0;
}
