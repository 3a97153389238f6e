// The plain message box of the language (its text clipped), and Pause and
// AskYesNo, which ask through it.
#include <windows.h>
#include <new>
#include "engine/errors/message_ids.h"
#include "lib/system/system_services.h"
#include "ui/ask_boxes.h"
#include "ui/box_protocol.h"

namespace {

constexpr size_t kShownChars = 20000;
constexpr int kSoundQuiet = 99;

// The bytes of the first `limit` characters of an ANSI text (a double-byte
// character is never split), or its length when it is shorter.
size_t ClipPoint(const char *text, size_t length, size_t limit) {
  if (length <= limit) return length;
  const char *p = text;
  while (*p && size_t(CharNextA(p) - text) <= limit) p = CharNextA(p);
  return size_t(p - text);
}
size_t ClipPoint(const wchar_t *, size_t length, size_t limit) { return length < limit ? length : limit; }

int ShowMessageBox(HWND owner, const char *text, const char *caption, UINT flags) {
  return MessageBoxA(owner, text, caption, flags);
}
int ShowMessageBox(HWND owner, const wchar_t *text, const wchar_t *caption, UINT flags) {
  return MessageBoxW(owner, text, caption, flags);
}

template <class Char>
int ClippedBox(BDS *bds, HWND owner, const Char *text, const Char *caption, UINT flags) {
  static const Char kEmpty[1] = {0};
  static const Char kMore[] = {'.', '.', '.', 0};
  if (!text) text = kEmpty;
  size_t length = Win<Char>::Length(text);
  size_t keep = ClipPoint(text, length, kShownChars);
  if (keep == length) return ShowMessageBox(owner, text, caption ? caption : kEmpty, flags);
  Char *clipped = new (std::nothrow) Char[keep + 4];
  if (!clipped) {
    bds->error.err = kMsgUnableAllocateLockMemory;
    return IDCANCEL;
  }
  memcpy(clipped, text, keep * sizeof(Char));
  memcpy(clipped + keep, kMore, sizeof kMore);
  int answer = ShowMessageBox(owner, clipped, caption ? caption : kEmpty, flags);
  delete[] clipped;
  return answer;
}

// The box of Pause and AskYesNo: brought forward, input let through, the
// title cut to the work buffer; answers the box's answer and the saved block.
template <class Char>
int AskByMessageBox(BDS *bds, const Char *title, const Char *text, UINT flags, int *saved) {
  *saved = BeginAskBox(bds);
  Char caption[kBoxTextChars];
  Win<Char>::Copy(caption, title, kBoxTextChars);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, "SystemQuestion", kSoundQuiet);
  return ClippedBox(bds, bds->host.hwnd_owner, text, caption, flags | MB_SETFOREGROUND);
}

template <class Char>
int Pause(BDS *bds, const Char *title, const Char *text) {
  int saved;
  if (AskByMessageBox(bds, title, text, MB_OKCANCEL | MB_ICONWARNING, &saved) == IDCANCEL)
    bds->error.err = kMsgUserRequestedCancel;
  RestoreInput(bds, saved);
  return 1;
}

template <class Char>
int AskYesNo(BDS *bds, const Char *title, const Char *question) {
  int saved;
  int answer = AskByMessageBox(bds, title, question, MB_YESNOCANCEL | MB_ICONQUESTION, &saved);
  if (answer == IDCANCEL) {
    // Input stays let through after Cancel.
    bds->error.err = kMsgUserRequestedCancel;
    return 0;
  }
  RestoreInput(bds, saved);
  return answer == IDYES ? 1 : 0;
}

}  // namespace

int MessageBoxClipped(BDS *bds, HWND owner, const char *text, const char *caption, UINT flags) {
  return ClippedBox(bds, owner, text, caption, flags);
}

int MessageBoxClippedW(BDS *bds, HWND owner, const wchar_t *text, const wchar_t *caption, UINT flags) {
  return ClippedBox(bds, owner, text, caption, flags);
}

int FnPause(BDS *bds, const char *title, const char *text) { return Pause(bds, title, text); }
int FnPauseW(BDS *bds, const wchar_t *title, const wchar_t *text) { return Pause(bds, title, text); }
int FnAskYesNo(BDS *bds, const char *title, const char *question) { return AskYesNo(bds, title, question); }
int FnAskYesNoW(BDS *bds, const wchar_t *title, const wchar_t *question) {
  return AskYesNo(bds, title, question);
}
