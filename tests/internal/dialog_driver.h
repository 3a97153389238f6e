// Drives the system's common dialogs the way a user's automation would: a
// thread finds each dialog the test's thread shows in turn (a visible
// top-level "#32770" other than the one handled before), acts on its
// controls and presses its buttons. Every wait has a deadline.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

class DialogDriver {
 public:
  // A dialog found is left to finish showing itself before it is driven.
  static constexpr DWORD kSettleMs = 150;
  using Step = std::function<void(HWND)>;
  // Runs the steps in order on the dialogs of the calling thread, each
  // waiting up to each_ms for its dialog.
  explicit DialogDriver(std::vector<Step> steps, DWORD each_ms = 5000)
      : steps_(std::move(steps)), each_ms_(each_ms), thread_(GetCurrentThreadId()) {
    handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~DialogDriver() { Wait(); }
  // Ends the search for a dialog still to come.
  void Stop() { stop_ = true; }
  // The number of dialogs found and acted on.
  int Wait() {
    if (handle_) {
      WaitForSingleObject(handle_, DWORD(steps_.size()) * each_ms_ + 2000);
      CloseHandle(handle_);
      handle_ = nullptr;
    }
    return handled_;
  }

  // Steps: press a button; set a control's text first; both in one.
  static Step Press(int id) {
    return [id](HWND dialog) { Click(dialog, id); };
  }
  static Step Type(int id, const std::wstring &text, int button = IDOK) {
    return [id, text, button](HWND dialog) {
      SetText(dialog, id, text);
      Click(dialog, button);
    };
  }
  static void SetText(HWND dialog, int id, const std::wstring &text) {
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Posted: a click that opens a box of its own (the question before a
  // file is replaced) returns only when that box is closed.
  // Moves the pointer to the screen's corner, off the dialogs, which open in
  // the middle: this platform's display driver fails ("BadWindow") when a
  // file dialog under the pointer is closed. Done as input, which the
  // display driver follows at once.
  static void ParkPointer() {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof move);
    POINT at{1, 1};
    for (DWORD start = GetTickCount(); (at.x || at.y) && GetTickCount() - start < 1000; Sleep(10)) GetCursorPos(&at);
  }
  static void Click(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (button && IsWindowEnabled(button)) PostMessageW(button, BM_CLICK, 0, 0);
    else PostMessageW(dialog, WM_COMMAND, WPARAM(id), 0);
  }

 private:
  struct Search {
    HWND skip, found;
  };
  static BOOL CALLBACK Find(HWND w, LPARAM lp) {
    auto *s = reinterpret_cast<Search *>(lp);
    wchar_t cls[16] = L"";
    GetClassNameW(w, cls, 16);
    if (w == s->skip || wcscmp(cls, L"#32770") || !IsWindowVisible(w)) return TRUE;
    s->found = w;
    return FALSE;
  }
  static DWORD WINAPI Run(LPVOID p) {
    auto *self = static_cast<DialogDriver *>(p);
    HWND last = nullptr;
    for (const Step &step : self->steps_) {
      Search s{last, nullptr};
      for (DWORD start = GetTickCount(); !s.found && !self->stop_ && GetTickCount() - start < self->each_ms_;
           Sleep(20))
        EnumThreadWindows(self->thread_, Find, reinterpret_cast<LPARAM>(&s));
      if (!s.found) return 0;
      Sleep(kSettleMs);
      ParkPointer();
      step(s.found);
      ++self->handled_;
      last = s.found;
    }
    return 0;
  }

  std::vector<Step> steps_;
  DWORD each_ms_;
  DWORD thread_;
  HANDLE handle_ = nullptr;
  int handled_ = 0;
  volatile bool stop_ = false;
};
