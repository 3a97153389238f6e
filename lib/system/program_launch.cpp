// RunProgram: a program name (a bare name registered under App Paths, a
// path, a data file or a shortcut) turned into a command line by a fixed
// series of attempts, started, optionally waited for, and on failure the
// one failure that tells the user most. Every command line built here
// quotes the program path, so that a path with blanks cannot start another
// program.
#include "lib/system/program_launch.h"
#include <shellapi.h>
#include <cwchar>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/exec/message_pump.h"
#include "engine/lex/keyword_ids.h"
#include "lib/system/program_start.h"
#include "lib/system/system_services.h"
#include "lib/values/code_pages.h"

namespace {

constexpr int kCommandRoom = 8193;   // a command line is at most 8192 characters
constexpr int kFailureRoom = 8392;
constexpr int kTemplateMax = 2049;
constexpr DWORD kErrorElevationRequired = 740;

// The values index both the command lines in WorkArea and the Attempt array, and they follow the
// order in which RunProgramW makes its attempts. kAttemptKinds is the array size and has to stay
// last.
enum AttemptKind { kAppPaths, kQuoted, kUnquoted, kAssociation, kShortcut, kAttemptKinds };

// Each attempt keeps its own command line because ReportFailure may quote one long after it was
// tried. With 5 lines of 8193 wide characters and the shortcut path this is 82450 bytes, which is
// why WorkBlock puts it on the global heap and not on the stack.
struct WorkArea {
  wchar_t command[kAttemptKinds][kCommandRoom];
  wchar_t shortcut[MAX_PATH];
};

// An error of 0 alone says nothing: made tells an attempt that succeeded from one that was not
// tried.
struct Attempt {
  bool made = false;
  DWORD error = 0;
};

int Fail(BDS *bds, MessageId number) {
  bds->error.err = number;
  return 0;
}

std::string Narrow(const wchar_t *text) {
  if (!text || !*text) return std::string();
  // With -1 as the length the count includes the terminator, so the string is trimmed to its real
  // length at the end. A failed conversion gives n = 0 and ends as the empty string.
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

const wchar_t *OrEmpty(const wchar_t *t) { return t ? t : L""; }

// Copies at most room - 1 characters and terminates.
void Put(wchar_t *out, const std::wstring &text, int room = kCommandRoom) {
  size_t n = text.size() < size_t(room - 1) ? text.size() : size_t(room - 1);
  wmemcpy(out, text.data(), n);
  out[n] = 0;
}

std::wstring Quoted(const wchar_t *path) {
  // A leading quote is taken to mean that the path is already quoted; a second pair would break
  // the command line.
  if (path[0] == L'"') return path;
  return std::wstring(L"\"") + path + L"\"";
}

std::wstring WithParameters(std::wstring command, const wchar_t *parameters) {
  if (*parameters) command.append(L" ").append(parameters);
  return command;
}

// The program without the double quotes around it.
std::wstring Unquoted(const wchar_t *program) {
  std::wstring p = program;
  if (p.size() >= 2 && p.front() == L'"' && p.back() == L'"') return p.substr(1, p.size() - 2);
  if (!p.empty() && p.front() == L'"') return p.substr(1);
  return p;
}

// The extension of the file-name part (without its dot), or empty.
std::wstring ExtensionOf(const std::wstring &path) {
  // Only a dot after the last separator counts. In C:\my.dir\tool the last backslash is at 9 and
  // the dot at 5, so the result is empty; a.b.txt gives txt.
  size_t name = path.find_last_of(L"\\/:");
  size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return std::wstring();
  return path.substr(dot + 1);
}

int ShowCommandOf(int32_t display) {
  switch (display) {
    case kShowIcon: return SW_MINIMIZE;
    case kShowNormal: return SW_SHOWNORMAL;
    case kShowZoomed: return SW_SHOWMAXIMIZED;
    case kShowHidden: return SW_HIDE;
  }
  // No SW_ value is negative (SW_HIDE is 0), so -1 can mark an unknown display type, which
  // RunProgramW refuses.
  return -1;
}

// The registered "Path" goes in front of PATH for the length of one start.
class PathPrefix {
 public:
  PathPrefix(const wchar_t *prefix) {
    // Called without a buffer, the function returns the size including the terminator. When PATH
    // is unset or the prefix is empty, changed_ stays false and the destructor leaves the
    // environment alone.
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (!n || !*prefix) return;
    old_.resize(n);
    GetEnvironmentVariableW(L"PATH", &old_[0], n);
    old_.resize(wcslen(old_.c_str()));
    std::wstring lead = prefix;
    if (lead.back() != L';') lead += L';';
    size_t compare = lead.size() < size_t(kTemplateMax) ? lead.size() : size_t(kTemplateMax);
    // A PATH that already starts with the prefix is not lengthened. For the prefix C:\App, lead is
    // C:\App; and a PATH of c:\app;C:\Windows matches in its first 7 characters, so nothing
    // changes.
    if (old_.size() >= compare && !_wcsnicmp(old_.c_str(), lead.c_str(), compare)) return;
    std::wstring rest = old_;
    if (!rest.empty() && rest[0] == L';') rest.erase(0, 1);
    SetEnvironmentVariableW(L"PATH", (lead + rest).c_str());
    changed_ = true;
  }
  // PATH belongs to the whole process, so other threads see the longer value too until this puts
  // the old one back. Keep the object's life as short as the start it serves.
  ~PathPrefix() {
    if (changed_) SetEnvironmentVariableW(L"PATH", old_.c_str());
  }

 private:
  std::wstring old_;
  bool changed_ = false;
};

// One set of start arguments shared by the attempts that go through StartProcessW; only the
// command line changes between them. After a success info holds the process and thread handles,
// which RunProgramW has to close.
struct Launch {
  BDS *bds;
  const wchar_t *directory;  // null: the current one
  const wchar_t *user, *domain, *password;
  int32_t logon_flags;
  STARTUPINFOW startup{};
  PROCESS_INFORMATION info{};

  bool Start(wchar_t *command, Attempt &attempt) {
    attempt.made = true;
    BOOL ok = StartProcessW(bds, nullptr, command, nullptr, nullptr, FALSE, bds->settings.run_setting_51, nullptr, directory,
                            &startup, &info, user, domain, password, logon_flags);
    // The error code has to be read directly after the start, before another system call can
    // replace it; RunProgramW chooses its next attempt by it.
    attempt.error = ok ? 0 : GetLastError();
    return ok != 0;
  }
};

// The association attempt's command line: the registered open command of
// the extension (its program part quoted), else the program FindExecutable
// names. Empty when the extension has neither.
std::wstring AssociationCommand(BDS *bds, const wchar_t *program, const wchar_t *parameters,
                                const wchar_t *directory) {
  // The quotes come off first, since a closing quote would otherwise end up in the extension and
  // in the path given to FindExecutableW.
  std::wstring file = Unquoted(program);
  std::wstring extension = ExtensionOf(file);
  wchar_t command[2050];
  // The open command is split into program and argument pattern. From "C:\Apps\ed.exe" /n "%1" the
  // part is C:\Apps\ed.exe and the pattern is /n "%1"; the part is then quoted again, whether or
  // not the registry had quotes around it.
  if (AssocOpenCommandW(bds, (L"." + extension).c_str(), command, 2050)) {
    const wchar_t *p = command;
    std::wstring part;
    if (*p == L'"') {
      // A quoted program path ends at its closing quote, not at a blank in it.
      const wchar_t *end = wcschr(p + 1, L'"');
      part.assign(p + 1, end ? size_t(end - p - 1) : wcslen(p + 1));
      p = end ? end + 1 : p + wcslen(p);
    } else {
      const wchar_t *end = wcschr(p, L' ');
      part.assign(p, end ? size_t(end - p) : wcslen(p));
      p += part.size();
    }
    while (*p == L' ') ++p;
    std::wstring pattern(p, wcslen(p) < size_t(kTemplateMax) ? wcslen(p) : size_t(kTemplateMax));
    std::wstring arguments;
    if (pattern.find(L"%1") != std::wstring::npos) {
      std::vector<wchar_t> expanded(kCommandRoom);
      ExpandOpenCommandW(pattern.c_str(), file.c_str(), parameters, expanded.data(), kCommandRoom);
      arguments = expanded.data();
    } else {
      arguments = Quoted(file.c_str());
    }
    return Quoted(part.c_str()) + L" " + arguments;
  }
  wchar_t found[MAX_PATH] = L"";
  // FindExecutableW reports success by a value above 32; smaller values are error codes.
  if (uintptr_t(FindExecutableW(file.c_str(), directory, found)) > 32 && found[0])
    return WithParameters(Quoted(found) + L" " + Quoted(file.c_str()), parameters);
  // The empty result makes RunProgramW skip the attempt, so the association's made flag stays
  // false and ReportFailure looks at the other attempts.
  return std::wstring();
}

// Adds the failure detail of the attempt that tells most to the error information.
void ReportFailure(BDS *bds, const wchar_t *program, const WorkArea &work, const Attempt *attempts) {
  // Errors 2 (file not found) and 193 (not a valid program) merely lead on to another attempt and
  // tell the user little. Any other code, such as 5 for access denied, is a reason worth showing.
  auto telling = [](const Attempt &a) { return a.made && a.error != 0 && a.error != 2 && a.error != 193; };
  const wchar_t *command = work.command[kQuoted];
  long error = long(attempts[kQuoted].error);
  // An association attempt wins because it was made only after the quoted one had failed with 193.
  // The empty branch below keeps the quoted attempt chosen at the top. If App Paths failed with 5
  // and the quoted line with 2, and the program is no .LNK, the chain ends at App Paths and
  // reports 5.
  if (attempts[kAssociation].made) {
    command = work.command[kAssociation];
    error = long(attempts[kAssociation].error);
  } else if (telling(attempts[kQuoted])) {
  } else if (telling(attempts[kUnquoted])) {
    command = work.command[kUnquoted];
    error = long(attempts[kUnquoted].error);
  } else if (!_wcsicmp(ExtensionOf(Unquoted(program)).c_str(), L"LNK")) {
    command = work.shortcut;
    error = long(attempts[kShortcut].error);
  } else if (attempts[kAppPaths].made) {
    command = work.command[kAppPaths];
    error = long(attempts[kAppPaths].error);
  }
  // A .LNK program for which no shortcut was found can arrive here with error 0; then no detail is
  // stored, and the error number set by RunProgramW stands alone.
  if (error == 0) return;
  std::vector<char> text(kFailureRoom);
  // The code of StartShortcutTargetW was stored as a DWORD, so its -1 became 4294967295; the
  // conversion to long, 32 bits wide on Windows, turns it back into -1. It is no system error
  // number, so the text comes from the program's own messages.
  if (error == -1) {
    LoadMyString(bds, bds->host.module_instance, kMsgInvalidShortcutLNKFile, text.data(), kFailureRoom);
  } else {
    // The system's own text, its inserts left as they are: a message that
    // names more inserts than there are cannot read past them.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(error), 0, text.data(),
                   kFailureRoom, nullptr);
  }
  std::string system_text = text.data();
  while (!system_text.empty() && (system_text.back() == '\r' || system_text.back() == '\n')) system_text.pop_back();
  if (system_text.empty()) return;
  if (DWORD(error) == kErrorElevationRequired) {
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    system_text += std::string("  ") + self + " does not have sufficient elevation to run " + Narrow(command) +
                   ".  Use ShellExecute?";
  }
  char heading[200] = "";
  LoadMyString(bds, bds->host.module_instance, kMsgWinExecError, heading, sizeof heading);
  std::string detail = std::string(heading) + "\n\n    " + system_text;
  // Cut to 8391 characters, so that the text and its terminator fit in kFailureRoom.
  if (detail.size() >= size_t(kFailureRoom)) detail.resize(kFailureRoom - 1);
  StoreErrorInfo(bds, detail.c_str());
}

// Owns the work area for one RunProgramW call and releases it on each way out. If the allocation
// or the lock fails, area() is null, which the caller has to test. The destructor unlocks before
// it frees, and frees a block that could not be locked as well.
class WorkBlock {
 public:
  WorkBlock() : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WorkArea))) {
    if (handle_) area_ = static_cast<WorkArea *>(GlobalLock(handle_));
  }
  ~WorkBlock() {
    if (area_) GlobalUnlock(handle_);
    if (handle_) GlobalFree(handle_);
  }
  WorkArea *area() const { return area_; }

 private:
  HGLOBAL handle_;
  WorkArea *area_ = nullptr;
};

