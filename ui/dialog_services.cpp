// Services the Dialog() engine shares.
#include "ui/dialog_services.h"
#include <cstdio>
#include <cstring>
#include "com/dialog_bridges.h"
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/settings.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/exec/message_pump.h"
#include "lib/system/input_functions.h"
#include "ui/dialog_loop.h"

// Reads script variables as dialog texts, copies control texts, creates and subclasses control
// windows, and runs the modal message loop. The dialog-variable readers prefix the dialog name
// kept in bds->lib and end in GetVarTextW, which finds the variable and converts it according to
// its cell's flags. These lookups put back the err value they found, so asking for an optional
// variable leaves no error behind. The loop shares loop_running and quit_posted with the window
// procedure's WM_DESTROY, and the two fields decide how the loop ends and whether a quit message
// must still be taken off the queue.
void DialogReportError(BDS *bds, int number, const char *name, const char *value) {
  bds->error.err = uint16_t(number);
  const char *dialog = bds->lib.dialog_name;
  std::string summary = std::to_string(number) + " (";
  std::string detail;
  if (number != 0 && (name || value)) {
    char message[512] = "";
    LoadMyString(bds, nullptr, number, message, sizeof message);
    detail = std::string(message) + ":\r\n\r\n    ";
  }
  if (name && value) {
    // For dialog "Dlg", number 5, name "Caption" and value "x", the summary becomes 5
    // (DlgCaption=`x`) and the detail ends in DlgCaption=`x`. The dialog name is added only in
    // this branch.
    std::string part = std::string(dialog) + name + "=`" + value;
    summary += part + "`)";
    detail += part + "`";
  } else if (name || value) {
    summary += std::string(name ? name : value) + ")";
    detail += name ? name : value;
  } else {
    // With neither name nor value the detail stays empty, so StoreErrorInfo is not called below.
    summary = std::to_string(number) + " ()";
    detail.clear();
  }
  if (summary.size() > 255) summary.resize(255);
  if (detail.size() > 512) detail.resize(512);
  SettingsIniWrite(bds, "Dialog Template", "LastError", summary.c_str());
  if (!detail.empty()) StoreErrorInfo(bds, detail.c_str());
}

void MovePointerToCentre(const RECT &screen_rect) {
  // Absolute moves are in 0..65535 across the primary screen.
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // MulDiv answers -1 for a divisor of zero, which would send the pointer to a wrong place.
  if (width < 1 || height < 1) return;
  LONG x = (screen_rect.left + screen_rect.right) / 2, y = (screen_rect.top + screen_rect.bottom) / 2;
  // A centre at x = 200 on a screen 1920 pixels wide becomes 200 * 65535 / 1920, rounded to 6827.
  SendMouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, MulDiv(x, 65535, width), MulDiv(y, 65535, height), 0, 0);
}

bool DialogVarExists(BDS *bds, const char *name) {
  uint16_t saved = bds->error.err;
  int index = find_var(bds, name, 0);
  bds->error.err = saved;
  return index != kNoVar;
}

bool GetVarTextW(BDS *bds, const char *name, std::wstring *out) {
  out->clear();
  std::string plain = name ? name : "";
  std::string subscripts;
  // "list[2,3]" is split into the name "list" and the subscripts "2,3". Without a closing bracket
  // the rest of the text counts as subscripts.
  size_t bracket = plain.find('[');
  if (bracket != std::string::npos) {
    size_t close = plain.find(']', bracket);
    subscripts = plain.substr(bracket + 1, close == std::string::npos ? std::string::npos : close - bracket - 1);
    plain.resize(bracket);
  }
  uint16_t saved = bds->error.err;
  int index = find_var(bds, plain.c_str(), 0);
  bds->error.err = saved;
  if (index == kNoVar) return false;
  const ValueCell *cell = &bds->vars.var_table[index].cell;
  if (cell->flags & VAL_ARRAY) {
    if (bracket == std::string::npos) {
      *out = L"<array>";
      return true;
    }
    cell = FindArrayElementByText(bds, plain.c_str(), subscripts.c_str());
    bds->error.err = saved;
    if (!cell) return false;
  }
  if (cell->flags & VAL_UNICODE) {
    *out = cell->wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->wide)) : L"";
    return true;
  }
  if (cell->flags & VAL_STRING) {
    *out = ScriptTextToWide(bds, cell->text ? reinterpret_cast<const char *>(HeapPtr(bds, cell->text)) : "");
    return true;
  }
  // Cells without a text form of their own, such as numbers, are written into this buffer by
  // GetVarAsString, and the text is then cut at its terminator.
  std::string text(4100, '\0');
  if (!GetVarAsString(bds, name, &text[0], int(text.size()))) return bds->error.err = saved, false;
  bds->error.err = saved;
  text.resize(strlen(text.c_str()));
  *out = ScriptTextToWide(bds, text.c_str());
  return true;
}

