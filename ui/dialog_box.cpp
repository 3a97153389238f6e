// DialogBox: reading the picture, the window, its fields and the values
// stored on OK.
#include "ui/dialog_box.h"
#include <cstring>
#include <memory>
#include <string>
#include "engine/core/process_state.h"
#include "engine/core/variables.h"
#include "engine/errors/dialog_helpers.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/set_error.h"
#include "lib/files/file_exist.h"
#include "lib/system/system_services.h"
#include "ui/dialog_common.h"
#include "ui/dialog_loop.h"
#include "ui/file_list_boxes.h"
#include "ui/file_list_pairing.h"
#include "ui/instance_window.h"

namespace {

// Shows a dialog described by a text picture and stores what the user enters in variables.
// FnDialogBox reads the file into a grid, creates the window and runs its loop; MyDialogWndProc
// turns bracketed spans of the grid into fields and child controls, paints the text around them
// and, on OK, writes the values back. Both work on one DialogBoxState, owned by FnDialogBox and
// reached through bds->lib.dialog_box, which must be set before the window is created. A control's
// id is kControlIdBase plus its field's index, so fields must keep their order while the window
// lives.
constexpr int kRows = 21;                 // picture lines, row indexes 0..20
constexpr int kColumns = 60;              // the widest picture
constexpr int kNarrowest = 25;            // a narrower picture still gets this width
// Links between fields are int8_t indexes, so this limit must not go above 128.
constexpr int kFieldMax = 101;
constexpr int kNameMax = 30;
constexpr int kBlockBytes = 2050;

enum FieldType : uint8_t { kStatic, kEdit, kRadio, kCheck, kVaryText, kFileList };

struct DialogBoxField {
  char name[kNameMax + 1];  // the variable; "*" for static text
  // A link counts when it is 0 or more; CreateFields sets both by matching names.
  int8_t link_a;            // edit: its file list; file list: its directory text
  uint8_t type;
  int8_t link_b;            // file list: its edit box
  uint16_t value;           // radio, check box: the value character; file list: '0' + rows
  // In characters of the grid: column is the first one after the opening bracket, and width leaves
  // out both brackets.
  uint16_t column, row, width;
};

struct DialogBoxState {
  // One column more than the widest picture, because the loops run up to and including index
  // columns. The rows carry no final null, so text is taken from them by length.
  char grid[kRows][kColumns + 1];
  // columns is a width, while rows is the index of the last line holding a mark: a picture of
  // three lines has rows 2.
  int columns = 0, rows = 0;
  DialogBoxField fields[kFieldMax] = {};
  int field_count = 0;
  // Cancelling sets this to 0; FnDialogBox reads it once the loop has ended, when the window no
  // longer exists.
  int ok = 1;
  int char_width = 0, control_height = 0, row_step = 0, text_top = 0, border = 0, caption = 0;
  // One entry for each field index, used by file lists alone. The two arrays hold over 50 KB, a
  // good reason to keep the state off the stack.
  char masks[kFieldMax][MAX_PATH] = {};
  char typed_masks[kFieldMax][MAX_PATH] = {};
};

DialogBoxState *Current(BDS *bds) { return static_cast<DialogBoxState *>(bds->lib.dialog_box); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the picture: the first pass measures it (a mark beyond column 60 or
// line 21 is too large), the second stores it in the blank-filled grid.
// LF ends a line in both passes; CR is passed over; Ctrl-Z ends a block.
bool ReadPicture(BDS *bds, HANDLE file, DialogBoxState &s) {
  char block[kBlockBytes];
  DWORD got = 0;
  int row = 0, column = 0, widest = 0, last_row = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got) {
    for (DWORD i = 0; i < got && block[i] != 26; ++i) {
      const char c = block[i];
      if (c == '\r') continue;
      if (c == '\n') {
        ++row;
        column = 0;
        continue;
      }
      if (!IsBlank(c)) {
        // The limits are tested on marks alone, so trailing blanks or empty lines beyond them do
        // not make a picture too large.
        if (column >= kColumns || row >= kRows) return OverwriteError(bds, kMsgDialogBoxBoxTooLarge20x60);
        if (column + 1 > widest) widest = column + 1;
        last_row = row;
      }
      ++column;
    }
  }
  // widest is a count, one more than the last marked column's index: a mark at index 29 gives 30.
  // Blank lines after the last mark are dropped, as last_row moves on marks only.
  s.columns = widest < kNarrowest ? kNarrowest : widest;
  s.rows = last_row;
  // Short lines leave the rest of their row untouched in the second pass, so every cell must be a
  // blank beforehand.
  memset(s.grid, ' ', sizeof s.grid);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  row = column = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got) {
    for (DWORD i = 0; i < got && block[i] != 26; ++i) {
      const char c = block[i];
      if (c == '\r') {
        column = 0;
      } else if (c == '\n') {
        ++row;
        column = 0;
      } else {
        // The first pass has limited columns to 60 and rows to 20, so these tests also keep the
        // indexes inside the grid. What they turn away is blank.
        if (column <= s.columns && row <= s.rows) s.grid[row][column] = c;
        ++column;
      }
    }
  }
  return true;
}

bool IsTypeChar(char c) { return c == '#' || c == '$' || c == '+' || c == '\\' || c == '^'; }

// One bracket's text (columns start..end of row) as a field.
void ParseField(DialogBoxState &s, int row, int start, int end) {
  // Once the table is full, further brackets get no field and so no control.
  if (s.field_count >= kFieldMax) return;
  const char *text = &s.grid[row][start];
  const int length = end - start;
  DialogBoxField f{};
  f.link_a = f.link_b = kNoIndex;
  f.column = uint16_t(start);
  f.row = uint16_t(row);
  f.width = uint16_t(length);
  f.value = '0';
  // The name runs up to the first type character. If none is found among the first 30 characters,
  // or before the bracket ends, the whole text is static.
  int n = 0;
  while (n < length && n < kNameMax && !IsTypeChar(text[n])) ++n;
  if (n >= length || n >= kNameMax) {
    lstrcpynA(f.name, "*", sizeof f.name);
    f.type = kStatic;
  } else {
    memcpy(f.name, text, size_t(n));
    f.name[n] = 0;
    const char type = text[n];
    f.type = type == '#' ? kEdit : type == '$' ? kVaryText : type == '+' ? kCheck : type == '^' ? kRadio : kFileList;
    // The character after the type is the value: "size+1Large" is a check box for the variable
    // size, with value '1' and caption "Large".
    if ((f.type == kRadio || f.type == kCheck) && n + 1 < length) f.value = uint8_t(text[n + 1]);
    if (f.type == kFileList) {
      // A file list is drawn as several brackets of the same name, one below another. The first
      // one met, the topmost, makes the field and the others are swallowed here.
      for (int k = 0; k < s.field_count; ++k)
        if (s.fields[k].type == kFileList && !lstrcmpiA(s.fields[k].name, f.name)) return;  // its next row
      int height = 0;
      // The height is the number of backslashes in this column from the first row down. Three rows
      // give '0' + 3, and MakeControl subtracts '0' again, so heights above 9 work as well.
      for (int r = row; r <= s.rows; ++r)
        if (s.grid[r][start + n] == '\\') ++height;
      f.value = uint16_t('0' + height);
    }
  }
  s.fields[s.field_count++] = f;
}

void CollectFields(DialogBoxState &s) {
  s.field_count = 0;
  for (int row = 0; row <= s.rows; ++row) {
    int open = -1;
    for (int column = 0; column <= s.columns; ++column) {
      const char c = s.grid[row][column];
      if (c == '[') {
        // A second opening bracket before a closing one starts the field afresh from there.
        open = column + 1;
      } else if (c == ']' && open >= 0) {
        ParseField(s, row, open, column);
        open = -1;
      }
    }
    // A bracket left open takes the rest of its row; Paint blanks the same stretch.
    if (open >= 0) ParseField(s, row, open, s.columns + 1);
  }
}

std::string VarText(BDS *bds, const char *name) {
  char text[kFileListText] = "";
  GetVarAsString(bds, name, text, sizeof text);
  return text;
}

// A radio button's or check box's caption: the bracket's text after the
// name, the type and the value characters.
std::string Caption(const DialogBoxState &s, const DialogBoxField &f) {
  // Two is for the type and the value character. For "size+1Large" the skip is 4 + 2 = 6 of 11
  // characters, leaving the five of "Large". A bracket with nothing after them gives an empty
  // caption.
  const int skip = int(strlen(f.name)) + 2;
  if (skip >= f.width) return "";
  return std::string(&s.grid[f.row][f.column + skip], size_t(f.width - skip));
}

// Gathers what the file list functions need for one list. An id of 0 stands for a missing edit box
// or directory text, and the masks are those of this field's index.
FileListPair PairOf(DialogBoxState &s, HWND dialog, int index) {
  const DialogBoxField &f = s.fields[index];
  return FileListPair{dialog, kControlIdBase + index, f.link_b >= 0 ? kControlIdBase + f.link_b : 0,
                      f.link_a >= 0 ? kControlIdBase + f.link_a : 0,
                      s.masks[index], s.typed_masks[index], FillDialogBoxFileList};
}

HWND MakeControl(BDS *bds, const DialogBoxState &s, HWND dialog, int index, DWORD ex_style, const char *cls,
                 const std::string &text, DWORD style) {
  const DialogBoxField &f = s.fields[index];
  int height = s.control_height;
  // A list spans as many row steps as it has rows, less two borders: with a step of 21 and a
  // border of 1, three rows give 63 - 2 = 61 pixels.
  if (f.type == kFileList) height = (f.value - '0') * s.row_step - 2 * s.border;
  // Paint starts the text two characters in, so the opening bracket of a field lies at column + 1
  // characters. The control starts there and is two wider than its text, covering both brackets.
  HWND w = CreateWindowExA(ex_style, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, s.char_width * (f.column + 1),
                           s.row_step * f.row + 3 * s.border, s.char_width * (f.width + 2), height, dialog,
                           reinterpret_cast<HMENU>(INT_PTR(kControlIdBase + index)), ModuleInstance(), nullptr);
  (void)bds;
  return w;
}

bool SameName(const DialogBoxField &a, const DialogBoxField &b) { return !lstrcmpiA(a.name, b.name); }

void CreateFields(BDS *bds, DialogBoxState &s, HWND dialog) {
  for (int i = 0; i < s.field_count; ++i) {
    DialogBoxField &f = s.fields[i];
    if (f.type == kStatic) continue;
    // Joins fields of the same name, whatever their order in the picture: an edit box to its file
    // list, and the list to its edit box and directory text. If several match, the last one wins.
    // The links are complete before any control is made.
    for (int j = 0; j < s.field_count; ++j) {
      const DialogBoxField &o = s.fields[j];
      if (j == i || !SameName(f, o)) continue;
      if (f.type == kEdit && o.type == kFileList) f.link_a = int8_t(j);
      if (f.type == kFileList && o.type == kVaryText) f.link_a = int8_t(j);
      if (f.type == kFileList && o.type == kEdit) f.link_b = int8_t(j);
    }
  }
  for (int i = 0; i < s.field_count; ++i) {
    DialogBoxField &f = s.fields[i];
    switch (f.type) {
      case kStatic:
        MakeControl(bds, s, dialog, i, 0, "STATIC", std::string(&s.grid[f.row][f.column], f.width), WS_GROUP);
        break;
      case kEdit: {
        DWORD style = WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL;
        // A variable whose name begins with PW_, in either case, is typed hidden.
        if (!_strnicmp(f.name, "PW_", 3)) style |= ES_PASSWORD;
        MakeControl(bds, s, dialog, i, WS_EX_CLIENTEDGE, "EDIT", VarText(bds, f.name), style);
        break;
      }
      case kRadio: {
        // Any earlier button of the same name shows that the group exists already, so which one is
        // found does not matter.
        int first = i;
        for (int j = 0; j < i; ++j)
          if (s.fields[j].type == kRadio && SameName(f, s.fields[j])) first = j;
        if (first != i) break;  // made with its group's first member
        const std::string current = VarText(bds, f.name);
        // The whole group is created in one go, so its buttons follow each other in the window's
        // control order even if other fields lie between them in the picture. WS_GROUP on the
        // first button opens the group, and the next field's control, which has it too, closes it.
        for (int j = i; j < s.field_count; ++j) {
          const DialogBoxField &m = s.fields[j];
          if (m.type != kRadio || !SameName(f, m)) continue;
          HWND b = MakeControl(bds, s, dialog, j, 0, "BUTTON", Caption(s, m),
                               BS_RADIOBUTTON | WS_TABSTOP | (j == i ? WS_GROUP : 0));
          // The variable's first character selects the button. An unset or empty variable, or one
          // holding "0", selects the group's first button.
          const bool checked = (!current.empty() && uint8_t(current[0]) == m.value) ||
                               (j == i && (current.empty() || current == "0"));
          if (b && checked) SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
        }
        break;
      }
      case kCheck: {
        const std::string current = VarText(bds, f.name);
        HWND b = MakeControl(bds, s, dialog, i, 0, "BUTTON", Caption(s, f), BS_CHECKBOX | WS_TABSTOP | WS_GROUP);
        // Any first character other than '0' ticks the box, even if it is not the value the box
        // would store.
        if (b && !current.empty() && current[0] != '0') SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
        break;
      }
      case kVaryText:
        MakeControl(bds, s, dialog, i, 0, "STATIC", VarText(bds, f.name), WS_GROUP);
        break;
      case kFileList: {
        char mask[MAX_PATH] = "";
        // Before the dialog the variable holds the file mask; after OK it can hold the list's
        // result. Without a mask all files are listed.
        if (!GetVarAsString(bds, f.name, mask, MAX_PATH) || !mask[0]) lstrcpynA(mask, "*.*", MAX_PATH);
        lstrcpynA(s.masks[i], mask, MAX_PATH);
        lstrcpynA(s.typed_masks[i], mask, MAX_PATH);
        MakeControl(bds, s, dialog, i, WS_EX_CLIENTEDGE, "LISTBOX", "Files",
                    WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | LBS_SORT | LBS_NOTIFY);
        break;
      }
    }
  }
  // Filling waits until all controls exist, because a list's edit box or directory text may come
  // after it in the picture.
  for (int i = 0; i < s.field_count; ++i)
    if (s.fields[i].type == kFileList) FillPairedFileList(bds, PairOf(s, dialog, i));
}

// The first field that takes the focus: an edit box (its text selected), a
// check box, a file list, or a radio group's checked button; else OK.
void FocusFirstField(DialogBoxState &s, HWND dialog) {
  for (int i = 0; i < s.field_count; ++i) {
    const DialogBoxField &f = s.fields[i];
    HWND w = GetDlgItem(dialog, kControlIdBase + i);
    // Covers fields whose control could not be created.
    if (!w) continue;
    if (f.type == kEdit) {
      SetFocus(w);
      SendMessageA(w, EM_SETSEL, 0, -1);
      return;
    }
    if (f.type == kCheck || f.type == kFileList) {
      SetFocus(w);
      return;
    }
    // Looks through the group for its checked button; a group with none checked is passed over and
    // the search goes on with the next field.
    if (f.type == kRadio)
      for (int j = i; j < s.field_count; ++j)
        if (s.fields[j].type == kRadio && SameName(f, s.fields[j]) &&
            IsDlgButtonChecked(dialog, kControlIdBase + j) == BST_CHECKED) {
          SetFocus(GetDlgItem(dialog, kControlIdBase + j));
          return;
        }
  }
  SetFocus(GetDlgItem(dialog, IDOK));
}

LRESULT Created(BDS *bds, DialogBoxState &s, HWND dialog) {
  // The fields must be collected first, since CreateFields works from this table.
  CollectFields(s);
  // Puts the buttons on the row below the picture's last line; FnDialogBox makes the window high
  // enough for it.
  const int y = s.row_step * (s.rows + 1) + 3 * s.border + s.caption / 2;
  // The two buttons, each 10 characters wide, share the width with equal gaps. With 40 columns OK
  // starts at (40 - 16) / 3 = 8 and Cancel at (80 - 32) / 3 + 10 = 26, in a window 44 characters
  // wide.
  CreateWindowExA(0, "BUTTON", "ok", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP,
                  s.char_width * ((s.columns - 16) / 3), y, s.char_width * 10, s.control_height, dialog,
                  reinterpret_cast<HMENU>(INT_PTR(IDOK)), ModuleInstance(), nullptr);
  CreateWindowExA(0, "BUTTON", "can", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                  s.char_width * ((2 * s.columns - 32) / 3 + 10), y, s.char_width * 10, s.control_height, dialog,
                  reinterpret_cast<HMENU>(INT_PTR(IDCANCEL)), ModuleInstance(), nullptr);
  ApplyButtonNames(bds, dialog);
  CenterWindow(dialog);
  CreateFields(bds, s, dialog);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemQuestion", 99);
  if (bds->settings.fg_method_dialog > 0) ForceForeground(bds, dialog, 0);
  // Comes last, when the controls exist and the radio buttons have been checked.
  FocusFirstField(s, dialog);
  return 0;
}

void Paint(BDS *bds, const DialogBoxState &s, HWND dialog) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  // A fixed-pitch font keeps the picture's columns in line from row to row.
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  if (bds->settings.pretty_dialogs) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  }
  for (int row = 0; row <= s.rows; ++row) {
    char line[kColumns + 2];
    // Brackets and all between them are written as blanks, since the controls stand there. The
    // closing bracket is blanked too because the flag is cleared after its cell has been copied.
    bool inside = false;
    for (int column = 0; column <= s.columns; ++column) {
      const char c = s.grid[row][column];
      if (c == '[') inside = true;
      line[column] = inside ? ' ' : c;
      if (c == ']') inside = false;
    }
    // The row has no final null, so its length is given: columns + 1 cells, matching the inclusive
    // loop.
    TextOutA(dc, 2 * s.char_width, s.row_step * row + 2 * s.border + s.text_top, line, s.columns + 1);
  }
  SelectObject(dc, old_font);
  EndPaint(dialog, &ps);
}

