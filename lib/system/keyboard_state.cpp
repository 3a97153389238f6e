// The keyboard's toggle keys, waiting for keys, the state of Shift and Ctrl,
// and blocking the user's input (IgnoreInput and the switch every box of the
// processor flips so that the user can answer it).
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "lib/system/input_functions.h"
#include "lib/system/key_names.h"
#include "lib/system/system_services.h"

namespace {

// Toggle keys, key waits and input blocking are served here through the Win32 keyboard calls. Both
// wait functions parse key texts into code words in bds->lib.wait_key_codes, numbered from 1, and
// then poll that table, serving messages between polls, until a key matches or the cancel flag is
// set. The blocked state is remembered in bds->res.input_blocked.
constexpr int kMaxWaitKeys = 100;
constexpr uint32_t kPollMs = 20;
constexpr int kBraceNameMax = 31;

// GetKeyState follows the messages this thread has read, GetAsyncKeyState the key at this moment;
// either one counts as down.
bool Down(int vk) { return GetKeyState(vk) < 0 || (GetAsyncKeyState(vk) & 0x8000); }

// The key code word of one key text into its position: 1 stored, 0 nothing
// stored (an error stored when the text was not empty).
int ParseKeyName(BDS *bds, int position, const char *text) {
  if (position > kMaxWaitKeys || !text || !*text) return 0;
  uint16_t modifiers = 0, code = 0;
  bool named = false, have_key = false;
  // Modifier signs add up until the first real key, and text after that key is ignored. "^{F5}"
  // gives 0x4000 | 0x1074 = 0x5074.
  for (const char *p = text; *p && !have_key; p = CharNextA(p)) {
    // With only a character in the low word, CharUpperA converts that character instead of
    // treating the argument as a string.
    char c = char(uintptr_t(CharUpperA(reinterpret_cast<char *>(uintptr_t(uint8_t(*p))))));
    if (c == '!') {
      modifiers |= kKeyAlt;
    } else if (c == '+') {
      modifiers |= kKeyShift;
    } else if (c == '^') {
      modifiers |= kKeyCtrl;
    } else if (c == '{') {
      char name[kBraceNameMax + 1];
      int n = 0;
      // Characters beyond 31 are dropped, but the scan still runs on to the closing brace.
      for (++p; *p && *p != '}'; ++p)
        if (n < kBraceNameMax) name[n++] = *p;
      name[n] = 0;
      CharUpperA(name);
      // A single character in braces stands for itself, which is how "{+}" names the plus key
      // rather than Shift.
      if (n == 1) {
        code = uint8_t(name[0]);
      } else if (uint16_t word = n > 1 ? LookupKeyName(name) : 0) {
        code = word;
        named = true;
      } else {
        bds->error.err = kMsgWaitForKeyInvalidKeyCodesSpecified;
        return 0;
      }
      have_key = true;
      if (!*p) break;
    } else {
      code = uint8_t(c);
      have_key = true;
    }
  }
  // Modifiers without a key, such as "^", are refused.
  if (!have_key) {
    bds->error.err = kMsgWaitForKeyInvalidKeyCodesSpecified;
    return 0;
  }
  // Letters and digits have virtual-key codes equal to their upper-case ASCII codes. Other
  // characters depend on the keyboard layout; only the low byte of VkKeyScanA, the key itself, is
  // kept.
  if (!named) {
    char c = char(code);
    bool letter = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
    if (c >= 'a' && c <= 'z') code = uint16_t(c - 'a' + 'A');
    else if (!letter && !digit) code = uint8_t(VkKeyScanA(c) & 0xFF);
  }
  // The Shift bit 0x8000 makes the stored word negative, so PollKeys casts it back to unsigned
  // before testing bits.
  bds->lib.wait_key_codes[position] = int16_t(code | modifiers);
  return 1;
}

// The position of the first waited-for key just pressed with exactly its
// modifiers, else 0.
int PollKeys(BDS *bds) {
  uint16_t now = 0;
  if (Down(VK_SHIFT)) now |= kKeyShift;
  if (Down(VK_CONTROL)) now |= kKeyCtrl;
  if (Down(VK_MENU)) now |= kKeyAlt;
  for (int i = 1; i <= bds->lib.wait_key_count; ++i) {
    uint16_t word = uint16_t(bds->lib.wait_key_codes[i]);
    // A zero word is an empty list item. kKeyNamed lies outside kKeyModifiers and so does not
    // disturb the comparison.
    if (!word || (word & kKeyModifiers) != now) continue;
    // Bit 0x8000 means down now and bit 1 pressed since the last query; asking for both keeps a
    // held key from counting again at each poll.
    if ((uint16_t(GetAsyncKeyState(word & 0xFF)) & 0x8001) == 0x8001) return i;
  }
  return 0;
}

const char *CellText(BDS *bds, const ExprCell &cell) {
  return (cell.v.flags & VAL_STRING) && cell.v.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.v.text)
                                                    : "";
}

}  // namespace

// The flag is inverted: 0 blocks input, anything else lets it through. The answer is -1 when
// blocking is not available, else 1 if input was not recorded as blocked and 0 if it was. The
// record itself is left to the caller.
int SetInputBlocking(BDS *bds, int flag) {
  if (!bds->api.block_input || !(g_platform.win98_or_me || g_platform.win2000_up)) return -1;
  typedef BOOL(WINAPI * BlockInputFn)(BOOL);
  auto block = reinterpret_cast<BlockInputFn>(reinterpret_cast<void *>(bds->api.block_input));
  // A system whose BlockInput is only a stub cannot block input at all.
  if (!block(flag ? FALSE : TRUE) && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) return -1;
  return bds->res.input_blocked ? 0 : 1;
}