bool GetDialogVarText(BDS *bds, const char *suffix, std::string *out) {
  std::wstring wide;
  if (!GetDialogVarTextW(bds, suffix, &wide)) return false;
  *out = WideToScriptText(bds, wide.c_str());
  return true;
}

bool GetDialogVarTextW(BDS *bds, const char *suffix, std::wstring *out) {
  std::string name = std::string(bds->lib.dialog_name) + suffix;
  return GetVarTextW(bds, name.c_str(), out);
}

int GetDialogVarNumber(BDS *bds, const char *suffix) {
  std::string text;
  if (!GetDialogVarText(bds, suffix, &text)) return kMissingNumber;
  return StrToInt(text.c_str());
}

int SetDialogVarText(BDS *bds, const char *name, const wchar_t *text) {
  return SetVar(bds, name, text ? text : L"", 0, SETVAR_UNICODE);
}

int SetDialogVarInt(BDS *bds, const char *name, int32_t value) { return SetVar(bds, name, nullptr, value, SETVAR_INT); }

wchar_t *DupControlText(BDS *bds, const char *text, uint32_t *capacity) {
  *capacity = 0;
  if (!text) return nullptr;
  std::wstring wide = ScriptTextToWide(bds, text);
  return DupControlTextW(wide.c_str(), capacity);
}

// The copy comes from malloc and belongs to the caller. The capacity counts the terminator, so
// "ab" gives 3, and it stays 0 when the text is null or the allocation fails.
wchar_t *DupControlTextW(const wchar_t *text, uint32_t *capacity) {
  *capacity = 0;
  if (!text) return nullptr;
  size_t n = wcslen(text) + 1;
  auto *copy = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
  if (!copy) return nullptr;
  memcpy(copy, text, n * sizeof(wchar_t));
  *capacity = uint32_t(n);
  return copy;
}

// Text kinds are tested before numbers, and a text cell without a heap handle gives an empty
// string and true. When the answer is false, out is left as it was.
bool CellTextW(BDS *bds, const ValueCell *cell, std::wstring *out) {
  if (cell->flags & VAL_UNICODE) {
    *out = cell->wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->wide)) : L"";
    return true;
  }
  if (cell->flags & VAL_STRING) {
    *out = ScriptTextToWide(bds, cell->text ? reinterpret_cast<const char *>(HeapPtr(bds, cell->text)) : "");
    return true;
  }
  if (cell->flags & VAL_INT) {
    *out = std::to_wstring(cell->integer);
    return true;
  }
  if (cell->flags & VAL_FLOAT) {
    char text[kFloatTextSize];
    if (!FloatToStr(bds, cell->real, text)) return false;
    *out = ScriptTextToWide(bds, text);
    return true;
  }
  return false;
}

std::wstring WindowTextOf(HWND window) {
  int n = GetWindowTextLengthW(window);
  // The buffer has room for the terminator that GetWindowTextW writes. The resize below drops it,
  // along with any tail left over if the text became shorter between the two calls.
  std::wstring text(size_t(n) + 1, L'\0');
  GetWindowTextW(window, &text[0], n + 1);
  text.resize(wcslen(text.c_str()));
  return text;
}

void TrimLeadingBlanks(std::string *text) {
  size_t n = 0;
  while (n < text->size() && ((*text)[n] == ' ' || (*text)[n] == '\t')) ++n;
  text->erase(0, n);
}

void TrimTrailingBlanks(std::string *text) {
  while (!text->empty() && (text->back() == ' ' || text->back() == '\t')) text->pop_back();
}

