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

constexpr int kControlTextMax = 2049;
constexpr int kDialogTextMax = 255;

bool IsDefault(const std::string &field) { return lstrcmpiA(field.c_str(), "DEFAULT") == 0; }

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
  snprintf(name, sizeof name, "%3.3d", n);
  DialogReportError(bds, number, name, value.c_str());
  return 0;
}

}  // namespace

int DialogFormatVersion(const std::string &word) {
  std::string packed;
  for (char ch : word)
    if (ch != ' ') packed += ch;
  if (lstrcmpiA(packed.c_str(), "KAVRONIX,6.2") == 0) return kDialogFormat62;
  if (lstrcmpiA(packed.c_str(), "KAVRONIX,6.1") == 0) return kDialogFormat61;
  return 0;
}

bool NextControlField(bool keep_tabs, bool text_field, const std::string &source, std::string *out,
                      size_t *position) {
  out->clear();
  size_t p = *position;
  if (p >= source.size()) return false;
  while (p < source.size() && (source[p] == ' ' || source[p] == '\t')) ++p;
  bool quoted = false;
  for (; p < source.size(); ++p) {
    char ch = source[p];
    if (ch == '"') {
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
    if (ch == '\t' && !(quoted && keep_tabs)) continue;
    *out += ch;
  }
  *position = p;
  while (out->size() > 1 && out->back() == ' ') out->pop_back();
  return true;
}

int ControlTypeFromKeyword(const std::string &keyword, uint32_t version) {
  if (lstrcmpiA(keyword.c_str(), "CALENDER") == 0) return CT_CALENDAR;
  for (int t = 1; t < CT_COUNT; ++t) {
    if (lstrcmpiA(keyword.c_str(), kControlClassTable[t].keyword) != 0) continue;
    if (version < 62 && (t == CT_MENUBAR || t == CT_MENUITEM || t == CT_REPORTVIEW)) return 0;
    return t;
  }
  return 0;
}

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
  lf.lfHeight = -(DialogUnitsToPixelsY(size < 0 ? -size : size) / 1024);
  if (style > 10000) lf.lfStrikeOut = TRUE, style -= 10000;
  if (style > 1000) lf.lfUnderline = TRUE, style -= 1000;
  if (style > 100) lf.lfItalic = TRUE, style -= 100;
  lf.lfWeight = style * 10;
  lf.lfPitchAndFamily = BYTE(pitch & 0xff);
  lf.lfCharSet = BYTE((pitch >> 8) & 0xff);
  lstrcpynA(lf.lfFaceName, parts[0].c_str(), 32);
  *font = CreateFontIndirectA(&lf);
  return *font != nullptr;
}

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

