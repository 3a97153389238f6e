// The dialog instance and control records: creation, tab-order placement
// and release.
#include "ui/dialog_records.h"
#include <cstring>
#include "ui/picture_drawing.h"

// The style masks by the bits' groups.
constexpr uint32_t kShown = CS_INVISIBLE | CS_DISABLED;
// EDITBOX adds CS_PASSWORD to this mask in its own row. MULTILINEBOX takes the mask as it stands,
// so a password bit has no place there.
constexpr uint32_t kEditStyles = kShown | CS_READONLY | CS_DIGITS | CS_CARET_START | CS_CARET_END;
constexpr uint32_t kButtonStyles = kShown | CS_DEFAULT | CS_FLAT | CS_SHIELD;
constexpr uint32_t kStaticTextStyles = kShown | CS_CENTER | CS_RIGHT;
constexpr uint32_t kListStyles = kShown | CS_NO_INTEGRAL;
constexpr uint32_t kMenuItemStyles =
    kShown | CS_MENU_CHECKED | CS_MENU_RADIO | CS_MENU_SEPARATOR | CS_MENU_NEW_COLUMN;
constexpr uint32_t kReportViewStyles = kShown | CS_NO_COLUMN_HEADER | CS_HEADER_ROW_IN | CS_GRID_LINES |
                                       CS_SINGLE_SELECTION | CS_FULL_ROW_SELECT | CS_SORT_UP | CS_SORT_DOWN |
                                       CS_EDIT_LABELS | CS_CHECK_BOXES | CS_HEADER_ROW_OUT;

// The definition fields by the types' groups.
constexpr uint32_t kLook = ATTR_FONT | ATTR_TEXT_COLOR | ATTR_BACK_COLOR | ATTR_TAB_ORDER | ATTR_STYLE;
constexpr uint32_t kBoundText = ATTR_TEXT | ATTR_VARIABLE | kLook;

// The rows stand in the order of DialogControlType, because the table is indexed directly by a
// control's type, as RowAccepts does. A new type needs its row at the same position as its
// enumerator. Row 0 holds the place of CT_NONE.
const ControlClassRow kControlClassTable[CT_COUNT] = {
    {0, "", 0, 0, nullptr},
    {CT_STATICTEXT, "STATICTEXT", ATTR_TEXT | kLook, kStaticTextStyles, L"Static"},
    {CT_EDITBOX, "EDITBOX", kBoundText, kEditStyles | CS_PASSWORD, L"Edit"},
    {CT_RADIOBUTTON, "RADIOBUTTON", kBoundText | ATTR_VALUE, kShown, L"Button"},
    {CT_CHECKBOX, "CHECKBOX", kBoundText | ATTR_VALUE, kShown, L"Button"},
    {CT_VARYTEXT, "VARYTEXT", kBoundText, kStaticTextStyles, L"Static"},
    {CT_FILELISTBOX, "FILELISTBOX", ATTR_VARIABLE | ATTR_ITEMS | kLook, kListStyles, L"ListBox"},
    {CT_PUSHBUTTON, "PUSHBUTTON", ATTR_TEXT | ATTR_VALUE | kLook, kButtonStyles, L"Button"},
    {CT_ITEMBOX, "ITEMBOX", ATTR_VARIABLE | ATTR_ITEMS | kLook, kListStyles, L"ListBox"},
    {CT_PICTUREBUTTON, "PICTUREBUTTON", ATTR_TEXT | ATTR_BITMAP | ATTR_VALUE | ATTR_TAB_ORDER | ATTR_STYLE,
     kButtonStyles, L"Button"},
    {CT_PICTURE, "PICTURE", ATTR_TEXT | ATTR_BITMAP | ATTR_TAB_ORDER | ATTR_STYLE, kShown, L"Static"},
    {CT_DROPLISTBOX, "DROPLISTBOX", ATTR_VARIABLE | ATTR_ITEMS | kLook, kShown | CS_DROPLIST, L"ComboBox"},
    {CT_MULTILINEBOX, "MULTILINEBOX", kBoundText, kEditStyles, L"Edit"},
    {CT_GROUPBOX, "GROUPBOX", ATTR_TEXT | kLook, kShown, L"Button"},
    {CT_CALENDAR, "CALENDAR", ATTR_TEXT | ATTR_VARIABLE | ATTR_FONT | ATTR_TAB_ORDER | ATTR_STYLE, kShown,
     L"SysMonthCal32"},
    {CT_SPINNER, "SPINNER", ATTR_VARIABLE | ATTR_ITEMS | kLook, kShown | CS_READONLY, L"msctls_updown32"},
    {CT_COMCONTROL, "COMCONTROL", ATTR_TEXT | ATTR_FREE_TEXT | kLook, CS_INVISIBLE | CS_SCRIPTS_ALLOWED,
     L"ZylComWin"},
    {CT_MENUBAR, "MENUBAR", 0, 0, nullptr},
    {CT_MENUITEM, "MENUITEM", ATTR_TEXT | ATTR_STYLE | ATTR_PARENT | ATTR_TAB_VALUE, kMenuItemStyles, nullptr},
    {CT_REPORTVIEW, "REPORTVIEW", ATTR_VARIABLE | kLook | ATTR_ANSI_TEXT, kReportViewStyles,
     L"SysListView32"},
};