int PrintByShell(BDS *bds, const wchar_t *file, const wchar_t *directory, int show) {
  HINSTANCE code = ShellExecuteW(bds->host.hwnd_owner, L"print", file, L"", *directory ? directory : nullptr, show);
  uintptr_t result = uintptr_t(code);
  if (result > 32) return 1;
  char probe[8];
  // A shell error code maps to message 1900 plus the code, for example 5 to 1905. The small probe
  // buffer is only there to learn whether such a message can be loaded; if not, the general launch
  // failure is reported.
  int number = 1900 + int(result);
  bds->error.err = LoadMyString(bds, bds->host.module_instance, number, probe, sizeof probe) ? uint16_t(number)
                                                                                 : uint16_t(kMsgWinExecFunctionFailed);
  return 0;
}

}  // namespace

std::wstring WidenAnsi(const char *text) { return TextToWide(CP_ACP, text); }


// Waits for the process while serving the thread's messages; a stop request
// ends the wait and leaves the program running.
void WaitForProgram(BDS *bds, HANDLE process) {
  for (;;) {
    // Wakes when the process ends, when input arrives or after 250 ms, so a stop request is
    // noticed even if no message comes. The wait's result is ignored; the zero-length wait that
    // follows decides whether the process has ended.
    MsgWaitForMultipleObjects(1, &process, FALSE, 250, QS_ALLINPUT);
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
    PumpMessages(bds);
    if (bds->error.cancel_flag) break;
    Sleep(20);
  }
  DWORD code = kExitCodeUnknown;
  // After a stop request the process is normally still running, and the system then gives
  // STILL_ACTIVE (259) as its exit code, which is what gets stored.
  if (GetExitCodeProcess(process, &code)) bds->settings.last_process_word = code;
}

