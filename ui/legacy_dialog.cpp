// The old formats' Dialog() engine: reading the definitions, the window and
// its controls, the message loop and the values stored on closing.
#include "ui/legacy_dialog.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/settings.h"
#include "engine/core/variables.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/errors/set_error.h"
#include "engine/exec/message_pump.h"
#include "lib/system/system_services.h"
#include "ui/dialog_common.h"
#include "ui/dialog_loop.h"
#include "ui/file_list_boxes.h"
#include "ui/file_list_pairing.h"
#include "ui/instance_window.h"

namespace {

// Shows a dialog described by script variables and writes the user's input back into script
// variables. RunLegacyDialog checks the heading variables, publishes its LegacyDialog in
// bds->lib.legacy_dialog and creates the window; WM_CREATE then parses the definitions, creates
// the controls and picks the focus, so these steps run inside CreateWindowExA. Later messages
// reach the same state through the window's instance data, and Command sets the result before
// Accept or Cancel closes the window. A control's index ties together its definition, its window
// id and its mask buffers. The enclosing dialog's state pointer is put back at the end.
constexpr int kDefinitionChars = 256;  // a definition is read with at most 255 characters
constexpr int kTextDefinitionChars = 100;  // the text field comes from the first 99
constexpr int kTitleChars = 2050;
constexpr int kItemChars = 2047;       // an item box entry is cut there
constexpr int kSelectedItemMax = 101;
constexpr int kItemReadMax = 1280;

// A word's index is stored as the control's type, so the order here must match the kLegacy type
// constants that the switches test, and the search loop in ParseLegacyControlDefs counts 8 words.
const char *const kTypeWords[] = {"STATICTEXT", "EDITBOX",     "RADIOBUTTON", "CHECKBOX",
                                  "VARYTEXT",   "FILELISTBOX", "PUSHBUTTON",  "ITEMBOX"};

// The dialog being shown: its controls, the file lists' masks, CTL3D.
struct LegacyDialog {
  // Holds at most 19 characters, because RunLegacyDialog copies with a limit of 20.
  char name[24] = "";
  int result = 0;
  LegacyControl controls[kLegacyControlMax] = {};
  int count = 0;
  int line_height = 0;
  int base_x = 0, base_y = 0;
  // The child that gets the focus back when the window is activated again; updated on deactivation
  // and on minimising.
  HWND focus = nullptr;
  HMODULE ctl3d = nullptr;
  bool ctl3d_registered = false;
  // Indexed like controls. PairOf hands out pointers into both arrays, so a mask changed by one
  // click or closing attempt is still there for the next.
  char masks[kLegacyControlMax][MAX_PATH] = {};
  char typed_masks[kLegacyControlMax][MAX_PATH] = {};
};

// Null while no dialog is being shown; the window procedure then leaves the message to the default
// handling.
LegacyDialog *Current(BDS *bds) { return static_cast<LegacyDialog *>(bds->lib.legacy_dialog); }

// Writes up to 40 characters, so each caller passes a buffer of that size. "DLG" and "03" give
// "DLG03".
void VarName(const char *dialog, const char *suffix, char *out) { snprintf(out, 40, "%s%s", dialog, suffix); }

// The text of dialog name + suffix; false when the variable does not exist.
bool DialogVarText(BDS *bds, const char *dialog, const char *suffix, char *out, int capacity) {
  char name[40];
  VarName(dialog, suffix, name);
  out[0] = 0;
  return GetVarAsString(bds, name, out, capacity) != 0;
}

// A missing variable gives kMissingNumber, which RunLegacyDialog tests to refuse an incomplete
// dialog.
int DialogVarNumber(BDS *bds, const char *dialog, const char *suffix) {
  char text[64];
  return DialogVarText(bds, dialog, suffix, text, sizeof text) ? StrToInt(text) : kMissingNumber;
}

// Numbers below 10 get a leading zero: control 3 is read from suffix "03", control 12 from "12".
void DefinitionSuffix(int n, char *out) { snprintf(out, 8, n < 10 ? "%02d" : "%d", n); }

// The shared variable name, compared without regard to case, is what makes radio buttons a group
// and pairs a file list with its edit box and directory text.
bool SameVariable(const LegacyControl &a, const LegacyControl &b) { return !lstrcmpiA(a.variable, b.variable); }

bool VariableText(BDS *bds, const char *name, char *out, int capacity) {
  out[0] = 0;
  return GetVarAsString(bds, name, out, capacity) != 0;
}

void SetText(BDS *bds, const char *name, const char *text) { SetVar(bds, name, text, 0, SETVAR_STRING); }
void SetNumber(BDS *bds, const char *name, int32_t n) { SetVar(bds, name, nullptr, n, SETVAR_INT); }

// Field 7 (the text) of control index's definition, from its first 99 characters.
void ControlText(BDS *bds, const LegacyDialog &d, int index, char *out, int capacity) {
  // The definition is read again here because parsing keeps no text. Its characters from the 100th
  // on are lost, so a long variable name or wide spacing shortens the caption.
  char suffix[8], definition[kTextDefinitionChars];
  DefinitionSuffix(index + 1, suffix);
  out[0] = 0;
  if (!DialogVarText(bds, d.name, suffix, definition, sizeof definition)) return;
  int position = 0;
  // Each call overwrites out, so after seven rounds it holds the seventh field. When the
  // definition ends sooner the parser has put "DEFAULT" there, which is cleared so that it does
  // not show up as a caption.
  for (int field = 1; field <= 7; ++field)
    if (!NextLegacyField(definition, out, capacity, &position)) {
      out[0] = 0;
      return;
    }
}

typedef int(WINAPI *Ctl3dCall)(HINSTANCE);
typedef BOOL(WINAPI *Ctl3dSubclass)(HWND);
typedef HBRUSH(WINAPI *Ctl3dColor)(UINT, WPARAM, LPARAM);

// Null when the library is not loaded or lacks the function, so callers test the pointer before
// using it.
FARPROC Ctl3d(const LegacyDialog &d, const char *name) { return d.ctl3d ? GetProcAddress(d.ctl3d, name) : nullptr; }

bool IsPlainPushButton(HWND window) {
  char cls[16] = "";
  GetClassNameA(window, cls, sizeof cls);
  // Mask 6 is clear for BS_PUSHBUTTON (0) and BS_DEFPUSHBUTTON (1) but not for the check boxes (3)
  // and radio buttons (4) created here, which share the class name BUTTON.
  return !lstrcmpiA(cls, "BUTTON") && !(GetWindowLongA(window, GWL_STYLE) & 6);
}

// Value 1 takes the id IDOK and value 0 IDCANCEL, so these two cannot be found by index; code that
// looks up a button's window must come through here. Other values get the index-based id that
// Command turns back into an index.
int ButtonId(const LegacyControl &c, int index) {
  return c.value == 1 ? IDOK : c.value == 0 ? IDCANCEL : kControlIdBase + index;
}

// The height is a parameter because a control's record has none: list boxes pass their value
// field, other controls one line height. Returns null when the window cannot be created.
HWND MakeControl(BDS *bds, LegacyDialog &d, HWND dialog, int index, DWORD ex_style, const char *cls,
                 const char *text, DWORD style, int id, int height) {
  const LegacyControl &c = d.controls[index];
  HWND w = CreateWindowExA(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, c.x, c.y, c.width, height, dialog,
                           reinterpret_cast<HMENU>(INT_PTR(id)), ModuleInstance(), nullptr);
  if (!w) return nullptr;
  if (g_platform.new_shell && bds->ui.dialog_font) SendMessageA(w, WM_SETFONT, WPARAM(bds->ui.dialog_font), 0);
  if (auto subclass = reinterpret_cast<Ctl3dSubclass>(Ctl3d(d, "Ctl3dSubclassCtl"))) subclass(w);
  return w;
}

// The whole text of a variable, however long; false when it has none.
bool WholeVariableText(BDS *bds, const char *name, std::vector<char> *text) {
  // The buffer doubles until the text leaves room to spare, since a text that fills it may have
  // been cut. 5000 characters fill the 4096 buffer and fit at 8192. At 64 MB the text is taken as
  // it is, cut or not.
  for (size_t size = 4096;; size *= 2) {
    text->assign(size, 0);
    if (!GetVarAsString(bds, name, text->data(), int(size))) return false;
    if (strlen(text->data()) < size - 1 || size >= (64u << 20)) return true;
  }
}

// The item box's lines: the variable's text split at TABs.
bool FillItemBox(BDS *bds, HWND list, const LegacyControl &c) {
  // An undefined variable is no error for the dialog: it is created empty and the list itself
  // shows the message, one word group per line.
  if (lookup_var(bds, c.variable) == kNoVar) {
    SetText(bds, c.variable, "");
    for (const char *line : {"Error:", c.variable, "not defined."})
      SendMessageA(list, LB_INSERTSTRING, WPARAM(-1), LPARAM(line));
    return true;
  }
  std::vector<char> text;
  if (!WholeVariableText(bds, c.variable, &text))
    return OverwriteError(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
  // An entry as long as the limit is cut there and ends the list.
  ForEachTabPiece(std::string(text.data()), false, [&](std::string item) {
    bool cut = item.size() >= size_t(kItemChars);
    if (cut) item.resize(kItemChars);
    // LB_INSERTSTRING with -1 appends and does not sort even in a list with LBS_SORT, so the
    // entries keep the order of the variable's text.
    SendMessageA(list, LB_INSERTSTRING, WPARAM(-1), LPARAM(item.c_str()));
    return !cut;
  });
  return true;
}

// Turns the links found by CreateControls into window ids, with 0 for a missing partner. The pair
// is built anew for each use, but its mask pointers lead into d and keep their contents.
FileListPair PairOf(LegacyDialog &d, HWND dialog, int index) {
  const LegacyControl &c = d.controls[index];
  return FileListPair{dialog, kControlIdBase + index, c.link_b >= 0 ? kControlIdBase + c.link_b : 0,
                      c.link_a >= 0 ? kControlIdBase + c.link_a : 0,
                      d.masks[index], d.typed_masks[index], FillFileListBox};
}

bool CreateControls(BDS *bds, LegacyDialog &d, HWND dialog) {
  // The pairs by variable name: an edit box serves the last file list of
  // its name; a file list shows its directory in the text of its name.
  for (int i = 0; i < d.count; ++i) {
    // link_a has two meanings: in an edit box it is the index of its file list, in a file list
    // that of its directory text. link_b is the file list's edit box. With several matches the
    // later index overwrites the earlier.
    LegacyControl &c = d.controls[i];
    for (int j = 0; j < d.count; ++j) {
      const LegacyControl &o = d.controls[j];
      if (!SameVariable(c, o)) continue;
      if (c.type == kLegacyEdit && o.type == kLegacyFileList) c.link_a = int8_t(j);
      if (c.type == kLegacyFileList && o.type == kLegacyVaryText) c.link_a = int8_t(j);
      if (c.type == kLegacyFileList && o.type == kLegacyEdit) c.link_b = int8_t(j);
    }
    if (c.type == kLegacyFileList) {
      if (!VariableText(bds, c.variable, d.masks[i], MAX_PATH)) SetText(bds, c.variable, "");
      if (!d.masks[i][0]) lstrcpynA(d.masks[i], "*.*", MAX_PATH);
      // Starts equal to the mask, so FileListClosing does not take an edit box the user left alone
      // for a newly typed mask.
      lstrcpynA(d.typed_masks[i], d.masks[i], MAX_PATH);
    }
  }
  char text[kTitleChars];
  // A second pass, because an edit box shows the mask of its file list even when that list is
  // defined after it; links and masks must be complete by now.
  for (int i = 0; i < d.count; ++i) {
    LegacyControl &c = d.controls[i];
    const int id = kControlIdBase + i;
    const int h = d.line_height;
    switch (c.type) {
      case kLegacyStatic:
        ControlText(bds, d, i, text, sizeof text);
        MakeControl(bds, d, dialog, i, 0, "STATIC", text, WS_GROUP, id, h);
        break;
      case kLegacyEdit: {
        DWORD style = WS_GROUP | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        // A variable name beginning with PW_, in either case, hides what is typed.
        if (!_strnicmp(c.variable, "PW_", 3)) style |= ES_PASSWORD;
        // An edit box paired with a file list shows the mask and leaves its variable alone.
        // Otherwise an undefined variable is created empty while the control shows the
        // definition's text.
        if (c.link_a >= 0) {
          lstrcpynA(text, d.masks[c.link_a], sizeof text);
        } else if (!VariableText(bds, c.variable, text, sizeof text)) {
          SetText(bds, c.variable, "");
          ControlText(bds, d, i, text, sizeof text);
        }
        MakeControl(bds, d, dialog, i, WS_EX_CLIENTEDGE, "EDIT", text, style, id, h);
        break;
      }
      case kLegacyRadio: {
        // The first button of a group creates the whole group and the later ones are skipped. This
        // keeps the group's windows next to each other, with WS_GROUP on the first alone, as
        // keyboard movement within a group needs.
        bool first_of_group = true;
        for (int j = 0; j < i; ++j)
          if (d.controls[j].type == kLegacyRadio && SameVariable(c, d.controls[j])) first_of_group = false;
        if (!first_of_group) break;
        if (!VariableText(bds, c.variable, text, sizeof text)) {
          SetNumber(bds, c.variable, 0);
          lstrcpynA(text, "0", sizeof text);
        }
        const int current = StrToInt(text);
        for (int j = i; j < d.count; ++j) {
          const LegacyControl &m = d.controls[j];
          if (m.type != kLegacyRadio || !SameVariable(c, m)) continue;
          char caption[kTitleChars];
          ControlText(bds, d, j, caption, sizeof caption);
          HWND b = MakeControl(bds, d, dialog, j, 0, "BUTTON", caption,
                               BS_RADIOBUTTON | WS_TABSTOP | (j == i ? WS_GROUP : 0), kControlIdBase + j, h);
          // A variable of 0 checks the first button; otherwise the button whose value equals it. A
          // number that matches none leaves the group unchecked.
          if (b && (current == m.value || (current == 0 && j == i))) SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
        }
        break;
      }
      case kLegacyCheck: {
        if (!VariableText(bds, c.variable, text, sizeof text)) {
          SetNumber(bds, c.variable, 0);
          lstrcpynA(text, "0", sizeof text);
        }
        const int current = StrToInt(text);
        char caption[kTitleChars];
        ControlText(bds, d, i, caption, sizeof caption);
        HWND b = MakeControl(bds, d, dialog, i, 0, "BUTTON", caption, WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, id, h);
        // Check boxes may share a variable, each owning the bits of its value: with 5 in the
        // variable, the boxes of value 1 and 4 are checked and that of value 2 is not.
        if (b && (current & c.value)) SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
        break;
      }
      case kLegacyVaryText:
        if (!VariableText(bds, c.variable, text, sizeof text)) ControlText(bds, d, i, text, sizeof text);
        MakeControl(bds, d, dialog, i, 0, "STATIC", text, WS_GROUP, id, h);
        break;
      case kLegacyFileList:
        MakeControl(bds, d, dialog, i, WS_EX_CLIENTEDGE, "LISTBOX", "Files",
                    WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | LBS_SORT | LBS_NOTIFY, id, c.value);
        break;
      case kLegacyButton: {
        ControlText(bds, d, i, text, sizeof text);
        const int button = ButtonId(c, i);
        // Only OK and Cancel buttons have an id other than their index-based one. With an empty or
        // DEFAULT caption they get the name set for this dialog or, failing that, the standard
        // message text; kind is 0 for OK and 1 for Cancel.
        if (button != id && (!text[0] || !lstrcmpiA(text, "DEFAULT"))) {
          const int kind = button - 1;
          text[0] = 0;
          if (bds->ui.button_names_set)
            lstrcpynA(text, bds->ui.button_names[kind], sizeof bds->ui.button_names[kind]);
          if (!text[0]) LoadMyString(bds, nullptr, kind ? kMsgCancel : kMsgOk, text, sizeof text);
        }
        MakeControl(bds, d, dialog, i, 0, "BUTTON", text, WS_GROUP | WS_TABSTOP, button, h);
        break;
      }
      case kLegacyItemBox: {
        DWORD style = WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | LBS_SORT | LBS_NOTIFY;
        if (bds->settings.dialog_setting_33) style |= LBS_MULTIPLESEL;
        HWND list = MakeControl(bds, d, dialog, i, WS_EX_CLIENTEDGE, "LISTBOX", "", style, id, c.value);
        if (!list) break;
        if (bds->lib.list_font == 1) SendMessageA(list, WM_SETFONT, WPARAM(GetStockObject(SYSTEM_FIXED_FONT)), 0);
        if (!FillItemBox(bds, list, c)) return false;
        break;
      }
    }
  }
  // Filling comes last because it also writes to the directory text and the edit box, which may
  // have been created after the list.
  for (int i = 0; i < d.count; ++i)
    if (d.controls[i].type == kLegacyFileList) FillPairedFileList(bds, PairOf(d, dialog, i));
  return true;
}

// Takes the first control in definition order that can hold the focus. Texts are passed over, and
// a radio button counts only when checked. If nothing qualifies the OK button is tried, and
// without one the focus is left alone.
void SetInitialFocus(LegacyDialog &d, HWND dialog) {
  HWND focus = nullptr;
  for (int i = 0; i < d.count && !focus; ++i) {
    const LegacyControl &c = d.controls[i];
    HWND w = GetDlgItem(dialog, c.type == kLegacyButton ? ButtonId(c, i) : kControlIdBase + i);
    if (!w) continue;
    switch (c.type) {
      case kLegacyEdit: SendMessageA(w, EM_SETSEL, 0, -1); focus = w; break;
      case kLegacyCheck: case kLegacyFileList: case kLegacyItemBox: case kLegacyButton: focus = w; break;
      case kLegacyRadio:
        if (SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) focus = w;
        break;
    }
  }
  if (!focus) focus = GetDlgItem(dialog, IDOK);
  d.focus = focus;
  if (!focus) return;
  SetFocus(focus);
  // The style change is posted, so it is handled once messages are pumped, after creation is
  // finished.
  if (IsPlainPushButton(focus)) PostMessageA(focus, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// The selected items of an item box: one, or (multiple selection) all of
// them joined with TABs. false with err set when they cannot be read.
bool ItemBoxValue(BDS *bds, HWND list, std::string *value) {
  // The empty value stands for no selection, and in single selection also for an entry longer than
  // kItemReadMax. Both return true, so Accept then empties the variable.
  value->clear();
  if (!bds->settings.dialog_setting_33) {
    LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) return true;
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, sel, 0);
    if (len == LB_ERR || len > kItemReadMax) return true;
    std::vector<char> item(size_t(len) + 1);
    SendMessageA(list, LB_GETTEXT, sel, LPARAM(item.data()));
    *value = item.data();
    return true;
  }
  LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return true;
  int items[kSelectedItemMax];
  // The count is checked first because the index array has a fixed size. More than 101 selected
  // items, or a list that returns a different number than it announced, sets err.
  if (count > kSelectedItemMax || SendMessageA(list, LB_GETSELITEMS, WPARAM(count), LPARAM(items)) != count)
    return OverwriteError(bds, kMsgAskMultipleErrorRetrievingSelectedItems);
  for (int k = 0; k < count; ++k) {
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, items[k], 0);
    if (len == LB_ERR) continue;
    std::vector<char> item(size_t(len) + 1);
    SendMessageA(list, LB_GETTEXT, items[k], LPARAM(item.data()));
    if (k) value->push_back('\t');
    value->append(item.data());
  }
  return true;
}

// The dialog closes with a result: every control's value into its variable.
void Accept(BDS *bds, LegacyDialog &d, HWND dialog) {
  // Check boxes are cleared before the main loop because several may share one variable and are
  // then combined by OR. With values 1, 2 and 4 and the first and last checked, the variable goes
  // 0, 1, 5. Clearing inside the loop would wipe the bits of earlier boxes.
  for (int i = 0; i < d.count; ++i)
    if (d.controls[i].type == kLegacyCheck) SetNumber(bds, d.controls[i].variable, 0);
  bool stay = false;
  char text[kFileListText];
  for (int i = 0; i < d.count; ++i) {
    const LegacyControl &c = d.controls[i];
    HWND w = GetDlgItem(dialog, kControlIdBase + i);
    switch (c.type) {
      case kLegacyEdit:
        // An edit box paired with a file list is skipped: its variable is the list's, and the file
        // list case below stores it.
        if (c.link_a < 0 && w) {
          GetWindowTextA(w, text, kFileListText - 1);
          SetText(bds, c.variable, text);
        }
        break;
      case kLegacyRadio:
        // The checked button alone writes, so a group with none checked leaves its variable as it
        // was.
        if (w && SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) SetNumber(bds, c.variable, c.value);
        break;
      case kLegacyCheck:
        if (w && SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) {
          VariableText(bds, c.variable, text, sizeof text);
          SetNumber(bds, c.variable, StrToInt(text) | c.value);
        }
        break;
      case kLegacyItemBox: {
        std::string value;
        if (!w) break;
        if (!ItemBoxValue(bds, w, &value)) {
          stay = true;
          break;
        }
        SetText(bds, c.variable, value.c_str());
        break;
      }
      case kLegacyFileList: {
        int has_value = 0;
        // A refusal does not stop the loop: the remaining controls are still stored and the window
        // stays open. A file list can store a value and refuse to close at once, as when a
        // directory was entered.
        if (!FileListClosing(bds, PairOf(d, dialog, i), text, &has_value)) stay = true;
        if (has_value) SetText(bds, c.variable, text);
        break;
      }
    }
  }
  RECT r;
  // The position is read while the window still exists and kept in dialog units, the unit of the x
  // and y variables, for a later dialog that asks for -1. The base units are divisors, hence the
  // test for zero.
  if (GetWindowRect(dialog, &r) && d.base_x && d.base_y) {
    bds->lib.legacy_last_x = TruncatedPixelsToUnitsX(r.left, d.base_x);
    bds->lib.legacy_last_y = TruncatedPixelsToUnitsY(r.top, d.base_y);
    bds->lib.legacy_position_saved = 1;
  }
  if (!stay) DestroyWindow(dialog);
}

// Leaves the controls' variables unwritten; the result 0 is what RunLegacyDialog reports as a
// cancel.
void Cancel(LegacyDialog &d, HWND dialog) {
  d.result = 0;
  DestroyWindow(dialog);
}

void Command(BDS *bds, LegacyDialog &d, HWND dialog, int id, int code) {
  // Id 0 is posted by the window procedure for the close box. A non-zero setting makes closing an
  // acceptance with that number as the result; otherwise it cancels.
  if (id == 0) {
    if (bds->settings.dialog_setting_49b) {
      d.result = int(bds->settings.dialog_setting_49b);
      Accept(bds, d, dialog);
    } else {
      Cancel(d, dialog);
    }
    return;
  }
  if (id == IDOK) {
    d.result = 1;
    Accept(bds, d, dialog);
    return;
  }
  if (id == IDCANCEL) return Cancel(d, dialog);
  // Ids outside the range of controls are ignored, so the index can be used for the array below.
  const int index = id - kControlIdBase;
  if (index < 0 || index >= d.count) return;
  const LegacyControl &c = d.controls[index];
  switch (c.type) {
    case kLegacyButton:
      // Buttons with values 1 and 0 arrived as IDOK and IDCANCEL above; here the value itself, say
      // 3, becomes the dialog's answer.
      d.result = c.value;
      Accept(bds, d, dialog);
      break;
    case kLegacyRadio:
      // The buttons are BS_RADIOBUTTON, which do not check themselves, so the clicked one is
      // checked and the rest of its group unchecked by hand.
      for (int j = 0; j < d.count; ++j)
        if (d.controls[j].type == kLegacyRadio && SameVariable(c, d.controls[j]))
          CheckDlgButton(dialog, kControlIdBase + j, j == index ? BST_CHECKED : BST_UNCHECKED);
      break;
    case kLegacyFileList:
      FileListNotified(bds, PairOf(d, dialog, index), code);
      break;
  }
}

// Runs during WM_CREATE. Returning -1 makes Windows destroy the window and CreateWindowExA return
// null, so a bad definition reaches RunLegacyDialog as a failed creation with err set.
LRESULT Created(BDS *bds, LegacyDialog &d, HWND dialog) {
  RECT r;
  GetWindowRect(dialog, &r);
  if (r.left < 0 || r.top < 0 || r.right > GetSystemMetrics(SM_CXSCREEN) || r.bottom > GetSystemMetrics(SM_CYSCREEN))
    CenterWindow(dialog);
  if (!ParseLegacyControlDefs(bds, d.name, d.controls, &d.count)) return -1;
  if (!CreateControls(bds, d, dialog)) return -1;
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemQuestion", 99);
  if (bds->settings.fg_method_dialog > 0) ForceForeground(bds, dialog, 0);
  SetInitialFocus(d, dialog);
  return 0;
}

// The library is wanted on systems without the new shell and when both settings allow it. If it is
// not found, ctl3d stays null and the calls made through Ctl3d() drop out.
void LoadCtl3d(BDS *bds, LegacyDialog &d) {
  if (!bds->settings.pretty_dialogs || g_platform.new_shell) return;
  if (!RegSettingReadInt("MAIN", "PrettyDialogs", 1, "TAMBRELL.INI")) return;
  char path[MAX_PATH];
  if (!SearchPathA(nullptr, "CTL3D32.DLL", nullptr, MAX_PATH, path, nullptr)) return;
  d.ctl3d = LoadLibraryA(path);
  if (auto reg = reinterpret_cast<Ctl3dCall>(Ctl3d(d, "Ctl3dRegister")))
    d.ctl3d_registered = reg(ModuleInstance()) != 0;
}

void FreeCtl3d(LegacyDialog &d) {
  if (!d.ctl3d) return;
  // Unregistering needs a function inside the library, so it comes before FreeLibrary, and it is
  // done only when registration succeeded.
  if (d.ctl3d_registered)
    if (auto unreg = reinterpret_cast<Ctl3dCall>(Ctl3d(d, "Ctl3dUnregister"))) unreg(ModuleInstance());
  FreeLibrary(d.ctl3d);
  d.ctl3d = nullptr;
}

}  // namespace

