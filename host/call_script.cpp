// Call and ParseData. A called file runs through the script loader in its
// own buffer, under a Call frame on the structure stack, with the caller's
// handlers, trace and single-step state put aside for its length; it shares
// the caller's variable table, so the parameters and every variable it sets
// stay visible afterwards.
#include "host/call_script.h"
#include "engine/core/host_call.h"
#include "engine/core/heap.h"
#include "engine/core/value_cell.h"
#include "engine/core/variables.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/run_codes.h"
#include "engine/exec/caller_state.h"
#include "engine/exec/structure_stack.h"
#include "lib/files/file_exist.h"
#include "host/script_loader.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kHookCall = 4;
constexpr uint8_t kHookScriptChange = 8;
constexpr int kParamName = 16;            // "param" and a decimal number

// Removes variable name of the current table, if it exists.
void RemoveVariable(BDS *bds, const char *name) {
  int index = lookup_var(bds, name);
  if (index == kNoVar || index <= 0) return;
  VarEntry &entry = bds->vars.var_table[index];
  ClearValueCell(bds, &entry.cell, uint32_t(index), CELL_VAR);
  memset(&entry, 0, sizeof entry);
  if (index == bds->vars.var_count - 1) --bds->vars.var_count;
}

// Removes param1..paramN of the last split (N from param0) and sets
// param0 to 0.
void ClearParameters(BDS *bds) {
  int count = 0;
  int index = lookup_var(bds, "param0");
  if (index != kNoVar && (bds->vars.var_table[index].cell.flags & VAL_INT)) count = bds->vars.var_table[index].cell.integer;
  SetVar(bds, "param0", nullptr, 0, SETVAR_INT);
  char name[kParamName];
  for (int i = 1; i <= count; ++i) {
    snprintf(name, sizeof name, "param%d", i);
    RemoveVariable(bds, name);
  }
}

template <class C>
bool IsBlank(C c) {
  return c == C(' ') || c == C('\t');
}
template <class C>
bool IsQuote(C c) {
  return c == C('"') || c == C('\'') || c == C('`');
}
inline bool IsLead(char c) { return IsDBCSLeadByte(uint8_t(c)) != 0; }
inline bool IsLead(wchar_t) { return false; }

// The next word of text at p: quoted parts lose their quotes and may hold
// blanks, a doubled quote inside one stands for itself, and parts written
// together form one word. An unclosed quote runs to the end of the text.
template <class C>
std::basic_string<C> NextWord(const C *&p) {
  std::basic_string<C> word;
  while (*p && !IsBlank(*p)) {
    if (!IsQuote(*p)) {
      if (IsLead(*p) && p[1]) word += *p++;
      word += *p++;
      continue;
    }
    C quote = *p++;
    while (*p) {
      if (*p == quote) {
        if (p[1] != quote) {
          ++p;
          break;
        }
        ++p;
      } else if (IsLead(*p) && p[1]) {
        word += *p++;
      }
      word += *p++;
    }
  }
  return word;
}

template <class C>
int ParseWords(BDS *bds, const C *text, int type) {
  ClearParameters(bds);
  if (bds->error.err || !text) return 0;
  const C *p = text;
  int count = 0;
  char name[kParamName];
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    std::basic_string<C> word = NextWord(p);
    snprintf(name, sizeof name, "param%d", ++count);
    if (!SetVar(bds, name, word.c_str(), 0, type)) return 0;
  }
  SetVar(bds, "param0", nullptr, count, SETVAR_INT);
  return bds->error.err ? 0 : count;
}

// The host's notices around a Call: the running file changes (-5) and a
// Call begins or ends (-4); how is 1 on entry, 0 on the way out, -1 when the
// run ended inside.
void NotifyHost(BDS *bds, const char *path, int how) {
  char how_text[8], depth[16];
  snprintf(how_text, sizeof how_text, "%d", how);
  snprintf(depth, sizeof depth, "%u", bds->host.call_depth);
  if (bds->host.hook_flags & kHookScriptChange) {
    const char *texts[5] = {path, how_text, "", "", ""};
    CallHostHook(bds, -5, texts, 5);
  }
  if (bds->host.hook_flags & kHookCall) {
    const char *texts[5] = {path, depth, how_text, "", ""};
    CallHostHook(bds, -4, texts, 5);
  }
}

