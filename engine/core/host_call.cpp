// Calls into the host command procedure.
#include "engine/core/host_call.h"
#include "engine/errors/run_codes.h"
#include "com/value_variant.h"
#include "engine/errors/messages.h"
#include "engine/core/value_cell.h"
#include <cstdlib>
#include <cstring>

namespace {
void *g_dll_services_entry = nullptr;
}  // namespace

void SetDllServicesEntry(void *entry) { g_dll_services_entry = entry; }

// Fills a service block for a call whose result goes to `result`.
static void FillExtenderServices(BDS *bds, ExtenderServices *s, ExprCell *result) {
  memset(s, 0, sizeof *s);
  s->bds = bds;
  s->result = result;
  s->version = kServicesVersion;
  s->size = sizeof *s;
  s->dll_services = g_dll_services_entry;
  s->bds_handle = bds->host.bds_handle;
  s->logon_token = bds->host.logon_token;
  s->hwnd_host = bds->host.hwnd_host;
}

int32_t CallHostHook(BDS *bds, int32_t id, const char *const *texts, int count) {
  if (!bds->host.host_command_proc) return 0;
  ExtenderArgRecord records[5];
  memset(records, 0, sizeof records);
  for (int i = 0; i < 5; ++i) {
    records[i].flags = VAL_STRING;
    records[i].text = const_cast<char *>(i < count && texts[i] ? texts[i] : "");
  }
  ExtenderArgRecord empty;
  memset(&empty, 0, sizeof empty);
  ExtenderServices services;
  FillExtenderServices(bds, &services, nullptr);
  char dir[MAX_PATH];
  DWORD had_dir = GetCurrentDirectoryA(MAX_PATH, dir);
  int32_t answer = bds->host.host_command_proc(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, id,
                                          reinterpret_cast<void *>(&ViperAnswer), &services, nullptr, records, 5,
                                          &empty);
  // The host may have raised an error (a stop request is kRunStopped): it stays.
  if (had_dir && had_dir < MAX_PATH) SetCurrentDirectoryA(dir);
  return answer;
}

namespace {

constexpr int32_t kAnswerFailed = -4;

// Fills one record from an argument cell: the VARIANT, float, integer and
// flags as they are, and the address of its text (ANSI for interface 4).
bool FillRecord(BDS *bds, const ValueCell &cell, ExtenderArgRecord *rec) {
  ValueCell &c = const_cast<ValueCell &>(cell);
  if ((c.flags & VAL_UNICODE) && !(c.flags & VAL_STRING) && !CellToString(bds, &c)) {
    bds->error.err = kMsgVariableCouldNotConvertedString;
    return false;
  }
  rec->variant = c.variant;
  rec->real = c.real;
  rec->integer = c.integer;
  rec->flags = c.flags;
  if (c.flags & VAL_ARRAY) rec->text = reinterpret_cast<void *>(uintptr_t(c.text));
  else if ((c.flags & VAL_STRING) && c.text) rec->text = bds->heap.heap_base + c.text;
  else rec->text = nullptr;
  return true;
}

// Stores an answer into the result cell; the answer's error text (for a
// negative code) goes to the scratch area and err_text.
int32_t StoreAnswer(BDS *bds, ExprCell *result, int32_t code, ExtenderArgRecord *answer) {
  uint32_t f = answer->flags;
  const uint32_t value_flags = VAL_VARIANT | VAL_ARRAY | VAL_UNICODE | VAL_FLOAT | VAL_INT;
  if (code < 0) {
    const char *text = answer->text ? static_cast<const char *>(answer->text) : "";
    char message[kScratchSlot];
    if (f & value_flags) {
      LoadMyString(bds, nullptr, kMsgExtenderErrorUndefinedErrorOccurred, message, sizeof message);
      text = message;
    }
    lstrcpynA(bds->scratch.err_msg, text, kScratchSlot);
    lstrcpynA(bds->error.err_text, text, sizeof bds->error.err_text);
    return code;
  }
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  if ((f & VAL_VARIANT) && (f & VAL_COMOBJ)) return kAnswerFailed;
  if (f & VAL_VARIANT) {
    if (!CopyValueVariant(bds, 0, &answer->variant, &result->v.variant)) return kAnswerFailed;
    result->v.flags = VAL_VARIANT;
  } else if (f & VAL_ARRAY) {
    result->v.text = uint32_t(reinterpret_cast<uintptr_t>(answer->text));
    result->v.flags = VAL_ARRAY;
  } else if (f & VAL_UNICODE) {
    const wchar_t *w = static_cast<const wchar_t *>(answer->text);
    uint32_t off = HeapStringCopyW(bds, w ? w : L"", uint32_t(w ? wcslen(w) : 0));
    if (!off) return kAnswerFailed;
    result->v.wide = off;
    result->v.flags = VAL_UNICODE;
  } else if (f & VAL_FLOAT) {
    result->v.real = answer->real;
    result->v.flags = VAL_FLOAT;
  } else if (f & VAL_INT) {
    result->v.integer = answer->integer;
  } else if (f & VAL_STRING) {
    const char *t = static_cast<const char *>(answer->text);
    uint32_t off = HeapStringCopy(bds, t ? t : "", uint32_t(t ? strlen(t) : 0));
    if (!off) return kAnswerFailed;
    result->v.text = off;
    result->v.flags = VAL_STRING;
  } else if (f & 0x1000) {
    const wchar_t *w = reinterpret_cast<const wchar_t *>(uintptr_t(answer->integer));
    uint32_t off = HeapStringCopyW(bds, w ? w : L"", uint32_t(w ? wcslen(w) : 0));
    if (!off) return kAnswerFailed;
    result->v.wide = off;
    result->v.flags = VAL_UNICODE;
  } else {
    return kAnswerFailed;
  }
  result->var_index = VAR_INDEX_NONE;
  result->var_segment = -1;
  result->v.reserved = 0;
  return code;
}

}  // namespace