int KeyToggle(BDS *, int set, int32_t code, int32_t state) {
  BYTE keys[256];
  if (!GetKeyboardState(keys)) memset(keys, 0, sizeof keys);
  uint8_t vk = uint8_t(code);
  int current = keys[vk] & 1;
  if (!set) return current;
  // A press and release flips the key, so it is sent only when the state differs from the wanted
  // one. The value returned is the state before the change.
  if (current != (state != 0)) {
    BYTE scan = BYTE(MapVirtualKeyA(vk, 0));
    keybd_event(vk, scan, KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(vk, scan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    if (g_platform.win9x) {
      keys[vk] = BYTE((keys[vk] & ~1) | (state ? 1 : 0));
      SetKeyboardState(keys);
    }
  }
  return current;
}

int FnKeyToggle(BDS *bds, int set, int32_t code, int32_t state) { return KeyToggle(bds, set, code, state); }

int FnWaitForKey(BDS *bds, ArgFrame *args) {
  bds->lib.wait_key_count = 0;
  for (int i = 1; i <= 5; ++i) {
    const char *text = CellText(bds, args->arg[i]);
    if (!*text) break;
    if (!ParseKeyName(bds, i, text)) return 0;
    bds->lib.wait_key_count = int16_t(i);
  }
  while (!bds->error.cancel_flag) {
    if (int hit = PollKeys(bds)) return hit;
    PumpMessages(bds);
    DelayWithMessages(bds, kPollMs);
  }
  return 0;
}

// The list is separated by tabs, and empty items keep their number: in "a\t\tb" the key b answers
// 3.
int FnWaitForKeyEx(BDS *bds, const char *list, double seconds) {
  DWORD start = GetTickCount();
  bds->lib.wait_key_count = 0;
  const char *p = list ? list : "";
  for (int position = 1; *p && position <= kMaxWaitKeys; ++position) {
    const char *end = strchr(p, '\t');
    size_t length = end ? size_t(end - p) : strlen(p);
    if (length) {
      char item[kScratchSlot];
      // lstrcpynA counts the terminator, hence length + 1; a longer item is cut to the buffer.
      lstrcpynA(item, p, int(length < sizeof item ? length + 1 : sizeof item));
      if (!ParseKeyName(bds, position, item)) return 0;
      bds->lib.wait_key_count = int16_t(position);
    } else {
      bds->lib.wait_key_codes[position] = 0;  // keeps its place, waits for nothing
    }
    if (!end) break;
    p = end + 1;
  }
  // Negative seconds wait without limit, about zero polls once, and the rest becomes milliseconds:
  // 2.5 gives 2 * 1000 + 500 = 2500.
  bool endless = seconds < -0.0001, once = !endless && seconds <= 0.0001;
  DWORD limit = 0;
  if (!endless && !once) {
    double whole = double(int64_t(seconds));
    limit = DWORD(int64_t(whole) * 1000 + int64_t((seconds - whole) * 1000));
  }
  while (!bds->error.cancel_flag) {
    if (int hit = PollKeys(bds)) return hit;
    if (once) return 0;
    // The unsigned difference stays right when the tick count wraps around to zero.
    if (!endless && GetTickCount() - start >= limit) return 0;
    PumpMessages(bds);
    DelayWithMessages(bds, kPollMs);
  }
  return 0;
}

int FnIsKeyDown(BDS *, int32_t request) {
  // GetAsyncKeyState reports physical buttons, so with swapped buttons the logical right one is
  // VK_LBUTTON. The right button counts as Shift and the middle one as Ctrl.
  int right = GetSystemMetrics(SM_SWAPBUTTON) ? VK_LBUTTON : VK_RBUTTON;
  bool shift = Down(VK_SHIFT) || GetKeyState(VK_RBUTTON) < 0 || (GetAsyncKeyState(right) & 0x8000);
  bool ctrl = Down(VK_CONTROL) || Down(VK_MBUTTON);
  switch (request) {
    case 0: return shift && ctrl;
    case 1: return ctrl;
    case 2: return shift;
    case 3: return shift || ctrl;
  }
  return 0;
}

int FnIgnoreInput(BDS *bds, int32_t mode) {
  if (mode == -1) return bds->res.input_blocked ? 1 : 0;
  if (mode != 0 && mode != 1) return -1;
  // 1 - mode matches the inverted flag: mode 1 passes 0 and blocks. The record below changes only
  // after this succeeds.
  if (SetInputBlocking(bds, 1 - mode) == -1) return -1;
  int previous = bds->res.input_blocked ? 1 : 0;
  bds->res.input_blocked = uint32_t(mode);
  return previous;
}

FARPROC SendInputEntry() {
  static FARPROC entry = GetProcAddress(GetModuleHandleA("USER32.DLL"), "SendInput");
  return entry;
}

void SendInputRecord(FARPROC send_input, INPUT &input) {
  typedef UINT(WINAPI * SendInputFn)(UINT, INPUT *, int);
  reinterpret_cast<SendInputFn>(reinterpret_cast<void *>(send_input))(1, &input, sizeof input);
}
