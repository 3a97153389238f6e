// The guard of native calls. GCC has no __try for i686: a vectored handler
// sends a fault raised while a guard is armed on its thread to a small stub
// on a fresh stack position, which jumps back (msvcrt longjmp) to the point
// recorded before the call. When the faulting code has installed frame
// handlers of its own since the guard was armed, the exception is theirs.
#include "host/native_guard.h"
#include <setjmp.h>

namespace {

struct Guard {
  jmp_buf jump;
  Guard *outer;
  void *frame_head;     // fs:[0] when the guard was armed
  NativeCall *call;
  volatile DWORD code;
};

DWORD g_slot = TLS_OUT_OF_INDEXES;
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK Install(PINIT_ONCE, PVOID, PVOID *);

void *FrameHead() {
  void *head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

bool IsFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case STATUS_INVALID_HANDLE:
      return true;
    default:
      return false;
  }
}

extern "C" void __cdecl GuardJumpBack() {
  Guard *guard = static_cast<Guard *>(TlsGetValue(g_slot));
  longjmp(guard->jump, 1);
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS *info) {
  if (g_slot == TLS_OUT_OF_INDEXES) return EXCEPTION_CONTINUE_SEARCH;
  auto *guard = static_cast<Guard *>(TlsGetValue(g_slot));
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (!guard || !IsFault(code) || FrameHead() != guard->frame_head) return EXCEPTION_CONTINUE_SEARCH;
  guard->code = code;
  // The stub runs below everything still live: the frames of the guarded
  // call and of its callers lie above the stack position before the pushes.
  uintptr_t sp = guard->call->sp_before ? guard->call->sp_before : info->ContextRecord->Esp;
  sp = ((sp - 256) & ~uintptr_t(15)) - 4;
  info->ContextRecord->Esp = DWORD(sp);
  info->ContextRecord->Eip = DWORD(reinterpret_cast<uintptr_t>(&GuardJumpBack));
  return EXCEPTION_CONTINUE_EXECUTION;
}

BOOL CALLBACK Install(PINIT_ONCE, PVOID, PVOID *) {
  g_slot = TlsAlloc();
  if (g_slot != TLS_OUT_OF_INDEXES) AddVectoredExceptionHandler(1, GuardHandler);
  return TRUE;
}

// The call itself, apart from the caller so that its locals are not kept
// in registers across the jump back.
__attribute__((noinline)) DWORD RunGuarded(Guard *guard, NativeCall *call) {
  if (setjmp(guard->jump)) return guard->code ? guard->code : DWORD(EXCEPTION_NONCONTINUABLE_EXCEPTION);
  ZylNativeCall(call);
  call->last_error = GetLastError();
  return 0;
}

}  // namespace

DWORD GuardedNativeCall(NativeCall *call) {
  InitOnceExecuteOnce(&g_once, Install, nullptr, nullptr);
  if (g_slot == TLS_OUT_OF_INDEXES) {
    ZylNativeCall(call);
    call->last_error = GetLastError();
    return 0;
  }
  Guard guard;
  guard.outer = static_cast<Guard *>(TlsGetValue(g_slot));
  guard.call = call;
  guard.code = 0;
  call->sp_before = 0;
  TlsSetValue(g_slot, &guard);
  guard.frame_head = FrameHead();
  DWORD code = RunGuarded(&guard, call);
  TlsSetValue(g_slot, guard.outer);
  return code;
}

bool ReadableText(const void *address, int unit, size_t *units) {
  const uint8_t *p = static_cast<const uint8_t *>(address);
  uintptr_t readable_end = 0;  // the end of the region known to be readable
  for (size_t n = 0;; ++n) {
    const uint8_t *at = p + n * unit;
    if (uintptr_t(at) + unit > readable_end) {
      MEMORY_BASIC_INFORMATION info;
      if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT) return false;
      const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                             PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
      if (!(info.Protect & readable) || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
      readable_end = uintptr_t(info.BaseAddress) + info.RegionSize;
      if (uintptr_t(at) + unit > readable_end) {
        // A unit that straddles the region's end needs the next region too.
        if (!VirtualQuery(reinterpret_cast<const void *>(readable_end), &info, sizeof info) ||
            info.State != MEM_COMMIT || !(info.Protect & readable) || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
          return false;
        readable_end = uintptr_t(info.BaseAddress) + info.RegionSize;
      }
    }
    if (at[0] == 0 && (unit == 1 || at[1] == 0)) {
      *units = n;
      return true;
    }
  }
}
