// Every wait blocks on the operation's event and the message queue at once
// (MsgWaitForMultipleObjects), pumping between wake-ups so the host stays
// alive, and ends when the run is cancelled. Pending I/O is cancelled and
// finished before its record and buffer go out of scope.
#include "lib/files/named_pipes.h"
#include <windows.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"

namespace {

// The largest message a pipe end allocates for; a longer one is a failure.
constexpr DWORD kMessageMax = 0x100000;
// The pause between attempts of the calls that can only be polled.
constexpr DWORD kPollPause = 10;

enum WaitOutcome { kDone, kTimedOut, kCancelled };

// Seconds as the scripts give them, in milliseconds: -1 without limit,
// below -1 no wait, at most one day.
DWORD TimeoutMs(int32_t seconds) {
  if (seconds == -1) return INFINITE;
  if (seconds < 0) seconds = 0;
  if (seconds > 86400) seconds = 86400;
  return DWORD(seconds) * 1000;
}

// The time left of timeout since start: INFINITE without limit, 0 when up.
DWORD Remaining(DWORD timeout, DWORD start) {
  if (timeout == INFINITE) return INFINITE;
  DWORD elapsed = GetTickCount() - start;
  return elapsed >= timeout ? 0 : timeout - elapsed;
}

// Waits for event (or, without one, for the pause) while pumping messages.
WaitOutcome WaitPumping(BDS *bds, HANDLE event, DWORD timeout, DWORD start) {
  for (;;) {
    DWORD left = Remaining(timeout, start);
    DWORD r = MsgWaitForMultipleObjects(event ? 1 : 0, &event, FALSE, left, QS_ALLINPUT);
    if (event && r == WAIT_OBJECT_0) return kDone;
    if (r == WAIT_TIMEOUT || r == WAIT_FAILED) return kTimedOut;
    PumpMessagesFast(bds);
    if (bds->error.cancel_flag) return kCancelled;
    if (Remaining(timeout, start) == 0) return kTimedOut;
  }
}

// One pause between polls: the message queue is served, the CPU is not spun.
WaitOutcome PausePumping(BDS *bds, DWORD timeout, DWORD start) {
  DWORD left = Remaining(timeout, start);
  if (left == 0) return kTimedOut;
  DWORD pause = left < kPollPause ? left : kPollPause;
  MsgWaitForMultipleObjects(0, nullptr, FALSE, pause, QS_ALLINPUT);
  PumpMessagesFast(bds);
  if (bds->error.cancel_flag) return kCancelled;
  return Remaining(timeout, start) == 0 ? kTimedOut : kDone;
}

// The overlapped record of one operation with its private event.
struct Overlapped {
  OVERLAPPED ov{};
  HANDLE file;
  bool pending = false;
  explicit Overlapped(HANDLE h) : file(h) { ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  // Cancels what is still pending and waits until the system has let go of
  // the record and the buffer.
  ~Overlapped() {
    if (pending) {
      DWORD n;
      CancelIo(file);
      GetOverlappedResult(file, &ov, &n, TRUE);
    }
    if (ov.hEvent) CloseHandle(ov.hEvent);
  }
};

bool IsBrokenPipeError(DWORD e) {
  return e == ERROR_INVALID_HANDLE || e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED ||
         e == ERROR_PIPE_LISTENING;
}

uint32_t NameHash(const char *name) {
  uint32_t h = 2166136261u;
  for (; name && *name; ++name) {
    uint8_t c = uint8_t(*name);
    if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
    h = (h ^ c) * 16777619u;
  }
  return h;
}

PipeSlot *FindPipe(BDS *bds, int32_t handle, bool server) {
  if (!handle) return nullptr;
  for (PipeSlot &slot : bds->lib.pipes)
    if (slot.handle && slot.handle == reinterpret_cast<HANDLE>(intptr_t(handle)) && (slot.server != 0) == server)
      return &slot;
  return nullptr;
}

PipeSlot *FreeSlot(BDS *bds) {
  for (PipeSlot &slot : bds->lib.pipes)
    if (!slot.handle) return &slot;
  return nullptr;
}

// Records a pipe end this instance opened in a free slot (looked for after
// the waits of the opening, which may have filled slots); false when none.
bool HoldPipe(BDS *bds, HANDLE pipe, uint32_t name_hash, bool server) {
  static LONG openings;
  PipeSlot *slot = FreeSlot(bds);
  if (!slot) return false;
  slot->handle = pipe;
  slot->name_hash = name_hash;
  slot->server = server ? 1 : 0;
  slot->serial = uint32_t(InterlockedIncrement(&openings));
  return true;
}

// The pipe a call was given, as its slot held it when the call began. A
// wait serves messages, and an event procedure run meanwhile may close that
// pipe, or open another in the same slot, even under the same handle
// value: after every wait the call asks whether the slot still holds the
// same opening, and goes no further with the handle when it does not.
class HeldPipe {
 public:
  HeldPipe(BDS *bds, const PipeSlot *slot)
      : bds_(bds), index_(slot - bds->lib.pipes), handle_(slot->handle), serial_(slot->serial) {}
  HANDLE handle() const { return handle_; }
  PipeSlot *slot() const { return &bds_->lib.pipes[index_]; }
  bool Still() const { return slot()->handle == handle_ && slot()->serial == serial_; }

