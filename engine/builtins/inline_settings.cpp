// Built-ins of the dispatchers: the settings words, each answering the value
// it replaces, and LastError.
#include "engine/builtins/inline_builtins.h"
#include <algorithm>
#include <iterator>
#include "engine/builtins/pending_operations.h"
#include "engine/debug/trace.h"
#include "engine/lex/tokenizer.h"

namespace {

constexpr int kTraceErrorModeRecord = 7;  // the debug trace's ErrorMode record
constexpr int kDecimalsMax = 8;
constexpr int kDecimalsMin = -3;          // -3 to -1 choose the automatic forms

// Error numbers that stand for an error reported inside something else; the
// number of the error itself is kept in inner_err.
constexpr uint32_t kWrappedErrors[] = {1213, 2214, 3215, 9013, 9014, 9015, 9016};

inline int Sign(int32_t n) { return n > 0 ? 1 : n < 0 ? -1 : 0; }

}  // namespace

int BuiltinDebug(BDS *bds, int32_t n, const char *watch) {
  int old = int(bds->debug_step);
  bds->debug_step = uint32_t(Sign(n));
  if (watch) xstrncpy(bds, bds->debug_watch, watch, sizeof bds->debug_watch);
  return old;
}

int BuiltinDecimals(BDS *bds, int32_t n) {
  int old = bds->decimals;
  bds->decimals = n > kDecimalsMax ? kDecimalsMax : n < kDecimalsMin ? -1 : n;
  return old;
}

int BuiltinErrorMode(BDS *bds, int32_t n) {
  int old = bds->error_mode;
  bds->error_mode = n == 0 || n == 1 ? n : 2;
  if (bds->trace_mode == 1 && bds->trace_file[0]) {
    // A trace record that cannot be written is no failure of ErrorMode.
    uint16_t err = bds->err;
    WriteDebugTrace(bds, kTraceErrorModeRecord, 0);
    bds->err = err;
  }
  return old;
}

int BuiltinExclusive(BDS *bds, int32_t n) {
  int old = int(bds->fast_yield);
  bds->fast_yield = n ? 1 : 0;
  return old;
}

int BuiltinSounds(BDS *bds, int32_t n) {
  int old = int(bds->sounds_on);
  bds->sounds_on = n ? 1 : 0;
  return old;
}

int BuiltinLastError(BDS *bds) {
  uint32_t last = bds->handler_err;
  if (std::find(std::begin(kWrappedErrors), std::end(kWrappedErrors), last) != std::end(kWrappedErrors))
    last = bds->inner_err;
  bds->handler_err = 0;
  bds->inner_err = 0;
  return int(last);
}
