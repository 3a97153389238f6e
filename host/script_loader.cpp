// Running scripts: ProcessDaBatBuffer for the host's script and
// LoadScriptFile for a called file. Both turn the text into ANSI with LF
// line ends, expand its #include lines, scramble it in place (terminator
// too, so the reader finds the end) and hand it to the line loop.
#include "host/script_loader.h"
#include "engine/errors/error_box.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/line_loop.h"
#include "engine/core/math_errors.h"
#include "engine/core/running_instances.h"
#include "engine/exec/message_pump.h"
#include "engine/lex/scramble.h"
#include "engine/exec/structure_stack.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "host/encoded_script.h"
#include "host/includes.h"
#include <cstring>
#include <cwchar>

namespace {

constexpr uint32_t kIncludeAtLoad = 1;  // include_bits: expand before the run
constexpr DWORD kSettleMs = 20;         // pause around a run for pending messages

// Locks a moveable block for a scope; Unlock() ends the lock early.
class BlockLock {
 public:
  explicit BlockLock(HGLOBAL handle) : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {}
  ~BlockLock() { Unlock(); }
  BlockLock(const BlockLock &) = delete;
  BlockLock &operator=(const BlockLock &) = delete;
  template <class T> T *As() const { return static_cast<T *>(data_); }
  void Unlock() {
    if (data_) GlobalUnlock(handle_);
    data_ = nullptr;
  }

 private:
  HGLOBAL handle_;
  void *data_;
};

// Frees a block this module allocated, on every path.
struct BlockOwner {
  HGLOBAL handle;
  explicit BlockOwner(HGLOBAL h) : handle(h) {}
  ~BlockOwner() {
    if (handle) GlobalFree(handle);
  }
  BlockOwner(const BlockOwner &) = delete;
  BlockOwner &operator=(const BlockOwner &) = delete;
};

// Frees a block that will not be run; always null.
HGLOBAL Discard(HGLOBAL block) {
  GlobalFree(block);
  return nullptr;
}

// A load error: the line text is message line_number (or err_line as set
// when 0), severe, so the run ends. The error stays in the error word: a
// Call whose file did not run ends its caller by it.
void ReportLoadError(BDS *bds, int line_number, int err) {
  bds->error.err = uint16_t(err);
  ShowScriptError(bds, nullptr, line_number, err, SEVERITY_SEVERE);
}

void ReportIncludeFailure(BDS *bds, int answer, const char *failed_name) {
  if (answer == -1) return ReportLoadError(bds, kMsgCouldNotAllocateLockWorkBuffer, kMsgExecutionError);
  if (answer == -2) return ReportLoadError(bds, kMsgIncludeFilesTooDeeplyNested16, kMsgExecutionError);
  lstrcpynA(bds->scratch.err_line, failed_name, kScratchSlot);
  ReportLoadError(bds, 0, kMsgUnableAccessProcessSpecifiedIncludeFile);
}

bool HasByteOrderMark(const char *text) {
  uint16_t first = uint16_t(uint8_t(text[0]) | uint8_t(text[1]) << 8);
  return first == 0xFEFF || first == 0xFFFE;
}

void SwapByteOrder(wchar_t *units, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) units[i] = wchar_t(uint16_t(units[i]) << 8 | uint16_t(units[i]) >> 8);
}

