// Named pipes and re-entry: a server call that waits serves messages, so an
// event procedure can close its pipe, or close it and open another in the
// same slot, before the call goes on. The call then answers "*ERROR*" and
// leaves the new pipe alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "engine/core/value_cell.h"
#include "lib/files/named_pipes.h"
#include "tests/support/test_instance.h"

namespace {

// A client end in a thread of its own: it connects, sends its message (if
// any) and holds the pipe open until told to let go.
class Client {
 public:
  Client(const std::string &name, const std::string &message) : name_(name), message_(message) {
    done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Client::Main, this, 0, nullptr);
  }
  ~Client() {
    SetEvent(done_);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(done_);
  }

 private:
  static DWORD WINAPI Main(void *self) {
    auto *c = static_cast<Client *>(self);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (DWORD start = GetTickCount(); pipe == INVALID_HANDLE_VALUE && GetTickCount() - start < 5000; Sleep(10))
      pipe = CreateFileA(c->name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    DWORD mode = PIPE_READMODE_MESSAGE, n = 0;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    if (!c->message_.empty()) WriteFile(pipe, c->message_.data(), DWORD(c->message_.size()), &n, nullptr);
    WaitForSingleObject(c->done_, 10000);
    CloseHandle(pipe);
    return 0;
  }
  std::string name_, message_;
  HANDLE done_, thread_;
};

// What the event procedure does while the outer call waits.
struct Intrusion {
  BDS *bds;
  int32_t handle;          // the outer call's pipe, closed by the procedure
  bool reopen;             // then a new pipe is made, with a client that sends "fresh"
  int32_t new_handle = 0;
  Client *new_client = nullptr;
};
Intrusion *g_intrusion;

const char *kOuterName = "\\\\.\\pipe\\zyl_reentry_outer";
const char *kNewName = "\\\\.\\pipe\\zyl_reentry_new";

void CALLBACK Intrude(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Intrusion &in = *g_intrusion;
  ExprCell cell{};
  FnPipeServerClose(in.bds, &cell, in.handle, 0);
  if (!in.reopen) return;
  in.new_client = new Client(kNewName, "fresh");
  ExprCell made{};
  FnPipeServerCreate(in.bds, &made, kNewName, 5);
  if (made.v.flags & VAL_INT) in.new_handle = made.v.integer;
}

class PipeReentry : public testing::Test {
 protected:
  std::string TextOf(const ExprCell &cell) {
    return (cell.v.flags & VAL_STRING) && cell.v.text ? instance_.Text(cell.v.text) : "";
  }
  TestInstance instance_;
};

TEST_F(PipeReentry, AWaitingCallStopsWhenItsPipeIsGoneOrChanged) {
  enum Outer { kRead, kClose };
  const struct {
    const char *what;
    Outer outer;
    bool reopen;
  } cases[] = {
      {"read, pipe closed", kRead, false},
      {"read, another pipe in its slot", kRead, true},
      {"close, pipe closed", kClose, false},
      {"close, another pipe in its slot", kClose, true},
  };
  BDS *bds = instance_.bds();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Client outer_client(kOuterName, "");
    ExprCell made{};
    ASSERT_EQ(FnPipeServerCreate(bds, &made, kOuterName, 5), 1);
    ASSERT_TRUE(made.v.flags & VAL_INT) << TextOf(made);
    Intrusion in{bds, made.v.integer, c.reopen};
    g_intrusion = &in;
    ASSERT_NE(SetTimer(nullptr, 0, 300, Intrude), 0u);
    ExprCell answer{};
    if (c.outer == kRead) FnPipeServerRead(bds, &answer, in.handle, 5);
    else FnPipeServerClose(bds, &answer, in.handle, 5);
    EXPECT_EQ(TextOf(answer), "*ERROR*");
    EXPECT_EQ(FnPipeInfo(bds, 0, 0), int32_t(ERROR_INVALID_HANDLE));
    if (c.reopen) {
      ASSERT_NE(in.new_handle, 0);
      ExprCell got{};
      FnPipeServerRead(bds, &got, in.new_handle, 5);
      EXPECT_EQ(TextOf(got), "fresh") << "the new pipe is left as it was";
      delete in.new_client;
      ExprCell closed{};
      FnPipeServerClose(bds, &closed, in.new_handle, 5);
      EXPECT_TRUE((closed.v.flags & VAL_INT) && closed.v.integer == 1) << TextOf(closed);
    }
    EXPECT_EQ(bds->error.err, 0);
  }
  g_intrusion = nullptr;
}

}  // namespace