HWND CreateControlWindow(DWORD ex_style, int type, const wchar_t *caption, DWORD style, int x, int y, int w, int h,
                         HWND parent, int index) {
  // For a child window the menu argument carries the control id. OnCommand and WM_NOTIFY subtract
  // kControlIdBase again to get back to the index in dlg->controls.
  return CreateWindowExW(ex_style, kControlClassTable[type].window_class, caption ? caption : L"", style, x, y, w, h,
                         parent, reinterpret_cast<HMENU>(intptr_t(index + kControlIdBase)), ModuleInstance(),
                         nullptr);
}

void SetControlFont(HWND window, const DialogControl *c) {
  HFONT font = c->font ? c->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
}

void SubclassControl(DialogInstance *dlg, DialogControl *c, HWND window, WNDPROC proc) {
  c->old_wndproc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  // The instance is stored before the procedure is replaced, so the new procedure finds it from
  // its first message on.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dlg));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

// RunDialog enables the owner again only after an answer of 1. An owner that was already disabled
// gives 0 and therefore stays disabled afterwards.
int DisableParentDialog(BDS *bds) {
  HWND owner = bds->host.hwnd_owner;
  if (!owner || !IsWindow(owner)) return 0;
  // As the script-engine object every owner counts as a dialog.
  if (!IsScriptEngineObject(bds)) {
    wchar_t name[32] = L"";
    GetClassNameW(owner, name, 32);
    if (lstrcmpW(name, kDialogClass) != 0) return 0;
  }
  if (!IsWindowEnabled(owner)) return 0;
  EnableWindow(owner, FALSE);
  return 1;
}

namespace {

bool PreTranslateDialogMessage(HWND dialog, MSG *msg) {
  bool keyboard = msg->message >= 0x100 && msg->message <= 0x108;
  bool mouse = msg->message >= 0x200 && msg->message <= 0x209;
  if (!keyboard && !mouse) return false;
  HWND focus = GetFocus();
  if (focus && IsChild(dialog, focus)) {
    // The focus may be in a window nested inside a control. The climb stops at the dialog's direct
    // child, which is offered the message before the dialog's own key handling; an answer of 1
    // means it used the message up.
    HWND top = focus;
    while (GetParent(top) && GetParent(top) != dialog) top = GetParent(top);
    if (SendMessageW(top, 0x037F, 0, reinterpret_cast<LPARAM>(msg)) == 1) return true;
  }
  return IsDialogMessageW(dialog, msg) != 0;
}

}  // namespace

void RunDialogMessageLoop(BDS *bds, DialogInstance *dlg, HWND dialog) {
  MSG msg;
  while (dlg->loop_running) {
    int got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW answers 0 when it has taken the quit message off the queue, so nothing is left
    // to drop after the loop. An answer of -1 is a failure and also ends the loop.
    if (got == 0) dlg->quit_posted = false;
    if (got != 1) break;
    // On a stop request the message just taken is not dispatched, and the result becomes 0, the
    // same as a cancel.
    if (bds->error.cancel_flag) {
      bds->lib.dialog_result = 0;
      break;
    }
    if (IsWindow(dialog)) {
      if (dlg->accelerators && TranslateAcceleratorW(dialog, dlg->accelerators, &msg)) continue;
      if (PreTranslateDialogMessage(dialog, &msg)) continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // A stop request seen on a message queued before the window's own quit
  // (a thread message of the host's) leaves that quit behind: it would end
  // the host's loop, or every later dialog at once.
  if (dlg->quit_posted) {
    DropQuitMessage();
    dlg->quit_posted = false;
  }
}

void PumpDialogMessages(BDS *bds) {
  MSG msg;
  bool any = false;
  while (!bds->error.cancel_flag && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    HWND w = msg.hwnd;
    // A message for a control with a tab stop is tried on its parent, because IsDialogMessageW
    // needs the dialog window to handle TAB and the arrow keys.
    if (w && (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP)) w = GetParent(w);
    if (!(w && IsWindow(w) && IsDialogMessageW(w, &msg))) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    CheckCtrlBreak(bds);
    Sleep(0);
  }
  // An empty queue never reaches the check inside the loop, so the break key is tested here once.
  if (!any) CheckCtrlBreak(bds);
}