const char *CellText(const BDS *bds, const ValueCell &cell) {
  return cell.text ? reinterpret_cast<const char *>(HeapPtr(bds, cell.text)) : "";
}

}  // namespace

int FnParseData(BDS *bds, const char *text) { return ParseWords(bds, text, SETVAR_STRING); }

int FnParseDataW(BDS *bds, const wchar_t *text) { return ParseWords(bds, text, SETVAR_UNICODE); }

int FnCall(BDS *bds, ExprCell *result, ArgFrame *args) {
  CallerState saved;
  SaveCallerState(bds, &saved);
  ++bds->host.call_depth;
  auto fail = [&](uint16_t err) {
    RestoreCallerState(bds, saved);
    --bds->host.call_depth;
    if (!bds->error.err) bds->error.err = err;
    return 0;
  };
  const ValueCell &parameters = args->arg[2].v;
  if ((parameters.flags & VAL_UNICODE) && parameters.wide)
    FnParseDataW(bds, reinterpret_cast<const wchar_t *>(HeapPtr(bds, parameters.wide)));
  else
    FnParseData(bds, CellText(bds, parameters));
  if (bds->error.err) return fail(bds->error.err);

  char path[MAX_PATH];
  if (!LocateFile(bds, path, CellText(bds, args->arg[1].v), sizeof path, 0)) return fail(kMsgCallFileNotFound);
  StructFrame frame = NewFrame(bds, kFrameCall, 0, SF_RUN);
  int depth = bds->stack.struct_depth;
  if (!PushFrame(bds, frame)) return fail(kMsgStructErrorNestingStructuresTooComplex);
  bds->run.in_loop = 0;

  char caller_path[sizeof bds->run.script_path];
  memcpy(caller_path, bds->run.script_path, sizeof caller_path);
  lstrcpynA(bds->run.script_path, path, sizeof bds->run.script_path);
  NotifyHost(bds, path, 1);

  // Cancelled in the step dialog at the call, the file does not run.
  bool cancelled = !TraceCallStep(bds, CALL_STEP_SCRIPT, 1);
  EnterCalledCode(bds, 0);
  int answer = cancelled ? 0 : LoadScriptFile(bds, result, path);

  StructFrame &mine = bds->stack.struct_stack[depth];
  bool returned = mine.id == kFrameCall && mine.slot;
  if (!returned) {
    ClearValueCell(bds, &result->v, 0, CELL_EXPR);
    InitValueCell(bds, &result->v, CELL_EXPR, 0);
  }
  RestoreCallerState(bds, saved);
  bds->run.in_loop = mine.saved_in_loop;
  mine.slot = 0;
  bds->stack.struct_depth = depth + 1;
  CutFramesTo(bds, depth);
  --bds->host.call_depth;
  // An error reported inside ends the caller without a second report; an
  // Exit there ends the whole run as an Exit.
  bool ended_inside = answer == 0 && bds->error.err && bds->error.err != kRunCancel && bds->error.err != kRunExit;
  if (ended_inside) bds->error.inner_err = bds->error.err = kRunReportedInCall;
  memcpy(bds->run.script_path, caller_path, sizeof bds->run.script_path);
  NotifyHost(bds, path, ended_inside ? -1 : 0);
  if (!cancelled) {
    // The step out is shown with the called file's path.
    lstrcpynA(bds->run.script_path, path, sizeof bds->run.script_path);
    TraceCallStep(bds, CALL_STEP_SCRIPT, 0);
    memcpy(bds->run.script_path, caller_path, sizeof bds->run.script_path);
  }
  return bds->error.err ? 0 : 1;
}
