// The fuzz parent's scheduling, watching and reporting.
#include "tests/fuzz/fuzz_parent.h"
#include "tests/fuzz/fuzz_child.h"
#include "tests/fuzz/fuzz_progress.h"
#include "tests/fuzz/script_maker.h"
#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr DWORD kStartBound = 60000;  // a child must set up its instance within this
// Milliseconds between two passes of the Run loop, so a child's end or overrun is noticed with
// about this delay.
constexpr DWORD kPoll = 20;

// The visible windows of a hung child and the texts of their controls.
struct HangWindows {
  DWORD pid;
  std::string texts;
};

BOOL CALLBACK CollectChildText(HWND c, LPARAM l) {
  char t[512] = "";
  GetWindowTextA(c, t, sizeof t);
  if (t[0]) reinterpret_cast<HangWindows *>(l)->texts += std::string(" '") + t + "'";
  return TRUE;
}

// EnumWindows passes the windows of all processes, hence the pid test. For a window of another
// process GetWindowTextA reads the stored caption without sending a message, so a child that no
// longer answers cannot block the parent here.
BOOL CALLBACK CollectWindow(HWND w, LPARAM l) {
  auto *f = reinterpret_cast<HangWindows *>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != f->pid || !IsWindowVisible(w)) return TRUE;
  char cls[64] = "", text[512] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, text, sizeof text);
  f->texts += std::string("; window ") + cls + " '" + text + "'";
  EnumChildWindows(w, CollectChildText, l);
  return TRUE;
}

// One place for a child. A null process means the place is idle; number stays fixed, as it names
// the child's mapping and its folder.
struct Slot {
  int number = 0;
  HANDLE process = nullptr;
  DWORD pid = 0;
  HANDLE map = nullptr;
  FuzzProgress *progress = nullptr;
  long next = 0, end = 0;  // the batch still to run
  DWORD spawned = 0;
};

std::string Quote(const std::string &s) { return "\"" + s + "\""; }

std::string ExePath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// Schedules the plan from a single thread. Run hands batches to idle slots and polls the busy
// ones; Watch turns a child's end or overrun into totals (Gather), a finding (Record) and a new
// child for the rest of the batch (Restart). Plan and summary are held by reference and must
// outlive the object.
class Runner {
 public:
  Runner(const FuzzPlan &plan, FuzzSummary &summary) : plan_(plan), s_(summary) {
    // Gather adds into this by index, so it needs its full size before the first child ends.
    s_.errors.assign(kErrorSlots, 0);
    CreateDirectoryA(plan_.work.c_str(), nullptr);
    keep_ = plan_.keep.empty() ? plan_.work : plan_.keep;
    CreateDirectoryA(keep_.c_str(), nullptr);
    if (!plan_.files.empty()) {
      // The line order matters: the child takes its script index as a position in this list, and
      // Record uses the same index into plan_.files.
      list_ = plan_.work + "\\cases.txt";
      FILE *f = fopen(list_.c_str(), "wb");
      if (f) {
        for (const std::string &file : plan_.files) fprintf(f, "%s\n", file.c_str());
        fclose(f);
      }
    }
  }

  void Run() {
    long total = plan_.files.empty() ? plan_.count : long(plan_.files.size());
    // Generated scripts are numbered from plan.first, case files from 0. With first 1000, count
    // 1000 and batch 250 the children get [1000, 1250), [1250, 1500) and so on up to 2000.
    long next = plan_.files.empty() ? plan_.first : 0, end = next + total;
    DWORD began = GetTickCount();
    std::vector<Slot> slots(size_t(std::max(1, plan_.jobs)));
    for (size_t i = 0; i < slots.size(); ++i) slots[i].number = int(i);
    for (;;) {
      // Being late only stops new batches. Those already begun run to their end, including
      // restarts after a finding. The unsigned difference stays right when the tick count wraps.
      bool late = plan_.max_seconds && GetTickCount() - began > plan_.max_seconds * 1000;
      bool busy = false;
      for (Slot &slot : slots) {
        if (!slot.process && !late && next < end && !s_.aborted) {
          long last = std::min(end, next + std::max(1L, plan_.batch));
          if (Spawn(slot, next, last)) next = last;
        }
        if (slot.process) {
          Watch(slot);
          // Tested after Watch, which may have closed the child or put a new one in its place.
          busy = busy || slot.process;
        }
      }
      if (!busy && (next >= end || late || s_.aborted)) break;
      Sleep(kPoll);
    }
  }

