// WinCloseNot: closes every visible titled top-level window that none of
// its arguments names. It reads its arguments itself, once per window (so an
// argument may name windows by an expression), and once more at the end to
// move past them.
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
  bds->prog = bds->close_not_list;
  bds->token_kind = TOK_KEYWORD;
  bds->delim_type = KW_LPAREN;
  lstrcpynA(bds->token_text, "(", kScratchSlot);
}

bool IsToken(const BDS *bds, int id) { return bds->token_kind == TOK_KEYWORD && bds->delim_type == id; }

// The argument's text in the width C, read from the cell; null with 3056.
const char *ArgText(BDS *bds, ExprCell *cell, char *) {
  if (!CellToString(bds, &cell->v)) return nullptr;
  return reinterpret_cast<const char *>(HeapPtr(bds, cell->v.text));
}
const wchar_t *ArgText(BDS *bds, ExprCell *cell, wchar_t *) {
  if (!CellToUnicode(bds, &cell->v)) return nullptr;
  return reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->v.wide));
}

// Reads one argument at the cursor and tells whether it spares the window
// (null window: only reads). The cursor then stands on the separator.
template <class C>
bool ReadArgument(BDS *bds, HWND window, const C *title, bool *spared) {
  get_token(bds);
  if (bds->err) return false;
  ExprCell arg;
  InitExprCell(bds, &arg);
  ProcessSubExpression(bds, &arg, 0, 0, nullptr);
  if (!bds->err && window) {
    const C *text = ArgText(bds, &arg, static_cast<C *>(nullptr));
    if (!text) {
      if (!bds->err) bds->err = kMsgVariableCouldNotConvertedString;
    } else if (IsWinIdT(bds, text)) {
      *spared = WinIdT(bds, text) == window;
    } else {
      C title_copy[kCloseTitleMax], pattern[kScratchSlot];
      WinTextCopy(bds, title_copy, title, kCloseTitleMax);
      WinTextCopy(bds, pattern, text, kScratchSlot);
      *spared = TitleMatchesT(title_copy, pattern) != 0;
    }
  }
  ReleaseExprCell(bds, &arg);
  if (bds->err) return false;
  if (!IsToken(bds, KW_COMMA) && !IsToken(bds, KW_RPAREN)) {
    bds->err = kMsgWinCloseNotFunctionSyntaxError;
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
  bool spared = false;
  for (;;) {
    if (!ReadArgument(bds, window, title, &spared)) return FALSE;
    if (spared || IsToken(bds, KW_RPAREN)) break;
  }
  if (!spared && window != bds->hwnd_host && PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) &&
      bds->post_command_delay)
    DelayWithMessages(bds, bds->post_command_delay);
  RewindList(bds);
  return TRUE;
}

template <class C>
int CloseNot(BDS *bds, WNDENUMPROC callback) {
  bds->close_not_list = bds->prog;
  EnumWindows(callback, reinterpret_cast<LPARAM>(bds));
  if (bds->err) return 0;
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
