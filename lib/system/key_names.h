// The key names written in braces by WaitForKey, the hotkeys of menu files
// and dialog accelerators: 54 upper-case names and their virtual-key codes.
#pragma once
#include <cstdint>

// A key code word: the virtual key in the low byte, modifiers on top.
constexpr uint16_t kKeyShift = 0x8000, kKeyCtrl = 0x4000, kKeyAlt = 0x2000;
constexpr uint16_t kKeyNamed = 0x1000;  // a named key that is not a character
constexpr uint16_t kKeyModifiers = kKeyShift | kKeyCtrl | kKeyAlt;

// The code word of a braced name (upper case, exact): the virtual key with
// kKeyNamed where the table says so; 0 when it is not a key name.
uint16_t LookupKeyName(const char *upper_name);
