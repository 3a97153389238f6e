// The menus of a Dialog() window.
#include "ui/dialog_menus.h"
#include <cstring>
#include "engine/errors/message_ids.h"
#include "lib/files/hotkey_text.h"
#include "ui/dialog_services.h"

namespace {

// Builds and maintains a dialog window's menus: the menu bar, submenus, the popups of controls and
// the dialog's own context menu. Creating an item finds its parent by name and first creates the
// missing menus above it, so parents need not come first. An item's menu field records the menu it
// belongs to and marks it as created, while popup_menu holds the menu of its children. Command ids
// are control indexes plus a base, shared with the accelerator entries, so the control array must
// keep its order once menus exist. Accelerators gathered from captions take effect through
// BuildDialogAccelerators.
int Command(int index) { return index + kMenuCommandBase; }

int Fail(BDS *bds, int number, const char *name) {
  DialogReportError(bds, number, nullptr, name);
  return 0;
}

std::wstring KeyDisplayName(UINT vk) {
  // GetKeyNameText expects the scan code from bit 16 up, as in a key message's lParam. The name
  // depends on the keyboard layout and may be empty, which ParseMenuAccelerator checks.
  LONG scan = LONG(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  scan |= 1 << 25;  // left and right keys alike
  wchar_t name[64] = L"";
  GetKeyNameTextW(scan, name, 64);
  return name;
}

// Items are sorted by the key in their item data, and equal keys keep their order of insertion:
// with 10, 20, 20 in the menu, key 15 goes to position 1 and another 20 to position 3.
int MenuInsertPosition(HMENU menu, int32_t key) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_DATA;
    if (GetMenuItemInfoW(menu, UINT(i), TRUE, &info) && int32_t(info.dwItemData) > key) return i;
  }
  return count < 0 ? 0 : count;
}

BOOL ApplyMenuItemState(HMENU menu, int position, const DialogControl *c) {
  // RemoveMenu takes the item out but leaves its submenu alive, so InsertItem can attach it again
  // when the item is shown.
  if (c->style & CS_INVISIBLE) return RemoveMenu(menu, UINT(position), MF_BYPOSITION);
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_DATA;
  // The current type is read first so that bits not handled here are written back unchanged; the
  // state is rebuilt from zero.
  GetMenuItemInfoW(menu, UINT(position), TRUE, &info);
  info.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_DATA;
  info.fState = 0;
  if (c->style & (CS_MENU_CHECKED | CS_MENU_RADIO)) info.fState |= MFS_CHECKED;
  if (c->style & CS_DISABLED) info.fState |= MFS_DISABLED | MFS_GRAYED;
  info.fType &= ~UINT(MFT_MENUBARBREAK | MFT_RADIOCHECK | MFT_SEPARATOR);
  if (c->style & CS_MENU_NEW_COLUMN) info.fType |= MFT_MENUBARBREAK;
  if (c->style & CS_MENU_RADIO) info.fType |= MFT_RADIOCHECK;
  if (c->style & CS_MENU_SEPARATOR) info.fType |= MFT_SEPARATOR;
  info.dwItemData = ULONG_PTR(c->value);
  return SetMenuItemInfoW(menu, UINT(position), TRUE, &info);
}

int FindControlByName(const DialogInstance *dlg, const char *name) {
  uint32_t hash = NameHashNoCase(name);
  for (int i = 0; i < dlg->control_count; ++i)
    if (dlg->controls[i]->name_hash == hash && lstrcmpiA(dlg->controls[i]->name, name) == 0) return i;
  return -1;
}

int MenuPosition(HMENU menu, int command) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i)
    if (int(GetMenuItemID(menu, i)) == command) return i;
  // Items with a submenu answer -1 to GetMenuItemID: look at their ids.
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_ID;
    if (GetMenuItemInfoW(menu, UINT(i), TRUE, &info) && int(info.wID) == command) return i;
  }
  return -1;
}

