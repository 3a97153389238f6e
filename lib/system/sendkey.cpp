// Keystrokes: SendKey types a key string into the window with the keyboard
// focus one key event at a time (keybd_event, or SendInput when IntControl
// 88 asks for it), pausing between keys; SendKeysTo and SendKeysChild first
// activate a window. A console window in front types without pumping and
// pauses; a new program in front is waited for until it is idle for input.
#include <cstring>
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/exec/message_pump.h"
#include "lib/system/input_functions.h"
#include "lib/system/system_services.h"
#include "lib/system/window_functions.h"
#include "lib/system/window_lookup.h"

namespace {

constexpr int kNameSize = 10;     // a slot: up to nine characters and a terminator
constexpr int kTitleMax = 79;
constexpr DWORD kIdleSliceMs = 100;

// The braced key names and their virtual keys; names beginning with "*"
// hold a modifier for the next key.
struct SendKeyName {
  char name[kNameSize];
  uint8_t code;
};
const SendKeyName kSendKeyNames[] = {
    {"BACKSPACE", 8}, {"BS", 8},      {"CANCEL", 3},     {"CAPSLOCK", 20},  {"CLEAR", 12},    {"DELETE", 46},
    {"DEL", 46},      {"DOWN", 40},   {"END", 35},       {"ENTER", 13},     {"ESCAPE", 27},   {"ESC", 27},
    {"HELP", 47},     {"HOME", 36},   {"INSERT", 45},    {"INS", 45},       {"LEFT", 37},     {"NUMLOCK", 144},
    {"PAUSE", 19},    {"PGDN", 34},   {"PGUP", 33},      {"PRTSC", 44},     {"RIGHT", 39},    {"TAB", 9},
    {"UP", 38},       {"F1", 112},    {"F2", 113},       {"F3", 114},       {"F4", 115},      {"F5", 116},
    {"F6", 117},      {"F7", 118},    {"F8", 119},       {"F9", 120},       {"F10", 121},     {"F11", 122},
    {"F12", 123},     {"F13", 124},   {"F14", 125},      {"F15", 126},      {"F16", 127},     {"SPACE", 32},
    {"SP", 32},       {"SHIFT", 16},  {"CTRL", 17},      {"MENU", 18},      {"ALT", 18},      {"NUMPAD0", 96},
    {"NUMPAD1", 97},  {"NUMPAD2", 98}, {"NUMPAD3", 99},  {"NUMPAD4", 100},  {"NUMPAD5", 101}, {"NUMPAD6", 102},
    {"NUMPAD7", 103}, {"NUMPAD8", 104}, {"NUMPAD9", 105}, {"NUMPAD*", 106}, {"NUMPAD+", 107}, {"NUMPAD-", 109},
    {"NUMPAD.", 110}, {"NUMPAD/", 111}, {"NUMPAD~", 0},   {"LALT", 164},     {"RALT", 165},    {"LCONTROL", 162},
    {"RCONTROL", 163}, {"LSHIFT", 160}, {"RSHIFT", 161}, {"LWIN", 91},      {"RWIN", 92},     {"APPS", 93},
    {"*LALT", 164},   {"*RALT", 165}, {"*LCONTROL", 162}, {"*RCONTROL", 163}, {"*LSHIFT", 160}, {"*RSHIFT", 161},
    {"*LWIN", 91},    {"*RWIN", 92},  {"*APPS", 93},     {"xyz", 255},      {"", 0},
};
static_assert(sizeof kSendKeyNames / sizeof kSendKeyNames[0] == 83, "the key-name table has 83 slots");

// The modifier set carried to the next key.
enum : uint32_t {
  kShift = 1, kCtrl = 2, kAlt = 4, kLeftAlt = 8, kRightAlt = 16, kLeftCtrl = 32, kRightCtrl = 64,
  kLeftShift = 128, kRightShift = 256, kLeftWin = 512, kRightWin = 1024, kApps = 2048,
  kAnyAlt = kAlt | kLeftAlt | kRightAlt,
};
struct ModifierKey {
  uint32_t bit;
  uint8_t vk;
};
// Pressed in this order; the Alt keys are released right after the key,
// the others after it in reverse order.
const ModifierKey kHeldFirst[] = {{kShift, VK_SHIFT},     {kLeftShift, VK_LSHIFT}, {kRightShift, VK_RSHIFT},
                                  {kCtrl, VK_CONTROL},    {kLeftCtrl, VK_LCONTROL}, {kRightCtrl, VK_RCONTROL},
                                  {kLeftWin, VK_LWIN},    {kRightWin, VK_RWIN},     {kApps, VK_APPS}};
const ModifierKey kAltKeys[] = {{kAlt, VK_MENU}, {kLeftAlt, VK_LMENU}, {kRightAlt, VK_RMENU}};

bool IsPlainKey(uint8_t code) {
  return (code >= 8 && code <= 32) || (code >= 48 && code <= 90) || (code >= 112 && code <= 135) ||
         (code >= 186 && code <= 192) || (code >= 219 && code <= 222);
}

void PumpTwice(BDS *bds) {
  if (bds->lib.sendkey_dos_active) return;
  PumpMessages(bds);
  PumpMessages(bds);
}

void SendOneKey(BDS *bds, uint8_t code, bool down) {
  DWORD flags = down ? 0 : KEYEVENTF_KEYUP;
  if (code == 0) {
    code = VK_RETURN;  // the numeric keypad's Enter
    flags |= KEYEVENTF_EXTENDEDKEY;
  } else if (!IsPlainKey(code)) {
    flags |= KEYEVENTF_EXTENDEDKEY;
  }
  WORD scan = WORD(MapVirtualKeyA(code, 0));
  if (bds->lib.use_sendinput) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    SendInputRecord(bds->lib.use_sendinput, input);
  } else {
    keybd_event(code, BYTE(scan), flags, 0);
  }
  PumpTwice(bds);
}

