// The single-step dialog.
#include "engine/debug/step_dialog.h"
#include <cstdio>
#include <cstring>
#include <string>
#include "engine/core/modal_boxes.h"
#include "engine/core/process_state.h"
#include "engine/core/variables.h"
#include "engine/debug/trace.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/exec/message_pump.h"
#include "lib/system/system_services.h"

namespace {

// The err value of a cancelled run, set by the Cancel button and again by ShowDebugDialog.
constexpr uint16_t kCancel = 9999;
// Fill treats a last error of 0, 10000 or 19000 (this number plus 9000) as nothing to report.
constexpr uint32_t kEndedRun = 10000;

// The next line the dialog shows, for the length of one dialog.
thread_local const char *g_next_line = "";

std::string Message(BDS *bds, int number) {
  char text[kScratchSlot] = "";
  LoadMyString(bds, nullptr, number, text, sizeof text);
  return text;
}

void SetText(HWND dialog, int id, const std::string &text) { SetDlgItemTextA(dialog, id, text.c_str()); }

// Called before EndDialog, while the window still exists. When the rectangle can't be read, the
// one saved earlier stays in force.
void SaveRect(BDS *bds, HWND dialog) {
  RECT r;
  if (!GetWindowRect(dialog, &r)) return;
  bds->debug.debug_rect[0] = r.left;
  bds->debug.debug_rect[1] = r.top;
  bds->debug.debug_rect[2] = r.right;
  bds->debug.debug_rect[3] = r.bottom;
  bds->debug.debug_rect_saved = 1;
}

void Place(BDS *bds, HWND dialog) {
  RECT r;
  GetWindowRect(dialog, &r);
  int w = r.right - r.left, h = r.bottom - r.top, x, y;
  if (bds->debug.debug_rect_saved) {
    x = bds->debug.debug_rect[0];
    y = bds->debug.debug_rect[1];
    // The saved values are edges, not sizes, so width and height come from differences.
    w = bds->debug.debug_rect[2] - bds->debug.debug_rect[0];
    h = bds->debug.debug_rect[3] - bds->debug.debug_rect[1];
  } else {
    // First showing: the lower right corner goes to 95% of the screen. With a width of 1920 and a
    // dialog 400 wide, x is 1824 - 400 = 1424.
    x = GetSystemMetrics(SM_CXSCREEN) * 95 / 100 - w;
    y = GetSystemMetrics(SM_CYSCREEN) * 95 / 100 - h;
  }
  SetWindowPos(dialog, HWND_TOPMOST, x, y, w, h, 0);
}

// The watch field's name: up to the first "=" or blank outside brackets.
std::string WatchedName(const char *text) {
  // For "a[1, 2] = 5" the blank inside the brackets is kept and the name is "a[1, 2]". A stray "]"
  // leaves depth at 0.
  std::string name;
  int depth = 0;
  for (const char *p = text; *p; ++p) {
    if (*p == '[') ++depth;
    if (*p == ']' && depth) --depth;
    if (!depth && (*p == '=' || *p == ' ')) break;
    name += *p;
  }
  return name;
}

// The answer replaces the name in the same field. WatchedName cuts it back to the name, so
// pressing the button again refreshes the value.
void ShowVariable(BDS *bds, HWND dialog) {
  char text[kScratchSlot] = "";
  GetDlgItemTextA(dialog, IDC_DBG_WATCH, text, sizeof text);
  std::string name = WatchedName(text);
  char value[kScratchSlot] = "";
  // Looking at a variable must not change the script's error; GetVarAsString doesn't restore err
  // after reading an array element.
  uint16_t err = bds->error.err;
  int found = GetVarAsString(bds, name.c_str(), value, sizeof value);
  bds->error.err = err;
  SetText(dialog, IDC_DBG_WATCH, found ? name + " = \"" + value + "\"" : name + " " + Message(bds, kMsgUnknownVariable));
}

// On entry debug_line still holds the line announced by the previous dialog, now shown as the
// current one; it must be used before the next line overwrites it.
void Fill(BDS *bds, HWND dialog) {
  SetText(dialog, IDC_DBG_NEXT, Message(bds, kMsgNext));
  SetText(dialog, IDC_DBG_CANCEL, Message(bds, kMsgCancel));
  SetText(dialog, IDC_DBG_RUN, Message(bds, kMsgRun));
  SetText(dialog, IDC_DBG_SHOW_VAR, Message(bds, kMsgShowVar));
  SetText(dialog, IDC_DBG_LABEL, Message(bds, kMsgNextStatement));
  Place(bds, dialog);
  if (!bds->debug.debug_started) {
    bds->debug.debug_started = 1;
    lstrcpynA(bds->debug.debug_line, Message(bds, kMsgDebugInitialized).c_str(), sizeof bds->debug.debug_line);
    if (bds->debug.debug_watch[0]) SetText(dialog, IDC_DBG_WATCH, bds->debug.debug_watch);
  }
  // Tested before debug_line changes, so that the mask belongs to the same statement as the
  // record.
  bool secret = LineHoldsSecret(bds, bds->debug.debug_line);
  SetText(dialog, IDC_DBG_LINE, ShownLine(bds->debug.debug_line));
  SetText(dialog, IDC_DBG_RECORD, secret ? std::string("VALUE => ********") : StatementRecord(bds, false));
  uint32_t last = bds->error.last_err;
  if (last == 0 || last == kEndedRun || last == kEndedRun + 9000) {
    SetText(dialog, IDC_DBG_ERROR, "");
  } else {
    SetText(dialog, IDC_DBG_ERROR, ErrorRecord(bds));
    MessageBeep(MB_OK);
  }
  // Kept for the next dialog, which shows it as its current line. Longer text is cut to the
  // buffer.
  lstrcpynA(bds->debug.debug_line, g_next_line, sizeof bds->debug.debug_line);
  SetText(dialog, IDC_DBG_NEXT_LINE, ShownLine(bds->debug.debug_line));
  if (bds->settings.dialog_foreground > 0) ForceForeground(bds, dialog, 0);
}

}  // namespace

