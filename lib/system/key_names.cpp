// The table of key names, searched in its order.
#include "lib/system/key_names.h"
#include <cstring>

namespace {

// Key names are turned into code words by a plain linear search of a fixed table. The low byte is
// the virtual-key code, and kKeyNamed is set on top for keys that are not characters: DELETE gives
// 0x102E, while ENTER is a bare 0x0D.
struct KeyName {
  const char *name;
  uint16_t code;  // with kKeyNamed for the keys that are not characters
};

constexpr uint16_t N = kKeyNamed;

const KeyName kKeyNames[] = {
    {"BACKSPACE", 0x08},     {"BS", 0x08},           {"CLEAR", N | 0x0C},   {"DELETE", N | 0x2E},
    {"DEL", N | 0x2E},       {"DOWN", N | 0x28},     {"END", N | 0x23},     {"ENTER", 0x0D},
    {"ESCAPE", 0x1B},        {"ESC", 0x1B},          {"HELP", N | 0x2F},    {"HOME", N | 0x24},
    {"INSERT", N | 0x2D},    {"INS", N | 0x2D},      {"LEFT", N | 0x25},    {"PGDN", N | 0x22},
    {"PGUP", N | 0x21},      {"PRTSC", N | 0x2C},    {"RIGHT", N | 0x27},   {"TAB", N | 0x09},
    {"UP", N | 0x26},        {"F1", N | 0x70},       {"F2", N | 0x71},      {"F3", N | 0x72},
    {"F4", N | 0x73},        {"F5", N | 0x74},       {"F6", N | 0x75},      {"F7", N | 0x76},
    {"F8", N | 0x77},        {"F9", N | 0x78},       {"F10", N | 0x79},     {"F11", N | 0x7A},
    {"F12", N | 0x7B},       {"F13", N | 0x7C},      {"F14", N | 0x7D},     {"F15", N | 0x7E},
    {"F16", N | 0x7F},       {"SPACE", 0x20},        {"SP", 0x20},          {"NUMPAD0", N | 0x60},
    {"NUMPAD1", N | 0x61},   {"NUMPAD2", N | 0x62},  {"NUMPAD3", N | 0x63},  {"NUMPAD4", N | 0x64},
    {"NUMPAD5", N | 0x65},   {"NUMPAD6", N | 0x66},  {"NUMPAD7", N | 0x67},  {"NUMPAD8", N | 0x68},
    {"NUMPAD9", N | 0x69},   {"NUMPAD*", N | 0x6A},  {"NUMPAD+", N | 0x6B},  {"NUMPAD-", N | 0x6D},
    {"NUMPAD.", N | 0x6E},   {"NUMPAD/", N | 0x6F},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 54, "the key-name table has 54 names");

}  // namespace

uint16_t LookupKeyName(const char *upper_name) {
  // The comparison is exact, so the caller must pass upper case: "DEL" is found and "del" is not.
  for (const auto &key : kKeyNames)
    if (!strcmp(key.name, upper_name)) return key.code;
  // Zero is free to mean "not found", because no row has the code 0.
  return 0;
}
