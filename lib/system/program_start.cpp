// The one process-creation service and what builds on it: starts under a
// recorded logon token or other credentials, the host's start service by
// association, the command line of App Paths entries and open commands,
// shortcut targets, and the program type of a file.
#include "lib/system/program_launch.h"
#include <shlobj.h>
#include <shobjidl.h>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/exec/message_pump.h"
#include "lib/files/file_paths.h"
#include "lib/system/program_start.h"

namespace {

// The closing backslash lets AppPathsLookupW append the program name directly, and the length of
// this text marks where that name begins in the finished key.
constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The shape of CreateProcessWithLogonW. StartProcessW looks the function up by name at run time,
// so there is no load-time dependency on it.
typedef BOOL(WINAPI *LogonStart)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                 LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// Works on a copy of the startup record, so the caller's record keeps its own desktop pointer. Bit
// 1 of the recorded logon flags selects the interactive desktop and a new console; without it the
// desktop pointer is null. A token must already be recorded in bds->host.
BOOL StartAsRecordedUser(BDS *bds, const wchar_t *application, wchar_t *command, SECURITY_ATTRIBUTES *psa,
                         SECURITY_ATTRIBUTES *tsa, BOOL inherit, DWORD flags, void *env, const wchar_t *directory,
                         STARTUPINFOW *startup, PROCESS_INFORMATION *info) {
  STARTUPINFOW si = *startup;
  // lpDesktop takes a writable string, hence a local array instead of a literal. It has to live
  // just until the create call returns.
  wchar_t desktop[] = L"winsta0\\default";
  si.lpDesktop = nullptr;
  if (bds->host.logon_flags & 1) {
    si.lpDesktop = desktop;
    flags |= CREATE_NEW_CONSOLE;
  }
  return CreateProcessAsUserW(bds->host.logon_token, application, command, psa, tsa, inherit, flags, env, directory, &si,
                              info);
}

// True for version 5.1 with service pack 2 or higher, for 5.2, and for major versions above 5.
// Version 5.0 gives false with whatever service pack, and so does a failed version query.
bool Win2000Sp2OrLater() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&v))) return false;
  if (v.dwMajorVersion > 5) return true;
  return v.dwMajorVersion == 5 && (v.dwMinorVersion >= 2 || (v.dwMinorVersion == 1 && v.wServicePackMajor >= 2));
}

// Expects the extension without its dot and ignores case. An empty text gives false, so
// RunByAssociation has to treat a missing extension as a case of its own.
bool IsProgramExtension(const wchar_t *ext) {
  for (const wchar_t *e : {L"EXE", L"COM", L"BAT", L"PIF"})
    if (!_wcsicmp(ext, e)) return true;
  return false;
}

// Shows the instance's wait cursor (or puts back the arrow) with the pumps
// the host needs to paint it.
void ShowCursorOf(BDS *bds, HCURSOR cursor) {
  if (!cursor) return;
  bds->ui.cur_cursor = cursor;
  DelayWithMessages(bds, 20);
  PumpMessages(bds);
  SetCursor(cursor);
}

// Turns the 100 or 0 of StartProcessWait into 1 or 0. The limit of 32 follows the WinExec
// convention, where results above 32 mean success. The old cursor is saved first because
// ShowCursorOf overwrites the recorded one.
int StartWithCursor(BDS *bds, const std::wstring &command, int show, int wait) {
  HCURSOR saved = bds->ui.cur_cursor;
  ShowCursorOf(bds, bds->ui.wait_cursor);
  int result = StartProcessWait(bds, command.c_str(), show, wait);
  ShowCursorOf(bds, saved);
  return result > 32 ? 1 : 0;
}

}  // namespace

