// The window library against real windows: the title rule and window id
// texts, the lookup's stop, the performance-data walk on damaged blocks, the
// program name of another process's window, the forcing methods' effects,
// the arrangement's rectangles, and the fixture program's own report.
#include <gtest/gtest.h>
#include <windows.h>
#include <winperf.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/core/process_state.h"
#include "lib/system/foreground.h"
#include "lib/system/window_functions.h"
#include "lib/system/window_lookup.h"
#include "tests/support/fixture_process.h"
#include "tests/support/test_instance.h"
#include "ui/dialog_callbacks.h"

namespace {

// A top-level window of this process, destroyed with the object.
class OwnWindow {
 public:
  // Each object registers the class again. From the second on that call fails because the name
  // exists, which does no harm: the first registration stays in force and CreateWindowExA uses it.
  explicit OwnWindow(const char *title, DWORD ex_style = 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZylWindowTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(ex_style, "ZylWindowTest", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 150,
                              nullptr, nullptr, wc.hInstance, nullptr);
  }
  // Windows can be destroyed only by the thread that made them, so the object must end on the
  // thread it was created on.
  ~OwnWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Handles what is already queued for this thread and returns without waiting. The windows made
// here have no other message loop, so messages posted to them stay undelivered until this runs.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

struct MatchCase {
  const char *title, *pattern;
  int match;
};

// A plain pattern is a case-sensitive prefix of the title. A leading "~" lets it match anywhere,
// and a trailing "~" ties it to the end, so "Notepad~" must be the whole title. With "~pad~"
// against "padpad" the first occurrence is not at the end, yet the match must succeed through the
// second. A lone "~" is an ordinary character.
TEST(WindowLookup, TitlePatternForms) {
  const MatchCase cases[] = {
      {"Notepad", "Note", 1},           {"Note", "Note", 1},
      {"note", "Note", 0},              {"My Note", "Note", 0},
      {"Untitled - Notepad", "~pad", 1}, {"Untitled - Notepad", "~pad~", 1},
      {"Notepad Help", "~pad~", 0},     {"padpad", "~pad~", 1},
      {"Notepad", "Notepad~", 1},       {"Notepad2", "Notepad~", 0},
      {"~x", "~", 1},                   {"x", "~", 0},
      {"anything", "~~", 0},            {"No", "Note", 0},
  };
  for (const auto &c : cases) {
    // The pattern is edited in place during the comparison and then restored, so it needs a
    // writable buffer; a string literal would not do.
    char title[64], pattern[64];
    strcpy(title, c.title);
    strcpy(pattern, c.pattern);
    EXPECT_EQ(TitleMatches(title, pattern), c.match) << c.title << " / " << c.pattern;
    EXPECT_STREQ(pattern, c.pattern) << "the pattern is put back";
    wchar_t wt[64], wp[64];
    MultiByteToWideChar(CP_ACP, 0, c.title, -1, wt, 64);
    MultiByteToWideChar(CP_ACP, 0, c.pattern, -1, wp, 64);
    EXPECT_EQ(TitleMatchesW(wt, wp), c.match) << c.title << " / " << c.pattern;
  }
}

TEST(WindowLookup, IdTexts) {
  TestInstance t;
  OwnWindow own("ZylIdWindow");
  char id[17];
  // The filler makes a write into the refused buffer visible. An id text is 16 characters, so 17
  // with the terminator is the smallest size accepted.
  memset(id, 'q', sizeof id);
  EXPECT_EQ(HwndToWinId(t.bds(), own.get(), id, 16), 0);
  EXPECT_EQ(id[0], 'q') << "a short buffer is left alone";
  ASSERT_EQ(HwndToWinId(t.bds(), own.get(), id, 17), 1);
  EXPECT_EQ(strlen(id), 16u);
  EXPECT_EQ(IsWinIdString(t.bds(), id), 1);
  EXPECT_EQ(WinIdToHwnd(t.bds(), id), own.get());
  // The title lookup also accepts an id text and resolves it to its window.
  EXPECT_EQ(FindWinByTitle(t.bds(), id, 0), own.get());
  // The length must be exactly 16: this text has 15 characters and the next has 17.
  EXPECT_EQ(IsWinIdString(t.bds(), "#WIN$ID#0000001"), 0);
  EXPECT_EQ(IsWinIdString(t.bds(), "#WIN$ID#000000012"), 0);
  EXPECT_EQ(WinIdToHwnd(t.bds(), "#WIN$ID#0000XYZ1"), nullptr);
  // The length is right here, but a sign stands where a digit belongs. Common number parsers would
  // accept it, so the digits need a check of their own.
  EXPECT_EQ(WinIdToHwnd(t.bds(), "#WIN$ID#-0000001"), nullptr);
  wchar_t wide[17];
  ASSERT_EQ(HwndToWinIdW(t.bds(), own.get(), wide, 17), 1);
  EXPECT_EQ(WinIdToHwndW(t.bds(), wide), own.get());
}

TEST(WindowLookup, LongPatternIsCutAtItsSlot) {
  TestInstance t;
  std::string title(3000, 'z');
  OwnWindow own(title.c_str());
  // The pattern is cut to 2049 characters, the title read with as many: a
  // prefix of them matches.
  EXPECT_EQ(FindWinByTitle(t.bds(), title.c_str(), 0), own.get());
  // Cutting the pattern is silent and raises no error.
  EXPECT_EQ(t.bds()->error.err, 0);
  // The cut pattern is still in the instance's scratch slot after the lookup, so its length can be
  // read there.
  EXPECT_EQ(strlen(t.bds()->lib.win_scratch.pattern), size_t(kScratchSlot - 1));
}

TEST(WindowLookup, StopRequestEndsTheRetries) {
  TestInstance t;
  // The stop is requested before the lookup begins, so it has to be noticed between tries and not
  // only on entry to a wait.
  t.bds()->error.cancel_flag = 1;
  DWORD start = GetTickCount();
  EXPECT_EQ(FindWinByTitle(t.bds(), "ZylNoSuchWindowAnywhere", 9), nullptr);
  // The unsigned subtraction stays correct even if the tick count wraps between the two readings.
  EXPECT_LT(GetTickCount() - start, 5000u) << "nine retries were not all waited";
}

// A performance data block of one process object with one counter (the
// process id) and the instances given.
std::vector<uint8_t> PerfBlock(const std::vector<std::pair<std::wstring, DWORD>> &instances, DWORD pid_counter) {
  std::vector<uint8_t> object;
  PERF_OBJECT_TYPE type{};
  PERF_COUNTER_DEFINITION def{};
  def.ByteLength = sizeof def;
  def.CounterNameTitleIndex = pid_counter;
  def.CounterSize = sizeof(DWORD);
  // The offset counts from the start of an instance's counter block, so the value sits directly
  // behind that block's header.
  def.CounterOffset = sizeof(PERF_COUNTER_BLOCK);
  type.HeaderLength = sizeof type;
  // The first instance is found at this distance from the object, so it has to span the object
  // header and the counter definitions together.
  type.DefinitionLength = sizeof type + sizeof def;
  type.NumCounters = 1;
  type.NumInstances = LONG(instances.size());
  std::vector<uint8_t> body;
  for (const auto &inst : instances) {
    PERF_INSTANCE_DEFINITION id{};
    // The length is in bytes and includes the terminator: "Idle" takes 10.
    DWORD name_bytes = DWORD((inst.first.size() + 1) * sizeof(wchar_t));
    id.NameOffset = sizeof id;
    id.NameLength = name_bytes;
    // Rounds up to a multiple of 8. For "Idle" that is 24 + 10 = 34, rounded to 40, and the
    // counter block starts there.
    id.ByteLength = (sizeof id + name_bytes + 7) & ~7u;
    std::vector<uint8_t> rec(id.ByteLength, 0);
    memcpy(rec.data(), &id, sizeof id);
    memcpy(rec.data() + sizeof id, inst.first.c_str(), name_bytes);
    PERF_COUNTER_BLOCK cb{};
    // This length covers the header and the value. A walk reaches the next instance by adding it
    // to the instance's own length, so a wrong figure here would misplace each later instance.
    cb.ByteLength = sizeof cb + sizeof(DWORD);
    rec.insert(rec.end(), reinterpret_cast<uint8_t *>(&cb), reinterpret_cast<uint8_t *>(&cb) + sizeof cb);
    rec.insert(rec.end(), reinterpret_cast<const uint8_t *>(&inst.second),
               reinterpret_cast<const uint8_t *>(&inst.second) + sizeof(DWORD));
    body.insert(body.end(), rec.begin(), rec.end());
  }
  // The total can be set only now that the instances are built, and the block header's total below
  // depends on it.
  type.TotalByteLength = DWORD(type.DefinitionLength + body.size());
  PERF_DATA_BLOCK data{};
  // The signature field holds four wide characters, 8 bytes, with no room for a terminator.
  memcpy(data.Signature, L"PERF", 8);
  data.HeaderLength = sizeof data;
  data.NumObjectTypes = 1;
  data.TotalByteLength = DWORD(sizeof data + type.TotalByteLength);
  // The parts must follow in this order, block header, object, counter definition, instances,
  // because the lengths set above lead from one to the next.
  std::vector<uint8_t> block(reinterpret_cast<uint8_t *>(&data), reinterpret_cast<uint8_t *>(&data) + sizeof data);
  block.insert(block.end(), reinterpret_cast<uint8_t *>(&type), reinterpret_cast<uint8_t *>(&type) + sizeof type);
  block.insert(block.end(), reinterpret_cast<uint8_t *>(&def), reinterpret_cast<uint8_t *>(&def) + sizeof def);
  block.insert(block.end(), body.begin(), body.end());
  return block;
}

// Three answers are told apart: 1 for a name found, 0 for a process list read without finding the
// id, and -1 for a block in which the list or its id counter cannot be read.
TEST(WindowExeName, PerfDataWalkStaysInTheBlock) {
  char name[64];
  std::vector<uint8_t> good = PerfBlock({{L"Idle", 0}, {L"winfixture", 1234}, {L"ntvdm", 77}}, 784);
  EXPECT_EQ(FindPerfProcessName(good.data(), uint32_t(good.size()), 784, 1234, name, sizeof name), 1);
  EXPECT_STREQ(name, "winfixture");
  EXPECT_EQ(FindPerfProcessName(good.data(), uint32_t(good.size()), 784, 999, name, sizeof name), 0);
  EXPECT_EQ(FindPerfProcessName(good.data(), uint32_t(good.size()), 785, 1234, name, sizeof name), -1)
      << "no process-id counter";
  // An empty block (no object, as some systems serve it) and a short one.
  PERF_DATA_BLOCK empty{};
  empty.HeaderLength = sizeof empty;
  EXPECT_EQ(FindPerfProcessName(reinterpret_cast<uint8_t *>(&empty), sizeof empty, 784, 1234, name, sizeof name), -1);
  // Forty bytes do not even hold the block header.
  EXPECT_EQ(FindPerfProcessName(good.data(), 40, 784, 1234, name, sizeof name), -1);
  // Counts and lengths that claim more than the block holds are not followed.
  for (uint32_t cut = uint32_t(good.size()) - 1; cut > 200; cut -= 13)
    EXPECT_LE(FindPerfProcessName(good.data(), cut, 784, 77, name, sizeof name), 1) << cut;
  // Only the instance count is falsified. Id 4321 belongs to no instance, so the walk passes the
  // three real ones and must then stop at the end of the block. What it has read by then was
  // sound, so the answer is 0 and not -1.
  std::vector<uint8_t> many = good;
  reinterpret_cast<PERF_OBJECT_TYPE *>(many.data() + sizeof(PERF_DATA_BLOCK))->NumInstances = 100000;
  EXPECT_EQ(FindPerfProcessName(many.data(), uint32_t(many.size()), 784, 4321, name, sizeof name), 0);
  std::vector<uint8_t> counters = good;
  // With 5000 counters claimed, the definitions would run past the block. The answer is -1
  // although the id 1234 is present.
  reinterpret_cast<PERF_OBJECT_TYPE *>(counters.data() + sizeof(PERF_DATA_BLOCK))->NumCounters = 5000;
  EXPECT_EQ(FindPerfProcessName(counters.data(), uint32_t(counters.size()), 784, 1234, name, sizeof name), -1);
}

TEST(WindowExeName, NamesTheProgramOfAnotherProcess) {
  FixtureProcess fixture;
  ASSERT_TRUE(fixture.Start("--window \"GtExeName\""));
  HWND w = WaitForWindow("GtExeName");
  ASSERT_NE(w, nullptr);
  DetectPlatform();
  TestInstance t;
  char name[MAX_PATH];
  // Where the performance data has no process object, the snapshot answers.
  ASSERT_GT(GetWindowExeName(t.bds(), w, name, sizeof name), 0);
  // The name comes back without its folder and without the ".exe" extension.
  EXPECT_STREQ(name, "winfixture");
  EXPECT_EQ(GetWindowExeName(t.bds(), reinterpret_cast<HWND>(uintptr_t(0x7ffffff0)), name, sizeof name), 0);
  // The buffer still held "winfixture" from the call before, so a failed call has to empty it.
  EXPECT_STREQ(name, "");
}

// Reads the state from the window's extended style, so it shows what a forcing method left behind
// and not what it asked for.
bool IsTopmost(HWND w) { return (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(Foreground, MethodsLeaveTheTopmostStateAsTheyFoundIt) {
  TestInstance t;
  OwnWindow plain("ZylPlain"), topmost("ZylTopmost", WS_EX_TOPMOST);
  t.bds()->settings.fg_method_activate = 1;
  // Puts the cursor outside both windows, which cover 50 to 250 across and 50 to 200 down, so a
  // click that failed to return it would show. The position is read back rather than assumed,
  // since a small screen would limit it.
  SetCursorPos(600, 500);
  POINT before{}, after{};
  GetCursorPos(&before);
  ForceForeground(t.bds(), plain.get(), 1);
  GetCursorPos(&after);
  EXPECT_FALSE(IsTopmost(plain.get()));
  EXPECT_EQ(after.x, before.x) << "the click puts the cursor back";
  EXPECT_EQ(after.y, before.y);
  ForceForeground(t.bds(), topmost.get(), 1);
  EXPECT_TRUE(IsTopmost(topmost.get()));
  EXPECT_EQ(GetForegroundWindow(), topmost.get());
  for (int method : {0, 2, 3, 4, 5, 6}) {
    t.bds()->settings.fg_method_activate = method;
    // Each round has to begin with the target behind another window. Otherwise the previous
    // method's success would carry over and the next one would pass without doing anything.
    SetForegroundWindow(topmost.get());
    ShowWindow(plain.get(), SW_SHOWNORMAL);
    ForceForeground(t.bds(), plain.get(), 1);
    // Lets this thread's windows handle what the method posted before the result is read.
    Pump();
    EXPECT_EQ(GetForegroundWindow(), plain.get()) << "method " << method;
    EXPECT_FALSE(IsTopmost(plain.get())) << "method " << method;
  }
  // Below 0 nothing at all is done.
  t.bds()->settings.fg_method_activate = -1;
  SetForegroundWindow(topmost.get());
  ForceForeground(t.bds(), plain.get(), 1);
  EXPECT_EQ(GetForegroundWindow(), topmost.get());
}

// A global, because a hook procedure receives no pointer of the caller's. Each test sets it to 0
// before the calls it counts.
int g_dialogs_made = 0;
// The hook is told of a window while it is being created, with the handle in wp, so even a dialog
// that closes at once is counted. "#32770" is the system's class for dialogs. The next hook's
// result is returned because a nonzero value would forbid the creation.
LRESULT CALLBACK CountDialogs(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    char cls[32] = "";
    GetClassNameA(reinterpret_cast<HWND>(wp), cls, sizeof cls);
    if (!strcmp(cls, "#32770")) ++g_dialogs_made;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST(Foreground, ForcingDialogOnlyWhenNeededAndNotNested) {
  TestInstance t;
  OwnWindow a("ZylForceA"), b("ZylForceB");
  // Limited to the current thread, so dialogs of other programs do not disturb the count, and no
  // separate module is needed for the procedure.
  HHOOK hook = SetWindowsHookExA(WH_CBT, CountDialogs, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  t.bds()->settings.fg_method_activate = 5;
  t.bds()->settings.fg_method_dialog = 5;  // the dialog would force itself by method 5 again
  SetForegroundWindow(a.get());
  g_dialogs_made = 0;
  ForceForeground(t.bds(), a.get(), 1);
  EXPECT_EQ(g_dialogs_made, 0) << "the target is already in front";
  ForceForeground(t.bds(), b.get(), 1);
  EXPECT_EQ(g_dialogs_made, 1) << "one forcing dialog, none inside it";
  EXPECT_EQ(GetForegroundWindow(), b.get());
  // The nesting depth must return to 0 and the timer must be gone, or a later call would find the
  // state of a forcing dialog that has already ended.
  EXPECT_EQ(t.bds()->lib.fg_dummy_depth, 0);
  EXPECT_EQ(t.bds()->lib.dialog_timer, 0u);
  UnhookWindowsHookEx(hook);
}

// Disabling a dialog brings the host window forward by the dialog method,
// enabling it brings the dialog forward by the activation method: with
// method 5 each shows the forcing dialog once, as the target is behind.
TEST(Foreground, EnablingAndDisablingADialogUseTheirMethods) {
  TestInstance t;
  OwnWindow dialog("ZylEnabled"), host("ZylHostWindow"), other("ZylOther");
  HHOOK hook = SetWindowsHookExA(WH_CBT, CountDialogs, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  t.bds()->host.hwnd_owner = host.get();
  t.bds()->settings.fg_method_activate = 5;
  t.bds()->settings.fg_method_dialog = 5;
  // Puts a third window in front, so that the host is behind when the dialog is disabled. That
  // step brings the host forward, which leaves the dialog behind for the enabling step.
  SetForegroundWindow(other.get());
  g_dialogs_made = 0;
  DialogEnableWindow(t.bds(), dialog.get(), false);
  EXPECT_EQ(g_dialogs_made, 1);
  EXPECT_EQ(GetForegroundWindow(), host.get());
  EXPECT_FALSE(IsWindowEnabled(dialog.get()));
  DialogEnableWindow(t.bds(), dialog.get(), true);
  EXPECT_EQ(g_dialogs_made, 2);
  EXPECT_EQ(GetForegroundWindow(), dialog.get());
  EXPECT_TRUE(IsWindowEnabled(dialog.get()));
  // The instance is declared first and so destroyed last, after the host window. Clearing the
  // handle keeps it from holding a destroyed window by then.
  t.bds()->host.hwnd_owner = nullptr;
  UnhookWindowsHookEx(hook);
}

TEST(Foreground, ActivatingAMinimisedWindowRestoresIt) {
  TestInstance t;
  OwnWindow w("ZylMinimised");
  ShowWindow(w.get(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(w.get()));
  t.bds()->settings.post_command_delay = 100;
  t.bds()->settings.fg_method_activate = 5;
  ActivateWindow(t.bds(), w.get());
  // Messages posted by the activation are handled here, before the window's state is checked.
  Pump();
  EXPECT_FALSE(IsIconic(w.get()));
}

// The work area and the quantities of the layout.
struct Area {
  int W, H, cxf, cyf, caption;
  // Moves the middle up to the next multiple of 8 and then back by the frame width. With W 1920
  // and a frame of 4: 960 | 7 is 967, plus 1 is 968, less 4 is 964. A middle that is already a
  // multiple of 8 still moves a full step.
  int X2() const { return ((W / 2) | 7) + 1 - cxf; }
};
// Only the sizes are kept; the expected rectangles are counted from 0, 0.
Area WorkArea() {
  RECT r{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return {r.right - r.left, r.bottom - r.top, GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME),
          GetSystemMetrics(SM_CYCAPTION)};
}

// If no window has the title, GetWindowRect fails and the rectangle stays all zero, so the
// comparison fails with the title named.
RECT RectOf(const char *title) {
  RECT r{};
  GetWindowRect(FindWindowA(nullptr, title), &r);
  return r;
}

// The other program moves its window when it serves the request: polled.
void ExpectRect(const char *title, RECT want) {
  RECT got = RectOf(title);
  // Asks again every 20 ms for up to 3 s. When the time runs out the last rectangle read is
  // compared edge by edge, so the report shows which edges are off.
  for (DWORD start = GetTickCount(); !EqualRect(&got, &want) && GetTickCount() - start < 3000; got = RectOf(title))
    Sleep(20);
  EXPECT_EQ(got.left, want.left) << title;
  EXPECT_EQ(got.top, want.top) << title;
  EXPECT_EQ(got.right, want.right) << title;
  EXPECT_EQ(got.bottom, want.bottom) << title;
}

// Arranging walks the stacking order, so it must not change under the walk:
// the fixture's new windows are activated by the display as they are mapped,
// which reorders them for a while after it reports ready. Waits (at most
// 3 s) until the order of the visible top-level windows has held for 150 ms.
void WaitForSettledStacking() {
  // The desktop's first child is the topmost window and each next one lies below it, so two equal
  // lists mean the same windows in the same order.
  auto order = [] {
    std::vector<HWND> list;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (IsWindowVisible(w)) list.push_back(w);
    return list;
  };
  std::vector<HWND> last = order();
  int steady = 0;
  for (DWORD start = GetTickCount(); steady < 3 && GetTickCount() - start < 3000;) {
    Sleep(50);
    std::vector<HWND> now = order();
    // Three equal readings in a row, 50 ms apart, are needed; one difference starts the count
    // again.
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
}

// Builds the fixture's arguments with the titles numbered from 1. "GtArr" and 2 give --window
// "GtArr1" --window "GtArr2", each with a space in front, so more options can be appended.
std::string Windows(const char *prefix, int n) {
  std::string d;
  for (int i = 1; i <= n; ++i) d += std::string(" --window \"") + prefix + std::to_string(i) + "\"";
  return d;
}

// The fixture makes its windows one after the other, each on top: the last
// is the topmost.
TEST(WindowArrange, RowsColumnsGridAndStack) {
  FixtureProcess fixture;
  ASSERT_TRUE(fixture.Start(Windows("GtArr", 3)));
  WaitForSettledStacking();
  TestInstance t;
  Area a = WorkArea();
  ASSERT_EQ(FnWinArrange(t.bds(), "r"), 1);
  EXPECT_EQ(t.bds()->lib.arrange_count, 3);
  ExpectRect("GtArr3", {0, 0, a.W, a.H / 3});
  // Multiplying before dividing keeps the rounding to one step: with a height of 1040 the edge is
  // 693, while twice 346 would be 692. Neighbouring rows share the edge, so no gap opens.
  ExpectRect("GtArr2", {0, a.H / 3, a.W, 2 * a.H / 3});
  ExpectRect("GtArr1", {0, 2 * a.H / 3, a.W, a.H});
  ASSERT_EQ(FnWinArrange(t.bds(), "4"), 1);
  // The column edges are rounded like X2: with W 1920 and a frame of 4 they are 644 and 1284.
  int X3 = ((a.W / 3) | 7) + 1 - a.cxf, X23 = ((2 * a.W / 3) | 7) + 1 - a.cxf;
  ExpectRect("GtArr3", {0, 0, X3, a.H});
  ExpectRect("GtArr2", {X3, 0, X23, a.H});
  ExpectRect("GtArr1", {X23, 0, a.W, a.H});
  // Stacked: the bottom-most starts at the top, each one a step further.
  ASSERT_EQ(FnWinArrange(t.bds(), "X"), 1);
  // Three windows make two steps. A step is a caption plus a frame, unless the free space shared
  // over the steps is smaller: with W 1920, a frame of 4 and a caption of 19, 956 / 2 is 478, so
  // dx is 23.
  int k = 2, dx = std::min((a.W - a.X2()) / k, a.caption + a.cxf), dy = std::min((a.H / 2) / k, a.caption + a.cyf);
  for (int i = 0; i < 3; ++i) {
    // The index i counts down from the topmost window and tt counts up from the bottom-most.
    // GtArr3 has tt 2, so its top is two steps down and its bottom is at H; GtArr1 has tt 0, so it
    // starts at the top and ends two steps short.
    int tt = 2 - i;
    std::string title = "GtArr" + std::to_string(3 - i);
    ExpectRect(title.c_str(), {((dx * i) | 7) + 1 - a.cxf, dy * tt, a.W - dx * tt, a.H - dy * i});
  }
}

TEST(WindowArrange, FourMakeAGridAndMaximisedAreRestored) {
  FixtureProcess fixture;
  ASSERT_TRUE(fixture.Start(Windows("GtGrid", 4) + " --show max"));
  WaitForSettledStacking();
  TestInstance t;
  Area a = WorkArea();
  ASSERT_EQ(FnWinArrange(t.bds(), "A"), 1);
  // A maximised window has to be restored before it is placed, or it would keep its maximised
  // state.
  EXPECT_FALSE(IsZoomed(FindWindowA(nullptr, "GtGrid4")));
  // The grid fills row by row from the topmost window: 4 and 3 above, 2 and 1 below.
  ExpectRect("GtGrid4", {0, 0, a.X2(), a.H / 2});
  ExpectRect("GtGrid3", {a.X2(), 0, a.W, a.H / 2});
  ExpectRect("GtGrid2", {0, a.H / 2, a.X2(), a.H});
  ExpectRect("GtGrid1", {a.X2(), a.H / 2, a.W, a.H});
  // "R" with four windows: four full-width rows.
  ASSERT_EQ(FnWinArrange(t.bds(), "R"), 1);
  ExpectRect("GtGrid4", {0, 0, a.W, a.H / 4});
  ExpectRect("GtGrid1", {0, 3 * a.H / 4, a.W, a.H});
}

TEST(WindowArrange, TwelveAtMostAndMinimisedLeftAlone) {
  FixtureProcess fixture;
  ASSERT_TRUE(fixture.Start(Windows("GtMany", 13) + " --window \"GtMinimised\" --show min"));
  WaitForSettledStacking();
  // Both rectangles are taken before arranging, since "left alone" can be shown only by
  // comparison.
  RECT first_before = RectOf("GtMany1"), min_before = RectOf("GtMinimised");
  TestInstance t;
  Area a = WorkArea();
  ASSERT_EQ(FnWinArrange(t.bds(), "2"), 1);
  EXPECT_EQ(t.bds()->lib.arrange_count, 12);
  RECT first_after = RectOf("GtMany1"), min_after = RectOf("GtMinimised");
  // GtMany1 was made first, so it lies below the other twelve, and the limit is reached before the
  // walk comes to it.
  EXPECT_TRUE(EqualRect(&first_before, &first_after)) << "the thirteenth stays";
  EXPECT_TRUE(EqualRect(&min_before, &min_after));
  EXPECT_TRUE(IsIconic(FindWindowA(nullptr, "GtMinimised")));
  // Twelve: three columns of four.
  int X3 = ((a.W / 3) | 7) + 1 - a.cxf;
  // The columns fill downwards: 13 to 10 make the first, so 9 heads the second.
  ExpectRect("GtMany13", {0, 0, X3, a.H / 4});
  ExpectRect("GtMany9", {X3, 0, ((2 * a.W / 3) | 7) + 1 - a.cxf, a.H / 4});
}

TEST(WindowFixture, ReportsCommandsTitlesAndClose) {
  FixtureProcess fixture;
  ASSERT_TRUE(fixture.Start("--exit-code 7 --window \"GtMenu\" --menu --edit \"start\""));
  HWND w = WaitForWindow("GtMenu");
  ASSERT_NE(w, nullptr);
  PostMessageA(w, WM_COMMAND, 102, 0);
  EXPECT_TRUE(fixture.WaitForLine("command 102"));
  HWND edit = FindWindowExA(w, nullptr, "Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  // This is sent and not posted because the text is passed by pointer. The system carries it into
  // the other process for a sent WM_SETTEXT, while a posted pointer would mean nothing there.
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("mirrored"));
  EXPECT_TRUE(fixture.WaitForLine("title mirrored"));
  char title[64] = "";
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "mirrored");
  PostMessageA(w, WM_CLOSE, 0, 0);
  // The exit code is the one given on the command line, so it shows that closing the window ended
  // the fixture in the normal way.
  EXPECT_EQ(fixture.WaitExit(), 7);
  // The line carries the title at the time of closing, so it reads "mirrored" and not "GtMenu".
  EXPECT_TRUE(fixture.WaitForLine("close mirrored", 0));
}

}  // namespace
