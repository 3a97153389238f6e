// The controls of a Dialog() window.
#include "ui/dialog_controls.h"
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>
#include "engine/core/heap.h"
#include "engine/core/number_text.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "lib/values/time_date.h"
#include "ui/dialog_buttons.h"
#include "ui/dialog_com_controls.h"
#include "ui/dialog_menus.h"
#include "ui/file_list_boxes.h"
#include "ui/dialog_requests.h"
#include "ui/file_list_pairing.h"
#include "ui/dialog_services.h"
#include "ui/report_view.h"

// Creates the child windows of a Dialog() window, changes their style while they live, and reads
// their contents back into variables. ControlCreateFunction picks the create function for a type;
// those here return 1 at once when the control already has a window, and 0 with an error reported
// when creation fails. Several install a subclass procedure, which finds its control again from
// the window's id and user data. The id is the control's index plus kControlIdBase, so the order
// of dlg->controls must stay fixed while windows exist. DialogStoreResults makes the way back to
// the variables and needs the windows still alive.
HWND ReportControlCreationFailed(BDS *bds, const DialogControl *c) {
  std::string text = c->text ? WideToScriptText(bds, c->text) : std::string();
  DialogReportError(bds, kMsgDialogBoxWindowCreationFailed, nullptr, c->text ? text.c_str() : nullptr);
  return nullptr;
}

// The instance pointer is kept in the user data of the subclassed window itself; where none was
// set the result is null, which SubclassedControl checks for.
DialogInstance *SubclassedDialog(HWND w) {
  return reinterpret_cast<DialogInstance *>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

// The id comes from w and the instance from holder, or from w when there is no holder. A window
// with id 103 gives index 3. The two differ for a combo box's inner edit: the combo box has the
// control's id, the edit has the user data. An id outside the control range gives null, and the
// subclass procedures then fall back to default handling.
DialogControl *SubclassedControl(HWND w, HWND holder) {
  DialogInstance *dlg = SubclassedDialog(holder ? holder : w);
  int index = GetDlgCtrlID(w) - kControlIdBase;
  if (!dlg || index < 0 || index >= dlg->control_count) return nullptr;
  return dlg->controls[index];
}

namespace {

const wchar_t *TextOf(const DialogControl *c) { return c->text ? c->text : L""; }


// The base styles passed in carry no WS_VISIBLE; ControlApplyStyleFlags adds it unless the control
// is flagged invisible. A control outside a group gets WS_GROUP, which ends the arrow-key group
// before it.
DWORD BaseStyle(const DialogControl *c, DWORD base) {
  DWORD style = base;
  if (!c->in_group) style |= WS_GROUP;
  ControlApplyStyleFlags(c->type, c->style, &style);
  return style;
}

// The common steps after the window exists: id, font, colours.
int Finish(DialogInstance *dlg, DialogControl *c, HWND w, bool set_font = true) {
  c->hwnd = w;
  if (set_font) SetControlFont(w, c);
  // COLORREF(-1) stands for "no colour chosen", so a colour set by the definition is kept.
  if (c->back_color == COLORREF(-1)) ControlDefaultBackground(c);
  ControlDefaultTextColor(dlg, c);
  return 1;
}

// The exists flag tells a missing variable from an empty one. The create functions use it to fall
// back to the control's own text or defaults and to create the variable as empty.
std::wstring VarText(BDS *bds, const DialogControl *c, bool *exists) {
  std::wstring text;
  *exists = GetVarTextW(bds, c->variable, &text);
  return text;
}

LRESULT CALLBACK PassOn(DialogControl *c, HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // A control has room for one old window procedure, so only one of its windows can be subclassed:
  // the edit for a spinner, the inner edit for a DROPLISTBOX.
  return CallWindowProcW(c->old_wndproc, w, m, wp, lp);
}

// DefWindowProc hands WM_CONTEXTMENU on to the parent, so the dialog can show the control's own
// menu. Passing it to the edit's procedure would bring up the system's edit menu instead. IsMenu
// guards against a handle whose menu has been destroyed.
LRESULT CALLBACK ContextMenuProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  DialogControl *c = SubclassedControl(w);
  if (!c) return DefWindowProcW(w, m, wp, lp);
  if (m == WM_CONTEXTMENU && c->popup_menu && IsMenu(c->popup_menu)) return DefWindowProcW(w, m, wp, lp);
  return PassOn(c, w, m, wp, lp);
}

LRESULT CALLBACK TimerlessProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  DialogControl *c = SubclassedControl(w);
  if (!c) return DefWindowProcW(w, m, wp, lp);
  // Timer messages are swallowed, so whatever the list box or calendar would do on its own timers
  // does not happen.
  if (m == WM_TIMER) return 1;
  if (m == WM_CONTEXTMENU && c->popup_menu && IsMenu(c->popup_menu)) return DefWindowProcW(w, m, wp, lp);
  return PassOn(c, w, m, wp, lp);
}

// The edit field of a DROPLISTBOX: it belongs to the combo box, whose id
// names the control.
LRESULT CALLBACK ComboEditSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  HWND combo = GetParent(w);
  DialogControl *c = combo && IsWindow(combo) ? SubclassedControl(combo, w) : nullptr;
  if (!c) return DefWindowProcW(w, m, wp, lp);
  if (m == WM_CONTEXTMENU && c->popup_menu && IsMenu(c->popup_menu)) return DefWindowProcW(w, m, wp, lp);
  return PassOn(c, w, m, wp, lp);
}

LRESULT CALLBACK RadioCheckSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  DialogControl *c = SubclassedControl(w);
  if (!c) return DefWindowProcW(w, m, wp, lp);
  // A control without a background colour is drawn over the dialog's surface with a null brush. On
  // gaining the focus its rectangle is therefore erased and repainted by the parent, as the
  // control itself cannot clear what lies beneath.
  if (m == WM_SETFOCUS && c->back_color == COLORREF(-1) && GetParent(w)) {
    RECT r;
    GetWindowRect(w, &r);
    // Window rectangles are in screen coordinates, while InvalidateRect expects the parent's
    // client coordinates.
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT *>(&r), 2);
    InvalidateRect(GetParent(w), &r, TRUE);
  }
  return PassOn(c, w, m, wp, lp);
}

// The edit's own handling of a message, then the range check: reading the
// text clamps a value outside the spinner's range.
LRESULT PassOnChecked(DialogControl *c, HWND w, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT answer = PassOn(c, w, m, wp, lp);
  wchar_t text[36];
  // The text read here is thrown away. Sending the message to w runs SpinnerEditSubclassProc's
  // WM_GETTEXT branch, and that branch does the clamping.
  SendMessageW(w, WM_GETTEXT, 36, reinterpret_cast<LPARAM>(text));
  return answer;
}

