// The records of an open Dialog() window of the formats "KAVRONIX,6.1" and
// "KAVRONIX,6.2": the dialog instance, one record per control, the table of
// control types, the tab-order placement and the release of it all.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kMaxDialogControls = 300;
constexpr int kDialogNameMax = 19;
constexpr int kNoIndex = -100;          // no paired control / no radio group
constexpr int kControlIdBase = 100;     // a control's window id is 100 + its index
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

// The style field's flags.
enum ControlStyleFlag : uint32_t {
  CS_INVISIBLE = 0x1, CS_DISABLED = 0x2, CS_DROPLIST = 0x4, CS_READONLY = 0x8, CS_PASSWORD = 0x10,
  CS_DEFAULT = 0x20, CS_DIGITS = 0x40, CS_FLAT = 0x80, CS_NO_INTEGRAL = 0x100, CS_CENTER = 0x200,
  CS_RIGHT = 0x400, CS_CARET_START = 0x800, CS_CARET_END = 0x1000, CS_SHIELD = 0x2000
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

struct DialogControl {
  int16_t number;                 // the definition number N
  char variable[31];              // the bound script variable (MENUITEM: the parent's name)
  uint32_t parent_hash;
  wchar_t *text;                  // the text field, or none for "DEFAULT"
  uint32_t text_capacity;         // characters, terminator included
  char *text_ansi;                // REPORTVIEW: its text kept as ANSI; COMCONTROL: the variable field as text
  int32_t path_text_index;        // FILELISTBOX: its VARYTEXT; edits: their FILELISTBOX; RADIOBUTTON: its group
  int32_t file_edit_index;        // FILELISTBOX: its EDITBOX or MULTILINEBOX
  int32_t type;
  int32_t value;
  int32_t x, y, width, height;    // pixels
  int32_t tab_order;
  uint32_t style;
  HFONT font;
  bool own_font;                  // the font is the control's own (else the dialog's or a stock one)
  COLORREF text_color;            // -1 none
  COLORREF back_color;            // -1 none (transparent)
  HBRUSH back_brush;
  bool own_brush;
  char *picture_file;
  HBITMAP bitmap;
  HPALETTE palette;               // made for the picture on its first drawing
  HANDLE drawdib;                 // the DrawDib context of the picture, opened on its first drawing
  HWND hwnd;
  HWND buddy;                     // SPINNER: its edit
  bool in_group;
  ControlCreateFn create_function;
  WNDPROC old_wndproc;
  int32_t state;
  char name[32];
  uint32_t name_hash;
  HMENU popup_menu;
  HMENU menu;                     // MENUBAR: its bar; MENUITEM: the menu it lives in
  int32_t sort_column;
};

// The formats of the Dialog() engine, by their Format word: "KAVRONIX,6.1"
// names its controls by number, "KAVRONIX,6.2" by name and adds events
// 15-22, the menus and REPORTVIEW.
enum : uint32_t { kDialogFormat61 = 61, kDialogFormat62 = 62 };

struct DialogInstance {
  uint32_t wide;
  wchar_t caption[255];
  int32_t x, y, width, height;
  char procedure[32];
  HFONT font;
  COLORREF text_color;
  COLORREF back_color;
  HBRUSH back_brush;
  HBITMAP back_bitmap;
  HPALETTE back_palette;          // made for the background bitmap on its first drawing
  HANDLE back_drawdib;            // the DrawDib context of the background, opened on its first drawing
  char back_text[260];
  BDS *bds;
  DialogControl **controls;
  int32_t control_count;
  DialogControl **group_boxes;
  int32_t group_box_count;
  bool date_classes_ready, listview_classes_ready;
  int32_t ok_button, cancel_button;
  DialogControl *default_button;
  int32_t option_words[kDialogEvents];
  int32_t disabled;
  int32_t frame_kind;
  HWND focus_window;
  int32_t call_count;
  wchar_t *text_buffer;
  uint32_t text_buffer_size;      // characters
  char file_mask[MAX_PATH];
  char typed_mask[MAX_PATH];
  int32_t radio_groups;
  bool closed_at_start;
  bool has_com_controls;
  bool loop_running;
  bool quit_posted;               // the window's end posted the WM_QUIT its loop has not taken yet
  uint32_t version;               // kDialogFormat61 or kDialogFormat62
  int32_t menu_bar_rows;
  int32_t menu_item_count;
  int32_t min_width, min_height;
  bool resizable;
  int32_t client_width, client_height;
  int32_t width_change, height_change;
  HDWP position_batch;
  HWND window;
  bool have_file_list, have_menu_bar;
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
