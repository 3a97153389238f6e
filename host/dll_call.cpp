// DllLoad, DllFree and DllCall. DllCall reads its own argument list: the
// DLL, "type:entry" and up to 20 "type:value" arguments, converted and kept
// in cells of their own until the call has returned, then pushed as native
// 32-bit stack words by the assembly routine under the fault guard.
#include "host/dll_call.h"
#include "engine/core/heap.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/messages.h"
#include "engine/eval/evaluator.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"
#include "host/dll_callbacks.h"
#include "host/load_folders.h"
#include "host/native_guard.h"
#include "lib/values/binary_slots.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxArguments = 20;
constexpr int kDllNameMax = 259;
constexpr int kEntryNameMax = 127;
constexpr int kTypeWordMax = 15;

enum ArgType { ARG_WORD = 0, ARG_LONG, ARG_LPSTR, ARG_LPBINARY, ARG_LPNULL, ARG_DOUBLE, ARG_LPWSTR, ARG_CALLBACK };
enum ReturnType { RET_WORD = 0, RET_LONG = 1, RET_LPSTR = 2, RET_VOID = 4, RET_DOUBLE = 5, RET_LPWSTR = 6 };

struct TypeName {
  const char *name;
  int code;
};
const TypeName kArgTypes[] = {{"word", ARG_WORD},     {"long", ARG_LONG},     {"lpstr", ARG_LPSTR},
                              {"lpbinary", ARG_LPBINARY}, {"lpnull", ARG_LPNULL}, {"double", ARG_DOUBLE},
                              {"lpwstr", ARG_LPWSTR}, {"callback", ARG_CALLBACK}};
const TypeName kReturnTypes[] = {{"word", RET_WORD},     {"long", RET_LONG},     {"lpstr", RET_LPSTR},
                                 {"void", RET_VOID},     {"double", RET_DOUBLE}, {"lpwstr", RET_LPWSTR}};

template <size_t N>
int TypeCode(const TypeName (&table)[N], const char *word) {
  for (const TypeName &t : table)
    if (!_stricmp(t.name, word)) return t.code;
  return -1;
}

int Fail(BDS *bds, uint16_t err) {
  if (!bds->error.err) bds->error.err = err;
  return 0;
}

bool AtOperator(const BDS *bds, int id) { return bds->lex.token_kind == TOK_KEYWORD && bds->lex.delim_type == id; }

// Reads the type word (letters) at the tokenizer's position.
void ReadTypeWord(BDS *bds, char *word) {
  char *p = bds->lex.prog;
  while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
    if (n < kTypeWordMax) word[n++] = *p;
    ++p;
  }
  word[n] = 0;
  bds->lex.prog = p;
}

struct DllArgument {
  int type;
  ExprCell cell;
  HGLOBAL callback;  // the record of a callback argument while the call runs
};

// One DllCall: what its argument list named, and the cells that hold the
// converted values until the call is over.
class DllCallList {
 public:
  explicit DllCallList(BDS *bds) : bds_(bds) {}
  ~DllCallList() {
    for (int i = 0; i < count; ++i) {
      // A buffer argument is the script's own and stays as it is.
      if (args[i].type != ARG_LPBINARY) ReleaseExprCell(bds_, &args[i].cell);
    }
  }
  DllCallList(const DllCallList &) = delete;
  DllCallList &operator=(const DllCallList &) = delete;

  char dll[kDllNameMax + 1] = "";
  char entry[kEntryNameMax + 1] = "";
  int ordinal = -1;
  int return_type = RET_LONG;
  int count = 0;
  DllArgument args[kMaxArguments];

 private:
  BDS *bds_;
};

// Evaluates one expression at the next token into cell; the delimiter after
// it is current. False with err.
bool ReadValue(BDS *bds, ExprCell *cell) {
  InitExprCell(bds, cell);
  get_token(bds);
  if (bds->error.err) return false;
  ProcessSubExpression(bds, cell, 0, 0, nullptr);
  return !bds->error.err;
}

// The entry point: an integer value is an ordinal, any other its name.
bool TakeEntry(BDS *bds, ExprCell *cell, DllCallList *list) {
  uint16_t before = bds->error.err;
  if (CellToInt(bds, &cell->v, 0)) {
    list->ordinal = cell->v.integer & 0xFFFF;
    return true;
  }
  bds->error.err = before;
  if (!CellToString(bds, &cell->v) || !cell->v.text) return false;
  lstrcpynA(list->entry, reinterpret_cast<const char *>(HeapPtr(bds, cell->v.text)), sizeof list->entry);
  return true;
}

