// DLL callbacks. A callback's thunk loads its record's memory handle into
// EAX and jumps to the assembly entry, which hands the native arguments to
// DllCallbackExecute; that runs the user-defined function and answers in the
// declared form. A callback runs only on the thread of a DllCall that passed
// it, while that call is running: the function runs in the instance's
// interpreter state, which nothing else may touch meanwhile. Any other call
// is refused with the answer 0.
#include "host/dll_callbacks.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "engine/eval/evaluator.h"
#include "engine/exec/udf.h"
#include "host/native_guard.h"
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxParameters = 16;
constexpr int kThunkSize = 12;

enum ParamType : uint8_t { P_WORD = 0, P_LONG = 1, P_LPSTR = 2, P_LPNULL = 3, P_DOUBLE = 4, P_LPWSTR = 5 };
enum ReturnType : uint8_t { R_WORD = 0, R_LONG = 1, R_DOUBLE = 4, R_VOID = 6 };

#pragma pack(push, 4)
struct DllCallbackRecord {
  void *thunk;
  int32_t udf_id;
  BDS *bds;
  int32_t param_count;
  uint8_t param_types[kMaxParameters];
  uint8_t return_type;
  int32_t stack_bytes;
  int32_t convention;
  // Beyond the record's published fields: the DllCalls now passing it and
  // the thread they run on.
  int32_t passing_calls;
  DWORD thread;
};
#pragma pack(pop)

// What the executor hands back to the assembly entry.
struct CallbackAnswer {
  double real;
  int32_t in_st0;
  int32_t pop_bytes;
};
static_assert(offsetof(CallbackAnswer, in_st0) == 8 && offsetof(CallbackAnswer, pop_bytes) == 12,
              "CallbackAnswer layout is read by ZylCallbackEntry");

int Fail(BDS *bds, uint16_t err) {
  if (!bds->error.err) bds->error.err = err;
  return 0;
}

struct TypeName {
  const char *name;
  uint8_t code;
};
const TypeName kParamTypes[] = {{"word", P_WORD},     {"long", P_LONG},     {"lpstr", P_LPSTR},
                                {"lpnull", P_LPNULL}, {"double", P_DOUBLE}, {"lpwstr", P_LPWSTR}};
const TypeName kReturnTypes[] = {{"word", R_WORD}, {"long", R_LONG}, {"void", R_VOID}, {"double", R_DOUBLE}};

template <size_t N>
int TypeCode(const TypeName (&table)[N], const char *word, size_t length) {
  for (const TypeName &t : table)
    if (strlen(t.name) == length && !_strnicmp(t.name, word, length)) return t.code;
  return -1;
}

// The function named (same length, any case): its index, or -1.
int FindFunction(BDS *bds, const char *name) {
  size_t length = strlen(name);
  for (uint32_t i = 0; i < bds->funcs.udf_count && i < uint32_t(kUdfMax); ++i) {
    UdfEntry *u = UdfRecord(bds, int(i));
    if (u && strlen(u->name) == length && !_stricmp(u->name, name)) return int(i);
  }
  return -1;
}

// Reads the return type (blanks around it ignored) into the record.
bool TakeReturnType(const char *text, DllCallbackRecord *record) {
  while (*text == ' ') ++text;
  size_t n = strlen(text);
  while (n && text[n - 1] == ' ') --n;
  int code = TypeCode(kReturnTypes, text, n);
  if (code < 0) return false;
  record->return_type = uint8_t(code);
  return true;
}

// Reads up to 16 parameter types (words between blanks) into the record.
bool TakeParameterTypes(const char *text, DllCallbackRecord *record) {
  record->param_count = 0;
  record->stack_bytes = 0;
  for (const char *p = text; *p;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != ' ') ++p;
    if (record->param_count == kMaxParameters) break;
    int code = TypeCode(kParamTypes, start, size_t(p - start));
    if (code < 0) return false;
    record->param_types[record->param_count++] = uint8_t(code);
    record->stack_bytes += code == P_DOUBLE ? 8 : 4;
  }
  return true;
}

extern "C" void ZylCallbackEntry();

// The thunk: mov eax, record handle; mov ecx, entry; jmp ecx. Its page is
// written, then made execute-read, so that it is never writable and
// executable at once.
void *MakeThunk(HGLOBAL record) {
  auto *code = static_cast<uint8_t *>(VirtualAlloc(nullptr, kThunkSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!code) return nullptr;
  uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(record));
  uint32_t entry = uint32_t(reinterpret_cast<uintptr_t>(&ZylCallbackEntry));
  code[0] = 0xB8;
  memcpy(code + 1, &handle, 4);
  code[5] = 0xB9;
  memcpy(code + 6, &entry, 4);
  code[10] = 0xFF;
  code[11] = 0xE1;
  DWORD old = 0;
  if (!VirtualProtect(code, kThunkSize, PAGE_EXECUTE_READ, &old)) {
    VirtualFree(code, 0, MEM_RELEASE);
    return nullptr;
  }
  FlushInstructionCache(GetCurrentProcess(), code, kThunkSize);
  return code;
}