 private:
  bool Spawn(Slot &slot, long first, long last) {
    char name[64];
    FuzzProgressName(name, sizeof name, GetCurrentProcessId(), slot.number);
    slot.map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FuzzProgress), name);
    slot.progress = slot.map ? static_cast<FuzzProgress *>(MapViewOfFile(slot.map, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!slot.progress) {
      fprintf(stderr, "zylfuzz: no progress record (error %lu)\n", static_cast<unsigned long>(GetLastError()));
      s_.aborted = true;
      Close(slot);
      return false;
    }
    // A name that still exists would give back the old record, and its counts would then be added
    // to the summary twice.
    ZeroMemory(const_cast<FuzzProgress *>(slot.progress), sizeof(FuzzProgress));
    slot.progress->index = LONG(first);
    std::string cmd = Quote(ExePath()) + " --child --map " + name + " --slot " + std::to_string(slot.number) +
                      " --seed " + std::to_string(plan_.seed) + " --first " + std::to_string(first) + " --last " +
                      std::to_string(last) + " --soft " + std::to_string(plan_.soft_ms) + " --work " +
                      Quote(plan_.work);
    if (!list_.empty()) cmd += " --list " + Quote(list_);
    else cmd += " --corpus " + Quote(plan_.corpus);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes the command line as a non-const pointer, so it gets a writable,
    // zero-ended copy.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      fprintf(stderr, "zylfuzz: cannot start a child (error %lu)\n", static_cast<unsigned long>(GetLastError()));
      s_.aborted = true;
      Close(slot);
      return false;
    }
    CloseHandle(pi.hThread);
    slot.process = pi.hProcess;
    slot.pid = pi.dwProcessId;
    slot.next = first;
    slot.end = last;
    slot.spawned = GetTickCount();
    return true;
  }

  // Also copes with a slot that Spawn filled only in part. Number and end are left alone, because
  // Record and Restart need them after the close.
  void Close(Slot &slot) {
    if (slot.progress) UnmapViewOfFile(const_cast<FuzzProgress *>(slot.progress));
    if (slot.map) CloseHandle(slot.map);
    if (slot.process) CloseHandle(slot.process);
    slot.progress = nullptr;
    slot.map = slot.process = nullptr;
  }

  // Call this once per child, after it has ended and before Close unmaps the record. The script
  // that ended a child is not in finished; Record adds it. A child that crashes on script 7 of [0,
  // 250) gives 7 here and 1 there.
  void Gather(const Slot &slot) {
    const FuzzProgress *p = slot.progress;
    s_.scripts += p->finished;
    s_.cancelled += p->cancelled;
    s_.longest_ms = std::max<long>(s_.longest_ms, long(p->max_ms));
    for (int i = 0; i < kErrorSlots; ++i) s_.errors[size_t(i)] += p->errors[i];
  }

  void Watch(Slot &slot) {
    FuzzProgress *p = slot.progress;
    DWORD now = GetTickCount();
    if (WaitForSingleObject(slot.process, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(slot.process, &code);
      Gather(slot);
      // Copied out first, since p points into the view that Close unmaps.
      long index = p->index;
      bool ready = p->ready;
      Close(slot);
      if (code == kChildDone) return;
      // Without ready no script had begun, so the failure is not blamed on one. It aborts the plan
      // instead: no further child is started, while those running are still watched to their end.
      if (!ready || code == kChildSetupFailed) {
        fprintf(stderr, "zylfuzz: a child failed to set up its instance (exit %#lx)\n", static_cast<unsigned long>(code));
        s_.aborted = true;
        return;
      }
      // Record comes before Restart: the new child writes to the same slot folder, where it
      // deletes the fault file and overwrites the current script that Record copies.
      Record(slot, code, index, ReadFault(slot));
      Restart(slot, index + 1);
      return;
    }
    if (!p->ready && now - slot.spawned > kStartBound) {
      fprintf(stderr, "zylfuzz: a child did not set up its instance in %lu ms\n", static_cast<unsigned long>(kStartBound));
      TerminateProcess(slot.process, kChildKilled);
      WaitForSingleObject(slot.process, 10000);
      Close(slot);
      s_.aborted = true;
      return;
    }
    // Signed: the child may have started its script after `now` was read.
    if (p->running && LONG(now - p->started) > LONG(plan_.hard_ms)) {
      long index = p->index;
      // Asked while the child still lives, as its windows vanish with the process.
      std::string detail = DescribeHang(slot);
      TerminateProcess(slot.process, kChildKilled);
      // TerminateProcess returns before the process is gone. The wait lets it end before its
      // counts are read and its files copied.
      WaitForSingleObject(slot.process, 10000);
      Gather(slot);
      Close(slot);
      Record(slot, kChildKilled, index, detail);
      Restart(slot, index + 1);
    }
  }

  // Continues the batch behind the script that ended the child. After a crash at 7 in [0, 250) the
  // new child gets [8, 250); after one at 249 nothing is left to start.
  void Restart(Slot &slot, long from) {
    long end = slot.end;
    if (from < end && !s_.aborted) Spawn(slot, from, end);
  }

  std::string ReadFault(const Slot &slot) {
    std::string text;
    ReadTextFile(ChildFaultPath(plan_.work, slot.number), text);
    // Removed so that a later finding in this slot cannot pick up an old report.
    DeleteFileA(ChildFaultPath(plan_.work, slot.number).c_str());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // What a hung child shows: whether its window still answers (the thread
  // pumps messages) and the texts of any box it has open.
  std::string DescribeHang(const Slot &slot) {
    DWORD_PTR answer = 0;
    HWND window = reinterpret_cast<HWND>(uintptr_t(slot.progress->window));
    bool pumping = window && SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &answer);
    std::string out = pumping ? "hang (still pumping messages)" : "hang (not pumping messages)";
    HangWindows find{slot.pid, ""};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&find));
    return out + find.texts;
  }

  // The place part of a finding's key: the crash address, or the fault text
  // without its numbers.
  static std::string Place(const std::string &kind, const std::string &detail) {
    std::string first = detail.substr(0, detail.find('\r'));
    if (kind == "crash") {
      size_t at = first.find(" at ");
      // From "crash 0xc0000005 at zyl.dll+0x1a2b (reading 0x00000000)" this takes
      // "zyl.dll+0x1a2b". With no space behind the address, the rest of the line is taken.
      return at == std::string::npos ? first : first.substr(at + 4, first.find(' ', at + 4) - at - 4);
    }
    std::string out;
    // Dropping the digits gives leaks of 3 and of 5 blocks the same key.
    for (char c : first)
      if (!isdigit(uint8_t(c))) out += c;
    return out.substr(0, 80);
  }

  void Record(const Slot &slot, DWORD code, long index, const std::string &detail) {
    FuzzFinding f;
    f.code = code;
    f.index = index;
    // A code that is none of the child's own is taken as the exception code CrashFilter ended the
    // process with.
    f.kind = code == kChildKilled ? "hang" : code == kChildAuditFailed ? "heap" : code == kChildLeak ? "leak" : "crash";
    f.detail = detail.empty() ? "(no report)" : detail;
    char hex[16];
    snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(code));
    f.key = f.kind + " " + hex + " " + Place(f.kind, detail);
    ++s_.scripts;
    // Counts each occurrence of the key, kept or not. With keep_per_kind 0 no script is copied,
    // but the finding is still recorded.
    if (++kept_[f.key] <= plan_.keep_per_kind) {
      std::string stem = plan_.files.empty() ? "s" + std::to_string(plan_.seed) + "-" + std::to_string(index)
                                             : "case-" + std::to_string(index);
      f.kept = keep_ + "\\" + f.kind + "-" + hex + "-" + stem + ".zyl";
      // An empty kept tells the reports that there is no copy to name.
      if (!CopyFileA(ChildScriptPath(plan_.work, slot.number).c_str(), f.kept.c_str(), FALSE)) f.kept.clear();
      // The companion file goes with a script that names it.
      std::string text;
      if (!f.kept.empty() && ReadTextFile(f.kept, text) && text.find("companion") != std::string::npos)
        CopyFileA(ChildCompanionPath(plan_.work, slot.number).c_str(),
                  CaseCompanionPath(f.kept).c_str(), FALSE);
    }
    // Added after the key is built, so the script's path does not split findings of one kind.
    if (!plan_.files.empty() && size_t(index) < plan_.files.size()) f.detail += "\n  script " + plan_.files[size_t(index)];
    if (!plan_.quiet)
      fprintf(stderr, "zylfuzz: %s at script %ld: %s%s%s\n", f.kind.c_str(), index, f.detail.c_str(),
              f.kept.empty() ? "" : "\n  kept as ", f.kept.c_str());
    s_.findings.push_back(f);
  }

  const FuzzPlan &plan_;
  FuzzSummary &s_;
  std::string keep_, list_;
  std::map<std::string, int> kept_;
};

}  // namespace