// Converts an argument's value as its type asks; false with err.
bool ConvertArgument(BDS *bds, DllArgument *arg) {
  ValueCell &v = arg->cell.v;
  switch (arg->type) {
    case ARG_WORD:
      return CellToInt(bds, &v, 1) || Fail(bds, kMsgDllCallParameterCannotForcedSHORT);
    case ARG_LONG:
    case ARG_LPBINARY:
    case ARG_CALLBACK:
      if (CellToInt(bds, &v, 1)) return true;
      return Fail(bds, arg->type == ARG_LONG       ? kMsgDllCallParameterCannotForcedLONG
                       : arg->type == ARG_CALLBACK ? kMsgParameterCannotConvertedCallbackHandle
                                                   : kMsgBinaryDataInvalidBinaryDataHandlePassed);
    case ARG_LPSTR:
      return CellToString(bds, &v) || Fail(bds, kMsgDllCallParamCannotConvertedStringLPSTR);
    case ARG_LPWSTR:
      return CellToUnicode(bds, &v) || Fail(bds, kMsgDllCallParamCannotConvertedStringLPSTR);
    case ARG_DOUBLE:
      return CellToFloat(bds, &v) || Fail(bds, kMsgDllCallParameterCannotForcedDOUBLE);
    default:
      return true;
  }
}

// Reads the argument list after the opening parenthesis; the closing one is
// current afterwards. False with err.
bool ParseDllCall(BDS *bds, DllCallList *list) {
  get_token(bds);
  if (bds->error.err) return false;
  if (AtOperator(bds, KW_RPAREN)) return Fail(bds, kMsgDllCallMustHaveLeast2Parameters);
  ExprCell dll;
  InitExprCell(bds, &dll);
  ProcessSubExpression(bds, &dll, 0, 0, nullptr);
  bool named = !bds->error.err && AtOperator(bds, KW_COMMA);
  if (named && CellToString(bds, &dll.v) && dll.v.text)
    lstrcpynA(list->dll, reinterpret_cast<const char *>(HeapPtr(bds, dll.v.text)), sizeof list->dll);
  else if (named)
    Fail(bds, kMsgDllCallInvalidDllNameParam1);
  ReleaseExprCell(bds, &dll);
  if (!named) return Fail(bds, kMsgDllCallMustHaveLeast2Parameters);
  if (bds->error.err) return false;

  char word[kTypeWordMax + 1];
  ReadTypeWord(bds, word);
  get_token(bds);
  if (bds->error.err) return false;
  if (!AtOperator(bds, KW_COLON)) return Fail(bds, kMsgDllCallMissingAfterTypeCode);
  ExprCell entry;
  bool read = ReadValue(bds, &entry);
  if (read && !AtOperator(bds, KW_COMMA) && !AtOperator(bds, KW_RPAREN)) read = Fail(bds, kMsgDllCallInvalidDllEntryPoint);
  if (read && !TakeEntry(bds, &entry, list)) read = Fail(bds, kMsgDllCallInvalidDllEntryPoint);
  ReleaseExprCell(bds, &entry);
  if (!read) return false;
  list->return_type = TypeCode(kReturnTypes, word);
  if (list->return_type < 0) return Fail(bds, kMsgReturnTypeInvalidWORDLONGDOUBLE);

  while (!AtOperator(bds, KW_RPAREN)) {
    if (list->count == kMaxArguments) return Fail(bds, kMsgDllCallTooManyParametersMax2);
    ReadTypeWord(bds, word);
    int type = TypeCode(kArgTypes, word);
    if (type < 0) return Fail(bds, kMsgDllCallBadParmCodeOnlyWORD);
    DllArgument &arg = list->args[list->count];
    arg.type = type;
    arg.callback = nullptr;
    InitExprCell(bds, &arg.cell);
    ++list->count;
    get_token(bds);
    if (bds->error.err) return false;
    if (type != ARG_LPNULL) {
      if (!AtOperator(bds, KW_COLON)) return Fail(bds, kMsgDllCallMissingAfterTypeCode);
      if (!ReadValue(bds, &arg.cell)) return false;
    }
    if (!AtOperator(bds, KW_COMMA) && !AtOperator(bds, KW_RPAREN)) return Fail(bds, kMsgDllCallBadPunctuationFound);
    if (!ConvertArgument(bds, &arg)) return false;
  }
  return true;
}

// The module of a DllLoad handle text ("?" and a decimal number) when it is
// one that DllLoad gave out; else null.
HMODULE LoadedModule(const BDS *bds, const char *text) {
  if (!text || text[0] != '?' || !text[1]) return nullptr;
  char *end = nullptr;
  unsigned long long value = strtoull(text + 1, &end, 10);
  if (*end || !value || value > 0xFFFFFFFFull) return nullptr;
  for (int i = 0; i < kDllLoadSlots; ++i) {
    HMODULE module = bds->res.dll_load_table[i].module;
    if (module && uintptr_t(module) == uintptr_t(value)) return module;
  }
  return nullptr;
}