void FreeRecord(HGLOBAL handle) {
  auto *record = static_cast<DllCallbackRecord *>(GlobalLock(handle));
  if (record) {
    if (record->thunk) VirtualFree(record->thunk, 0, MEM_RELEASE);
    GlobalUnlock(handle);
  }
  GlobalFree(handle);
}

// Turns native argument i into cell; false with err.
bool ReadArgument(BDS *bds, uint8_t type, const uint8_t *&stack, ValueCell *cell) {
  uint32_t word;
  memcpy(&word, stack, 4);
  switch (type) {
    case P_WORD:
      cell->integer = int32_t(word & 0xFFFF);
      break;
    case P_LONG:
      cell->integer = int32_t(word);
      break;
    case P_DOUBLE:
      memcpy(&cell->real, stack, 8);
      cell->flags = VAL_FLOAT;
      stack += 8;
      return true;
    case P_LPSTR:
    case P_LPWSTR: {
      if (!word) break;
      // The whole text is probed before it is copied.
      size_t units = 0;
      const void *text = reinterpret_cast<const void *>(uintptr_t(word));
      if (!ReadableText(text, type == P_LPWSTR ? 2 : 1, &units) || units > 0x7FFFFFF0u)
        return Fail(bds, kMsgUnableReadSpecifiedMemoryLocation);
      uint32_t offset = type == P_LPWSTR ? HeapStringCopyW(bds, static_cast<const wchar_t *>(text), uint32_t(units))
                                         : HeapStringCopy(bds, static_cast<const char *>(text), uint32_t(units));
      if (!offset) return Fail(bds, kMsgMemoryAllocationFailureOutMemoryStrings);
      if (type == P_LPWSTR) {
        cell->wide = offset;
        cell->flags = VAL_UNICODE;
      } else {
        cell->text = offset;
        cell->flags = VAL_STRING;
      }
      break;
    }
    default:
      break;
  }
  stack += 4;
  return true;
}

// The function's result in the declared form; false with err.
bool AnswerResult(BDS *bds, uint8_t type, ValueCell *result, int32_t *integer, double *real) {
  switch (type) {
    case R_WORD:
      if (!CellToInt(bds, result, 1)) return Fail(bds, kMsgDllCallParameterCannotForcedSHORT);
      *integer = result->integer & 0xFFFF;
      return true;
    case R_LONG:
      if (!CellToInt(bds, result, 1)) return Fail(bds, kMsgDllCallParameterCannotForcedLONG);
      *integer = result->integer;
      return true;
    case R_DOUBLE:
      if (!CellToFloat(bds, result)) return Fail(bds, kMsgDllCallParameterCannotForcedDOUBLE);
      *real = result->real;
      return true;
    default:
      return true;
  }
}

// Runs the callback's function with its native arguments.
int32_t Execute(DllCallbackRecord *record, const uint8_t *stack, CallbackAnswer *answer) {
  BDS *bds = record->bds;
  // Refused: no DllCall that passed it is running on this thread, or an
  // error is already pending for the call around it.
  if (record->passing_calls <= 0 || record->thread != GetCurrentThreadId() || bds->error.err) return 0;
  std::unique_ptr<ArgFrame> frame(new ArgFrame());
  for (auto &cell : frame->arg) InitExprCell(bds, &cell);
  bool read = true;
  for (int i = 0; i < record->param_count && read; ++i)
    read = ReadArgument(bds, record->param_types[i], stack, &frame->arg[i + 1].v);
  int32_t integer = 0;
  if (read) {
    ExprCell result;
    InitExprCell(bds, &result);
    if (CallUserFunctionById(bds, record->udf_id, &result, frame.get(), nullptr, UDF_CALL_SCRIPT) && !bds->error.err &&
        !AnswerResult(bds, record->return_type, &result.v, &integer, &answer->real))
      integer = 0;
    ReleaseExprCell(bds, &result);
  }
  for (auto &cell : frame->arg) ReleaseExprCell(bds, &cell);
  return integer;
}

}  // namespace

