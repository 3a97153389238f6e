// IntControl's requests. Most change one setting of the instance within a
// range of accepted values and answer the value it had; a value outside
// the range only asks. Requests without a service of their own here go to
// the host.
#include "lib/system/intcontrol.h"
#include "engine/errors/error_info.h"
#include "engine/core/host_call.h"
#include "engine/lex/keyword_table.h"
#include "engine/core/number_text.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/value_cell.h"
#include "lib/system/probes.h"
#include "lib/system/input_functions.h"
#include "engine/core/process_state.h"
#include <climits>
#include <cstring>

namespace {

constexpr int kNumberChars = 18;  // a parameter's number is read from its start
constexpr int32_t kNone = INT32_MIN;
constexpr int32_t kUnbounded = INT32_MAX;
constexpr int kErrNoMemory = 3096;
constexpr int kDebugSlots = 11;
constexpr int kHandlerNameSize = 31;  // 30 characters and the terminator
constexpr int kHelpLinkMax = 256;
constexpr int kLogNameMax = 260;
constexpr int kTerminateTextMax = 256;

struct Params {
  const char *text[4];
  int32_t number[4];
};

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
    {38, SETTING(quiet_mode), 0, 1, kNone, 0},
    {39, SETTING(read_share_mode), 0, 3, kNone, kErrIntControlShareMode},
    {40, SETTING(write_share_mode), 0, 3, kNone, kErrIntControlShareMode},
    {41, SETTING(four_digit_year), 0, 1, kNone, 0},
    {43, SETTING(sendkey_setting_43), 0, 1, kNone, 0},
    {45, SETTING(sendkey_setting_45), 0, 1, kNone, 0},
    {46, SETTING(window_setting_46), 0, kUnbounded, kNone, 0},
    {50, SETTING(error_help_link_on), 0, 1, kNone, 0},
    {53, SETTING(line_terminator), 0, 4, kNone, 0},
    {61, SETTING(fg_method_activate), 0, 5, kNone, 0},
    {62, SETTING(fg_method_dialog), 0, 5, -2, 0},
    {65, SETTING(read_buffer_size), 0, kUnbounded, -2, 0},
    {72, SETTING(cancel_mode), 0, 3, kNone, 0},
    {73, SETTING(errhandler_mode), 0, 3, kNone, 0},
    {87, SETTING(execute_error_mode), 0, 2, kNone, 0},
    {91, SETTING(mask_match_mode), 0, 2, kNone, 0},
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
  if (value > row.high && row.error_above) bds->err = uint16_t(row.error_above);
  return false;
}

// What a range request does besides its setting.
void ApplyRangeExtras(BDS *bds, int32_t request, const Params &p, bool taken) {
  switch (request) {
    case 38:
      if (*p.text[1]) lstrcpynA(bds->error_log_name, p.text[1], kLogNameMax);
      break;
    case 50:
      if (*p.text[1] && strcmp(p.text[1], "0") != 0) lstrcpynA(bds->error_help_link, p.text[1], kHelpLinkMax);
      break;
    case 62:
      if (taken) bds->dialog_foreground = bds->fg_method_dialog;
      break;
    case 72:
    case 73:
      if (p.number[1] == 1) FreeErrorInfo(bds);
      if (p.number[0] == 3)
        lstrcpynA(request == 72 ? bds->cancel_handler_udf : bds->error_handler_udf, p.text[2], kHandlerNameSize);
      break;
  }
}

void Digit(int32_t value, char *answer) {
  answer[0] = char('0' + value);
  answer[1] = 0;
}

// File-list delimiter: one character; an empty text only asks.
void SetFileDelimiter(BDS *bds, const char *text, char *answer) {
  answer[0] = bds->file_delim;
  answer[1] = 0;
  size_t length = strlen(text);
  if (!length) return;
  if (length > 1) {
    bds->err = kErrIntControlDelimiter;
    return;
  }
  wchar_t wide = 0;
  if (MultiByteToWideChar(bds->code_page, 0, text, 1, &wide, 1) != 1) wide = wchar_t(uint8_t(text[0]));
  bds->file_delim = text[0];
  bds->file_delim_w = wide;
}

