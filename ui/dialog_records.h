// The records of an open Dialog() window of the formats "KAVRONIX,6.1" and
// "KAVRONIX,6.2": the dialog instance, one record per control, the table of
// control types, the tab-order placement and the release of it all.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include "engine/core/bds.h"
#include "ui/dialog_common.h"

constexpr int kMaxDialogControls = 300;
constexpr int kDialogNameMax = 19;
constexpr int kMenuCommandBase = 300;   // a menu item's command is 300 + its index
constexpr int kDialogEvents = 23;       // option words 0..22, one per event

// Control types (the keyword's row of the class table).
enum DialogControlType : int {
  CT_NONE = 0, CT_STATICTEXT = 1, CT_EDITBOX, CT_RADIOBUTTON, CT_CHECKBOX, CT_VARYTEXT, CT_FILELISTBOX,
  CT_PUSHBUTTON, CT_ITEMBOX, CT_PICTUREBUTTON, CT_PICTURE, CT_DROPLISTBOX, CT_MULTILINEBOX, CT_GROUPBOX,
  CT_CALENDAR, CT_SPINNER, CT_COMCONTROL, CT_MENUBAR, CT_MENUITEM, CT_REPORTVIEW, CT_COUNT
};

// Which definition fields a type takes.
enum ControlAttr : uint32_t {
  ATTR_TEXT = 0x1, ATTR_BITMAP = 0x2, ATTR_VARIABLE = 0x4, ATTR_VALUE = 0x8, ATTR_ITEMS = 0x10,
  ATTR_FONT = 0x20, ATTR_TEXT_COLOR = 0x40, ATTR_BACK_COLOR = 0x80, ATTR_TAB_ORDER = 0x100,
  ATTR_STYLE = 0x200, ATTR_FREE_TEXT = 0x400, ATTR_PARENT = 0x800, ATTR_TAB_VALUE = 0x1000,
  ATTR_ANSI_TEXT = 0x2000
};

// The style field's bits, every one of them. A bit acts only on the types
// whose row of the class table holds it in its style mask.
enum ControlStyleFlag : uint32_t {
  CS_INVISIBLE = 0x1,             // all but MENUBAR; a MENUITEM is left out of its menu
  CS_DISABLED = 0x2,              // all but MENUBAR and COMCONTROL
  CS_DROPLIST = 0x4,              // DROPLISTBOX: no edit field
  CS_READONLY = 0x8,              // the edits and SPINNER
  CS_PASSWORD = 0x10,             // EDITBOX
  CS_DEFAULT = 0x20,              // the default push button
  CS_DIGITS = 0x40,               // the edits: digits only
  CS_FLAT = 0x80,                 // the buttons
  CS_NO_INTEGRAL = 0x100,         // the list boxes: no integral height
  CS_CENTER = 0x200,              // the static texts
  CS_RIGHT = 0x400,               // the static texts
  CS_CARET_START = 0x800,         // the edits start with the caret at the start, nothing selected
  CS_CARET_END = 0x1000,          // ... at the end; neither: all text selected
  CS_SHIELD = 0x2000,             // the buttons: a shield icon
  CS_SCRIPTS_ALLOWED = 0x4000,    // COMCONTROL: handed to the control host
  CS_MENU_CHECKED = 0x8000,       // MENUITEM
  CS_MENU_RADIO = 0x10000,        // MENUITEM: checked with a radio mark
  CS_MENU_SEPARATOR = 0x20000,    // MENUITEM
  CS_MENU_NEW_COLUMN = 0x40000,   // MENUITEM: starts a new column with a bar
  CS_NO_COLUMN_HEADER = 0x80000,  // REPORTVIEW
  CS_HEADER_ROW_IN = 0x100000,    // REPORTVIEW: a loaded array's first row holds the headers
  CS_GRID_LINES = 0x200000,       // REPORTVIEW
  CS_SINGLE_SELECTION = 0x400000, // REPORTVIEW
  CS_FULL_ROW_SELECT = 0x800000,  // REPORTVIEW
  CS_SORT_UP = 0x1000000,         // REPORTVIEW: rows sorted ascending
  CS_SORT_DOWN = 0x2000000,       // REPORTVIEW: descending, when CS_SORT_UP is clear
  CS_EDIT_LABELS = 0x4000000,     // REPORTVIEW
  CS_CHECK_BOXES = 0x8000000,     // REPORTVIEW
  CS_HEADER_ROW_OUT = 0x10000000  // REPORTVIEW: the arrays it returns begin with a header row
};

struct DialogInstance;
struct DialogControl;
typedef int (*ControlCreateFn)(DialogInstance *dlg, int index, HWND dialog);