// Units of UTF-16 text before its zero unit, within max units.
uint32_t WideLength(const wchar_t *text, uint32_t max) {
  uint32_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

// Scrambles length + 1 bytes of the block; false when it cannot be locked
// or is too small for them.
bool ScrambleBlock(BDS *bds, HGLOBAL block, uint32_t length) {
  BlockLock lock(block);
  uint8_t *text = lock.As<uint8_t>();
  if (!text || SIZE_T(length) + 1 > GlobalSize(block)) return false;
  ScrambleScriptBuffer(bds, text, length + 1);
  return true;
}

// Steps before expansion of the host's script: measure, convert UTF-16,
// normalise. False when it cannot be started.
bool PrepareHostScript(BDS *bds, HGLOBAL script, uint32_t *length) {
  BlockLock lock(script);
  char *text = lock.As<char>();
  if (!text) return false;
  SIZE_T size = GlobalSize(script);
  size_t n = strnlen(text, size);
  if (n == size) return false;  // no terminator inside the block
  if (n >= 2 && HasByteOrderMark(text)) {
    uint32_t units = WideLength(reinterpret_cast<wchar_t *>(text), uint32_t(size / 2));
    n = UnicodeScriptToAnsi(bds, text, 2 * units);
    if (!n) return false;
  }
  NormalizeLineBreaks(text);
  *length = uint32_t(n);
  return true;
}

void ResetRunState(BDS *bds, HostCommandProc proc, void *keyword_table) {
  bds->error.err = 0;  // a script that could not be started left its error
  bds->error.cancel_flag = 0;
  bds->error.break_key_hit = 0;
  bds->ui.button_names_set = bds->ui.button_names_set_w = 0;
  bds->debug.debug_step = 0;
  // Nothing of the last run's structures and handlers reaches this one: no
  // open loop, no armed handler, no pending line error.
  ClearStructureStack(bds);
  bds->run.in_loop = 0;
  bds->run.in_execute = 0;
  bds->run.gosub_kind = 0;
  bds->run.pending_line_err = 0;
  bds->error.force_continue = 0;
  bds->error.cancel_mode = -1;
  bds->error.errhandler_mode = 0;
  bds->error.cancel_handler_udf[0] = 0;
  bds->error.error_handler_udf[0] = 0;
  InstallMathErrorHook();
  ClearPendingMathError();
  bds->error.error_mode = 1;  // @CANCEL
  bds->settings.fast_yield = 0;
  bds->run.stmt_class = 0;
  bds->run.top_state = 0;
  bds->run.if_state = -1;
  bds->error.handler_err = 0;
  bds->host.call_depth = 0;
  bds->funcs.udf_call_depth = 0;
  bds->host.host_command_proc = proc;
  bds->host.host_keyword_table = keyword_table;
  bds->ui.cur_cursor = bds->ui.wait_cursor;
  bds->error.cancel_notify = 1;
}

// Lets the host's pending messages through and shows the run's cursor.
void SettleAndShowCursor(BDS *bds) {
  DelayWithMessages(bds, kSettleMs);
  PumpMessages(bds);
  SetCursor(bds->ui.cur_cursor);
}

// Runs the host's script from its first line with an empty result cell;
// the outcome stays in the final_ fields.
void RunHostScript(BDS *bds, HGLOBAL script, uint32_t length) {
  ExprCell result;
  memset(&result, 0, sizeof result);
  result.var_index = VAR_INDEX_NONE;
  result.var_segment = -1;
  uint32_t line_start = 0, read_pos = 0;
  RunningInstanceScope running(bds);  // COM events may run script code now
  RunScriptBuffer(bds, &result, script, length, &line_start, &read_pos);
  ClearValueCell(bds, &result.v, 0, CELL_EXPR);
}

// Reads the whole file into a new block with a zero after it; false after
// the error box.
bool ReadWholeFile(BDS *bds, const char *path, HGLOBAL *block, uint32_t *size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    lstrcpynA(bds->scratch.err_line, path, kScratchSlot);
    ReportLoadError(bds, 0, kMsgSpecifiedMenuBatchFileNotFound);
    return false;
  }
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  HGLOBAL h = nullptr;
  if (high == 0 && low < 0x7FFFFFFF) h = GlobalAlloc(GMEM_MOVEABLE, low + 1);
  if (!h) {
    CloseHandle(file);
    ReportLoadError(bds, kMsgUnableAllocateMemoryMenuBatchFile, kMsgExecutionError);
    return false;
  }
  char *text = static_cast<char *>(GlobalLock(h));
  if (!text) {
    CloseHandle(file);
    GlobalFree(h);
    ReportLoadError(bds, kMsgUnableLockMemoryMenuBatchFile, kMsgExecutionError);
    return false;
  }
  DWORD got = 0;
  bool read = ReadFile(file, text, low, &got, nullptr) && got == low;
  CloseHandle(file);
  if (read) text[low] = 0;
  GlobalUnlock(h);
  if (!read) {
    GlobalFree(h);
    ReportLoadError(bds, kMsgFileIOErrorReadingBatch, kMsgExecutionError);
    return false;
  }
  *block = h;
  *size = low;
  return true;
}

// Decodes, converts and normalises a loaded file; *length becomes the
// length of the text it now holds. False after the error box.
bool PrepareLoadedText(BDS *bds, HGLOBAL block, uint32_t size, uint32_t *length) {
  BlockLock lock(block);
  char *text = lock.As<char>();
  if (!text) {
    ReportLoadError(bds, kMsgUnableLockMemoryMenuBatchFile, kMsgExecutionError);
    return false;
  }
  uint8_t first = uint8_t(text[0]);
  if (size && first >= 1 && first <= 3 && !DecodeScriptBuffer(bds, text, size)) return false;
  if (size >= 2 && HasByteOrderMark(text)) {
    *length = UnicodeScriptToAnsi(bds, text, size & ~1u);
    if (!*length) {
      ReportLoadError(bds, kMsgErrorConvertingUnicodeBatchMenuFile, kMsgExecutionError);
      return false;
    }
  } else {
    *length = uint32_t(strnlen(text, size));
  }
  NormalizeLineBreaks(text);
  return true;
}

}  // namespace