// The menu that the children of parent (-1: the dialog) go into.
int SubMenu(DialogInstance *dlg, int parent, HWND dialog, HMENU *out) {
  BDS *bds = dlg->bds;
  HMENU *slot = parent < 0 ? &dlg->context_menu : &dlg->controls[parent]->popup_menu;
  // Later children of the same parent reuse its popup while the handle is still valid.
  if (*slot && IsMenu(*slot)) return *out = *slot, 1;
  DialogControl *p = parent < 0 ? nullptr : dlg->controls[parent];
  if (p && p->type == CT_MENUBAR) return Fail(bds, kMsgDialogInvalidMenuParentSpecified, p->name);
  HMENU menu = CreatePopupMenu();
  if (!menu) return Fail(bds, kMsgDialogMenuCreationFailed, p ? p->name : nullptr);
  if (p && p->type == CT_MENUITEM) {
    // The parent item has to exist before a submenu can be hung on it. This call may come back
    // into SubMenu for the level above, so a nested chain is built from the top down.
    if (!MenuItemControlCreate(dlg, parent, dialog)) return DestroyMenu(menu), 0;
    // An invisible parent is not in its menu, so there is nothing to attach to yet; InsertItem
    // adds the submenu once the item is shown.
    if (!(p->style & CS_INVISIBLE)) {
      MENUITEMINFOW info{sizeof info};
      info.fMask = MIIM_SUBMENU;
      info.hSubMenu = menu;
      if (!SetMenuItemInfoW(p->menu, UINT(Command(parent)), FALSE, &info)) {
        DestroyMenu(menu);
        return Fail(bds, kMsgDialogMenuCreationFailed, p->name);
      }
    }
  }
  *slot = menu;
  *out = menu;
  return 1;
}

bool InsertItem(DialogControl *c, int index, HMENU menu) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA | (c->popup_menu ? MIIM_SUBMENU : 0);
  info.wID = UINT(Command(index));
  info.dwTypeData = const_cast<wchar_t *>(c->text ? c->text : L"");
  info.dwItemData = ULONG_PTR(c->value);
  info.hSubMenu = c->popup_menu;
  int position = MenuInsertPosition(menu, c->value);
  if (!InsertMenuItemW(menu, UINT(position), TRUE, &info)) return false;
  ApplyMenuItemState(menu, position, c);
  return true;
}

}  // namespace

int MenuBarControlCreate(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  // An item may already have created the bar through MenuItemControlCreate.
  if (c->menu) return 1;
  HMENU bar = CreateMenu();
  if (!bar || !SetMenu(dialog, bar)) return Fail(dlg->bds, kMsgDialogMenuCreationFailed, c->name);
  c->menu = bar;
  return 1;
}

int MenuItemControlCreate(DialogInstance *dlg, int index, HWND dialog) {
  DialogControl *c = dlg->controls[index];
  if (c->menu) return 1;
  BDS *bds = dlg->bds;
  int parent = -1;
  // For a menu item, variable holds the parent's name; without one the item goes into the dialog's
  // context menu.
  if (c->variable[0]) {
    parent = FindControlByName(dlg, c->variable);
    if (parent < 0) return Fail(bds, kMsgDialogMenuParentNotFound, c->variable);
  }
  HMENU menu = nullptr;
  DialogControl *p = parent < 0 ? nullptr : dlg->controls[parent];
  if (p && p->type == CT_MENUBAR) {
    if (!MenuBarControlCreate(dlg, parent, dialog)) return 0;
    menu = p->menu;
  } else if (!SubMenu(dlg, parent, dialog, &menu)) {
    return 0;
  }
  if (c->menu) return 1;  // made while its parent's submenu was
  if (c->text) {
    std::wstring caption = c->text;
    if (!ParseMenuAccelerator(bds, dlg, Command(index), &caption)) {
      std::string text = WideToScriptText(bds, c->text);
      return Fail(bds, bds->error.err, text.c_str());
    }
    // The parser has added a key's name or reduced doubled backslashes, so the control keeps the
    // displayed form.
    if (caption != c->text) {
      free(c->text);
      c->text = DupControlTextW(caption.c_str(), &c->text_capacity);
      if (!c->text) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings, c->name);
    }
  }
  if (!(c->style & CS_INVISIBLE) && !InsertItem(c, index, menu)) return Fail(bds, kMsgDialogMenuCreationFailed, c->name);
  // Feeds the height estimate in GetDialogMenuBarHeight.
  if (p && p->type == CT_MENUBAR && (c->style & CS_MENU_NEW_COLUMN)) ++dlg->menu_bar_rows;
  // Set for an invisible item too, so UpdateDialogMenuItem knows where to insert it later.
  c->menu = menu;
  return 1;
}

