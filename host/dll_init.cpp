// DoDaDllInit: the interface check, instance initialisation, the start of a
// run, heap attachment and shut-down.
#include "host/dll_services.h"
#include "host/extenders.h"
#include "host/exports.h"
#include "engine/core/bds.h"
#include "engine/core/heap.h"
#include "engine/core/host_call.h"
#include "engine/errors/message_ids.h"
#include "engine/exec/message_pump.h"
#include "engine/errors/messages.h"
#include "engine/core/process_state.h"
#include "engine/lex/scramble.h"
#include "engine/exec/udf.h"
#include "engine/core/udf_entry.h"
#include "host/dll_callbacks.h"
#include "engine/core/settings.h"
#include "lib/files/file_io.h"
#include "lib/files/named_pipes.h"
#include "lib/system/system_services.h"
#include "engine/core/arrays.h"
#include "lib/values/binary_slots.h"
#include "lib/values/clipboard_open.h"
#include "com/com_services.h"
#include "ui/video_library.h"
#include "ui/window_procs.h"
#include "ui/dialog_common.h"
#include "lib/system/media.h"
#include <cstdlib>
#include <cstring>
#include "engine/exec/udf.h"
#include <ctime>

namespace {

// Lets one caller at a time through DoDaDllInit; released on every path.
struct InitGate {
  // The flag goes from 0 to 1 in one atomic step, and a caller that finds it at 1 sleeps 50 ms and
  // tries again, with no limit on the wait. The gate does not know which thread holds it, so it is
  // not re-entrant: code reached from inside a request must not call DoDaDllInit, not even through
  // a message handled by PumpMessages.
  InitGate() {
    while (InterlockedCompareExchange(&g_init_busy, 1, 0) != 0) Sleep(50);
  }
  ~InitGate() { InterlockedExchange(&g_init_busy, 0); }
};

// Locks the host's record for the length of a request.
struct BdsLock {
  HGLOBAL handle;
  BDS *bds;
  // A null handle or a failed lock leaves bds null. The request functions test for that and answer
  // 0, and the destructor then has nothing to unlock.
  explicit BdsLock(HGLOBAL h) : handle(h), bds(h ? static_cast<BDS *>(GlobalLock(h)) : nullptr) {}
  ~BdsLock() {
    if (bds) GlobalUnlock(handle);
  }
};

// Cuts the text to size - 1 characters and terminates it; a null source gives an empty string.
void CopyText(char *to, size_t size, const char *from) {
  lstrcpynA(to, from ? from : "", int(size));
}

FARPROC Entry(HMODULE module, const char *name) {
  return module ? GetProcAddress(module, name) : nullptr;
}

void SeedRandom() {
  // (seconds) mod (tick count), drawn again while it gives 1; a zero tick
  // count (just after a wrap) is never a divisor.
  unsigned seed = 1;
  // Seed 1 is avoided because it gives the same sequence as a program that never calls srand. With
  // 1700000000 seconds and a tick count of 300000 the seed is 200000. After 64 draws the last
  // value is taken as it is, so the loop ends even if the clocks stand still.
  for (int draw = 0; draw < 64 && seed == 1; ++draw) {
    DWORD tick = GetTickCount();
    unsigned now = unsigned(time(nullptr));
    seed = tick ? now % tick : now;
    if (seed == 1) Sleep(1);
  }
  srand(seed);
}

// Registers one class for this module. A class that exists already counts as success, so the
// request can be repeated in the same process. With wide set the class is registered through the W
// call, which makes its windows Unicode windows.
bool RegisterOneClass(const char *name, WNDPROC proc, UINT style, int extra, bool has_cursor_and_brush,
                      bool wide) {
  // On Win9x the error code is set beforehand, so a failed registration that leaves the last error
  // untouched passes the test at the end as an existing class.
  if (g_platform.win9x) SetLastError(ERROR_CLASS_ALREADY_EXISTS);
  ATOM atom;
  if (wide) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = ModuleInstance();
    if (has_cursor_and_brush) {
      wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    }
    // The converted name must fit in 32 characters with its terminator. The buffer need only last
    // until RegisterClassW returns, since the system keeps its own copy of the name.
    wchar_t wname[32];
    MultiByteToWideChar(CP_ACP, 0, name, -1, wname, 32);
    wc.lpszClassName = wname;
    atom = RegisterClassW(&wc);
  } else {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = ModuleInstance();
    if (has_cursor_and_brush) {
      wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
      // A system colour is given as its index plus 1, so that colour 0 can be told from a null
      // brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    }
    wc.lpszClassName = name;
    atom = RegisterClassA(&wc);
  }
  return atom != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool RegisterWindowClasses() {
  const UINT redraw = CS_HREDRAW | CS_VREDRAW;
  // The chain stops at the first class that fails. Those registered before it stay registered, and
  // a later attempt accepts them as existing.
  return RegisterOneClass(kMediaNotifyClass, MyMMNotifyProc, 0, 8, false, false) &&
         RegisterOneClass(kDialogBoxClass, MyDialogWndProc, redraw, 38, true, false) &&
         RegisterOneClass(kLegacyDialogClass, MyDialogWndProc2, redraw, 38, true, false) &&
         RegisterOneClass(kDialogClassAnsi, DialogWndProc, redraw, 38, true, g_platform.nt);
}

// The parts' own defaults, then the values read from outside: the settings
// store, the string table and the system's cursors.
void SetInstanceDefaults(BDS *bds, HMODULE host_module) {
  SetPartDefaults(bds);
  bds->settings.sounds_on = RegSettingReadInt("MAIN", "Sounds", 0, "TAMBRELL.INI") ? 1 : 0;
  bds->settings.pretty_dialogs = RegSettingReadInt("MAIN", "PrettyDialogs", 1, "TAMBRELL.INI") ? 1 : 0;
  bds->error.error_help_link_on =
      LoadMyString(bds, nullptr, kMsgErrorHelpLink, bds->error.error_help_link, sizeof bds->error.error_help_link)
          ? 1
          : 0;
  bds->ui.wait_cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
  bds->ui.arrow_cursor = bds->ui.cur_cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  bds->host.host_module = host_module;
}

void ResetTables(BDS *bds) {
  // Each file slot takes its buffer size from the settings, so this must run after
  // SetInstanceDefaults; straight after the record is cleared, the size would be 0.
  for (auto &slot : bds->res.open_files) {
    slot.handle = nullptr;
    slot.mode = 0;
    slot.read_buffer = nullptr;
    slot.ansi_start = slot.ansi_cursor = nullptr;
    slot.buffer_size = bds->settings.read_buffer_size;
  }
  memset(bds->vars.var_segments, 0, sizeof bds->vars.var_segments);
  memset(bds->vars.held_tables, 0, sizeof bds->vars.held_tables);
  memset(bds->funcs.udf_blocks, 0, sizeof bds->funcs.udf_blocks);
  memset(bds->funcs.udf_ptrs, 0, sizeof bds->funcs.udf_ptrs);
  memset(bds->res.dll_callbacks, 0, sizeof bds->res.dll_callbacks);
  bds->res.dll_callback_count = bds->res.dll_callback_running = 0;
}

void FindOptionalEntries(BDS *bds) {
  // The record was cleared earlier in the request, so an entry that is not looked up or not found
  // stays null, and callers can test the pointer before using it.
  if (g_platform.win9x) {
    HMODULE k = GetModuleHandleA("KERNEL32.DLL");
    FARPROC snap = Entry(k, "CreateToolhelp32Snapshot"), pf = Entry(k, "Process32First"),
            pn = Entry(k, "Process32Next"), mf = Entry(k, "Module32First"), mn = Entry(k, "Module32Next");
    bds->api.toolhelp_snapshot = snap;
    bds->api.toolhelp_process_first = pf;
    bds->api.toolhelp_process_next = pn;
    bds->api.toolhelp_module_first = mf;
    bds->api.toolhelp_module_next = mn;
    // The module is recorded only when all five functions were found, so this one field tells
    // whether the whole set can be used.
    if (snap && pf && pn && mf && mn) bds->api.toolhelp_module = k;
  }
  if (g_platform.win98_or_me || g_platform.win2000_up)
    bds->api.block_input = Entry(GetModuleHandleA("USER32.DLL"), "BlockInput");
  if (g_platform.win2000_up) {
    HMODULE adv = GetModuleHandleA("ADVAPI32.DLL");
    if (!adv) adv = LoadLibraryA("ADVAPI32.DLL");
    HMODULE k = GetModuleHandleA("KERNEL32.DLL");
    bds->api.reg_delete_key_ex_w = Entry(adv, "RegDeleteKeyExW");
    bds->api.cancel_waitable_timer = Entry(k, "CancelWaitableTimer");
    bds->api.create_waitable_timer_w = Entry(k, "CreateWaitableTimerW");
    bds->api.set_waitable_timer = Entry(k, "SetWaitableTimer");
  }
}

uint32_t CheckInterface(uintptr_t a) {
  // The version is the second lowest byte of a: 0x1234 carries version 0x12. The answer on a match
  // is the number of bytes InitInstance clears, so the host's record must be at least that large.
  if (((a >> 8) & 0xFF) == kInterfaceVersion) return kBdsSize;
  MessageBoxA(GetFocus(), "Version Interface Incompatible", "DLL mismatch", MB_OK | MB_SETFOREGROUND);
  return 0;
}

uint32_t InitInstance(HGLOBAL handle, HMODULE host_module, const char *product) {
  BdsLock lock(handle);
  BDS *bds = lock.bds;
  if (!bds) return 0;
  // Every word that request 1 does not set otherwise starts at 0 or empty.
  memset(bds, 0, kBdsSize);
  // Detection comes before the first test of g_platform in this request. The flag is set only near
  // the end, so a request that fails on the way detects again next time.
  if (!g_first_init_done) DetectPlatform();
  CopyText(bds->host.host_product, sizeof bds->host.host_product, product);
  SetInstanceDefaults(bds, host_module);
  SeedRandom();
  SetDllServicesEntry(reinterpret_cast<void *>(&DLLServices));
  if (!g_scramble_ready) {
    InitScriptScrambleTable();
    g_scramble_ready = true;
  }
  bds->host.module_instance = ModuleInstance();
  if (g_platform.nt) {
    LookupPerfCounterIndex("Process", bds->lib.system_perf_process, sizeof bds->lib.system_perf_process);
    LookupPerfCounterIndex("ID Process", bds->lib.system_perf_id_process, sizeof bds->lib.system_perf_id_process);
  }
  ResetTables(bds);
  // An information context is enough to read the font's metrics. The old font is selected back
  // before the context is deleted. If no context can be made, the metrics stay zero and the
  // request goes on.
  if (HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr)) {
    HGDIOBJ old = SelectObject(ic, GetStockObject(SYSTEM_FIXED_FONT));
    GetTextMetricsA(ic, &bds->ui.system_font_metrics);
    SelectObject(ic, old);
    DeleteDC(ic);
  }
  Sleep(0);
  PumpMessages(bds);
  // These steps serve the whole process and are done once. InitGate keeps two threads from both
  // finding the flag clear. A failed class registration leaves it clear, so the next instance
  // tries the whole block again.
  if (!g_first_init_done) {
    memset(g_dlg_points, 0, sizeof g_dlg_points);
    LoadMyString(bds, nullptr, kMsgPopupMenu, g_menu_text_popup, sizeof g_menu_text_popup);
    LoadMyString(bds, nullptr, kMsgMenuItem, g_menu_text_item, sizeof g_menu_text_item);
    if (!RegisterWindowClasses()) return 0;
    RegisterExtenderServices();
    g_first_init_done = true;
  }
  PumpMessages(bds);
  FindOptionalEntries(bds);
  return kInitInstanceAnswer;
}

// Starts a run on the host's variable table. The record must have been through InitInstance. The
// capacity is kept in 16 bits, so it must not exceed 65535. A null or unlockable table, or a
// capacity of 0, answers 0 with var_count left at 0.
uint32_t BeginRun(HWND window, HGLOBAL handle, HGLOBAL table, uint32_t capacity, const char *s1,
                  const char *s2) {
  BdsLock lock(handle);
  BDS *bds = lock.bds;
  if (!bds) return 0;
  CopyText(bds->host.host_text1, sizeof bds->host.host_text1, s1);
  CopyText(bds->host.host_text2, sizeof bds->host.host_text2, s2);
  bds->vars.var_table_mem = table;
  bds->vars.var_capacity = uint16_t(capacity);
  bds->vars.var_count = 0;
  bds->host.bds_handle = handle;
  bds->settings.decimals = -1;
  bds->host.hwnd_owner = window;
  HWND parent = window ? GetParent(window) : nullptr;
  // The host window is the owner's parent when it has one, otherwise the owner itself; with no
  // owner both are null.
  bds->host.hwnd_host = parent ? parent : window;
  // The run takes the present serial and leaves the next one for its successor: from 5, this run
  // gets 5 and the counter becomes 6. Serial and tick are stored both here and in segment 0 below,
  // and the two copies must agree.
  bds->vars.cur_serial = bds->vars.segment_serial++;
  bds->vars.cur_tick = GetTickCount();
  VarSegment &host = bds->vars.var_segments[0];
  host.number = bds->vars.cur_segment;
  host.table = table;
  host.serial = bds->vars.cur_serial;
  host.tick = bds->vars.cur_tick;
  host.capacity = uint16_t(capacity);
  host.count = 0;
  host.last_assigned = -1;

  auto *entries = table ? static_cast<VarEntry *>(GlobalLock(table)) : nullptr;
  if (!entries || capacity == 0) {
    if (entries) GlobalUnlock(table);
    return 0;
  }
  // Entry 0 is reserved: an uninitialised variable with an empty name.
  memset(&entries[0], 0, sizeof entries[0]);
  entries[0].cell.flags = VAL_UNINIT;
  entries[0].cell.integer = -1;
  // The count includes the reserved entry, which is why ReleaseVariables starts at index 1.
  bds->vars.var_count = 1;
  GlobalUnlock(table);
  bds->vars.var_table = nullptr;

  // A window that is never shown, made to learn where the system puts one of default size and
  // position; only its bottom edge is kept. It needs the class that InitInstance registered. If it
  // cannot be made, default_window_bottom is left alone and the run still starts.
  HWND probe = CreateWindowExA(0, kMediaNotifyClass, "x", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ModuleInstance(), handle);
  if (probe) {
    RECT r;
    GetWindowRect(probe, &r);
    bds->run.default_window_bottom = r.bottom;
    DestroyWindow(probe);
  }
  PumpMessages(bds);
  return 1;
}

uint32_t AttachHeap(HGLOBAL handle, uint8_t *region, uint32_t size, void *desc) {
  BdsLock lock(handle);
  BDS *bds = lock.bds;
  if (!bds) return 0;
  // Both pointers start at the region and are set before InitVHeap is called on the record. They
  // are stored even when region is null, which then answers 0.
  bds->heap.heap_base = bds->heap.heap_commit = region;
  if (!region) return 0;
  // A descriptor whose first byte is 0 is ignored, and heap_desc keeps its value.
  if (desc && *static_cast<const uint8_t *>(desc)) bds->heap.heap_desc = desc;
  InitVHeap(bds, size);
  PumpMessages(bds);
  // The drive's current directory, as the "=C:" environment entry.
  char dir[2051];
  DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  // A result of 0 means failure, and one not below the buffer size means the path did not fit. The
  // colon test passes over network paths, which have no drive letter. For C:\WORK the entry "=C:"
  // is set to C:\WORK, which the C runtime uses to resolve paths such as C:name.
  if (n > 0 && n < sizeof dir && dir[1] == ':') {
    char name[4] = {'=', dir[0], ':', 0};
    SetEnvironmentVariableA(name, dir);
  }
  return 1;
}

void ReleaseVariables(BDS *bds) {
  if (!bds->vars.var_table_mem) return;
  auto *entries = static_cast<VarEntry *>(GlobalLock(bds->vars.var_table_mem));
  if (!entries) return;
  // Only the entries in use hold values; the rest of the host's table may
  // never have been written.
  for (uint32_t i = 1; i < bds->vars.var_count && i < bds->vars.var_capacity; ++i) {
    // An array or variant owns storage outside the table entry, so it is released through its own
    // routine. The flags are tested separately.
    ValueCell &cell = entries[i].cell;
    if (cell.flags & VAL_ARRAY) FreeMyArray(bds, &cell.text, 1);
    if (cell.flags & VAL_VARIANT) ReleaseCellVariant(bds, &cell);
  }
  GlobalUnlock(bds->vars.var_table_mem);
}

void CloseFilesAndBuffers(BDS *bds) {
  CloseAllOpenFiles(bds);
  CloseAllPipes(bds);
  FreeBinaryBuffers(bds);
}

// Releases what the instance holds, in an order that matters. The handles and blocks freed
// directly here are set to null afterwards, so a repeated request does not free them twice. The
// record itself is only unlocked; its memory stays with the host.
uint32_t Shutdown(HGLOBAL handle, void *host_proc) {
  BdsLock lock(handle);
  BDS *bds = lock.bds;
  if (!bds) return 0;
  bds->host.host_command_proc = reinterpret_cast<HostCommandProc>(host_proc);
  NotifyExtendersUnload(bds);
  FreeExtenders(bds);
  for (uint32_t i = 0; i < bds->res.dll_load_count && i < 32; ++i) {
    if (bds->res.dll_load_table[i].module) FreeLibrary(bds->res.dll_load_table[i].module);
    bds->res.dll_load_table[i].module = nullptr;
  }
  bds->res.dll_load_count = 0;
  // Variants may hold COM objects, so they are released while COM is still up, before
  // ComTerminate.
  ReleaseVariables(bds);
  RegKeyTableFree(bds);
  // The thunks go after the DLLs are unloaded. A DLL that calls one from its unload code is
  // refused with 0 when no DllCall is passing it; with the thunks freed first, it would jump into
  // released memory.
  DllCallbackFreeAll(bds);
  CloseFilesAndBuffers(bds);
  FreeUserFunctions(bds);
  if (bds->error.err_info_mem) GlobalFree(bds->error.err_info_mem);
  bds->error.err_info_mem = nullptr;
  SetInputBlocking(bds, 1);
  ReleaseClipboardWindow(bds);
  for (int i = 0; i < 4; ++i) PumpMessages(bds);
  ComTerminate(bds);
  PumpMessages(bds);
  if (bds->res.dde_active) DdeShutdown(bds);
  if (bds->res.env_block) GlobalFree(bds->res.env_block);
  bds->res.env_block = nullptr;
  FreeVideoLibrary(bds);
  return 1;
}

}  // namespace

void FreeAllUserFunctions(BDS *bds) { FreeUserFunctions(bds); }

// The meaning of a, b, s1 and s2 depends on the request, as the casts below show. InitInstance
// clears the whole record, so it must come before BeginRun and AttachHeap, and repeating it
// without a shutdown loses the handles held there. An unknown request answers 0, as a failed one
// does.
extern "C" uint32_t DoDaDllInit(HWND window, HGLOBAL bds_handle, uintptr_t a, uint16_t request, uintptr_t b,
                                const char *s1, void *s2) {
  InitGate gate;
  switch (request) {
    case kInitCheckInterface:
      return CheckInterface(a);
    case kInitInstance:
      return InitInstance(bds_handle, reinterpret_cast<HMODULE>(b), s1);
    case kInitBeginRun:
      return BeginRun(window, bds_handle, reinterpret_cast<HGLOBAL>(a), uint32_t(b), s1,
                      static_cast<const char *>(s2));
    case kInitAttachHeap:
      return AttachHeap(bds_handle, reinterpret_cast<uint8_t *>(a), uint32_t(b), s2);
    case kInitShutdown:
      return Shutdown(bds_handle, s2);
    default:
      return 0;
  }
}