const SendKeyName *FindSendKeyName(const char *name) {
  for (const auto &slot : kSendKeyNames)
    if (!lstrcmpiA(slot.name, name)) return &slot;
  return nullptr;
}

uint32_t HeldModifierBit(const char *name) {
  if (!lstrcmpiA(name, "*LWIN")) return kLeftWin;
  if (!lstrcmpiA(name, "*RWIN")) return kRightWin;
  if (!lstrcmpiA(name, "*APPS")) return kApps;
  bool nt = g_platform.nt;
  if (!lstrcmpiA(name, "*LSHIFT")) return nt ? kLeftShift : kShift;
  if (!lstrcmpiA(name, "*RSHIFT")) return nt ? kRightShift : kShift;
  if (!lstrcmpiA(name, "*LCONTROL")) return nt ? kLeftCtrl : kCtrl;
  if (!lstrcmpiA(name, "*RCONTROL")) return nt ? kRightCtrl : kCtrl;
  if (!lstrcmpiA(name, "*LALT")) return nt ? kLeftAlt : kAlt;
  return nt ? kRightAlt : kAlt;  // *RALT
}

// Presses and releases one key `count` times with the modifiers held.
void SendKeyWithModifiers(BDS *bds, uint8_t code, uint32_t modifiers, int32_t count) {
  int blocked = -1;
  if (g_platform.win2000_up && (modifiers & kAnyAlt)) blocked = SetInputBlocking(bds, 1);
  for (int32_t i = 0; i < count && !bds->error.cancel_flag; ++i) {
    for (const auto &m : kHeldFirst)
      if (modifiers & m.bit) SendOneKey(bds, m.vk, true);
    for (const auto &m : kAltKeys)
      if (modifiers & m.bit) SendOneKey(bds, m.vk, true);
    SendOneKey(bds, code, true);
    for (int k = 2; k >= 0; --k)
      if (modifiers & kAltKeys[k].bit) SendOneKey(bds, kAltKeys[k].vk, false);
    SendOneKey(bds, code, false);
    for (int k = int(sizeof kHeldFirst / sizeof kHeldFirst[0]) - 1; k >= 0; --k)
      if (modifiers & kHeldFirst[k].bit) SendOneKey(bds, kHeldFirst[k].vk, false);
  }
  if (blocked >= 0) SetInputBlocking(bds, blocked);
}

// A character through the keyboard layout: its key and the shift state the
// layout gives it. A character the layout has no key for is skipped.
void SendCharacter(BDS *bds, char c, uint32_t modifiers, int32_t count) {
  SHORT scan = VkKeyScanA(c);
  if (scan == -1) return;
  uint32_t shift = uint32_t((scan >> 8) & 0xFF);
  SendKeyWithModifiers(bds, uint8_t(scan & 0xFF), modifiers | shift, count);
}

// Reads and sends the next key of the string: 0, or -1 on a bad brace.
int ParseOneKey(BDS *bds, const char *&p, uint32_t modifiers) {
  if (!*p) return 0;
  char c = *p++;
  uint32_t add = c == '!' ? kAlt : c == '+' ? kShift : c == '^' ? kCtrl : 0;
  if (add) {
    int answer = ParseOneKey(bds, p, modifiers | add);
    PumpTwice(bds);
    return answer;
  }
  if (c == '~') {
    SendKeyWithModifiers(bds, VK_RETURN, modifiers, 1);
    return 0;
  }
  if (c != '{') {
    SendCharacter(bds, c, modifiers, 1);
    return 0;
  }
  if (p[0] && p[1] == '}') {  // brace, character, brace: the character itself
    char literal = p[0];
    p += 2;
    SendCharacter(bds, literal, modifiers, 1);
    return 0;
  }
  const char *close = strchr(p, '}');
  if (!close) return -1;
  char name[kScratchSlot];
  size_t length = size_t(close - p) < sizeof name - 1 ? size_t(close - p) : sizeof name - 1;
  memcpy(name, p, length);
  name[length] = 0;
  p = close + 1;
  int32_t count = 1;
  if (char *blank = strchr(name, ' ')) {
    *blank = 0;
    count = StrToInt(blank + 1);
  }
  if (name[0] && !name[1]) {
    if (count > 0) SendCharacter(bds, name[0], modifiers, count);
    return 0;
  }
  const SendKeyName *slot = FindSendKeyName(name);
  if (!slot) return -1;
  if (slot->name[0] == '*') {
    int answer = ParseOneKey(bds, p, modifiers | HeldModifierBit(slot->name));
    PumpTwice(bds);
    return answer;
  }
  if (count > 0) SendKeyWithModifiers(bds, slot->code, modifiers, count);
  return 0;
}