 private:
  BDS *bds_;
  ptrdiff_t index_;
  HANDLE handle_;
  uint32_t serial_;
};

void ReleasePipe(PipeSlot *slot) {
  CloseHandle(slot->handle);
  slot->handle = nullptr;
  slot->name_hash = 0;
  slot->server = 0;
}

// Records error for PipeInfo and as the last error under name.
void Record(BDS *bds, DWORD error, const char *name) {
  bds->lib.pipe_last_error = int32_t(error);
  if (name) SaveLastError(bds, long(error), name, 0);
}

int Answer(BDS *bds, ExprCell *result, const char *text) { return SetTextResult(bds, result, text); }

// A handle that is not (or no longer) one of this instance's pipe ends of
// that kind.
int UnknownHandle(BDS *bds, ExprCell *result) {
  Record(bds, ERROR_INVALID_HANDLE, nullptr);
  return Answer(bds, result, "*ERROR*");
}

// The message text up to its first NUL.
int MessageResult(BDS *bds, ExprCell *result, const char *bytes, DWORD n) {
  const void *nul = memchr(bytes, 0, n);
  if (nul) n = DWORD(static_cast<const char *>(nul) - bytes);
  return SetTextResult(bds, result, bytes, n);
}

char *AllocMessage(BDS *bds, DWORD n) {
  char *buffer = static_cast<char *>(std::malloc(n + 1));
  if (!buffer) bds->error.err = kMsgUnableAllocateLockMemory;
  return buffer;
}

// Waits for a client to connect to pipe; error is the last failure's.
WaitOutcome AwaitClient(BDS *bds, HANDLE pipe, DWORD ms, DWORD start, DWORD *error) {
  for (;;) {
    Overlapped op(pipe);
    *error = ConnectNamedPipe(pipe, &op.ov) ? 0 : GetLastError();
    if (*error == 0 || *error == ERROR_PIPE_CONNECTED) return kDone;
    if (*error == ERROR_IO_PENDING) {
      op.pending = true;
      WaitOutcome outcome = WaitPumping(bds, op.ov.hEvent, ms, start);
      if (outcome == kDone) op.pending = false;
      return outcome;
    }
    WaitOutcome outcome = PausePumping(bds, ms, start);
    if (outcome != kDone) return outcome;
  }
}

}  // namespace

int FnPipeServerCreate(BDS *bds, ExprCell *result, const char *name, int32_t timeout) {
  DWORD ms = TimeoutMs(timeout), start = GetTickCount();
  if (!FreeSlot(bds)) {
    Record(bds, ERROR_TOO_MANY_OPEN_FILES, "PipeServerCreate: CreateNamedPipe");
    return Answer(bds, result, "*ERROR*");
  }
  // The first instance of a name claims it, so that no other program can
  // have made it first and be listening in; only local clients are taken.
  uint32_t hash = NameHash(name);
  bool first = true;
  for (const PipeSlot &held : bds->lib.pipes)
    if (held.handle && held.server && held.name_hash == hash) first = false;
  HANDLE pipe = CreateNamedPipeA(
      name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 100, 512, 512, 1000,
      nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    Record(bds, GetLastError(), "PipeServerCreate: CreateNamedPipe");
    return Answer(bds, result, "*ERROR*");
  }
  DWORD error = 0;
  WaitOutcome outcome = AwaitClient(bds, pipe, ms, start, &error);
  if (outcome != kDone) {
    CloseHandle(pipe);
    if (outcome == kCancelled) return 0;
    Record(bds, error, "PipeServerCreate: ConnectNamedPipe");
    return Answer(bds, result, "*TIMER*");
  }
  if (!HoldPipe(bds, pipe, hash, true)) {
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    Record(bds, ERROR_TOO_MANY_OPEN_FILES, "PipeServerCreate: CreateNamedPipe");
    return Answer(bds, result, "*ERROR*");
  }
  SetIntResult(result, int32_t(intptr_t(pipe)));
  return 1;
}

namespace {

enum ReadOutcome { kReadDone, kReadFailed, kReadTimedOut, kReadCancelled, kReadGone };

// One overlapped read of up to size bytes into buffer; n the bytes read,
// more set when the message goes on, error the failure's.
ReadOutcome ReadPumping(BDS *bds, const HeldPipe &held, char *buffer, DWORD size, DWORD ms, DWORD start, DWORD *n,
                        bool *more, DWORD *error) {
  HANDLE pipe = held.handle();
  for (;;) {
    Overlapped op(pipe);
    *n = 0;
    *more = false;
    *error = ReadFile(pipe, buffer, size, n, &op.ov) ? 0 : GetLastError();
    if (*error == ERROR_IO_PENDING) {
      op.pending = true;
      WaitOutcome outcome = WaitPumping(bds, op.ov.hEvent, ms, start);
      if (outcome == kCancelled) return kReadCancelled;
      if (!held.Still()) return kReadGone;
      if (outcome == kTimedOut) return kReadTimedOut;
      op.pending = false;
      *error = GetOverlappedResult(pipe, &op.ov, n, FALSE) ? 0 : GetLastError();
    }
    if (*error == 0) return kReadDone;
    if (*error == ERROR_MORE_DATA) {
      // The buffer is full (the count is not reliable for an overlapped
      // read that ended at once).
      *n = size;
      *more = true;
      return kReadDone;
    }
    if (*error == ERROR_HANDLE_EOF) {
      *n = 0;
      return kReadDone;
    }
    if (*error != ERROR_NOT_ENOUGH_MEMORY && *error != ERROR_INVALID_USER_BUFFER) return kReadFailed;
    DelayWithMessages(bds, 250);
    if (bds->error.cancel_flag) return kReadCancelled;
    if (!held.Still()) return kReadGone;
    if (Remaining(ms, start) == 0) return kReadTimedOut;
  }
}

}  // namespace

int FnPipeServerRead(BDS *bds, ExprCell *result, int32_t handle, int32_t timeout) {
  PipeSlot *slot = FindPipe(bds, handle, true);
  if (!slot) return UnknownHandle(bds, result);
  HeldPipe held(bds, slot);
  HANDLE pipe = held.handle();
  DWORD ms = TimeoutMs(timeout), start = GetTickCount();
  char first = 0;
  DWORD n = 0, error = 0;
  bool more = false;
  ReadOutcome outcome = ReadPumping(bds, held, &first, 1, ms, start, &n, &more, &error);
  if (outcome == kReadCancelled) return 0;
  if (outcome == kReadGone) return UnknownHandle(bds, result);
  if (outcome != kReadDone) {
    if (outcome == kReadTimedOut) error = ERROR_IO_PENDING;
    Record(bds, error, "PipeServerRead: ReadFile (1)");
    return Answer(bds, result, IsBrokenPipeError(error) ? "*ERROR*" : "*TIMER*");
  }
  DWORD rest = 0;
  if (more) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, &rest)) {
      error = GetLastError();
      Record(bds, error, "PipeServerRead: ReadFile (1)");
      return Answer(bds, result, IsBrokenPipeError(error) ? "*ERROR*" : "*TIMER*");
    }
    if (rest >= kMessageMax) {
      Record(bds, ERROR_NOT_ENOUGH_MEMORY, "PipeServerRead: ReadFile (2)");
      return Answer(bds, result, "*ERROR*");
    }
  }
  char *buffer = AllocMessage(bds, n + rest);
  if (!buffer) return 0;
  buffer[0] = first;
  DWORD got = 0;
  if (rest) {
    outcome = ReadPumping(bds, held, buffer + n, rest, INFINITE, start, &got, &more, &error);
    if (outcome == kReadCancelled || outcome == kReadGone) {
      std::free(buffer);
      return outcome == kReadGone ? UnknownHandle(bds, result) : 0;
    }
    if (outcome != kReadDone) {
      std::free(buffer);
      Record(bds, error, "PipeServerRead: ReadFile (2)");
      return Answer(bds, result, "*ERROR*");
    }
  }
  int ok = MessageResult(bds, result, buffer, n + got);
  std::free(buffer);
  return ok;
}