// Whether the clipboard's text may be pasted into a spinner's edit: an
// integer text, whose sign only goes in front (replacing a sign there). An
// accepted text goes back on the clipboard without its blanks, so that the
// edit pastes the number alone.
bool PrepareSpinnerPaste(HWND edit) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(edit)) return false;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *locked = static_cast<const wchar_t *>(GlobalLock(data))) {
      // The length is bounded by the size of the memory block, so a clipboard text without a
      // terminating zero is not read past its end.
      text.assign(locked, wcsnlen(locked, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  bool ok = IsIntStringW(text.c_str()) != 0;
  text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t ch) { return ch == L' ' || ch == L'\t'; }),
             text.end());
  if (ok && !text.empty() && (text[0] == L'+' || text[0] == L'-')) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    wchar_t head[2] = L"";
    GetWindowTextW(edit, head, 2);
    // A signed text needs the selection to start at 0, and a sign already there must be part of
    // it. With "-5" in the edit and "-7" on the clipboard, a caret at 0 is refused, while a
    // selection from 0 to 1 or over the whole text is accepted.
    ok = start == 0 && (!(head[0] == L'+' || head[0] == L'-') || end > start);
  }
  // SetClipboardData requires a movable block, hence GMEM_MOVEABLE; the extra character is the
  // terminating zero.
  HGLOBAL copy = ok ? GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)) : nullptr;
  if (auto *target = copy ? static_cast<wchar_t *>(GlobalLock(copy)) : nullptr) {
    memcpy(target, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(copy);
    // Emptied first: the ANSI text made from the old one would stay beside it.
    ok = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, copy) != nullptr;  // the clipboard owns the block now
    // The block is freed here only when the clipboard did not take it; after a success it belongs
    // to the system.
    if (!ok) GlobalFree(copy);
  } else {
    if (copy) GlobalFree(copy);
    ok = false;
  }
  CloseClipboard();
  return ok;
}

// Keeps the spinner's edit to an optional leading sign and digits, and its value within the range
// of the up-down control. Pasting and typing are filtered first, then carried out by the edit's
// own procedure, then checked by reading the text back through WM_GETTEXT.
LRESULT CALLBACK SpinnerEditSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  DialogControl *c = SubclassedControl(w);
  if (!c) return DefWindowProcW(w, m, wp, lp);
  if (m == WM_PASTE) return PrepareSpinnerPaste(w) ? PassOnChecked(c, w, m, wp, lp) : 0;
  if (m == WM_CHAR) {
    wchar_t ch = wchar_t(wp);
    DWORD start = 0, end = 0;
    SendMessageW(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    wchar_t head[4] = L"";
    // The old procedure is called directly here. Sent to w, the message would go through the
    // clamping branch below and could change the text before the key is even handled.
    CallWindowProcW(c->old_wndproc, w, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(head));
    bool signed_text = head[0] == L'+' || head[0] == L'-';
    if (ch == L'+' || ch == L'-') {
      // With a sign present, the first character is selected so that the typed sign replaces it:
      // typing "+" into "-5" gives "+5". Without one the caret moves to the front, since a sign
      // belongs nowhere else.
      if (signed_text)
        SendMessageW(w, EM_SETSEL, 0, 1);
      else if (start != 0)
        SendMessageW(w, EM_SETSEL, 0, 0);
    } else if (ch >= L'0' && ch <= L'9') {
      // A digit typed in front of a sign goes behind it instead: "3" typed at the start of "-5"
      // gives "-35".
      if (start == 0 && end == 0 && signed_text) SendMessageW(w, EM_SETSEL, 1, 1);
    } else if (ch >= 32) {
      // Other printable characters are dropped without reaching the edit.
      return 0;
    } else {
      // Control characters such as Backspace skip the range check, so a value may be out of range
      // for a moment while it is being retyped.
      return PassOn(c, w, m, wp, lp);
    }
    return PassOnChecked(c, w, m, wp, lp);
  }
  if (m == WM_GETTEXT) {
    LRESULT n = PassOn(c, w, m, wp, lp);
    // An empty edit is left alone, so the user can clear it before typing. The test of c->hwnd
    // matters because the range is asked from the up-down control, not from this edit.
    if (n > 0 && c->hwnd) {
      const wchar_t *got = reinterpret_cast<const wchar_t *>(lp);
      long value = wcstol(got, nullptr, 10);
      LRESULT range = SendMessageW(c->hwnd, UDM_GETRANGE, 0, 0);
      // Each limit is packed into an unsigned 16-bit word; the cast restores the sign, so 65531 is
      // read as -5.
      int upper = int16_t(LOWORD(range)), lower = int16_t(HIWORD(range));
      if (value > upper || value < lower) {
        wchar_t limit[16];
        swprintf(limit, 16, L"%d", value > upper ? upper : lower);
        // Both the edit and the caller's buffer get the limit. With a range of 1 to 10 and "25"
        // typed, the edit shows "10" and the caller reads "10" as well.
        SetWindowTextW(w, limit);
        lstrcpynW(reinterpret_cast<wchar_t *>(lp), limit, int(wp));
        return LRESULT(wcslen(reinterpret_cast<wchar_t *>(lp)));
      }
    }
    return n;
  }
  if (m == WM_CONTEXTMENU && c->popup_menu && IsMenu(c->popup_menu)) return DefWindowProcA(w, m, wp, lp);
  return PassOn(c, w, m, wp, lp);
}