// OK: every field's value into its variable; false when a file list keeps
// the dialog open.
bool StoreResults(BDS *bds, DialogBoxState &s, HWND dialog) {
  s.ok = 1;
  // A file list that refuses to close does not stop the loop, so the other fields are stored even
  // if the dialog stays open; the next OK stores them again.
  bool close = true;
  char text[kFileListText];
  for (int i = 0; i < s.field_count; ++i) {
    const DialogBoxField &f = s.fields[i];
    const int id = kControlIdBase + i;
    switch (f.type) {
      case kEdit:
        // An edit box linked to a file list has the list's name and thus its variable, which is
        // set in the file list's case instead.
        if (f.link_a >= 0) break;
        GetDlgItemTextA(dialog, id, text, kFileListText - 1);
        SetVar(bds, f.name, text, 0, SETVAR_STRING);
        break;
      case kRadio:
        // Of a group only the checked button writes the shared variable; with none checked it
        // keeps its old value.
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) {
          const char value[2] = {char(f.value), 0};
          SetVar(bds, f.name, value, 0, SETVAR_STRING);
        }
        break;
      case kCheck: {
        const char value[2] = {IsDlgButtonChecked(dialog, id) == BST_CHECKED ? char(f.value) : '0', 0};
        SetVar(bds, f.name, value, 0, SETVAR_STRING);
        break;
      }
      case kFileList: {
        // Whether there is a value and whether the dialog may close are separate answers, so a
        // value is stored even when the list keeps the dialog open.
        int has_value = 0;
        if (!FileListClosing(bds, PairOf(s, dialog, i), text, &has_value)) close = false;
        if (has_value) SetVar(bds, f.name, text, 0, SETVAR_STRING);
        break;
      }
    }
  }
  return close;
}

