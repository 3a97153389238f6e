// Window references and their lookup: the host window (empty text), a window
// id text ("#WIN$ID#" and eight hex digits) or a title pattern (prefix;
// "~x" anywhere, "~x~" at the end, "x~" the whole title); the retrying
// top-level lookup, the single-round and child lookups, the exported
// enumeration callbacks that carry a match, and the ANSI/wide text helpers
// the window functions are written with once for both widths.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"
#include "engine/lex/tokenizer.h"
#include "lib/values/dbcs.h"

constexpr int kWinIdLength = 16;        // "#WIN$ID#" and eight hex digits
constexpr int kWinTitleMax = kScratchSlot;  // a title slot: 2049 characters and the terminator

// The wide twin of the instance's window scratch, shared by every instance
// of the process (the host drives one instance per thread at a time).
struct WideWindowScratch {
  wchar_t pattern[kScratchSlot];
  wchar_t title[kScratchSlot];
  wchar_t item[kScratchSlot];
};
extern WideWindowScratch g_wide_scratch;

HWND FindWinByTitle(BDS *bds, const char *reference, int retries);
HWND FindWinByTitleW(BDS *bds, const wchar_t *reference, int retries);
// With the run's retry setting (IntControl 46).
HWND FindWinByTitleDefault(BDS *bds, const char *reference);
HWND FindWinByTitleDefaultW(BDS *bds, const wchar_t *reference);

int IsWinIdString(BDS *bds, const char *text);
int IsWinIdStringW(BDS *bds, const wchar_t *text);
// The live window a window id text names, else null.
HWND WinIdToHwnd(BDS *bds, const char *text);
HWND WinIdToHwndW(BDS *bds, const wchar_t *text);
// 1 and the id text; 0 and the buffer untouched when capacity <= 16.
int HwndToWinId(BDS *bds, HWND window, char *out, int capacity);
int HwndToWinIdW(BDS *bds, HWND window, wchar_t *out, int capacity);

// 1 when the title matches the pattern. Both are modifiable: the pattern's
// trailing "~" is cut for the test and put back, and a prefix test cuts the
// title to the pattern's length.
int TitleMatches(char *title, char *pattern);
int TitleMatchesW(wchar_t *title, wchar_t *pattern);