// Splits a caption at its first single backslash: the text before it is shown, the rest describes
// a key. "Save\^s" becomes "Save", a TAB and, on an English keyboard layout, "Ctrl+S", and an
// entry with FVIRTKEY | FCONTROL and key 0x53 is added. Two backslashes give one literal
// backslash. On failure it returns 0 with bds->error.err set and the caption unchanged, and leaves
// the reporting to the caller.
int ParseMenuAccelerator(BDS *bds, DialogInstance *dlg, int command, std::wstring *caption) {
  const std::wstring &in = *caption;
  std::wstring out;
  size_t i = 0;
  bool accel = false;
  for (; i < in.size(); ++i) {
    if (in[i] != L'\\') {
      out += in[i];
      continue;
    }
    if (i + 1 < in.size() && in[i + 1] == L'\\') {
      out += L'\\';
      ++i;
      continue;
    }
    accel = true;
    ++i;
    break;
  }
  if (!accel) return *caption = out, 1;
  out += L'\t';
  BYTE flags = FVIRTKEY;
  auto skip = [&] {
    while (i < in.size() && (in[i] == L' ' || in[i] == L'\t')) ++i;
  };
  // Each prefix adds its flag and its displayed name; the first other character starts the key.
  // Prefixes with no key after them run off the end and are refused.
  for (;; ++i) {
    skip();
    if (i >= in.size()) return bds->error.err = kMsgDialogInvalidMenuAcceleratorFound, 0;
    UINT vk = 0;
    if (in[i] == L'!') flags |= FALT, vk = VK_MENU;
    else if (in[i] == L'+') flags |= FSHIFT, vk = VK_SHIFT;
    else if (in[i] == L'^') flags |= FCONTROL, vk = VK_CONTROL;
    else break;
    out += KeyDisplayName(vk) + L"+";
  }
  std::wstring key;
  if (in[i] == L'{') {
    size_t close = in.find(L'}', i);
    if (close == std::wstring::npos || close - i - 1 > 32 || close == i + 1)
      return bds->error.err = kMsgDialogInvalidMenuAcceleratorFound, 0;
    key = in.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    key = in.substr(i, 1);
    ++i;
  }
  skip();
  if (i < in.size()) return bds->error.err = kMsgDialogInvalidMenuAcceleratorFound, 0;
  UINT vk;
  if (key.size() == 1) {
    // Given a value with a zero high part instead of a pointer, CharUpperW converts that single
    // character. The upper-case code of a letter or digit equals its virtual key code, which
    // FVIRTKEY calls for.
    vk = UINT(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<wchar_t *>(uintptr_t(key[0])))));
  } else {
    std::string name = WideToScriptText(bds, key.c_str());
    CharUpperA(&name[0]);
    const KeyName *k = FindKeyName(name.c_str());
    if (!k) return bds->error.err = kMsgDialogInvalidMenuAcceleratorFound, 0;
    vk = k->code & 0xff;
  }
  std::wstring name = KeyDisplayName(vk);
  out += name;
  if (!name.empty()) {
    // Grown through a separate pointer so that the old array stays reachable when realloc fails.
    auto *grown = static_cast<ACCEL *>(realloc(dlg->accel_entries, size_t(dlg->accel_count + 1) * sizeof(ACCEL)));
    if (!grown) return bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings, 0;
    dlg->accel_entries = grown;
    dlg->accel_entries[dlg->accel_count++] = ACCEL{flags, WORD(vk), WORD(command)};
  }
  *caption = out;
  return 1;
}

// The table is a snapshot of accel_entries, so this must run again after the entries change.
void BuildDialogAccelerators(DialogInstance *dlg) {
  if (dlg->accelerators) DestroyAcceleratorTable(dlg->accelerators);
  dlg->accelerators = dlg->accel_count ? CreateAcceleratorTableW(dlg->accel_entries, dlg->accel_count) : nullptr;
}

int UpdateDialogMenuItem(HWND dialog, DialogInstance *dlg, DialogControl *c, int index) {
  if (!c->menu) return 0;
  int position = MenuPosition(c->menu, Command(index));
  int done;
  // An item present in the menu is updated in place, or removed when invisible; an absent one is
  // inserted again when visible.
  if (position >= 0) done = ApplyMenuItemState(c->menu, position, c);
  else done = (c->style & CS_INVISIBLE) ? 1 : InsertItem(c, index, c->menu);
  if (dlg->menu_bar_rows) DrawMenuBar(dialog);
  return done;
}

