// IntControl's requests. Most change one setting of the instance within a
// range of accepted values and answer the value it had; a value outside
// the range only asks. Requests without a service of their own here go to
// the host.
#include "lib/system/intcontrol.h"
#include "lib/system/intcontrol_requests.h"
#include "engine/errors/error_info.h"
#include "engine/core/host_call.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/resource_report.h"
#include "engine/lex/keyword_table.h"
#include "engine/core/number_text.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/value_cell.h"
#include "lib/system/probes.h"
#include "engine/core/process_state.h"
#include "engine/exec/udf.h"
#include "host/dll_callbacks.h"
#include "lib/system/input_functions.h"
#include <climits>
#include <cstring>

namespace {

constexpr int32_t kResourceReport = 77;

constexpr int kNumberChars = 18;  // a parameter's number is read from its start
constexpr int32_t kNone = INT32_MIN;
constexpr int32_t kUnbounded = INT32_MAX;
constexpr int kDebugSlots = 11;
constexpr int kHandlerNameSize = 31;  // 30 characters and the terminator
constexpr int kHelpLinkMax = 256;
constexpr int kLogNameMax = 260;
constexpr int kTerminateTextMax = 256;

using Params = IntControlParams;

int32_t ParamNumber(const char *text) {
  char head[kNumberChars + 1];
  lstrcpynA(head, text, sizeof head);
  return StrToInt(head);
}

using Field = int32_t *(*)(BDS *);
#define SETTING(name) [](BDS *b) { return reinterpret_cast<int32_t *>(&b->name); }

// A setting that takes a value from low to high (or the one value `also`).
// A value above high stores error_above when there is one; any other value
// outside only asks.
struct RangeRequest {
  int32_t request;
  Field field;
  int32_t low, high, also;
  int error_above;
};

const RangeRequest kRangeRequests[] = {
    {38, SETTING(quiet.quiet_mode), 0, 1, kNone, 0},
    {43, SETTING(settings.sendkey_setting_43), 0, 1, kNone, 0},
    {45, SETTING(settings.sendkey_setting_45), 0, 1, kNone, 0},
    {46, SETTING(settings.window_setting_46), 0, kUnbounded, kNone, 0},
    {51, SETTING(settings.run_setting_51), INT32_MIN, kUnbounded, kNone, 0},
    {61, SETTING(settings.fg_method_activate), 0, 5, kNone, 0},
    {74, SETTING(settings.input_idle_timeout), 0, kUnbounded, kNone, 0},
    {85, SETTING(lib.host_mode), 0, 2, kNone, 0},
    {39, SETTING(settings.read_share_mode), 0, 3, kNone, kMsgIntControl3940InvalidShareMode},
    {40, SETTING(settings.write_share_mode), 0, 3, kNone, kMsgIntControl3940InvalidShareMode},
    {41, SETTING(settings.four_digit_year), 0, 1, kNone, 0},
    {50, SETTING(error.error_help_link_on), 0, 1, kNone, 0},
    {53, SETTING(settings.line_terminator), 0, 4, kNone, 0},
    {62, SETTING(settings.fg_method_dialog), 0, 5, -2, 0},
    {65, SETTING(settings.read_buffer_size), 0, kUnbounded, -2, 0},
    {72, SETTING(error.cancel_mode), 0, 3, kNone, 0},
    {73, SETTING(error.errhandler_mode), 0, 3, kNone, 0},
    {87, SETTING(run.execute_error_mode), 0, 2, kNone, 0},
    {91, SETTING(settings.mask_match_mode), 0, 2, kNone, 0},
};

const RangeRequest *FindRangeRequest(int32_t request) {
  for (const auto &row : kRangeRequests)
    if (row.request == request) return &row;
  return nullptr;
}

// Answers whether the value was taken.
bool ApplyRange(BDS *bds, const RangeRequest &row, int32_t value, char *answer) {
  int32_t *field = row.field(bds);
  NumToStr(*field, answer, 10);
  if ((value >= row.low && value <= row.high) || value == row.also) {
    *field = value;
    return true;
  }
  if (value > row.high && row.error_above) bds->error.err = uint16_t(row.error_above);
  return false;
}

// What a range request does besides its setting.
void ApplyRangeExtras(BDS *bds, int32_t request, const Params &p, bool taken) {
  switch (request) {
    case 38:
      if (*p.text[1]) lstrcpynA(bds->quiet.error_log_name, p.text[1], kLogNameMax);
      break;
    case 50:
      if (*p.text[1] && strcmp(p.text[1], "0") != 0) lstrcpynA(bds->error.error_help_link, p.text[1], kHelpLinkMax);
      break;
    case 62:
      if (taken) bds->settings.dialog_foreground = bds->settings.fg_method_dialog;
      break;
    case 72:
    case 73:
      if (p.number[1] == 1) FreeErrorInfo(bds);
      if (p.number[0] == 3)
        lstrcpynA(request == 72 ? bds->error.cancel_handler_udf : bds->error.error_handler_udf, p.text[2],
                  kHandlerNameSize);
      break;
  }
}

void Digit(int32_t value, char *answer) {
  answer[0] = char('0' + value);
  answer[1] = 0;
}

// The switches that have no query form: every value sets them (to 0 or 1).
struct SwitchRequest {
  int32_t request;
  Field field;
};
const SwitchRequest kSwitchRequests[] = {
    {4, SETTING(settings.dialog_setting_4)},
    {5, SETTING(settings.show_hidden_files)},
    {7, SETTING(settings.debug_echo)},
    {33, SETTING(settings.dialog_setting_33)},
};

// A setting taken when its value is 0 or more: the old value in answer.
void SetIfNotNegative(int32_t *field, int32_t value, char *answer) {
  NumToStr(*field, answer, 10);
  if (value >= 0) *field = value;
}

// File-list delimiter: one character; an empty text only asks.
void SetFileDelimiter(BDS *bds, const char *text, char *answer) {
  answer[0] = bds->settings.file_delim;
  answer[1] = 0;
  size_t length = strlen(text);
  if (!length) return;
  if (length > 1) {
    bds->error.err = kMsgIntControl29InvalidDelimiterCharacter;
    return;
  }
  wchar_t wide = 0;
  if (MultiByteToWideChar(bds->settings.code_page, 0, text, 1, &wide, 1) != 1) wide = wchar_t(uint8_t(text[0]));
  bds->settings.file_delim = text[0];
  bds->settings.file_delim_w = wide;
}

// Serves the request into answer; false when it is not served here.
bool ServeRequest(BDS *bds, int32_t request, const Params &p, char *answer) {
  if (const RangeRequest *row = FindRangeRequest(request)) {
    bool taken = ApplyRange(bds, *row, p.number[0], answer);
    ApplyRangeExtras(bds, request, p, taken);
    return true;
  }
  for (const SwitchRequest &row : kSwitchRequests) {
    if (row.request != request) continue;
    int32_t *field = row.field(bds);
    Digit(*field != 0, answer);
    *field = p.number[0] != 0;
    return true;
  }
  switch (request) {
    case 28:
      Digit(bds->lib.list_font, answer);
      bds->lib.list_font = p.number[0] == 0 ? 0 : (p.number[0] == 2 && g_platform.new_shell) ? 2 : 1;
      return true;
    case 35:
      SetIfNotNegative(reinterpret_cast<int32_t *>(&bds->settings.sendkey_delay), p.number[0], answer);
      if (p.number[1] >= 0) bds->lib.mouse_delay = p.number[1];
      return true;
    case 49:
      SetIfNotNegative(reinterpret_cast<int32_t *>(&bds->settings.dialog_setting_49a), p.number[0], answer);
      bds->settings.dialog_setting_49b = uint32_t(p.number[1]);
      return true;
    case 52:
      NumToStr(int32_t(bds->settings.display_setting_52), answer, 10);
      if (g_platform.new_shell && (p.number[0] == 0 || p.number[0] == 1)) bds->settings.display_setting_52 = uint32_t(p.number[0]);
      return true;
    case 63:
      for (int i = 0; i < 4; ++i) bds->lib.box_placement[i] = p.number[i];
      return true;
    case 64:
      NumToStr(int32_t(bds->settings.last_process_word), answer, 10);
      return true;
    case 70:
      SetIfNotNegative(reinterpret_cast<int32_t *>(p.number[1] == 1 ? &bds->settings.post_command_delay : &bds->settings.window_wait_setting),
                       p.number[0], answer);
      return true;
    case 71:
      if (p.number[0] != 2) return false;
      if (p.number[1] == 0) bds->debug.trace_options &= ~4;
      else if (p.number[1] == 1) bds->debug.trace_options |= 4;
      else answer[0] = '0';
      return true;
    case 88:
      if (p.number[0] == 1 && g_platform.new_shell && !g_platform.win95) {
        if (FARPROC entry = GetProcAddress(GetModuleHandleA("USER32.DLL"), "SendInput")) bds->lib.use_sendinput = entry;
      } else if (p.number[0] == 0) {
        bds->lib.use_sendinput = nullptr;
      }
      return true;
    case 12:
      NumToStr(int32_t(bds->settings.terminate_flags), answer, 10);
      bds->settings.terminate_flags = uint32_t(p.number[0]);
      if ((p.number[0] & 3) == 2 && *p.text[1] && strcmp(p.text[1], "0") != 0)
        lstrcpynA(bds->host.terminate_text, p.text[1], kTerminateTextMax);
      return true;
    case 13:
      // The debug slots; only slot 0, the single-step switch, is read.
      if (p.number[0] < 0 || p.number[0] >= kDebugSlots) return false;
      bds->lib.debug_slots[p.number[0]] = p.number[1];
      if (p.number[0] == 0) bds->debug.debug_step = uint32_t(p.number[1]);
      return true;
    case 29:
      SetFileDelimiter(bds, p.text[0], answer);
      return true;
    case 92:
      NumToStr(int32_t(Wow64FsRedirection(bds, p.text[0], intptr_t(p.number[1]))), answer, 10);
      return true;
    case 78: {
      // No function may go while one runs, or a callback may run one.
      if (bds->funcs.udf_call_depth || bds->res.dll_callback_running) {
        bds->error.err = kMsgIntControl78CannotUseWhileUDF;
        return true;
      }
      int32_t functions = int32_t(bds->funcs.udf_count);
      FreeUserFunctions(bds);
      DllCallbackFreeAll(bds);
      NumToStr(functions, answer, 10);
      return true;
    }
    case 96:
      if (bds->res.dll_callback_running) {
        bds->error.err = kMsgCannotUseWhileCallbacksAreExecuting;
        return true;
      }
      NumToStr(DllCallbackFreeAll(bds), answer, 10);
      return true;
  }
  return false;
}

int StoreAnswer(BDS *bds, ExprCell *result, const char *text) {
  uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
  if (!offset) {
    if (!bds->error.err) bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings;
    return 0;
  }
  result->v.text = offset;
  result->v.flags = VAL_STRING;
  return 1;
}

// The host's function "intcontrol" (the name as written), or -1.
int HostIntControl(const BDS *bds) {
  const auto *table = static_cast<const KeywordEntry *>(bds->host.host_keyword_table);
  if (!table) return -1;
  for (int i = 0; i <= kHostIdLast - kHostIdBase && table[i].name_len; ++i)
    if (!strcmp(table[i].name, "intcontrol")) return i;
  return -1;
}

// A request the processor does not serve: the host's "intcontrol" gets the
// request number and the four texts; without one the request is invalid.
int ForwardToHost(BDS *bds, ExprCell *result, int32_t request, const Params &p) {
  int function = HostIntControl(bds);
  if (function < 0) {
    StoreAnswer(bds, result, "");
    bds->error.err = kMsgIntControlInvalidIntControlOpcode;
    return 0;
  }
  char number[kIntTextSize];
  NumToStr(request, number, 10);
  const char *texts[5] = {number, p.text[0], p.text[1], p.text[2], p.text[3]};
  ArgFrame args;
  for (auto &cell : args.arg) InitValueCell(bds, &cell.v, CELL_EXPR, 0);
  int ok = 1;
  for (int i = 0; i < 5 && ok; ++i) ok = StoreAnswer(bds, &args.arg[i + 1], texts[i]);
  if (ok) ok = CallHostFunctionByNumber(bds, function, result, &args, 5);
  for (auto &cell : args.arg) ClearValueCell(bds, &cell.v, 0, CELL_EXPR);
  return ok && !bds->error.err;
}

}  // namespace

