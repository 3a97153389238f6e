// WinCloseNot: closes every visible titled top-level window that none of
// its arguments names. It reads all its arguments itself, once per window
// (so an argument may name windows by an expression), and once more at the
// end to move past them.
#include "lib/system/window_functions.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/eval/evaluator.h"
#include "engine/exec/message_pump.h"
#include "engine/lex/keyword_ids.h"
#include "lib/system/window_lookup.h"

namespace {

constexpr int kCloseTitleMax = 128;  // a title takes part with 127 characters

// Back at the start of the argument list, its "(" the current token.
void RewindList(BDS *bds) {
  bds->lex.prog = bds->lib.close_not_list;
  bds->lex.token_kind = TOK_KEYWORD;
  bds->lex.delim_type = KW_LPAREN;
  lstrcpynA(bds->lex.token_text, "(", kScratchSlot);
}

bool IsToken(const BDS *bds, int id) { return bds->lex.token_kind == TOK_KEYWORD && bds->lex.delim_type == id; }

// The argument's text in the width C, read from the cell; null with 3056.
const char *ArgText(BDS *bds, ExprCell *cell, char *) {
  if (!CellToString(bds, &cell->v)) return nullptr;
  return reinterpret_cast<const char *>(HeapPtr(bds, cell->v.text));
}
const wchar_t *ArgText(BDS *bds, ExprCell *cell, wchar_t *) {
  if (!CellToUnicode(bds, &cell->v)) return nullptr;
  return reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->v.wide));
}

// Reads one argument at the cursor and sets *spared when it spares the
// window (null window: only reads). The cursor then stands on the separator.
template <class C>
bool ReadArgument(BDS *bds, HWND window, const C *title, bool *spared) {
  get_token(bds);
  if (bds->error.err) return false;
  ExprCell arg;
  InitExprCell(bds, &arg);
  ProcessSubExpression(bds, &arg, 0, 0, nullptr);
  if (!bds->error.err && window) {
    const C *text = ArgText(bds, &arg, static_cast<C *>(nullptr));
    if (!text) {
      if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedString;
    } else if (IsWinIdT(bds, text)) {
      if (WinIdT(bds, text) == window) *spared = true;
    } else {
      C title_copy[kCloseTitleMax], pattern[kScratchSlot];
      WinTextCopy(bds, title_copy, title, kCloseTitleMax);
      WinTextCopy(bds, pattern, text, kScratchSlot);
      if (TitleMatchesT(title_copy, pattern)) *spared = true;
    }
  }
  ReleaseExprCell(bds, &arg);
  if (bds->error.err) return false;
  if (!IsToken(bds, KW_COMMA) && !IsToken(bds, KW_RPAREN)) {
    bds->error.err = kMsgWinCloseNotFunctionSyntaxError;
    return false;
  }
  return true;
}

template <class C>
BOOL CloseUnlessNamed(HWND window, LPARAM param) {
  BDS *bds = reinterpret_cast<BDS *>(param);
  C title[kCloseTitleMax];
  if (!GetTitle(window, title, kCloseTitleMax) || !title[0]) return TRUE;
  if (!WinTextCompare(title, WIN_LIT(C, "WinOldAp")) || !IsWindowVisible(window)) return TRUE;
  RewindList(bds);
  // Every argument is evaluated, also after one that spares the window:
  // an argument may have effects of its own.
  bool spared = false;
  do {
    if (!ReadArgument(bds, window, title, &spared)) return FALSE;
  } while (!IsToken(bds, KW_RPAREN));
  if (!spared && window != bds->host.hwnd_host && PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) &&
      bds->settings.post_command_delay)
    DelayWithMessages(bds, bds->settings.post_command_delay);
  RewindList(bds);
  return TRUE;
}

template <class C>
int CloseNot(BDS *bds, WNDENUMPROC callback) {
  bds->lib.close_not_list = bds->lex.prog;
  EnumWindows(callback, reinterpret_cast<LPARAM>(bds));
  if (bds->error.err) return 0;
  RewindList(bds);
  bool unused = false;
  do {
    if (!ReadArgument<C>(bds, nullptr, nullptr, &unused)) return 0;
  } while (!IsToken(bds, KW_RPAREN));
  return 1;
}

}  // namespace

extern "C" {
BOOL CALLBACK WinEnumClose(HWND window, LPARAM bds) { return CloseUnlessNamed<char>(window, bds); }
BOOL CALLBACK WinEnumCloseW(HWND window, LPARAM bds) { return CloseUnlessNamed<wchar_t>(window, bds); }
}

int FnWinCloseNot(BDS *bds) { return CloseNot<char>(bds, WinEnumClose); }
int FnWinCloseNotW(BDS *bds) { return CloseNot<wchar_t>(bds, WinEnumCloseW); }
