// Input synthesis against the real input state of the test display: a
// MousePlay drag that a stop request ends leaves no button and no modifier
// key held down. The clipboard of an instance without a host window.
#include <gtest/gtest.h>
#include <windows.h>
#include "engine/core/value_cell.h"
#include "lib/system/input_functions.h"
#include "lib/values/clipboard_open.h"
#include "tests/support/test_instance.h"

namespace {

bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

TEST(MousePlay, StoppedDragLetsGoOfButtonsAndKeys) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  BDS *bds = instance.bds();
  SetCursorPos(200, 200);
  bds->error.cancel_flag = 1;  // the stop arrives during the first step of the move
  const int32_t kCtrlShiftLeftDrag = 1 | 2 | 4;
  EXPECT_EQ(0, FnMousePlay(bds, "500 500", "", "", kCtrlShiftLeftDrag, 2.0));
  EXPECT_EQ(0, bds->error.err);  // a stop is not a failure
  EXPECT_FALSE(Held(VK_LBUTTON));
  EXPECT_FALSE(Held(VK_CONTROL));
  EXPECT_FALSE(Held(VK_SHIFT));
  bds->error.cancel_flag = 0;
}

TEST(MousePlay, DragHoldsTheButtonOnlyDuringTheMove) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  BDS *bds = instance.bds();
  SetCursorPos(200, 200);
  EXPECT_EQ(1, FnMousePlay(bds, "300 300", "", "", 4, 0.2));
  EXPECT_FALSE(Held(VK_LBUTTON));
  POINT p;
  GetCursorPos(&p);
  EXPECT_NEAR(p.x, MulDiv(300, GetSystemMetrics(SM_CXSCREEN), 1000), 1);
  EXPECT_NEAR(p.y, MulDiv(300, GetSystemMetrics(SM_CYSCREEN), 1000), 1);
}

// Without a host window the clipboard is opened for a hidden window of the
// processor's own, which then owns what was put.
TEST(Clipboard, AnInstanceWithoutAHostWindowOwnsWhatItPuts) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  BDS *bds = instance.bds();
  bds->host.hwnd_host = nullptr;
  ExprCell text{}, result{};
  text.v.text = HeapStringCopy(bds, "owned text", 10);
  text.v.flags = VAL_STRING;
  ASSERT_EQ(1, FnClipboardText(bds, 1, 0, &result, &text, CF_TEXT));
  ASSERT_NE(nullptr, bds->lib.clipboard_window);
  EXPECT_EQ(bds->lib.clipboard_window, GetClipboardOwner());
  ExprCell got{};
  ASSERT_EQ(1, FnClipboardText(bds, 0, 0, &got, nullptr, 0));
  EXPECT_STREQ("owned text", instance.Text(got.v.text));
  ReleaseClipboardWindow(bds);
  EXPECT_EQ(nullptr, bds->lib.clipboard_window);
}

}  // namespace
