// System information operations that no script function reaches: the
// network-share boxes and the text sent to a debug-output viewer's window.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "lib/system/system_info.h"
#include "tests/support/test_instance.h"

namespace {

// In quiet mode the box is recorded instead of shown.
TEST(NetShareBoxes, EachShowsItsCaptionAndAnswersOne) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  BDS *bds = instance.bds();
  instance.QuietLog("netshare");
  struct Case {
    int (*box)(BDS *);
    const char *caption;
  } cases[] = {{FnNetShareAdd, "NetShareAdd"}, {FnNetShareExist, "NetShareExisrt"}, {FnNetShareStop, "NetShareStop"}};
  for (const Case &c : cases) {
    bds->quiet.msg_buf_text[0] = bds->quiet.msg_buf_caption[0] = 0;
    EXPECT_EQ(1, c.box(bds)) << c.caption;
    EXPECT_STREQ("Not Impl Yet", bds->quiet.msg_buf_text);
    EXPECT_STREQ(c.caption, bds->quiet.msg_buf_caption);
    EXPECT_EQ(0, bds->error.err) << c.caption;
  }
}

std::string g_received;
ULONG_PTR g_received_kind = 99;

LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
    g_received.assign(static_cast<const char *>(data->lpData), data->cbData);
    g_received_kind = data->dwData;
    return TRUE;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// The text goes to the viewer's window as WM_COPYDATA, without its end;
// nothing is sent without a viewer or without a text.
TEST(DebugOutSend, SendsTheTextToTheViewersWindow) {
  EXPECT_EQ(0, DebugOutSend("no viewer yet"));
  WNDCLASSA viewer_class{};
  viewer_class.lpfnWndProc = ViewerProc;
  viewer_class.hInstance = GetModuleHandleA(nullptr);
  viewer_class.lpszClassName = "DebugOut32Thingie";
  ASSERT_TRUE(RegisterClassA(&viewer_class));
  HWND viewer = CreateWindowExA(0, "DebugOut32Thingie", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                viewer_class.hInstance, nullptr);
  ASSERT_NE(nullptr, viewer);
  EXPECT_EQ(1, DebugOutSend("step 1 done"));
  EXPECT_EQ("step 1 done", g_received);
  EXPECT_EQ(0u, g_received_kind);
  g_received = "untouched";
  EXPECT_EQ(0, DebugOutSend(""));
  EXPECT_EQ("untouched", g_received);
  DestroyWindow(viewer);
  UnregisterClassA("DebugOut32Thingie", viewer_class.hInstance);
}

}  // namespace
