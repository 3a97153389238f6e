// Drives a Dialog() window from a thread of its own, as a user's automation
// would: finds the visible dialog window of the waiting thread by its class
// and caption (bounded wait) and runs an action on it.
#pragma once
#include <windows.h>
#include <functional>
#include <string>

// Finds the dialog window on a thread, runs an action on it, and tells
// whether it was seen.
class DialogWindowDriver {
 public:
  // window_class: the class of the window looked for (a DialogBox window's,
  // say); the Dialog() class by default.
  DialogWindowDriver(const char *caption, std::function<void(HWND)> action, DWORD timeout_ms = 5000,
                     const wchar_t *window_class = L"kq0wcdl3")
      : caption_(caption), action_(std::move(action)), timeout_ms_(timeout_ms), thread_(GetCurrentThreadId()),
        class_(window_class) {
    handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~DialogWindowDriver() { Wait(); }
  bool Wait() {
    if (handle_) {
      WaitForSingleObject(handle_, timeout_ms_ + 2000);
      CloseHandle(handle_);
      handle_ = nullptr;
    }
    return found_;
  }

 private:
  static BOOL CALLBACK Find(HWND w, LPARAM lp) {
    auto *self = reinterpret_cast<DialogWindowDriver *>(lp);
    wchar_t cls[32] = L"";
    char title[256] = "";
    // The class first: the title of another window of the waiting thread
    // would be asked for by a message nobody serves.
    GetClassNameW(w, cls, 32);
    if (lstrcmpW(cls, self->class_.c_str()) || !IsWindowVisible(w)) return TRUE;
    GetWindowTextA(w, title, sizeof title);
    if (self->caption_ != title) return TRUE;
    self->window_ = w;
    return FALSE;
  }
  static DWORD WINAPI Run(LPVOID p) {
    auto *self = static_cast<DialogWindowDriver *>(p);
    for (DWORD start = GetTickCount(); GetTickCount() - start < self->timeout_ms_; Sleep(20)) {
      EnumThreadWindows(self->thread_, Find, reinterpret_cast<LPARAM>(self));
      if (!self->window_) continue;
      self->found_ = true;
      self->action_(self->window_);
      return 0;
    }
    return 0;
  }
  std::string caption_;
  std::function<void(HWND)> action_;
  DWORD timeout_ms_;
  DWORD thread_;
  std::wstring class_;
  HANDLE handle_ = nullptr;
  HWND window_ = nullptr;
  bool found_ = false;
};
