// The Dialog() window: its run, its controls' creation in tab order and the
// translation of control notifications into dialog-procedure events.
#include "ui/dialog_window.h"
#include <commctrl.h>
#include <windowsx.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/system/foreground.h"
#include "lib/system/system_services.h"
#include "ui/control_painting.h"
#include "ui/dialog_buttons.h"
#include "ui/dialog_callbacks.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_definitions.h"
#include "ui/dialog_loop.h"
#include "ui/dialog_requests.h"
#include "ui/dialog_menus.h"
#include "ui/dialog_services.h"
#include "ui/file_list_pairing.h"
#include "ui/legacy_dialog.h"
#include "ui/picture_drawing.h"
#include "com/dialog_bridges.h"
#include "ui/report_view.h"

namespace {

// Edges that touch still count as inside. The height is passed separately because a drop list is
// measured by its closed field and not by c->height.
bool Inside(const RECT &outer, const DialogControl *c, int height) {
  return c->x >= outer.left && c->y >= outer.top && c->x + c->width <= outer.right && c->y + height <= outer.bottom;
}

int DropListEditHeight(const DialogControl *c) {
  HDC dc = GetDC(nullptr);
  TEXTMETRICW tm{};
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextMetricsW(dc, &tm);
  // With a text height of 13 and an edge of 2 this gives 4 + (39 + 1) / 2 = 24. A control font 20
  // high needs 20 + 4 + 2 = 26 below, and the larger of the two wins.
  int height = 2 * GetSystemMetrics(SM_CYEDGE) + (3 * tm.tmHeight + 1) / 2;
  if (c->font) {
    SelectObject(dc, c->font);
    GetTextMetricsW(dc, &tm);
    int own = tm.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE) + 2;
    if (own > height) height = own;
  }
  // The DC's former font has to be selected again before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return height;
}

// Group boxes and the controls inside them come first in the tab order, each
// box followed by its controls.
int OrderByGroupBoxes(DialogInstance *dlg) {
  int n = dlg->control_count;
  std::vector<DialogControl *> slots(size_t(n), nullptr);
  std::vector<bool> placed(size_t(n), false);
  std::vector<int> old_index(size_t(n));
  auto index_of = [&](DialogControl *c) {
    for (int i = 0; i < n; ++i)
      if (dlg->controls[i] == c) return i;
    return -1;
  };
  for (int g = 0; g < dlg->group_box_count; ++g) {
    DialogControl *box = dlg->group_boxes[g];
    int at = index_of(box);
    int slot = PlaceInTabSlot(at, box, n, slots.data());
    placed[size_t(at)] = true;
    RECT outer{box->x, box->y, box->x + box->width, box->y + box->height};
    for (int i = 0; i < n; ++i) {
      DialogControl *c = dlg->controls[i];
      // Each control is placed once, so where boxes overlap the earlier box in group_boxes keeps
      // it. Boxes inside boxes and menu entries are not drawn into a group.
      if (placed[size_t(i)] || c->type == CT_GROUPBOX || c->type == CT_MENUBAR || c->type == CT_MENUITEM) continue;
      int height = c->type == CT_DROPLISTBOX ? DropListEditHeight(c) : c->height;
      if (!Inside(outer, c, height)) continue;
      // The member takes over the box's tab order, which keeps it next to the box when later
      // controls compare their order with the slots already filled.
      c->tab_order = box->tab_order;
      c->in_group = true;
      // The answer is the slot that was really taken, and the next member asks for the one after
      // it.
      slot = PlaceInTabSlot(slot + 1, c, n, slots.data());
      placed[size_t(i)] = true;
    }
  }
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    if (placed[size_t(i)]) continue;
    DialogControl *c = dlg->controls[i];
    // The remaining controls follow one another in their old sequence. If the slot at a control's
    // own position already holds one with a higher tab order, the search starts again from slot 0
    // so that this control can come earlier.
    int wanted = previous + 1;
    if (slots[size_t(i)] && c->tab_order < slots[size_t(i)]->tab_order) wanted = 0;
    previous = PlaceInTabSlot(wanted, c, n, slots.data());
  }
  // The array is overwritten only after everything is placed, because the loops above and index_of
  // still read the old sequence.
  memcpy(dlg->controls, slots.data(), size_t(n) * sizeof(DialogControl *));
  return 1;
}

