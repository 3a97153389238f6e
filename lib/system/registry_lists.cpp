// Registry lists and key facts: the value names and subkey names of a key,
// its last write time, and a program's registration under App Paths.
#include "lib/system/registry.h"
#include "lib/system/registry_api.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/values/code_pages.h"
#include <cstdio>
#include <string>

namespace {

// Gathers the names below a key into tab-separated text, formats a key's last write time, and
// writes a program's App Paths entry. The value and time functions can first open a subkey in a
// chosen view, while the subkey functions read the given handle directly. Names are collected in a
// string and stored in the result cell in one step. Registering a program first resolves it to a
// full path, from which both the key name and the stored value are taken.
constexpr DWORD kEnumNameMax = kRegNameCapacity;
constexpr int kAppPathKeyMax = 320;
constexpr char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

int Fail(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// Sets key to the one to read: the caller's handle when subkey is blank, otherwise a key opened
// here and owned by opened. The caller must therefore keep opened alive while it uses key, and its
// own handle is not closed. With a blank subkey, view is not examined.
template <class Ch>
int OpenSubkey(BDS *bds, int32_t handle, const Ch *subkey, int32_t view, OpenedKey &opened, HKEY *key) {
  *key = KeyOf(handle);
  if (!subkey || !*subkey) return 1;
  REGSAM flags = 0;
  uint32_t kind = RegKeyTableLookup(bds, uint32_t(handle));
  int ok;
  if constexpr (sizeof(Ch) == 1) ok = CheckRegView(bds, view, subkey, kind, &flags);
  else ok = CheckRegViewW(bds, view, subkey, kind, &flags);
  if (!ok) return 0;
  // KEY_QUERY_VALUE is enough both for enumerating values and for reading the write time.
  if (RegApi<Ch>::Open(KeyOf(handle), subkey, KEY_QUERY_VALUE | flags, opened.Out()) != ERROR_SUCCESS)
    return Fail(bds, kMsgREGFunctionsUnableOpenSpecifiedSubkey);
  *key = opened.get();
  return 1;
}

// Passes the length along, so the text is not measured again, and picks the ANSI or wide result by
// character type.
template <class Ch>
int StoreText(BDS *bds, ExprCell *result, const std::basic_string<Ch> &text) {
  if constexpr (sizeof(Ch) == 1) return SetTextResult(bds, result, text.data(), uint32_t(text.size()));
  else return SetWideResult(bds, result, text.data(), uint32_t(text.size()));
}

// The value names (ANSI on both families): the unnamed default left out.
int ValueNames(BDS *bds, ExprCell *result, HKEY key) {
  std::string list;
  char name[kEnumNameMax];
  for (DWORD i = 0;; ++i) {
    // Reset for each name, because the call overwrites it with the length found.
    DWORD size = kEnumNameMax;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!*name) continue;
    list += name;
    list += '\t';
  }
  // Each name was added with a tab after it, so "A" and "B" leave "A\tB\t" and the last tab goes.
  // An empty list has none to remove.
  if (!list.empty()) list.pop_back();
  return StoreText(bds, result, list);
}

template <class Ch>
int SubkeyNames(BDS *bds, ExprCell *result, int32_t handle) {
  std::basic_string<Ch> list;
  Ch name[kEnumNameMax];
  for (DWORD i = 0;; ++i) {
    DWORD size = kEnumNameMax;
    if (RegApi<Ch>::EnumKey(KeyOf(handle), i, name, &size) != ERROR_SUCCESS) break;
    // size now holds the name's length without the terminator.
    list.append(name, size);
    list.push_back('\t');
  }
  if (!list.empty()) list.pop_back();
  return StoreText(bds, result, list);
}

template <class Ch>
int SubkeyAt(BDS *bds, ExprCell *result, int32_t handle, int32_t index) {
  Ch name[kEnumNameMax] = {};
  DWORD size = kEnumNameMax;
  // A negative index is caught before the cast, which would turn -1 into 4294967295. An index past
  // the end gives empty text and no error; size must be cleared then, as it may still hold the
  // buffer's capacity.
  if (index < 0 || RegApi<Ch>::EnumKey(KeyOf(handle), DWORD(index), name, &size) != ERROR_SUCCESS) size = 0;
  return StoreText(bds, result, std::basic_string<Ch>(name, size));
}

// A folder of the search path that a name may be resolved in: a full path,
// never the current folder or a folder relative to it.
bool IsFullFolder(const wchar_t *folder) {
  // Accepts "\\server\share" and "C:\Tools", but not "C:Tools", "\Tools" or ".". The tests run
  // left to right and stop at the first mismatch, so short text is not read past its terminator.
  return (folder[0] == '\\' && folder[1] == '\\') ||
         (((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':' && folder[2] == '\\');
}

// The program's full path: a name with a folder as written, a bare name
// from the system folders and the full folders of PATH, in that order.
bool ResolveProgram(const wchar_t *program, wchar_t *found, DWORD capacity) {
  if (wcspbrk(program, L"\\/:")) {
    // ".EXE" is added only when the name has no extension. The result is 0 when nothing is found,
    // and at least capacity when the path does not fit.
    DWORD n = SearchPathW(nullptr, program, L".EXE", capacity, found, nullptr);
    return n && n < capacity && IsFullFolder(found);
  }
  std::wstring folders;
  wchar_t folder[MAX_PATH];
  if (GetSystemDirectoryW(folder, MAX_PATH)) folders.append(folder).push_back(';');
  if (GetWindowsDirectoryW(folder, MAX_PATH)) folders.append(folder).push_back(';');
  DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(length, L'\0');
  // The first call counted the terminator and this one does not, so the resize drops it: a PATH of
  // 10 characters gives 11, then 10.
  if (length) path.resize(GetEnvironmentVariableW(L"PATH", &path[0], length));
  // The loop takes an entry only when a ";" follows it, so the last one needs its own.
  path.push_back(';');
  for (size_t start = 0, end; (end = path.find(L';', start)) != std::wstring::npos; start = end + 1) {
    std::wstring entry = path.substr(start, end - start);
    if (IsFullFolder(entry.c_str())) folders.append(entry).push_back(';');
  }
  for (size_t start = 0, end; (end = folders.find(L';', start)) != std::wstring::npos; start = end + 1) {
    std::wstring entry = folders.substr(start, end - start);
    // Naming a single folder keeps SearchPathW from its default search order, which includes the
    // current directory.
    DWORD n = SearchPathW(entry.c_str(), program, L".EXE", capacity, found, nullptr);
    if (n && n < capacity) return true;
  }
  return false;
}

std::wstring Wide(const char *text) { return TextToWide(CP_ACP, text); }

}  // namespace

int FnRegQueryItem(BDS *bds, ExprCell *result, int32_t handle, const char *subkey, int32_t view) {
  // Declared here so that a subkey opened by OpenSubkey stays open until the names have been read.
  OpenedKey opened;
  HKEY key;
  if (!OpenSubkey(bds, handle, subkey, view, opened, &key)) return 0;
  return ValueNames(bds, result, key);
}
int FnRegQueryItemW(BDS *bds, ExprCell *result, int32_t handle, const wchar_t *subkey, int32_t view) {
  OpenedKey opened;
  HKEY key;
  if (!OpenSubkey(bds, handle, subkey, view, opened, &key)) return 0;
  return ValueNames(bds, result, key);
}

int FnRegQueryKey(BDS *bds, ExprCell *result, int32_t handle, int32_t index) {
  return SubkeyAt<char>(bds, result, handle, index);
}
int FnRegQueryKeyW(BDS *bds, ExprCell *result, int32_t handle, int32_t index) {
  return SubkeyAt<wchar_t>(bds, result, handle, index);
}
int FnRegQueryKeys(BDS *bds, ExprCell *result, int32_t handle) { return SubkeyNames<char>(bds, result, handle); }
int FnRegQueryKeysW(BDS *bds, ExprCell *result, int32_t handle) {
  return SubkeyNames<wchar_t>(bds, result, handle);
}

int FnRegQueryKeyLastWriteTime(BDS *bds, ExprCell *result, int32_t handle, const wchar_t *subkey, int32_t view) {
  OpenedKey opened;
  HKEY key;
  if (!OpenSubkey(bds, handle, subkey, view, opened, &key)) return 0;
  FILETIME written{}, local{};
  LONG code = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &written);
  if (code != ERROR_SUCCESS) {
    SaveLastError(bds, code, "RegQueryInfoKey", 1);
    return Fail(bds, kMsgRegDoQueryKeyLastWriteTimeFunctionFailed);
  }
  SYSTEMTIME t{};
  // The registry keeps the time in UTC; the script gets local time.
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &t))
    return Fail(bds, kMsgRegDoQueryKeyLastWriteTimeFunctionFailed);
  char text[32];
  // The width and the year change together: 5 March 2024, 14:07:09 gives "2024:03:05:14:07:09"
  // with four-digit years and "24:03:05:14:07:09" without.
  snprintf(text, sizeof text, "%0*d:%02d:%02d:%02d:%02d:%02d", bds->settings.four_digit_year ? 4 : 2,
           bds->settings.four_digit_year ? t.wYear : t.wYear % 100, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return SetTextResult(bds, result, text);
}

