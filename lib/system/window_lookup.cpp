// Window references: matching titles, window id texts, and the lookups by
// top-level walk (retried a second apart) and by child walk.
#include "lib/system/window_lookup.h"
#include <cstdio>
#include "engine/core/number_text.h"
#include "engine/exec/message_pump.h"

// Turns a window reference into a handle: empty text gives the host window, an id text is decoded
// and checked, and other text is copied to the pattern slot and compared with each title during a
// walk. The callbacks receive just the instance, so pattern, title and result pass through shared
// slots and found_hwnd, and a new lookup overwrites them. The wide slots defined here serve the
// whole process, so two wide lookups must not run at the same time.
WideWindowScratch g_wide_scratch;

namespace {

constexpr char kWinIdPrefix[] = "#WIN$ID#";
constexpr int kWinIdPrefixLength = 8;
constexpr DWORD kRetryPauseMs = 1000;

inline const char *Find(const char *text, const char *wanted) { return FindSubstrA(text, wanted); }
inline const wchar_t *Find(const wchar_t *text, const wchar_t *wanted) { return FindSubstrW(text, wanted); }

template <class C>
int MatchTitle(C *title, C *pattern) {
  // A tilde counts as a marker only in a pattern of two or more characters; "~" alone is a prefix
  // and matches titles that begin with it. An empty pattern matches every title.
  int n = WinTextLength(pattern);
  if (n >= 2 && pattern[0] == '~') {
    if (pattern[n - 1] != '~') return Find(title, pattern + 1) != nullptr;
    // The end form: an occurrence that ends where the title ends.
    pattern[n - 1] = 0;
    const C *wanted = pattern + 1;
    int wanted_length = n - 2, title_length = WinTextLength(title);
    bool match = false;
    // The search resumes one character after each hit, so overlapping hits count: "~aa~" on "aaa"
    // fails at 0, where 0 + 2 is not 3, and succeeds at 1.
    for (const C *at = Find(title, wanted); at; at = Find(at + 1, wanted)) {
      if (int(at - title) + wanted_length == title_length) {
        match = true;
        break;
      }
    }
    // The same pattern slot serves the next window of the walk, so the tilde must be back before
    // returning.
    pattern[n - 1] = '~';
    return match;
  }
  if (n >= 2 && pattern[n - 1] == '~') {
    pattern[n - 1] = 0;
    bool match = WinTextCompare(title, pattern) == 0;
    pattern[n - 1] = '~';
    return match;
  }
  // This test also keeps the cut below inside the title. Pattern "Note" turns "Notepad" into
  // "Note" before the comparison.
  if (WinTextLength(title) < n) return 0;
  title[n] = 0;
  return WinTextCompare(title, pattern) == 0;
}

template <class C>
BOOL EnumMatch(HWND window, LPARAM param, bool top_level) {
  BDS *bds = reinterpret_cast<BDS *>(param);
  WinSlots<C> s = SlotsOf<C>(bds);
  if (!GetTitle(window, s.title, kWinTitleMax) || !s.title[0]) return TRUE;
  // Child walks do not make this exception, so a child window with this title can be found.
  if (top_level && !WinTextCompare(s.title, WIN_LIT(C, "WinOldAp"))) return TRUE;
  if (!MatchTitle(s.title, s.pattern)) return TRUE;
  // Returning FALSE ends the walk, so the first match in enumeration order wins.
  bds->found_hwnd = window;
  return FALSE;
}

inline WNDENUMPROC TopCallback(char *) { return WinEnumFuncx; }
inline WNDENUMPROC TopCallback(wchar_t *) { return WinEnumFuncxW; }
inline WNDENUMPROC ChildCallback(char *) { return WinEnumDaChild; }
inline WNDENUMPROC ChildCallback(wchar_t *) { return WinEnumDaChildW; }

// One walk of the top-level windows; the pattern is cut at its slot's bound.
template <class C>
HWND WalkTopLevel(BDS *bds, const C *pattern) {
  WinSlots<C> s = SlotsOf<C>(bds);
  // Matching writes to the pattern, so it works on a copy and the caller's text stays constant.
  WinTextCopy(bds, s.pattern, pattern, kScratchSlot);
  // Cleared first, because a walk without a match leaves the field alone and an earlier lookup's
  // window would be returned.
  bds->found_hwnd = nullptr;
  EnumWindows(TopCallback(static_cast<C *>(nullptr)), reinterpret_cast<LPARAM>(bds));
  return bds->found_hwnd;
}

template <class C>
HWND FindWinByTitleT(BDS *bds, const C *reference, int retries) {
  if (!reference || !reference[0]) return bds->hwnd_host;
  // An id text is settled at once: if its window is gone the answer is null, with no retry and no
  // search for it as a title.
  if (IsWinIdT(bds, reference)) return WinIdT(bds, reference);
  // Retries come on top of the first walk: 2 allows three walks with two pauses between them.
  for (int round = 0; round <= retries; ++round) {
    if (HWND found = WalkTopLevel(bds, reference)) return found;
    if (round < retries) DelayWithMessages(bds, kRetryPauseMs);
    // Checked after the pause, during which messages are handled, so a cancelled run does not
    // start another walk.
    if (bds->cancel_flag) return nullptr;
  }
  return nullptr;
}

template <class C>
int IdTextForm(const C *text) {
  // Length and prefix decide; the eight digits are not checked here. "#WIN$ID#zzzzzzzz" therefore
  // counts as an id and later resolves to no window.
  if (!text || WinTextLength(text) != kWinIdLength) return 0;
  for (int i = 0; i < kWinIdPrefixLength; ++i)
    if (text[i] != C(kWinIdPrefix[i])) return 0;
  return 1;
}

template <class C>
HWND WinIdToHwndT(const C *text) {
  if (!IdTextForm(text)) return nullptr;
  char digits[kWinIdLength - kWinIdPrefixLength + 1];
  for (int i = 0; i < kWinIdLength - kWinIdPrefixLength; ++i) {
    C c = text[kWinIdPrefixLength + i];
    // Narrowing a wide character could produce a false digit: 0141 hex would become 41 hex, the
    // letter A. The question mark makes the conversion fail instead.
    digits[i] = c > 0x7F ? '?' : char(c);
  }
  digits[kWinIdLength - kWinIdPrefixLength] = 0;
  int32_t value = StrToIntRadix(digits, 16);
  // -2 is a character that is no hex digit; -1 also names no window.
  HWND window = reinterpret_cast<HWND>(uintptr_t(uint32_t(value)));
  return IsWindow(window) ? window : nullptr;
}

template <class C>
int FormatWinId(HWND window, C *out, int capacity) {
  // Sixteen characters and the terminator need a capacity of at least 17.
  if (capacity <= kWinIdLength) return 0;
  char text[kWinIdLength + 8];
  // The handle's low 32 bits are written, padded to eight digits: 1A2B4 hex becomes
  // "#WIN$ID#0001A2B4".
  snprintf(text, sizeof text, "%s%08lX", kWinIdPrefix, static_cast<unsigned long>(uintptr_t(window)));
  // The bound is inclusive so that the terminator at index 16 is copied as well.
  for (int i = 0; i <= kWinIdLength; ++i) out[i] = C(uint8_t(text[i]));
  return 1;
}

template <class C>
HWND FindChildT(BDS *bds, HWND parent, const C *pattern) {
  // A null pattern finds nothing, but an empty one finds the first descendant that has a title.
  if (!parent || !pattern) return nullptr;
  WinSlots<C> s = SlotsOf<C>(bds);
  WinTextCopy(bds, s.pattern, pattern, kScratchSlot);
  bds->found_hwnd = nullptr;
  EnumChildWindows(parent, ChildCallback(static_cast<C *>(nullptr)), reinterpret_cast<LPARAM>(bds));
  return bds->found_hwnd;
}

template <class C>
HWND OneRoundT(BDS *bds, const C *reference) {
  // The order of tests is that of FindWinByTitleT, but there is no pause, so a caller can do its
  // own waiting between rounds.
  if (!reference || !reference[0]) return bds->hwnd_host;
  if (IsWinIdT(bds, reference)) return WinIdT(bds, reference);
  return WalkTopLevel(bds, reference);
}

}  // namespace