// Without credentials the start runs under the recorded token if there is one, else as the current
// user. With credentials it goes through CreateProcessWithLogonW, which has no parameters for
// security attributes or handle inheritance, so psa, tsa and inherit matter there only if the
// token fallback at the end is reached.
BOOL StartProcessW(BDS *bds, const wchar_t *application, wchar_t *command, SECURITY_ATTRIBUTES *psa,
                   SECURITY_ATTRIBUTES *tsa, BOOL inherit, DWORD flags, void *env, const wchar_t *directory,
                   STARTUPINFOW *startup, PROCESS_INFORMATION *info, const wchar_t *user, const wchar_t *domain,
                   const wchar_t *password, int32_t logon_flags) {
  if (logon_flags == kNoLogon) {
    if (bds->host.logon_token)
      return StartAsRecordedUser(bds, application, command, psa, tsa, inherit, flags, env, directory, startup, info);
    return CreateProcessW(application, command, psa, tsa, inherit, flags, env, directory, startup, info);
  }
  if (!g_platform.win2000_up) return FALSE;
  HMODULE advapi = GetModuleHandleA("ADVAPI32.DLL");
  LogonStart start = advapi ? reinterpret_cast<LogonStart>(GetProcAddress(advapi, "CreateProcessWithLogonW")) : nullptr;
  if (!start) return FALSE;
  // The comparisons below read these texts, so nulls become empty strings first.
  user = user ? user : L"";
  domain = domain ? domain : L"";
  password = password ? password : L"";
  BOOL ok = start(user, domain, password, DWORD(logon_flags), application, command, flags, env, directory, startup,
                  info);
  if (ok) return TRUE;
  // Saved at once, because the calls below can change the thread's last error. The retries do not
  // update it: the choice of fallback and the error finally reported rest on the first attempt,
  // unless the token start replaces it.
  DWORD error = GetLastError();
  wchar_t computer[257] = L"";
  DWORD size = 256;
  bool dot_domain = !wcscmp(domain, L".");
  // A domain of "." means the local machine. If the logon was refused in that form, the same
  // account is tried again with the computer's name as the domain.
  if ((error == ERROR_LOGON_FAILURE || error == ERROR_NO_LOGON_SERVERS) && dot_domain &&
      GetComputerNameW(computer, &size)) {
    ok = start(user, computer, password, DWORD(logon_flags), application, command, flags, env, directory, startup,
               info);
  } else if (error == ERROR_LOGON_FAILURE && !*password) {
    // An empty password is tried once more as a null pointer. For the domain "." this branch is
    // reached only when the computer name could not be read.
    ok = start(user, domain, nullptr, DWORD(logon_flags), application, command, flags, env, directory, startup, info);
  }
  if (ok) return TRUE;
  if (error == ERROR_ACCESS_DENIED && Win2000Sp2OrLater()) {
    // The secondary logon refuses this caller: log the user on here and
    // start under that token, then revert.
    const wchar_t *logon_domain = domain;
    // The earlier GetComputerNameW call may have replaced size with the length of the name, so the
    // full capacity is set again.
    size = 256;
    if (dot_domain && GetComputerNameW(computer, &size)) logon_domain = computer;
    // On success this records the token in bds->host, which is where StartAsRecordedUser takes it
    // from. The value 3 includes bit 1, so the program gets the interactive desktop.
    if (LogonAndImpersonate(bds, logon_domain, user, password, LOGON32_LOGON_INTERACTIVE, 3)) {
      if (bds->host.logon_token)
        ok = StartAsRecordedUser(bds, application, command, psa, tsa, inherit, flags, env, directory, startup, info);
      // Read before the revert below, whose system calls could overwrite the reason for a failed
      // start.
      DWORD start_error = GetLastError();
      // The empty user name selects the reverting branch: impersonation ends, the token is closed
      // and the record is cleared, so later starts do not run as this user.
      LogonAndImpersonate(bds, L"", L"", L"", 0, 0);
      if (ok) return TRUE;
      error = start_error;
    }
  }
  SetLastError(error);
  return FALSE;
}

// LaunchProcessW returns 0 for success and a system error otherwise, so the sense is reversed
// here. The 100 lies above the limit of 32 that StartWithCursor tests.
int StartProcessWait(BDS *bds, const wchar_t *command_line, int show, int wait) {
  if (LaunchProcessW(bds, command_line, nullptr, show, wait, nullptr)) {
    bds->error.err = kMsgWinExecFunctionFailed;
    return 0;
  }
  return 100;
}

