// ShortcutDir: the shell's special folders by name, CSIDL number or
// known-folder GUID, from the first source that knows them.
#include "lib/system/special_folders.h"
#include <shlobj.h>
#include <rpc.h>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include <cstring>

namespace {

// Turns a folder name, a CSIDL number or a known-folder GUID into a path. FnShortcutDir asks three
// sources in turn and keeps the first success: the known-folder call for GUID text, the
// folder-path call for a CSIDL, and the registry value of the same name. The sources write to one
// shared buffer and answer 0 on failure, so a source that fails simply hands over to the next. The
// shell functions are looked up at run time through Library, which must outlive the pointers it
// gives out.
constexpr int kPathCapacity = 2050;
constexpr int kShellFolderValueMax = 260;
constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct FolderName {
  const char *name;
  int csidl;
  bool common;  // kept under HKEY_LOCAL_MACHINE
};

// The names serve twice: compared without regard to case they give the CSIDL, and ShellFoldersRead
// takes the same spelling as the name of a registry value.
const FolderName kFolderNames[] = {
    {"Desktop", 0x00, false},          {"Programs", 0x02, false},
    {"Personal", 0x05, false},         {"Favorites", 0x06, false},
    {"Startup", 0x07, false},          {"Recent", 0x08, false},
    {"SendTo", 0x09, false},           {"Start Menu", 0x0B, false},
    {"My Music", 0x0D, false},         {"My Video", 0x0E, false},
    {"NetHood", 0x13, false},          {"Fonts", 0x14, false},
    {"Templates", 0x15, false},        {"Common Start Menu", 0x16, true},
    {"Common Startup", 0x18, true},    {"Common Desktop", 0x19, true},
    {"AppData", 0x1A, false},          {"PrintHood", 0x1B, false},
    {"Local AppData", 0x1C, false},    {"Common Favorites", 0x1F, true},
    {"Cache", 0x20, false},            {"Cookies", 0x21, false},
    {"History", 0x22, false},          {"Common AppData", 0x23, true},
    {"My Pictures", 0x27, false},      {"Common Programs", 0x17, true},
    {"Common Templates", 0x2D, true},  {"Common Documents", 0x2E, true},
    {"Common Administrative Tools", 0x2F, true}, {"Administrative Tools", 0x30, false},
    {"CommonMusic", 0x35, true},       {"CommonPictures", 0x36, true},
    {"CommonVideo", 0x37, true},       {"CD Burning", 0x3B, false},
};

// The library is released on every path.
class Library {
 public:
  explicit Library(const char *name) : module_(LoadLibraryA(name)) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module handle twice.
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  template <class Fn>
  Fn Entry(const char *name) const {
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};

}  // namespace

int LookupShellFolderName(const char *name, bool *common) {
  *common = false;
  for (const FolderName &f : kFolderNames)
    if (!lstrcmpiA(f.name, name)) {
      *common = f.common;
      return f.csidl;
    }
  // Integer text is taken as the CSIDL itself, so "26" gives 0x1A as "AppData" does; common stays
  // false for it.
  if (IsIntString(name)) return StrToInt(name);
  return -1;
}

int GetKnownFolderPathDyn(BDS *bds, const char *name, char *out, int capacity) {
  using UuidFromString = RPC_STATUS(RPC_ENTRY *)(RPC_CSTR, UUID *);
  using KnownFolderPath = HRESULT(WINAPI *)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR *);
  Library rpc("Rpcrt4.dll"), shell("SHELL32.DLL");
  auto parse = rpc.Entry<UuidFromString>("UuidFromStringA");
  auto known = shell.Entry<KnownFolderPath>("SHGetKnownFolderPath");
  if (!parse || !known) return 0;
  char guid[kPathCapacity];
  // UuidFromStringA takes a GUID without braces, so both are cut off here. A plain name such as
  // "Desktop" then fails to parse and the answer is 0.
  lstrcpynA(guid, name[0] == '{' ? name + 1 : name, sizeof guid);
  size_t length = strlen(guid);
  if (length && guid[length - 1] == '}') guid[length - 1] = 0;
  UUID id;
  if (parse(reinterpret_cast<RPC_CSTR>(guid), &id) != RPC_S_OK) return 0;
  PWSTR path = nullptr;
  if (FAILED(known(id, 0, nullptr, &path)) || !path) return 0;
  // With the length -1 the count includes the terminator, so 0 means failure, as when the path
  // does not fit.
  int n = WideCharToMultiByte(bds->settings.code_page, 0, path, -1, out, capacity, nullptr, nullptr);
  CoTaskMemFree(path);
  return n > 0;
}

int GetFolderPathDyn(const char *name, char *out) {
  bool common;
  int csidl = LookupShellFolderName(name, &common);
  if (csidl < 0) return 0;
  using FolderPath = HRESULT(WINAPI *)(HWND, int, HANDLE, DWORD, LPSTR);
  Library shell("SHELL32.DLL");
  auto get = shell.Entry<FolderPath>("SHGetFolderPathA");
  // SHFOLDER.DLL is asked only when SHELL32.DLL lacks the function; a call that fails here is
  // final.
  if (get) return SUCCEEDED(get(nullptr, csidl, nullptr, 0, out)) ? 1 : 0;
  Library folder("SHFOLDER.DLL");
  get = folder.Entry<FolderPath>("SHGetFolderPathA");
  return get && SUCCEEDED(get(nullptr, csidl, nullptr, 0, out)) ? 1 : 0;
}

int ShellFoldersRead(const char *name, char *out) {
  bool common;
  // Only the choice of hive matters here: a name outside the table is still read, from
  // HKEY_CURRENT_USER.
  LookupShellFolderName(name, &common);
  HKEY key;
  if (RegOpenKeyExA(common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE, &key))
    return 0;
  // One byte more than the size passed, and zeroed, so a value stored without a terminator still
  // ends.
  char value[kShellFolderValueMax + 1] = "";
  DWORD size = kShellFolderValueMax, type = 0;
  LONG code = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(key);
  if (code != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
  lstrcpynA(out, value, MAX_PATH);
  return 1;
}

int FnShortcutDir(BDS *bds, ExprCell *result, const char *name, int32_t, int32_t backslash) {
  if (!name || !*name) {
    bds->error.err = kMsgShortcutDirNameNotSpecified;
    return 0;
  }
  char path[kPathCapacity] = "";
  bool found = (g_platform.vista_up && GetKnownFolderPathDyn(bds, name, path, kPathCapacity)) || GetFolderPathDyn(name, path) ||
               ShellFoldersRead(name, path);
  // A source that failed may have left text in the buffer.
  if (!found) path[0] = 0;
  size_t length = strlen(path);
  // Length 2048 is the last that takes a backslash: it goes to index 2048 and the terminator to
  // 2049, the end of the buffer.
  if (found && backslash && (!length || path[length - 1] != '\\') && length + 1 < sizeof path) {
    path[length++] = '\\';
    path[length] = 0;
  }
  return SetTextResult(bds, result, path, uint32_t(length));
}