// Answers 1 to go on, also when no dialog is shown, and 0 with err 9999 on cancel.
int ShowDebugDialog(BDS *bds, const char *next_line) {
  // Quiet mode runs unattended: no dialog may wait for a press.
  if (bds->quiet.quiet_mode) return 1;
  // The innermost structure frame is not running, so its lines are being skipped. They are shown
  // only when debug_step is -1.
  bool passed_over = bds->stack.struct_depth > 0 && bds->stack.struct_stack[bds->stack.struct_depth - 1].state != SF_RUN;
  if ((bds->run.top_state || passed_over) && int32_t(bds->debug.debug_step) != -1) return 1;
  // The dialog's one LPARAM carries bds, so the line reaches Fill through this variable.
  g_next_line = next_line ? next_line : "";
  int blocked = SetInputBlocking(bds, 1);
  INT_PTR answer = DialogBoxCall(bds, ModuleInstance(), "DEBUG", bds->host.hwnd_owner, DebugProc,
                                 reinterpret_cast<LPARAM>(bds));
  if (answer == 1 && blocked >= 0) SetInputBlocking(bds, blocked);
  DelayWithMessages(bds, 20);
  PumpMessages(bds);
  if (bds->ui.cur_cursor) SetCursor(bds->ui.cur_cursor);
  // Any answer but 1 counts as a cancel.
  if (answer != 1) {
    bds->error.err = kCancel;
    return 0;
  }
  return 1;
}

// The dialog's answer is ignored and err put back, so pressing Cancel here doesn't leave 9999
// behind.
void ShowEndOfJob(BDS *bds, char *buffer, int size) {
  snprintf(buffer, size_t(size), ";;;%s;;;", Message(bds, kMsgENDJOB).c_str());
  uint16_t err = bds->error.err;
  ShowDebugDialog(bds, buffer);
  bds->error.err = err;
}

extern "C" INT_PTR CALLBACK DebugProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto *bds = reinterpret_cast<BDS *>(lparam);
      if (!bds) return EndDialog(dialog, 0), TRUE;
      // Later messages don't carry bds, so WM_COMMAND fetches it from here; a command arriving
      // earlier finds null and is left unhandled.
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      DlgPointLookup(dialog, reinterpret_cast<uintptr_t>(bds));
      Fill(bds, dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      auto *bds = reinterpret_cast<BDS *>(GetWindowLongPtrA(dialog, DWLP_USER));
      if (!bds) return FALSE;
      switch (LOWORD(wparam)) {
        case IDC_DBG_NEXT:
          SaveRect(bds, dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_DBG_RUN:
          // Unlike Next, this clears debug_step, including a -1.
          bds->debug.debug_step = 0;
          SaveRect(bds, dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_DBG_CANCEL:
          // The position isn't saved here, so a later dialog opens where Next or Run last left it.
          bds->error.err = kCancel;
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_DBG_SHOW_VAR:
          ShowVariable(bds, dialog);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}