int RunByAssociation(BDS *bds, int show, const char *command_line, int default_exe, int wait) {
  if (!command_line || !*command_line) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, command_line, -1, nullptr, 0);
  std::wstring line(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, command_line, -1, &line[0], n);
  // The conversion wrote its terminator inside the string; cutting it off keeps later size and
  // back() tests on real characters.
  line.resize(wcslen(line.c_str()));
  // The program part ends at the first blank (or after its closing quote);
  // its extension is looked for there, never in the arguments.
  size_t program_end;
  if (line[0] == L'"') {
    size_t close = line.find(L'"', 1);
    // The quotes stay part of the program here and are stripped for bare below. If the closing
    // quote is missing, the whole line counts as the program.
    program_end = close == std::wstring::npos ? line.size() : close + 1;
  } else {
    program_end = line.find(L' ');
    if (program_end == std::wstring::npos) program_end = line.size();
  }
  std::wstring program = line.substr(0, program_end);
  std::wstring arguments = program_end < line.size() ? line.substr(program_end + 1) : std::wstring();
  std::wstring bare = program;
  // Drops the opening quote, and the closing one if present. A lone quote gives an empty name.
  if (!bare.empty() && bare[0] == L'"') bare = bare.substr(1, bare.size() >= 2 && bare.back() == L'"' ? bare.size() - 2 : bare.size() - 1);
  size_t dot = bare.rfind(L'.');
  size_t delimiter = bare.find_last_of(L"\\/:");
  std::wstring extension;
  // A dot counts only after the last path delimiter. In C:\v1.2\readme the dot is at index 5 and
  // the last backslash at 7, so the file has no extension.
  if (dot != std::wstring::npos && (delimiter == std::wstring::npos || delimiter < dot))
    extension = bare.substr(dot + 1, 4);
  // Up to four characters were taken, so html stays whole. A quoted name can contain blanks: for
  // "a.txt old" the four characters are "txt " and become "txt".
  if (extension.size() == 4 && extension[3] == L' ') extension.resize(3);
  if (IsProgramExtension(extension.c_str()) || (extension.empty() && default_exe)) {
    if (extension.empty()) bare += L".EXE";
    std::wstring command = L"\"" + bare + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    return StartWithCursor(bds, command, show, wait);
  }
  wchar_t association[2050] = L"";
  GetProfileStringW(L"EXTENSIONS", extension.c_str(), L"", association, 2050);
  if (!association[0]) {
    wchar_t any[2050] = L"";
    GetProfileStringW(L"EXTENSIONS", L"*", L"", any, 2050);
    // The "*" entry names a program for extensions without an entry of their own. With VIEW.EXE
    // there and a file of extension abc, the association becomes "VIEW.EXE ^.abc", and the loop
    // below puts the file's stem in place of "^".
    if (any[0]) _snwprintf(association, 2049, L"%ls ^.%ls", any, extension.c_str());
    // _snwprintf writes no terminator when the text fills its limit, so the last element is set
    // here.
    association[2049] = 0;
  }
  // An association of five characters or fewer counts as none; this covers the empty one too.
  if (wcslen(association) <= 5) {
    bds->error.err = kMsgWinExecNoApplicationDefinedDataFile;
    return 0;
  }
  // "^" stands for the file without its extension.
  std::wstring stem = bare.substr(0, dot == std::wstring::npos ? bare.size() : dot);
  std::wstring expanded;
  for (const wchar_t *p = association; *p && expanded.size() < 2049; ++p) {
    if (*p == L'^') expanded += stem;
    else expanded += *p;
  }
  // The loop tests the length before each step, so a long stem can carry the text past the limit
  // in one go; the excess is cut here.
  if (expanded.size() > 2049) expanded.resize(2049);
  size_t start = expanded.find_first_not_of(L' ');
  expanded = start == std::wstring::npos ? std::wstring() : expanded.substr(start);
  size_t blank = expanded.find(L' ');
  // The program ends at the first blank. With no blank, the npos count takes the whole text.
  std::wstring associated = expanded.substr(0, blank);
  std::wstring rest = blank == std::wstring::npos ? std::wstring() : expanded.substr(blank + 1);
  size_t name = associated.find_last_of(L'\\');
  size_t program_dot = associated.rfind(L'.');
  std::wstring program_ext;
  if (program_dot != std::wstring::npos && (name == std::wstring::npos || name < program_dot))
    program_ext = associated.substr(program_dot + 1, 5);
  // The association has to name an EXE, COM, BAT or PIF file itself; an entry leading to another
  // data file is refused with the same error as a missing one.
  if (!IsProgramExtension(program_ext.c_str())) {
    bds->error.err = kMsgWinExecNoApplicationDefinedDataFile;
    return 0;
  }
  return StartWithCursor(bds, L"\"" + associated + L"\" " + rest, show, wait);
}