int SetMenuItemCaption(BDS *bds, DialogInstance *dlg, HWND dialog, int index, const std::wstring &caption) {
  DialogControl *c = dlg->controls[index];
  int before = dlg->accel_count;
  // The old key has to go before the new caption is parsed, since the parser only appends and
  // would leave both keys active.
  for (int k = 0; k < dlg->accel_count; ++k)
    if (dlg->accel_entries[k].cmd == Command(index)) {
      memmove(dlg->accel_entries + k, dlg->accel_entries + k + 1, size_t(dlg->accel_count - k - 1) * sizeof(ACCEL));
      --dlg->accel_count;
      break;
    }
  std::wstring display = caption;
  if (!ParseMenuAccelerator(bds, dlg, Command(index), &display)) {
    std::string text = WideToScriptText(bds, caption.c_str());
    return Fail(bds, bds->error.err, text.c_str());
  }
  free(c->text);
  c->text = DupControlTextW(display.c_str(), &c->text_capacity);
  if (!c->text) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings, c->name);
  // Swapping one key for another leaves the count as it was, so an existing table is also a reason
  // to rebuild.
  if (dlg->accel_count != before || dlg->accelerators) BuildDialogAccelerators(dlg);
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_STRING;
  info.dwTypeData = c->text;
  BOOL ok = c->menu ? SetMenuItemInfoW(c->menu, UINT(Command(index)), FALSE, &info) : TRUE;
  if (dlg->menu_bar_rows) DrawMenuBar(dialog);
  return ok ? 1 : 0;
}

bool TrackDialogContextMenu(DialogInstance *dlg, HWND dialog, HWND clicked, int x, int y) {
  // WM_CONTEXTMENU reports a keyboard request as -1, -1, so the menu opens at the top left corner
  // of the focused window.
  if (x == -1 && y == -1) {
    clicked = GetFocus();
    RECT r{};
    if (clicked) GetWindowRect(clicked, &r);
    x = r.left;
    y = r.top;
  }
  HMENU menu = nullptr;
  if (clicked == dialog) {
    menu = dlg->context_menu;
  } else {
    for (int i = 0; i < dlg->control_count && !menu; ++i) {
      DialogControl *c = dlg->controls[i];
      // Child windows and the buddy count as part of the control. A menu item's popup is a submenu
      // and not a context menu, so menu items are skipped.
      if (c->hwnd && (c->hwnd == clicked || IsChild(c->hwnd, clicked) || c->buddy == clicked) && c->type != CT_MENUITEM)
        menu = c->popup_menu;
    }
    // A control with no menu of its own falls back to the dialog's.
    if (!(menu && IsMenu(menu)) && IsChild(dialog, clicked)) menu = dlg->context_menu;
  }
  if (!menu || !IsMenu(menu)) return false;
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, x, y, 0, dialog, nullptr);
  return true;
}

int GetDialogMenuBarHeight(DialogInstance *dlg, HWND dialog, bool redraw) {
  if (redraw) DrawMenuBar(dialog);
  MENUBARINFO info{sizeof info};
  // When the bar's rectangle is unavailable or ends above the virtual screen, the height is
  // estimated from the rows: two rows at a menu height of 20 give 40.
  if (GetMenuBarInfo(dialog, OBJID_MENU, 0, &info) && info.rcBar.bottom >= GetSystemMetrics(SM_YVIRTUALSCREEN))
    return info.rcBar.bottom - info.rcBar.top;
  return GetSystemMetrics(SM_CYMENU) * dlg->menu_bar_rows;
}

// True even before a popup has been made, because a menu item defined with this control as its
// parent is enough.
bool ControlHasMenuItems(const DialogInstance *dlg, const DialogControl *c) {
  if (c->popup_menu && IsMenu(c->popup_menu)) return true;
  for (int i = 0; i < dlg->control_count; ++i) {
    const DialogControl *m = dlg->controls[i];
    if (m->type == CT_MENUITEM && m->variable[0] && m->parent_hash == c->name_hash &&
        lstrcmpiA(m->variable, c->name) == 0)
      return true;
  }
  return false;
}

int FindMenuControlByHandle(const DialogInstance *dlg, HMENU menu) {
  // Without the null test, a null handle would match the first control that has no popup.
  for (int i = 0; i < dlg->control_count; ++i)
    if (menu && dlg->controls[i]->popup_menu == menu) return i;
  return -1;
}

std::string ListMenuItemNames(const DialogInstance *dlg, const DialogControl *c) {
  // A bar's items sit in the bar's own menu, those of other controls in their popup.
  HMENU menu = c->type == CT_MENUBAR ? c->menu : c->popup_menu;
  std::string out;
  if (!menu) return out;
  for (int i = 0; i < dlg->control_count; ++i) {
    const DialogControl *m = dlg->controls[i];
    // Invisible items are listed too, as their menu field stays set. The names follow the control
    // array, not the sorted order on screen.
    if (m->type != CT_MENUITEM || m->menu != menu) continue;
    if (!out.empty()) out += '\t';
    out += m->name;
  }
  return out;
}