struct ControlClassRow {
  int type;
  const char *keyword;
  uint32_t attr_mask;
  uint32_t style_mask;
  const wchar_t *window_class;  // none for MENUBAR and MENUITEM
};
extern const ControlClassRow kControlClassTable[CT_COUNT];

// The meanings of a control's type-dependent state word (see DialogControl).
enum ButtonStateBit : int32_t {
  kButtonFocused = 0x1,      // PUSHBUTTON, PICTUREBUTTON: it has the focus
  kButtonPressed = 0x2,      // drawn pushed in
  kButtonDefaultLook = 0x4   // drawn as the default button: Enter presses it
};
enum ComboChange : int32_t {
  kComboTyped = 5,           // DROPLISTBOX: its edit text was typed (the selection is that text)
  kComboChosen = 9           // an item was chosen from the list
};
// CALENDAR: the first of a pair of selection changes was seen; the second
// one is delivered.
constexpr int32_t kCalendarChangePending = -749;
enum ReportViewFlag : int32_t { kReportEditVeto = 0x1 };  // REPORTVIEW: the next label edit is refused

struct DialogControl {
  int16_t number;                 // the definition number N
  char variable[31];              // the bound script variable (MENUITEM: the parent's name)
  uint32_t parent_hash;           // MENUITEM: NameHashNoCase of its parent's name
  wchar_t *text;                  // the text field, or none for "DEFAULT"
  uint32_t text_capacity;         // characters, terminator included
  char *text_ansi;                // REPORTVIEW: its text kept as ANSI; COMCONTROL: the variable field as text
  union {                         // the index of a paired control, by type (kNoIndex none):
    int32_t path_text_index;      //   FILELISTBOX: its VARYTEXT that shows the path
    int32_t file_list_index;      //   EDITBOX, MULTILINEBOX: the FILELISTBOX of the same variable
    int32_t radio_group;          //   RADIOBUTTON: its group's number (kNoIndex until the group is made)
  };
  int32_t file_edit_index;        // FILELISTBOX: its EDITBOX or MULTILINEBOX
  int32_t type;                   // DialogControlType
  int32_t value;                  // the value field: a button's result, a radio or check box's value
  int32_t x, y, width, height;    // pixels
  int32_t tab_order;
  uint32_t style;                 // ControlStyleFlag bits
  HFONT font;
  bool own_font;                  // the font is the control's own (else the dialog's or a stock one)
  COLORREF text_color;            // -1 none
  COLORREF back_color;            // -1 none (transparent)
  HBRUSH back_brush;
  bool own_brush;                 // the brush is the control's own, deleted with it
  char *picture_file;             // the picture's file name as given, or none
  HBITMAP bitmap;
  HPALETTE palette;               // made for the picture on its first drawing
  HANDLE drawdib;                 // the DrawDib context of the picture, opened on its first drawing
  HWND hwnd;
  HWND buddy;                     // SPINNER: its edit
  bool in_group;                  // it lies inside a GROUPBOX (no WS_GROUP of its own)
  ControlCreateFn create_function;
  WNDPROC old_wndproc;            // the window procedure it had before it was subclassed
  union {                         // the state word, by type:
    int32_t checked;              //   CHECKBOX, RADIOBUTTON: 1 checked, else 0
    int32_t button_state;         //   PUSHBUTTON, PICTUREBUTTON: ButtonStateBit bits
    int32_t combo_change;         //   DROPLISTBOX: the last change, a ComboChange (0 none yet)
    int32_t calendar_pending;     //   CALENDAR: kCalendarChangePending or 0
    int32_t list_flags;           //   REPORTVIEW: ReportViewFlag bits
  };
  char name[32];                  // the control's name (format 6.2), else empty
  uint32_t name_hash;             // NameHashNoCase(name)
  HMENU popup_menu;               // the popup of the MENUITEMs under it, made on the first one
  HMENU menu;                     // MENUBAR: its bar; MENUITEM: the menu it lives in
  int32_t sort_column;            // REPORTVIEW: the column its rows are sorted by
};
// The layout is fixed: each union's names share the one word they replaced.
static_assert(sizeof(DialogControl) == 204, "DialogControl is 204 bytes");
static_assert(offsetof(DialogControl, radio_group) == 52, "the pairing word is at 52");
static_assert(offsetof(DialogControl, checked) == 152, "the state word is at 152");

// The formats of the Dialog() engine, by their Format word: "KAVRONIX,6.1"
// names its controls by number, "KAVRONIX,6.2" by name and adds events
// 15-22, the menus and REPORTVIEW.
enum : uint32_t { kDialogFormat61 = 61, kDialogFormat62 = 62 };