// Zero-filled memory gives the empty state of most fields; the assignments below cover those whose
// "none" is not zero. If the text buffer cannot be had, the half-made instance is freed and the
// caller gets null.
DialogInstance *NewDialogInstance(BDS *bds, uint32_t version) {
  auto *dlg = static_cast<DialogInstance *>(calloc(1, sizeof(DialogInstance)));
  if (!dlg) return nullptr;
  dlg->wide = 1;
  dlg->version = version;
  dlg->bds = bds;
  dlg->x = dlg->y = -1;
  dlg->text_color = COLORREF(-1);
  dlg->back_color = COLORREF(-1);
  dlg->loop_running = true;
  strcpy(dlg->back_text, "DEFAULT");
  // The size counts characters, so 2050 stands for 4100 bytes.
  dlg->text_buffer_size = 2050;
  dlg->text_buffer = static_cast<wchar_t *>(calloc(dlg->text_buffer_size, sizeof(wchar_t)));
  if (!dlg->text_buffer) {
    free(dlg);
    return nullptr;
  }
  return dlg;
}

DialogControl *NewDialogControl(const DialogInstance *dlg, int number) {
  (void)dlg;
  auto *c = static_cast<DialogControl *>(calloc(1, sizeof(DialogControl)));
  if (!c) return nullptr;
  c->number = int16_t(number);
  // Zero is a valid control index, so "no partner" has to be written explicitly. path_text_index
  // shares its word with file_list_index and radio_group, so this one store clears the pairing for
  // those types too.
  c->path_text_index = c->file_edit_index = kNoIndex;
  c->text_color = c->back_color = COLORREF(-1);
  return c;
}

// The font and the background brush are deleted only when the control owns them; otherwise they
// belong to the dialog or the system. The DrawDib context is not released here: FreeDialogInstance
// does that just before its call.
void FreeDialogControl(DialogControl *c) {
  if (!c) return;
  free(c->text);
  free(c->text_ansi);
  free(c->picture_file);
  if (c->own_font && c->font) DeleteObject(c->font);
  if (c->bitmap) DeleteObject(c->bitmap);
  if (c->palette) DeleteObject(c->palette);
  if (c->own_brush && c->back_brush) DeleteObject(c->back_brush);
  // Destroying a menu also destroys the popups attached to it, so a popup may already have gone
  // with its parent. IsMenu keeps such a handle from being destroyed twice.
  if (c->popup_menu && IsMenu(c->popup_menu)) DestroyMenu(c->popup_menu);
  free(c);
}

// The window goes first, so that nothing is drawn any more with the fonts, brushes and bitmaps
// released afterwards. The window is destroyed even when there is no instance.
void FreeDialogInstance(BDS *bds, HWND window, DialogInstance **ref) {
  DialogInstance *dlg = ref ? *ref : nullptr;
  if (window && IsWindow(window)) {
    // A late message to a window that is going finds no instance.
    SetWindowLongPtrW(window, kDialogInstanceSlot, 0);
    DestroyWindow(window);
  }
  if (!dlg) return;
  if (dlg->controls) {
    for (int i = 0; i < dlg->control_count; ++i) {
      DialogControl *c = dlg->controls[i];
      // This needs the record's palette and context fields, so it must run before the record is
      // freed.
      if (c) ReleasePictureDrawing(bds, &c->palette, &c->drawdib);
      FreeDialogControl(c);
    }
    free(dlg->controls);
  }
  free(dlg->group_boxes);
  if (dlg->context_menu && IsMenu(dlg->context_menu)) DestroyMenu(dlg->context_menu);
  free(dlg->accel_entries);
  if (dlg->accelerators) DestroyAcceleratorTable(dlg->accelerators);
  if (dlg->back_brush) DeleteObject(dlg->back_brush);
  if (dlg->back_bitmap) DeleteObject(dlg->back_bitmap);
  ReleasePictureDrawing(bds, &dlg->back_palette, &dlg->back_drawdib);
  if (dlg->font) DeleteObject(dlg->font);
  free(dlg->text_buffer);
  free(dlg);
  *ref = nullptr;
}

// A binary search for the first record of higher tab order. The array must be sorted already and
// have room for count + 1 entries. With tab orders 1, 3, 3, 5 and a new 3, low ends at 3, so the
// new record goes between the last 3 and the 5.
void InsertByTabOrder(DialogControl *c, int count, DialogControl **array) {
  int low = 0, high = count;
  while (low < high) {
    int mid = (low + high) / 2;
    if (array[mid]->tab_order <= c->tab_order)
      low = mid + 1;
    else
      high = mid;
  }
  memmove(array + low + 1, array + low, size_t(count - low) * sizeof *array);
  array[low] = c;
}

// With slots A, empty, B, C and wanted 3, nothing is free from 3 on, so the hole at 1 is closed
// and the result is A, B, C, c with 3 returned. Records behind the hole change their index, so
// indexes noted earlier must not be relied on. Full slots give -1.
int PlaceInTabSlot(int wanted, DialogControl *c, int count, DialogControl **slots) {
  if (count <= 0) return -1;
  if (wanted >= count) wanted = count - 1;
  if (wanted < 0) wanted = 0;
  for (int i = wanted; i < count; ++i)
    if (!slots[i]) {
      slots[i] = c;
      return i;
    }
  for (int i = wanted; i >= 0; --i)
    if (!slots[i]) {
      memmove(slots + i, slots + i + 1, size_t(count - 1 - i) * sizeof *slots);
      slots[count - 1] = c;
      return count - 1;
    }
  return -1;
}

// The sum wraps at 32 bits, and a null name hashes to 0 like an empty one. "Ab" gives 97 * 33 + 98
// = 3299, the same as "aB". Different names can share a hash, so a match alone does not prove
// equal names.
uint32_t NameHashNoCase(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); p && *p; ++p) {
    unsigned char ch = *p;
    CharLowerBuffA(reinterpret_cast<char *>(&ch), 1);
    h = h * 33 + ch;
  }
  return h;
}