// The full name of the DLL file a script names: a name with a folder made
// full; a bare name looked for in the script's folder, the host's folder and
// the system folder, never in the current folder. False when there is none.
bool LocateDll(BDS *bds, const char *name, std::string *path) {
  if (!*name) return false;
  if (strpbrk(name, "\\/:")) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(name, MAX_PATH, full, nullptr);
    if (!n || n >= MAX_PATH || !FileIsThere(full)) return false;
    *path = full;
    return true;
  }
  return FindInLoadFolders(bds, name, path);
}

// Loads the DLL file a script names: the module, or null with err 1299 (not
// found) or 1300 (found but not loadable).
HMODULE LoadNamedDll(BDS *bds, const char *name) {
  std::string path;
  if (!LocateDll(bds, name, &path)) {
    Fail(bds, kMsgDllDLLFileNotFound);
    return nullptr;
  }
  UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  DWORD code = module ? 0 : GetLastError();
  SetErrorMode(old_mode);
  if (!module)
    Fail(bds, code == ERROR_FILE_NOT_FOUND || code == ERROR_MOD_NOT_FOUND || code == 1157 ? kMsgDllDLLFileNotFound
                                                                                          : kMsgDllFileNotLoadable);
  return module;
}

// The native words of the arguments, first argument first; false with err
// (a bad buffer or callback handle).
bool BuildWords(BDS *bds, DllCallList *list, int convention, uint32_t *words, uint32_t *count) {
  uint32_t n = 0;
  for (int i = 0; i < list->count; ++i) {
    DllArgument &arg = list->args[i];
    const ValueCell &v = arg.cell.v;
    switch (arg.type) {
      case ARG_WORD:
        words[n++] = uint32_t(v.integer) & 0xFFFF;
        break;
      case ARG_LONG:
        words[n++] = uint32_t(v.integer);
        break;
      case ARG_LPSTR:
        words[n++] = uint32_t(reinterpret_cast<uintptr_t>(HeapPtr(bds, v.text)));
        break;
      case ARG_LPWSTR:
        words[n++] = uint32_t(reinterpret_cast<uintptr_t>(HeapPtr(bds, v.wide)));
        break;
      case ARG_LPBINARY: {
        BinaryBuffer *buffer = FindBinaryBuffer(bds, v.integer);
        if (!buffer) return false;
        words[n++] = uint32_t(reinterpret_cast<uintptr_t>(buffer->data));
        break;
      }
      case ARG_DOUBLE: {
        uint32_t halves[2];
        memcpy(halves, &v.real, sizeof halves);
        words[n++] = halves[0];
        words[n++] = halves[1];
        break;
      }
      case ARG_CALLBACK: {
        void *thunk = BeginCallbackArgument(bds, v.integer, convention, &arg.callback);
        if (!thunk) return false;
        ++bds->res.dll_callback_running;
        words[n++] = uint32_t(reinterpret_cast<uintptr_t>(thunk));
        break;
      }
      default:
        words[n++] = 0;
        break;
    }
  }
  *count = n;
  return true;
}

void EndCallbacks(BDS *bds, DllCallList *list) {
  for (int i = 0; i < list->count; ++i) {
    DllArgument &arg = list->args[i];
    if (arg.type != ARG_CALLBACK || !arg.callback) continue;
    EndCallbackArgument(arg.callback);
    arg.callback = nullptr;
    if (bds->res.dll_callback_running) --bds->res.dll_callback_running;
  }
}

// The box of a call that left the stack pointer elsewhere (the log in quiet
// mode).
void ReportStackMismatch(BDS *bds, uint32_t before, uint32_t after) {
  char old_sp[64], new_sp[64], caption[128], text[512];
  LoadMyString(bds, nullptr, kMsgOldSP, old_sp, sizeof old_sp);
  LoadMyString(bds, nullptr, kMsgNewSP, new_sp, sizeof new_sp);
  LoadMyString(bds, nullptr, kMsgNTDLLCallBadParameterList, caption, sizeof caption);
  snprintf(text, sizeof text, "%s: %ld <%lx> %s: %ld <%lx>", old_sp, long(before), static_cast<unsigned long>(before),
           new_sp, long(after), static_cast<unsigned long>(after));
  ShowOrLogMessage(bds, bds->host.hwnd_owner, text, caption, MB_SETFOREGROUND);
}