int FnRegAppW(BDS *bds, const wchar_t *program, const wchar_t *path, int32_t view) {
  wchar_t found[kRegNameCapacity];
  if (!program || !*program || !ResolveProgram(program, found, kRegNameCapacity))
    return Fail(bds, kMsgRegAppFileNotFound);
  // The key is named after the file found, not the text passed in, so "edit" resolved to
  // "C:\Tools\edit.exe" gives "edit.exe" with its extension.
  const wchar_t *name = wcsrchr(found, L'\\');
  name = name ? name + 1 : found;
  std::wstring key = Wide(kAppPaths) + name;
  // The fixed prefix takes 52 characters, so a file name of up to 267 fits and one of 268 is
  // refused.
  if (key.size() >= kAppPathKeyMax) return Fail(bds, kMsgRegAppErrorWritingRegistry);
  // Changes just the file name at the end of the key; the prefix keeps its case.
  CharUpperW(&key[key.size() - wcslen(name)]);
  REGSAM flags = 0;
  // The key is on the local machine and its path is fixed, so there is no remote kind and no
  // subkey to check; this validates view and yields its flags.
  if (!CheckRegViewW(bds, view, nullptr, REMOTE_NONE, &flags)) return 0;
  OpenedKey opened;
  if (RegApi<wchar_t>::Create(HKEY_LOCAL_MACHINE, key.c_str(), KEY_SET_VALUE | flags, opened.Out()) != ERROR_SUCCESS)
    return Fail(bds, kMsgRegAppErrorWritingRegistry);
  // A null name writes the key's default value, where App Paths keeps the program's full path. The
  // size is in bytes with the terminator: 17 characters give 36.
  RegSetValueExW(opened.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(found),
                 DWORD((wcslen(found) + 1) * sizeof(wchar_t)));
  if (path && *path)
    RegSetValueExW(opened.get(), L"Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(path),
                   DWORD((wcslen(path) + 1) * sizeof(wchar_t)));
  return 1;
}

int FnRegApp(BDS *bds, const char *program, const char *path, int32_t view) {
  // The temporary strings live until the call returns, so their c_str() pointers stay valid
  // throughout it.
  return FnRegAppW(bds, Wide(program ? program : "").c_str(), Wide(path ? path : "").c_str(), view);
}
