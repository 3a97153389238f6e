// Calls into the host command procedure.
#include "engine/core/host_call.h"
#include "com/value_variant.h"
#include "engine/errors/extender_error.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include <cstdlib>
#include <cstring>

namespace {

// Registered once per process by the host layer.
ExtenderServices g_service_addresses;
// Null until RegisterExtenderRoutes supplies a route; CallExtenderFunctionById tests for that
// before calling through it.
ExtenderCallRoute g_extender_call;

}  // namespace

// The whole address block is replaced, so the DLLServices entry is saved first. An entry given
// earlier through SetDllServicesEntry thus survives a registration that brings none, and the two
// calls may come in either order.
void RegisterExtenderRoutes(const ExtenderServices &addresses, ExtenderCallRoute call) {
  void *dll_services = g_service_addresses.dll_services;
  g_service_addresses = addresses;
  if (!g_service_addresses.dll_services) g_service_addresses.dll_services = dll_services;
  g_extender_call = call;
}

void SetDllServicesEntry(void *entry) { g_service_addresses.dll_services = entry; }

// The shared addresses are copied first and the fields of this call are written over them; the
// reverse order would wipe bds and result.
void FillExtenderServices(BDS *bds, ExtenderServices *s, ExprCell *result) {
  *s = g_service_addresses;
  s->bds = bds;
  s->result = result;
  s->version = kServicesVersion;
  s->size = sizeof *s;
  s->bds_handle = bds->host.bds_handle;
  s->logon_token = bds->host.logon_token;
  s->hwnd_host = bds->host.hwnd_host;
}

// The host command procedure called with the services of this instance and
// the answer callback: its own return code.
static int32_t CallCommandProc(BDS *bds, int32_t function, ExprCell *result, ExtenderArgRecord *records,
                               int count) {
  ExtenderArgRecord empty;
  memset(&empty, 0, sizeof empty);
  // The block lives on this stack frame and carries result to ViperAnswer, so the pointer the host
  // receives is valid only until the procedure returns.
  ExtenderServices services;
  FillExtenderServices(bds, &services, result);
  return bds->host.host_command_proc(bds->host.hwnd_owner, bds->host.host_module, kExtenderTag, function,
                                     reinterpret_cast<void *>(&ViperAnswer), &services, nullptr, records, count,
                                     &empty);
}

int32_t CallHostHook(BDS *bds, int32_t id, const char *const *texts, int count) {
  if (!bds->host.host_command_proc) return 0;
  ExtenderArgRecord records[5];
  memset(records, 0, sizeof records);
  for (int i = 0; i < 5; ++i) {
    // texts[i] is read only while i < count, so a short array is enough. With count 2, records 2
    // to 4 get empty strings, as does a null entry, and no record holds a null text.
    records[i].flags = VAL_STRING;
    records[i].text = const_cast<char *>(i < count && texts[i] ? texts[i] : "");
  }
  char dir[MAX_PATH];
  // The call gives 0 on failure and the needed size when the buffer is too small, so only a value
  // between 0 and MAX_PATH means dir holds a path to go back to.
  DWORD had_dir = GetCurrentDirectoryA(MAX_PATH, dir);
  // The null result makes ViperAnswer treat any answer as a notification and hand its code back
  // without storing a value.
  int32_t answer = CallCommandProc(bds, id, nullptr, records, 5);
  // The host may have raised an error (a stop request is kRunStopped): it stays.
  if (had_dir && had_dir < MAX_PATH) SetCurrentDirectoryA(dir);
  return answer;
}

