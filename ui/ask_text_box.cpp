// AskTextBox: the resizable box of several lines (ASKTEXTBOX_WRAP and
// ASKTEXTBOX_NOWRAP) with its dialog procedure in both text widths.
#include <windows.h>
#include "engine/errors/message_ids.h"
#include "ui/ask_boxes.h"
#include "ui/box_protocol.h"

// Shows a resizable box with a multi-line edit and stores the text the user leaves in it.
// AskTextBox builds a TextBoxCall and runs the modal dialog; InitTextBox fills the controls from
// that record, and on OK ReadAnswer copies the edit's text into it, since the controls are gone
// once the box returns. AskTextBox then stores the answer and frees the memory. Default text and
// answer each prefer a global block of the needed size and fall back to a fixed buffer in the
// record, where longer text is cut.
extern "C" INT_PTR CALLBACK AskTextBoxDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" INT_PTR CALLBACK AskTextBoxDlgW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace {

constexpr int kPromptId = 11, kEditId = 12;
// Separate bits of the flags argument: 3 asks for both.
constexpr int kFlagNoWrap = 1, kFlagCaretAtEnd = 2;
constexpr UINT kMsgCaretToEnd = 2027;  // posted to the box: drop the focus's selection of the default text

// NewBoxCall hands the record out zeroed, which the code relies on: focus_seen starts at 0 and
// answer_block at none.
template <class Char>
struct TextBoxCall {
  BDS *bds;
  int32_t flags;
  int focus_seen;
  const Char *default_text;   // the default block, or default_buffer when it could not be had
  HGLOBAL answer_block;       // the answer, or none when it is in answer_buffer
  Char title[kBoxTextChars];
  Char prompt[kBoxTextChars];
  Char default_buffer[kBoxTextChars];
  Char answer_buffer[kBoxResultChars];
};

// Attaches the record before touching the controls, so the EN_SETFOCUS that comes later can find
// it. Placement follows StartBoxInit because that step centres the box.
template <class Char>
void InitTextBox(HWND dialog, TextBoxCall<Char> *call) {
  BDS *bds = call->bds;
  AttachBoxState(dialog, call, bds);
  StartBoxInit(bds, dialog, call->title);
  ApplyBoxPlacement(bds, dialog);
  Win<Char>::SetItemText(dialog, kPromptId, call->prompt);
  Win<Char>::SetItemText(dialog, kEditId, call->default_text);
  static const int kFontIds[] = {kPromptId, kEditId, IDOK, IDCANCEL, 0};
  if (bds->lib.list_font == 2 || Win<Char>::wide) SetGuiFont(dialog, kFontIds);
  FinishBoxInit(bds, dialog, Win<Char>::wide);
}

// The edit's text into a block of its own, or into the answer buffer when
// it is empty or the block cannot be had.
template <class Char>
void ReadAnswer(HWND dialog, TextBoxCall<Char> *call) {
  HWND edit = GetDlgItem(dialog, kEditId);
  // Counts characters without the terminator, hence the + 1 for both the block and the copy.
  int length = Win<Char>::TextLength(edit);
  if (length > 0) {
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(length + 1) * sizeof(Char))) {
      if (auto *text = static_cast<Char *>(GlobalLock(block))) {
        Win<Char>::GetText(edit, text, length + 1);
        GlobalUnlock(block);
        // From here the record owns the block, and AskTextBox frees it after the box.
        call->answer_block = block;
        return;
      }
      GlobalFree(block);
    }
  }
  // The buffer takes 1280 characters and the terminator, so a longer answer is shortened when no
  // block was available.
  Win<Char>::GetText(edit, call->answer_buffer, kBoxResultChars);
}

// The prompt changes only in width and the edit takes up the change in height. A client area of
// 500 by 400 gives an edit of 482 by 240 and buttons at 358.
void SizeTextBox(HWND dialog, int width, int height) {
  HWND prompt = GetDlgItem(dialog, kPromptId);
  RECT r;
  GetWindowRect(prompt, &r);
  SetWindowPos(prompt, nullptr, 0, 0, width - 18, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, kEditId), nullptr, 0, 0, width - 18, height - 160, SWP_NOMOVE | SWP_NOZORDER);
  PlaceButtonPair(dialog, width, height - 42);
}