// The enumeration callbacks: the pattern in the instance's scratch (wide:
// g_wide_scratch), the instance as the parameter; a match goes to
// found_hwnd and stops the walk.
extern "C" {
BOOL CALLBACK WinEnumFuncx(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumFuncxW(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumDaChild(HWND window, LPARAM bds);
BOOL CALLBACK WinEnumDaChildW(HWND window, LPARAM bds);
}

// The program behind a window: the host's own path for the host window,
// else the name of the window's process; its length, 0 on failure (recorded
// as the last error, no error word).
int GetWindowExeName(BDS *bds, HWND window, char *out, int capacity);

// The name of the process `pid` in a performance data block of the process
// object: 1 and the instance name, 0 when no instance has that id, -1 when
// the block holds no usable object or no counter `pid_counter`. Every length
// and count of the block is checked against the block before it is used.
int FindPerfProcessName(const uint8_t *block, uint32_t size, uint32_t pid_counter, DWORD pid, char *out,
                        int capacity);
// Visits each process instance of such a block (its id and its name as the
// block holds it, wide, at most MAX_PATH characters) until the visitor
// answers true: 1 stopped, 0 every instance seen (or the walk ended at a
// damaged instance), -1 no usable object or counter.
typedef bool (*PerfProcessVisitor)(void *context, DWORD pid, const wchar_t *name);
// Such a name in ANSI (the system code page); "" when it does not fit.
void PerfNameToAnsi(const wchar_t *name, char (&out)[MAX_PATH + 1]);
int WalkPerfProcesses(const uint8_t *block, uint32_t size, uint32_t pid_counter, PerfProcessVisitor visit,
                      void *context);
// The performance data of the process object, read whole into a process
// heap block that grows as the query asks (HeapFree it); null on failure
// (recorded).
uint8_t *QueryProcessObject(BDS *bds, DWORD *size);

// ---- the text helpers of both widths (for the window library's own code)

inline int WinTextLength(const char *t) { return lstrlenA(t); }
inline int WinTextLength(const wchar_t *t) { return lstrlenW(t); }
inline int WinTextCompare(const char *a, const char *b) { return lstrcmpA(a, b); }
inline int WinTextCompare(const wchar_t *a, const wchar_t *b) { return lstrcmpW(a, b); }
inline void WinTextCopy(BDS *bds, char *to, const char *from, int size) { xstrncpy(bds, to, from, size); }
inline void WinTextCopy(BDS *bds, wchar_t *to, const wchar_t *from, int size) { xstrncpyW(bds, to, from, size); }
inline void WinTextAppend(BDS *bds, char *to, const char *from, int size) { xstrncat(bds, to, from, size); }
inline void WinTextAppend(BDS *bds, wchar_t *to, const wchar_t *from, int size) { xstrncatW(bds, to, from, size); }
inline int GetTitle(HWND w, char *out, int size) { return GetWindowTextA(w, out, size); }
inline int GetTitle(HWND w, wchar_t *out, int size) { return GetWindowTextW(w, out, size); }
inline BOOL SetTitle(HWND w, const char *text) { return SetWindowTextA(w, text); }
inline BOOL SetTitle(HWND w, const wchar_t *text) { return SetWindowTextW(w, text); }
inline int TitleMatchesT(char *title, char *pattern) { return TitleMatches(title, pattern); }
inline int TitleMatchesT(wchar_t *title, wchar_t *pattern) { return TitleMatchesW(title, pattern); }
inline int IsWinIdT(BDS *bds, const char *t) { return IsWinIdString(bds, t); }
inline int IsWinIdT(BDS *bds, const wchar_t *t) { return IsWinIdStringW(bds, t); }
inline HWND WinIdT(BDS *bds, const char *t) { return WinIdToHwnd(bds, t); }
inline HWND WinIdT(BDS *bds, const wchar_t *t) { return WinIdToHwndW(bds, t); }
inline int HwndToWinIdT(BDS *bds, HWND w, char *out, int size) { return HwndToWinId(bds, w, out, size); }
inline int HwndToWinIdT(BDS *bds, HWND w, wchar_t *out, int size) { return HwndToWinIdW(bds, w, out, size); }
inline HWND FindWinT(BDS *bds, const char *ref, int retries) { return FindWinByTitle(bds, ref, retries); }
inline HWND FindWinT(BDS *bds, const wchar_t *ref, int retries) { return FindWinByTitleW(bds, ref, retries); }

// A literal in the width of C: Lit<C>("x", L"x").
template <class C>
const C *Lit(const char *ansi, const wchar_t *wide);
template <>
inline const char *Lit<char>(const char *ansi, const wchar_t *) { return ansi; }
template <>
inline const wchar_t *Lit<wchar_t>(const char *, const wchar_t *wide) { return wide; }
#define WIN_LIT(C, text) Lit<C>(text, L"" text)

// The window scratch of the width: the instance's (ANSI) or the process's (wide).
template <class C>
struct WinSlots {
  C *pattern, *title, *item;
};
inline WinSlots<char> Slots(BDS *bds, char *) {
  return {bds->lib.win_scratch.pattern, bds->lib.win_scratch.title, bds->lib.win_scratch.item};
}
inline WinSlots<wchar_t> Slots(BDS *, wchar_t *) {
  return {g_wide_scratch.pattern, g_wide_scratch.title, g_wide_scratch.item};
}
template <class C>
WinSlots<C> SlotsOf(BDS *bds) {
  return Slots(bds, static_cast<C *>(nullptr));
}

// The run's retry setting.
inline int LookupRetries(const BDS *bds) { return int(bds->settings.window_setting_46); }

// One round of a lookup: the host window for the empty text, the window of
// an id text, else one walk of the top-level windows.
HWND FindWindowOneRound(BDS *bds, const char *reference);
HWND FindWindowOneRound(BDS *bds, const wchar_t *reference);
// One walk of the parent's descendants for the child title pattern (an id
// text is a title here too).
HWND FindChildWindow(BDS *bds, HWND parent, const char *pattern);
HWND FindChildWindow(BDS *bds, HWND parent, const wchar_t *pattern);
