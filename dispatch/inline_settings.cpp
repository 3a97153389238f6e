// Built-ins of the dispatchers: the settings words, each answering the value
// it replaces, and LastError.
#include "dispatch/inline_builtins.h"
#include "engine/errors/run_codes.h"
#include "engine/debug/trace.h"
#include "engine/lex/tokenizer.h"

namespace {

constexpr int kTraceErrorModeRecord = 7;  // the debug trace's ErrorMode record
constexpr int kDecimalsMax = 8;
constexpr int kDecimalsMin = -3;          // -3 to -1 choose the automatic forms

inline int Sign(int32_t n) { return n > 0 ? 1 : n < 0 ? -1 : 0; }

}  // namespace

int BuiltinDebug(BDS *bds, int32_t n, const char *watch) {
  int old = int(bds->debug.debug_step);
  bds->debug.debug_step = uint32_t(Sign(n));
  if (watch) xstrncpy(bds, bds->debug.debug_watch, watch, sizeof bds->debug.debug_watch);
  return old;
}

int BuiltinDecimals(BDS *bds, int32_t n) {
  int old = bds->settings.decimals;
  bds->settings.decimals = n > kDecimalsMax ? kDecimalsMax : n < kDecimalsMin ? -1 : n;
  return old;
}

int BuiltinErrorMode(BDS *bds, int32_t n) {
  int old = bds->error.error_mode;
  bds->error.error_mode = n == 0 || n == 1 ? n : 2;
  if (bds->debug.trace_mode == 1 && bds->debug.trace_file[0]) {
    // A trace record that cannot be written is no failure of ErrorMode.
    uint16_t err = bds->error.err;
    WriteDebugTrace(bds, kTraceErrorModeRecord, 0);
    bds->error.err = err;
  }
  return old;
}

int BuiltinExclusive(BDS *bds, int32_t n) {
  int old = int(bds->settings.fast_yield);
  bds->settings.fast_yield = n ? 1 : 0;
  return old;
}

int BuiltinSounds(BDS *bds, int32_t n) {
  int old = int(bds->settings.sounds_on);
  bds->settings.sounds_on = n ? 1 : 0;
  return old;
}

int BuiltinLastError(BDS *bds) {
  uint32_t last = bds->error.handler_err;
  if (IsWrappedCode(last)) last = bds->error.inner_err;
  bds->error.handler_err = 0;
  bds->error.inner_err = 0;
  return int(last);
}