// The error of a negative answer of an extender or the host.
static void RaiseExtenderError(BDS *bds, int32_t code) {
  bds->error.inner_err = kInnerCancelled;
  switch (code) {
    case -1: bds->error.err = kMsgCmdExtenderMinorErrorOccurred; break;
    case -2: bds->error.err = kMsgCmdExtenderModerateErrorOccurred; break;
    case -3: bds->error.err = kMsgCmdExtenderSevereErrorOccurred; break;
    case -5: bds->error.err = kRunCancel; return;
    case -6: bds->error.err = kRunStopped; return;
    case -7: bds->error.err = kMsgCmdExtenderErrorCreatingArray; return;
    default: bds->error.err = kMsgCmdExtenderOutMemorySaveResult; break;
  }
  // An error text that begins with a number and a colon names the error.
  char head[11];
  lstrcpynA(head, bds->error.err_text, sizeof head);
  if (char *colon = strchr(head, ':')) {
    *colon = 0;
    long n = strtol(head, nullptr, 10);
    if (n) bds->error.inner_err = uint32_t(n);
  }
}

int CallHostFunctionByNumber(BDS *bds, int32_t function, ExprCell *result, ArgFrame *args, int count) {
  if (!bds->host.host_command_proc) return 1;
  ExtenderArgRecord records[16];
  memset(records, 0, sizeof records);
  int given = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (int k = 0; k < given; ++k)
    if (!FillRecord(bds, args->arg[k + 1].v, &records[k])) return 0;
  ExtenderArgRecord empty;
  memset(&empty, 0, sizeof empty);
  ExtenderServices services;
  FillExtenderServices(bds, &services, result);
  int32_t code = bds->host.host_command_proc(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, function,
                                        reinterpret_cast<void *>(&ViperAnswer), &services, nullptr,
                                        count < 0 ? nullptr : records, count, &empty);
  if (code >= 0) return 1;
  RaiseExtenderError(bds, code);
  return 0;
}

extern "C" int32_t WINAPI ViperAnswer(int32_t code, int32_t, ExtenderServices *services,
                                      ExtenderArgRecord *answer) {
  if (!services || !services->bds || !answer) return kAnswerFailed;
  if (!services->result) return code;  // a notification: nothing to store
  return StoreAnswer(services->bds, services->result, code, answer);
}