// Looks for the key named after the program and reads its default value or its "Path" value. The
// returned length counts the terminator and is that of the full text, even when out was too small
// and got a shortened copy.
int AppPathsLookupW(BDS *bds, const wchar_t *program, wchar_t *out, int capacity, int which) {
  wchar_t drive[kSplitDriveChars], directory[kSplitPartChars], base[kSplitPartChars], extension[kSplitPartChars];
  std::wstring name = program;
  if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"') name = name.substr(1, name.size() - 2);
  SplitPathW(name.c_str(), drive, directory, base, extension);
  if (!base[0]) return 0;
  bool has_path = drive[0] || directory[0];
  std::wstring key = std::wstring(kAppPathsKey) + base;
  if (extension[0]) key += std::wstring(L".") + extension;
  CharUpperW(&key[wcslen(kAppPathsKey)]);
  HKEY handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
    // The .EXE form is tried only for a name given without an extension: winword looks for
    // WINWORD, then WINWORD.EXE, while tool.com gives up after the first miss.
    if (extension[0] ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, (key + L".EXE").c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
      return 0;
  }
  // Registry text may be stored without a terminator, so one character of the buffer is held back
  // and the end is set by hand. With 524 bytes, 522 can be read and the terminator lands at index
  // 261 at most. Empty values and those too long for the buffer count as not found.
  auto read = [&](const wchar_t *value, wchar_t *buffer, DWORD bytes, DWORD *type) {
    DWORD size = bytes - sizeof(wchar_t);
    if (RegQueryValueExW(handle, value, nullptr, type, reinterpret_cast<BYTE *>(buffer), &size) != ERROR_SUCCESS)
      return false;
    buffer[size / sizeof(wchar_t)] = 0;
    return buffer[0] != 0;
  };
  wchar_t value[262] = L"", registered[262] = L"";
  DWORD type = REG_SZ, registered_type = REG_SZ;
  bool found = which == 0 ? read(nullptr, value, 262 * sizeof(wchar_t), &type)
                          : read(L"Path", value, 202 * sizeof(wchar_t), &type);
  if (found && which == 1 && has_path) {
    found = read(nullptr, registered, 262 * sizeof(wchar_t), &registered_type);
    if (found) {
      // The registered folder belongs to the registered program only.
      wchar_t full[MAX_PATH] = L"", short_given[MAX_PATH] = L"", short_registered[MAX_PATH] = L"";
      // Completes the given name to a full path, adding .EXE if needed; when the search finds
      // nothing, the name is compared as it was given.
      if (!SearchPathW(nullptr, name.c_str(), L".EXE", MAX_PATH, full, nullptr)) lstrcpynW(full, name.c_str(), MAX_PATH);
      std::wstring reg = registered;
      if (reg.size() >= 2 && reg.front() == L'"') reg = reg.substr(1, reg.find(L'"', 1) - 1);
      // Short names make the long and the 8.3 spelling of one file compare equal. They can be had
      // only for existing files, so otherwise the texts are compared directly.
      if (GetShortPathNameW(full, short_given, MAX_PATH) && GetShortPathNameW(reg.c_str(), short_registered, MAX_PATH))
        found = !_wcsicmp(short_given, short_registered);
      else
        found = !_wcsicmp(full, reg.c_str());
    }
  }
  RegCloseKey(handle);
  if (!found) return 0;
  // A name that came with a drive or folder is handed back as given, without its quotes; the
  // registry entry then only confirms that the program is registered. Such a name is not a
  // registry value, so it is not expanded either.
  const wchar_t *result = which == 0 && has_path ? name.c_str() : value;
  std::vector<wchar_t> expanded;
  if (which == 0 && has_path) type = REG_SZ;
  if (type == REG_EXPAND_SZ) {
    DWORD need = ExpandEnvironmentStringsW(result, nullptr, 0);
    expanded.resize(need + 1);
    ExpandEnvironmentStringsW(result, expanded.data(), need + 1);
    result = expanded.data();
  }
  int length = int(wcslen(result)) + 1;
  if (out) lstrcpynW(out, result, capacity);
  (void)bds;
  return length;
}