struct DialogInstance {
  uint32_t wide;                  // its windows are UTF-16 windows
  wchar_t caption[255];
  int32_t x, y, width, height;    // pixels
  char procedure[32];             // the dialog procedure's name, or empty
  HFONT font;                     // the dialog's font, or none for the system's
  COLORREF text_color;            // -1 none
  COLORREF back_color;            // -1 none
  HBRUSH back_brush;              // the background colour's brush, or none
  HBITMAP back_bitmap;            // the background bitmap, or none
  HPALETTE back_palette;          // made for the background bitmap on its first drawing
  HANDLE back_drawdib;            // the DrawDib context of the background, opened on its first drawing
  char back_text[260];            // the background as the script gave it ("DEFAULT", a colour, a file)
  BDS *bds;
  DialogControl **controls;       // in tab order; a control's index gives its window id
  int32_t control_count;
  DialogControl **group_boxes;    // the GROUPBOXes in tab order
  int32_t group_box_count;
  bool date_classes_ready, listview_classes_ready;  // the common-control classes are registered
  int32_t ok_button, cancel_button;  // the indexes of the buttons of value 1 and 0, or control_count
  DialogControl *default_button;  // the button Enter presses, or none
  int32_t option_words[kDialogEvents];  // DialogProcOptions' word of each event
  int32_t disabled;               // the last disable option (0 enabled)
  int32_t frame_kind;             // the frame option: system menu, minimise and maximise boxes
  HWND focus_window;              // the focus kept while the dialog is inactive
  int32_t call_count;             // dialog-procedure calls under way (they do not nest)
  wchar_t *text_buffer;           // grown for the owner-drawn controls' captions
  uint32_t text_buffer_size;      // characters
  char file_mask[MAX_PATH];       // the FILELISTBOX's mask, path included
  char typed_mask[MAX_PATH];      // the mask as last typed or set, before its path was made valid
  int32_t radio_groups;           // the radio groups made so far
  bool closed_at_start;           // the procedure's initialising call closed the dialog
  bool has_com_controls;          // a COMCONTROL's window was made
  bool loop_running;              // the message loop runs until the dialog closes
  bool quit_posted;               // the window's end posted the WM_QUIT its loop has not taken yet
  uint32_t version;               // kDialogFormat61 or kDialogFormat62
  int32_t menu_bar_rows;          // 0 without a MENUBAR, else 1 plus its items that start a new row
  int32_t menu_item_count;        // the MENUITEM definitions
  int32_t min_width, min_height;  // pixels: the smallest size a resizable dialog takes
  bool resizable;                 // a minimum width or height was given
  int32_t client_width, client_height;  // dialog units, as last reported to the resize event
  int32_t width_change, height_change;  // dialog units: the last resize's change
  HDWP position_batch;            // the resize event's batch of moves, or none
  HWND window;                    // the dialog window, once made
  bool have_file_list, have_menu_bar;  // the definitions hold one (only one of each is allowed)
  HMENU context_menu;             // the dialog's own context menu, or none
  ACCEL *accel_entries;           // one at most per menu item
  int32_t accel_count;
  HACCEL accelerators;            // made from the entries once the controls exist
};

// A new instance (zero-filled, loop running, no buttons) or null.
DialogInstance *NewDialogInstance(BDS *bds, uint32_t version);
// A new zero-filled control with every "none" field set, or null.
DialogControl *NewDialogControl(const DialogInstance *dlg, int number);
// Releases one control and what it owns.
void FreeDialogControl(DialogControl *c);
// Detaches the instance from its window (destroying a window still there),
// releases every control and every resource of the instance and clears the
// reference. A partly built instance is fine.
void FreeDialogInstance(BDS *bds, HWND window, DialogInstance **ref);

// Inserts c into array[0..count) after every control of lower or equal tab
// order (equal tab orders keep the definition order).
void InsertByTabOrder(DialogControl *c, int count, DialogControl **array);
// Puts c into the slot `wanted` of slots[0..count) or the nearest free one
// (after it, else before it with the tail moved down); the slot, or -1.
int PlaceInTabSlot(int wanted, DialogControl *c, int count, DialogControl **slots);

// h = h * 33 + lower-cased byte, over the name.
uint32_t NameHashNoCase(const char *name);

// Window extra bytes: the instance lives at index 8 of a dialog window.
constexpr int kDialogInstanceSlot = 8;
inline DialogInstance *DialogFromWindow(HWND w) {
  return w ? reinterpret_cast<DialogInstance *>(GetWindowLongPtrW(w, kDialogInstanceSlot)) : nullptr;
}