int TitleMatches(char *title, char *pattern) { return MatchTitle(title, pattern); }
int TitleMatchesW(wchar_t *title, wchar_t *pattern) { return MatchTitle(title, pattern); }

extern "C" {
BOOL CALLBACK WinEnumFuncx(HWND window, LPARAM bds) { return EnumMatch<char>(window, bds, true); }
BOOL CALLBACK WinEnumFuncxW(HWND window, LPARAM bds) { return EnumMatch<wchar_t>(window, bds, true); }
BOOL CALLBACK WinEnumDaChild(HWND window, LPARAM bds) { return EnumMatch<char>(window, bds, false); }
BOOL CALLBACK WinEnumDaChildW(HWND window, LPARAM bds) { return EnumMatch<wchar_t>(window, bds, false); }
}

HWND FindWinByTitle(BDS *bds, const char *reference, int retries) { return FindWinByTitleT(bds, reference, retries); }
HWND FindWinByTitleW(BDS *bds, const wchar_t *reference, int retries) {
  return FindWinByTitleT(bds, reference, retries);
}
HWND FindWinByTitleDefault(BDS *bds, const char *reference) {
  return FindWinByTitle(bds, reference, LookupRetries(bds));
}
HWND FindWinByTitleDefaultW(BDS *bds, const wchar_t *reference) {
  return FindWinByTitleW(bds, reference, LookupRetries(bds));
}

int IsWinIdString(BDS *, const char *text) { return IdTextForm(text); }
int IsWinIdStringW(BDS *, const wchar_t *text) { return IdTextForm(text); }
HWND WinIdToHwnd(BDS *, const char *text) { return WinIdToHwndT(text); }
HWND WinIdToHwndW(BDS *, const wchar_t *text) { return WinIdToHwndT(text); }
int HwndToWinId(BDS *, HWND window, char *out, int capacity) { return FormatWinId(window, out, capacity); }
int HwndToWinIdW(BDS *, HWND window, wchar_t *out, int capacity) { return FormatWinId(window, out, capacity); }

HWND FindWindowOneRound(BDS *bds, const char *reference) { return OneRoundT(bds, reference); }
HWND FindWindowOneRound(BDS *bds, const wchar_t *reference) { return OneRoundT(bds, reference); }
HWND FindChildWindow(BDS *bds, HWND parent, const char *pattern) { return FindChildT(bds, parent, pattern); }
HWND FindChildWindow(BDS *bds, HWND parent, const wchar_t *pattern) { return FindChildT(bds, parent, pattern); }