// The extension's default value names its class. The open command is looked for under that class
// first and then under the extension's own key; an extension without a class name gives 0 at once.
int AssocOpenCommandW(BDS *, const wchar_t *extension, wchar_t *out, int capacity) {
  wchar_t class_name[202] = L"";
  LONG size = sizeof class_name - sizeof(wchar_t);
  if (RegQueryValueW(HKEY_CLASSES_ROOT, extension, class_name, &size) != ERROR_SUCCESS || !class_name[0]) return 0;
  for (const wchar_t *owner : {static_cast<const wchar_t *>(class_name), extension}) {
    std::wstring key = std::wstring(owner) + L"\\shell\\open\\command";
    LONG bytes = LONG(capacity * sizeof(wchar_t)) - LONG(sizeof(wchar_t));
    // A size of one character is just the terminator, so an empty command counts as missing and
    // the next key is tried.
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), out, &bytes) == ERROR_SUCCESS && bytes > LONG(sizeof(wchar_t)))
      return 1;
  }
  // A failed or empty query may have left something in out, so it is cleared.
  out[0] = 0;
  return 0;
}

// Splits the parameters into at most eight words, one for each of %2 to %9, then copies the
// pattern while replacing placeholders. The words point into the parameters text and keep their
// quotes: a "b c" d gives three words, the second being "b c".
void ExpandOpenCommandW(const wchar_t *pattern, const wchar_t *file, const wchar_t *parameters, wchar_t *out,
                        int capacity) {
  // The parameter words: a blank outside double quotes ends a word.
  struct Word {
    const wchar_t *start;
    size_t length;
  };
  std::vector<Word> words;
  const wchar_t *p = parameters;
  while (words.size() < 8) {
    while (*p == L' ') ++p;
    if (!*p) break;
    const wchar_t *start = p;
    bool quoted = false;
    while (*p && (quoted || *p != L' ')) {
      if (*p == L'"') quoted = !quoted;
      ++p;
    }
    words.push_back({start, size_t(p - start)});
  }
  std::wstring result;
  int last_numbered = -1;  // index of the word the last numbered placeholder used; 0 after %1
  bool star_used = false;
  for (const wchar_t *t = pattern; *t; ++t) {
    if (*t != L'%') {
      result += *t;
      continue;
    }
    wchar_t next = t[1];
    if (next == L'%') {
      result += L"%%";
      ++t;
    } else if (next == L'1') {
      result += file;
      last_numbered = 0;
      ++t;
    } else if (next >= L'2' && next <= L'9') {
      size_t index = size_t(next - L'2');
      // A placeholder beyond the last word adds nothing, but it still moves the position from
      // which %* continues.
      if (index < words.size()) result.append(words[index].start, words[index].length);
      last_numbered = int(index) + 1;
      ++t;
    } else if (next == L'*') {
      // The rest is copied from the raw parameters, with its spacing and with words past the
      // eighth. For the pattern "%1 %2 %*" and the parameters "a b c", %2 takes a and sets the
      // index to 1, so %* gives "b c". Before a numbered placeholder %* gives nothing, and only
      // the first %* counts.
      if (last_numbered >= 0 && !star_used && size_t(last_numbered) < words.size())
        result += words[size_t(last_numbered)].start;
      star_used = true;
      ++t;
    } else {
      // A percent sign with no known placeholder after it stays; the character after it is handled
      // by the next pass.
      result += L'%';
    }
  }
  lstrcpynW(out, result.c_str(), capacity);
}