void PlayStartSound(BDS *bds, int show) {
  if (bds->settings.sounds_on && show != SW_HIDE) PlaySoundEvent(bds, "StartProgram", 99);
}

void FillStartup(STARTUPINFOW *startup, int show) {
  *startup = STARTUPINFOW{};
  startup->cb = sizeof *startup;
  // wShowWindow is only honoured because STARTF_USESHOWWINDOW is set; the other flag shows the
  // busy cursor while the program starts.
  startup->dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
  startup->wShowWindow = WORD(show);
  startup->dwXSize = 100;
  startup->dwYSize = 100;
}

// Makes its attempts in a fixed order until one starts, each chosen by the error of the one
// before. It returns 0 on failure, otherwise the process id, the exit code or 1, as wait_flag
// asks. Since a program's exit code can itself be 0, bds->error.err, set on each failure here, is
// what marks a failed start.
int RunProgramW(BDS *bds, const wchar_t *program, const wchar_t *parameters, const wchar_t *directory,
                int32_t display, int32_t wait_flag, int caller, const wchar_t *user, const wchar_t *domain,
                const wchar_t *password, int32_t logon_flags) {
  program = OrEmpty(program);
  parameters = OrEmpty(parameters);
  directory = OrEmpty(directory);
  bool print = caller == KW_PRINT;
  // The two special flags are reduced to a plain wait or no wait: an id is wanted at once, an exit
  // code only after the end. wait_flag itself stays unchanged because it selects the return value
  // below; unknown values pass through and are refused.
  int32_t wait = print ? kNoWait : wait_flag == kGetProcId ? kNoWait : wait_flag == kGetExitCode ? kWait : wait_flag;
  if (wait != kNoWait && wait != kWait) return Fail(bds, kMsgExecuteFunctionErrorWaitParameterBad);
  int show = ShowCommandOf(display);
  if (show < 0) return Fail(bds, kMsgExecuteFunctionErrorDisplayTypeParameter);
  // Reset before anything starts, so the exit code of an earlier program cannot be taken for this
  // one's. Without a wait this function leaves the value unknown.
  bds->settings.last_process_word = kExitCodeUnknown;
  PlayStartSound(bds, show);
  // Printing is left entirely to the shell, so it returns before the work area is allocated, and
  // the parameters play no part.
  if (print) return PrintByShell(bds, program, directory, show);

  WorkBlock block;
  WorkArea *work = block.area();
  if (!work) return Fail(bds, kMsgUnableAllocateLockMemory);
  Launch launch{bds, *directory ? directory : nullptr, user, domain, password, logon_flags};
  FillStartup(&launch.startup, show);
  Attempt attempts[kAttemptKinds];
  bool started = false;
  HANDLE process = nullptr;
  DWORD pid = 0;

  wchar_t registered[2050];
  if (AppPathsLookupW(bds, program, registered, 2050, 0) > 0) {
    Put(work->command[kAppPaths], WithParameters(Quoted(registered), parameters));
    wchar_t path_value[2050] = L"";
    // The lookup with 1 fetches the registered Path value. If there is none the text is emptied,
    // and PathPrefix then does nothing.
    if (AppPathsLookupW(bds, program, path_value, 2050, 1) <= 0) path_value[0] = 0;
    // The prefix lives until the end of this block, so the old PATH is back before the next
    // attempt is made.
    PathPrefix prefix(path_value);
    started = launch.Start(work->command[kAppPaths], attempts[kAppPaths]);
  }
  if (!started) {
    Put(work->command[kQuoted], WithParameters(Quoted(program), parameters));
    started = launch.Start(work->command[kQuoted], attempts[kQuoted]);
  }
  // From here on, last holds the error of the latest attempt and decides which one follows. If App
  // Paths already started the program it is 0, and the started flag keeps the later attempts from
  // running.
  DWORD last = attempts[kQuoted].error;
  if (!started && g_platform.nt && g_platform.major < 4 && last == ERROR_FILE_NOT_FOUND && program[0] != L'"') {
    // NT 3 finds some programs only by their bare command line.
    Put(work->command[kUnquoted], WithParameters(program, parameters));
    started = launch.Start(work->command[kUnquoted], attempts[kUnquoted]);
    last = attempts[kUnquoted].error;
  }
  // Error 193 means that the file was found but is not a program, as with report.txt; its
  // extension then leads to the program that opens it. A name without an extension has nothing to
  // look up.
  if (!started && last == ERROR_BAD_EXE_FORMAT && !ExtensionOf(Unquoted(program)).empty()) {
    std::wstring command = AssociationCommand(bds, program, parameters, launch.directory);
    if (!command.empty()) {
      Put(work->command[kAssociation], command);
      started = launch.Start(work->command[kAssociation], attempts[kAssociation]);
      last = attempts[kAssociation].error;
    }
  }
  bool by_shortcut = false;
  // SearchPathW adds .LNK only to a name without an extension, so a bare name such as tool, which
  // failed with error 2, is looked for as tool.LNK.
  if (!started && (last == ERROR_FILE_NOT_FOUND || last == ERROR_BAD_EXE_FORMAT) &&
      SearchPathW(nullptr, Unquoted(program).c_str(), L".LNK", MAX_PATH, work->shortcut, nullptr) &&
      work->shortcut[0]) {
    attempts[kShortcut].made = true;
    int code = StartShortcutTargetW(bds, work->shortcut, parameters, directory, wait == kWait, &pid, nullptr, 0);
    if (code == 0) {
      // by_shortcut keeps the code below from taking a process out of launch.info, which this
      // route does not fill. The wait was handed to StartShortcutTargetW, and process stays null,
      // so no second wait happens here.
      started = by_shortcut = true;
    } else {
      attempts[kShortcut].error = DWORD(code);
      SHELLEXECUTEINFOW shell{};
      shell.cbSize = sizeof shell;
      // The first flag asks for the process handle, which is closed further down; the second keeps
      // the shell from showing its own error box, as failures are reported through the error
      // information.
      shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
      shell.hwnd = bds->host.hwnd_owner;
      shell.lpFile = work->shortcut;
      shell.lpParameters = parameters;
      shell.lpDirectory = launch.directory;
      shell.nShow = show;
      if (ShellExecuteExW(&shell)) {
        started = true;
        pid = 1;
        process = shell.hProcess;
      }
    }
  }
  if (!started) {
    bds->error.err = kMsgWinExecFunctionFailed;
    if (bds->error.error_mode != 0) ReportFailure(bds, program, *work, attempts);
    return 0;
  }
  if (!by_shortcut && !process) {
    process = launch.info.hProcess;
    pid = launch.info.dwProcessId;
    // The thread handle is not needed, and an open one would keep the thread object alive after
    // the program ends.
    if (launch.info.hThread) CloseHandle(launch.info.hThread);
  }
  if (process) {
    if (bds->settings.input_idle_timeout) WaitForInputIdle(process, bds->settings.input_idle_timeout);
    if (wait == kWait) WaitForProgram(bds, process);
    // This closes only the handle; a program that was not waited for, or whose wait was stopped,
    // runs on.
    CloseHandle(process);
  }
  if (wait_flag == kGetProcId) return int(pid);
  if (wait_flag == kGetExitCode) return int(bds->settings.last_process_word);
  return 1;
}

