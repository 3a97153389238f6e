// Hotkey texts and the key-name table.
#include "lib/files/hotkey_text.h"
#include <windows.h>
#include <cstring>
#include <string>

// In table order: the first name of a code is the one formatting gives.
const KeyName kKeyNames[kKeyNameCount] = {
    {"BACKSPACE", 0x0008}, {"BS", 0x0008},       {"CLEAR", 0x100C},     {"DELETE", 0x102E},
    {"DEL", 0x102E},       {"DOWN", 0x1028},     {"END", 0x1023},       {"ENTER", 0x000D},
    {"ESCAPE", 0x001B},    {"ESC", 0x001B},      {"HELP", 0x102F},      {"HOME", 0x1024},
    {"INSERT", 0x102D},    {"INS", 0x102D},      {"LEFT", 0x1025},      {"PGDN", 0x1022},
    {"PGUP", 0x1021},      {"PRTSC", 0x102C},    {"RIGHT", 0x1027},     {"TAB", 0x1009},
    {"UP", 0x1026},        {"F1", 0x1070},       {"F2", 0x1071},        {"F3", 0x1072},
    {"F4", 0x1073},        {"F5", 0x1074},       {"F6", 0x1075},        {"F7", 0x1076},
    {"F8", 0x1077},        {"F9", 0x1078},       {"F10", 0x1079},       {"F11", 0x107A},
    {"F12", 0x107B},       {"F13", 0x107C},      {"F14", 0x107D},       {"F15", 0x107E},
    {"F16", 0x107F},       {"SPACE", 0x0020},    {"SP", 0x0020},        {"NUMPAD0", 0x1060},
    {"NUMPAD1", 0x1061},   {"NUMPAD2", 0x1062},  {"NUMPAD3", 0x1063},   {"NUMPAD4", 0x1064},
    {"NUMPAD5", 0x1065},   {"NUMPAD6", 0x1066},  {"NUMPAD7", 0x1067},   {"NUMPAD8", 0x1068},
    {"NUMPAD9", 0x1069},   {"NUMPAD*", 0x106A},  {"NUMPAD+", 0x106B},   {"NUMPAD-", 0x106D},
    {"NUMPAD.", 0x106E},   {"NUMPAD/", 0x106F},  {"xyz", 0x00FF},
};

// The scan runs in table order and is case-sensitive, so ParseHotkeyText upper-cases a braced name
// before it asks.
const KeyName *FindKeyName(const char *name) {
  for (const KeyName &k : kKeyNames)
    if (!strcmp(k.name, name)) return &k;
  return nullptr;
}

namespace {

// CharUpperA converts a single character when the pointer's high bits are zero. The uint8_t cast
// keeps them zero: a character from 0x80 up would otherwise be sign-extended and taken for an
// address.
char Upper(char c) {
  return char(uintptr_t(CharUpperA(reinterpret_cast<char *>(uintptr_t(uint8_t(c))))));
}

}  // namespace

// Modifier signs gather until the first key, which ends the parse; text after it is ignored.
// "^!{F5}" collects 0x02 and 0x04, finds code 0x1074 and returns 0x0674.
uint16_t ParseHotkeyText(BDS *, const char *text) {
  if (!text) return 0;
  uint16_t modifiers = 0;
  for (const char *p = text; *p; p = CharNextA(p)) {
    char c = Upper(*p);
    if (c == '!') {
      modifiers |= 0x04;
    } else if (c == '+') {
      modifiers |= 0x01;
    } else if (c == '^') {
      modifiers |= 0x02;
    } else if (c == '{') {
      // Table names have at most nine characters, so a longer text cut to ten here still matches
      // none of them.
      char name[11];
      int n = 0;
      const char *q = p + 1;
      while (*q && *q != '}' && n < 10) name[n++] = Upper(*q++);
      name[n] = 0;
      // One character in braces is the key itself, which lets a modifier sign be a key: "{+}"
      // gives 0x002B.
      if (n == 1) return uint16_t(modifiers << 8 | uint8_t(name[0]));
      if (n >= 2)
        if (const KeyName *k = FindKeyName(name)) return uint16_t(modifiers << 8 | (k->code & 0xFF));
      // An unknown name: the walk goes on after the brace.
    } else {
      return uint16_t(modifiers << 8 | uint8_t(c));
    }
  }
  // Modifiers without a key are no hotkey.
  return 0;
}

// The text is built in full before its size is checked, so out is untouched when 0 is returned.
// 0x0674 becomes "^!{F5}".
int HotkeyToText(BDS *, uint16_t hotkey, char *out, int size) {
  if (!hotkey || !out) return 0;
  std::string text;
  if (hotkey & HOTKEY_SHIFT) text += '+';
  if (hotkey & HOTKEY_CTRL) text += '^';
  if (hotkey & HOTKEY_ALT) text += '!';
  if (hotkey & HOTKEY_EXTENDED) text += '?';
  uint8_t key = uint8_t(hotkey & 0xFF);
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    text += char(key);
  } else {
    const KeyName *found = nullptr;
    // Codes are compared by low byte because the hotkey word does not carry the table's 0x1000
    // mark. The first match wins, so 0x1B gives ESCAPE and not ESC.
    for (const KeyName &k : kKeyNames)
      if ((k.code & 0xFF) == key) {
        found = &k;
        break;
      }
    text += found ? "{" + std::string(found->name) + "}" : "{?}";
  }
  // The size includes the terminator: "^!{F5}" has six characters and needs 7.
  if (int(text.size()) + 1 > size) return 0;
  memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}