int FnPipeServerWrite(BDS *bds, ExprCell *result, int32_t handle, const char *text) {
  PipeSlot *slot = FindPipe(bds, handle, true);
  if (!slot) return UnknownHandle(bds, result);
  HeldPipe held(bds, slot);
  HANDLE pipe = held.handle();
  Overlapped op(pipe);
  DWORD n = 0, length = DWORD(strlen(text ? text : ""));
  DWORD error = WriteFile(pipe, text, length, &n, &op.ov) ? 0 : GetLastError();
  if (error == ERROR_IO_PENDING) {
    op.pending = true;
    WaitOutcome outcome = WaitPumping(bds, op.ov.hEvent, INFINITE, GetTickCount());
    if (outcome == kCancelled) return 0;
    if (!held.Still()) return UnknownHandle(bds, result);
    op.pending = false;
    error = GetOverlappedResult(pipe, &op.ov, &n, FALSE) ? 0 : GetLastError();
  }
  if (error) {
    Record(bds, error, "PipeServerWrite: WriteFile");
    return Answer(bds, result, "*ERROR*");
  }
  SetIntResult(result, 1);
  return 1;
}

int FnPipeServerClose(BDS *bds, ExprCell *result, int32_t handle, int32_t timeout) {
  PipeSlot *slot = FindPipe(bds, handle, true);
  if (!slot) return UnknownHandle(bds, result);
  HeldPipe held(bds, slot);
  HANDLE pipe = held.handle();
  DWORD ms = TimeoutMs(timeout), start = GetTickCount();
  DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
  SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  for (;;) {
    DWORD error;
    {
      Overlapped op(pipe);
      error = ConnectNamedPipe(pipe, &op.ov) ? 0 : GetLastError();
      op.pending = error == ERROR_IO_PENDING;
    }
    // A connect that succeeds or cannot be made means the client has gone.
    if (error == 0 || IsBrokenPipeError(error) || error == ERROR_NO_DATA || error == ERROR_IO_PENDING) {
      DisconnectNamedPipe(pipe);
      ReleasePipe(held.slot());
      SetIntResult(result, 1);
      return 1;
    }
    DelayWithMessages(bds, 250);
    if (bds->error.cancel_flag) return 0;
    if (!held.Still()) return UnknownHandle(bds, result);
    if (Remaining(ms, start) == 0) break;
  }
  DisconnectNamedPipe(pipe);
  ReleasePipe(held.slot());
  return Answer(bds, result, "*TIMER*");
}