void Command(BDS *bds, DialogBoxState &s, HWND dialog, int id, int code) {
  if (id == IDOK) {
    // DestroyWindow leads to WM_DESTROY, whose quit message ends the loop in FnDialogBox.
    if (StoreResults(bds, s, dialog)) DestroyWindow(dialog);
    return;
  }
  if (id == IDCANCEL) {
    s.ok = 0;
    DestroyWindow(dialog);
    return;
  }
  const int index = id - kControlIdBase;
  if (index < 0 || index >= s.field_count) return;
  const DialogBoxField &f = s.fields[index];
  // The radio buttons and check boxes are created without the automatic styles, so a click changes
  // nothing until it is done here. For a radio button, every member with the same name is set or
  // cleared, wherever it lies in the picture.
  if (f.type == kRadio) {
    for (int j = 0; j < s.field_count; ++j)
      if (s.fields[j].type == kRadio && SameName(f, s.fields[j]))
        CheckDlgButton(dialog, kControlIdBase + j, j == index ? BST_CHECKED : BST_UNCHECKED);
  } else if (f.type == kCheck) {
    CheckDlgButton(dialog, id, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (f.type == kFileList) {
    FileListNotified(bds, PairOf(s, dialog, index), code);
  }
}

}  // namespace

extern "C" LRESULT CALLBACK MyDialogWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The instance arrives as the last argument of CreateWindowExA and must be attached before the
  // lookup below. Messages that come before WM_CREATE find no instance and go to the default
  // procedure.
  if (m == WM_CREATE) AttachInstance(w, static_cast<BDS *>(reinterpret_cast<CREATESTRUCTA *>(lp)->lpCreateParams));
  WindowInstance instance(w);
  BDS *bds = instance.get();
  DialogBoxState *s = bds ? Current(bds) : nullptr;
  if (!s) return DefWindowProcA(w, m, wp, lp);
  switch (m) {
    case WM_CREATE:
      return Created(bds, *s, w);
    case WM_ACTIVATE:
      // Gives the focus back when the window becomes active; a non-zero high word means it is
      // minimized and has no field to show.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) FocusFirstField(*s, w);
      return 0;
    case WM_PAINT:
      Paint(bds, *s, w);
      return 0;
    case WM_COMMAND:
      Command(bds, *s, w, LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_CLOSE:  // the close box: as Cancel, nothing stored
      Command(bds, *s, w, IDCANCEL, 0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

int FnDialogBox(BDS *bds, const char *title, const char *file) {
  auto s = std::make_unique<DialogBoxState>();
  const LONG units = GetDialogBaseUnits();
  s->char_width = LOWORD(units);
  s->control_height = OneLineHeight(HIWORD(units));
  s->border = GetSystemMetrics(SM_CYBORDER);
  // One line of controls plus a border: the vertical unit for text rows, controls and the window's
  // height.
  s->row_step = s->control_height + s->border;
  s->text_top = HIWORD(units) / 8 + 2 * s->border;
  s->caption = GetSystemMetrics(SM_CYCAPTION);
  const int old_blocking = SetInputBlocking(bds, 1);

  char path[MAX_PATH] = "";
  if (!file || !LocateFile(bds, path, file, MAX_PATH, 0)) return OverwriteError(bds, kMsgDialogBoxFileOpenError);
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return OverwriteError(bds, kMsgDialogBoxFileOpenError);
  const bool read = ReadPicture(bds, h, *s);
  CloseHandle(h);
  if (!read) return 0;

  char caption[kFileListText];
  lstrcpynA(caption, title ? title : "", sizeof caption);
  ForceForeground(bds, bds->host.hwnd_host, 0);
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION;
  const bool close_box = bds->settings.dialog_setting_49a & 1;
  if (close_box) style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  // A dialog box may already be open while this one is started, so its state is remembered and put
  // back on each way out once this one has been installed.
  void *outer = bds->lib.dialog_box;
  bds->lib.dialog_box = s.get();
  // WM_CREATE is handled inside this call, so the grid, the measures and the state pointer must
  // all be ready by now.
  HWND dialog = CreateWindowExA(
      0, kDialogBoxClass, caption, style, 0, 0, s->char_width * (s->columns + 4) + 2 * GetSystemMetrics(SM_CXBORDER),
      (s->rows + 3) * s->row_step + 2 * s->border + s->caption, bds->host.hwnd_owner, nullptr, ModuleInstance(), bds);
  if (!dialog) {
    // A window destroyed while being created has already posted its quit message, which would end
    // the next message loop that reads it.
    DropQuitMessage();
    bds->lib.dialog_box = outer;
    return OverwriteError(bds, kMsgDialogBoxWindowCreationFailed);
  }
  if (close_box) SetCloseBoxIcon(dialog);
  const bool stopped = !RunDialogLoop(bds, dialog);
  // The pointer is put back before any return below, because the state it refers to is freed when
  // this function ends.
  bds->lib.dialog_box = outer;
  if (stopped) return 0;
  if (!s->ok) return OverwriteError(bds, kMsgUserRequestedCancel);
  if (old_blocking != -1) SetInputBlocking(bds, old_blocking);
  return 1;
}
