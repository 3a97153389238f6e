// Shortcut files through the shell's link object: ShortcutMake, ShortcutEdit
// and ShortcutExtra (one writing routine), and ShortcutInfo.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// The three writing functions, told apart by keyword_id: ShortcutMake and
// ShortcutEdit (text1 target, text2 arguments, text3 working folder, number
// the show mode 0 unchanged, 1 minimised, 2 normal, 3 maximised) and
// ShortcutExtra (text1 description, text2 hotkey text, text3 icon file,
// number the icon index). "-1" clears a text field, "" leaves it as it is.
// folder 1 works on a folder shortcut. 1, or 0 with an error.
int ShortcutModify(BDS *bds, const char *shortcut, const char *text1, const char *text2, const char *text3,
                   int32_t number, int32_t folder, int keyword_id);

// Writes the fields into the shortcut at path (loaded first unless make is
// set); path_group picks the target fields, else the extra ones. number is
// the show command (0 unchanged) or the icon index; hotkey is the parsed
// word of text2 for the extra fields. 1 when saved, else 0 with an error.
int ShortcutWrite(BDS *bds, const char *path, const char *text1, const char *text2, const char *text3,
                  int32_t number, uint16_t hotkey, int make, int path_group, int folder);

// ShortcutInfo: target, arguments, working folder, show mode, description,
// hotkey text, icon file and icon index, joined by TABs.
int FnShortcutInfo(BDS *bds, ExprCell *result, const char *shortcut, int32_t folder);
