// Drives modal boxes the way a user's automation would: a watcher thread
// polls the windows of the thread that shows the box, reads it and presses a
// button. Every wait has a deadline.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct SeenBox {
  bool found = false;
  std::string title;               // the box's caption
  std::vector<std::string> texts;  // texts of its static and edit controls
};

class BoxWatcher {
 public:
  // Watches the thread `thread` (0: the calling thread) for a visible dialog
  // ("#32770") whose title contains `title_part` (empty: any), then sends
  // BM_CLICK to the control `button_id`. Gives up after timeout_ms.
  BoxWatcher(const std::string &title_part, int button_id, DWORD timeout_ms = 5000, DWORD thread = 0);
  ~BoxWatcher();
  // Waits for the watcher to finish and tells what it saw.
  SeenBox Wait();

 private:
  static DWORD WINAPI Run(LPVOID self);
  std::string title_part_;
  int button_id_;
  DWORD timeout_ms_;
  DWORD thread_;
  HANDLE handle_ = nullptr;
  SeenBox seen_;
};