HBITMAP LoadDialogBitmap(BDS *bds, const std::string &file) {
  if (!VideoLibraryReady(bds) || file.empty()) return nullptr;
  size_t cut = file.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
  if (name.empty()) return nullptr;
  char found[MAX_PATH];
  char *part = nullptr;
  char current[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, current);
  DWORD n = SearchPathA(current, name.c_str(), nullptr, MAX_PATH, found, &part);
  if ((n == 0 || n >= MAX_PATH) && cut != std::string::npos) {
    char full[MAX_PATH];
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
  if (x == kMissingNumber) x = -1;
  if (y == kMissingNumber) y = -1;
  if (x == -1) x = bds->settings.dialog_pos_x;
  if (y == -1) y = bds->settings.dialog_pos_y;
  dlg->x = x == -1 ? -1 : DialogUnitsToPixelsX(x);
  dlg->y = y == -1 ? -1 : DialogUnitsToPixelsY(y);
  int width, height;
  if (!ReadSize(bds, "width", "Width", &width) || !ReadSize(bds, "height", "Height", &height)) return 0;
  dlg->width = DialogUnitsToPixelsX(width);
  dlg->height = DialogUnitsToPixelsY(height);
  int count = GetDialogVarNumber(bds, "NumControls");
  if (count == kMissingNumber)
    return DialogReportError(bds, kMsgDialogDialogControlCountMissing, "NumControls", "<NOT FOUND>"), 0;
  if (count >= kMaxDialogControls) count = kMaxDialogControls;
  if (count < 0) return DialogReportError(bds, kMsgArrDimensionUnableAllocateLockMemory, nullptr, nullptr), 0;
  dlg->control_count = count;
  dlg->ok_button = dlg->cancel_button = count;
  std::wstring caption;
  if (GetDialogVarTextW(bds, "Caption", &caption)) lstrcpynW(dlg->caption, caption.c_str(), 255);
  std::string text;
  if (GetDialogVarText(bds, "Procedure", &text)) lstrcpynA(dlg->procedure, text.c_str(), 31);
  if (GetDialogVarText(bds, "Font", &text)) {
    text = Limited(text, kDialogTextMax);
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

enum Field { F_X, F_Y, F_W, F_H, F_TYPE, F_NAME, F_VAR, F_TEXT, F_VALUE, F_TAB, F_STYLE, F_FONT, F_COLOR, F_BACK };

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
    if (!v62 && kind >= F_NAME) ++kind;
    bool text_field = kind == F_TEXT;
    if (!NextControlField(text_field && c->type == CT_ITEMBOX, text_field, def, &f, &position)) break;
    ++fields;
    if (kind > F_BACK) return ControlFail(bds, kMsgDialogTooManyItemsDefinitionVariable, n, def);
    const bool deflt = IsDefault(f);
    // A field the type does not take: one too many when nothing more is
    // needed, else it must be "DEFAULT".
    auto FieldNotTaken = [&](int unsupported) {
      if (!required) return ControlFail(bds, kMsgDialogTooManyItemsDefinitionVariable, n, def);
      if (!deflt) return ControlFail(bds, unsupported, n, def);
      return 1;
    };
    switch (kind) {
      case F_X: case F_Y: case F_W: case F_H: {
        if (f.empty()) return ControlFail(bds, kMsgDialogXYWidthHeightControl, n, def);
        int v = deflt ? kDefaultControlGeometry[kind] : StrToInt(f.c_str());
        if (kind == F_X) c->x = DialogUnitsToPixelsX(v);
        if (kind == F_Y) c->y = DialogUnitsToPixelsY(v);
        if (kind == F_W) c->width = DialogUnitsToPixelsX(v);
        if (kind == F_H) c->height = DialogUnitsToPixelsY(v);
        break;
      }
      case F_TYPE: {
        int type = ControlTypeFromKeyword(f, dlg->version);
        if (!type) return ControlFail(bds, kMsgDialogBadControlTypeDefinitionVariable, n, def);
        if (type == CT_FILELISTBOX) {
          if (dlg->have_file_list) return ControlFail(bds, kMsgDialogFoundSecondFILELISTBOXControlYou, n, def);
          dlg->have_file_list = true;
        }
        if (type == CT_MENUBAR) {
          if (dlg->have_menu_bar) return ControlFail(bds, kMsgDialogFoundSecondMENUBARYouCan, n, def);
          dlg->have_menu_bar = true;
          c->tab_order = INT32_MIN;
          dlg->menu_bar_rows = 1;
        }
        if (type == CT_MENUITEM) c->tab_order = INT32_MIN + 1 + (*menu_items)++;
        c->type = type;
        required = kControlClassTable[type].attr_mask;
        break;
      }
      case F_NAME: {
        std::string name = deflt ? std::to_string(n) : f;
        if (name.empty()) return ControlFail(bds, kMsgDialogControlNameMissing, n, def);
        if (name.size() > 30) return ControlFail(bds, kMsgDialogControlNameLong, n, def);
        lstrcpynA(c->name, name.c_str(), sizeof c->name);
        c->name_hash = NameHashNoCase(c->name);
        break;
      }
      case F_VAR:
        if (required & ATTR_VARIABLE) {
          if (f.empty()) return ControlFail(bds, kMsgDialogUnsupportedVariableNameAttributeDefinition, n, def);
          lstrcpynA(c->variable, f.c_str(), 31);
        } else if (required & ATTR_FREE_TEXT) {
          if (!deflt) {
            free(c->text_ansi);
            c->text_ansi = _strdup(f.c_str());
            if (!c->text_ansi) return ControlFail(bds, kMsgMemoryAllocationFailureOutMemoryStrings, n, def);
          }
        } else if (required & ATTR_PARENT) {
          if (!deflt) {
            if (lstrcmpiA(f.c_str(), c->name) == 0)
              return ControlFail(bds, kMsgDialogInvalidMenuParentSpecified, n, def);
            lstrcpynA(c->variable, f.c_str(), 31);
            c->parent_hash = NameHashNoCase(c->variable);
          }
        } else if (!deflt) {
          return ControlFail(bds, kMsgDialogBadVariableAttributeFoundDefinition, n, def);
        }
        required &= ~uint32_t(ATTR_VARIABLE | ATTR_FREE_TEXT | ATTR_PARENT);
        break;
      case F_TEXT:
        if (required & (ATTR_TEXT | ATTR_ITEMS | ATTR_ANSI_TEXT)) {
          if (!deflt) {
            std::string text = Limited(f, kControlTextMax);
            if (required & ATTR_ANSI_TEXT) {
              c->text_ansi = _strdup(text.c_str());
              if (!c->text_ansi) return ControlFail(bds, kMsgMemoryAllocationFailureOutMemoryStrings, n, def);
            } else {
              c->text = DupControlText(bds, text.c_str(), &c->text_capacity);
              if (!c->text) return ControlFail(bds, kMsgMemoryAllocationFailureOutMemoryStrings, n, def);
            }
          }
        } else if (!deflt) {
          return ControlFail(bds, kMsgDialogUnsupportedTextAttributeDefinitionVariable, n, def);
        }
        required &= ~uint32_t(ATTR_TEXT | ATTR_ITEMS | ATTR_ANSI_TEXT);
        break;
      case F_VALUE:
        if (required & ATTR_VALUE) {
          if (!IsIntString(f.c_str())) return ControlFail(bds, kMsgDialogBadMissingValueAttributeDefinition, n, def);
          c->value = StrToInt(f.c_str());
          if (c->value == 0 && c->type != CT_PUSHBUTTON && c->type != CT_PICTUREBUTTON)
            return ControlFail(bds, kMsgDialogBadMissingValueRadioCheckbox, n, def);
        } else if (!FieldNotTaken(kMsgDialogUnsupportedValueAttributeDefinitionVariable)) {
          return 0;
        }
        required &= ~uint32_t(ATTR_VALUE);
        break;
      case F_TAB:
        if (required & (ATTR_TAB_ORDER | ATTR_TAB_VALUE)) {
          if (!deflt) {
            if (!IsIntString(f.c_str())) return ControlFail(bds, kMsgDialogBadMissingTabOrderAttribute, n, def);
            if (c->type == CT_MENUITEM)
              c->value = StrToInt(f.c_str());
            else
              c->tab_order = StrToInt(f.c_str());
          }
        } else if (!FieldNotTaken(kMsgDialogUnsupportedValueAttributeDefinitionVariable)) {
          return 0;
        }
        required &= ~uint32_t(ATTR_TAB_ORDER | ATTR_TAB_VALUE);
        break;
      case F_STYLE:
        if (required & ATTR_STYLE) {
          if (!deflt) {
            if (!IsIntString(f.c_str())) return ControlFail(bds, kMsgDialogBadMissingStyleAttributeDefinition, n, def);
            c->style = uint32_t(StrToInt(f.c_str()));
          }
        } else if (!FieldNotTaken(kMsgDialogUnsupportedValueAttributeDefinitionVariable)) {
          return 0;
        }
        required &= ~uint32_t(ATTR_STYLE);
        break;
      case F_FONT:
        if (required & ATTR_FONT) {
          if (deflt) {
            c->font = dlg->font;
          } else {
            if (!FontFromDescription(f, &c->font)) return ControlFail(bds, kMsgDialogBadFontAttributeDefinitionVariable, n, def);
            c->own_font = true;
          }
        } else if (!FieldNotTaken(kMsgDialogUnsupportedFontAttributeDefinitionVariable)) {
          return 0;
        }
        required &= ~uint32_t(ATTR_FONT);
        break;
      case F_COLOR:
        if (required & ATTR_TEXT_COLOR) {
          if (deflt)
            c->text_color = dlg->text_color;
          else if (!ParseColorDescription(f, &c->text_color))
            return ControlFail(bds, kMsgDialogBadTextColorAttributeDefinition, n, def);
        } else if (!FieldNotTaken(kMsgDialogUnsupportedTextColorAttributeDefinition)) {
          return 0;
        }
        required &= ~uint32_t(ATTR_TEXT_COLOR);
        break;
      case F_BACK:
        if (required & ATTR_BACK_COLOR) {
          if (!deflt) {
            if (!ParseColorDescription(f, &c->back_color))
              return ControlFail(bds, kMsgDialogBadBackgroundColorAttributeDefinition, n, def);
            c->back_brush = CreateSolidBrush(c->back_color);
            c->own_brush = true;
          }
        } else if ((required & ATTR_BITMAP) && !deflt) {
          c->bitmap = LoadDialogBitmap(bds, f);
          if (c->bitmap) c->picture_file = _strdup(f.c_str());
        } else if (!FieldNotTaken(kMsgDialogUnsupportedBackgroundColorAttributeDefinition)) {
          return 0;
        }
        required &= ~uint32_t(ATTR_BACK_COLOR | ATTR_BITMAP);
        break;
    }
  }
  if (fields < 5 || required) return ControlFail(bds, kMsgDialogTooFewItemsControlS, n, def);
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
  dlg->control_count = 0;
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
      FreeDialogControl(c);
      return ControlFail(bds, kMsgDialogControlDefinitionVariableMissing, n, "<NOT FOUND>");
    }
    def = Limited(def, kControlTextMax);
    if (!ReadOneControl(bds, dlg, c, n, def, &menu_items)) {
      FreeDialogControl(c);
      return 0;
    }
    InsertByTabOrder(c, dlg->control_count, dlg->controls);
    ++dlg->control_count;
    if (c->type == CT_GROUPBOX) InsertByTabOrder(c, dlg->group_box_count++, dlg->group_boxes);
  }
  dlg->menu_item_count = menu_items;
  dlg->ok_button = dlg->cancel_button = dlg->control_count;
  return 1;
}
