// Built-ins of the dispatchers: the button names of the next box, Message,
// DebugData and Terminate.
#include "dispatch/inline_builtins.h"
#include <cstring>
#include <initializer_list>
#include "engine/core/heap.h"
#include "engine/errors/messages.h"
#include "engine/core/process_state.h"
#include "engine/errors/run_codes.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/value_cell.h"
#include "lib/system/system_services.h"
#include "ui/ask_boxes.h"

namespace {

// Carries out the script built-ins that show or name boxes, write debug output or stop the run.
// Message and Terminate come in ANSI and wide forms that share templates; overloads on the
// character type pick the matching box and copy routines. Button names are only stored here, in
// bds->ui, each text form with its own flag. Terminate ends a run by leaving kRunStopped in
// bds->error.err.
constexpr int kCaptionSize = 2050;
constexpr int kSoundQuiet = 99;

template <class Char>
bool Empty(const Char *text) {
  return !text || !text[0];
}

// Turns a null text, as an omitted argument without a default gives, into an empty one, so the
// copy and box calls get a real string.
const char *Or(const char *text) { return text ? text : ""; }
const wchar_t *Or(const wchar_t *text) { return text ? text : L""; }

int ShowBox(BDS *bds, const char *text, const char *caption) {
  return MessageBoxClipped(bds, bds->host.hwnd_owner, text, caption, MB_SETFOREGROUND);
}
int ShowBox(BDS *bds, const wchar_t *text, const wchar_t *caption) {
  return MessageBoxClippedW(bds, bds->host.hwnd_owner, text, caption, MB_SETFOREGROUND);
}

void CopyCaption(BDS *bds, char *to, const char *from) { xstrncpy(bds, to, Or(from), kCaptionSize); }
void CopyCaption(BDS *bds, wchar_t *to, const wchar_t *from) { xstrncpyW(bds, to, Or(from), kCaptionSize); }

// The box of Message and Terminate: brought forward, with user input let
// through while it shows; answers the box's answer.
template <class Char>
int ShowScriptBox(BDS *bds, const Char *title, const Char *text, const char *sound) {
  ForceForeground(bds, bds->host.hwnd_host, 0);
  // The earlier state is kept so that it can be put back after the box closes; a negative answer
  // is not restored.
  int blocked = SetInputBlocking(bds, 1);
  Char caption[kCaptionSize];
  // The title is cut to the local buffer's size, while the text goes to the box at its full
  // length.
  CopyCaption(bds, caption, title);
  if (bds->settings.sounds_on) PlaySoundEvent(bds, sound, kSoundQuiet);
  int answer = ShowBox(bds, Or(text), caption);
  if (blocked >= 0) SetInputBlocking(bds, blocked);
  return answer;
}

// A condition of 0 answers 1 and the script goes on. Any other value stops it: with title and text
// both empty, no box appears, but the error is still set.
template <class Char>
int Terminate(BDS *bds, int32_t condition, const Char *title, const Char *text) {
  if (!condition) return 1;
  if (!Empty(title) || !Empty(text)) ShowScriptBox(bds, title, text, "SystemHand");
  bds->error.err = kRunStopped;
  return 0;
}

const char *AnsiOf(BDS *bds, ExprCell *cell) {
  return CellToString(bds, &cell->v) && cell->v.text ? reinterpret_cast<const char *>(HeapPtr(bds, cell->v.text))
                                                      : nullptr;
}
const wchar_t *WideOf(BDS *bds, ExprCell *cell) {
  return CellToUnicode(bds, &cell->v) && cell->v.wide
             ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->v.wide))
             : nullptr;
}

// Both names must convert before either is stored, so a failure leaves this form's previous names
// and flag as they were.
void StoreAnsiNames(BDS *bds, ExprCell *ok, ExprCell *cancel) {
  const char *a = AnsiOf(bds, ok), *b = AnsiOf(bds, cancel);
  if (!a || !b) return;
  xstrncpy(bds, bds->ui.button_names[0], a, sizeof bds->ui.button_names[0]);
  xstrncpy(bds, bds->ui.button_names[1], b, sizeof bds->ui.button_names[1]);
  bds->ui.button_names_set = 1;
}

void StoreWideNames(BDS *bds, ExprCell *ok, ExprCell *cancel) {
  const wchar_t *a = WideOf(bds, ok), *b = WideOf(bds, cancel);
  if (!a || !b) return;
  xstrncpyW(bds, bds->ui.button_names_w[0], a, 25);
  xstrncpyW(bds, bds->ui.button_names_w[1], b, 25);
  bds->ui.button_names_set_w = 1;
}

}  // namespace

int BuiltinButtonNames(BDS *bds, ExprCell *ok, ExprCell *cancel) {
  // The form the gateway made first, then the other one.
  if (g_platform.nt) {
    StoreWideNames(bds, ok, cancel);
    StoreAnsiNames(bds, ok, cancel);
  } else {
    StoreAnsiNames(bds, ok, cancel);
    StoreWideNames(bds, ok, cancel);
  }
  // A failed conversion in either form would otherwise leave its error behind and make the gateway
  // report the whole call as failed.
  bds->error.err = 0;
  return 1;
}

int BuiltinMessage(BDS *bds, const char *title, const char *text) {
  // Any nonzero box answer becomes 1, so the script cannot tell which button was pressed.
  return ShowScriptBox(bds, title, text, "SystemAsterisk") ? 1 : 0;
}

int BuiltinMessageW(BDS *bds, const wchar_t *title, const wchar_t *text) {
  return ShowScriptBox(bds, title, text, "SystemAsterisk") ? 1 : 0;
}

int BuiltinDebugData(BDS *bds, const char *caption, const char *text) {
  if (bds->quiet.quiet_mode) {
    ShowOrLogMessage(bds, nullptr, Or(text), Or(caption), MB_SETFOREGROUND);
    return 0;
  }
  char heading[64];
  LoadMyString(bds, nullptr, kMsgDebugData, heading, sizeof heading);
  // The cast is needed because a braced list deduces one element type, and heading alone would
  // decay to a non-const char pointer.
  for (const char *piece : {static_cast<const char *>(heading), Or(caption), " ", Or(text), "\r\n"})
    OutputDebugStringA(piece);
  return 0;
}

int BuiltinTerminate(BDS *bds, int32_t condition, const char *title, const char *text) {
  return Terminate(bds, condition, title, text);
}

int BuiltinTerminateW(BDS *bds, int32_t condition, const wchar_t *title, const wchar_t *text) {
  return Terminate(bds, condition, title, text);
}
