// Message texts from the string table and the box-or-log output.
#include "engine/errors/messages.h"
#include "engine/errors/language_module.h"
#include "engine/core/modal_boxes.h"
#include "engine/core/process_state.h"
#include "lib/system/system_services.h"
#include <cstdio>
#include <cstring>

namespace {

// "~" is a line break and "|" a TAB in message texts; double-byte characters
// are stepped over whole so that a trail byte is never taken for either.
void ExpandMessageMarks(char *s) {
  for (; *s; ++s) {
    // The test of s[1] matters when a text ends in a lone lead byte: stepping over it would put s
    // on the terminator, and the loop's own step would then run past the end.
    if (g_platform.dbcs_enabled && IsDBCSLeadByte(static_cast<BYTE>(*s)) && s[1]) {
      ++s;
      continue;
    }
    if (*s == '~') *s = '\n';
    else if (*s == '|') *s = '\t';
  }
}

}  // namespace

namespace {

// The loader behind both exports: the language module's text when it has
// one, else the module's string table; then the marks expanded.
int LoadMessage(BDS *bds, LanguageModule *lang, HMODULE module, int number, char *buffer, int size) {
  // Each caller passes its own LanguageModule, so the ANSI and wide loaders look up and refresh
  // separately. The buffer is emptied first and therefore holds a terminated string on every
  // failure after that.
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (number == 0 || !lang->looked_up) LanguageModuleFile(bds, lang, true);
  if (number <= 0) return 0;
  // Numbers below 100 are refused by LanguageModuleText and so come from the string table. An
  // entry that is present but empty counts as found: it hides the string table's text and the
  // answer is 0.
  if (!LanguageModuleText(lang->file, number, buffer, size)) {
    int n = LoadStringA(module ? module : ModuleInstance(), UINT(number), buffer, size);
    if (n <= 0) {
      buffer[0] = 0;
      return 0;
    }
  }
  ExpandMessageMarks(buffer);
  return int(strlen(buffer));
}

}  // namespace

extern "C" int LoadMyString(BDS *bds, HMODULE module, int number, char *buffer, int size) {
  return LoadMessage(bds, &g_language_ansi, module, number, buffer, size);
}

extern "C" int LoadMyStringW(BDS *bds, HMODULE module, int number, wchar_t *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  char text[kScratchSlot];
  if (!LoadMessage(bds, &g_language_wide, module, number, text, sizeof text)) return 0;
  UINT cp = bds ? bds->settings.code_page : CP_ACP;
  // The length -1 converts the terminator too, so n counts it and the answer is n - 1. When the
  // text does not fit the result is 0; the last element is then zeroed so that wcslen has an end
  // to find.
  int n = MultiByteToWideChar(cp, 0, text, -1, buffer, size);
  if (n <= 0) {
    buffer[size - 1] = 0;
    return int(wcslen(buffer));
  }
  return n - 1;
}

void AppendErrorLog(BDS *bds, const char *caption, const char *text) {
  // No sharing is allowed, so while another handle has the log open this entry is dropped.
  // OPEN_ALWAYS keeps earlier entries but starts at offset 0, hence the move to the end before
  // writing.
  HANDLE f = CreateFileA(bds->quiet.error_log_name, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  SetFilePointer(f, 0, nullptr, FILE_END);
  SYSTEMTIME t;
  GetLocalTime(&t);
  char title[256] = "";
  if (bds->host.hwnd_host) GetWindowTextA(bds->host.hwnd_host, title, sizeof title);
  char head[400];
  snprintf(head, sizeof head, "%02d/%02d/%02d  %02d:%02d:%02d  %s\r\n\r\n", t.wMonth, t.wDay,
           t.wYear % 100, t.wHour, t.wMinute, t.wSecond, title);
  DWORD written;
  auto put = [&](const char *s) { WriteFile(f, s, DWORD(strlen(s)), &written, nullptr); };
  put(head);
  if (caption && *caption) {
    put(caption);
    put("\r\n");
  }
  put("\r\n");
  if (text && *text) {
    put(text);
    put("\r\n");
  }
  put("\r\n<HR>\r\n\r\n");
  CloseHandle(f);
}

// In quiet mode an empty or null text or caption leaves the earlier one in msg_buf, and the log is
// written only when it has a name. Callers must expect IDCANCEL there even for a box that has just
// an OK button.
int ShowOrLogMessage(BDS *bds, HWND owner, const char *text, const char *caption, UINT style) {
  if (bds && bds->quiet.quiet_mode) {
    if (text && *text) lstrcpynA(bds->quiet.msg_buf_text, text, sizeof bds->quiet.msg_buf_text);
    if (caption && *caption) lstrcpynA(bds->quiet.msg_buf_caption, caption, sizeof bds->quiet.msg_buf_caption);
    if (bds->quiet.error_log_name[0]) AppendErrorLog(bds, caption, text);
    return IDCANCEL;
  }
  // Without an instance there is no quiet mode or input blocking to consult, so the plain system
  // box is used.
  if (!bds) return MessageBoxA(owner ? owner : GetFocus(), text, caption, style);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  int blocked = SetInputBlocking(bds, 1);
  int answer = MessageBoxCall(bds, owner ? owner : GetFocus(), text, caption, style);
  // A negative answer from the first SetInputBlocking call is not a state to put back, so it is
  // skipped.
  if (blocked >= 0) SetInputBlocking(bds, blocked);
  return answer;
}
