// The menus of a Dialog() window of format 6.2: the MENUBAR and the MENUITEMs
// that hang below it, below one another, in a control's context menu or in
// the dialog's own; their states, the accelerator part of their captions and
// the accelerator table built from them.
#pragma once
#include <windows.h>
#include <string>
#include "engine/core/bds.h"
#include "ui/dialog_records.h"

// The create functions of MENUBAR and MENUITEM.
int MenuBarControlCreate(DialogInstance *dlg, int index, HWND dialog);
int MenuItemControlCreate(DialogInstance *dlg, int index, HWND dialog);
// Builds the accelerator table from the captions' entries (none: none).
void BuildDialogAccelerators(DialogInstance *dlg);
// The caption up to its accelerator part, a TAB and the key's display name;
// adds the accelerator entry. 1, or 0 with 3989.
int ParseMenuAccelerator(BDS *bds, DialogInstance *dlg, int command, std::wstring *caption);
// Puts a menu item's entry in line with its style flags (hidden: removed).
int UpdateDialogMenuItem(HWND dialog, DialogInstance *dlg, DialogControl *c, int index);
// A new caption for a menu item, with its accelerator rebuilt.
int SetMenuItemCaption(BDS *bds, DialogInstance *dlg, HWND dialog, int index, const std::wstring &caption);
// Shows the context menu of the window clicked (the dialog's own for the
// dialog); false when there is none.
bool TrackDialogContextMenu(DialogInstance *dlg, HWND dialog, HWND clicked, int x, int y);
// Height of the menu bar in pixels.
// redraw: the bar is drawn first, so that a bar just made has its place;
// false where the window is being measured (WM_GETMINMAXINFO).
int GetDialogMenuBarHeight(DialogInstance *dlg, HWND dialog, bool redraw = true);
// Whether some menu item names the control as its parent.
bool ControlHasMenuItems(const DialogInstance *dlg, const DialogControl *c);
// The control whose popup menu this is, or -1.
int FindMenuControlByHandle(const DialogInstance *dlg, HMENU menu);
// The names of the menu items living in the control's menu, TAB-separated.
std::string ListMenuItemNames(const DialogInstance *dlg, const DialogControl *c);