int LaunchProcessW(BDS *bds, const wchar_t *command_line, const wchar_t *directory, int show, int wait,
                   DWORD *pid) {
  // Reset before the start, so that a failed run does not leave the value of an earlier one
  // behind.
  bds->settings.last_process_word = kExitCodeUnknown;
  if (show) PlayStartSound(bds, show);
  STARTUPINFOW startup;
  FillStartup(&startup, show);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into its command line, so it gets a private, writable copy including
  // the terminator.
  std::vector<wchar_t> line(command_line, command_line + wcslen(command_line) + 1);
  const wchar_t *cwd = directory && *directory ? directory : nullptr;
  if (!StartProcessW(bds, nullptr, line.data(), nullptr, nullptr, FALSE, bds->settings.run_setting_51, nullptr, cwd,
                     &startup, &info, nullptr, nullptr, nullptr, kNoLogon)) {
    DWORD error = GetLastError();
    // Zero means started to the callers, so a failure that left no error code is reported as file
    // not found.
    return int(error ? error : ERROR_FILE_NOT_FOUND);
  }
  if (pid) *pid = info.dwProcessId;
  // A script that sends keys at once must find the program ready for them.
  if (bds->settings.input_idle_timeout) WaitForInputIdle(info.hProcess, bds->settings.input_idle_timeout);
  // The process handle has to stay open until this wait is over; both handles are closed only
  // afterwards, and closing them does not end the program.
  if (wait) WaitForProgram(bds, info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

// A null directory becomes an empty text in WidenAnsi, which LaunchProcessW treats as the current
// directory.
int LaunchProcess(BDS *bds, const char *command_line, const char *directory, int show, int wait, DWORD *pid) {
  std::wstring line = WidenAnsi(command_line), folder = WidenAnsi(directory);
  return LaunchProcessW(bds, line.c_str(), folder.c_str(), show, wait, pid);
}

namespace {

// The shell-link interface and the starter of each character width.
template <class C> struct LinkWidth;
// Only the link interface and the start differ by character width. IPersistFile loads from a wide
// path in both cases, so PathOf converts here and merely copies in the wide form.
template <> struct LinkWidth<char> {
  using Link = IShellLinkA;
  static const IID &Iid() { return IID_IShellLinkA; }
  static std::wstring PathOf(const char *path) { return WidenAnsi(path); }
  static int Launch(BDS *bds, const char *line, const char *directory, int show, int wait, DWORD *pid) {
    return LaunchProcess(bds, line, directory, show, wait, pid);
  }
};
template <> struct LinkWidth<wchar_t> {
  using Link = IShellLinkW;
  static const IID &Iid() { return IID_IShellLinkW; }
  static std::wstring PathOf(const wchar_t *path) { return path; }
  static int Launch(BDS *bds, const wchar_t *line, const wchar_t *directory, int show, int wait, DWORD *pid) {
    return LaunchProcessW(bds, line, directory, show, wait, pid);
  }
};

// Reads everything from the link and releases COM before the program is started. -1 is kept for a
// shortcut that cannot be read or has no file path as its target; otherwise the result is that of
// the launch.
template <class C>
int StartShortcutTargetT(BDS *bds, const C *shortcut, const C *parameters, const C *directory, int wait, DWORD *pid,
                         C *command_out, int capacity) {
  using Width = LinkWidth<C>;
  HRESULT init = CoInitialize(nullptr);
  typename Width::Link *link = nullptr;
  IPersistFile *file = nullptr;
  C target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {};
  int show = SW_SHOWNORMAL;
  bool read = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, Width::Iid(),
                                 reinterpret_cast<void **>(&link)))) {
    const C none[1] = {};
    std::wstring path = Width::PathOf(shortcut ? shortcut : none);
    // The steps run in order and stop at the first failure. GetPath can succeed with an empty
    // path, for links to things that are not files, hence the extra test of target.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ)) && SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) &&
        target[0]) {
      link->GetArguments(arguments, 1024);
      link->GetWorkingDirectory(folder, MAX_PATH);
      link->GetShowCmd(&show);
      read = true;
    }
    if (file) file->Release();
    link->Release();
  }
  // Only a successful CoInitialize, including one on a thread already initialized, may be
  // balanced. Both interfaces are released before this point.
  if (SUCCEEDED(init)) CoUninitialize();
  if (!read) return -1;
  // The target is quoted, so that a path with blanks names one program.
  const C quote[] = {C('"'), C(0)}, blank[] = {C(' '), C(0)};
  std::basic_string<C> command = std::basic_string<C>(quote) + target + quote;
  // The shortcut's own arguments win; the caller's parameters are used only when it has none, and
  // the two are never joined.
  const C *own = arguments[0] ? arguments : parameters;
  if (own && *own) command += std::basic_string<C>(blank) + own;
  if (command_out && capacity > 0) {
    // Shortens only the copy for the caller, leaving room for the terminator; the launch below
    // uses the whole command.
    size_t n = command.size() < size_t(capacity) ? command.size() : size_t(capacity) - 1;
    command.copy(command_out, n);
    command_out[n] = 0;
  }
  return Width::Launch(bds, command.c_str(), folder[0] ? folder : directory, show, wait, pid);
}

}  // namespace

int StartShortcutTarget(BDS *bds, const char *shortcut, const char *parameters, const char *directory, int wait,
                        DWORD *pid, char *command_out, int capacity) {
  return StartShortcutTargetT(bds, shortcut, parameters, directory, wait, pid, command_out, capacity);
}

