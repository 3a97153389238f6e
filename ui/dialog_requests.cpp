// The requests of an open Dialog() window.
#include "ui/dialog_requests.h"
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/result_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/values/time_date.h"
#include "ui/dialog_callbacks.h"
#include "ui/dialog_com_controls.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_definitions.h"
#include "ui/dialog_loop.h"
#include "ui/dialog_menus.h"
#include "ui/dialog_services.h"
#include "ui/file_list_pairing.h"
#include "ui/picture_drawing.h"
#include "ui/report_view.h"
#include "ui/video_library.h"

namespace {

// The second parameter of a state request: the value text and the result.
struct StateRecord {
  // DialogControlRequest turns a record of another size away before it follows the pointers.
  // Twelve bytes hold the size and two pointers of 4 bytes each.
  uint32_t size;  // always 12
  const char *value;
  ExprCell *result;
};

// The requests send pointers into the caller's stack and read string-heap
// offsets back: only a Dialog() window of this instance, on this thread,
// may receive them. Anything else counts as no window.
HWND DialogWindow(BDS *bds, int32_t handle) {
  HWND w = reinterpret_cast<HWND>(intptr_t(handle));
  if (!IsWindow(w) || GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) return nullptr;
  // GetClassNameW cuts a longer name to 15 characters, so kDialogClass must fit in that length to
  // be recognised.
  wchar_t name[16];
  if (!GetClassNameW(w, name, 16) || lstrcmpW(name, kDialogClass) != 0) return nullptr;
  // The class is compared first because the window slot holds a DialogInstance only in windows of
  // that class. FreeDialogInstance clears the slot before it destroys the window, so a dialog on
  // its way out yields null here.
  DialogInstance *dlg = DialogFromWindow(w);
  return dlg && dlg->bds == bds ? w : nullptr;
}

// Reads a cell as an integer, trying the integer, the float and then the text forms, so an integer
// wins when a cell carries several. A float loses its fraction: 3.9 gives 3 and -3.9 gives -3.
// Text must be a whole integer once its blanks are trimmed. On false, *out keeps its old value.
bool CellInt(BDS *bds, const ValueCell *cell, int32_t *out) {
  ValueCell copy = *cell;
  uint16_t saved = bds->error.err;
  if (!(copy.flags & (VAL_INT | VAL_FLOAT | VAL_STRING | VAL_UNICODE))) return false;
  if (copy.flags & VAL_INT) return *out = copy.integer, true;
  if (copy.flags & VAL_FLOAT) return *out = int32_t(copy.real), true;
  std::string text = (copy.flags & VAL_STRING)
                         ? std::string(copy.text ? reinterpret_cast<const char *>(HeapPtr(bds, copy.text)) : "")
                         : WideToScriptText(bds, copy.wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, copy.wide)) : L"");
  // Puts back the error code found on entry, because this is only a trial conversion: a text that
  // does not convert is reported by the caller, if it matters there at all.
  bds->error.err = saved;
  TrimLeadingBlanks(&text);
  TrimTrailingBlanks(&text);
  if (!IsIntString(text.c_str())) return false;
  *out = StrToInt(text.c_str());
  return true;
}

// Answers the heap offset of the copy. Offset 0 means failure, already reported, so callers can
// hand a zero straight on.
LRESULT HeapText(BDS *bds, const std::string &text) {
  uint32_t offset = HeapStringCopy(bds, text.c_str(), uint32_t(text.size()));
  if (!offset) DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr);
  return LRESULT(offset);
}

