// Web browser lookup and opening the help link.
#include "engine/errors/help_link.h"
#include "engine/exec/message_pump.h"
#include <shellapi.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kClassMax = 201;  // the class named by ".htm" holds at most 200 characters

// The default value of a key under HKEY_CLASSES_ROOT; false when missing.
bool ClassValue(const char *key, char *out, LONG size) {
  out[0] = 0;
  LONG n = size;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key, out, &n) != ERROR_SUCCESS) return out[0] = 0, false;
  out[size - 1] = 0;
  return true;
}

// The command that opens web pages, from the classes or from WIN.INI.
bool FindBrowserCommand(char *out, int size) {
  if (ClassValue("http\\shell\\open\\command", out, size) && out[0]) return true;
  char cls[kClassMax];
  if (ClassValue(".htm", cls, sizeof cls) && cls[0]) {
    char key[kClassMax + 32];
    snprintf(key, sizeof key, "%s\\shell\\open\\command", cls);
    if (ClassValue(key, out, size) && out[0]) return true;
  }
  if (ClassValue(".htm\\shell\\open\\command", out, size) && out[0]) return true;
  GetProfileStringA("Extensions", "htm", "", out, DWORD(size));
  return out[0] != 0;
}

// A unique shortcut file in the temporary folder, made anew; false when none
// could be made.
bool WriteShortcutFile(const char *address, char *path) {
  char dir[MAX_PATH];
  DWORD n = GetTempPathA(sizeof dir, dir);
  if (!n || n >= sizeof dir) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    snprintf(path, MAX_PATH, "%s$BOSKRIN%lu_%u.URL", dir, GetCurrentProcessId(), attempt);
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    char content[2400];
    int length = snprintf(content, sizeof content, "[InternetShortcut]\r\nURL=%s", address);
    DWORD written = 0;
    bool ok = length > 0 && length < int(sizeof content) && WriteFile(f, content, DWORD(length), &written, nullptr) &&
              written == DWORD(length);
    CloseHandle(f);
    if (!ok) DeleteFileA(path);
    return ok;
  }
  return false;
}

// Waits for the program that opened the shortcut, serving messages, until
// it ends or the run is cancelled.
void WaitForViewer(BDS *bds, HANDLE process) {
  if (bds->settings.input_idle_timeout) WaitForInputIdle(process, bds->settings.input_idle_timeout);
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && !bds->error.cancel_flag) {
    PumpMessages(bds);
    Sleep(20);
  }
}

// Opens the page through a shortcut file, the form every shell understands.
int OpenThroughShortcut(BDS *bds, const char *address) {
  char path[MAX_PATH];
  if (!WriteShortcutFile(address, path)) return 0;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = bds->host.hwnd_owner;
  info.lpFile = path;
  info.nShow = SW_SHOWNORMAL;
  bool opened = ShellExecuteExA(&info) != FALSE;
  if (opened && info.hProcess) {
    WaitForViewer(bds, info.hProcess);
    CloseHandle(info.hProcess);
  }
  DeleteFileA(path);
  return opened ? 1 : 0;
}

bool Opened(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

}  // namespace

bool IsWebAddress(const char *address) {
  if (!address) return false;
  size_t scheme = _strnicmp(address, "http://", 7) == 0 ? 7 : _strnicmp(address, "https://", 8) == 0 ? 8 : 0;
  if (!scheme || !address[scheme]) return false;
  // Blanks, quotes and control characters would let the address carry
  // further arguments to the browser or further lines into the shortcut.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(address); *p; ++p)
    if (*p <= ' ' || *p == '"' || *p == 0x7F) return false;
  return true;
}

int GetBrowserCommand(BDS *, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  char command[1024];
  if (ClassValue("InternetShortcut\\shell\\open\\command", command, sizeof command) && strlen(command) >= 2)
    return 1;
  if (!FindBrowserCommand(command, sizeof command)) return 0;
  // The program part: up to the first blank.
  if (char *blank = strchr(command, ' ')) *blank = 0;
  lstrcpynA(buffer, command, size);
  return 1;
}

int OpenUrl(BDS *bds, const char *browser, const char *address) {
  if (!address || !address[0] || !IsWebAddress(address)) return 0;
  if (Opened(ShellExecuteA(bds->host.hwnd_owner, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL))) return 1;
  if (browser && browser[0] &&
      Opened(ShellExecuteA(bds->host.hwnd_owner, nullptr, browser, address, nullptr, SW_SHOWNORMAL)))
    return 1;
  return OpenThroughShortcut(bds, address);
}
