// The script error box: the quiet-mode log entry, or the "ERRORMSGB" /
// "ERRORMSG" dialog with its extended information and traceback buttons.
#include "engine/errors/error_box.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/error_info.h"
#include "engine/errors/help_link.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/core/modal_boxes.h"
#include "engine/core/process_state.h"
#include "engine/core/udf_entry.h"
#include "lib/system/system_services.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTitleMax = 500;  // the host window's title in the box's title

// Returns a string of its own, so several messages can be joined in one expression without sharing
// a scratch slot.
std::string Message(BDS *bds, int number) {
  char text[kScratchSlot];
  LoadMyString(bds, nullptr, number, text, sizeof text);
  return text;
}

std::string HostTitle(BDS *bds) {
  char title[kTitleMax + 1] = "";
  if (bds->host.hwnd_host) GetWindowTextA(bds->host.hwnd_host, title, sizeof title);
  return title;
}

// The name of the running user-defined function, "" outside one.
std::string RunningFunction(BDS *bds) {
  int udf = bds->funcs.udf_current;
  // The index is checked against the table and the slot against null before the entry is read.
  if (udf < 0 || udf >= kUdfMax || !bds->funcs.udf_ptrs[udf]) return "";
  return static_cast<const UdfEntry *>(bds->funcs.udf_ptrs[udf])->name;
}

int TextWidth(HDC dc, const std::string &text) {
  SIZE size{};
  // Measures with the font selected into dc, so the caller must select the control's font first.
  // If the call fails, the zeroed size gives width 0.
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  return size.cx;
}

// Byte offsets where the characters of an ANSI text start, and its end:
// a double-byte character is never split.
std::vector<size_t> CharacterStarts(const std::string &text) {
  std::vector<size_t> starts;
  for (const char *p = text.c_str(); *p; p = CharNextA(p)) starts.push_back(size_t(p - text.c_str()));
  // The end is stored as one more entry, so the list holds the character count plus one: "abc"
  // gives 0, 1, 2, 3. FitToControl relies on this when it keeps no characters on the right.
  starts.push_back(text.size());
  return starts;
}

