// Built-ins of the dispatchers: the front ends that check or choose before
// another operation runs (FileExist, FileRead, FileWrite, DllHwnd, DllHinst,
// Dialog).
#include "dispatch/inline_builtins.h"
#include <cstring>
#include "engine/core/heap.h"
#include "engine/core/host_call.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_table.h"
#include "engine/errors/messages.h"
#include "ui/dialog_window.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_io.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/value_cell.h"
#include "lib/system/system_services.h"
#include "lib/system/window_lookup.h"

namespace {

constexpr int kOpenTest = 1;                 // FileExist also tests that the file can be opened
constexpr char kHostDialogName[] = "dialog";

// The open-file slot of a script's file handle, or null. A free slot holds
// handle 0, which names no file.
OpenFileSlot *OpenFile(BDS *bds, int32_t handle) {
  if (!handle) return nullptr;
  for (OpenFileSlot &slot : bds->res.open_files)
    if (slot.handle == reinterpret_cast<HANDLE>(intptr_t(handle))) return &slot;
  return nullptr;
}

// Position of the host's own "dialog" function in its table, or -1.
int HostDialogIndex(const BDS *bds) {
  auto *entry = static_cast<const KeywordEntry *>(bds->host.host_keyword_table);
  for (int k = 0; entry && entry[k].name_len; ++k)
    if (!strncmp(entry[k].name, kHostDialogName, sizeof entry[k].name)) return k;
  return -1;
}

void HostDialog(BDS *bds, ExprCell *result, ArgFrame *args) {
  int k = HostDialogIndex(bds);
  if (k >= 0) {
    CallHostFunctionByNumber(bds, k, result, args, -1);
    return;
  }
  ForceForeground(bds, bds->host.hwnd_host, 0);
  char text[200], caption[100];
  LoadMyString(bds, nullptr, kMsgDialogNotFoundParentTable, text, sizeof text);
  LoadMyString(bds, nullptr, kMsgInternalError, caption, sizeof caption);
  ShowOrLogMessage(bds, bds->host.hwnd_owner, text, caption, MB_SETFOREGROUND);
}

int WindowAnswer(HWND window, int instance) {
  if (window && instance) return int(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  return int(reinterpret_cast<intptr_t>(window));
}

}  // namespace

int BuiltinFileExist(BDS *bds, const char *name) {
  // A "/" is no part of a file name: nothing is looked at.
  if (name && strchr(name, '/')) return 0;
  return FnFileExist(bds, name, kOpenTest);
}

int BuiltinFileExistW(BDS *bds, const wchar_t *name) {
  if (name && wcschr(name, L'/')) return 0;
  return FnFileExistW(bds, name, kOpenTest);
}

int BuiltinFileRead(BDS *bds, ExprCell *result, int32_t handle) {
  OpenFileSlot *slot = OpenFile(bds, handle);
  if (!slot) {
    bds->error.err = kMsgFileReadFileNotCurrentlyOpen;
    return 0;
  }
  return slot->encoding ? FnFileReadW(bds, result, handle, slot) : FnFileRead(bds, result, handle, slot);
}

int BuiltinFileWrite(BDS *bds, int32_t handle, ExprCell *line) {
  OpenFileSlot *slot = OpenFile(bds, handle);
  if (!slot) {
    bds->error.err = kMsgFileWriteFileNotCurrentlyOpen;
    return 0;
  }
  ValueCell *cell = &line->v;
  if (slot->encoding) {
    if (!CellToUnicode(bds, cell)) {
      if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedUnicode;
      return 0;
    }
    return FnFileWriteW(bds, handle, slot, reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->wide)));
  }
  if (!CellToString(bds, cell)) {
    if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedString;
    return 0;
  }
  return FnFileWrite(bds, handle, slot, reinterpret_cast<const char *>(HeapPtr(bds, cell->text)));
}

int BuiltinDllWindow(BDS *bds, const char *title, int instance) {
  return WindowAnswer(FindWinByTitleDefault(bds, title), instance);
}

int BuiltinDllWindowW(BDS *bds, const wchar_t *title, int instance) {
  return WindowAnswer(FindWinByTitleDefaultW(bds, title), instance);
}

int BuiltinDialog(BDS *bds, ExprCell *result, ArgFrame *args, int count) {
  if (bds->host.host_dialog_flag) {
    HostDialog(bds, result, args);
    return 0;
  }
  bds->ui.dialog_font = g_platform.new_shell && bds->settings.display_setting_52
                            ? static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))
                            : nullptr;
  // The dialog's callbacks run in the function and on the line that opened it.
  int16_t saved_udf = bds->run.callback_udf;
  uint32_t saved_offset = bds->run.callback_line_offset;
  HGLOBAL saved_buffer = bds->run.callback_line_buffer;
  bds->run.callback_udf = bds->funcs.udf_current;
  bds->run.callback_line_offset = bds->run.cur_line_offset;
  bds->run.callback_line_buffer = bds->run.cur_line_buffer;
  const ValueCell &second = args->arg[2].v;
  const ValueCell &name = args->arg[1].v;
  const char *text = name.text ? reinterpret_cast<const char *>(HeapPtr(bds, name.text)) : nullptr;
  // An omitted show flag has no type flags: the dialog is shown.
  int answer = FnDialog(bds, text, second.variant, second.real, second.integer, count >= 2 ? second.flags : 0);
  bds->run.callback_udf = saved_udf;
  bds->run.callback_line_offset = saved_offset;
  bds->run.callback_line_buffer = saved_buffer;
  SetIntResult(result, answer);
  return answer;
}