void FillFileList(DialogInstance *dlg, HWND dialog, int index) {
  FileListPair pair;
  MakeFileListPair(dlg, dialog, index, &pair);
  FillPairedFileList(dlg->bds, pair);
  DialogControl *c = dlg->controls[index];
  // The preset selection needs the items, so it is applied after the list has been filled.
  if (c->text) SelectListItems(c->hwnd, c->type, c->text);
}

}  // namespace

int DialogCreateAllControls(DialogInstance *dlg, HWND dialog) {
  // Sorting comes before any window is made: control ids are derived from the index, and a later
  // change of order would send notifications to the wrong control.
  if (dlg->group_box_count) OrderByGroupBoxes(dlg);
  for (int i = 0; i < dlg->control_count; ++i) {
    DialogControl *c = dlg->controls[i];
    ControlCreateFn create = ControlCreateFunction(c->type);
    c->create_function = create;
    if (!create(dlg, i, dialog)) return 0;
  }
  // File lists are filled in a second pass, when the windows of all controls exist, whatever their
  // place in the order.
  for (int i = 0; i < dlg->control_count; ++i)
    if (dlg->controls[i]->type == CT_FILELISTBOX) FillFileList(dlg, dialog, i);
  return 1;
}

namespace {

constexpr int kShowFlagGiven = VAL_INT | VAL_FLOAT | VAL_STRING | VAL_UNICODE | VAL_VARIANT;

// The control the focus went to, or null.
DialogControl *InitialFocus(DialogInstance *dlg) {
  for (int i = 0; i < dlg->control_count; ++i) {
    DialogControl *c = dlg->controls[i];
    // Hidden and disabled controls cannot take the focus, nor can those without a window.
    if ((c->style & (CS_INVISIBLE | CS_DISABLED)) || !c->hwnd) continue;
    switch (c->type) {
      case CT_EDITBOX: case CT_MULTILINEBOX:
        EditBoxApplySelection(c);
        SetFocus(c->hwnd);
        return c;
      case CT_RADIOBUTTON:
        // The focus goes to the checked button of the group, looked for from this position on. If
        // none is checked, the outer loop goes on to the next control.
        for (int k = i; k < dlg->control_count; ++k) {
          DialogControl *o = dlg->controls[k];
          if (o->type == CT_RADIOBUTTON && o->radio_group == c->radio_group && o->checked == 1) {
            SetFocus(o->hwnd);
            return o;
          }
        }
        break;
      case CT_DROPLISTBOX:
        // The range 0 to -1 selects the whole text of the edit field, so typing replaces it.
        SendMessageW(c->hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        SetFocus(c->hwnd);
        return c;
      case CT_SPINNER:
        // A spinner passes the focus to its buddy window when it has one.
        SetFocus(c->buddy ? c->buddy : c->hwnd);
        return c;
      case CT_CHECKBOX: case CT_FILELISTBOX: case CT_PUSHBUTTON: case CT_ITEMBOX: case CT_PICTUREBUTTON:
      case CT_CALENDAR: case CT_COMCONTROL:
        SetFocus(c->hwnd);
        return c;
      default:
        break;
    }
  }
  return nullptr;
}

// With the system's snap-to-default-button setting on (NT family), the
// pointer goes to the default push button, or to the push or picture button
// the focus went to.
void SnapPointerToDefault(DialogInstance *dlg, DialogControl *focused) {
  BOOL snap = FALSE;
  if (!g_platform.nt || !SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0) || !snap) return;
  // The default button wins; the focused button counts only when the dialog has no default button.
  DialogControl *target = dlg->default_button;
  if (!target && focused && (focused->type == CT_PUSHBUTTON || focused->type == CT_PICTUREBUTTON)) target = focused;
  if (!target || !target->hwnd) return;
  RECT rect;
  GetWindowRect(target->hwnd, &rect);
  MovePointerToCentre(rect);
}

// Closes the dialog with a result: stores the values (a failure keeps it
// open), saves the position and destroys the window.
void CloseWithResult(DialogInstance *dlg, HWND w, int result) {
  BDS *bds = dlg->bds;
  // A result of 0 is a cancel: neither the values nor the window position are saved.
  if (result == 0) {
    bds->lib.dialog_result = 0;
    DestroyWindow(w);
    return;
  }
  bds->lib.dialog_result = result;
  if (!DialogStoreResults(dlg, bds, w)) return;
  SaveDialogPosition(bds, w);
  DestroyWindow(w);
}

// The dialog procedure is asked first when it wants button events. Only CALL_DEFAULT, which is
// also the answer assumed when the event is off, goes on to close the dialog. After any other
// answer the window may already be gone, so it is not touched again.
void PressButton(DialogInstance *dlg, HWND w, int index) {
  DialogControl *c = dlg->controls[index];
  int answer = CALL_DEFAULT;
  if (DialogEventOn(dlg, EV_BUTTON)) {
    InvalidateRect(c->hwnd, nullptr, FALSE);
    answer = CallDialogProcedure(dlg->bds, dlg, w, EV_BUTTON, index, nullptr);
  }
  if (answer != CALL_DEFAULT) return;
  // The cancel button gives 0 whatever its own value is, so CloseWithResult skips storing the
  // results.
  CloseWithResult(dlg, w, index == dlg->cancel_button ? 0 : c->value);
}

// Delivers an event when asked for; false when the dialog was closed.
bool Deliver(DialogInstance *dlg, HWND w, int event, int index, const ValueCell *data = nullptr) {
  // An event that is switched off counts as delivered, so the caller carries on with its normal
  // handling.
  if (!DialogEventOn(dlg, event)) return true;
  return CallDialogProcedure(dlg->bds, dlg, w, event, index, data) != CALL_CLOSED;
}

LRESULT OnCommand(DialogInstance *dlg, HWND w, WPARAM wp, LPARAM lp) {
  int id = LOWORD(wp), code = HIWORD(wp);
  int index = -1;
  // IsDialogMessageW turns ENTER into IDOK and ESC into IDCANCEL. Without a control window in lp
  // they do not come from one of the dialog's controls, so the matching button has to be looked
  // up.
  if (id == IDOK && !lp) {
    for (int i = 0; i < dlg->control_count && index < 0; ++i) {
      DialogControl *c = dlg->controls[i];
      // The button that currently has the default look is pressed, which need not be
      // dlg->default_button. A hidden or disabled one is passed over, and if none is left ENTER
      // does nothing.
      if ((c->type == CT_PUSHBUTTON || c->type == CT_PICTUREBUTTON) && (c->button_state & kButtonDefaultLook) &&
          !(c->style & (CS_INVISIBLE | CS_DISABLED)))
        index = i;
    }
    if (index < 0) return 0;
    PressButton(dlg, w, index);
    return 0;
  }
  if (id == IDCANCEL && !lp) {
    // An index outside the control array means there is no cancel button, and ESC is then ignored.
    if (dlg->cancel_button >= dlg->control_count) return 0;
    DialogControl *c = dlg->controls[dlg->cancel_button];
    if (c->style & (CS_INVISIBLE | CS_DISABLED)) return 0;
    PressButton(dlg, w, dlg->cancel_button);
    return 0;
  }
  // Code 0 comes from a menu and 1 from an accelerator key. Both carry the control's index added
  // to kMenuCommandBase.
  if (!lp && (code == 0 || code == 1) && id >= kMenuCommandBase && id - kMenuCommandBase < dlg->control_count) {
    Deliver(dlg, w, EV_MENU, id - kMenuCommandBase);
    return 0;
  }
  index = id - kControlIdBase;
  if (index < 0 || index >= dlg->control_count) return 0;
  DialogControl *c = dlg->controls[index];
  switch (c->type) {
    case CT_EDITBOX: case CT_MULTILINEBOX:
      // The selection is put in place when the field gets the focus and removed when it loses it;
      // EM_SETSEL with a start of -1 clears the selection.
      if (code == EN_SETFOCUS) EditBoxApplySelection(c);
      else if (code == EN_KILLFOCUS) SendMessageW(c->hwnd, EM_SETSEL, WPARAM(-1), 0);
      else if (code == EN_CHANGE) Deliver(dlg, w, EV_EDIT, index);
      break;
    case CT_RADIOBUTTON:
      if (code != BN_CLICKED) break;
      // The checked fields change before the event, so the procedure already sees the new state.
      // The windows follow after it and show whatever the fields hold by then, including a change
      // the procedure made.
      for (int i = 0; i < dlg->control_count; ++i) {
        DialogControl *o = dlg->controls[i];
        if (o->type == CT_RADIOBUTTON && o->radio_group == c->radio_group) o->checked = o == c ? 1 : 0;
      }
      // After a close the control windows no longer exist, so the second loop must not run.
      if (!Deliver(dlg, w, EV_RADIO, index)) break;
      for (int i = 0; i < dlg->control_count; ++i) {
        DialogControl *o = dlg->controls[i];
        if (o->type == CT_RADIOBUTTON && o->radio_group == c->radio_group)
          SendMessageW(o->hwnd, BM_SETCHECK, o->checked ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    case CT_CHECKBOX: {
      if (code != BN_CLICKED) break;
      // The new state is the opposite of what the window shows, since the check mark is set by the
      // code below and not by the click itself. An unchecked box gives 1.
      int state = SendMessageW(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 0 : 1;
      c->checked = state;
      if (!Deliver(dlg, w, EV_CHECKBOX, index)) break;
      // c->checked is read again in place of state, because the procedure may have changed it
      // during the event.
      SendMessageW(c->hwnd, BM_SETCHECK, c->checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    }
    case CT_FILELISTBOX:
      if (code != LBN_SELCHANGE && code != LBN_DBLCLK) break;
      // The procedure hears of the choice before FileListNotified acts on it. If it closes the
      // dialog, the paired controls are gone and the update is skipped.
      if (!Deliver(dlg, w, code == LBN_DBLCLK ? EV_FILE_DOUBLE : EV_FILE_SELECT, index)) break;
      {
        FileListPair pair;
        MakeFileListPair(dlg, w, index, &pair);
        FileListNotified(dlg->bds, pair, code);
      }
      break;
    case CT_PUSHBUTTON: case CT_PICTUREBUTTON:
      if (code == BN_CLICKED) PressButton(dlg, w, index);
      break;
    case CT_ITEMBOX:
      if (code == LBN_SELCHANGE) Deliver(dlg, w, EV_ITEM_SELECT, index);
      else if (code == LBN_DBLCLK) Deliver(dlg, w, EV_ITEM_DOUBLE, index);
      break;
    case CT_DROPLISTBOX: {
      if (!DialogEventOn(dlg, EV_DROPLIST)) break;
      // A pure list reports CBN_SELCHANGE. A combo with an edit field reports typing and finished
      // choices separately, and combo_change keeps which of them it was for the time the procedure
      // runs.
      bool list_only = (c->style & CS_DROPLIST) != 0;
      if (list_only ? code == CBN_SELCHANGE : (code == CBN_EDITCHANGE || code == CBN_SELENDOK)) {
        c->combo_change = code == CBN_EDITCHANGE ? kComboTyped : kComboChosen;
        Deliver(dlg, w, EV_DROPLIST, index);
      }
      break;
    }
    case CT_SPINNER:
      if (code == EN_CHANGE) Deliver(dlg, w, EV_SPINNER, index);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT OnCtlColor(DialogInstance *dlg, HWND w, UINT m, WPARAM wp, LPARAM lp) {
  HWND control = reinterpret_cast<HWND>(lp);
  int index = DialogControlIdFromWindow(dlg, w, control) - kControlIdBase;
  if (index < 0 || index >= dlg->control_count) return DefDlgProcW(w, m, wp, lp);
  DialogControl *c = dlg->controls[index];
  if (c->type == CT_PUSHBUTTON || c->type == CT_PICTUREBUTTON) return 0;  // they paint themselves
  // The stock NULL_BRUSH marks a transparent control, so it does not count as a brush of the
  // control's own.
  bool own_brush = c->back_brush && c->back_brush != GetStockObject(NULL_BRUSH);
  bool transparent = c->back_brush == GetStockObject(NULL_BRUSH);
  // The default colours are enough when the control has no text colour or brush of its own.
  // Transparency matters only if the dialog itself has a background colour or bitmap to show.
  if (c->text_color == COLORREF(-1) && !own_brush && !(transparent && (dlg->back_brush || dlg->back_bitmap)))
    return DefDlgProcW(w, m, wp, lp);
  HDC dc = reinterpret_cast<HDC>(wp);
  // The default handling runs first because it sets colours in the DC, which the control's own
  // colours then replace.
  LRESULT base = DefDlgProcW(w, m, wp, lp);
  if (c->text_color != COLORREF(-1)) SetTextColor(dc, c->text_color);
  if (c->back_color != COLORREF(-1) && own_brush) {
    SetBkColor(dc, c->back_color);
    return reinterpret_cast<LRESULT>(c->back_brush);
  }
  if (transparent) {
    SetBkMode(dc, TRANSPARENT);
    // Over a plain colour the dialog's brush fills the control. Over a bitmap the null brush
    // leaves the picture already drawn there visible.
    if (dlg->back_brush) {
      SetBkColor(dc, dlg->back_color);
      return reinterpret_cast<LRESULT>(dlg->back_brush);
    }
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  }
  return base;
}

// Finishes the window while CreateWindowExW is still running. An answer of -1 makes that call
// fail, and RunDialog then takes its path without a window.
LRESULT OnCreate(HWND w, DialogInstance *dlg) {
  BDS *bds = dlg->bds;
  RECT r;
  GetWindowRect(w, &r);
  RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  screen.right = screen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screen.bottom = screen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // A coordinate of -1 asks for a centred window. A window that would reach beyond the virtual
  // screen, for example at a position saved with another monitor, is centred too.
  if (dlg->x == -1 || dlg->y == -1 || r.left < screen.left || r.top < screen.top || r.right > screen.right ||
      r.bottom > screen.bottom)
    CenterDialogWindow(w, r);
  if (!DialogCreateAllControls(dlg, w)) {
    // A control that failed with an error of its own keeps it; the general message is used only
    // when err is still 0.
    if (!bds->error.err) DialogReportError(bds, kMsgDialogBoxWindowCreationFailed, nullptr, nullptr);
    return -1;
  }
  if (GetMenu(w)) {
    GetWindowRect(w, &r);
    // The menu bar takes its height from the client area, so the window grows by the same amount.
    // If its lower edge would then leave the primary screen, it is centred again with the new
    // height.
    int taller = GetDialogMenuBarHeight(dlg, w);
    if (r.bottom + taller > GetSystemMetrics(SM_CYSCREEN)) {
      r.bottom += taller;
      CenterDialogWindow(w, r);
    } else {
      SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + taller, SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemQuestion", 99);
  if (bds->settings.fg_method_dialog > 0) ForceForegroundW(bds, w, 0);
  DialogControl *focused = InitialFocus(dlg);
  bds->lib.dialog_focus_window = GetFocus();
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  SnapPointerToDefault(dlg, focused);
  BuildDialogAccelerators(dlg);
  RECT client;
  GetClientRect(w, &client);
  // The client size in dialog units is the base from which OnResize measures the next change.
  dlg->client_width = PixelsToDialogUnitsX(client.right);
  dlg->client_height = PixelsToDialogUnitsY(client.bottom);
  // The first event comes last, when the controls, the focus and the accelerators are ready for
  // the procedure to use or change.
  if (CallDialogProcedure(bds, dlg, w, EV_INIT, -1, nullptr) == CALL_CLOSED) {
    // RunDialog reads this flag so that a dialog closed by its own procedure is not reported as a
    // failed window creation.
    dlg->closed_at_start = true;
    return -1;
  }
  return 0;
}

void OnResize(DialogInstance *dlg, HWND w) {
  RECT client;
  GetClientRect(w, &client);
  int width = PixelsToDialogUnitsX(client.right), height = PixelsToDialogUnitsY(client.bottom);
  int dx = width - dlg->client_width, dy = height - dlg->client_height;
  // Changes of up to 2 units in both directions are ignored, and the stored size stays as it was.
  // Small steps therefore add up: from 200 to 202 nothing happens, but at 203 the difference is 3
  // and counts.
  if (abs(dx) <= 2 && abs(dy) <= 2) return;
  dlg->client_width = width;
  dlg->client_height = height;
  dlg->width_change = dx;
  dlg->height_change = dy;
  // The new size and the changes are already stored here, so they are up to date even when the
  // event is off.
  if (!DialogEventOn(dlg, EV_RESIZE)) return;
  BDS *bds = dlg->bds;
  char text[64];
  // Growing from 200 by 120 to 210 by 120 units gives "10 0 210 120": both changes first, then the
  // new size.
  snprintf(text, sizeof text, "%d %d %d %d", dx, dy, width, height);
  ValueCell data{};
  data.text = HeapStringCopy(bds, text, uint32_t(strlen(text)));
  if (!data.text) return DialogReportError(bds, kMsgMemoryAllocationFailureOutMemoryStrings, nullptr, nullptr);
  data.flags = VAL_STRING;
  // The batch is open only while the procedure runs, so that control moves made in the meantime
  // can be applied together by EndDeferWindowPos.
  dlg->position_batch = BeginDeferWindowPos(dlg->control_count);
  int answer = CallDialogProcedure(bds, dlg, w, EV_RESIZE, -1, &data);
  // Once the dialog is closed the windows in the batch are gone, so it is not carried out. The
  // handle is also null if the batch could not be started.
  if (answer != CALL_CLOSED && dlg->position_batch) EndDeferWindowPos(dlg->position_batch);
  dlg->position_batch = nullptr;
  // The heap string belongs to this cell and is released once the procedure is done with it.
  ClearValueCell(bds, &data, 0, CELL_RAW);
}

}  // namespace

LRESULT CALLBACK DialogWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
    auto *dlg = static_cast<DialogInstance *>(cs->lpCreateParams);
    // The instance is stored before anything else, since later messages find it only through
    // DialogFromWindow. Messages that arrive before WM_CREATE have no instance and take the
    // default path below.
    SetWindowLongPtrW(w, kDialogInstanceSlot, reinterpret_cast<LONG_PTR>(dlg));
    DefDlgProcW(w, m, wp, lp);
    if (!dlg) return -1;
    dlg->window = w;
    return OnCreate(w, dlg);
  }
  DialogInstance *dlg = DialogFromWindow(w);
  if (!dlg) return DefDlgProcW(w, m, wp, lp);
  BDS *bds = dlg->bds;
  switch (m) {
    case WM_DESTROY:
      KillTimer(w, 1);
      if (IsScriptEngineObject(bds)) {
        // The host's own loop must not see a WM_QUIT: the modal loop sees
        // the flag after this message, or after the WM_NULL that wakes it.
        dlg->loop_running = false;
        PostMessageW(w, WM_NULL, 0, 0);
      } else {
        dlg->quit_posted = true;
        PostQuitMessage(0);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        // The focused control is remembered on deactivation and gets the focus back on the next
        // activation, provided its window still exists.
        dlg->focus_window = GetFocus();
      } else if (dlg->focus_window && IsWindow(dlg->focus_window)) {
        SetFocus(dlg->focus_window);
      }
      RepaintDefaultButtons(dlg);
      return 0;
    case WM_ERASEBKGND:
      if (DrawDialogBackground(dlg, w, reinterpret_cast<HDC>(wp))) return 1;
      break;
    case WM_DRAWITEM:
      return DialogDrawItem(dlg, w, reinterpret_cast<const DRAWITEMSTRUCT *>(lp));
    case WM_MEASUREITEM:
      return DialogMeasureItem(dlg, reinterpret_cast<MEASUREITEMSTRUCT *>(lp));
    case WM_QUERYNEWPALETTE:
      return RealizeDialogPalettes(dlg, w, false);
    case WM_PALETTECHANGED:
      // The dialog's own palette change comes back to it as this message; answering it by
      // realizing the palette again could go on without end.
      if (reinterpret_cast<HWND>(wp) == w) break;
      RealizeDialogPalettes(dlg, w, true);
      return 0;
    case WM_SETCURSOR:
      if (dlg->disabled == 2) {
        SetCursor(bds->ui.wait_cursor);
        return 1;
      }
      break;
    case WM_GETMINMAXINFO: {
      auto *info = reinterpret_cast<MINMAXINFO *>(lp);
      info->ptMinTrackSize.x = dlg->min_width;
      // The smallest height, like dlg->height in RunDialog, leaves out the caption, so it is added
      // here, and the menu bar too if there is one.
      info->ptMinTrackSize.y = dlg->min_height + GetSystemMetrics(SM_CYCAPTION);
      if (GetMenu(w)) info->ptMinTrackSize.y += GetDialogMenuBarHeight(dlg, w, false);
      return 0;
    }
    case WM_WINDOWPOSCHANGED:
      // Minimising does not count as a resize. Returning 0 also skips the default handling that
      // would send WM_SIZE and WM_MOVE.
      if (dlg->resizable && !IsIconic(w) && !(reinterpret_cast<WINDOWPOS *>(lp)->flags & SWP_NOSIZE)) {
        OnResize(dlg, w);
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto *hdr = reinterpret_cast<NMHDR *>(lp);
      int index = int(hdr->idFrom) - kControlIdBase;
      if (index < 0 || index >= dlg->control_count) break;
      DialogControl *c = dlg->controls[index];
      if (c->type == CT_REPORTVIEW) return ReportViewNotify(dlg, w, index, hdr);
      if (c->type != CT_CALENDAR) return 0;
      if (DialogEventOn(dlg, 9)) {
        if (hdr->code == MCN_SELECT) {
          if (!Deliver(dlg, w, 9, index)) return 0;
        } else if (hdr->code == MCN_SELCHANGE) {
          // The calendar's change notices are taken in pairs: the first only sets the pending
          // mark, the second clears it and delivers the event.
          c->calendar_pending = c->calendar_pending ? 0 : kCalendarChangePending;
          if (!c->calendar_pending && !Deliver(dlg, w, 9, index)) return 0;
        }
      }
      if (hdr->code == MCN_SELCHANGE && c->hwnd && !IsWindowVisible(c->hwnd)) {
        // An invisible calendar still draws its change: its place shows the dialog again.
        RECT rect;
        DialogControlRect(w, c, &rect);
        InvalidateRect(w, &rect, TRUE);
      }
      return 0;
    }
    case WM_COMMAND:
      return OnCommand(dlg, w, wp, lp);
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wp itself, so they are masked off before comparing:
      // 0xF063 still counts as SC_CLOSE, 0xF060.
      if ((wp & 0xfff0) == SC_MINIMIZE) {
        bds->lib.dialog_focus_window = GetFocus();
        break;
      }
      if ((wp & 0xfff0) == SC_CLOSE) {
        int answer = DialogEventOn(dlg, EV_CLOSE) ? CallDialogProcedure(bds, dlg, w, EV_CLOSE, -1, nullptr)
                                                  : int(CALL_DEFAULT);
        // With the close event off, or answered with CALL_DEFAULT, the dialog ends with the result
        // from the settings. If that is 0, it ends as a cancel.
        if (answer == CALL_DEFAULT) CloseWithResult(dlg, w, int(bds->settings.dialog_setting_49b));
        return 0;
      }
      break;
    case WM_TIMER:
      if (wp == 1) {
        // The timer stands still while the procedure runs, so a slow procedure gets no further
        // ticks meanwhile. It restarts with the interval held in option_words[1] afterwards, which
        // the procedure may have changed; 0 leaves it off.
        KillTimer(w, 1);
        if (Deliver(dlg, w, EV_TIMER, -1) && IsWindow(w) && dlg->option_words[1] > 0)
          SetTimer(w, 1, UINT(dlg->option_words[1]), nullptr);
        return 0;
      }
      break;
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORSTATIC:
      return OnCtlColor(dlg, w, m, wp, lp);
    case WM_CONTEXTMENU:
      if (TrackDialogContextMenu(dlg, w, reinterpret_cast<HWND>(wp), GET_X_LPARAM(lp), GET_Y_LPARAM(lp))) return 0;
      break;
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window's system menu, which belongs to no control.
      if (DialogEventOn(dlg, EV_MENU_OPEN) && !HIWORD(lp)) {
        int index = FindMenuControlByHandle(dlg, reinterpret_cast<HMENU>(wp));
        if (index >= 0) Deliver(dlg, w, EV_MENU_OPEN, index);
      }
      break;
    case WM_DLGCLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DLGPROCOPTIONS:
      return DialogOptionsRequest(bds, dlg, w, int(wp), reinterpret_cast<ValueCell *>(lp));
    case WM_DLGCONTROLGET: case WM_DLGCONTROLSET: case WM_DLGCONTROLSTATE: case WM_DLGOBJECT:
      return DialogControlRequest(bds, dlg, w, m, wp, lp);
    default:
      break;
  }
  return DefDlgProcW(w, m, wp, lp);
}

// Runs one dialog from its script variables to its result. The definitions are read first, then
// the window is made, which creates the controls and sends the first event inside CreateWindowExW,
// and the modal loop runs until the window is gone. Every path, including failed reads, reaches
// the clean-up at the end, which frees the instance and enables the owner again. The result
// travels in bds->lib.dialog_result, where the window's handlers and the loop write it.
int RunDialog(BDS *bds, uint32_t version) {
  int saved_blocking = SetInputBlocking(bds, 1);
  DialogInstance *dlg = nullptr;
  HWND w = nullptr;
  int disabled_parent = 0;
  // ReadControlDefs runs only when ReadDialogVars succeeded, because it needs the instance made
  // there.
  if (!ReadDialogVars(bds, version, &dlg) || !ReadControlDefs(bds, dlg)) {
    bds->lib.dialog_result = 0;
  } else {
    bds->lib.dialog_focus_window = nullptr;
    // This result stands if the window goes away without CloseWithResult or the loop setting
    // another one.
    bds->lib.dialog_result = int32_t(bds->settings.dialog_setting_49b);
    ForceForeground(bds, bds->host.hwnd_owner, 0);
    DWORD style = 0x90c00084, ex_style = 0;
    if (bds->settings.dialog_setting_49a & 1) {
      style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      ex_style |= WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
      dlg->frame_kind = 4;
    }
    int width = dlg->width, height = dlg->height;
    if (dlg->resizable) {
      style |= WS_THICKFRAME;
      ex_style |= WS_EX_WINDOWEDGE;
      if (g_platform.vista_up) {
        // A sizing frame can be wider than a dialog frame. With 4 pixels against 3 the window
        // grows by 2 * (4 - 3) = 2, which keeps the client area at its intended size.
        width += 2 * (GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXDLGFRAME));
        height += 2 * (GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYDLGFRAME));
      }
    }
    disabled_parent = DisableParentDialog(bds);
    w = CreateWindowExW(ex_style, kDialogClass, dlg->caption, style, dlg->x, dlg->y, width,
                        height + GetSystemMetrics(SM_CYCAPTION), bds->host.hwnd_owner, nullptr, ModuleInstance(), dlg);
    if (w) {
      if ((style & WS_SYSMENU) && !SendMessageW(w, WM_GETICON, ICON_SMALL, 0)) SetCloseBoxIcon(w);
      RunDialogMessageLoop(bds, dlg, w);
    } else {
      MSG msg;
      // A window destroyed because WM_CREATE answered -1 has been through WM_DESTROY, which can
      // post a quit message. It is removed here, since no loop of this dialog will take it. The
      // window handle -1 limits the search to messages that belong to no window.
      PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE);
      PumpDialogMessages(bds);
      if (!bds->error.err && !dlg->closed_at_start)
        DialogReportError(bds, kMsgDialogBoxWindowCreationFailed, nullptr, nullptr);
    }
  }
  bds->ui.button_names_set = bds->ui.button_names_set_w = 0;
  // A result of 0 without another error is reported to the script as a cancel; an error set
  // earlier is kept.
  if (bds->lib.dialog_result == 0 && !bds->error.err)
    bds->error.err = kMsgUserRequestedCancel;
  else if (saved_blocking >= 0)
    SetInputBlocking(bds, saved_blocking);
  // A window the loop left behind takes its control-host windows with it
  // here, and each leaves a quit message for a loop that is already over.
  bool com_window_left = w && IsWindow(w) && dlg && dlg->has_com_controls;
  FreeDialogInstance(bds, w, &dlg);
  if (com_window_left) DropQuitMessage();
  // The owner is enabled only if this run disabled it, and it is brought to the front because
  // Windows may have activated another window while it was disabled.
  if (disabled_parent) {
    EnableWindow(bds->host.hwnd_owner, TRUE);
    SetForegroundWindow(bds->host.hwnd_owner);
  }
  return bds->lib.dialog_result;
}

int FnDialog(BDS *bds, const char *name, VARIANT, double real, int32_t integer, uint32_t flags) {
  if (flags & kShowFlagGiven) {
    // A floating-point argument is truncated, so 0.9 counts as 0 and shows no dialog. Text and
    // variant arguments count as 1.
    int32_t show = (flags & VAL_INT) ? integer : (flags & VAL_FLOAT) ? int32_t(real) : 1;
    // The dialog is skipped altogether and the script gets the result from the settings, with no
    // variable read.
    if (show == 0) return bds->lib.dialog_result = int32_t(bds->settings.dialog_setting_49b);
  }
  if (!name || strlen(name) > size_t(kDialogNameMax)) {
    DialogReportError(bds, kMsgDialogDialogNameTooLong19, nullptr, nullptr);
    return 0;
  }
  // The name has to be stored before the first lookup, because GetDialogVarText puts it in front
  // of the suffix: dialog "Dlg" has its format in "DlgFormat".
  lstrcpynA(bds->lib.dialog_name, name, sizeof bds->lib.dialog_name);
  std::string format;
  if (!GetDialogVarText(bds, "Format", &format)) {
    DialogReportError(bds, kMsgDialogFormatVariableMissing, nullptr, nullptr);
    return 0;
  }
  // A version of 0 leads to the legacy engine, which is not available when running as the
  // script-engine object.
  int version = DialogFormatVersion(format);
  if (version) return RunDialog(bds, uint32_t(version));
  if (IsScriptEngineObject(bds)) {
    bds->error.err = kMsgFunctionOperationNotSupportedZYLScript;
    return 0;
  }
  // The older formats belong to the legacy engine.
  return RunLegacyDialog(bds, bds->lib.dialog_name);
}