namespace {

constexpr int kInterfaceHost = 4;
constexpr int kWideInterface = 5;   // from here on records may carry UTF-16 texts

// Fills one record from an argument cell: the VARIANT, float, integer and
// flags as they are, and the address of its text.
bool FillRecord(BDS *bds, ValueCell &c, TextForm both, int interface_version, ExtenderArgRecord *rec) {
  // Interfaces below 5 take ANSI only, so a cell with just UTF-16 text is converted first. This
  // works on the frame's own cell, and must precede the reads of flags and text below.
  if (interface_version < kWideInterface && (c.flags & VAL_UNICODE) && !(c.flags & VAL_STRING) &&
      !CellToString(bds, &c)) {
    bds->error.err = kMsgVariableCouldNotConvertedString;
    return false;
  }
  // A plain structure copy: the record borrows whatever the VARIANT refers to, so the cell must
  // outlive the call.
  rec->variant = c.variant;
  rec->real = c.real;
  rec->integer = c.integer;
  rec->flags = c.flags;
  rec->text = nullptr;
  bool ansi = (c.flags & VAL_STRING) && c.text, utf16 = (c.flags & VAL_UNICODE) && c.wide;
  if (c.flags & VAL_ARRAY) {
    // For an array the cell's text field is already an address, not a heap offset, so heap_base is
    // not added.
    rec->text = reinterpret_cast<void *>(uintptr_t(c.text));
  } else if (interface_version < kWideInterface) {
    if (ansi) rec->text = bds->heap.heap_base + c.text;
  } else if (ansi && !utf16) {
    rec->text = bds->heap.heap_base + c.text;
  } else if (utf16 && !ansi) {
    rec->text = bds->heap.heap_base + c.wide;
  } else if (ansi && utf16) {
    // With both forms present the caller's choice decides; TEXT_NONE leaves the text null.
    if (both == TEXT_UTF16) rec->text = bds->heap.heap_base + c.wide;
    else if (both == TEXT_ANSI) rec->text = bds->heap.heap_base + c.text;
  }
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
    // With one of these flags set, text may point at an array or UTF-16 characters, so it must not
    // be read as an ANSI message; a general one replaces it.
    if (f & value_flags) {
      LoadMyString(bds, nullptr, kMsgExtenderErrorUndefinedErrorOccurred, message, sizeof message);
      text = message;
    }
    lstrcpynA(bds->scratch.err_msg, text, kScratchSlot);
    lstrcpynA(bds->error.err_text, text, sizeof bds->error.err_text);
    return code;
  }
  // The old value goes before the answer's kind is examined, so a refusal further down does not
  // bring it back. A negative code has already returned and leaves the cell untouched.
  ClearValueCell(bds, &result->v, 0, CELL_EXPR);
  InitValueCell(bds, &result->v, CELL_EXPR, 0);
  if ((f & VAL_VARIANT) && (f & VAL_COMOBJ)) return EXT_ANSWER_FAILED;
  // The first matching flag wins: an answer flagged both VAL_FLOAT and VAL_STRING is stored as a
  // float and its text is ignored.
  if (f & VAL_VARIANT) {
    if (!CopyValueVariant(bds, VAL_VARIANT, &answer->variant, &result->v.variant)) return EXT_ANSWER_FAILED;
    result->v.flags = VAL_VARIANT;
  } else if (f & VAL_ARRAY) {
    result->v.text = uint32_t(reinterpret_cast<uintptr_t>(answer->text));
    result->v.flags = VAL_ARRAY;
  } else if (f & VAL_UNICODE) {
    const wchar_t *w = static_cast<const wchar_t *>(answer->text);
    // Cells refer to text by heap offset, so the answer's text has to enter the string heap. A
    // null pointer counts as an empty string, and offset 0 means the heap gave nothing.
    uint32_t off = HeapStringCopyW(bds, w ? w : L"", uint32_t(w ? wcslen(w) : 0));
    if (!off) return EXT_ANSWER_FAILED;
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
    if (!off) return EXT_ANSWER_FAILED;
    result->v.text = off;
    result->v.flags = VAL_STRING;
  } else if (f & 0x1000) {
    // In this form the address of the UTF-16 text travels in the integer field, not in text.
    const wchar_t *w = reinterpret_cast<const wchar_t *>(uintptr_t(answer->integer));
    uint32_t off = HeapStringCopyW(bds, w ? w : L"", uint32_t(w ? wcslen(w) : 0));
    if (!off) return EXT_ANSWER_FAILED;
    result->v.wide = off;
    result->v.flags = VAL_UNICODE;
  } else {
    return EXT_ANSWER_FAILED;
  }
  result->var_index = VAR_INDEX_NONE;
  result->var_segment = -1;
  result->v.reserved = 0;
  return code;
}

}  // namespace

int FillArgRecords(BDS *bds, ArgFrame *frame, int count, const TextForm *both_forms, int interface_version,
                   ExtenderArgRecord records[16]) {
  memset(records, 0, 16 * sizeof records[0]);
  // A count of -1 fills nothing and 20 is cut to 16. Frame cells start at 1 and records at 0, so
  // argument 3 goes from arg[3] to records[2].
  int given = count < 0 ? 0 : (count > 16 ? 16 : count);
  for (int k = 0; k < given; ++k)
    if (!FillRecord(bds, frame->arg[k + 1].v, both_forms ? both_forms[k] : TEXT_ANSI, interface_version, &records[k]))
      return 0;
  return 1;
}

int CallHostFunctionByNumber(BDS *bds, int32_t function, ExprCell *result, ArgFrame *args, int count) {
  // Without a host procedure the call counts as a success and result keeps what it held.
  if (!bds->host.host_command_proc) return 1;
  ExtenderArgRecord records[16];
  if (!FillArgRecords(bds, args, count, nullptr, kInterfaceHost, records)) return 0;
  // Emptied beforehand so that text left by an earlier failure is not taken for this call's.
  bds->error.err_text[0] = 0;
  int32_t code = CallCommandProc(bds, function, result, count < 0 ? nullptr : records, count);
  if (code >= 0) return 1;
  return ReportExtenderFailure(bds, code);
}

int AskHostQuietly(BDS *bds, int32_t function, ExprCell *result) {
  if (!bds->host.host_command_proc) return 0;
  // A refusal makes StoreAnswer overwrite err_text, so both error fields are saved here and put
  // back whatever the outcome.
  uint16_t err = bds->error.err;
  char err_text[sizeof bds->error.err_text];
  memcpy(err_text, bds->error.err_text, sizeof err_text);
  int32_t code = CallCommandProc(bds, function, result, nullptr, -1);
  bds->error.err = err;
  memcpy(bds->error.err_text, err_text, sizeof err_text);
  return code >= 0;
}

extern "C" int32_t WINAPI ViperAnswer(int32_t code, int32_t, ExtenderServices *services,
                                      ExtenderArgRecord *answer) {
  // Runs while CallCommandProc is still waiting on the host; the instance and the result cell are
  // reached only through the service block, so both it and the answer record are required.
  if (!services || !services->bds || !answer) return EXT_ANSWER_FAILED;
  if (!services->result) return code;  // a notification: nothing to store
  return StoreAnswer(services->bds, services->result, code, answer);
}

int CallExtenderFunctionById(BDS *bds, int id, ExprCell *result, ArgFrame *frame, int count) {
  if (g_extender_call) return g_extender_call(bds, id, result, frame, count);
  bds->error.err = kMsgInternalError3046FunctionNotDefined;
  return 0;
}