bool IsLegacyDialogFormat(const char *format) {
  return format && (!lstrcmpiA(format, "KAVRONIX,4.0") || !lstrcmpiA(format, "KAVRONIX,5.0"));
}

// Reads one comma-separated field and moves position past its comma. From 10, "A, b" the first
// call gives 10 and position 3, the second gives A, b without the quotes, and the third gives
// DEFAULT and 0. An empty field between commas is present and returns 1; nothing after a last
// comma counts as absent.
int NextLegacyField(const char *definition, char *out, int capacity, int *position) {
  const char *p = definition + *position;
  if (!*p) {
    lstrcpynA(out, "DEFAULT", capacity);
    return 0;
  }
  int n = 0;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    // Blanks count only inside quotes; TABs are dropped even there.
    if (*p == '\t' || (*p == ' ' && !quoted)) continue;
    if (*p == ',' && !quoted) {
      ++p;
      break;
    }
    // Characters beyond the capacity are dropped but still passed over, so the next field starts
    // at the right place.
    if (n < capacity - 1) out[n++] = *p;
  }
  out[n] = 0;
  *position = int(p - definition);
  return 1;
}

// Fields in order: x, y, width, height, type, variable, text, value. count rises after a
// definition has passed every check, so on failure it tells how many were good. A control number
// above kLegacyControlMax is cut to that limit.
int ParseLegacyControlDefs(BDS *bds, const char *dialog_name, LegacyControl *controls, int *count) {
  const LONG units = GetDialogBaseUnits();
  const int base_x = LOWORD(units), base_y = HIWORD(units);
  int wanted = DialogVarNumber(bds, dialog_name, "NumControls");
  if (wanted > kLegacyControlMax) wanted = kLegacyControlMax;
  *count = 0;
  for (int n = 1; n <= wanted; ++n) {
    char suffix[8], definition[kDefinitionChars], field[kDefinitionChars];
    DefinitionSuffix(n, suffix);
    if (!DialogVarText(bds, dialog_name, suffix, definition, sizeof definition))
      return OverwriteError(bds, kMsgDialogControlDefinitionVariableMissing);
    LegacyControl &c = controls[n - 1];
    c = LegacyControl{};
    c.link_a = c.link_b = kNoIndex;
    c.type = kLegacyTypeNone;
    int position = 0, number[4];
    for (int k = 0; k < 4; ++k) {
      int present = NextLegacyField(definition, field, sizeof field, &position);
      // A field that is absent or says DEFAULT takes the default for its place. The defaults are
      // in dialog units too and go through the same conversion.
      number[k] = present && lstrcmpiA(field, "DEFAULT") ? StrToInt(field) : kDefaultControlGeometry[k];
    }
    c.x = int16_t(TruncatedUnitsToPixelsX(number[0], base_x));
    c.y = int16_t(TruncatedUnitsToPixelsY(number[1], base_y));
    c.width = int16_t(TruncatedUnitsToPixelsX(number[2], base_x));
    const int height = TruncatedUnitsToPixelsY(number[3], base_y);
    // A definition that ends before its type names no known type.
    NextLegacyField(definition, field, sizeof field, &position);
    for (int t = 0; t < 8; ++t)
      if (!lstrcmpiA(field, kTypeWords[t])) c.type = uint8_t(t);
    if (c.type == kLegacyTypeNone) return OverwriteError(bds, kMsgDialogBadControlTypeDefinitionVariable);
    // List boxes have no value field in their definition, so value carries their pixel height; for
    // other types the height is read but not kept.
    if (c.type == kLegacyFileList || c.type == kLegacyItemBox) c.value = int16_t(height);
    NextLegacyField(definition, field, sizeof field, &position);
    lstrcpynA(c.variable, field, sizeof c.variable);
    NextLegacyField(definition, field, sizeof field, &position);  // the text, read at creation
    const bool valued = c.type == kLegacyRadio || c.type == kLegacyCheck || c.type == kLegacyButton;
    const int has_value = NextLegacyField(definition, field, sizeof field, &position);
    if (valued) {
      // The value is one signed byte: 200 becomes -56 and 300 becomes 44. Radio buttons and check
      // boxes may not end up at 0, since 0 means no choice or no bit; so 256 is refused for them,
      // while a button may have 0 and is then Cancel.
      c.value = int16_t(int8_t(StrToInt(has_value ? field : "") & 0xFF));
      if (!c.value && c.type != kLegacyButton) return OverwriteError(bds, kMsgDialogBadMissingValueRadioCheckbox);
    } else if (has_value) {
      return OverwriteError(bds, kMsgDialogTooManyItemsDefinitionVariable);
    }
    // A ninth field is an error for the valued types; the others were already refused at their
    // eighth.
    if (NextLegacyField(definition, field, sizeof field, &position))
      return OverwriteError(bds, kMsgDialogTooManyItemsDefinitionVariable);
    *count = n;
  }
  return 1;
}