// Waits until the window's program is idle for input: 1, else 0.
int WaitTargetInputIdle(BDS *bds, HWND window) {
  while (!bds->error.cancel_flag) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (!pid) return 0;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process) return 0;
    DWORD wait = WaitForInputIdle(process, kIdleSliceMs);
    CloseHandle(process);
    if (wait == 0) return 1;
    if (wait == WAIT_FAILED) return 0;
    PumpMessages(bds);
  }
  return 0;
}

// Notices a new foreground window (or a new title of it) and decides its
// mode: console typing, or waiting for its program before each key.
void FollowForeground(BDS *bds) {
  HWND front = GetForegroundWindow();
  if (!front) {
    bds->lib.sendkey_dos_active = bds->lib.sendkey_idle_wait = 0;
    return;
  }
  FollowSendKeyTarget(bds, front);
}

}  // namespace

void FollowSendKeyTarget(BDS *bds, HWND window) {
  char title[kTitleMax + 1] = "";
  GetWindowTextA(window, title, sizeof title);
  if (window != bds->lib.sendkey_last_window || strcmp(title, bds->lib.sendkey_last_title) != 0) {
    bds->lib.sendkey_last_window = window;
    lstrcpynA(bds->lib.sendkey_last_title, title, sizeof bds->lib.sendkey_last_title);
    bds->lib.sendkey_dos_active = bds->lib.sendkey_idle_wait = 0;
    if (FnWinIsDos(bds, nullptr, window, 1)) {
      if (bds->settings.sendkey_setting_45) bds->lib.sendkey_dos_active = 1;
    } else if (bds->settings.sendkey_setting_43) {
      char program[MAX_PATH] = "";
      if (GetWindowExeName(bds, window, program, sizeof program) && strcmp(program, "(16-bit application)") != 0)
        bds->lib.sendkey_idle_wait = 1;
    }
  }
  if (bds->lib.sendkey_idle_wait) WaitTargetInputIdle(bds, window);
}

int FnSendKey(BDS *bds, const char *keys) {
  const char *p = keys ? keys : "";
  int blocked = g_platform.win98_or_me ? SetInputBlocking(bds, 1) : -1;
  // A console in front: its lock keys off while typing, so letters keep their case.
  bool num_lock = false, caps_lock = false;
  HWND front = GetForegroundWindow();
  if (front && FnWinIsDos(bds, nullptr, front, 1)) {
    num_lock = KeyToggle(bds, 1, VK_NUMLOCK, 0) != 0;
    caps_lock = KeyToggle(bds, 1, VK_CAPITAL, 0) != 0;
  }
  int answer = 0;
  while (*p && answer == 0 && !bds->error.cancel_flag) {
    if (bds->settings.sendkey_setting_43 || bds->settings.sendkey_setting_45) FollowForeground(bds);
    PumpTwice(bds);
    answer = ParseOneKey(bds, p, 0);
    if (!bds->lib.sendkey_dos_active) {
      PumpTwice(bds);
      if (bds->settings.sendkey_delay) DelayWithMessages(bds, bds->settings.sendkey_delay);
    }
  }
  if (bds->lib.sendkey_dos_active) {
    PumpMessages(bds);
    PumpMessages(bds);
  }
  if (num_lock) KeyToggle(bds, 1, VK_NUMLOCK, 1);
  if (caps_lock) KeyToggle(bds, 1, VK_CAPITAL, 1);
  if (blocked >= 0) SetInputBlocking(bds, blocked);
  return answer;
}

int FnSendKeysTo(BDS *bds, const char *window, const char *keys) {
  if (window && *window) {
    FnWinActivate(bds, window);
    if (bds->error.err) return 0;
  }
  return FnSendKey(bds, keys);
}

int FnSendKeysChild(BDS *bds, const char *parent, const char *child, const char *keys) {
  FnWinActivChild(bds, parent, child);
  if (bds->error.err) return 0;
  return FnSendKey(bds, keys);
}