int StartShortcutTargetW(BDS *bds, const wchar_t *shortcut, const wchar_t *parameters, const wchar_t *directory,
                         int wait, DWORD *pid, wchar_t *command_out, int capacity) {
  return StartShortcutTargetT(bds, shortcut, parameters, directory, wait, pid, command_out, capacity);
}

// The recorded token belongs to bds->host and stays open after success, because StartProcessW uses
// it for starts without credentials. It is closed by a later call with an empty user. A failed
// logon leaves the record as it was.
int LogonAndImpersonate(BDS *bds, const wchar_t *domain, const wchar_t *user, const wchar_t *password,
                        DWORD logon_type, int flags) {
  if (!user || !*user) {
    RevertToSelf();
    if (bds->host.logon_token) CloseHandle(bds->host.logon_token);
    bds->host.logon_token = nullptr;
    bds->host.logon_flags = 0;
    return 1;
  }
  HANDLE token = nullptr;
  if (!LogonUserW(user, domain, password, logon_type, LOGON32_PROVIDER_DEFAULT, &token)) return 0;
  if (!ImpersonateLoggedOnUser(token)) {
    // CloseHandle could change the last error, so the reason for the failed impersonation is saved
    // and put back for the caller.
    DWORD error = GetLastError();
    CloseHandle(token);
    SetLastError(error);
    return 0;
  }
  bds->host.logon_token = token;
  bds->host.logon_flags = uint32_t(flags);
  return 1;
}

namespace {

// A 64-bit program by the system's own reading of the file.
bool Is64BitProgramFile(const char *file) {
  if (!g_platform.nt) return false;
  typedef BOOL(WINAPI * BinaryType)(LPCSTR, LPDWORD);
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  BinaryType query = kernel ? reinterpret_cast<BinaryType>(GetProcAddress(kernel, "GetBinaryTypeA")) : nullptr;
  DWORD type = 0;
  // 6 is SCS_64BIT_BINARY. If the function is absent or the query fails, the result is false and
  // FnExeTypeInfo reports 10 for a PE file.
  return query && query(file, &type) && type == 6;
}

// Puts the low byte first, as the file stores it, without needing an aligned address.
uint16_t Word16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

int FnExeTypeInfo(BDS *bds, const char *file) {
  HANDLE h = CreateFileA(file ? file : "", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    bds->error.err = kMsgExeTypeInfoRunEnvironCannotLocateFile;
    return 0;
  }
  uint8_t head[64];
  DWORD got = 0;
  int type = 0;
  // 0x5A4D is "MZ" read low byte first. A file shorter than 64 bytes or without this mark stays
  // type 0.
  if (ReadFile(h, head, 64, &got, nullptr) && got == 64 && Word16(head) == 0x5A4D) {
    type = 1;
    // The word at 0x18 is the offset of the relocation table; 0x40 or more is the usual sign of a
    // newer header, whose position is stored at 0x3C. The bytes 80 00 00 00 there give offset
    // 0x80. If that header cannot be read in full, the type stays 1.
    if (Word16(head + 0x18) >= 0x40) {
      DWORD offset = DWORD(head[0x3C] | (head[0x3D] << 8) | (head[0x3E] << 16) | (DWORD(head[0x3F]) << 24));
      uint8_t next[64];
      if (SetFilePointer(h, LONG(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
          ReadFile(h, next, 64, &got, nullptr) && got == 64) {
        uint16_t signature = Word16(next);
        // The signatures are the letters LE, NE and PE, low byte first.
        if (signature == 0x454C) type = 2;
        else if (signature == 0x454E) type = 3;
        else if (signature == 0x4550) type = Is64BitProgramFile(file) ? 20 : 10;
        else {
          char text[16], caption[200] = "";
          // The message text is the unknown signature as a decimal number; the caption comes from
          // the message table.
          snprintf(text, sizeof text, "%u", unsigned(signature));
          LoadMyString(bds, bds->host.module_instance, kMsgValidButUnrecognizedEXE, caption, sizeof caption);
          ShowOrLogMessage(bds, bds->host.hwnd_owner, text, caption, MB_SETFOREGROUND);
          type = 99;
        }
      }
    }
  }
  CloseHandle(h);
  return type;
}