// Shortens a text to the width of a control by putting "..." in its middle,
// so that both the start and the file name's end stay readable; a text that
// no shortening fits is left as it is.
std::string FitToControl(HWND control, const std::string &text) {
  RECT r;
  if (!control || !GetClientRect(control, &r)) return text;
  HDC dc = GetDC(control);
  if (!dc) return text;
  // A DC fresh from GetDC does not carry the control's font; without this the widths would be
  // measured in another one. The old font is put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
  std::string fitted = text;
  if (TextWidth(dc, text) > r.right) {
    std::vector<size_t> starts = CharacterStarts(text);
    size_t count = starts.size() - 1;
    fitted = text;
    // Tries the longest form first and drops one character at a time. For 10 characters the first
    // try keeps 9, 5 on the left and 4 on the right; the last keeps 1 on the left. An empty text
    // never enters the loop.
    for (size_t keep = count; keep-- > 1;) {
      size_t left = (keep + 1) / 2, right = keep / 2;
      std::string form = text.substr(0, starts[left]) + "..." + text.substr(starts[count - right]);
      if (TextWidth(dc, form) <= r.right) {
        fitted = form;
        break;
      }
    }
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return fitted;
}

void SetItemText(HWND dialog, int id, const std::string &text) { SetDlgItemTextA(dialog, id, text.c_str()); }

// Controls 110 and 111: where the failing line lies.
void ShowErrorPlace(BDS *bds, HWND dialog) {
  ScriptLine line;
  // The marker kind decides how the place is split over the two controls. With kind -1 the first
  // names the line and the running routine, the second the file. With another kind the first names
  // the line and the file, the second the routine. Kind 0 words the number as near the line
  // instead of on it.
  int number = ErrorLineInfo(bds, &line);
  std::string file = line.file, routine = RunningFunction(bds);
  std::string quoted = Message(bds, kMsgRoutine) + " \"" + routine + "\"";
  std::string where, where2;
  if (number) {
    where = Message(bds, line.kind != 0 ? kMsgLine : kMsgNearLine) + " " + std::to_string(number);
    if (line.kind == -1 && bds->funcs.udf_current != -1) where += " " + Message(bds, kMsgOf) + " " + quoted;
    else if (line.kind != -1 && !file.empty()) where += " " + Message(bds, kMsgOf) + " " + file;
  } else if (!file.empty()) {
    where = Message(bds, kMsgIn) + " " + file;
  }
  if (line.kind == -1 && !file.empty()) where2 = Message(bds, kMsgIn) + " " + file;
  else if (line.kind != -1 && bds->funcs.udf_current != -1) where2 = Message(bds, kMsgIn) + " " + quoted;
  SetItemText(dialog, IDC_ERR_WHERE, FitToControl(GetDlgItem(dialog, IDC_ERR_WHERE), where));
  SetItemText(dialog, IDC_ERR_WHERE2, FitToControl(GetDlgItem(dialog, IDC_ERR_WHERE2), where2));
}

bool BrowserAvailable(BDS *bds, char *command, int size) {
  // The command is emptied before the tests, so the buffer is a valid string even when the help
  // link is off and GetBrowserCommand is not reached.
  if (size > 0) command[0] = 0;
  return bds->error.error_help_link_on && bds->error.error_help_link[0] && GetBrowserCommand(bds, command, size);
}

void ShowButtons(BDS *bds, HWND dialog) {
  char info[kScratchSlot];
  SetItemText(dialog, IDC_ERR_MORE_INFO, Message(bds, kMsgMoreErrorInfo));
  // The button is enabled only when information has been gathered for this error.
  EnableWindow(GetDlgItem(dialog, IDC_ERR_MORE_INFO), ErrorInfoText(bds, info, sizeof info)[0] != 0);
  SetItemText(dialog, IDC_ERR_TRACEBACK, Message(bds, kMsgTraceback));
  SetItemText(dialog, IDC_ERR_WEB_PAGE, Message(bds, kMsgTechSupportWebPage));
  char browser[MAX_PATH];
  ShowWindow(GetDlgItem(dialog, IDC_ERR_WEB_PAGE), BrowserAvailable(bds, browser, sizeof browser) ? SW_SHOW : SW_HIDE);
  // The presence of a Cancel button tells the two templates apart. The box with Continue and Exit
  // has fixed names and leaves the script's button names pending; the box with OK alone uses them
  // up.
  if (GetDlgItem(dialog, IDCANCEL)) {
    SetItemText(dialog, IDOK, Message(bds, kMsgContinue));
    SetItemText(dialog, IDCANCEL, Message(bds, kMsgExit));
  } else {
    ApplyButtonNames(bds, dialog);
  }
}

void InitErrorBox(BDS *bds, HWND dialog) {
  SetWindowTextA(dialog, (Message(bds, kMsgError) + "  " + HostTitle(bds)).c_str());
  SetItemText(dialog, IDC_ERR_HEADING, Message(bds, kMsgError));
  SetItemText(dialog, IDC_ERR_SCRIPT, bds->run.script_path);
  SetItemText(dialog, IDC_ERR_MESSAGE, bds->scratch.err_msg);
  SetItemText(dialog, IDC_ERR_LINE, bds->scratch.err_line);
  ShowErrorPlace(bds, dialog);
  SetItemText(dialog, IDC_ERR_ABOUT, std::string(bds->scratch.host_about_title) + "\n" +
                                         Message(bds, kMsgZYLVersion) + " " + Message(bds, kMsgVersionText));
  ShowButtons(bds, dialog);
  CenterWindow(dialog);
  if (bds->settings.dialog_foreground > 0) ForceForeground(bds, dialog, 0);
  // The focus is set by hand, which is why WM_INITDIALOG answers FALSE: with TRUE the dialog
  // manager would choose the focus itself.
  SetFocus(GetDlgItem(dialog, IDOK));
}

void ShowMoreInfo(BDS *bds, HWND dialog) {
  char info[kScratchSlot];
  if (!ErrorInfoText(bds, info, sizeof info)[0]) return;
  MessageBoxCall(bds, dialog, info, Message(bds, kMsgMoreErrorInformation).c_str(), MB_SETFOREGROUND | MB_ICONWARNING);
}

void ShowTraceback(BDS *bds, HWND dialog) {
  // Keeps the earlier blocking state for the end of the function; a negative answer means there is
  // nothing to restore.
  int blocked = SetInputBlocking(bds, 1);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  DialogBoxCall(bds, ModuleInstance(), "STACKINFO", dialog, StackInfoProc, reinterpret_cast<LPARAM>(bds));
  // The host window was brought forward for the traceback, so the error box has to be brought back
  // in front of it.
  ForceForeground(bds, dialog, 0);
  if (blocked >= 0) SetInputBlocking(bds, blocked);
}

// Runs the box; answers its end code (1 Continue or OK, 2 Exit, 140 the web
// page, -1 when the box could not be shown).
INT_PTR RunErrorBox(BDS *bds, HWND owner, bool ok_only) {
  int blocked = SetInputBlocking(bds, 1);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemHand", 99);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  char browser[MAX_PATH];
  // The browser command is looked up before the box runs and kept for the web page answer.
  // ShowButtons makes the same test to decide whether that button is visible.
  BrowserAvailable(bds, browser, sizeof browser);
  INT_PTR answer = DialogBoxCall(bds, ModuleInstance(), ok_only ? "ERRORMSG" : "ERRORMSGB", owner, ErrorMsgProc,
                                 reinterpret_cast<LPARAM>(bds));
  // The page is opened after the box has closed; the answer stays 140, which ShowScriptError takes
  // as the end of the run.
  if (answer == IDC_ERR_WEB_PAGE) OpenUrl(bds, browser, bds->error.error_help_link);
  if (blocked >= 0) SetInputBlocking(bds, blocked);
  return answer;
}

}  // namespace