int FnPipeClientOpen(BDS *bds, ExprCell *result, const char *name, int32_t timeout) {
  DWORD ms = TimeoutMs(timeout), start = GetTickCount();
  if (!FreeSlot(bds)) {
    Record(bds, ERROR_TOO_MANY_OPEN_FILES, "PipeClientOpen: CreateFile");
    return Answer(bds, result, "*TIMER*");
  }
  for (;;) {
    // Identification level only: the server may learn who calls, not act
    // as the caller.
    HANDLE pipe = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      DWORD mode = PIPE_READMODE_MESSAGE;
      SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
      if (!HoldPipe(bds, pipe, 0, false)) {
        CloseHandle(pipe);
        Record(bds, ERROR_TOO_MANY_OPEN_FILES, "PipeClientOpen: CreateFile");
        return Answer(bds, result, "*TIMER*");
      }
      SetIntResult(result, int32_t(intptr_t(pipe)));
      return 1;
    }
    DWORD error = GetLastError();
    WaitOutcome outcome = PausePumping(bds, ms, start);
    if (outcome == kCancelled) return 0;
    if (outcome == kTimedOut) {
      Record(bds, error, "PipeClientOpen: CreateFile");
      return Answer(bds, result, "*TIMER*");
    }
  }
}

int FnPipeClientSendRecvData(BDS *bds, ExprCell *result, int32_t handle, const char *request, int32_t timeout) {
  PipeSlot *slot = FindPipe(bds, handle, false);
  if (!slot) return UnknownHandle(bds, result);
  HeldPipe held(bds, slot);
  HANDLE pipe = held.handle();
  DWORD ms = TimeoutMs(timeout), start = GetTickCount();
  DWORD n = 0, length = DWORD(strlen(request ? request : ""));
  if (!WriteFile(pipe, request, length, &n, nullptr)) {
    Record(bds, GetLastError(), "PipeClientSendRecvData: WriteFile");
    return Answer(bds, result, "*ERROR*");
  }
  DWORD available = 0, message = 0, error = 0;
  for (;;) {
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, &message)) {
      error = 0;
      if (available) break;
    } else {
      error = GetLastError();
      if (IsBrokenPipeError(error)) break;
    }
    WaitOutcome outcome = PausePumping(bds, ms, start);
    if (outcome == kCancelled) return 0;
    if (!held.Still()) return UnknownHandle(bds, result);
    if (outcome == kTimedOut) break;
  }
  if (!available) {
    Record(bds, error, error ? "PipeClientSendRecvData: PeekNamedPipe" : nullptr);
    return Answer(bds, result, error && IsBrokenPipeError(error) ? "*ERROR*" : "*TIMER*");
  }
  DWORD size = message ? message : available;
  if (size >= kMessageMax) {
    Record(bds, ERROR_NOT_ENOUGH_MEMORY, "PipeClientSendRecvData: ReadFile");
    return Answer(bds, result, "*ERROR*");
  }
  char *buffer = AllocMessage(bds, size);
  if (!buffer) return 0;
  DWORD got = 0;
  if (!ReadFile(pipe, buffer, size, &got, nullptr) && GetLastError() != ERROR_MORE_DATA) {
    std::free(buffer);
    Record(bds, GetLastError(), "PipeClientSendRecvData: ReadFile");
    return Answer(bds, result, "*ERROR*");
  }
  int ok = MessageResult(bds, result, buffer, got);
  std::free(buffer);
  return ok;
}

int FnPipeClientClose(BDS *bds, int32_t handle) {
  if (PipeSlot *slot = FindPipe(bds, handle, false)) ReleasePipe(slot);
  return 1;
}

int FnPipeInfo(BDS *bds, int32_t request, int32_t) {
  if (request != 0) {
    bds->error.err = kMsgInvalidRequestNumber;
    return 0;
  }
  return bds->lib.pipe_last_error;
}

void CloseAllPipes(BDS *bds) {
  for (PipeSlot &slot : bds->lib.pipes) {
    if (!slot.handle) continue;
    if (slot.server) DisconnectNamedPipe(slot.handle);
    ReleasePipe(&slot);
  }
}