// Messages sent before WM_CREATE find no record in the window and go to the default handling. The
// record must be attached before WindowInstance is built, because that reads it from the window's
// extra bytes and keeps it locked until the message is done.
extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTA *>(lp);
    AttachInstance(w, static_cast<BDS *>(create->lpCreateParams));
  }
  WindowInstance instance(w);
  BDS *bds = instance.get();
  LegacyDialog *d = bds ? Current(bds) : nullptr;
  if (!d) return DefWindowProcA(w, m, wp, lp);
  switch (m) {
    case WM_CREATE:
      return Created(bds, *d, w);
    case WM_ACTIVATE:
      if (HIWORD(wp)) break;  // minimised
      // Windows does not restore the focused child of a plain window, so it is remembered on
      // deactivation and set again on activation.
      if (LOWORD(wp) != WA_INACTIVE) {
        if (d->focus && IsWindow(d->focus)) SetFocus(d->focus);
      } else {
        HWND focus = GetFocus();
        if (focus && IsChild(w, focus)) d->focus = focus;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of the command are used by the system and must be masked off. Closing is
      // turned into command 0, since the default handling would destroy the window without storing
      // values or setting a result.
      if ((wp & 0xFFF0) == SC_CLOSE) {
        PostMessageA(w, WM_COMMAND, 0, 0);
        return 0;
      }
      if ((wp & 0xFFF0) == SC_MINIMIZE) d->focus = GetFocus();
      break;
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      if (auto color = reinterpret_cast<Ctl3dColor>(Ctl3d(*d, "Ctl3dCtlColorEx")))
        if (HBRUSH brush = color(m, wp, lp)) return LRESULT(brush);
      break;
    case WM_COMMAND:
      Command(bds, *d, w, LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_DESTROY:
      // Ends the message loop. It is posted as well when WM_CREATE fails, which is why
      // RunLegacyDialog drops a quit message in that case.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

int RunLegacyDialog(BDS *bds, const char *dialog_name) {
  auto d = std::make_unique<LegacyDialog>();
  LoadCtl3d(bds, *d);
  const LONG units = GetDialogBaseUnits();
  d->base_x = LOWORD(units);
  d->base_y = HIWORD(units);
  d->line_height = OneLineHeight(d->base_y);
  const int old_blocking = SetInputBlocking(bds, 1);
  lstrcpynA(d->name, dialog_name ? dialog_name : "", 20);

  int answer = 0;
  char format[40], title[kTitleChars];
  int x = 0, y = 0, width = 0, height = 0;
  if (!DialogVarText(bds, d->name, "Format", format, sizeof format)) {
    OverwriteError(bds, kMsgDialogFormatVariableMissing);
  } else if (!IsLegacyDialogFormat(format)) {
    OverwriteError(bds, kMsgDialogFormatVersionNotSupported);
  } else if ((x = DialogVarNumber(bds, d->name, "x")) == kMissingNumber ||
             (y = DialogVarNumber(bds, d->name, "y")) == kMissingNumber ||
             (width = DialogVarNumber(bds, d->name, "width")) == kMissingNumber ||
             (height = DialogVarNumber(bds, d->name, "height")) == kMissingNumber) {
    OverwriteError(bds, kMsgDialogXYWidthHeightVariables);
  } else {
    // A coordinate of -1 asks for the place where the last accepted dialog stood; x and y are
    // replaced independently.
    if (bds->lib.legacy_position_saved) {
      if (x == -1) x = bds->lib.legacy_last_x;
      if (y == -1) y = bds->lib.legacy_last_y;
    }
    DialogVarText(bds, d->name, "Caption", title, sizeof title);
    d->result = int(bds->settings.dialog_setting_49b);
    ForceForeground(bds, bds->host.hwnd_host, 0);
    DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
    const bool close_box = bds->settings.dialog_setting_49a & 1;
    if (close_box) style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    void *outer = bds->lib.legacy_dialog;
    // Set before the window is created, because WM_CREATE already needs it. The former pointer is
    // kept so that a dialog opened from within another gives the outer one its state back.
    bds->lib.legacy_dialog = d.get();
    HWND dialog = CreateWindowExA(0, kLegacyDialogClass, title, style, TruncatedUnitsToPixelsX(x, d->base_x),
                                  TruncatedUnitsToPixelsY(y, d->base_y), TruncatedUnitsToPixelsX(width, d->base_x),
                                  GetSystemMetrics(SM_CYCAPTION) + TruncatedUnitsToPixelsY(height, d->base_y),
                                  bds->host.hwnd_owner, nullptr, ModuleInstance(), bds);
    if (!dialog) {
      // The failed window may have left a quit message that would end the next loop. The general
      // message is used only when creation set no error of its own.
      DropQuitMessage();
      PumpMessages(bds);
      if (!bds->error.err) OverwriteError(bds, kMsgDialogBoxWindowCreationFailed);
      d->result = 0;
    } else {
      if (g_platform.new_shell && bds->ui.dialog_font)
        SendMessageA(dialog, WM_SETFONT, WPARAM(bds->ui.dialog_font), 0);
      if (close_box) SetCloseBoxIcon(dialog);
      const bool cancelled = !RunDialogLoop(bds, dialog);
      if (cancelled) d->result = 0;
      // Button names set by the script apply to one dialog.
      bds->ui.button_names_set = 0;
      if (d->result || bds->error.err) {
        if (old_blocking != -1) SetInputBlocking(bds, old_blocking);
      } else if (!cancelled) {
        // The loop ended normally with result 0 and no error, so the user chose Cancel; err
        // carries that to the caller.
        bds->error.err = kMsgUserRequestedCancel;
      }
    }
    answer = d->result;
    bds->lib.legacy_dialog = outer;
  }
  // Comes after the window is gone, since its subclassed controls use code in that library.
  FreeCtl3d(*d);
  return answer;
}
