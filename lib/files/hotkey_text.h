// Hotkeys as text ("^!{F5}" for Ctrl+Alt+F5) and as the shell's 16-bit
// hotkey word, and the key-name table the host menus share.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Modifier bits of the hotkey word's high byte.
enum : uint16_t { HOTKEY_SHIFT = 0x100, HOTKEY_CTRL = 0x200, HOTKEY_ALT = 0x400, HOTKEY_EXTENDED = 0x800 };

struct KeyName {
  char name[10];
  uint16_t code;  // the key in the low byte; 0x1000 marks a virtual key for the menu hotkeys
};
constexpr int kKeyNameCount = 55;
extern const KeyName kKeyNames[kKeyNameCount];

// The table entry of a name (compared exactly), or null.
const KeyName *FindKeyName(const char *name);

// The hotkey word of a text, or 0 when the text gives no key.
uint16_t ParseHotkeyText(BDS *bds, const char *text);
// The text of a hotkey word into out: 1, or 0 when the word is 0 or the text
// with its terminator does not fit size characters.
int HotkeyToText(BDS *bds, uint16_t hotkey, char *out, int size);