FuzzSummary RunFuzzPlan(const FuzzPlan &plan) {
  FuzzSummary summary;
  Runner(plan, summary).Run();
  return summary;
}

void PrintSummary(const FuzzPlan &plan, const FuzzSummary &s, FILE *to) {
  long errors = 0;
  std::vector<std::pair<long, int>> top;
  // Slot 0 counts the scripts that ended without an error and is printed separately.
  for (size_t i = 1; i < s.errors.size(); ++i) {
    errors += s.errors[i];
    if (s.errors[i]) top.push_back({s.errors[i], int(i)});
  }
  // Sorting through reverse iterators puts the largest count first; among equal counts the higher
  // error number leads.
  std::sort(top.rbegin(), top.rend());
  if (plan.files.empty())
    fprintf(to, "zylfuzz: seed %llu, scripts %ld..%ld\n", static_cast<unsigned long long>(plan.seed), plan.first,
            plan.first + plan.count - 1);
  fprintf(to, "zylfuzz: %ld scripts run: %ld without an error, %ld ended by an error, %ld stopped at the %lu ms bound; longest %ld ms\n",
          s.scripts, s.errors.empty() ? 0 : s.errors[0], errors, s.cancelled, static_cast<unsigned long>(plan.soft_ms),
          s.longest_ms);
  fprintf(to, "zylfuzz: most frequent errors:");
  for (size_t i = 0; i < top.size() && i < 12; ++i) fprintf(to, " %d (%ld)", top[i].second, top[i].first);
  fprintf(to, "\n");
  std::map<std::string, std::vector<const FuzzFinding *>> kinds;
  // The pointers refer to elements of s.findings, which stays unchanged while they are used.
  // Within a key they keep the order of recording, so with several children the "first" index need
  // not be the lowest.
  for (const FuzzFinding &f : s.findings) kinds[f.key].push_back(&f);
  fprintf(to, "zylfuzz: %zu findings of %zu kinds%s\n", s.findings.size(), kinds.size(), s.aborted ? " (run aborted)" : "");
  for (auto &k : kinds) {
    const FuzzFinding &f = *k.second.front();
    fprintf(to, "  %s: %zu scripts, first %ld: %s\n", k.first.c_str(), k.second.size(), f.index, f.detail.c_str());
    for (const FuzzFinding *g : k.second)
      if (!g->kept.empty()) fprintf(to, "    kept %s\n", g->kept.c_str());
  }
}

// One job and one batch put the files into a single instance, so state left by one script reaches
// the next. The list must not be empty, since Runner takes an empty one as a plan of generated
// scripts. The run uses slot 0 and cases.txt in plan.work, so no other plan may be running in that
// folder.
std::string OutcomeOf(const FuzzPlan &plan, const std::vector<std::string> &files, FuzzFinding *finding) {
  FuzzPlan one = plan;
  one.files = files;
  one.jobs = 1;
  one.batch = long(files.size());
  one.quiet = true;
  one.keep_per_kind = 0;
  FuzzSummary s = RunFuzzPlan(one);
  // "aborted" cannot be mistaken for a finding, whose key has a kind, a code and a place. In both
  // cases without a finding, the caller's object is left as it was.
  if (s.findings.empty()) return s.aborted ? "aborted" : "";
  if (finding) *finding = s.findings.front();
  return s.findings.front().key;
}
