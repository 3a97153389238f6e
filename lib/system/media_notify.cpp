// Window procedure of class "kq8wcmmn", which receives media notifications.
#include "lib/system/system_services.h"

extern "C" LRESULT CALLBACK MyMMNotifyProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(window, msg, wp, lp);
}