template <class Char>
INT_PTR TextBoxDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    InitTextBox(dialog, reinterpret_cast<TextBoxCall<Char> *>(lparam));
    return TRUE;
  }
  auto *call = BoxState<TextBoxCall<Char>>(dialog);
  if (!call) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          ReadAnswer(dialog, call);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kEditId:
          // Only the first focus counts. When the user returns to the edit later, the caret and
          // selection are left alone.
          if (HIWORD(wparam) == EN_SETFOCUS && !call->focus_seen) {
            call->focus_seen = 1;
            // Posted, not sent, so that it is handled after the dialog manager has finished
            // setting the focus and selecting the text.
            if (call->flags & kFlagCaretAtEnd) PostMessageA(dialog, kMsgCaretToEnd, 0, 0);
          }
          return FALSE;
      }
      return FALSE;
    case kMsgCaretToEnd:
      // A start of -1 removes the selection. The scroll comes second, so that it brings the
      // resulting caret position into view.
      Win<Char>::SendItem(dialog, kEditId, EM_SETSEL, WPARAM(-1), LPARAM(-1));
      Win<Char>::SendItem(dialog, kEditId, EM_SCROLLCARET, 0, 0);
      return TRUE;
    case WM_SIZE:
      if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) SizeTextBox(dialog, LOWORD(lparam), HIWORD(lparam));
      return FALSE;
  }
  return FALSE;
}

// Returns 1 only when an answer was stored. Cancel, a failed box and a failed store all return 0.
template <class Char>
int AskTextBox(BDS *bds, const Char *title, const Char *prompt, const Char *default_text, int32_t flags,
               ExprCell *result, DLGPROC proc) {
  auto *call = NewBoxCall<TextBoxCall<Char>>(bds);
  if (!call) return 0;
  call->bds = bds;
  call->flags = flags;
  Win<Char>::Copy(call->title, title, kBoxTextChars);
  Win<Char>::Copy(call->prompt, prompt, kBoxTextChars);
  static const Char kEmpty[1] = {0};
  if (!default_text) default_text = kEmpty;
  size_t length = Win<Char>::Length(default_text);
  HGLOBAL default_block = GlobalAlloc(GMEM_MOVEABLE, (length + 1) * sizeof(Char));
  auto *copy = default_block ? static_cast<Char *>(GlobalLock(default_block)) : nullptr;
  if (copy) {
    memcpy(copy, default_text, (length + 1) * sizeof(Char));
    call->default_text = copy;
  } else {
    // Without a block the default text is cut to 2049 characters, and the box still opens.
    Win<Char>::Copy(call->default_buffer, default_text, kBoxTextChars);
    call->default_text = call->default_buffer;
  }
  int saved = BeginAskBox(bds);
  INT_PTR answer = Win<Char>::Box(flags & kFlagNoWrap ? "ASKTEXTBOX_NOWRAP" : "ASKTEXTBOX_WRAP",
                                  bds->host.hwnd_owner, proc, call);
  // Runs whatever the end code, so here Cancel puts the input block back too.
  RestoreInput(bds, saved);
  SettleAfterBox(bds);
  if (default_block) {
    // A non-null copy means the lock succeeded, so the unlock matches it exactly. The block has to
    // last until the box has closed, because InitTextBox reads from it.
    if (copy) GlobalUnlock(default_block);
    GlobalFree(default_block);
  }
  int stored = 0;
  if (answer == IDOK) {
    if (call->answer_block) {
      if (auto *text = static_cast<const Char *>(GlobalLock(call->answer_block))) {
        stored = SetBoxAnswer(bds, result, text, Win<Char>::Length(text));
        GlobalUnlock(call->answer_block);
      } else {
        bds->error.err = kMsgUnableAllocateLockMemory;
      }
    } else {
      stored = SetBoxAnswer(bds, result, call->answer_buffer, Win<Char>::Length(call->answer_buffer));
    }
  } else if (answer == 0) {
    bds->error.err = kMsgUserRequestedCancel;
  }
  // The record has no destructor, so its block must be freed before the record is deleted.
  if (call->answer_block) GlobalFree(call->answer_block);
  delete call;
  return stored;
}

}  // namespace

extern "C" INT_PTR CALLBACK AskTextBoxDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return TextBoxDialog<char>(dialog, message, wparam, lparam);
}

extern "C" INT_PTR CALLBACK AskTextBoxDlgW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return TextBoxDialog<wchar_t>(dialog, message, wparam, lparam);
}

// The unnamed integer argument is accepted and ignored.
int FnAskTextBox(BDS *bds, const char *title, const char *prompt, const char *default_text, int32_t flags,
                 int32_t, ExprCell *result) {
  return AskTextBox(bds, title, prompt, default_text, flags, result, AskTextBoxDlg);
}

int FnAskTextBoxW(BDS *bds, const wchar_t *title, const wchar_t *prompt, const wchar_t *default_text,
                  int32_t flags, int32_t, ExprCell *result) {
  return AskTextBox(bds, title, prompt, default_text, flags, result, AskTextBoxDlgW);
}
