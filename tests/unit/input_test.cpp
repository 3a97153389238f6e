// Input synthesis against the real input state of the test display: a
// MousePlay drag that a stop request ends leaves no button and no modifier
// key held down.
#include <gtest/gtest.h>
#include <windows.h>
#include "lib/system/input_functions.h"
#include "tests/support/test_instance.h"

namespace {

bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

TEST(MousePlay, StoppedDragLetsGoOfButtonsAndKeys) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  BDS *bds = instance.bds();
  SetCursorPos(200, 200);
  bds->cancel_flag = 1;  // the stop arrives during the first step of the move
  const int32_t kCtrlShiftLeftDrag = 1 | 2 | 4;
  EXPECT_EQ(0, FnMousePlay(bds, "500 500", "", "", kCtrlShiftLeftDrag, 2.0));
  EXPECT_EQ(0, bds->err);  // a stop is not a failure
  EXPECT_FALSE(Held(VK_LBUTTON));
  EXPECT_FALSE(Held(VK_CONTROL));
  EXPECT_FALSE(Held(VK_SHIFT));
  bds->cancel_flag = 0;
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

}  // namespace