// The function's answer as the return type asks.
void TakeResult(BDS *bds, ExprCell *result, int return_type, const NativeCall &call) {
  switch (return_type) {
    case RET_WORD:
      SetIntResult(result, int32_t(call.eax & 0xFFFF));
      break;
    case RET_LONG:
      SetIntResult(result, int32_t(call.eax));
      break;
    case RET_DOUBLE:
      SetFloatResult(result, call.st0);
      break;
    case RET_LPSTR: {
      const char *text = reinterpret_cast<const char *>(uintptr_t(call.eax));
      SetTextResult(bds, result, text ? text : "", text ? uint32_t(strlen(text)) : 0);
      break;
    }
    case RET_LPWSTR: {
      const wchar_t *text = reinterpret_cast<const wchar_t *>(uintptr_t(call.eax));
      SetWideResult(bds, result, text ? text : L"", text ? uint32_t(wcslen(text)) : 0);
      break;
    }
    default:
      break;
  }
}

int CallEntry(BDS *bds, ExprCell *result, DllCallList *list, HMODULE module, int convention) {
  FARPROC entry = GetProcAddress(module, list->ordinal >= 0 ? MAKEINTRESOURCEA(list->ordinal) : list->entry);
  if (!entry) return Fail(bds, kMsgDllCallBadEntrypointName);
  uint32_t words[2 * kMaxArguments];
  NativeCall call{};
  if (!BuildWords(bds, list, convention, words, &call.count)) {
    EndCallbacks(bds, list);
    return 0;
  }
  call.entry = reinterpret_cast<void *>(entry);
  call.words = words;
  call.want_float = list->return_type == RET_DOUBLE;
  DWORD fault = GuardedNativeCall(&call);
  if (!fault) bds->res.last_dll_error = call.last_error;
  EndCallbacks(bds, list);
  if (fault) return Fail(bds, kMsgDllCallBadTypeListCausedStack);
  // An error a callback left stands for the whole call.
  if (bds->error.err) return 0;
  if (convention == 0 && call.sp_after != call.sp_before) {
    ReportStackMismatch(bds, call.sp_before, call.sp_after);
    return Fail(bds, kMsgDllCallBadTypeListCausedStack);
  }
  // A text answer is read only when all of it can be read.
  bool text = list->return_type == RET_LPSTR || list->return_type == RET_LPWSTR;
  size_t units = 0;
  if (text && call.eax &&
      !ReadableText(reinterpret_cast<const void *>(uintptr_t(call.eax)), list->return_type == RET_LPWSTR ? 2 : 1,
                    &units))
    return Fail(bds, kMsgUnableReadSpecifiedMemoryLocation);
  TakeResult(bds, result, list->return_type, call);
  return bds->error.err ? 0 : 1;
}

}  // namespace

int FnDllCall(BDS *bds, ExprCell *result, ArgFrame *, int convention) {
  DllCallList list(bds);
  if (!ParseDllCall(bds, &list)) return 0;
  if (list.dll[0] == '?') {
    HMODULE module = LoadedModule(bds, list.dll);
    if (!module) return Fail(bds, kMsgDllFreeBadDllHandlePassedMust);
    return CallEntry(bds, result, &list, module, convention);
  }
  HMODULE module = LoadNamedDll(bds, list.dll);
  if (!module) return 0;
  int answer = CallEntry(bds, result, &list, module, convention);
  FreeLibrary(module);
  return answer;
}

int FnDllLoadFree(BDS *bds, ExprCell *result, int id, const char *text) {
  if (id == KW_DLLFREE) {
    HMODULE module = LoadedModule(bds, text);
    if (!module) return Fail(bds, kMsgDllFreeBadDllHandlePassedMust);
    for (int i = 0; i < kDllLoadSlots; ++i) {
      if (bds->res.dll_load_table[i].module != module) continue;
      FreeLibrary(module);
      bds->res.dll_load_table[i].module = nullptr;
      if (bds->res.dll_load_count) --bds->res.dll_load_count;
      break;
    }
    return 1;
  }
  if (bds->res.dll_load_count >= uint32_t(kDllLoadSlots)) return Fail(bds, kMsgDllLoadTooManyOpenDllLoads);
  HMODULE module = LoadNamedDll(bds, text ? text : "");
  if (!module) return 0;
  for (int i = 0; i < kDllLoadSlots; ++i) {
    if (bds->res.dll_load_table[i].module) continue;
    bds->res.dll_load_table[i].module = module;
    ++bds->res.dll_load_count;
    char handle[24];
    snprintf(handle, sizeof handle, "?%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module)));
    if (SetTextResult(bds, result, handle)) return 1;
    // No room for the handle's text: the module is not kept.
    bds->res.dll_load_table[i].module = nullptr;
    --bds->res.dll_load_count;
    FreeLibrary(module);
    return 0;
  }
  FreeLibrary(module);
  return Fail(bds, kMsgDllLoadTooManyOpenDllLoads);
}