// Three digits for every part: RGB(255, 0, 10) becomes "255|000|010". That is 11 characters, well
// inside the buffer.
std::string ColorText(COLORREF c) {
  char text[16];
  snprintf(text, sizeof text, "%.3d|%.3d|%.3d", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// Answers 0 so that a handler can report and leave in a single return statement; NotSupported
// works the same way.
int BadRequest(BDS *bds, int request) {
  std::string detail = "--> " + std::to_string(request);
  DialogReportError(bds, kMsgDialogBadRequestNumber, detail.c_str(), nullptr);
  return 0;
}

// Names the control as the script does: by its number in format 6.1, by its name in 6.2.
int NotSupported(BDS *bds, const DialogInstance *dlg, const DialogControl *c) {
  std::string detail = dlg->version == kDialogFormat61 ? "--> " + std::to_string(c->number) : "--> " + std::string(c->name);
  DialogReportError(bds, kMsgDialogRequestNotSupportedControl, detail.c_str(), nullptr);
  return 0;
}

}  // namespace

// DialogProcOptions ---------------------------------------------------------

namespace {

// What DialogOptionsRequest hands to an option's handler. n is 0 when the value is not numeric, so
// a handler whose row does not demand a number must look at numeric first.
struct OptionCall {
  BDS *bds;
  DialogInstance *dlg;
  HWND dialog;
  int option;
  ValueCell *value;
  bool numeric;  // the value is an integer, n
  int32_t n;
};

// As in the other handlers that take a value, -1 only asks for the present setting. Any other
// number is stored as given, and 0 alone enables the window.
LRESULT SetDisabled(const OptionCall &o) {
  int32_t previous = o.dlg->disabled;
  if (o.n == -1) return previous;
  o.dlg->disabled = o.n;
  DialogEnableWindow(o.bds, o.dialog, o.n == 0);
  return previous;
}

// Copies the old description to the heap before anything changes, then makes the new brush or
// bitmap, and only then drops the old ones. A bad colour or file therefore leaves the present
// background untouched.
LRESULT SetBackground(const OptionCall &o) {
  LRESULT previous = HeapText(o.bds, o.dlg->back_text);
  if (!previous) return 0;
  std::wstring text;
  // An integer cell can only be the question -1; a colour has to come as text, so other integers
  // are refused.
  if ((o.value->flags & VAL_INT) && !(o.value->flags & (VAL_STRING | VAL_UNICODE))) {
    if (o.value->integer == -1) return previous;
    return DialogReportError(o.bds, kMsgDialogBadColorDescription, nullptr, nullptr), 0;
  }
  if (!CellTextW(o.bds, o.value, &text)) return DialogReportError(o.bds, kMsgDialogBadColorDescription, nullptr, nullptr), 0;
  std::string description = WideToScriptText(o.bds, text.c_str());
  TrimLeadingBlanks(&description);
  TrimTrailingBlanks(&description);
  if (description == "-1") return previous;
  HBRUSH brush = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF color = COLORREF(-1);
  if (description.empty() || lstrcmpiA(description.c_str(), "DEFAULT") == 0) {
    // Empty text is stored under the same word, so the next query answers "DEFAULT" for both
    // spellings.
    description = "DEFAULT";
  } else if (description.find('|') != std::string::npos) {
    // The bar tells a colour such as "255|255|0" from a file name, in which Windows does not allow
    // that character.
    if (!ParseColorDescription(description, &color))
      return DialogReportError(o.bds, kMsgDialogBadColorDescription, nullptr, description.c_str()), 0;
    brush = CreateSolidBrush(color);
  } else {
    // Without DrawDib no picture is drawn: a bitmap file is ignored.
    if (!VideoLibraryReady(o.bds)) return previous;
    bitmap = LoadDialogBitmap(o.bds, description);
    if (!bitmap) return DialogReportError(o.bds, kMsgDialogBadBitmapFile, nullptr, description.c_str()), 0;
  }
  // At most one of brush and bitmap is set by now, and both are null for "DEFAULT". Both old
  // handles go, so that a colour replaces a bitmap and the other way round.
  if (o.dlg->back_brush) DeleteObject(o.dlg->back_brush);
  if (o.dlg->back_bitmap) DeleteObject(o.dlg->back_bitmap);
  if (o.dlg->back_palette) DeleteObject(o.dlg->back_palette);  // made from the old bitmap's colours
  o.dlg->back_palette = nullptr;
  o.dlg->back_brush = brush;
  o.dlg->back_bitmap = bitmap;
  o.dlg->back_color = color;
  lstrcpynA(o.dlg->back_text, description.c_str(), sizeof o.dlg->back_text);
  // Asks for the background to be erased, and UpdateWindow then paints at once instead of waiting
  // for the message loop.
  InvalidateRect(o.dialog, nullptr, TRUE);
  UpdateWindow(o.dialog);
  return previous;
}

// Clears every bit this option governs and then sets those of the new kind: 0 none, 1 the system
// menu, 2 with a minimise box, 3 with a maximise box, any other number both boxes. The kinds with
// a minimise box also get WS_EX_APPWINDOW, which gives the dialog a taskbar button.
LRESULT SetFrame(const OptionCall &o) {
  int32_t previous = o.dlg->frame_kind;
  if (o.n == -1) return previous;
  DWORD style = DWORD(GetWindowLongW(o.dialog, GWL_STYLE)) & ~DWORD(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  DWORD ex = DWORD(GetWindowLongW(o.dialog, GWL_EXSTYLE)) & ~DWORD(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT);
  if (o.n == 1) style |= WS_SYSMENU;
  else if (o.n == 2) style |= WS_SYSMENU | WS_MINIMIZEBOX, ex |= WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  else if (o.n == 3) style |= WS_SYSMENU | WS_MAXIMIZEBOX;
  else if (o.n != 0) style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, ex |= WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  SetWindowLongW(o.dialog, GWL_STYLE, LONG(style));
  SetWindowLongW(o.dialog, GWL_EXSTYLE, LONG(ex));
  // Concerns a dialog that had no system menu until now and has no small icon of its own; an icon
  // already set is kept.
  if (previous == 0 && !SendMessageW(o.dialog, WM_GETICON, ICON_SMALL, 0)) SetCloseBoxIcon(o.dialog);
  // Windows keeps the frame's measurements cached, so changed style bits show only after
  // SWP_FRAMECHANGED. The other flags leave position, size and stacking order alone.
  SetWindowPos(o.dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  o.dlg->frame_kind = o.n;
  return previous;
}

// Answers the old title as UTF-16 text, cut to 254 characters, and takes it from the window before
// the new one is set.
LRESULT SetTitle(const OptionCall &o) {
  wchar_t previous[255];
  GetWindowTextW(o.dialog, previous, 255);
  uint32_t offset = HeapStringCopyW(o.bds, previous, uint32_t(wcslen(previous)));
  if (!offset) return DialogReportError(o.bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr), 0;
  // Only an integer cell of -1 is a question here. The text "-1" also counts as numeric, but it is
  // a proper title and is set.
  if (o.numeric && o.n == -1 && (o.value->flags & VAL_INT)) return LRESULT(offset);
  std::wstring text;
  if (!CellTextW(o.bds, o.value, &text)) return DialogReportError(o.bds, kMsgVariableCouldNotConvertedString, nullptr, nullptr), 0;
  // The caption field holds 254 characters and a terminator. The window is given the shortened
  // copy, so the record and the title bar agree.
  lstrcpynW(o.dlg->caption, text.c_str(), 255);
  SetWindowTextW(o.dialog, o.dlg->caption);
  return LRESULT(offset);
}

// The controls lie in tab order, so a definition number is no index and has to be searched for.
LRESULT NameOfControl(const OptionCall &o) {
  for (int i = 0; i < o.dlg->control_count; ++i)
    if (o.dlg->controls[i]->number == o.n) return HeapText(o.bds, o.dlg->controls[i]->name);
  DialogReportError(o.bds, kMsgDialogBadControlNumber, ("--> " + std::to_string(o.n)).c_str(), nullptr);
  return 0;
}

// Serves two options: the control's definition number, or its window handle. A MENUBAR or MENUITEM
// has a number but no window, so the second option is reported as not supported for it.
LRESULT FindControl(const OptionCall &o) {
  int index;
  DialogControl *c = DialogFindControl(o.bds, o.dlg, o.value, 3, &index);
  if (!c) return 0;
  if (o.option == kOptionControlNumber) return c->number;
  if (!c->hwnd) return NotSupported(o.bds, o.dlg, c);
  return reinterpret_cast<LRESULT>(c->hwnd);
}

// This option can only be read, so a value other than -1 is an error. The answer is text, width
// and height with a blank between, such as "200 120".
LRESULT ClientSize(const OptionCall &o) {
  if (o.n != -1)
    return DialogReportError(o.bds, kMsgInvalidValue, ("--> " + std::to_string(o.n)).c_str(), nullptr), 0;
  int width = o.dlg->client_width, height = o.dlg->client_height;
  // A resizable dialog answers the size last kept for its resize event; a fixed one is measured
  // now. A client rectangle starts at 0,0, so right and bottom are its width and height.
  if (!o.dlg->resizable) {
    RECT r;
    GetClientRect(o.dialog, &r);
    width = PixelsToDialogUnitsX(r.right);
    height = PixelsToDialogUnitsY(r.bottom);
  }
  return HeapText(o.bds, std::to_string(width) + " " + std::to_string(height));
}

// The options that act on the dialog (the event words are a range of their
// own): whether the value must be a number, whether only the newer format
// has it, and the handler, which answers the value it replaces.
struct OptionRow {
  int option;
  bool needs_number;
  bool newer_format;
  LRESULT (*serve)(const OptionCall &);
};

// Event words are not listed, since DialogOptionsRequest handles them itself. Both FindControl
// rows share one handler, which looks at the option to choose its answer.
const OptionRow kOptionRows[] = {
    {kOptionDisable, true, false, SetDisabled},
    {kOptionBackground, false, false, SetBackground},
    {kOptionFrame, true, false, SetFrame},
    {kOptionTitle, false, false, SetTitle},
    {kOptionControlName, true, true, NameOfControl},
    {kOptionControlNumber, false, true, FindControl},
    {kOptionControlWindow, false, true, FindControl},
    {kOptionClientSize, true, true, ClientSize},
};

}  // namespace

// Checks come in a fixed order: first that a number was given where one is needed, then that the
// dialog's format and kind know the option, and only then is anything read or changed. The answer
// is the former value, or 0 after a report.
LRESULT DialogOptionsRequest(BDS *bds, DialogInstance *dlg, HWND dialog, int option, ValueCell *value) {
  int32_t n = 0;
  bool numeric = CellInt(bds, value, &n);
  // Event options index option_words directly, so kOptionLastEvent must stay below kDialogEvents.
  bool event_word = option >= 0 && option <= kOptionLastEvent;
  const OptionRow *row = nullptr;
  for (const OptionRow &r : kOptionRows)
    if (r.option == option) row = &r;
  if ((event_word || (row && row->needs_number)) && !numeric)
    return DialogReportError(bds, kMsgDialogExpectingNumericValueParameter, nullptr, nullptr), 0;
  // Event 14 has no word; the newer events and the control options are the
  // newer format's, the resize event a resizable dialog's.
  bool older_format = dlg->version == kDialogFormat61;
  if (option == EV_COM || (event_word && option >= EV_MENU && older_format) ||
      (option == EV_RESIZE && !dlg->resizable) || (row && row->newer_format && older_format))
    return BadRequest(bds, option);
  if (event_word) {
    int32_t previous = dlg->option_words[option];
    // For an event word too, -1 asks without changing, so -1 itself cannot be stored.
    if (n == -1) return previous;
    // The timer's word is its interval in milliseconds. SetTimer with the same id replaces a
    // running timer, so going from 500 to 1000 needs no KillTimer first. When the system refuses,
    // the function leaves before the word is stored, and the old interval stays on record.
    if (option == kOptionTimer) {
      if (n > 0) {
        if (!SetTimer(dialog, 1, UINT(n), nullptr))
          return DialogReportError(bds, kMsgDialogSystemRefusedSetTimer, nullptr, nullptr), 0;
      } else if (previous > 0) {
        KillTimer(dialog, 1);
      }
    }
    dlg->option_words[option] = n;
    return previous;
  }
  if (!row) return BadRequest(bds, option);
  return row->serve(OptionCall{bds, dlg, dialog, option, value, numeric, n});
}

// The window belongs to this thread, so SendMessageW returns only when the request is done, and
// the address of the local value stays valid throughout. A handle that is no dialog of this
// instance gives 0.
int FnDialogProcOptions(BDS *bds, ExprCell *result, int32_t dialog, int32_t option, ValueCell value) {
  HWND w = DialogWindow(bds, dialog);
  if (!w) return 0;
  LRESULT answer = SendMessageW(w, WM_DLGPROCOPTIONS, WPARAM(option), reinterpret_cast<LPARAM>(&value));
  // An answer of 0 can be a proper former value, so failure is read from the error code.
  if (bds->error.err) return 0;
  // For these options the answer is a string-heap offset, not a number. The cell must be flagged
  // as text, or the script would see the bare offset; the title below is the one that comes as
  // UTF-16.
  if (option == kOptionBackground || ((option == kOptionControlName || option == kOptionClientSize) && answer)) {
    result->v.text = uint32_t(answer);
    result->v.flags = answer ? VAL_STRING : VAL_INT;
    if (!answer) result->v.integer = 0;
  } else if (option == kOptionTitle && answer) {
    result->v.wide = uint32_t(answer);
    result->v.flags = VAL_UNICODE;
  } else {
    SetIntResult(result, int32_t(answer));
  }
  return 1;
}

// DialogControlGet -----------------------------------------------------------

namespace {

// Neither this function nor AnsiResult tells its caller of a failed copy. Answer and AnswerW
// return 1 regardless, and the failure shows through the report alone.
void WideResult(BDS *bds, ExprCell *result, const std::wstring &text) {
  if (!SetWideResult(bds, result, text.c_str(), uint32_t(text.size())))
    DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr);
}

void AnsiResult(BDS *bds, ExprCell *result, const std::string &text) {
  if (!SetTextResult(bds, result, text.c_str(), uint32_t(text.size())))
    DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr);
}

// The types a request row accepts, as bits by type.
constexpr uint32_t Types(std::initializer_list<int> types) {
  // One bit for each type, so type numbers must stay below 32; the highest now is 19. The edits,
  // types 2 and 12, give 0x4 | 0x1000 = 0x1004.
  uint32_t bits = 0;
  for (int t : types) bits |= 1u << t;
  return bits;
}
// With every bit set the type test passes for each control, and the row's need decides alone.
constexpr uint32_t kAnyType = ~0u;
// The types whose caption can be read back from their window. MENUITEM is left out because it has
// no window and keeps its caption in the record.
constexpr uint32_t kButtonTexts = Types({CT_STATICTEXT, CT_RADIOBUTTON, CT_CHECKBOX, CT_VARYTEXT, CT_PUSHBUTTON,
                                         CT_PICTUREBUTTON, CT_PICTURE, CT_GROUPBOX});
constexpr uint32_t kListBoxes = Types({CT_FILELISTBOX, CT_ITEMBOX});
constexpr uint32_t kEdits = Types({CT_EDITBOX, CT_MULTILINEBOX});

// What a request row asks of the control besides its type: a definition
// field the type takes, or a window.
enum RowNeed : uint32_t { kNeedNothing = 0, kNeedWindow = 0x80000000 };

// A request row (GetRow, SetRow) serves one request for one group of
// types: `types` (Types(...), or kAnyType with `need` saying the rest) and
// `need` (an ATTR_ bit the type must take, or kNeedWindow). A request's
// rows are tried in order; the first that accepts the control serves it.
template <class Row>
bool RowAccepts(const Row &row, const DialogControl *c) {
  // The type is tested before the need. kNeedWindow is compared as a whole value, so it cannot be
  // combined with an ATTR_ bit in one row; the attribute bits are looked up in the class table.
  if (!(row.types & (1u << c->type))) return false;
  if (row.need == kNeedWindow) return c->hwnd != nullptr;
  return !row.need || (kControlClassTable[c->type].attr_mask & row.need);
}

// Serves a request by its rows: 0 with a report for a number no row has
// and for a control no row of it accepts.
template <class Row, size_t N, class Call>
int ServeByRows(const Row (&rows)[N], const Call &call) {
  // Separates the two reports: a number found in no row is a bad request, while a known number
  // whose rows all turn the control down is one this control does not support.
  bool known = false;
  for (const Row &row : rows) {
    if (row.request != call.request) continue;
    known = true;
    if (RowAccepts(row, call.c)) return row.serve(call);
  }
  return known ? NotSupported(call.bds, call.dlg, call.c) : BadRequest(call.bds, call.request);
}

// What GetRequest hands to a row's handler. value is null when the script gave no value or an
// empty one, so a handler that reads it must allow for that.
struct GetCall {
  BDS *bds;
  DialogInstance *dlg;
  HWND dialog;
  DialogControl *c;
  int request;
  ValueCell *value;
  ExprCell *result;
};

struct GetRow {
  int request;
  uint32_t types;
  uint32_t need;
  int (*serve)(const GetCall &);
};

int Answer(const GetCall &g, const std::string &text) { return AnsiResult(g.bds, g.result, text), 1; }
int AnswerW(const GetCall &g, const std::wstring &text) { return WideResult(g.bds, g.result, text), 1; }

// Several requests share this handler, which passes the request number on. The control must be
// usable as a report view first; if not, the request is reported as unsupported.
int GetReportView(const GetCall &g) {
  if (!ReportViewUsable(g.c)) return NotSupported(g.bds, g.dlg, g.c);
  return ReportViewGetRequest(g.bds, g.dlg, g.c, g.request, g.value, g.result);
}
// Asks the button itself, not the checked word of the record. It serves check boxes and radio
// buttons alike.
int GetChecked(const GetCall &g) {
  return Answer(g, SendMessageW(g.c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0");
}
int GetWindowText(const GetCall &g) { return AnswerW(g, WindowTextOf(g.c->hwnd)); }
int GetMenuCaption(const GetCall &g) { return AnswerW(g, g.c->text ? g.c->text : L""); }
int GetItems(const GetCall &g) { return AnswerW(g, ListItemsText(g.c->hwnd, g.c->type)); }
// A failed read leaves the result cell alone and answers 0, unlike an empty selection, which is a
// proper empty text.
int GetListSelection(const GetCall &g) {
  bool failed;
  std::wstring text = ListSelectionText(g.bds, g.c->hwnd, &failed);
  return failed ? 0 : AnswerW(g, text);
}
// Text typed into the edit field counts as the selection even if the list still has an item
// marked, so combo_change is looked at along with the index. With nothing marked, the window text
// is the answer as well.
int GetComboSelection(const GetCall &g) {
  HWND combo = g.c->hwnd;
  LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (g.c->combo_change == kComboTyped || at == CB_ERR) return AnswerW(g, WindowTextOf(combo));
  LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
  // One character more than the length makes room for the terminator that CB_GETLBTEXT writes; the
  // resize below takes it off again.
  std::wstring text(size_t(n > 0 ? n : 0) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(wcslen(text.c_str()));
  return AnswerW(g, text);
}
int GetDate(const GetCall &g) {
  return AnswerW(g, ScriptTextToWide(g.bds, CalendarDateText(g.bds, g.c->hwnd).c_str()));
}
// The control sets the flag when its position cannot be read, for instance when its edit holds no
// valid number. The script then gets an empty text, which it can tell from "0".
int GetSpinner(const GetCall &g) {
  BOOL error = FALSE;
  LRESULT pos = SendMessageW(g.c->hwnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  return Answer(g, error ? std::string() : std::to_string(int32_t(pos)));
}
// List and edit controls count from 0 and scripts from 1, hence the added 1 here and in
// GetTopLine.
int GetTopItem(const GetCall &g) {
  return AnswerW(g, std::to_wstring(SendMessageW(g.c->hwnd, LB_GETTOPINDEX, 0, 0) + 1));
}
int GetTopLine(const GetCall &g) {
  return AnswerW(g, std::to_wstring(SendMessageW(g.c->hwnd, EM_GETFIRSTVISIBLELINE, 0, 0) + 1));
}
int GetBackColor(const GetCall &g) {
  const DialogControl *c = g.c;
  // A colour counts only together with its brush, except in a REPORTVIEW, for which SetColor
  // stores a colour and makes no brush.
  bool none = c->back_color == COLORREF(-1) || (!c->back_brush && c->type != CT_REPORTVIEW);
  return Answer(g, none ? "DEFAULT" : ColorText(c->back_color));
}
int GetPicture(const GetCall &g) { return Answer(g, g.c->picture_file ? g.c->picture_file : "DEFAULT"); }
int GetTextColor(const GetCall &g) {
  // Works out the default colour on a copy, so that the question does not change the control. A
  // colour set explicitly but equal to the default also reads as "DEFAULT". The copy shares the
  // record's pointers and must not be released.
  DialogControl probe = *g.c;
  probe.text_color = COLORREF(-1);
  ControlDefaultTextColor(g.dlg, &probe);
  bool same = g.c->text_color == COLORREF(-1) || g.c->text_color == probe.text_color;
  return Answer(g, same ? "DEFAULT" : ColorText(g.c->text_color));
}
// Answers which button of the whole group is checked, whichever member was asked. It goes by the
// checked words of the records, which SetRadio keeps in line with the windows.
int GetGroupChecked(const GetCall &g) {
  bool older = g.dlg->version == kDialogFormat61;
  for (int i = 0; i < g.dlg->control_count; ++i) {
    DialogControl *o = g.dlg->controls[i];
    if (o->type == CT_RADIOBUTTON && o->radio_group == g.c->radio_group && o->checked == 1) {
      char number[8];
      // Format 6.1 answers three digits: control 7 gives "007", and "000" below means that none is
      // checked.
      snprintf(number, sizeof number, "%3.3d", o->number);
      return Answer(g, older ? number : o->name);
    }
  }
  return Answer(g, older ? "000" : "");
}
int GetPlacement(const GetCall &g) {
  RECT rect;
  DialogControlRect(g.dialog, g.c, &rect);
  // Width and height are differences of the converted edges, so position plus size gives exactly
  // the converted right and bottom edge despite rounding.
  int x = PixelsToDialogUnitsX(rect.left), y = PixelsToDialogUnitsY(rect.top);
  int w = PixelsToDialogUnitsX(rect.right) - x, h = PixelsToDialogUnitsY(rect.bottom) - y;
  char text[64];
  snprintf(text, sizeof text, "%d %d %d %d", x, y, w, h);
  return Answer(g, text);
}
int GetMenuItemNames(const GetCall &g) { return Answer(g, ListMenuItemNames(g.dlg, g.c)); }
int GetWindowHandle(const GetCall &g) {
  // Window handles fit in 32 bits, so the script can carry one as an ordinary integer.
  SetIntResult(g.result, int32_t(reinterpret_cast<intptr_t>(g.c->hwnd)));
  return 1;
}

constexpr uint32_t kReportView = Types({CT_REPORTVIEW});
// The first row that accepts the control wins. A REPORTVIEW answers its colours through the
// general rows, since its class row takes those fields, while the other requests it has here,
// apart from placement, item names and window, go to its own handler.
const GetRow kGetRows[] = {
    {kRequestCheck, kReportView, kNeedNothing, GetReportView},
    {kRequestCheck, Types({CT_CHECKBOX}), kNeedNothing, GetChecked},
    {kRequestRadio, Types({CT_RADIOBUTTON}), kNeedNothing, GetChecked},
    {kRequestEditText, kEdits, kNeedNothing, GetWindowText},
    {kRequestTitle, kButtonTexts, kNeedNothing, GetWindowText},
    {kRequestTitle, Types({CT_MENUITEM}), kNeedNothing, GetMenuCaption},
    {kRequestItems, kReportView, kNeedNothing, GetReportView},
    {kRequestItems, kListBoxes | Types({CT_DROPLISTBOX}), kNeedNothing, GetItems},
    {kRequestSelection, kReportView, kNeedNothing, GetReportView},
    {kRequestSelection, kListBoxes, kNeedNothing, GetListSelection},
    {kRequestSelection, Types({CT_DROPLISTBOX}), kNeedNothing, GetComboSelection},
    {kRequestDate, Types({CT_CALENDAR}), kNeedNothing, GetDate},
    {kRequestSpinner, Types({CT_SPINNER}), kNeedNothing, GetSpinner},
    {kRequestFirstVisible, kListBoxes, kNeedNothing, GetTopItem},
    {kRequestFirstVisible, Types({CT_MULTILINEBOX}), kNeedNothing, GetTopLine},
    {kRequestBackColor, kAnyType, ATTR_BACK_COLOR, GetBackColor},
    {kRequestPicture, kAnyType, ATTR_BITMAP, GetPicture},
    {kRequestTextColor, kAnyType, ATTR_TEXT_COLOR, GetTextColor},
    {kRequestGroupChecked, Types({CT_RADIOBUTTON}), kNeedNothing, GetGroupChecked},
    {kRequestPlacement, kAnyType, kNeedWindow, GetPlacement},
    {kRequestMenuItemNames, kAnyType, kNeedNothing, GetMenuItemNames},
    {kRequestWindow, kAnyType, kNeedWindow, GetWindowHandle},
    {kRequestColumnHeaders, kReportView, kNeedNothing, GetReportView},
    {kRequestColumnWidths, kReportView, kNeedNothing, GetReportView},
    {kRequestFindRows, kReportView, kNeedNothing, GetReportView},
    {kRequestEditVeto, kReportView, kNeedNothing, GetReportView},
    {kRequestCheckedRows, kReportView, kNeedNothing, GetReportView},
    {kRequestColumnAlignments, kReportView, kNeedNothing, GetReportView},
};

// The control is looked up before the request number is checked, so an unknown control ends the
// request whatever its number. SetRequest does it the other way round.
int GetRequest(BDS *bds, DialogInstance *dlg, HWND dialog, DialogRequest *req, ExprCell *result) {
  int index;
  DialogControl *c = DialogFindControl(bds, dlg, req->control, int(req->position), &index);
  if (!c) return 0;
  return ServeByRows(kGetRows, GetCall{bds, dlg, dialog, c, req->request, req->value, result});
}

// DialogControlSet -----------------------------------------------------------

// What a Set request converts its value to before its handler runs.
enum SetArgument { kArgNumber, kArgText, kArgAnsiText };

// Made for a single call: text refers to a local string of SetRequest, so a handler must copy what
// it wants to keep. Depending on the row's argument kind, either n or text is filled in, and the
// other stays 0 or empty.
struct SetCall {
  BDS *bds;
  DialogInstance *dlg;
  HWND dialog;
  DialogControl *c;
  int index;
  int request;
  int32_t n;                 // kArgNumber
  const std::wstring &text;  // kArgText, kArgAnsiText
};

// SetRequest converts the value by the first row of a request, before it knows which row will
// serve. All rows of one request must therefore name the same kind of number or text argument.
struct SetRow {
  int request;
  SetArgument argument;
  uint32_t types;
  uint32_t need;
  int (*serve)(const SetCall &);
};

// A transparent control does not paint its own ground, so the dialog has to erase the area beneath
// it, or old text would show through the new.
void InvalidateBehind(HWND dialog, const DialogControl *c) {
  RECT rect;
  DialogControlRect(dialog, c, &rect);
  InvalidateRect(dialog, &rect, TRUE);
}

// Updates both the record and the button, as SetRadio also does. The window id is the control's
// index plus kControlIdBase, so it depends on the tab-order position and not on the definition
// number.
int SetCheck(const SetCall &s) {
  if (!GetDlgCtrlID(s.c->hwnd))
    return DialogReportError(s.bds, kMsgDialogErrorRetrievingControlSSystem, nullptr, nullptr), 0;
  s.c->checked = s.n ? 1 : 0;
  return CheckDlgButton(s.dialog, s.index + kControlIdBase, s.n ? BST_CHECKED : BST_UNCHECKED) ? 1 : 0;
}
int SetRadio(const SetCall &s) {
  if (!GetDlgCtrlID(s.c->hwnd))
    return DialogReportError(s.bds, kMsgDialogErrorRetrievingControlSSystem, nullptr, nullptr), 0;
  // Checking a button clears the others of its group, while unchecking it leaves them as they are,
  // so a group can end with none checked. Each member's window is then set from its record.
  for (int i = 0; i < s.dlg->control_count; ++i) {
    DialogControl *o = s.dlg->controls[i];
    if (o->type != CT_RADIOBUTTON || o->radio_group != s.c->radio_group) continue;
    if (o == s.c) o->checked = s.n ? 1 : 0;
    else if (s.n) o->checked = 0;
    SendMessageW(o->hwnd, BM_SETCHECK, o->checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return 1;
}
int SetEditText(const SetCall &s) {
  BOOL ok = SetWindowTextW(s.c->hwnd, s.text.c_str());
  // Puts the caret behind the last character with nothing selected, then scrolls it into view.
  SendMessageW(s.c->hwnd, EM_SETSEL, WPARAM(s.text.size()), LPARAM(s.text.size()));
  SendMessageW(s.c->hwnd, EM_SCROLLCARET, 0, 0);
  return ok ? 1 : 0;
}
int SetStaticTitle(const SetCall &s) {
  BOOL ok = SetWindowTextW(s.c->hwnd, s.text.c_str());
  // With a background colour of its own the control covers the old text itself; without one the
  // dialog's background must be renewed.
  if (s.c->back_color == COLORREF(-1)) InvalidateBehind(s.dialog, s.c);
  return ok ? 1 : 0;
}
int SetMenuTitle(const SetCall &s) { return SetMenuItemCaption(s.bds, s.dlg, s.dialog, s.index, s.text); }
// These types keep their caption in the record as well as in the window, and both are replaced
// here. The old copy is freed, so a pointer to c->text must not be held across this call.
int SetDrawnTitle(const SetCall &s) {
  DialogControl *c = s.c;
  free(c->text);
  c->text = DupControlTextW(s.text.c_str(), &c->text_capacity);
  BOOL ok = SetWindowTextW(c->hwnd, s.text.c_str());
  if (c->type == CT_PICTURE && !c->bitmap) {
    // Its caption is drawn over the dialog's background: the old one goes with it.
    RECT rect;
    DialogControlRect(s.dialog, c, &rect);
    RedrawWindow(s.dialog, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  return ok ? 1 : 0;
}
int SetListItems(const SetCall &s) { return FillListFromTabList(s.c->hwnd, s.c->type, s.text); }
int SetFileMask(const SetCall &s) {
  DialogInstance *dlg = s.dlg;
  DialogControl *c = s.c;
  lstrcpynA(dlg->typed_mask, dlg->file_mask, sizeof dlg->typed_mask);
  lstrcpynA(dlg->file_mask, WideToScriptText(s.bds, s.text.c_str()).c_str(), sizeof dlg->file_mask);
  FileListPair pair;
  MakeFileListPair(dlg, s.dialog, s.index, &pair);
  FillPairedFileList(s.bds, pair);  // a mask whose path is not valid becomes "*.*"
  if (!lstrcmpA(dlg->file_mask, "*.*")) lstrcpyA(dlg->typed_mask, "*.*");
  // The new path is shown in the paired VARYTEXT. If that one is transparent, the old path has to
  // be erased from the dialog behind it.
  if (c->path_text_index != kNoIndex && dlg->controls[c->path_text_index]->back_color == COLORREF(-1))
    InvalidateBehind(s.dialog, dlg->controls[c->path_text_index]);
  return 1;
}
int SetListSelection(const SetCall &s) {
  DialogControl *c = s.c;
  int answer = SelectListItems(c->hwnd, c->type, s.text);
  // A list box sends no notification for a selection made by a message. The command a user's click
  // would send is sent by hand, so that the paired edit follows the new selection.
  if (c->type == CT_FILELISTBOX && c->file_edit_index != kNoIndex)
    SendMessageW(s.dialog, WM_COMMAND, MAKEWPARAM(s.index + kControlIdBase, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(c->hwnd));
  return answer;
}
// A text not yet in the list is added and then selected; an empty text clears the selection. The
// search starts at the top because of -1, compares whole items and ignores case.
int SetComboSelection(const SetCall &s) {
  HWND combo = s.c->hwnd;
  LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(s.text.c_str()));
  if (at == CB_ERR && !s.text.empty())
    at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
  SendMessageW(combo, CB_SETCURSEL, s.text.empty() ? WPARAM(-1) : WPARAM(at), 0);
  // Overrides an earlier kComboTyped, or GetComboSelection would go on answering the edit text
  // instead of the chosen item.
  s.c->combo_change = kComboChosen;
  return 1;
}
// Uses the date part alone: a time in the text is parsed and then dropped, its fields staying zero
// in the SYSTEMTIME. A calendar that refuses the date gives 0 without a report.
int SetDate(const SetCall &s) {
  int32_t f[kYmdFields];
  std::string ansi = WideToScriptText(s.bds, s.text.c_str());
  if (!ParseYMDHMS(ansi.c_str(), f, kYmdPointInTime, 1))
    return DialogReportError(s.bds, kMsgDialogParameterContainsInvalidTimeValue, nullptr, ansi.c_str()), 0;
  SYSTEMTIME date{};
  date.wYear = WORD(f[kYear]);
  date.wMonth = WORD(f[kMonth]);
  date.wDay = WORD(f[kDay]);
  return SendMessageW(s.c->hwnd, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&date)) ? 1 : 0;
}
int SetSpinner(const SetCall &s) {
  // The value is taken as a signed 16-bit number: 40000 is sent as -25536.
  SendMessageW(s.c->hwnd, UDM_SETPOS32, 0, LPARAM(int16_t(s.n & 0xffff)));
  return 1;
}
int SetTabStops(const SetCall &s) {
  // TAB-separated stops in dialog-template units; items that are not
  // integers are skipped, 2047 at the most.
  std::vector<INT> stops;
  ForEachTabPiece(WideToScriptText(s.bds, s.text.c_str()), false, [&](std::string item) {
    TrimLeadingBlanks(&item);
    if (item.size() > 252) item.resize(252);
    if (!item.empty() && IsIntString(item.c_str())) stops.push_back(StrToInt(item.c_str()));
    return stops.size() < 2047;
  });
  // An empty list of stops is valid: the edit control then returns to its default spacing.
  if (!SendMessageW(s.c->hwnd, EM_SETTABSTOPS, WPARAM(stops.size()), reinterpret_cast<LPARAM>(stops.data())))
    return 0;
  // EM_SETTABSTOPS does not redraw text already shown, so the control is repainted here.
  InvalidateRect(s.c->hwnd, nullptr, TRUE);
  return 1;
}
int SetTopItem(const SetCall &s) {
  int count = int(SendMessageW(s.c->hwnd, LB_GETCOUNT, 0, 0));
  // Numbers outside the list mean the last item. With 10 items, 3 gives index 2, while 0 and 11
  // both give index 9.
  int item = s.n < 1 || s.n > count ? count - 1 : s.n - 1;
  SendMessageW(s.c->hwnd, LB_SETTOPINDEX, WPARAM(item), 0);
  return 1;
}
int SetTopLine(const SetCall &s) {
  int previous = int(SendMessageW(s.c->hwnd, EM_GETFIRSTVISIBLELINE, 0, 0));
  int count = int(SendMessageW(s.c->hwnd, EM_GETLINECOUNT, 0, 0));
  int line = s.n < 1 || s.n > count ? count - 1 : s.n - 1;
  SendMessageW(s.c->hwnd, EM_LINESCROLL, 0, line - previous);
  return previous + 1;
}
// Serves both the background and the text colour, told apart by the request number. The text is
// parsed before anything is changed, so a bad description leaves the control as it was.
int SetColor(const SetCall &s) {
  DialogControl *c = s.c;
  bool back = s.request == kRequestBackColor;
  std::string ansi = WideToScriptText(s.bds, s.text.c_str());
  TrimLeadingBlanks(&ansi);
  TrimTrailingBlanks(&ansi);
  COLORREF color = COLORREF(-1);
  bool deflt = ansi.empty() || lstrcmpiA(ansi.c_str(), "DEFAULT") == 0;
  if (!deflt && !ParseColorDescription(ansi, &color))
    return DialogReportError(s.bds, kMsgDialogBadColorDescription, nullptr, ansi.c_str()), 0;
  if (back) {
    if (deflt) {
      ControlDefaultBackground(c);
    } else if (c->type == CT_REPORTVIEW) {
      c->back_color = color;  // the list paints its own background: no brush
    } else {
      // A brush the control does not own belongs to someone else and is only let go; from here on
      // the control has its own, which FreeDialogControl deletes.
      if (c->own_brush && c->back_brush) DeleteObject(c->back_brush);
      c->back_color = color;
      c->back_brush = CreateSolidBrush(color);
      c->own_brush = true;
    }
    ComControlBackColorChanged(c);
  } else {
    // Cleared first so that the default is worked out as for a control without a colour, the way
    // GetTextColor does it.
    c->text_color = COLORREF(-1);
    if (deflt) ControlDefaultTextColor(s.dlg, c);
    else c->text_color = color;
  }
  if (c->type == CT_REPORTVIEW) ReportViewApplyColors(c);
  InvalidateBehind(s.dialog, c);
  // In a SPINNER the coloured part is its edit, so that window is repainted instead of the arrows.
  InvalidateRect(c->buddy ? c->buddy : c->hwnd, nullptr, TRUE);
  return 1;
}
int SetPicture(const SetCall &s) {
  DialogControl *c = s.c;
  std::string file = WideToScriptText(s.bds, s.text.c_str());
  TrimLeadingBlanks(&file);
  TrimTrailingBlanks(&file);
  // Only this word takes the picture away. Unlike in SetColor, an empty text is treated as a file
  // name.
  bool none = lstrcmpiA(file.c_str(), "DEFAULT") == 0;
  HBITMAP bitmap = nullptr;
  // Without DrawDib no picture is drawn: only the name is kept.
  if (!none && VideoLibraryReady(s.bds)) {
    bitmap = LoadDialogBitmap(s.bds, file);
    // Leaves before the old picture is replaced, so a bad file changes nothing.
    if (!bitmap) return DialogReportError(s.bds, kMsgDialogBadBitmapFile, nullptr, file.c_str()), 0;
  }
  ReplaceControlPicture(c, bitmap, none ? nullptr : file.c_str());
  InvalidateRect(c->hwnd, nullptr, TRUE);
  // With no picture to cover its area, the control shows the dialog's background, which must be
  // drawn anew.
  if (!bitmap) InvalidateBehind(s.dialog, c);
  return 1;
}
int AddListItem(const SetCall &s) {
  // The list answers the new item's index, which may be 0, or a negative error code, hence the
  // comparison with zero.
  return SendMessageW(s.c->hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.text.c_str())) >= 0 ? 1 : 0;
}
int AddComboItem(const SetCall &s) {
  return SendMessageW(s.c->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.text.c_str())) >= 0 ? 1 : 0;
}
// Removes the first item that equals the whole text, ignoring case. With duplicates each request
// takes away one of them. A text that is not in the list gives 0 without a report.
int RemoveItem(const SetCall &s) {
  bool combo = s.c->type == CT_DROPLISTBOX;
  LRESULT at = SendMessageW(s.c->hwnd, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, WPARAM(-1),
                            reinterpret_cast<LPARAM>(s.text.c_str()));
  if (at < 0) return 0;
  SendMessageW(s.c->hwnd, combo ? CB_DELETESTRING : LB_DELETESTRING, WPARAM(at), 0);
  return 1;
}
int SetPlacement(const SetCall &s) {
  DialogInstance *dlg = s.dlg;
  DialogControl *c = s.c;
  std::string ansi = WideToScriptText(s.bds, s.text.c_str());
  RECT rect;
  DialogControlRect(s.dialog, c, &rect);
  // Starts from the present place, so numbers left out keep their value: "10 20" moves the control
  // and keeps its size. The order is x, y, width, height, and counting stops at four.
  int v[4] = {PixelsToDialogUnitsX(rect.left), PixelsToDialogUnitsY(rect.top),
              PixelsToDialogUnitsX(rect.right - rect.left), PixelsToDialogUnitsY(rect.bottom - rect.top)};
  int given = 0;
  if (!ForEachListNumber(ansi.c_str(), [&](int number) { return v[given] = number, ++given < 4; }))
    return DialogReportError(s.bds, kMsgDialogExpectingNumericValueParameter, nullptr, ansi.c_str()), 0;
  int x = DialogUnitsToPixelsX(v[0]), y = DialogUnitsToPixelsY(v[1]);
  int w = DialogUnitsToPixelsX(v[2]), h = DialogUnitsToPixelsY(v[3]);
  auto move = [&](HWND window, int mx, int my, int mw, int mh) {
    // Inside a resize event the moves are collected and carried out together. DeferWindowPos may
    // return a different handle, so the result must be stored. If it fails it returns null, and
    // the moves after it are made directly.
    if (dlg->position_batch)
      dlg->position_batch = DeferWindowPos(dlg->position_batch, window, nullptr, mx, my, mw, mh,
                                           SWP_NOACTIVATE | SWP_NOZORDER);
    else
      MoveWindow(window, mx, my, mw, mh, TRUE);
  };
  // A SPINNER is two windows. The edit gets the whole rectangle and the arrows its right third: a
  // width of 90 puts them at x + 60, 30 wide. Setting the buddy again then joins the arrows to the
  // moved edit.
  if (c->type == CT_SPINNER && c->buddy) {
    move(c->buddy, x, y, w, h);
    move(c->hwnd, x + w * 2 / 3, y, w / 3, h);
    SendMessageW(c->hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(c->buddy), 0);
  } else {
    move(c->hwnd, x, y, w, h);
  }
  // A group box surrounds other controls, so its old frame and everything inside are redrawn with
  // the dialog.
  if (c->type == CT_GROUPBOX) RedrawWindow(s.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return 1;
}
// A REPORTVIEW's own requests are served before the rows: its rows only
// make the numbers known to the other types.
int ServedByReportView(const SetCall &s) { return NotSupported(s.bds, s.dlg, s.c); }

// The rows of a request must agree on number or text, since the first one settles the conversion.
// The REPORTVIEW rows at the end exist so that SetRequest finds their numbers; without them it
// would report a bad request even for a REPORTVIEW.
const SetRow kSetRows[] = {
    {kRequestCheck, kArgNumber, Types({CT_CHECKBOX}), kNeedNothing, SetCheck},
    {kRequestRadio, kArgNumber, Types({CT_RADIOBUTTON}), kNeedNothing, SetRadio},
    {kRequestEditText, kArgText, kEdits, kNeedNothing, SetEditText},
    {kRequestTitle, kArgText, Types({CT_STATICTEXT, CT_RADIOBUTTON, CT_CHECKBOX, CT_VARYTEXT}), kNeedNothing,
     SetStaticTitle},
    {kRequestTitle, kArgText, Types({CT_MENUITEM}), kNeedNothing, SetMenuTitle},
    {kRequestTitle, kArgText, Types({CT_PUSHBUTTON, CT_PICTUREBUTTON, CT_PICTURE, CT_GROUPBOX}), kNeedNothing,
     SetDrawnTitle},
    {kRequestItems, kArgText, Types({CT_ITEMBOX, CT_DROPLISTBOX}), kNeedNothing, SetListItems},
    {kRequestItems, kArgText, Types({CT_FILELISTBOX}), kNeedNothing, SetFileMask},
    {kRequestSelection, kArgText, kListBoxes, kNeedNothing, SetListSelection},
    {kRequestSelection, kArgText, Types({CT_DROPLISTBOX}), kNeedNothing, SetComboSelection},
    {kRequestDate, kArgAnsiText, Types({CT_CALENDAR}), kNeedNothing, SetDate},
    {kRequestSpinner, kArgNumber, Types({CT_SPINNER}), kNeedNothing, SetSpinner},
    {kRequestTabStops, kArgAnsiText, Types({CT_MULTILINEBOX}), kNeedNothing, SetTabStops},
    {kRequestFirstVisible, kArgNumber, kListBoxes, kNeedNothing, SetTopItem},
    {kRequestFirstVisible, kArgNumber, Types({CT_MULTILINEBOX}), kNeedNothing, SetTopLine},
    {kRequestBackColor, kArgAnsiText, kAnyType, ATTR_BACK_COLOR, SetColor},
    {kRequestPicture, kArgAnsiText, kAnyType, ATTR_BITMAP, SetPicture},
    {kRequestTextColor, kArgAnsiText, kAnyType, ATTR_TEXT_COLOR, SetColor},
    {kRequestAddItem, kArgText, kListBoxes, kNeedNothing, AddListItem},
    {kRequestAddItem, kArgText, Types({CT_DROPLISTBOX}), kNeedNothing, AddComboItem},
    {kRequestRemoveItem, kArgText, kListBoxes | Types({CT_DROPLISTBOX}), kNeedNothing, RemoveItem},
    {kRequestPlacement, kArgAnsiText, kAnyType, kNeedWindow, SetPlacement},
    {kRequestColumnHeaders, kArgText, kReportView, kNeedNothing, ServedByReportView},
    {kRequestColumnWidths, kArgText, kReportView, kNeedNothing, ServedByReportView},
    {kRequestAddColumn, kArgText, kReportView, kNeedNothing, ServedByReportView},
    {kRequestRemoveColumn, kArgNumber, kReportView, kNeedNothing, ServedByReportView},
    {kRequestEditVeto, kArgNumber, kReportView, kNeedNothing, ServedByReportView},
    {kRequestColumnAlignments, kArgText, kReportView, kNeedNothing, ServedByReportView},
};

// value_name: the variable the value was read from, or null.
int SetRequest(BDS *bds, DialogInstance *dlg, HWND dialog, DialogRequest *req, const char *value_name) {
  int r = req->request;
  const SetRow *first = nullptr;
  for (const SetRow &row : kSetRows)
    if (row.request == r) {
      first = &row;
      break;
    }
  // The number is checked before the control is looked up, so a wrong number is reported as such
  // even when the control does not exist either.
  if (!first) return BadRequest(bds, r);
  int index;
  DialogControl *c = DialogFindControl(bds, dlg, req->control, int(req->position), &index);
  if (!c) return 0;
  ValueCell *value = req->value;
  // A REPORTVIEW serves its own requests but the colours and the placement.
  if (c->type == CT_REPORTVIEW && r != kRequestBackColor && r != kRequestTextColor && r != kRequestPlacement) {
    int answer = 0;
    // The value goes on unconverted, together with the variable's name, because the list decides
    // itself how to read it. A negative return means that the list does not know the request;
    // otherwise answer holds the outcome.
    if (!ReportViewUsable(c) || ReportViewSetRequest(bds, dlg, c, r, value, value_name, &answer) < 0)
      return NotSupported(bds, dlg, c);
    return answer;
  }
  int32_t n = 0;
  std::wstring text;
  // Conversion comes before the choice of a row, so an unusable value is reported even for a
  // control that would not have supported the request.
  if (first->argument == kArgNumber && !CellInt(bds, value, &n))
    return DialogReportError(bds, kMsgDialogExpectingNumericValueParameter, value_name, nullptr), 0;
  if (first->argument != kArgNumber && !CellTextW(bds, value, &text)) {
    int error = first->argument == kArgAnsiText ? kMsgVariableCouldNotConvertedString
                                                : kMsgVariableCouldNotConvertedUnicode;
    return DialogReportError(bds, error, value_name, nullptr), 0;
  }
  return ServeByRows(kSetRows, SetCall{bds, dlg, dialog, c, index, r, n, text});
}

// DialogControlState ---------------------------------------------------------

int StateRequest(BDS *bds, DialogInstance *dlg, HWND dialog, DialogRequest *req, StateRecord *record) {
  int r = req->request;
  ExprCell *result = record->result;
  // Set first, so that every way out below leaves a proper result in the cell.
  SetIntResult(result, 0);
  if (r < kStateSetFocus || r > kStatePointerTo) return BadRequest(bds, r);
  // This request asks about the dialog as a whole, so it is served before a control is looked up.
  // With no focus on this thread, or with the focus on the dialog itself, the answer is 0 in
  // format 6.1 and an empty text in 6.2.
  if (r == kStateFocused) {
    HWND focus = GetFocus();
    if (!focus || focus == dialog) {
      if (dlg->version == kDialogFormat61) SetIntResult(result, 0);
      else AnsiResult(bds, result, "");
      return 1;
    }
    for (int i = 0; i < dlg->control_count; ++i) {
      DialogControl *c = dlg->controls[i];
      // The focus may lie in a SPINNER's edit or in a window inside the control, such as the edit
      // field of a drop list; both count as the control itself.
      if (c->hwnd && (c->hwnd == focus || c->buddy == focus || IsChild(c->hwnd, focus))) {
        if (dlg->version == kDialogFormat61) SetIntResult(result, c->number);
        else AnsiResult(bds, result, c->name);
        return 1;
      }
    }
    return 1;
  }
  int index;
  DialogControl *c = DialogFindControl(bds, dlg, req->control, int(req->position), &index);
  if (!c) return 0;
  bool menu = c->type == CT_MENUBAR || c->type == CT_MENUITEM;
  // A control without a window ends here with result 0 and no report. Menu controls have no window
  // either, but requests 2 to 4 go on for them.
  if (!c->hwnd && !(menu && r >= 2 && r <= 4)) return 1;
  switch (r) {
    case kStateSetFocus: {
      HWND target = c->buddy ? c->buddy : c->hwnd;
      SetFocus(target);
      // SetFocus can fail, or a focus handler can move the focus on, so the outcome is read back
      // instead of assumed.
      SetIntResult(result, GetFocus() == target ? 1 : 0);
      return 1;
    }
    case kStateStyle:
      SetIntResult(result, int32_t(c->style));
      return 1;
    case kStateAddStyle: case kStateRemoveStyle: {
      // The style bits arrive as text here, not as a cell. A null pointer becomes an empty text,
      // which then has to pass the integer test like any other.
      std::string value = record->value ? record->value : "";
      TrimLeadingBlanks(&value);
      TrimTrailingBlanks(&value);
      if (!IsIntString(value.c_str()))
        return DialogReportError(bds, kMsgDialogExpectingNumericValueParameter, nullptr, value.c_str()), 0;
      SetIntResult(result, ControlSetStyleState(dialog, dlg, c, r == kStateAddStyle, uint32_t(StrToInt(value.c_str()))));
      return 1;
    }
    case kStatePointerTo: {
      // A minimised dialog has no place on the screen to point at, so the result stays 0.
      if (IsIconic(dialog)) return 1;
      RECT rect;
      DialogControlRect(dialog, c, &rect);
      // The rectangle is relative to the dialog, the pointer's position to the screen. A RECT is
      // converted as its two corner points.
      MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT *>(&rect), 2);
      MovePointerToCentre(rect);
      SetIntResult(result, 1);
      return 1;
    }
  }
  return 1;
}

}  // namespace

namespace {

// The record of a DialogObject request: its number, the fourth and fifth
// arguments (null when not given) and the result cell.
struct ObjectRecord {
  uint32_t size;  // always 20
  int32_t request;
  ValueCell *fourth;
  ValueCell *fifth;
  ExprCell *result;
};

// Requests 1-3 work on a COMCONTROL; request 4 names no control.
int ObjectRequest(BDS *bds, DialogInstance *dlg, HWND dialog, DialogRequest *req, ObjectRecord *record) {
  int r = record->request;
  SetIntResult(record->result, 0);
  if (r < kObjectEventAdd || r > kObjectPicture) return BadRequest(bds, r);
  DialogControl *c = nullptr;
  if (r != kObjectPicture) {
    int index;
    c = DialogFindControl(bds, dlg, req->control, int(req->position), &index);
    if (!c) return 0;
    if (c->type != CT_COMCONTROL) return NotSupported(bds, dlg, c);
  }
  // Every request but kObjectControl needs the fourth argument, and kObjectEventAdd the fifth as
  // well. The check comes before the call, so ComControlObjectRequest can count on them.
  if ((r != kObjectControl && !record->fourth) || (r == kObjectEventAdd && !record->fifth))
    return DialogReportError(bds, kMsgWrongNumberArgumentsFunction, nullptr, "or missing parenthesis"), 0;
  // For kObjectPicture c is still null, since that request names no control.
  return ComControlObjectRequest(bds, dlg, dialog, c, r, req->control, record->fourth, record->fifth, record->result);
}

}  // namespace

// The window's entry for the four request messages. wp points to the DialogRequest in each case;
// lp is the result cell for Get, the variable name or null for Set, an ObjectRecord for Object and
// a StateRecord otherwise. The size fields are compared before the records are used, and a
// mismatch answers 0.
LRESULT DialogControlRequest(BDS *bds, DialogInstance *dlg, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  auto *req = reinterpret_cast<DialogRequest *>(wp);
  if (!req || req->size != 20) return 0;
  if (message == WM_DLGCONTROLGET) return GetRequest(bds, dlg, dialog, req, reinterpret_cast<ExprCell *>(lp));
  if (message == WM_DLGCONTROLSET) return SetRequest(bds, dlg, dialog, req, reinterpret_cast<const char *>(lp));
  if (message == WM_DLGOBJECT) {
    auto *object = reinterpret_cast<ObjectRecord *>(lp);
    if (!object || object->size != 20) return 0;
    return ObjectRequest(bds, dlg, dialog, req, object);
  }
  auto *record = reinterpret_cast<StateRecord *>(lp);
  if (!record || record->size != 12) return 0;
  return StateRequest(bds, dlg, dialog, req, record);
}

int FnDialogControlGet(BDS *bds, ExprCell *result, int32_t dialog, ExprCell *control, int32_t request,
                       ExprCell *value) {
  HWND w = DialogWindow(bds, dialog);
  if (!w) return 0;
  // A value cell without flags counts as not given and is passed as null.
  DialogRequest req{20, 2, &control->v, request, value && value->v.flags ? &value->v : nullptr};
  SendMessageW(w, WM_DLGCONTROLGET, reinterpret_cast<WPARAM>(&req), reinterpret_cast<LPARAM>(result));
  // After an error the script still gets a text, an empty one, unless a handler had already stored
  // a text result.
  if (bds->error.err && !(result->v.flags & (VAL_STRING | VAL_UNICODE))) SetTextResult(bds, result, "", 0);
  return 1;
}

// Returns the handler's own answer, unlike the other three functions here, which put theirs into a
// result cell. For kRequestFirstVisible on a MULTILINEBOX, for example, that is the former top
// line.
int FnDialogControlSet(BDS *bds, int32_t dialog, ExprCell *control, int32_t request, ExprCell *value) {
  HWND w = DialogWindow(bds, dialog);
  if (!w) return 0;
  DialogRequest req{20, 2, &control->v, request, &value->v};
  // The value's variable, for the report of a value that cannot be converted.
  char name[kVarKeySize] = "";
  // Only a value read straight from a variable has an index inside the table; for others the name
  // stays empty and null is sent. The name lives in this frame, which is enough because
  // SendMessageW waits for the handler.
  if (value->var_index < VAR_INDEX_ELEMENT && bds->vars.var_table && value->var_index < bds->vars.var_count)
    lstrcpynA(name, bds->vars.var_table[value->var_index].name, sizeof name);
  return int(SendMessageW(w, WM_DLGCONTROLSET, reinterpret_cast<WPARAM>(&req),
                          reinterpret_cast<LPARAM>(name[0] ? name : nullptr)));
}

int FnDialogControlState(BDS *bds, ExprCell *result, int32_t dialog, ExprCell *control, int32_t request,
                         const char *value) {
  HWND w = DialogWindow(bds, dialog);
  if (!w) return 0;
  DialogRequest req{20, 2, &control->v, request, nullptr};
  // The record sits on this stack frame and is used up before SendMessageW returns. The function
  // answers 1 even for a failed request; the outcome is in the result cell.
  StateRecord record{12, value, result};
  SendMessageW(w, WM_DLGCONTROLSTATE, reinterpret_cast<WPARAM>(&req), reinterpret_cast<LPARAM>(&record));
  return 1;
}


int FnDialogObject(BDS *bds, ExprCell *result, int32_t dialog, ExprCell *control, int32_t request, ExprCell *a,
                   ExprCell *b) {
  HWND w = DialogWindow(bds, dialog);
  if (!w) return 0;
  DialogRequest req{20, 2, &control->v, request, nullptr};
  // Arguments that are absent or empty both become null, and ObjectRequest decides which of them
  // the request cannot do without. The request number is read from this record, not from the
  // DialogRequest.
  ObjectRecord record{20, request, a && a->v.flags ? &a->v : nullptr, b && b->v.flags ? &b->v : nullptr, result};
  SendMessageW(w, WM_DLGOBJECT, reinterpret_cast<WPARAM>(&req), reinterpret_cast<LPARAM>(&record));
  return 1;
}