int RunProgram(BDS *bds, const char *program, const char *parameters, const char *directory, int32_t display,
               int32_t wait, int caller, const char *user, const char *domain, const char *password,
               int32_t logon_flags) {
  // The widened copies have to live until RunProgramW returns, because only their pointers are
  // passed. c_str() is never null, so user, domain and password arrive as texts, possibly empty,
  // and not as null.
  std::wstring p = WidenAnsi(program), a = WidenAnsi(parameters), d = WidenAnsi(directory);
  std::wstring u = WidenAnsi(user), m = WidenAnsi(domain), w = WidenAnsi(password);
  return RunProgramW(bds, p.c_str(), a.c_str(), d.c_str(), display, wait, caller, u.c_str(), m.c_str(), w.c_str(),
                     logon_flags);
}

namespace {

struct RunForm {
  int id;
  int32_t display;
  int32_t wait;
};
// KW_RUN has to stay the first entry, because FormOf falls back on it for an id that is not in the
// table.
constexpr RunForm kRunForms[] = {
    {KW_RUN, kShowNormal, kNoWait},     {KW_RUNWAIT, kShowNormal, kWait},
    {KW_RUNHIDE, kShowHidden, kNoWait}, {KW_RUNHIDEWAIT, kShowHidden, kWait},
    {KW_RUNICON, kShowIcon, kNoWait},   {KW_RUNICONWAIT, kShowIcon, kWait},
    {KW_RUNZOOM, kShowZoomed, kNoWait}, {KW_RUNZOOMWAIT, kShowZoomed, kWait},
};

const RunForm &FormOf(int id) {
  for (const RunForm &f : kRunForms)
    if (f.id == id) return f;
  return kRunForms[0];
}

// cell.text is an offset from heap_base, with 0 for no text. A cell without a string gives the
// empty text, so callers need no null test.
const char *ArgText(BDS *bds, ArgFrame *args, int n) {
  const ValueCell &cell = args->arg[n].v;
  return (cell.flags & VAL_STRING) && cell.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.text) : "";
}

