// The error box's traceback: one row per open structure, bottom first, and
// a last row for the failing line.
#include "engine/errors/call_stack.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/error_box.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/core/process_state.h"
#include "lib/system/system_services.h"
#include <cstdio>

namespace {

constexpr int kRowSize = 1281;

void AddRow(HWND list, const char *row) { SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row)); }

// The row of the error itself, from what the error box shows.
void AddErrorRow(BDS *bds, HWND list, int depth) {
  ScriptLine line;
  int number = ErrorLineInfo(bds, &line);
  char number_text[16] = "";
  // When ErrorLineInfo gives 0 the text stays empty, and the padding in the row format keeps the
  // later columns in place.
  if (number) snprintf(number_text, sizeof number_text, "%d", number);
  char text[40], file[24], row[kRowSize];
  FitLineColumn(bds->scratch.err_line, text, sizeof text);
  FileBaseAndExtension(line.file, file, sizeof file);
  // Numbered one past the open structures: with three open, this row is 4; with none, it is 1.
  snprintf(row, sizeof row, "%3d %-14s %6s %-32s %s", depth + 1, "<error>", number_text, text, file);
  AddRow(list, row);
}

// The columns are aligned by space padding alone, so the list needs a fixed-pitch font, and the
// heading's widths must match those in AddErrorRow.
void FillRows(BDS *bds, HWND list) {
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
  char row[kRowSize];
  snprintf(row, sizeof row, "%3s %-14s %6s %-32s %s", "#", "Type", "Line#", "Error Line", "Source File");
  AddRow(list, row);
  AddRow(list, "");
  int depth = bds->stack.struct_depth;
  // The depth is held to 0..kMaxStructFrames before it bounds the loop over struct_stack; a depth
  // of -1 leaves just the heading and the error row, numbered 1.
  if (depth < 0) depth = 0;
  if (depth > kMaxStructFrames) depth = kMaxStructFrames;
  for (int i = 0; i < depth; ++i) {
    FormatCallStackFrame(bds, i, &bds->stack.struct_stack[i], row, sizeof row, 1);
    AddRow(list, row);
  }
  AddErrorRow(bds, list, depth);
}

}  // namespace

extern "C" INT_PTR CALLBACK StackInfoProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto *bds = lparam ? reinterpret_cast<BDS *>(lparam) : DlgPointLookup(dialog, 0);
      if (!bds) return EndDialog(dialog, IDOK), TRUE;
      char title[256];
      LoadMyString(bds, nullptr, kMsgTraceback248, title, sizeof title);
      SetWindowTextA(dialog, title);
      FillRows(bds, GetDlgItem(dialog, IDC_STACK_LIST));
      ApplyButtonNames(bds, dialog);
      CenterWindow(dialog);
      if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemAsterisk", 99);
      if (bds->settings.dialog_foreground > 0) ForceForeground(bds, dialog, 0);
      // Focus is set here, so the answer must be FALSE: TRUE would let the dialog manager move it
      // to its default control.
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;
    }
    case WM_COMMAND:
      // Notifications from the list must not close the box; any other command does, Esc included,
      // with IDOK as the result.
      if (LOWORD(wparam) != IDC_STACK_LIST) EndDialog(dialog, IDOK);
      return TRUE;
  }
  return FALSE;
}