uint32_t UnicodeScriptToAnsi(BDS *bds, char *text, uint32_t byte_length) {
  auto *wide = reinterpret_cast<wchar_t *>(text);
  uint32_t units = WideLength(wide, byte_length / 2);
  if (units && uint16_t(wide[0]) == 0xFFFE) SwapByteOrder(wide, units);
  uint32_t start = units && uint16_t(wide[0]) == 0xFEFF ? 1 : 0;
  int count = int(units - start);
  UINT code_page = bds ? bds->settings.code_page : CP_ACP;
  int need = count ? WideCharToMultiByte(code_page, 0, wide + start, count, nullptr, 0, nullptr, nullptr) : 0;
  if (need <= 0 || uint32_t(need) + 1 > byte_length) return 0;
  HGLOBAL temp = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(need) + 1);
  if (!temp) return 0;
  BlockOwner owner(temp);
  BlockLock lock(temp);
  char *ansi = lock.As<char>();
  if (!ansi) return 0;
  int made = WideCharToMultiByte(code_page, 0, wide + start, count, ansi, need, nullptr, nullptr);
  if (made <= 0 || made > need) return 0;
  ansi[made] = 0;
  uint32_t length = uint32_t(strlen(ansi));
  if (!length) return 0;
  memcpy(text, ansi, SIZE_T(length) + 1);
  return length;
}

extern "C" uint32_t ProcessDaBatBuffer(HWND window, HGLOBAL bds_handle, HGLOBAL script_handle,
                                       HostCommandProc host_command_proc, void *host_keyword_table) {
  BlockLock record(bds_handle);
  BDS *bds = record.As<BDS>();
  if (!bds) return 0;
  bds->host.hwnd_owner = window;
  uint32_t length = 0;
  if (!PrepareHostScript(bds, script_handle, &length)) return 0;
  if ((bds->settings.include_bits & kIncludeAtLoad) && length) {
    char failed[kScratchSlot] = "";
    int expanded = ExpandIncludes(bds, script_handle, bds->run.script_path, nullptr, failed, 0);
    if (expanded < 1) {
      ReportIncludeFailure(bds, expanded, failed);
      return 0;
    }
    length = uint32_t(expanded);
  }
  if (!ScrambleBlock(bds, script_handle, length)) return 0;
  BlockLock vars(bds->vars.var_table_mem);
  bds->vars.var_table = vars.As<VarEntry>();
  if (!bds->vars.var_table) return 0;
  bds->heap.heap_base = bds->heap.heap_commit;
  if (!bds->heap.heap_base) return 0;
  HWND parent = window ? GetParent(window) : nullptr;
  bds->host.hwnd_host = parent ? parent : window;
  ResetRunState(bds, host_command_proc, host_keyword_table);
  SettleAndShowCursor(bds);
  RunHostScript(bds, script_handle, length);
  ReleaseSpareVarTables(bds);
  bds->ui.cur_cursor = bds->ui.arrow_cursor;
  SettleAndShowCursor(bds);
  return 1;
}

HGLOBAL PrepareScriptFile(BDS *bds, const char *path, uint32_t *length) {
  HGLOBAL block = nullptr;
  uint32_t size = 0;
  if (!ReadWholeFile(bds, path, &block, &size)) return nullptr;
  // Decoding, conversion and expansion may change the length: everything
  // after them works with the length the text has now.
  if (!PrepareLoadedText(bds, block, size, length)) return Discard(block);
  if ((bds->settings.include_bits & kIncludeAtLoad) && *length) {
    char base[kScratchSlot];
    FolderOfPath(path, base, sizeof base);
    char failed[kScratchSlot] = "";
    int expanded = ExpandIncludes(bds, block, path, base, failed, 0);
    if (expanded < 1) {
      ReportIncludeFailure(bds, expanded, failed);
      return Discard(block);
    }
    *length = uint32_t(expanded);
  }
  if (!ScrambleBlock(bds, block, *length)) {
    ReportLoadError(bds, kMsgUnableLockMemoryMenuBatchFile, kMsgExecutionError);
    return Discard(block);
  }
  return block;
}

int LoadScriptFile(BDS *bds, ExprCell *result, const char *path) {
  uint32_t length = 0;
  HGLOBAL block = PrepareScriptFile(bds, path, &length);
  if (!block) return 0;
  BlockOwner owner(block);
  uint32_t line_start = 0, read_pos = 0;
  return RunScriptBuffer(bds, result, block, length, &line_start, &read_pos);
}
