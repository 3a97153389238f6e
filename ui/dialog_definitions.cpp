// Reading Dialog() definitions from the script's variables.
#include "ui/dialog_definitions.h"
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/core/number_text.h"
#include "engine/errors/message_ids.h"
#include "ui/dialog_services.h"
#include "ui/video_library.h"

namespace {

// Turns the text of a Dialog() definition into a DialogInstance holding DialogControl records. The
// format word gives the version, ReadDialogVars fills a new instance from the dialog-level
// variables, and ReadControlDefs then reads one numbered definition per control. That order
// matters, because the control stage takes its count, version, default font and default text
// colour from the instance. A definition is cut into comma-separated fields and a table picks the
// reader for each, while a mask set by the control's type tracks what is still needed. The field
// readers return 1, or 0 after reporting, and the first failure stops the reading.
constexpr int kControlTextMax = 2049;
// Applied to the Font, TextColor and Background values before they are parsed; control definitions
// get the larger limit above.
constexpr int kDialogTextMax = 255;

// Ignores letter case, but the whole field must match, so "DEFAULT " with a trailing blank does
// not count. Control fields arrive with their outer blanks already trimmed by NextControlField.
bool IsDefault(const std::string &field) { return lstrcmpiA(field.c_str(), "DEFAULT") == 0; }

// Empty parts are kept, so there is one part more than there are bars: "a||b" gives three parts,
// the middle one empty, and an empty text gives a single empty part. The callers rely on this when
// they check the number of parts.
std::vector<std::string> SplitBars(const std::string &text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

std::string Limited(const std::string &text, size_t most) { return text.size() > most ? text.substr(0, most) : text; }

// Reports a control definition's error with its variable and whole value.
int ControlFail(BDS *bds, int number, int n, const std::string &value) {
  char name[8];
  // The same three-digit form as the variable's suffix in ReadControlDefs, so control 7 is
  // reported as 007.
  snprintf(name, sizeof name, "%3.3d", n);
  DialogReportError(bds, number, name, value.c_str());
  return 0;
}

}  // namespace

int DialogFormatVersion(const std::string &word) {
  std::string packed;
  // Blanks are dropped wherever they stand, so "KAVRONIX, 6.2" matches as well.
  for (char ch : word)
    if (ch != ' ') packed += ch;
  if (lstrcmpiA(packed.c_str(), "KAVRONIX,6.2") == 0) return kDialogFormat62;
  if (lstrcmpiA(packed.c_str(), "KAVRONIX,6.1") == 0) return kDialogFormat61;
  return 0;
}

// Copies characters from *position up to a comma outside quotes, which is consumed but not stored.
// The quotes are dropped too; they only switch the quoted state. For example a, "b,c" ,d yields a,
// then b,c, then d on three calls. *position is left alone when the result is false.
bool NextControlField(bool keep_tabs, bool text_field, const std::string &source, std::string *out,
                      size_t *position) {
  out->clear();
  size_t p = *position;
  // A comma at the very end leaves the position at the end of source, so no empty field follows
  // it: "a," has one field, while "a,,b" has three.
  if (p >= source.size()) return false;
  while (p < source.size() && (source[p] == ' ' || source[p] == '\t')) ++p;
  bool quoted = false;
  for (; p < source.size(); ++p) {
    char ch = source[p];
    if (ch == '"') {
      // With text_field, "say ""hi""" gives say "hi", the second quote of each pair being skipped.
      // Without it, the two quotes simply close and reopen the quoted part.
      if (quoted && text_field && p + 1 < source.size() && source[p + 1] == '"') {
        *out += '"';
        ++p;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    if (ch == ',' && !quoted) {
      ++p;
      break;
    }
    // TABs outside quotes are dropped in either mode.
    if (ch == '\t' && !(quoted && keep_tabs)) continue;
    *out += ch;
  }
  *position = p;
  while (out->size() > 1 && out->back() == ' ') out->pop_back();
  // The trim above stops at one character, so a field of quoted blanks comes back as one blank and
  // not as empty.
  return true;
}

int ControlTypeFromKeyword(const std::string &keyword, uint32_t version) {
  if (lstrcmpiA(keyword.c_str(), "CALENDER") == 0) return CT_CALENDAR;
  // Row 0 is skipped because 0 is the answer for an unknown keyword.
  for (int t = 1; t < CT_COUNT; ++t) {
    if (lstrcmpiA(keyword.c_str(), kControlClassTable[t].keyword) != 0) continue;
    // Under 6.1 these keywords count as unknown, so ReadType reports a bad control type.
    if (version < 62 && (t == CT_MENUBAR || t == CT_MENUITEM || t == CT_REPORTVIEW)) return 0;
    return t;
  }
  return 0;
}

// Needs a face name and three whole numbers; parts after the fourth are ignored. On success the
// caller owns the new font.
bool FontFromDescription(const std::string &description, HFONT *font) {
  *font = nullptr;
  std::vector<std::string> parts = SplitBars(description);
  if (parts.size() < 4) return false;
  for (int i = 1; i < 4; ++i)
    if (!IsIntString(parts[size_t(i)].c_str())) return false;
  int size = StrToInt(parts[1].c_str());
  int style = StrToInt(parts[2].c_str());
  int pitch = StrToInt(parts[3].c_str());
  LOGFONTA lf{};
  // A negative height asks Windows for the character height instead of the cell height. The sign
  // of the size in the description makes no difference.
  lf.lfHeight = -(DialogUnitsToPixelsY(size < 0 ? -size : size) / 1024);
  // The style packs its flags in decimal steps, tested from the largest down because each step
  // subtracts its own part. For example 1170 sets underline and leaves 170, which sets italic and
  // leaves 70, and 70 * 10 gives weight 700, which is bold. The comparisons are strict, so exactly
  // 100 means weight 1000 without italic.
  if (style > 10000) lf.lfStrikeOut = TRUE, style -= 10000;
  if (style > 1000) lf.lfUnderline = TRUE, style -= 1000;
  if (style > 100) lf.lfItalic = TRUE, style -= 100;
  lf.lfWeight = style * 10;
  // The low byte holds pitch and family, the next byte the character set: 290 is 0x122, giving
  // 0x22 and character set 1.
  lf.lfPitchAndFamily = BYTE(pitch & 0xff);
  lf.lfCharSet = BYTE((pitch >> 8) & 0xff);
  lstrcpynA(lf.lfFaceName, parts[0].c_str(), 32);
  *font = CreateFontIndirectA(&lf);
  return *font != nullptr;
}

// Blanks around each number are allowed. A COLORREF keeps red in the low byte, so "255|128|0"
// becomes 255 + 256 * 128 = 33023. *color is written only when all three parts are good, so the
// caller's earlier value survives a failure.
bool ParseColorDescription(const std::string &description, COLORREF *color) {
  std::vector<std::string> parts = SplitBars(description);
  if (parts.size() != 3) return false;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    std::string part = parts[size_t(i)];
    TrimLeadingBlanks(&part);
    TrimTrailingBlanks(&part);
    if (part.empty() || !IsIntString(part.c_str())) return false;
    rgb[i] = StrToInt(part.c_str());
    if (rgb[i] < 0 || rgb[i] > 255) return false;
  }
  *color = COLORREF(rgb[0] + 256 * rgb[1] + 65536 * rgb[2]);
  return true;
}

// Looks for the bare file name in the current directory first, then in the directory the file was
// given with, and last along the standard Windows search path. A picture in the current directory
// therefore wins over one at the given path. The caller owns the returned bitmap.
HBITMAP LoadDialogBitmap(BDS *bds, const std::string &file) {
  if (!VideoLibraryReady(bds) || file.empty()) return nullptr;
  size_t cut = file.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
  if (name.empty()) return nullptr;
  char found[MAX_PATH];
  char *part = nullptr;
  char current[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, current);
  // SearchPath returns 0 when nothing is found and the needed size when the buffer is too small,
  // so both results count as not found.
  DWORD n = SearchPathA(current, name.c_str(), nullptr, MAX_PATH, found, &part);
  if ((n == 0 || n >= MAX_PATH) && cut != std::string::npos) {
    char full[MAX_PATH];
    // part points at the file name inside full; ending the string there leaves just the directory.
    if (GetFullPathNameA(file.c_str(), MAX_PATH, full, &part) && part) {
      *part = 0;
      n = SearchPathA(full, name.c_str(), nullptr, MAX_PATH, found, &part);
    }
  }
  if (n == 0 || n >= MAX_PATH) n = SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, &part);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return static_cast<HBITMAP>(LoadImageA(nullptr, found, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

namespace {

// The dialog's Background: a colour, a bitmap, or both.
int ReadBackground(BDS *bds, DialogInstance *dlg, const std::string &value) {
  size_t position = 0;
  std::string item, color_item, bitmap_item;
  bool have_color = false, have_bitmap = false;
  COLORREF color = 0;
  // Up to two items are read, in either order, such as "255|0|0,logo.bmp". An item with a bar is a
  // colour and one without is a bitmap file; a second of the same sort, or text left over after
  // two items, is an error.
  for (int k = 0; k < 2 && NextControlField(false, false, value, &item, &position); ++k) {
    if (IsDefault(item)) continue;
    if (item.find('|') != std::string::npos) {
      if (have_color) return DialogReportError(bds, kMsgDialogBackgroundVariableCanContainOnly, "Background",
                                               value.c_str()), 0;
      if (!ParseColorDescription(item, &color))
        return DialogReportError(bds, kMsgDialogBadColorDescriptionAssignedDialog3970, "Background", value.c_str()), 0;
      have_color = true;
      color_item = item;
    } else {
      if (have_bitmap)
        return DialogReportError(bds, kMsgDialogBackgroundVariableCanContainOnly, "Background", value.c_str()), 0;
      have_bitmap = true;
      bitmap_item = item;
    }
  }
  if (position < value.size())
    return DialogReportError(bds, kMsgDialogBackgroundVariableCanContainOnly, "Background", value.c_str()), 0;
  if (have_color) {
    dlg->back_color = color;
    dlg->back_brush = CreateSolidBrush(color);
    lstrcpynA(dlg->back_text, color_item.c_str(), sizeof dlg->back_text);
  }
  // Without the video library the bitmap item is passed over with no error. If loading fails, a
  // colour given beside it is enough to go on. When the bitmap loads, its name replaces the
  // colour's text in back_text.
  if (have_bitmap && VideoLibraryReady(bds)) {
    dlg->back_bitmap = LoadDialogBitmap(bds, bitmap_item);
    if (dlg->back_bitmap)
      lstrcpynA(dlg->back_text, bitmap_item.c_str(), sizeof dlg->back_text);
    else if (!have_color)
      return DialogReportError(bds, kMsgDialogUnableLoadDialogBackgroundImage, "Background", value.c_str()), 0;
  }
  return 1;
}

int ReadSize(BDS *bds, const char *suffix, const char *label, int *out) {
  int v = GetDialogVarNumber(bds, suffix);
  if (v < 0) {
    // A missing variable is reported by its full name, since there is no value to show; a negative
    // one is reported with its value.
    if (v == kMissingNumber) {
      DialogReportError(bds, kMsgDialogXYWidthHeightVariables, (std::string(bds->lib.dialog_name) + label).c_str(),
                        nullptr);
    } else {
      DialogReportError(bds, kMsgDialogXYWidthHeightVariables, label, std::to_string(v).c_str());
    }
    return 0;
  }
  *out = v;
  return 1;
}

// Without the variable the minimum is the dialog's full size and *given stays as it was. Both
// calls share one flag, so either variable alone makes the dialog resizable.
int ReadMinimum(BDS *bds, const char *suffix, const char *label, int size, bool horizontal, int *out,
                bool *given) {
  std::string text;
  if (!GetDialogVarText(bds, suffix, &text)) {
    *out = size;
    return 1;
  }
  int v = StrToInt(text.c_str());
  int px = horizontal ? DialogUnitsToPixelsX(v) : DialogUnitsToPixelsY(v);
  if (px > size || v < 0) return DialogReportError(bds, kMsgDialogMinimumSizeGreaterThanDialog, label, text.c_str()), 0;
  *out = px;
  *given = true;
  return 1;
}

int ReadDialogVarsInto(BDS *bds, DialogInstance *dlg) {
  int x = GetDialogVarNumber(bds, "x"), y = GetDialogVarNumber(bds, "y");
  // A missing variable and an explicit -1 both fall back to the settings. If those hold -1 as
  // well, it is kept unconverted, since scaling would lose the marker.
  if (x == kMissingNumber) x = -1;
  if (y == kMissingNumber) y = -1;
  if (x == -1) x = bds->settings.dialog_pos_x;
  if (y == -1) y = bds->settings.dialog_pos_y;
  dlg->x = x == -1 ? -1 : DialogUnitsToPixelsX(x);
  dlg->y = y == -1 ? -1 : DialogUnitsToPixelsY(y);
  int width, height;
  // The sizes must be known before the minimums further down, which are checked against them in
  // pixels.
  if (!ReadSize(bds, "width", "Width", &width) || !ReadSize(bds, "height", "Height", &height)) return 0;
  dlg->width = DialogUnitsToPixelsX(width);
  dlg->height = DialogUnitsToPixelsY(height);
  int count = GetDialogVarNumber(bds, "NumControls");
  if (count == kMissingNumber)
    return DialogReportError(bds, kMsgDialogDialogControlCountMissing, "NumControls", "<NOT FOUND>"), 0;
  // A larger count is cut to the limit without an error, so definitions beyond it are not read.
  if (count >= kMaxDialogControls) count = kMaxDialogControls;
  if (count < 0) return DialogReportError(bds, kMsgArrDimensionUnableAllocateLockMemory, nullptr, nullptr), 0;
  dlg->control_count = count;
  // Control indexes run from 0 to count - 1, so this value matches no control. ReadControlDefs
  // sets both again from the number it has read.
  dlg->ok_button = dlg->cancel_button = count;
  std::wstring caption;
  // The limit includes the terminator, so up to 254 characters of the caption are kept.
  if (GetDialogVarTextW(bds, "Caption", &caption)) lstrcpynW(dlg->caption, caption.c_str(), 255);
  std::string text;
  if (GetDialogVarText(bds, "Procedure", &text)) lstrcpynA(dlg->procedure, text.c_str(), 31);
  if (GetDialogVarText(bds, "Font", &text)) {
    text = Limited(text, kDialogTextMax);
    // An empty Font is taken as not given, whereas an empty TextColor below does not parse and is
    // reported.
    if (!text.empty() && !IsDefault(text) && !FontFromDescription(text, &dlg->font))
      return DialogReportError(bds, kMsgDialogBadFontDescriptionAssignedDialog, "Font", text.c_str()), 0;
  }
  if (GetDialogVarText(bds, "TextColor", &text)) {
    text = Limited(text, kDialogTextMax);
    if (!IsDefault(text) && !ParseColorDescription(text, &dlg->text_color))
      return DialogReportError(bds, kMsgDialogBadColorDescriptionAssignedDialog, "TextColor", text.c_str()), 0;
  }
  if (GetDialogVarText(bds, "Background", &text) && !ReadBackground(bds, dlg, Limited(text, kDialogTextMax)))
    return 0;
  bool given = false;
  if (!ReadMinimum(bds, "minwidth", "MinWidth", dlg->width, true, &dlg->min_width, &given) ||
      !ReadMinimum(bds, "minheight", "MinHeight", dlg->height, false, &dlg->min_height, &given))
    return 0;
  dlg->resizable = given;
  return 1;
}

// The order is the field order of a 6.2 definition. The values index kFieldRows, and the first
// four also index kDefaultControlGeometry, so a change here must be matched in both tables.
enum Field { F_X, F_Y, F_W, F_H, F_TYPE, F_NAME, F_VAR, F_TEXT, F_VALUE, F_TAB, F_STYLE, F_FONT, F_COLOR, F_BACK };

// One field of a control definition being read.
struct FieldRead {
  BDS *bds;
  DialogInstance *dlg;
  DialogControl *c;
  int n;                   // the definition's number
  const std::string &def;  // the whole definition, for the reports
  // Refers to ReadOneControl's buffer, which the next field overwrites, so a reader must copy what
  // it keeps.
  const std::string &f;    // the field
  bool deflt;              // the field says "DEFAULT"
  int kind;
  // Shared by all fields of one definition: 0 until the type is read, then the type's mask, from
  // which ReadOneControl clears the bits as they are served.
  uint32_t *required;      // the definition fields the type still needs
  int *menu_items;
};

int Fail(const FieldRead &r, int message) { return ControlFail(r.bds, message, r.n, r.def); }

// A field the type does not take: one too many when nothing more is
// needed, else it must be "DEFAULT".
int NotTaken(const FieldRead &r, int unsupported) {
  // Once every needed field has come, even "DEFAULT" is one too many.
  if (!*r.required) return Fail(r, kMsgDialogTooManyItemsDefinitionVariable);
  if (!r.deflt) return Fail(r, unsupported);
  return 1;
}

int ReadGeometry(const FieldRead &r) {
  if (r.f.empty()) return Fail(r, kMsgDialogXYWidthHeightControl);
  // The table's default is in dialog units like a written number, so both go through the same
  // conversion.
  int v = r.deflt ? kDefaultControlGeometry[r.kind] : StrToInt(r.f.c_str());
  if (r.kind == F_X) r.c->x = DialogUnitsToPixelsX(v);
  if (r.kind == F_Y) r.c->y = DialogUnitsToPixelsY(v);
  if (r.kind == F_W) r.c->width = DialogUnitsToPixelsX(v);
  if (r.kind == F_H) r.c->height = DialogUnitsToPixelsY(v);
  return 1;
}
int ReadType(const FieldRead &r) {
  DialogInstance *dlg = r.dlg;
  DialogControl *c = r.c;
  int type = ControlTypeFromKeyword(r.f, dlg->version);
  if (!type) return Fail(r, kMsgDialogBadControlTypeDefinitionVariable);
  if (type == CT_FILELISTBOX) {
    // The flags for the single FILELISTBOX and the single MENUBAR live in the instance, so they
    // hold across definitions.
    if (dlg->have_file_list) return Fail(r, kMsgDialogFoundSecondFILELISTBOXControlYou);
    dlg->have_file_list = true;
  }
  if (type == CT_MENUBAR) {
    if (dlg->have_menu_bar) return Fail(r, kMsgDialogFoundSecondMENUBARYouCan);
    dlg->have_menu_bar = true;
    // The lowest possible tab order puts the bar first in the control array, and menu items follow
    // in definition order: the third one gets INT32_MIN + 3.
    c->tab_order = INT32_MIN;
    // One row to begin with; MenuItemControlCreate adds one for each new-column item on the bar.
    dlg->menu_bar_rows = 1;
  }
  if (type == CT_MENUITEM) c->tab_order = INT32_MIN + 1 + (*r.menu_items)++;
  c->type = type;
  *r.required = kControlClassTable[type].attr_mask;
  return 1;
}
int ReadName(const FieldRead &r) {
  // "DEFAULT" names the control after its number, the same name a 6.1 control gets in
  // ReadOneControl.
  std::string name = r.deflt ? std::to_string(r.n) : r.f;
  if (name.empty()) return Fail(r, kMsgDialogControlNameMissing);
  if (name.size() > 30) return Fail(r, kMsgDialogControlNameLong);
  lstrcpynA(r.c->name, name.c_str(), sizeof r.c->name);
  // Name lookups test the hash before the text, so it must be renewed whenever the name changes.
  r.c->name_hash = NameHashNoCase(r.c->name);
  return 1;
}
// The field has three uses, chosen by what the type needs: a variable's name, free text, or a menu
// item's parent. The table leads here only while one of those three bits is set, so the last
// branch can take ATTR_PARENT for granted.
int ReadVariable(const FieldRead &r) {
  DialogControl *c = r.c;
  uint32_t required = *r.required;
  if (required & ATTR_VARIABLE) {
    if (r.f.empty()) return Fail(r, kMsgDialogUnsupportedVariableNameAttributeDefinition);
    lstrcpynA(c->variable, r.f.c_str(), 31);
  } else if (required & ATTR_FREE_TEXT) {
    if (!r.deflt) {
      free(c->text_ansi);
      c->text_ansi = _strdup(r.f.c_str());
      if (!c->text_ansi) return Fail(r, kMsgMemoryAllocationFailureOutMemoryStrings);
    }
  } else if (!r.deflt) {  // ATTR_PARENT
    if (lstrcmpiA(r.f.c_str(), c->name) == 0) return Fail(r, kMsgDialogInvalidMenuParentSpecified);
    // Only the parent's name is stored. It is looked up when the menus are made, so the parent may
    // be defined later than the item.
    lstrcpynA(c->variable, r.f.c_str(), 31);
    c->parent_hash = NameHashNoCase(c->variable);
  }
  return 1;
}
int ReadText(const FieldRead &r) {
  if (r.deflt) return 1;
  DialogControl *c = r.c;
  std::string text = Limited(r.f, kControlTextMax);
  if (*r.required & ATTR_ANSI_TEXT) {
    c->text_ansi = _strdup(text.c_str());
    if (!c->text_ansi) return Fail(r, kMsgMemoryAllocationFailureOutMemoryStrings);
  } else {
    c->text = DupControlText(r.bds, text.c_str(), &c->text_capacity);
    if (!c->text) return Fail(r, kMsgMemoryAllocationFailureOutMemoryStrings);
  }
  return 1;
}
int ReadValue(const FieldRead &r) {
  // "DEFAULT" is not a number, so a type that needs this field must be given one. Zero is accepted
  // for the two button types alone.
  if (!IsIntString(r.f.c_str())) return Fail(r, kMsgDialogBadMissingValueAttributeDefinition);
  r.c->value = StrToInt(r.f.c_str());
  if (r.c->value == 0 && r.c->type != CT_PUSHBUTTON && r.c->type != CT_PICTUREBUTTON)
    return Fail(r, kMsgDialogBadMissingValueRadioCheckbox);
  return 1;
}
int ReadTabOrder(const FieldRead &r) {
  if (r.deflt) return 1;
  if (!IsIntString(r.f.c_str())) return Fail(r, kMsgDialogBadMissingTabOrderAttribute);
  // For a menu item the number is its sort key within its menu, used by MenuInsertPosition, and
  // the tab order set by ReadType stays untouched.
  if (r.c->type == CT_MENUITEM)
    r.c->value = StrToInt(r.f.c_str());
  else
    r.c->tab_order = StrToInt(r.f.c_str());
  return 1;
}
int ReadStyle(const FieldRead &r) {
  if (r.deflt) return 1;
  if (!IsIntString(r.f.c_str())) return Fail(r, kMsgDialogBadMissingStyleAttributeDefinition);
  r.c->style = uint32_t(StrToInt(r.f.c_str()));
  return 1;
}
int ReadFont(const FieldRead &r) {
  // The dialog's font is borrowed here and own_font is not set; only a font created for this
  // control is marked as its own.
  if (r.deflt) return r.c->font = r.dlg->font, 1;
  if (!FontFromDescription(r.f, &r.c->font)) return Fail(r, kMsgDialogBadFontAttributeDefinitionVariable);
  r.c->own_font = true;
  return 1;
}
int ReadTextColor(const FieldRead &r) {
  if (r.deflt) return r.c->text_color = r.dlg->text_color, 1;
  if (!ParseColorDescription(r.f, &r.c->text_color)) return Fail(r, kMsgDialogBadTextColorAttributeDefinition);
  return 1;
}
int ReadBack(const FieldRead &r) {
  DialogControl *c = r.c;
  if (*r.required & ATTR_BACK_COLOR) {
    // Leaves the colour and brush the control started with.
    if (r.deflt) return 1;
    if (!ParseColorDescription(r.f, &c->back_color)) return Fail(r, kMsgDialogBadBackgroundColorAttributeDefinition);
    c->back_brush = CreateSolidBrush(c->back_color);
    c->own_brush = true;
    return 1;
  }
  // ATTR_BITMAP: a picture file; "DEFAULT" counts as a field not taken.
  if (r.deflt) return NotTaken(r, kMsgDialogUnsupportedBackgroundColorAttributeDefinition);
  // A picture that cannot be loaded is not an error here; picture_file is simply not set.
  c->bitmap = LoadDialogBitmap(r.bds, r.f);
  if (c->bitmap) c->picture_file = _strdup(r.f.c_str());
  return 1;
}

// How a field the type does not take is answered: as one too many (when
// nothing more is needed), else it must be "DEFAULT"; or it must be
// "DEFAULT" in any case.
enum NotTakenRule { kCountsAsExtra, kMustBeDefault };

// A definition field, by its kind: the definition fields of the type that
// it serves (none: every type reads it), its reader, and the report of a
// field the type does not take. A field it serves leaves the type's needs.
struct FieldRow {
  // Several bits may share a row, and reading the field clears all of them at once.
  uint32_t serves;
  int (*read)(const FieldRead &);
  NotTakenRule rule;
  int unsupported;
};

// Indexed directly by Field, so the rows must stand in the same order. The variable and text
// fields must be "DEFAULT" for a type with no use for them, and are accepted as such even when
// nothing more is needed.
const FieldRow kFieldRows[] = {
    /* F_X */ {0, ReadGeometry, kCountsAsExtra, 0},
    /* F_Y */ {0, ReadGeometry, kCountsAsExtra, 0},
    /* F_W */ {0, ReadGeometry, kCountsAsExtra, 0},
    /* F_H */ {0, ReadGeometry, kCountsAsExtra, 0},
    /* F_TYPE */ {0, ReadType, kCountsAsExtra, 0},
    /* F_NAME */ {0, ReadName, kCountsAsExtra, 0},
    /* F_VAR */
    {ATTR_VARIABLE | ATTR_FREE_TEXT | ATTR_PARENT, ReadVariable, kMustBeDefault,
     kMsgDialogBadVariableAttributeFoundDefinition},
    /* F_TEXT */
    {ATTR_TEXT | ATTR_ITEMS | ATTR_ANSI_TEXT, ReadText, kMustBeDefault,
     kMsgDialogUnsupportedTextAttributeDefinitionVariable},
    /* F_VALUE */ {ATTR_VALUE, ReadValue, kCountsAsExtra, kMsgDialogUnsupportedValueAttributeDefinitionVariable},
    /* F_TAB */
    {ATTR_TAB_ORDER | ATTR_TAB_VALUE, ReadTabOrder, kCountsAsExtra, kMsgDialogUnsupportedValueAttributeDefinitionVariable},
    /* F_STYLE */ {ATTR_STYLE, ReadStyle, kCountsAsExtra, kMsgDialogUnsupportedValueAttributeDefinitionVariable},
    /* F_FONT */ {ATTR_FONT, ReadFont, kCountsAsExtra, kMsgDialogUnsupportedFontAttributeDefinitionVariable},
    /* F_COLOR */ {ATTR_TEXT_COLOR, ReadTextColor, kCountsAsExtra, kMsgDialogUnsupportedTextColorAttributeDefinition},
    /* F_BACK */
    {ATTR_BACK_COLOR | ATTR_BITMAP, ReadBack, kCountsAsExtra, kMsgDialogUnsupportedBackgroundColorAttributeDefinition},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof kFieldRows / sizeof kFieldRows[0] == F_BACK + 1, "a row for every field");

// Reads one definition into c: 1, or 0 with the error reported.
int ReadOneControl(BDS *bds, DialogInstance *dlg, DialogControl *c, int n, const std::string &def,
                   int *menu_items) {
  const bool v62 = dlg->version >= 62;
  uint32_t required = 0;
  int fields = 0;
  size_t position = 0;
  std::string f;
  for (;;) {
    int kind = fields;
    // A 6.1 definition has no name field, so from the sixth field on the kind runs one ahead: that
    // field has index 5 and is read as F_VAR, which is 6.
    if (!v62 && kind >= F_NAME) ++kind;
    bool text_field = kind == F_TEXT;
    // The fifth field has set c->type by the time the text field needs it for the TAB rule.
    if (!NextControlField(text_field && c->type == CT_ITEMBOX, text_field, def, &f, &position)) break;
    ++fields;
    // Guards the table index below: the fifteenth field in 6.2, or the fourteenth in 6.1, has no
    // row.
    if (kind > F_BACK) return ControlFail(bds, kMsgDialogTooManyItemsDefinitionVariable, n, def);
    const FieldRow &row = kFieldRows[kind];
    FieldRead read{bds, dlg, c, n, def, f, IsDefault(f), kind, &required, menu_items};
    int ok;
    // Rows that serve nothing are read for every type, the others only while the type still needs
    // one of their bits.
    if (!row.serves || (required & row.serves))
      ok = row.read(read);
    else if (row.rule == kMustBeDefault)
      ok = read.deflt ? 1 : Fail(read, row.unsupported);
    else
      ok = NotTaken(read, row.unsupported);
    if (!ok) return 0;
    // For a type that needs only ATTR_TEXT, the text field clears the last bit here, and a value
    // field after it is then reported as one too many.
    required &= ~row.serves;
  }
  // The type is the fifth field, and before it nothing is known of the control's needs. A bit left
  // in required is a field the type wanted and did not get.
  if (fields < 5 || required) return ControlFail(bds, kMsgDialogTooFewItemsControlS, n, def);
  // A 6.2 definition may end right after the type when nothing more is needed; the control is then
  // named by its number, as in 6.1.
  if (!v62 || !c->name[0]) {
    snprintf(c->name, sizeof c->name, "%d", n);
    c->name_hash = NameHashNoCase(c->name);
  }
  return 1;
}

}  // namespace

int ReadDialogVars(BDS *bds, uint32_t version, DialogInstance **out) {
  *out = nullptr;
  DialogInstance *dlg = NewDialogInstance(bds, version);
  if (!dlg) return DialogReportError(bds, kMsgArrDimensionUnableAllocateLockMemory, nullptr, nullptr), 0;
  if (!ReadDialogVarsInto(bds, dlg)) {
    FreeDialogInstance(bds, nullptr, &dlg);
    return 0;
  }
  *out = dlg;
  return 1;
}

int ReadControlDefs(BDS *bds, DialogInstance *dlg) {
  int count = dlg->control_count;
  // From here on control_count is the number of controls stored, not the number announced, so the
  // instance stays consistent when reading stops halfway.
  dlg->control_count = 0;
  // The extra slot gives even a dialog without controls a real array.
  dlg->controls = static_cast<DialogControl **>(calloc(size_t(count + 1), sizeof(DialogControl *)));
  dlg->group_boxes = static_cast<DialogControl **>(calloc(size_t(count + 1), sizeof(DialogControl *)));
  if (!dlg->controls || !dlg->group_boxes)
    return DialogReportError(bds, kMsgArrDimensionUnableAllocateLockMemory, nullptr, nullptr), 0;
  int menu_items = 0;
  for (int n = 1; n <= count; ++n) {
    DialogControl *c = NewDialogControl(dlg, n);
    if (!c) return DialogReportError(bds, kMsgArrDimensionUnableAllocateLockMemory, nullptr, nullptr), 0;
    char suffix[8];
    snprintf(suffix, sizeof suffix, "%3.3d", n);
    std::string def;
    if (!GetDialogVarText(bds, suffix, &def)) {
      // The control is in no array yet, so it is freed here; those already inserted stay with the
      // instance.
      FreeDialogControl(c);
      return ControlFail(bds, kMsgDialogControlDefinitionVariableMissing, n, "<NOT FOUND>");
    }
    // Cut before splitting, so the limit covers the whole definition and not a single field.
    def = Limited(def, kControlTextMax);
    if (!ReadOneControl(bds, dlg, c, n, def, &menu_items)) {
      FreeDialogControl(c);
      return 0;
    }
    InsertByTabOrder(c, dlg->control_count, dlg->controls);
    ++dlg->control_count;
    // The group box array holds a second pointer to the same record, not a copy.
    if (c->type == CT_GROUPBOX) InsertByTabOrder(c, dlg->group_box_count++, dlg->group_boxes);
  }
  dlg->menu_item_count = menu_items;
  dlg->ok_button = dlg->cancel_button = dlg->control_count;
  return 1;
}
