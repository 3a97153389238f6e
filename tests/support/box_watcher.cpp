// Watcher thread that finds and answers a modal box.
#include "tests/support/box_watcher.h"

namespace {

// Handed to FindBox through the LPARAM. It borrows the title text and needs no copy, because
// EnumThreadWindows returns before the Search goes out of scope; found stays null unless a window
// matches.
struct Search {
  const std::string *title_part;
  HWND found;
};

BOOL CALLBACK FindBox(HWND w, LPARAM lp) {
  auto *s = reinterpret_cast<Search *>(lp);
  char cls[32] = "", title[512] = "";
  GetClassNameA(w, cls, sizeof cls);
  // The class is tested before the title because GetWindowTextA sends a message to a window of the
  // same process and blocks until its thread answers. TRUE goes on to the next window, FALSE ends
  // the enumeration.
  if (strcmp(cls, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  GetWindowTextA(w, title, sizeof title);
  if (s->title_part->empty() || strstr(title, s->title_part->c_str())) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectText(HWND w, LPARAM lp) {
  auto *texts = reinterpret_cast<std::vector<std::string> *>(lp);
  char cls[32] = "", text[4096] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (!_stricmp(cls, "Static") || !_stricmp(cls, "Edit")) {
    SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    if (text[0]) texts->push_back(text);
  }
  return TRUE;
}

}  // namespace

BoxWatcher::BoxWatcher(const std::string &title_part, int button_id, DWORD timeout_ms, DWORD thread)
    : title_part_(title_part), button_id_(button_id), timeout_ms_(timeout_ms),
      thread_(thread ? thread : GetCurrentThreadId()) {
  handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

BoxWatcher::~BoxWatcher() { Wait(); }

SeenBox BoxWatcher::Wait() {
  if (handle_) {
    // The two seconds beyond the polling deadline leave time to read and press a box found at the
    // last moment. A later call finds handle_ null and returns the same result at once.
    WaitForSingleObject(handle_, timeout_ms_ + 2000);
    CloseHandle(handle_);
    handle_ = nullptr;
  }
  return seen_;
}

DWORD WINAPI BoxWatcher::Run(LPVOID p) {
  auto *self = static_cast<BoxWatcher *>(p);
  DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  while (GetTickCount() - start < self->timeout_ms_) {
    Search s{&self->title_part_, nullptr};
    EnumThreadWindows(self->thread_, FindBox, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      char title[512] = "";
      GetWindowTextA(s.found, title, sizeof title);
      self->seen_.found = true;
      self->seen_.title = title;
      // The texts are collected before the press, since the press may destroy the box and its
      // controls.
      EnumChildWindows(s.found, CollectText, reinterpret_cast<LPARAM>(&self->seen_.texts));
      HWND button = GetDlgItem(s.found, self->button_id_);
      // Without such a control the id is posted as a command, which the box sees as a button click
      // with no window handle.
      if (button) SendMessageA(button, BM_CLICK, 0, 0);
      else PostMessageA(s.found, WM_COMMAND, self->button_id_, 0);
      return 0;
    }
    Sleep(20);
  }
  return 0;
}