// Wide text has its own flag and offset: a cell that holds only narrow text gives the empty string
// here and is not converted.
const wchar_t *ArgWide(BDS *bds, ArgFrame *args, int n) {
  const ValueCell &cell = args->arg[n].v;
  return (cell.flags & VAL_UNICODE) && cell.wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + cell.wide)
                                                 : L"";
}

}  // namespace

int FnRunFamily(BDS *bds, int id, ExprCell *result, ArgFrame *args) {
  const RunForm &form = FormOf(id);
  // The caller is given as KW_RUNSHELL for each id, so these forms do not take the print route; id
  // matters only for the window state and the wait.
  int answer = RunProgram(bds, ArgText(bds, args, 1), ArgText(bds, args, 2), "", form.display, form.wait,
                          KW_RUNSHELL, nullptr, nullptr, nullptr, kNoLogon);
  SetIntResult(result, answer);
  return answer;
}

int FnRunFamilyW(BDS *bds, int id, ExprCell *result, ArgFrame *args) {
  const RunForm &form = FormOf(id);
  int answer = RunProgramW(bds, ArgWide(bds, args, 1), ArgWide(bds, args, 2), L"", form.display, form.wait,
                           KW_RUNSHELL, nullptr, nullptr, nullptr, kNoLogon);
  SetIntResult(result, answer);
  return answer;
}

int ShellExecuteFile(BDS *bds, const char *file, const char *parameters, const char *directory, int32_t display,
                     const char *operation) {
  if (!file || !*file) return Fail(bds, kMsgShellExecuteErrorLaunchingSpecifiedFile);
  // Unlike ShowCommandOf, an unknown display type is not refused but shown normally, and
  // kShowNormal becomes SW_SHOW.
  int show = display == kShowIcon ? SW_MINIMIZE : display == kShowNormal ? SW_SHOW
             : display == kShowZoomed ? SW_SHOWMAXIMIZED : display == kShowHidden ? SW_HIDE : SW_SHOWNORMAL;
  // A null operation asks the shell for the file type's default verb, so an empty operation text
  // is turned into null.
  HINSTANCE code = ShellExecuteA(bds->host.hwnd_owner, operation && *operation ? operation : nullptr, file,
                                 parameters ? parameters : "", directory ? directory : "", show);
  return uintptr_t(code) > 32 ? 1 : 0;
}