extern "C" int32_t DllCallbackExecute(HGLOBAL handle, const uint8_t *stack, CallbackAnswer *answer) {
  answer->real = 0.0;
  answer->in_st0 = 0;
  answer->pop_bytes = 0;
  auto *record = static_cast<DllCallbackRecord *>(GlobalLock(handle));
  if (!record) {
    RaiseException(STATUS_INVALID_HANDLE, 0, 0, nullptr);
    return 0;
  }
  answer->in_st0 = record->return_type == R_DOUBLE;
  answer->pop_bytes = record->convention == 1 ? 0 : record->stack_bytes;
  int32_t integer = Execute(record, stack, answer);
  GlobalUnlock(handle);
  return integer;
}

int FnDllCallbackCreate(BDS *bds, const char *name, const char *return_type, const char *parameter_types) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DllCallbackRecord));
  auto *record = handle ? static_cast<DllCallbackRecord *>(GlobalLock(handle)) : nullptr;
  if (!record) {
    if (handle) GlobalFree(handle);
    return Fail(bds, kMsgUnableAllocateLockMemory);
  }
  auto refuse = [&](uint16_t err) {
    if (record->thunk) VirtualFree(record->thunk, 0, MEM_RELEASE);
    GlobalUnlock(handle);
    GlobalFree(handle);
    return Fail(bds, err);
  };
  int index = FindFunction(bds, name ? name : "");
  if (index < 0) return refuse(kMsgUserDefinedFunctionSubroutineNotFound);
  if (!TakeReturnType(return_type ? return_type : "", record)) return refuse(kMsgReturnTypeInvalidWORDLONGDOUBLE1840);
  if (!TakeParameterTypes(parameter_types ? parameter_types : "", record))
    return refuse(kMsgParameterTypeInvalidWORDLONGDOUBLE);
  if (record->param_count != UdfRecord(bds, index)->param_count) return refuse(kMsgCountParameterTypesDoesNotMatch);
  record->udf_id = kUdfIdFirst + index;
  record->bds = bds;
  record->thunk = MakeThunk(handle);
  if (!record->thunk) return refuse(kMsgUnableAllocateLockMemory);
  int slot = 0;
  while (slot < kDllCallbacks && bds->res.dll_callbacks[slot]) ++slot;
  if (slot == kDllCallbacks) return refuse(kMsgMaxNumberDllCallbackHandlesExceeded);
  GlobalUnlock(handle);
  bds->res.dll_callbacks[slot] = handle;
  if (uint32_t(slot) >= bds->res.dll_callback_count) bds->res.dll_callback_count = uint32_t(slot) + 1;
  return kCallbackHandleBase + slot;
}

int FnDllCallbackDestroy(BDS *bds, int32_t handle) {
  if (bds->res.dll_callback_running) return Fail(bds, kMsgCannotUseWhileCallbacksAreExecuting);
  int32_t slot = handle - kCallbackHandleBase;
  if (slot < 0 || slot >= kDllCallbacks) return Fail(bds, kMsgParameterCannotConvertedCallbackHandle);
  DllCallbackFree(bds, slot);
  return 1;
}

int DllCallbackFree(BDS *bds, int slot) {
  if (slot < 0 || slot >= kDllCallbacks || !bds->res.dll_callbacks[slot]) return 0;
  FreeRecord(bds->res.dll_callbacks[slot]);
  bds->res.dll_callbacks[slot] = nullptr;
  return 1;
}

int DllCallbackFreeAll(BDS *bds) {
  int freed = 0;
  for (uint32_t i = 0; i < bds->res.dll_callback_count && i < uint32_t(kDllCallbacks); ++i)
    freed += DllCallbackFree(bds, int(i));
  bds->res.dll_callback_count = 0;
  bds->res.dll_callback_running = 0;
  return freed;
}

void *BeginCallbackArgument(BDS *bds, int32_t handle, int convention, HGLOBAL *record_handle) {
  *record_handle = nullptr;
  int32_t slot = handle - kCallbackHandleBase;
  if (slot < 0 || slot >= kDllCallbacks || !bds->res.dll_callbacks[slot]) {
    Fail(bds, kMsgParameterCannotConvertedCallbackHandle);
    return nullptr;
  }
  auto *record = static_cast<DllCallbackRecord *>(GlobalLock(bds->res.dll_callbacks[slot]));
  if (!record) {
    Fail(bds, kMsgUnableAllocateLockMemory);
    return nullptr;
  }
  record->convention = convention;
  record->thread = GetCurrentThreadId();
  ++record->passing_calls;
  *record_handle = bds->res.dll_callbacks[slot];
  return record->thunk;
}

void EndCallbackArgument(HGLOBAL handle) {
  auto *record = static_cast<DllCallbackRecord *>(GlobalLock(handle));
  if (!record) return;
  --record->passing_calls;
  GlobalUnlock(handle);  // this lock
  GlobalUnlock(handle);  // the one BeginCallbackArgument took
}