int ErrorLineInfo(BDS *bds, ScriptLine *line) {
  // Without an offset or a buffer there is nothing to look up. The line is zeroed, so its text is
  // empty, and only the script's path and kind -1 are filled in.
  if (bds->outcome.final_offset == -1 || !bds->outcome.final_buffer) {
    memset(line, 0, sizeof *line);
    line->kind = -1;
    lstrcpynA(line->file, bds->run.script_path, sizeof line->file);
    return 0;
  }
  return LookupScriptLine(bds, bds->outcome.final_buffer, uint32_t(bds->outcome.final_offset), bds->outcome.final_udf,
                          bds->outcome.final_udf >= 0, line);
}

INT_PTR ShowPreparedErrorBox(BDS *bds, HWND owner, bool ok_only) {
  // The default owner is settled before the mode is tested, so the box and the log get the same
  // one.
  if (!owner) owner = bds->host.hwnd_owner;
  if (!bds->quiet.quiet_mode) return RunErrorBox(bds, owner, ok_only);
  UINT style = MB_SETFOREGROUND | (ok_only ? (MB_ICONERROR | MB_OK) : (MB_ICONWARNING | MB_OKCANCEL));
  return ShowOrLogMessage(bds, owner, bds->scratch.err_line, bds->scratch.err_msg, style);
}

int ShowScriptError(BDS *bds, HWND owner, int text_number, int err, int severity) {
  // Stored before the early return below, so that even a minor error passed over under @OFF is
  // known to the handlers' description.
  bds->error.handler_err = uint32_t(err);
  if (bds->error.error_mode == 0 && severity == SEVERITY_MINOR) return 1;  // @OFF: err stays for LastError
  char *line = bds->scratch.err_line;
  char *msg = bds->scratch.err_msg;
  // Numbers below 100 leave err_line, and below err_msg, as the caller prepared them.
  if (text_number >= 100) LoadMyString(bds, nullptr, text_number, line, kScratchSlot);
  if (err >= 100) {
    char text[kScratchSlot];
    LoadMyString(bds, nullptr, err, text, sizeof text);
    // The text is loaded into a buffer of its own because snprintf must not read from the slot it
    // writes. Error 3096 gives "3096:  " and its text; the prefix takes room, so a very long text
    // loses its end.
    snprintf(msg, kScratchSlot, "%d:  %s", err, text);
  }
  bool ok_only = bds->error.error_mode == 1 || severity == SEVERITY_SEVERE;  // @CANCEL or severe
  INT_PTR answer = ShowPreparedErrorBox(bds, owner, ok_only);
  // Only a Continue goes on: Exit, the web page, the log's Cancel and a box
  // that could not be shown all end the run.
  if (ok_only || answer != IDOK) return 0;
  bds->error.err = 0;
  return 1;
}

extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The pointer comes as the creation parameter, or from DlgPointLookup when that is null. It
      // is stored before InitErrorBox, because later messages read it from DWLP_USER.
      auto *bds = lparam ? reinterpret_cast<BDS *>(lparam) : DlgPointLookup(dialog, 0);
      if (!bds) return EndDialog(dialog, IDCANCEL), TRUE;
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(bds));
      DlgPointLookup(dialog, reinterpret_cast<uintptr_t>(bds));
      InitErrorBox(bds, dialog);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      auto *bds = reinterpret_cast<BDS *>(GetWindowLongPtrA(dialog, DWLP_USER));
      int id = LOWORD(wparam);
      // The edit control reports events such as gaining the focus through WM_COMMAND. Without this
      // test they would fall through to EndDialog and close the box.
      if (id == IDC_ERR_LINE) return TRUE;  // the line's edit notifications
      if (bds && id == IDC_ERR_MORE_INFO) return ShowMoreInfo(bds, dialog), TRUE;
      if (bds && id == IDC_ERR_TRACEBACK) return ShowTraceback(bds, dialog), TRUE;
      // Any other id ends the box and becomes its answer. Escape sends IDCANCEL even in the box
      // with OK alone.
      EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}
