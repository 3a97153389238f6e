// BinaryClipPut while another thread holds the clipboard: it waits a second
// a try while pumping messages, succeeds once the clipboard is free, and
// gives up with 1559 as soon as the run is cancelled.
#include <gtest/gtest.h>
#include <windows.h>
#include "engine/errors/message_ids.h"
#include "lib/values/binary_clipboard.h"
#include "lib/values/binary_slots.h"
#include "tests/support/test_instance.h"

namespace {

// Opens the clipboard on a thread of its own and holds it until Release.
class ClipboardHolder {
 public:
  ClipboardHolder() {
    opened_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    WaitForSingleObject(opened_, 5000);
  }
  ~ClipboardHolder() {
    Release();
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    CloseHandle(opened_);
    CloseHandle(release_);
  }
  bool holding() const { return holding_; }
  void Release() { SetEvent(release_); }
  // Releases the clipboard after ms milliseconds, from a timer thread.
  void ReleaseAfter(DWORD ms) { delay_ = ms, CloseHandle(CreateThread(nullptr, 0, &Later, this, 0, nullptr)); }

 private:
  static DWORD WINAPI Run(void *p) {
    auto *self = static_cast<ClipboardHolder *>(p);
    // The holder opens it for a window of its own: the platform tells
    // holders apart by their windows.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    for (int i = 0; window && i < 100 && !(self->holding_ = OpenClipboard(window) != 0); ++i) Sleep(30);
    SetEvent(self->opened_);
    WaitForSingleObject(self->release_, 10000);
    if (self->holding_) CloseClipboard();
    if (window) DestroyWindow(window);
    return 0;
  }
  static DWORD WINAPI Later(void *p) {
    auto *self = static_cast<ClipboardHolder *>(p);
    Sleep(self->delay_);
    self->Release();
    return 0;
  }
  HANDLE opened_, release_, thread_;
  volatile bool holding_ = false;
  DWORD delay_ = 0;
};

struct CancelLater {
  BDS *bds;
  DWORD thread;
  DWORD delay;
};

// Sets the cancel flag and wakes the waiting thread, as a stop request does.
DWORD WINAPI CancelRun(void *p) {
  auto *c = static_cast<CancelLater *>(p);
  Sleep(c->delay);
  c->bds->cancel_flag = 1;
  PostThreadMessageA(c->thread, WM_NULL, 0, 0);
  return 0;
}

class BinaryClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    handle_ = FnBinaryAlloc(bds(), 8);
    ASSERT_NE(handle_, 0);
    BinaryBuffer *buf = FindBinaryBuffer(bds(), handle_);
    memcpy(buf->data, "clip", 4);
    buf->eod = 4;
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread gets its queue
  }
  void TearDown() override { FreeBinaryBuffers(bds()); }
  BDS *bds() { return inst_.bds(); }
  TestInstance inst_;
  int32_t handle_ = 0;
};

TEST_F(BinaryClipboardTest, WaitsForTheClipboardWhileAnotherThreadHoldsIt) {
  ClipboardHolder holder;
  ASSERT_TRUE(holder.holding());
  holder.ReleaseAfter(300);
  bds()->err = 0;
  DWORD start = GetTickCount();
  EXPECT_EQ(FnBinaryClipPut(bds(), handle_, CF_TEXT), 1) << "err " << bds()->err;
  EXPECT_GE(GetTickCount() - start, 900u) << "the second try comes a second after the first";
  EXPECT_EQ(FnBinaryClipGet(bds(), 0, CF_TEXT), 4);
}

TEST_F(BinaryClipboardTest, ACancelEndsTheWaitWithTheOpenError) {
  ClipboardHolder holder;
  ASSERT_TRUE(holder.holding());
  CancelLater cancel{bds(), GetCurrentThreadId(), 200};
  HANDLE canceller = CreateThread(nullptr, 0, &CancelRun, &cancel, 0, nullptr);
  bds()->err = 0;
  DWORD start = GetTickCount();
  EXPECT_EQ(FnBinaryClipPut(bds(), handle_, CF_TEXT), 0);
  EXPECT_EQ(bds()->err, kMsgBinaryClipUnableOpenClipboard);
  EXPECT_LT(GetTickCount() - start, 900u) << "the cancel ends the first wait";
  WaitForSingleObject(canceller, 5000);
  CloseHandle(canceller);
  bds()->cancel_flag = 0;
}

}  // namespace
