// AskLine and AskPassword: the one-line boxes LINEASK and PSWDASK with their
// shared dialog procedure, and the four forms of the answer.
#include <windows.h>
#include <string>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/values/code_pages.h"
#include "lib/values/secret_wipe.h"
#include "ui/ask_boxes.h"
#include "ui/box_protocol.h"

extern "C" INT_PTR CALLBACK GetVarBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace {

constexpr int kPromptId = 11, kEditId = 12;
constexpr int kLineMax = kBoxTextChars - 1;
constexpr int kFormatAnsi = 0, kFormatWide = 1, kFormatHexLast = 3;

// One call's texts; the typed line comes back in `answer`. The procedure
// serves both widths: `wide` tells which calls the box takes.
struct LineCall {
  BDS *bds;
  bool wide;
  bool password;
  bool confirmed;  // OK was pressed
  union {
    char a[kBoxTextChars];
    wchar_t w[kBoxTextChars];
  } title, prompt, default_text, answer;
};

template <class Char>
Char *Field(decltype(LineCall::title) &f);
template <>
char *Field<char>(decltype(LineCall::title) &f) { return f.a; }
template <>
wchar_t *Field<wchar_t>(decltype(LineCall::title) &f) { return f.w; }

template <class Char>
void InitLineBox(HWND dialog, LineCall *call) {
  BDS *bds = call->bds;
  StartBoxInit(bds, dialog, Field<Char>(call->title));
  Win<Char>::SetItemText(dialog, kPromptId, Field<Char>(call->prompt));
  Win<Char>::SetItemText(dialog, kEditId, Field<Char>(call->default_text));
  Win<Char>::SendItem(dialog, kEditId, EM_LIMITTEXT, kLineMax, 0);
  static const int kFontIds[] = {kPromptId, kEditId, IDOK, IDCANCEL, 0};
  if (bds->lib.list_font == 2 || Win<Char>::wide) SetGuiFont(dialog, kFontIds);
  FinishBoxInit(bds, dialog, Win<Char>::wide);
}

template <class Char>
void ReadLine(HWND dialog, LineCall *call) {
  Win<Char>::GetText(GetDlgItem(dialog, kEditId), Field<Char>(call->answer), kBoxTextChars);
}

// The digits of the UTF-16LE bytes: each unit as "%04X", low byte first.
std::string HexOfUnits(const wchar_t *units, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(count * 4);
  for (size_t i = 0; i < count; ++i) {
    unsigned u = units[i];
    hex += kDigits[(u >> 4) & 15];
    hex += kDigits[u & 15];
    hex += kDigits[(u >> 12) & 15];
    hex += kDigits[(u >> 8) & 15];
  }
  return hex;
}

// The copies of a typed password are wiped before they are freed.
int StoreLine(BDS *bds, ExprCell *result, const std::wstring &line, int32_t format) {
  if (format == kFormatWide) return SetWideResult(bds, result, line.c_str(), uint32_t(line.size()));
  WipedString<char> text;
  text.text = format == kFormatAnsi ? WideToScriptText(bds, line.c_str()) : HexOfUnits(line.c_str(), line.size());
  return SetTextResult(bds, result, text.text.c_str(), uint32_t(text.text.size()));
}

std::wstring WideLine(BDS *, const wchar_t *line) { return line; }
std::wstring WideLine(BDS *bds, const char *line) { return ScriptTextToWide(bds, line); }

// Shows the line or password box for `call`; the typed line is left in its
// answer. The box's answer: IDOK, 0 for Cancel; a box that the thread's quit
// message ended (its modal loop passes the quit on) answers IDOK with
// nothing typed, and that is no answer.
template <class Char>
INT_PTR ShowLineBox(BDS *bds, LineCall *call, const Char *title, const Char *prompt, const Char *default_text,
                    bool password) {
  call->bds = bds;
  call->wide = Win<Char>::wide;
  call->password = password;
  Win<Char>::Copy(Field<Char>(call->title), title, kBoxTextChars);
  Win<Char>::Copy(Field<Char>(call->prompt), prompt, kBoxTextChars);
  Win<Char>::Copy(Field<Char>(call->default_text), password ? nullptr : default_text, kBoxTextChars);
  int saved = BeginAskBox(bds);
  INT_PTR answer = Win<Char>::Box(password ? "PSWDASK" : "LINEASK", bds->host.hwnd_owner, GetVarBoxProc, call);
  RestoreInput(bds, saved);
  SettleAfterBox(bds);
  return answer == IDOK && !call->confirmed ? 0 : answer;
}

// A typed password is not left behind in freed memory.
void ForgetLineCall(LineCall *call) {
  SecureZeroMemory(call, sizeof *call);
  delete call;
}

template <class Char>
int AskLine(BDS *bds, const Char *title, const Char *prompt, const Char *default_text, ExprCell *result,
            int password, int32_t format) {
  if (format < kFormatAnsi || format > kFormatHexLast) {
    bds->error.err = kMsgAskLineInvalidFormat;
    return 0;
  }
  auto *call = NewBoxCall<LineCall>(bds);
  if (!call) return 0;
  INT_PTR answer = ShowLineBox(bds, call, title, prompt, default_text, password != 0);
  int stored = 0;
  if (answer == IDOK) {
    // ANSI text stays as typed; every other form goes through UTF-16.
    if (!Win<Char>::wide && format == kFormatAnsi)
      stored = SetTextResult(bds, result, call->answer.a);
    else {
      WipedString<wchar_t> line;
      line.text = WideLine(bds, Field<Char>(call->answer));
      stored = StoreLine(bds, result, line.text, format);
    }
  } else if (answer == 0) {
    bds->error.err = kMsgUserRequestedCancel;
  }
  ForgetLineCall(call);
  return stored;
}

}  // namespace

extern "C" INT_PTR CALLBACK GetVarBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto *call = reinterpret_cast<LineCall *>(lparam);
    AttachBoxState(dialog, call, call->bds);
    if (call->wide) InitLineBox<wchar_t>(dialog, call);
    else InitLineBox<char>(dialog, call);
    return TRUE;
  }
  auto *call = BoxState<LineCall>(dialog);
  if (!call || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      if (call->wide) ReadLine<wchar_t>(dialog, call);
      else ReadLine<char>(dialog, call);
      call->confirmed = true;
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

int FnAskLine(BDS *bds, const char *title, const char *prompt, const char *default_text, ExprCell *result,
              int password, int32_t format) {
  return AskLine(bds, title, prompt, default_text, result, password, format);
}

int FnAskLineW(BDS *bds, const wchar_t *title, const wchar_t *prompt, const wchar_t *default_text,
               ExprCell *result, int password, int32_t format) {
  return AskLine(bds, title, prompt, default_text, result, password, format);
}

int AskPasswordText(BDS *bds, const char *title, const char *prompt, char *answer, int size) {
  if (size > 0) answer[0] = 0;
  auto *call = NewBoxCall<LineCall>(bds);
  if (!call) return 0;
  int typed = ShowLineBox<char>(bds, call, title, prompt, nullptr, true) == IDOK;
  if (typed && size > 0) lstrcpynA(answer, call->answer.a, size);
  ForgetLineCall(call);
  return typed;
}