int FnIntControl(BDS *bds, ExprCell *result, int32_t request, const char *p1, const char *p2, const char *p3,
                 const char *p4) {
  Params p{{p1 ? p1 : "", p2 ? p2 : "", p3 ? p3 : "", p4 ? p4 : ""}, {}};
  for (int i = 0; i < 4; ++i) p.number[i] = ParamNumber(p.text[i]);
  if (request == kResourceReport) {
    // A count is the integer answer; a list the text the report puts in.
    ValueCell object{};  // request 63 names the object by its number
    object.integer = p.number[1];
    object.flags = VAL_INT;
    int32_t answer = IntControl77Report(bds, result, p.number[0], &object, 0);
    if (!(result->v.flags & VAL_STRING)) result->v.integer = answer;
    return bds->error.err == 0;
  }
  char answer[kScratchSlot] = "1";
  if (!ServeRequest(bds, request, p, answer)) {
    switch (ServeIntControlAction(bds, result, request, p, answer)) {
      case ActionAnswer::kNotMine: return ForwardToHost(bds, result, request, p);
      case ActionAnswer::kInCell: return bds->error.err == 0;
      case ActionAnswer::kText: break;
    }
  }
  StoreAnswer(bds, result, answer);  // also after an error: the old value is the answer
  return bds->error.err == 0;
}