// Serves the request into answer; false when it is not served here.
bool ServeRequest(BDS *bds, int32_t request, const Params &p, char *answer) {
  if (const RangeRequest *row = FindRangeRequest(request)) {
    bool taken = ApplyRange(bds, *row, p.number[0], answer);
    ApplyRangeExtras(bds, request, p, taken);
    return true;
  }
  switch (request) {
    case 5:
      Digit(bds->show_hidden_files != 0, answer);
      bds->show_hidden_files = p.number[0] != 0;
      return true;
    case 12:
      NumToStr(int32_t(bds->terminate_flags), answer, 10);
      bds->terminate_flags = uint32_t(p.number[0]);
      if ((p.number[0] & 3) == 2 && *p.text[1] && strcmp(p.text[1], "0") != 0)
        lstrcpynA(bds->terminate_text, p.text[1], kTerminateTextMax);
      return true;
    case 13:
      // The debug slots; only slot 0, the single-step switch, is read.
      if (p.number[0] < 0 || p.number[0] >= kDebugSlots) return false;
      if (p.number[0] == 0) bds->debug_step = uint32_t(p.number[1]);
      return true;
    case 29:
      SetFileDelimiter(bds, p.text[0], answer);
      return true;
    case 35:
      // the pause after each key, and after a synthesised mouse button press
      NumToStr(int32_t(bds->sendkey_delay), answer, 10);
      if (p.number[0] >= 0) bds->sendkey_delay = uint32_t(p.number[0]);
      if (p.number[1] >= 0) bds->mouse_delay = p.number[1];
      return true;
    case 88:
      // keystrokes through SendInput (1) or keybd_event (0)
      if (p.number[0] == 1 && !g_platform.win95 && (g_platform.win9x || g_platform.new_shell))
        bds->use_sendinput = SendInputEntry();
      else if (p.number[0] == 0)
        bds->use_sendinput = nullptr;
      return true;
    case 70: {
      // i2 1: the delay after a posted window command; else the delay after a wait saw its window.
      uint32_t &delay = p.number[1] == 1 ? bds->post_command_delay : bds->window_wait_setting;
      NumToStr(int32_t(delay), answer, 10);
      if (p.number[0] >= 0) delay = uint32_t(p.number[0]);
      return true;
    }
    case 92:
      NumToStr(int32_t(Wow64FsRedirection(bds, p.text[0], intptr_t(p.number[1]))), answer, 10);
      return true;
  }
  return false;
}

int StoreAnswer(BDS *bds, ExprCell *result, const char *text) {
  uint32_t offset = HeapStringCopy(bds, text, uint32_t(strlen(text)));
  if (!offset) {
    if (!bds->err) bds->err = kErrNoMemory;
    return 0;
  }
  result->v.text = offset;
  result->v.flags = VAL_STRING;
  return 1;
}

// The host's function "intcontrol" (the name as written), or -1.
int HostIntControl(const BDS *bds) {
  const auto *table = static_cast<const KeywordEntry *>(bds->host_keyword_table);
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
    bds->err = kErrIntControlOpcode;
    return 0;
  }
  char number[kIntTextSize];
  NumToStr(request, number, 10);
  const char *texts[5] = {number, p.text[0], p.text[1], p.text[2], p.text[3]};
  ArgFrame args;
  for (auto &cell : args.arg) InitValueCell(bds, &cell.v, CELL_EXPR, 0);
  int ok = 1;
  for (int i = 0; i < 5 && ok; ++i) ok = StoreAnswer(bds, &args.arg[i + 1], texts[i]);
  if (ok) ok = CallHostFunction(bds, kHostIdBase + function, result, &args, 5);
  for (auto &cell : args.arg) ClearValueCell(bds, &cell.v, 0, CELL_EXPR);
  return ok && !bds->err;
}

}  // namespace

int FnIntControl(BDS *bds, ExprCell *result, int32_t request, const char *p1, const char *p2, const char *p3,
                 const char *p4) {
  Params p{{p1 ? p1 : "", p2 ? p2 : "", p3 ? p3 : "", p4 ? p4 : ""}, {}};
  for (int i = 0; i < 4; ++i) p.number[i] = ParamNumber(p.text[i]);
  char answer[kScratchSlot] = "1";
  if (!ServeRequest(bds, request, p, answer)) return ForwardToHost(bds, result, request, p);
  StoreAnswer(bds, result, answer);  // also after an error: the old value is the answer
  return bds->err == 0;
}