int CreateStatic(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  std::wstring text = TextOf(c);
  // The variable's value takes precedence over the text in the definition. When the variable is
  // missing, the definition's text is shown and the variable is created empty.
  if (c->type == CT_VARYTEXT) {
    bool exists;
    std::wstring value = VarText(bds, c, &exists);
    if (exists)
      text = value;
    else
      SetDialogVarText(bds, c->variable, L"");
  }
  DWORD style = BaseStyle(c, WS_CHILD);
  // A static control without SS_NOTIFY lets mouse clicks fall through to the dialog, so a control
  // with menu items needs it to be hit at all.
  if (ControlHasMenuItems(dlg, c)) style |= SS_NOTIFY;
  HWND w = CreateControlWindow(0, c->type, text.c_str(), style, c->x, c->y, c->width, c->height, dialog, index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  return Finish(dlg, c, w);
}

int CreateEdit(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  DWORD base = WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  if (c->type == CT_MULTILINEBOX)
    base = WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE;
  DWORD style = BaseStyle(c, base);
  // For an EDITBOX the variable's name decides: one beginning with PW_, in upper or lower case,
  // hides what is typed even without the password flag.
  if (strlen(c->variable) > 2 && _strnicmp(c->variable, "PW_", 3) == 0 && c->type == CT_EDITBOX) style |= ES_PASSWORD;
  bool exists;
  std::wstring text = VarText(bds, c, &exists);
  if (!exists) {
    text = TextOf(c);
    SetDialogVarText(bds, c->variable, L"");
  }
  for (int i = 0; i < dlg->control_count; ++i) {
    DialogControl *o = dlg->controls[i];
    // An edit and a FILELISTBOX that share a variable form a pair. The edit then shows the file
    // mask instead of the variable's value, and because file_list_index is set, DialogStoreResults
    // leaves the variable to the list.
    if (o->type == CT_FILELISTBOX && lstrcmpiA(o->variable, c->variable) == 0) {
      c->file_list_index = i;
      text = ScriptTextToWide(bds, dlg->file_mask[0] ? dlg->file_mask : "*.*");
    }
  }
  HWND w = CreateControlWindow(WS_EX_CLIENTEDGE, c->type, text.c_str(), style, c->x, c->y, c->width, c->height,
                               dialog, index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  // A limit of 0 raises the edit's text limit to the largest the control supports.
  SendMessageW(w, EM_SETLIMITTEXT, 0, 0);
  Finish(dlg, c, w);
  SubclassControl(dlg, c, w, ContextMenuProc);
  return 1;
}

int CreateRadioCheck(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  bool exists;
  std::wstring text = VarText(bds, c, &exists);
  std::string ansi = WideToScriptText(bds, text.c_str());
  int current = exists ? StrToInt(ansi.c_str()) : 0;
  DWORD base = WS_CHILD | WS_TABSTOP | (c->type == CT_RADIOBUTTON ? BS_RADIOBUTTON : BS_CHECKBOX);
  DWORD style = base;
  if (c->type == CT_RADIOBUTTON) {
    // Grouping is done once, by the first button created for a variable. It gives every
    // RADIOBUTTON with the same variable the same group number, so the later ones find radio_group
    // set and skip this block.
    if (c->radio_group == kNoIndex) {
      // The first button of its variable: the group gets its number and its check.
      int group = dlg->radio_groups++;
      int members = 0, first = -1;
      bool any = false;
      for (int i = 0; i < dlg->control_count; ++i) {
        DialogControl *o = dlg->controls[i];
        if (o->type != CT_RADIOBUTTON || lstrcmpiA(o->variable, c->variable) != 0) continue;
        o->radio_group = group;
        // The button whose value equals the variable is checked: with the variable at 2, the
        // button with value 2 starts checked and the others do not.
        o->checked = o->value == current ? 1 : 0;
        any = any || o->checked;
        if (first < 0) first = i;
        ++members;
      }
      // A missing or zero variable that matches no button checks the first one. Another unmatched
      // value, such as 7 among buttons 1 to 3, leaves the group without a check.
      if (!any && current == 0 && first >= 0) dlg->controls[first]->checked = 1;
      // Only the first button of a variable may start an arrow-key group; the rest must follow
      // without WS_GROUP to belong to it. A single radio button inside a larger group does not
      // start one either.
      if (!(c->in_group && members == 1)) style |= WS_GROUP;
    }
    ControlApplyStyleFlags(c->type, c->style, &style);
  } else {
    // Check boxes may share a variable, each owning the bits of its value. A variable of 5 checks
    // the boxes with values 1 and 4 but not the one with 2.
    c->checked = (current & c->value) ? 1 : 0;
    style = BaseStyle(c, base);
  }
  if (!exists) SetDialogVarText(bds, c->variable, L"");
  HWND w = CreateControlWindow(0, c->type, TextOf(c), style, c->x, c->y, c->width, c->height, dialog, index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  SendMessageW(w, BM_SETCHECK, c->checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Finish(dlg, c, w);
  SubclassControl(dlg, c, w, RadioCheckSubclassProc);
  return 1;
}

int CreateButton(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  if (c->value == 1) {
    // An index equal to control_count means "no such button yet". A second button with value 1 is
    // therefore an error, and the same holds below for value 0 and the cancel button.
    if (dlg->ok_button != dlg->control_count) {
      std::string text = WideToScriptText(bds, TextOf(c));
      return DialogReportError(bds, kMsgDialogFoundMoreThanOnePushbutton, nullptr, text.c_str()), 0;
    }
    dlg->ok_button = index;
  } else if (c->value == 0) {
    if (dlg->cancel_button != dlg->control_count) {
      std::string text = WideToScriptText(bds, TextOf(c));
      return DialogReportError(bds, kMsgDialogFoundMoreThanOnePushbutton3966, nullptr, text.c_str()), 0;
    }
    dlg->cancel_button = index;
  }
  if (!c->text && (c->value == 0 || c->value == 1)) {
    // Index 0 is the name for the OK button and 1 the one for Cancel. The wide names are preferred
    // to the ANSI ones, and an empty name falls back to the message text. The limit of 25 includes
    // the terminating zero, so 24 characters are kept.
    int which = c->value == 1 ? 0 : 1;
    wchar_t name[64] = L"";
    if (bds->ui.button_names_set_w)
      lstrcpynW(name, bds->ui.button_names_w[which], 25);
    else if (bds->ui.button_names_set)
      lstrcpynW(name, ScriptTextToWide(bds, bds->ui.button_names[which]).c_str(), 25);
    if (!name[0]) LoadMyStringW(bds, nullptr, which == 0 ? kMsgOk : kMsgCancel, name, 64);
    c->text = DupControlTextW(name, &c->text_capacity);
  }
  DWORD style = BaseStyle(c, WS_CHILD | WS_TABSTOP);
  // The first button flagged as default wins; later ones do not replace it. The look is recorded
  // in button_state before the window exists, so its first painting can already show it.
  if ((c->style & CS_DEFAULT) && !dlg->default_button) {
    dlg->default_button = c;
    c->button_state |= kButtonDefaultLook;
  }
  // The caption stays in the control: the engine paints the button itself.
  HWND w = CreateControlWindow(0, c->type, L"", style, c->x, c->y, c->width, c->height, dialog, index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  Finish(dlg, c, w);
  SubclassControl(dlg, c, w, ButtonSubclassProc);
  return 1;
}

void ListError(HWND w, int type, const char *variable, BDS *bds) {
  // The tabs split the message into three list entries, with the variable's name in the middle
  // one.
  std::wstring lines = L"Error:\t" + ScriptTextToWide(bds, variable) + L"\tnot defined.";
  FillListFromTabList(w, type, lines);
}

int CreateItemList(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  bool drop = c->type == CT_DROPLISTBOX;
  DWORD base = drop ? WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_NOINTEGRALHEIGHT | CBS_HASSTRINGS | CBS_SORT |
                          CBS_AUTOHSCROLL | CBS_OWNERDRAWFIXED
                    : WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY;
  // This setting makes item boxes multi-select. SelectListItems, ListSelectionText and the
  // subclassing below must agree with it; the first two read the window style rather than the
  // setting.
  if (!drop && bds->settings.dialog_setting_33) base |= LBS_EXTENDEDSEL;
  // Sorted lists: the variable's items are inserted in their own order,
  // items added later are sorted in.
  DWORD style = BaseStyle(c, base);
  HWND w = CreateControlWindow(WS_EX_CLIENTEDGE, c->type, drop ? L"" : L"Items", style, c->x, c->y, c->width,
                               c->height, dialog, index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  Finish(dlg, c, w);
  bool exists;
  std::wstring items = VarText(bds, c, &exists);
  if (exists) {
    FillListFromTabList(w, c->type, items);
  } else {
    ListError(w, c->type, c->variable, bds);
    SetDialogVarText(bds, c->variable, L"");
  }
  if (drop) {
    // CB_SELECTSTRING matches the beginning of an item, so "App" selects "Apple". A text that
    // matches nothing is added to the list and selected, which lets the control start with a value
    // the variable did not list.
    if (c->text && c->text[0] &&
        SendMessageW(w, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(c->text)) == CB_ERR) {
      LRESULT at = SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->text));
      SendMessageW(w, CB_SETCURSEL, WPARAM(at), 0);
    }
    // Its edit field hands a right click to the dialog when the control has
    // a menu of its own (the combo box itself is not subclassed).
    COMBOBOXINFO info{sizeof info};
    if (SendMessageW(w, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)) && info.hwndItem &&
        info.hwndItem != w)
      SubclassControl(dlg, c, info.hwndItem, ComboEditSubclassProc);
  } else {
    if (c->text) SelectListItems(w, c->type, c->text);
    if (bds->settings.dialog_setting_33) SubclassControl(dlg, c, w, TimerlessProc);
  }
  return 1;
}

int CreateFileList(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  bool exists;
  std::wstring mask = VarText(bds, c, &exists);
  if (!exists) SetDialogVarText(bds, c->variable, L"");
  std::string ansi = WideToScriptText(bds, mask.c_str());
  if (ansi.empty()) ansi = "*.*";
  // The mask is kept in the dialog instance, where the paired edit and MakeFileListPair read it.
  // An empty or missing variable becomes "*.*".
  lstrcpynA(dlg->file_mask, ansi.c_str(), sizeof dlg->file_mask);
  lstrcpynA(dlg->typed_mask, ansi.c_str(), sizeof dlg->typed_mask);
  for (int i = 0; i < dlg->control_count; ++i) {
    DialogControl *o = dlg->controls[i];
    // This is the list's half of the pairing by variable name: an edit becomes its file name
    // field, a VARYTEXT shows its path. CreateEdit records the other half on the edit, so either
    // may be created first.
    if (lstrcmpiA(o->variable, c->variable) != 0) continue;
    if (o->type == CT_EDITBOX || o->type == CT_MULTILINEBOX) c->file_edit_index = i;
    if (o->type == CT_VARYTEXT) c->path_text_index = i;
  }
  DWORD style = BaseStyle(c, WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_SORT |
                                 LBS_NOTIFY);
  HWND w = CreateControlWindow(WS_EX_CLIENTEDGE, c->type, L"Files", style, c->x, c->y, c->width, c->height, dialog,
                               index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  return Finish(dlg, c, w);
}

int CreatePicture(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  // Drawn by the dialog (WM_DRAWITEM): its bitmap, else its caption.
  DWORD style = BaseStyle(c, WS_CHILD | SS_OWNERDRAW);
  if (ControlHasMenuItems(dlg, c)) style |= SS_NOTIFY;
  HWND w = CreateControlWindow(WS_EX_TRANSPARENT, c->type, TextOf(c), style, c->x, c->y, c->width, c->height, dialog,
                               index);
  if (!w) return ReportControlCreationFailed(dlg->bds, c), 0;
  // Finish is skipped, so a picture gets neither a font nor default colours here.
  c->hwnd = w;
  return 1;
}

int CreateGroupBox(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  // A group box always starts a new group, whatever in_group says, and has no tab stop.
  DWORD style = WS_CHILD | WS_GROUP | BS_GROUPBOX;
  ControlApplyStyleFlags(c->type, c->style, &style);
  HWND w = CreateControlWindow(WS_EX_TRANSPARENT, c->type, TextOf(c), style, c->x, c->y, c->width, c->height, dialog,
                               index);
  if (!w) return ReportControlCreationFailed(dlg->bds, c), 0;
  return Finish(dlg, c, w);
}

bool InitClasses(DWORD classes) {
  INITCOMMONCONTROLSEX icc{sizeof icc, classes};
  return InitCommonControlsEx(&icc) != FALSE;
}

int CreateCalendar(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  // The calendar class has to be registered before its window can be created. The flag lives in
  // the dialog, so further calendars of the same dialog skip this.
  if (!dlg->date_classes_ready) {
    if (!InitClasses(ICC_DATE_CLASSES))
      return DialogReportError(bds, kMsgDialogControlRequiresWindows95Internet, nullptr, nullptr), 0;
    dlg->date_classes_ready = true;
  }
  bool exists;
  std::string value = WideToScriptText(bds, VarText(bds, c, &exists).c_str());
  SYSTEMTIME date{};
  bool have_date = false;
  // An empty or missing variable leaves the calendar at its own starting date. A value that is no
  // valid date stops the creation before any window is made.
  if (!value.empty()) {
    int32_t f[kYmdFields];
    if (!ParseYMDHMS(value.c_str(), f, kYmdPointInTime, 1))
      return DialogReportError(bds, kMsgDialogCalendarBadDate, c->variable, value.c_str()), 0;
    date.wYear = WORD(f[kYear]);
    date.wMonth = WORD(f[kMonth]);
    date.wDay = WORD(f[kDay]);
    have_date = true;
  }
  if (!exists) SetDialogVarText(bds, c->variable, L"");
  DWORD style = BaseStyle(c, WS_CHILD | WS_BORDER | WS_TABSTOP);
  HWND w = CreateControlWindow(0, c->type, L"", style, c->x, c->y, c->width, c->height, dialog, index);
  if (!w) return ReportControlCreationFailed(bds, c), 0;
  if (have_date) SendMessageW(w, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&date));
  Finish(dlg, c, w);
  SubclassControl(dlg, c, w, TimerlessProc);
  return 1;
}

// Builds a spinner from two windows: an edit that holds the number and an up-down control that
// holds the range. The variable supplies "lower|upper|step", the control's text the starting
// position. All input is checked before the first window is created, so the error returns for bad
// input leave nothing to clean up.
int CreateSpinner(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->hwnd) return 1;
  BDS *bds = dlg->bds;
  bool exists;
  std::string value = WideToScriptText(bds, VarText(bds, c, &exists).c_str());
  int limits[3] = {-16383, 16383, 1};
  if (!value.empty()) {
    size_t start = 0;
    // Parts left out keep their defaults: "0|100" gives the range 0 to 100 with step 1, and "5"
    // alone gives 5 to 16383. An empty part is tested like the others and is not skipped.
    for (int k = 0; k < 3; ++k) {
      size_t bar = value.find('|', start);
      std::string part = value.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      TrimLeadingBlanks(&part);
      TrimTrailingBlanks(&part);
      if (!IsIntString(part.c_str()))
        return DialogReportError(bds, kMsgDialogSpinnerVariableContainsNonNumeric, c->variable, value.c_str()), 0;
      limits[k] = StrToInt(part.c_str());
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  // The default limits lie 32766 apart and pass; "0|40000" is refused. The second test covers
  // limits given in descending order.
  if (long(limits[1]) - long(limits[0]) >= 32768 || long(limits[0]) - long(limits[1]) >= 32768)
    return DialogReportError(bds, kMsgDialogSpinnerVariableSpecifiesRangeLarge, c->variable, nullptr), 0;
  std::wstring text = TextOf(c);
  while (!text.empty() && (text[0] == L' ' || text[0] == L'\t')) text.erase(0, 1);
  std::string ansi_text = WideToScriptText(bds, text.c_str());
  if (!ansi_text.empty() && !IsIntString(ansi_text.c_str()))
    return DialogReportError(bds, kMsgDialogSpinnerPreSelectedValueMust, c->variable, ansi_text.c_str()), 0;
  // Without a preselected text the spinner starts at its first limit.
  int position = ansi_text.empty() ? limits[0] : StrToInt(ansi_text.c_str());
  DWORD edit_style = WS_CHILD | WS_TABSTOP | ES_RIGHT | WS_BORDER;
  if (!c->in_group) edit_style |= WS_GROUP;
  ControlApplyStyleFlags(CT_EDITBOX, c->style & (CS_INVISIBLE | CS_DISABLED | CS_READONLY), &edit_style);
  // The edit, not the up-down control, carries the control's id. Looking the id up in the dialog
  // therefore yields the edit, and its subclass procedure can find the control.
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", edit_style, c->x, c->y, c->width, c->height, dialog,
                              reinterpret_cast<HMENU>(intptr_t(index + kControlIdBase)), nullptr, nullptr);
  if (!edit) return ReportControlCreationFailed(bds, c), 0;
  SetControlFont(edit, c);
  DWORD up_style = WS_CHILD | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS;
  if (!c->in_group) up_style |= WS_GROUP;
  // The read-only flag concerns the edit alone, so it is taken out of the flags here and its style
  // bit is cleared below.
  ControlApplyStyleFlags(CT_SPINNER, c->style & ~uint32_t(CS_READONLY), &up_style);
  up_style &= ~DWORD(ES_READONLY);
  HWND up = CreateWindowExW(WS_EX_CLIENTEDGE, UPDOWN_CLASSW, L"", up_style, c->x + c->width * 2 / 3, c->y,
                            c->width / 3, c->height, dialog, nullptr, nullptr, nullptr);
  if (!up) {
    // The edit already exists at this point and is not yet recorded in the control, so it has to
    // be destroyed here.
    DestroyWindow(edit);
    return ReportControlCreationFailed(bds, c), 0;
  }
  c->buddy = edit;
  // The buddy is attached first so that setting the position also writes the number into the edit.
  // The range comes before the position because the up-down control limits a position to its
  // current range.
  SendMessageW(up, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  SendMessageW(up, UDM_SETRANGE32, WPARAM(limits[0]), LPARAM(limits[1]));
  UDACCEL accel{0, UINT(limits[2])};
  SendMessageW(up, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  SendMessageW(up, UDM_SETPOS32, 0, LPARAM(position));
  // The control's hwnd is the up-down window and its buddy the edit. The font was already set on
  // the edit, hence the false.
  Finish(dlg, c, up, false);
  if (!exists) SetDialogVarText(bds, c->variable, L"");
  // The edit answers for the spinner: its subclass finds the control by its id.
  SubclassControl(dlg, c, edit, SpinnerEditSubclassProc);
  return 1;
}

int CreateUnsupported(DialogInstance *dlg, int index, HWND) {
  DialogControl *c = dlg->controls[index];
  return ReportControlCreationFailed(dlg->bds, c), 0;
}

}  // namespace

// The caller runs the returned function with the dialog, the control's index and the dialog
// window. An unknown type still gets a function, one that reports a creation failure, so the
// result needs no null check.
ControlCreateFn ControlCreateFunction(int type) {
  switch (type) {
    case CT_STATICTEXT: case CT_VARYTEXT: return CreateStatic;
    case CT_EDITBOX: case CT_MULTILINEBOX: return CreateEdit;
    case CT_RADIOBUTTON: case CT_CHECKBOX: return CreateRadioCheck;
    case CT_PUSHBUTTON: case CT_PICTUREBUTTON: return CreateButton;
    case CT_ITEMBOX: case CT_DROPLISTBOX: return CreateItemList;
    case CT_FILELISTBOX: return CreateFileList;
    case CT_PICTURE: return CreatePicture;
    case CT_GROUPBOX: return CreateGroupBox;
    case CT_CALENDAR: return CreateCalendar;
    case CT_SPINNER: return CreateSpinner;
    case CT_COMCONTROL: return CreateComControl;
    case CT_REPORTVIEW: return CreateReportView;
    case CT_MENUBAR: return MenuBarControlCreate;
    case CT_MENUITEM: return MenuItemControlCreate;
    default: return CreateUnsupported;
  }
}

// Translates a control's own flags into window style bits. Only flags in the type's style_mask
// count, and for most of them a missing flag also clears its bit. The same style bit can mean
// different things in different window classes, so the mask keeps a flag from setting a bit on a
// class where it means something else.
int ControlApplyStyleFlags(int type, uint32_t flags, DWORD *style) {
  uint32_t mask = kControlClassTable[type].style_mask;
  uint32_t f = flags & mask;
  DWORD s = *style;
  if (f & CS_INVISIBLE) {
    s &= ~DWORD(WS_VISIBLE);
    // A hidden control is disabled as well where its type allows it, so it cannot be reached by
    // the keyboard.
    if (mask & CS_DISABLED) s |= WS_DISABLED;
  } else {
    s |= WS_VISIBLE;
  }
  if (f & CS_DISABLED) s |= WS_DISABLED;
  else if (!(f & CS_INVISIBLE)) s &= ~DWORD(WS_DISABLED);
  // The lowest two bits hold the combo box kind as a number (2 for a drop-down with an edit, 3 for
  // a plain list), so they are replaced together rather than switched one by one.
  if (mask & CS_DROPLIST) s = (s & ~DWORD(3)) | ((f & CS_DROPLIST) ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
  if (mask & CS_READONLY) s = (f & CS_READONLY) ? s | ES_READONLY : s & ~DWORD(ES_READONLY);
  if (mask & CS_PASSWORD) s = (f & CS_PASSWORD) ? s | ES_PASSWORD : s & ~DWORD(ES_PASSWORD);
  if (mask & CS_DIGITS) s = (f & CS_DIGITS) ? s | ES_NUMBER : s & ~DWORD(ES_NUMBER);
  if (mask & CS_FLAT) s = (f & CS_FLAT) ? s | BS_FLAT : s & ~DWORD(BS_FLAT);
  if (mask & CS_NO_INTEGRAL) s = (f & CS_NO_INTEGRAL) ? s | LBS_NOINTEGRALHEIGHT : s & ~DWORD(LBS_NOINTEGRALHEIGHT);
  if (mask & CS_CENTER) s = (f & CS_CENTER) ? (s | SS_CENTER) & ~DWORD(SS_RIGHT) : s & ~DWORD(SS_CENTER);
  // Applied after centring, so right alignment wins when both flags are given.
  if ((mask & CS_RIGHT) && (f & CS_RIGHT)) s = (s | SS_RIGHT) & ~DWORD(SS_CENTER);
  if (mask & CS_NO_COLUMN_HEADER) s = (f & CS_NO_COLUMN_HEADER) ? s | LVS_NOCOLUMNHEADER : s & ~DWORD(LVS_NOCOLUMNHEADER);
  if (mask & CS_SINGLE_SELECTION) s = (f & CS_SINGLE_SELECTION) ? s | LVS_SINGLESEL : s & ~DWORD(LVS_SINGLESEL);
  if (mask & CS_EDIT_LABELS) s = (f & CS_EDIT_LABELS) ? s | LVS_EDITLABELS : s & ~DWORD(LVS_EDITLABELS);
  *style = s;
  return 1;
}

int ControlDefaultTextColor(const DialogInstance *dlg, DialogControl *c) {
  // A text colour set for the whole dialog fills in for controls without one of their own; the
  // system colours further down are used only when the dialog has none.
  if (dlg->text_color != COLORREF(-1)) {
    if (c->text_color == COLORREF(-1)) c->text_color = dlg->text_color;
    return 1;
  }
  if (c->text_color != COLORREF(-1)) return 1;
  if (c->type == CT_DROPLISTBOX || c->type == CT_ITEMBOX) c->text_color = GetSysColor(COLOR_WINDOWTEXT);
  if (c->type == CT_PUSHBUTTON) c->text_color = GetSysColor(COLOR_BTNTEXT);
  return 1;
}

int ControlDefaultBackground(DialogControl *c) {
  // Only a brush this control owns is deleted. The stock and shared brushes are not its property,
  // and the flag is cleared at once so that a second call does not delete the same brush again.
  if (c->own_brush && c->back_brush) DeleteObject(c->back_brush);
  c->own_brush = false;
  c->back_brush = nullptr;
  c->back_color = COLORREF(-1);
  switch (c->type) {
    case CT_STATICTEXT: case CT_RADIOBUTTON: case CT_CHECKBOX: case CT_VARYTEXT:
      // The null brush leaves the dialog's surface visible behind the text. The colour stays -1,
      // and RadioCheckSubclassProc and FileListBoxUpdate take that as the sign to repaint the
      // dialog beneath.
      c->back_brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
      return 1;
    case CT_EDITBOX: case CT_DROPLISTBOX: case CT_MULTILINEBOX: case CT_SPINNER:
      c->back_color = GetSysColor(COLOR_WINDOW);
      return 1;
    case CT_COMCONTROL:
      c->back_color = GetSysColor(COLOR_BTNFACE);
      return 1;
    case CT_MENUBAR: case CT_MENUITEM:
      return 0;
    default:
      return 1;
  }
}

// Sets or clears style flags on a live control, keeping c->style and the window in step. Flags
// outside the type's mask are ignored. The result is non-zero when something was changed, and 0
// when no usable flag remains or the control has no window.
int ControlSetStyleState(HWND dialog, DialogInstance *dlg, DialogControl *c, int set, uint32_t flags) {
  uint32_t mask = kControlClassTable[c->type].style_mask;
  uint32_t f = flags & mask;
  if (c->type == CT_MENUITEM) {
    uint32_t live = CS_INVISIBLE | CS_DISABLED | CS_MENU_CHECKED | CS_MENU_RADIO;
    // A menu item has no window of its own; just these four flags can change while the menu lives,
    // and the menu is updated in place of a window.
    if (!(f & live)) return 0;
    if (set) c->style |= f & live; else c->style &= ~(f & live);
    return UpdateDialogMenuItem(dialog, dlg, c, int(std::find(dlg->controls, dlg->controls + dlg->control_count, c) - dlg->controls)) ? 1 : 0;
  }
  if (!f || !c->hwnd) return 0;
  // For a spinner the edit takes the text-related styles, while hiding and disabling below go to
  // both windows.
  HWND w = c->type == CT_SPINNER && c->buddy ? c->buddy : c->hwnd;
  int changed = 0;
  auto style_bit = [&](HWND window, DWORD bit, bool on) {
    DWORD s = DWORD(GetWindowLongW(window, GWL_STYLE));
    SetWindowLongW(window, GWL_STYLE, LONG(on ? s | bit : s & ~bit));
    changed = 1;
  };
  // The record is changed before the window because the steps below read it, for instance to see
  // whether a control being shown is still flagged as disabled.
  if (set) c->style |= f; else c->style &= ~f;
  if (f & CS_INVISIBLE) {
    for (HWND x : {c->hwnd, c->buddy}) {
      if (!x) continue;
      ShowWindow(x, set ? SW_HIDE : SW_SHOW);
      if ((mask & CS_DISABLED) && set) EnableWindow(x, FALSE);
      // Showing a control enables it again, since hiding disabled it, unless its own disabled flag
      // still stands.
      if (!set && !(c->style & CS_DISABLED)) EnableWindow(x, TRUE);
    }
    changed = 1;
  }
  if (f & CS_DISABLED) {
    for (HWND x : {c->hwnd, c->buddy})
      if (x && !(c->style & CS_INVISIBLE)) EnableWindow(x, set ? FALSE : TRUE);
    changed = 1;
  }
  if (f & CS_DEFAULT) {
    if (set && dlg->default_button != c) {
      DialogControl *old = dlg->default_button;
      if (old) old->style &= ~uint32_t(CS_DEFAULT);
      dlg->default_button = c;
      HWND focus = GetFocus();
      // When the focus is on a push or picture button, that button answers the ping and keeps the
      // default look until it loses the focus. The new default button then gets the look from
      // ButtonSubclassProc.
      if (focus != c->hwnd && SendMessageW(focus, WM_DLGPING, 0, 0) != WM_DLGPING)
        SendMessageW(c->hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, 0);
      // The old default button loses the look unless it has the focus, because a focused button
      // shows it anyway.
      if (old && (old->button_state & kButtonDefaultLook) && !(old->button_state & kButtonFocused)) SendMessageW(old->hwnd, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    } else if (!set && dlg->default_button == c) {
      dlg->default_button = nullptr;
      if ((c->button_state & kButtonDefaultLook) && !(c->button_state & kButtonFocused)) SendMessageW(c->hwnd, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    changed = 1;
  }
  if (f & CS_READONLY) changed = int(SendMessageW(w, EM_SETREADONLY, set, 0)) | changed;
  if (f & CS_PASSWORD) {
    SendMessageW(w, EM_SETPASSWORDCHAR, set ? L'*' : 0, 0);
    changed = 1;
  }
  if (f & CS_DIGITS) style_bit(w, ES_NUMBER, set);
  if (f & CS_FLAT) style_bit(w, BS_FLAT, set);
  if (f & CS_CENTER) {
    if (set) {
      // Centred and right-aligned exclude each other, so setting one removes the other from the
      // record as well as from the window; otherwise both style bits would be on together.
      c->style &= ~uint32_t(CS_RIGHT);
      style_bit(w, SS_RIGHT, false);
      style_bit(w, SS_CENTER, true);
    } else {
      style_bit(w, SS_CENTER, false);
    }
  }
  if (f & CS_RIGHT) {
    if (set) {
      c->style &= ~uint32_t(CS_CENTER);
      style_bit(w, SS_CENTER, false);
      style_bit(w, SS_RIGHT, true);
    } else {
      style_bit(w, SS_RIGHT, false);
    }
  }
  if (f & CS_CARET_END) {
    // The caret flags have no window style. They exclude each other and are only recorded, to be
    // read by EditBoxApplySelection.
    if (set) c->style &= ~uint32_t(CS_CARET_START);
    changed = 1;
  }
  if (f & CS_CARET_START) {
    if (set) c->style &= ~uint32_t(CS_CARET_END);
    changed = 1;
  }
  if (f & CS_NO_COLUMN_HEADER) style_bit(w, LVS_NOCOLUMNHEADER, set);
  if (f & CS_SINGLE_SELECTION) style_bit(w, LVS_SINGLESEL, set);
  if (f & CS_EDIT_LABELS) style_bit(w, LVS_EDITLABELS, set);
  for (auto [flag, ex] : {std::pair<uint32_t, DWORD>{CS_GRID_LINES, LVS_EX_GRIDLINES}, {CS_FULL_ROW_SELECT, LVS_EX_FULLROWSELECT},
                          {CS_CHECK_BOXES, LVS_EX_CHECKBOXES}}) {
    if (!(f & flag)) continue;
    // The first argument limits the change to this one extended style, so the others of the list
    // view stay as they are.
    SendMessageW(w, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, set ? ex : 0);
    changed = 1;
  }
  if (f & (CS_SHIELD | CS_HEADER_ROW_IN | CS_SORT_UP | CS_SORT_DOWN | CS_HEADER_ROW_OUT)) changed = 1;
  changed |= ComControlStyleChanged(c, set, f);
  if (f & (CS_INVISIBLE | CS_DISABLED | CS_PASSWORD | CS_DEFAULT | CS_FLAT | CS_CENTER | CS_RIGHT | CS_SHIELD |
           CS_GRID_LINES | CS_FULL_ROW_SELECT)) {
    RECT r;
    // The dialog beneath is repainted too, since a hidden or transparent control leaves its old
    // picture there.
    DialogControlRect(dialog, c, &r);
    InvalidateRect(dialog, &r, TRUE);
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(dialog);
  }
  return changed;
}

int FillListFromTabList(HWND list, int type, const std::wstring &items) {
  UINT reset, insert;
  if (type == CT_ITEMBOX) reset = LB_RESETCONTENT, insert = LB_INSERTSTRING;
  else if (type == CT_DROPLISTBOX) reset = CB_RESETCONTENT, insert = CB_INSERTSTRING;
  else return 0;
  SendMessageW(list, reset, 0, 0);
  // Inserting at -1 appends without sorting, even in a sorted list. With keep_last_empty false,
  // "a<TAB>b<TAB>" gives two items, not three.
  ForEachTabPiece(items, false, [&](const std::wstring &piece) {
    SendMessageW(list, insert, WPARAM(-1), reinterpret_cast<LPARAM>(piece.c_str()));
    return true;
  });
  return 1;
}

// Selects the items named in a TAB-separated text by exact match, ignoring case. A
// single-selection list looks at the first piece only, while a multi-selection list adds every
// piece it finds. An empty text clears the selection and counts as success; otherwise the answer
// tells whether anything was found.
int SelectListItems(HWND list, int type, const std::wstring &items) {
  if (type != CT_ITEMBOX && type != CT_FILELISTBOX) return 0;
  bool multi = type == CT_ITEMBOX && (GetWindowLongW(list, GWL_STYLE) & LBS_EXTENDEDSEL);
  if (items.empty()) {
    if (multi) SendMessageW(list, LB_SETSEL, FALSE, -1);
    else SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
    return 1;
  }
  int found_any = 0;
  bool first = true;
  ForEachTabPiece(items, true, [&](const std::wstring &piece) {
    LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(piece.c_str()));
    if (!multi) {
      if (at != LB_ERR) SendMessageW(list, LB_SETCURSEL, WPARAM(at), 0), found_any = 1;
      return false;
    }
    if (at != LB_ERR) {
      if (first) SendMessageW(list, LB_SETSEL, FALSE, -1);
      SendMessageW(list, LB_SETSEL, TRUE, at);
      found_any = 1;
    }
    first = false;
    return true;
  });
  return found_any;
}

namespace {

std::wstring ListItem(HWND list, bool combo, int i) {
  LRESULT n = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(i), 0);
  if (n < 0) return std::wstring();
  // One character more is reserved because the control writes a terminating zero; the resize then
  // cuts the text back to its real length.
  std::wstring text(size_t(n) + 1, L'\0');
  SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(wcslen(text.c_str()));
  return text;
}

}  // namespace

// Joins the items in their current order with TABs between them, the form FillListFromTabList
// reads. An empty list gives an empty text.
std::wstring ListItemsText(HWND list, int type) {
  bool combo = type == CT_DROPLISTBOX;
  int count = int(SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  std::wstring out;
  for (int i = 0; i < count; ++i) {
    if (i) out += L'\t';
    out += ListItem(list, combo, i);
  }
  return out;
}

std::wstring ListSelectionText(BDS *bds, HWND list, bool *failed) {
  *failed = false;
  // A multi-selection list must be asked for its selected indexes, since LB_GETCURSEL there names
  // the item with the focus rather than a selection. No selection gives an empty text and is not a
  // failure.
  if (GetWindowLongW(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) {
    int count = int(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
    if (count <= 0) return std::wstring();
    std::vector<int> indexes(static_cast<size_t>(count));
    if (SendMessageW(list, LB_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(indexes.data())) != count) {
      DialogReportError(bds, kMsgAskMultipleErrorRetrievingSelectedItems, nullptr, nullptr);
      *failed = true;
      return std::wstring();
    }
    std::wstring out;
    for (int k = 0; k < count; ++k) {
      if (k) out += L'\t';
      out += ListItem(list, false, indexes[size_t(k)]);
    }
    return out;
  }
  LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return at == LB_ERR ? std::wstring() : ListItem(list, false, int(at));
}

std::string CalendarDateText(BDS *bds, HWND calendar) {
  SYSTEMTIME t{};
  if (!SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t))) return std::string();
  char text[32];
  // The time part is always zero. 9 March 2024 becomes "2024:03:09:00:00:00" with four-digit years
  // and "24:03:09:00:00:00" without.
  if (bds->settings.four_digit_year)
    snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, 0, 0, 0);
  else
    snprintf(text, sizeof text, "%02d:%02d:%02d:%02d:%02d:%02d", t.wYear % 100, t.wMonth, t.wDay, 0, 0, 0);
  return text;
}

void MakeFileListPair(DialogInstance *dlg, HWND dialog, int index, FileListPair *pair) {
  const DialogControl *c = dlg->controls[index];
  pair->dialog = dialog;
  pair->list_id = index + kControlIdBase;
  // An id of 0 says that there is no paired edit or path text; real control ids start at
  // kControlIdBase.
  pair->edit_id = c->file_edit_index != kNoIndex ? c->file_edit_index + kControlIdBase : 0;
  pair->path_id = c->path_text_index != kNoIndex ? c->path_text_index + kControlIdBase : 0;
  // The masks are passed as pointers into the dialog instance, so the pair must not outlive it.
  pair->mask = dlg->file_mask;
  pair->typed_mask = dlg->typed_mask;
  pair->fill = FillFileListBox;
}

int FileListBoxUpdate(BDS *bds, HWND dialog, int list_id, DialogInstance *dlg, DialogControl *c) {
  FileListPair pair;
  MakeFileListPair(dlg, dialog, list_id - kControlIdBase, &pair);
  std::string value(kFileListText, '\0');
  int has_value = 0;
  int answer = FileListClosing(bds, pair, &value[0], &has_value);
  // The variable is written only when FileListClosing delivered a value, and also regardless of
  // its answer.
  if (has_value) SetVar(bds, c->variable, value.c_str(), 0, SETVAR_STRING);
  if (!answer && c->path_text_index != kNoIndex) {
    DialogControl *path = dlg->controls[c->path_text_index];
    // A path text without a background colour does not erase its old text, so when the dialog
    // stays open its area is repainted from the dialog up.
    if (path->back_color == COLORREF(-1)) {
      RECT r;
      DialogControlRect(dialog, path, &r);
      InvalidateRect(dialog, &r, TRUE);
    }
  }
  return answer;
}

int DialogStoreResults(DialogInstance *dlg, BDS *bds, HWND dialog) {
  // Check boxes with one variable are added up bit by bit below, so each variable has to start
  // from 0. With values 1, 2 and 4 and the first and last checked, the variable ends as 5.
  for (int i = 0; i < dlg->control_count; ++i)
    if (dlg->controls[i]->type == CT_CHECKBOX) SetDialogVarInt(bds, dlg->controls[i]->variable, 0);
  int result = 1;
  for (int i = 0; i < dlg->control_count; ++i) {
    DialogControl *c = dlg->controls[i];
    if (!c->hwnd) continue;
    switch (c->type) {
      case CT_EDITBOX: case CT_MULTILINEBOX:
        // An edit paired with a file list is skipped, because the list stores their common
        // variable.
        if (c->file_list_index == kNoIndex) SetDialogVarText(bds, c->variable, WindowTextOf(c->hwnd).c_str());
        break;
      case CT_RADIOBUTTON:
        // Only the checked button of a group writes; if none is checked, the variable keeps its
        // old value.
        if (c->checked == 1) SetDialogVarInt(bds, c->variable, c->value);
        break;
      case CT_CHECKBOX:
        if (c->checked == 1) {
          std::string now;
          std::wstring text;
          GetVarTextW(bds, c->variable, &text);
          now = WideToScriptText(bds, text.c_str());
          SetDialogVarInt(bds, c->variable, StrToInt(now.c_str()) | c->value);
        }
        break;
      case CT_FILELISTBOX:
        // The file list's answer becomes the result of the whole store, but the loop goes on, so
        // the remaining controls are stored even when it is 0.
        result = FileListBoxUpdate(bds, dialog, i + kControlIdBase, dlg, c);
        break;
      case CT_ITEMBOX: {
        bool failed;
        std::wstring selected = ListSelectionText(bds, c->hwnd, &failed);
        if (!failed) SetDialogVarText(bds, c->variable, selected.c_str());
        break;
      }
      case CT_DROPLISTBOX:
        SetDialogVarText(bds, c->variable, WindowTextOf(c->hwnd).c_str());
        break;
      case CT_CALENDAR:
        SetDialogVarText(bds, c->variable, ScriptTextToWide(bds, CalendarDateText(bds, c->hwnd).c_str()).c_str());
        break;
      case CT_SPINNER: {
        BOOL error = FALSE;
        LRESULT pos = SendMessageW(c->hwnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
        // The up-down control sets the error flag when its edit holds no valid number, for example
        // when it was left empty; the variable then becomes an empty text rather than a wrong
        // number.
        if (error)
          SetDialogVarText(bds, c->variable, L"");
        else
          SetDialogVarInt(bds, c->variable, int32_t(pos));
        break;
      }
      case CT_REPORTVIEW:
        ReportViewStoreToVar(bds, dlg, c);
        break;
      default:
        break;
    }
  }
  return result;
}

// Finds the control a request refers to, by number in format 6.1 and by name otherwise. On success
// it returns the control and sets *index; on failure it has reported an error, returns null and
// leaves *index untouched.
DialogControl *DialogFindControl(BDS *bds, DialogInstance *dlg, ValueCell *reference, int position, int *index) {
  if (dlg->version == kDialogFormat61) {
    // Conversion works on a copy so that the caller's cell keeps its type and value. A value that
    // does not convert to an integer directly gets a second try by way of a float, starting from a
    // fresh copy.
    ValueCell copy = *reference;
    if (!CellToInt(bds, &copy, 1)) {
      copy = *reference;
      if (!CellToFloat(bds, &copy) || !CellToInt(bds, &copy, 1)) {
        bds->error.err = kMsgVariableCouldNotConvertedValidNumber;
        char message[128] = "", text[160];
        LoadMyString(bds, nullptr, kMsgArgumentNumberDCouldNotConverted, message, sizeof message);
        snprintf(text, sizeof text, message, position);
        DialogReportError(bds, kMsgVariableCouldNotConvertedValidNumber, nullptr, nullptr);
        StoreErrorInfo(bds, text);
        return nullptr;
      }
    }
    // The first attempt may have left an error behind although the second one succeeded.
    bds->error.err = 0;
    for (int i = 0; i < dlg->control_count; ++i)
      if (dlg->controls[i]->number == copy.integer) {
        *index = i;
        return dlg->controls[i];
      }
    char name[32];
    snprintf(name, sizeof name, "--> %d", copy.integer);
    DialogReportError(bds, kMsgDialogBadControlNumber, name, nullptr);
    return nullptr;
  }
  std::string name;
  if (reference->flags & VAL_UNICODE) {
    name = WideToScriptText(bds, reference->wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, reference->wide)) : L"");
  } else if (reference->flags & VAL_STRING) {
    name = reference->text ? reinterpret_cast<const char *>(HeapPtr(bds, reference->text)) : "";
  } else if (reference->flags & VAL_INT) {
    name = std::to_string(reference->integer);
  } else {
    DialogReportError(bds, kMsgVariableCouldNotConvertedString, nullptr, nullptr);
    return nullptr;
  }
  uint32_t hash = NameHashNoCase(name.c_str());
  for (int i = 0; i < dlg->control_count; ++i) {
    DialogControl *c = dlg->controls[i];
    // The hash rules out most names cheaply; the comparison settles the rest, ignoring case, as
    // two names can share a hash.
    if (c->name_hash == hash && lstrcmpiA(c->name, name.c_str()) == 0) {
      *index = i;
      return c;
    }
  }
  DialogReportError(bds, kMsgDialogBadControlName, nullptr, name.c_str());
  return nullptr;
}

int DialogControlIdFromWindow(DialogInstance *dlg, HWND dialog, HWND window) {
  // A direct child of the dialog carries its own id. For a window nested in a control, such as the
  // edit inside a combo box, the parent is looked up among the controls. If neither fits, the
  // answer is one past the last control's id, so callers must check for it before using it as an
  // index.
  if (GetParent(window) == dialog) return GetDlgCtrlID(window);
  HWND parent = GetParent(window);
  for (int i = 0; i < dlg->control_count; ++i)
    if (parent && dlg->controls[i]->hwnd == parent) return i + kControlIdBase;
  return dlg->control_count + kControlIdBase;
}

void DialogControlRect(HWND dialog, const DialogControl *c, RECT *out) {
  SetRectEmpty(out);
  if (!c->hwnd) return;
  if (c->type == CT_DROPLISTBOX) {
    // A drop-down list is measured with its list opened, so that repainting covers the area the
    // list can take up.
    SendMessageW(c->hwnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(out));
  } else {
    GetWindowRect(c->hwnd, out);
    if (c->type == CT_SPINNER && c->buddy) {
      RECT b;
      GetWindowRect(c->buddy, &b);
      UnionRect(out, out, &b);
    }
  }
  // A RECT is treated as two points here, which converts both corners from screen to dialog
  // coordinates. A control without a window returned earlier with an empty rectangle.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(out), 2);
}

void CenterDialogWindow(HWND window, const RECT &rect) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  // Converting to units and back rounds the corner to a position that whole units can express.
  // With a base width of 8, pixel 401 becomes unit 201 and then pixel 402.
  x = DialogUnitsToPixelsX(PixelsToDialogUnitsX(x));  // on the dialog-unit grid
  y = DialogUnitsToPixelsY(PixelsToDialogUnitsY(y));
  MoveWindow(window, x, y, w, h, FALSE);
}

// Places the caret when an edit box is entered: at the start or at the end if a caret flag is set,
// otherwise with the whole text selected. For the end, the selection is removed first and then set
// to a position beyond any text, which the edit limits to its last character.
void EditBoxApplySelection(const DialogControl *c) {
  if (c->style & CS_CARET_START)
    SendMessageW(c->hwnd, EM_SETSEL, 0, 0);
  else if (c->style & CS_CARET_END)
    SendMessageW(c->hwnd, EM_SETSEL, WPARAM(-1), -1), SendMessageW(c->hwnd, EM_SETSEL, 0x7fffffff, 0x7fffffff);
  else
    SendMessageW(c->hwnd, EM_SETSEL, 0, -1);
}
