// Window lists: the titles or window ids of the top-level windows, of a
// window's descendants, of the windows that match a pattern or belong to a
// process; the foreground window's title, a window's id, the first window
// of a class; and Wallpaper. A list is built in two passes of one
// enumeration callback: the first measures, the second fills a string of
// the measured size (windows that appear between the passes are cut off).
#include "lib/system/window_functions.h"
#include "com/active_desktop.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/system/window_lookup.h"
#include "lib/values/text_result.h"

namespace {

// WinItemProcId's filter flags and the item kinds added to them.
enum : int32_t {
  // The first four flags each admit a kind of window that is otherwise left out. Their sum, 15, is
  // the highest value ItemProcId accepts from the script.
  kProcUntitled = 1,
  kProcHidden = 2,
  kProcDisabled = 4,
  kProcWinOldAp = 8,
  kProcFlagsAll = 15,
  // The item kinds lie above that limit, so adding one cannot disturb a filter bit: flags 5 with
  // type 2 is stored as 2053. With neither kind set the callback lists ids.
  kProcTitles = 1024,
  kProcPairs = 2048,
};
enum ItemKind { kItemTitle, kItemId, kItemPair };
// Extra room requested beyond the measured length; AddItem's limit of list_length + 1 stays inside
// it.
constexpr uint32_t kListSlack = 100;

// The unused pointer argument selects the width by overload, so the templates below pass a null
// pointer to C.
inline char *ListOut(BDS *bds, char *) { return bds->lib.list_out; }
inline wchar_t *ListOut(BDS *bds, wchar_t *) { return bds->lib.list_out_w; }
inline void SetListOut(BDS *bds, char *out) { bds->lib.list_out = out; }
inline void SetListOut(BDS *bds, wchar_t *out) { bds->lib.list_out_w = out; }
inline char Delim(BDS *bds, char *) { return bds->settings.winlist_delim; }
inline wchar_t Delim(BDS *bds, wchar_t *) { return bds->settings.winlist_delim_w; }

// Measures the item (first pass) or appends it (second pass).
template <class C>
void AddItem(BDS *bds, const C *item) {
  // The first pass has no string yet and just adds up lengths. In the second pass list_length must
  // stay fixed, because it bounds the append below.
  if (bds->lib.list_pass == 0) {
    bds->lib.list_length += WinTextLength(item);
    return;
  }
  WinTextAppend(bds, ListOut(bds, static_cast<C *>(nullptr)), item, bds->lib.list_length + 1);
}

// The item of a window into the item slot: its title, its id or the pair,
// each followed by its delimiter.
template <class C>
void AddWindowItem(BDS *bds, HWND window, const C *title, ItemKind kind) {
  // The item is put together in the item slot, apart from the title slot the callers pass as
  // title. With a tab as delimiter, "Notes" with handle 1A2B4 hex becomes "Notes" and a tab,
  // "#WIN$ID#0001A2B4" and a tab, or "Notes|#WIN$ID#0001A2B4|".
  WinSlots<C> s = SlotsOf<C>(bds);
  C id[kWinIdLength + 1];
  C delim[2] = {Delim(bds, static_cast<C *>(nullptr)), 0};
  s.item[0] = 0;
  if (kind != kItemId) WinTextCopy(bds, s.item, title, kScratchSlot);
  if (kind == kItemPair) WinTextAppend(bds, s.item, WIN_LIT(C, "|"), kScratchSlot);
  if (kind != kItemTitle) {
    HwndToWinIdT(bds, window, id, kWinIdLength + 1);
    WinTextAppend(bds, s.item, id, kScratchSlot);
  }
  // A pair ends with the same bar that separates its title from its id, so a pair list reads
  // title, id, title, id. BuildList has to trim a bar there instead of the delimiter.
  WinTextAppend(bds, s.item, kind == kItemPair ? WIN_LIT(C, "|") : delim, kScratchSlot);
  AddItem(bds, s.item);
}

// Reads the title into the title slot: false for an untitled window or (top
// level) "WinOldAp" unless they are taken.
template <class C>
bool ReadListTitle(BDS *bds, HWND window, bool take_untitled, bool take_winoldap) {
  WinSlots<C> s = SlotsOf<C>(bds);
  // The slot may still hold the previous window's title, so a failed read has to empty it.
  if (!GetTitle(window, s.title, kWinTitleMax)) s.title[0] = 0;
  if (!s.title[0] && !take_untitled) return false;
  return take_winoldap || WinTextCompare(s.title, WIN_LIT(C, "WinOldAp")) != 0;
}

template <class C>
BOOL EnumItem(HWND window, LPARAM param, ItemKind kind) {
  BDS *bds = reinterpret_cast<BDS *>(param);
  // The title is the sole filter here: hidden and disabled windows are listed too, and child walks
  // use the same test as top-level ones.
  if (ReadListTitle<C>(bds, window, false, false)) AddWindowItem(bds, window, SlotsOf<C>(bds).title, kind);
  return TRUE;
}

template <class C>
BOOL ItemizeExEnum(HWND window, LPARAM param) {
  BDS *bds = reinterpret_cast<BDS *>(param);
  WinSlots<C> s = SlotsOf<C>(bds);
  if (!ReadListTitle<C>(bds, window, false, false)) return TRUE;
  if (!bds->lib.itemize_hidden && !IsWindowVisible(window)) return TRUE;
  if (s.pattern[0]) {
    // A prefix test shortens the title it is given: pattern "Note" on "Notepad" leaves "Note" in
    // the item slot, while the title slot keeps "Notepad" for the list. AddWindowItem then
    // overwrites the item slot.
    WinTextCopy(bds, s.item, s.title, kScratchSlot);  // matching cuts its title copy
    if (!TitleMatchesT(s.item, s.pattern)) return TRUE;
  }
  AddWindowItem(bds, window, s.title, ItemKind(bds->lib.itemize_mode));
  // With multiple 0 the walk ends at the first match. Both passes stop by this rule, so the
  // measured length is that of one item.
  return bds->lib.itemize_multiple ? TRUE : FALSE;
}

template <class C>
BOOL FromProcIdEnum(HWND window, LPARAM param) {
  BDS *bds = reinterpret_cast<BDS *>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // The process is tested first, so titles are read just for windows of the wanted process.
  if (pid != bds->lib.procid_target) return TRUE;
  int32_t flags = bds->lib.procid_flags;
  if (!ReadListTitle<C>(bds, window, flags & kProcUntitled, flags & kProcWinOldAp)) return TRUE;
  // The two state flags work independently: a window that is both hidden and disabled needs flags
  // 2 and 4 together, that is 6.
  if (!(flags & kProcHidden) && !IsWindowVisible(window)) return TRUE;
  if (!(flags & kProcDisabled) && !IsWindowEnabled(window)) return TRUE;
  ItemKind kind = (flags & kProcTitles) ? kItemTitle : (flags & kProcPairs) ? kItemPair : kItemId;
  AddWindowItem(bds, window, SlotsOf<C>(bds).title, kind);
  return TRUE;
}

// The two passes of `walk` into a new result string; the list's last
// delimiter goes.
template <class C, class Walk>
int BuildList(BDS *bds, ExprCell *result, bool pairs, Walk walk) {
  // The delimiter is set back to a tab in both widths before the first walk, since AddWindowItem
  // and the trimming below read it from the settings.
  bds->settings.winlist_delim = '\t';
  bds->settings.winlist_delim_w = L'\t';
  bds->lib.list_length = 0;
  bds->lib.list_pass = 0;
  walk();
  // The extra one counts the terminator. Items measuring 20 characters make list_length 21, and
  // the string is requested with 121.
  bds->lib.list_length += 1;
  C *out = NewResultText<C>(bds, result, uint64_t(bds->lib.list_length) + kListSlack);
  if (!out) return 0;
  // The second walk appends, so the string must start out empty and be registered as the output
  // before list_pass changes to 1.
  out[0] = 0;
  SetListOut(bds, out);
  bds->lib.list_pass = 1;
  walk();
  int n = WinTextLength(out);
  C last = pairs ? C('|') : Delim(bds, static_cast<C *>(nullptr));
  // The test of n keeps an empty list from reading before the string. A list cut off in the middle
  // of an item does not end in the delimiter and stays as it is.
  if (n && out[n - 1] == last) out[n - 1] = 0;
  return 1;
}

inline WNDENUMPROC ItemCallback(char *, bool pairs) { return pairs ? WinEnumItemAndId : WinEnumItem; }
inline WNDENUMPROC ItemCallback(wchar_t *, bool pairs) { return pairs ? WinEnumItemAndIdW : WinEnumItemW; }
inline WNDENUMPROC ProcCallback(char *) { return WinEnumFromProcId; }
inline WNDENUMPROC ProcCallback(wchar_t *) { return WinEnumFromProcIdW; }
BOOL CALLBACK ItemizeExA(HWND w, LPARAM p) { return ItemizeExEnum<char>(w, p); }
BOOL CALLBACK ItemizeExW(HWND w, LPARAM p) { return ItemizeExEnum<wchar_t>(w, p); }
inline WNDENUMPROC ItemizeExCallback(char *) { return ItemizeExA; }
inline WNDENUMPROC ItemizeExCallback(wchar_t *) { return ItemizeExW; }

template <class C>
int Itemize(BDS *bds, ExprCell *result, int child, const C *parent, int pairs) {
  HWND outer = nullptr;
  if (child) {
    // The parent is looked up once, before either pass, so both walk the same window. The lookup
    // can pause between retries, and an empty name gives the host window.
    outer = FindWinT(bds, parent, LookupRetries(bds));
    if (!outer) {
      bds->error.err = kMsgWinItemChildParentWindowCannotFound;
      return 0;
    }
  }
  WNDENUMPROC callback = ItemCallback(static_cast<C *>(nullptr), pairs != 0);
  auto param = reinterpret_cast<LPARAM>(bds);
  return BuildList<C>(bds, result, pairs != 0, [&] {
    // A null outer means the top-level list was asked for, as a parent that was not found has
    // already returned. EnumChildWindows also visits the children of children.
    if (outer)
      EnumChildWindows(outer, callback, param);
    else
      EnumWindows(callback, param);
  });
}

template <class C>
int ItemizeEx(BDS *bds, ExprCell *result, const C *pattern, int32_t multiple, int32_t hidden, int32_t type) {
  if (multiple != 0 && multiple != 1) return bds->error.err = kMsgWinItemizeExInvalidMultipleFlag, 0;
  if (hidden != 0 && hidden != 1) return bds->error.err = kMsgWinItemizeExInvalidHiddenFlag, 0;
  // The callback receives nothing but the instance, so the filters travel in its fields and must
  // be set before BuildList starts the first walk.
  bds->lib.itemize_multiple = multiple;
  bds->lib.itemize_hidden = hidden;
  // Type is not range-checked here, unlike in ItemProcId: a value other than 1 or 2 lists titles.
  bds->lib.itemize_mode = type == 1 ? kItemId : type == 2 ? kItemPair : kItemTitle;
  // A null pattern becomes the empty one, for which the callback skips matching and takes every
  // window that passes the other filters. The copy is needed because matching writes to the
  // pattern.
  WinTextCopy(bds, SlotsOf<C>(bds).pattern, pattern ? pattern : WIN_LIT(C, ""), kScratchSlot);
  WNDENUMPROC callback = ItemizeExCallback(static_cast<C *>(nullptr));
  return BuildList<C>(bds, result, bds->lib.itemize_mode == kItemPair,
                      [&] { EnumWindows(callback, reinterpret_cast<LPARAM>(bds)); });
}

template <class C>
int ItemProcId(BDS *bds, ExprCell *result, int32_t pid, int32_t flags, int32_t type) {
  if (pid == 0 || pid == 1) return bds->error.err = kMsgWinItemProcIdInvalidProcessID, 0;
  if (flags < 0 || flags > kProcFlagsAll) return bds->error.err = kMsgWinItemProcIdInvalidFlags, 0;
  if (type < 0 || type > 2) return bds->error.err = kMsgWinItemProcIdInvalidReturnType, 0;
  bds->lib.procid_target = DWORD(pid);
  // Type 0 adds nothing and so yields ids: flags 3 gives 3 for ids, 1027 for titles and 2051 for
  // pairs.
  bds->lib.procid_flags = flags + (type == 1 ? kProcTitles : type == 2 ? kProcPairs : 0);
  WNDENUMPROC callback = ProcCallback(static_cast<C *>(nullptr));
  return BuildList<C>(bds, result, type == 2, [&] { EnumWindows(callback, reinterpret_cast<LPARAM>(bds)); });
}

template <class C>
int TitleResult(BDS *bds, ExprCell *result, HWND window) {
  C title[kWinTitleMax];
  // A null handle, or a window that has gone since it was found, gives length 0 and so an empty
  // result instead of an error. The buffer is not filled in that case, so the length must go with
  // it.
  int length = window && IsWindow(window) ? GetTitle(window, title, kWinTitleMax) : 0;
  return SetResultText(bds, result, title, uint64_t(length > 0 ? length : 0));
}

template <class C>
int IdGet(BDS *bds, ExprCell *result, const C *reference) {
  HWND window = FindWinT(bds, reference, LookupRetries(bds));
  if (!window) return bds->error.err = kMsgWinIdGetWindowNotFound, 0;
  // The id is plain ASCII, so the wide function builds it in a narrow buffer too. The extra
  // element holds the terminator, without which HwndToWinId would refuse the buffer.
  char id[kWinIdLength + 1];
  HwndToWinId(bds, window, id, sizeof id);
  return SetTextResult(bds, result, id, kWinIdLength);
}

}  // namespace

extern "C" {
BOOL CALLBACK WinEnumItem(HWND w, LPARAM bds) { return EnumItem<char>(w, bds, kItemTitle); }
BOOL CALLBACK WinEnumItemW(HWND w, LPARAM bds) { return EnumItem<wchar_t>(w, bds, kItemTitle); }
BOOL CALLBACK WinEnumItemAndId(HWND w, LPARAM bds) { return EnumItem<char>(w, bds, kItemPair); }
BOOL CALLBACK WinEnumItemAndIdW(HWND w, LPARAM bds) { return EnumItem<wchar_t>(w, bds, kItemPair); }
BOOL CALLBACK WinEnumFromProcId(HWND w, LPARAM bds) { return FromProcIdEnum<char>(w, bds); }
BOOL CALLBACK WinEnumFromProcIdW(HWND w, LPARAM bds) { return FromProcIdEnum<wchar_t>(w, bds); }
BOOL CALLBACK WinEnumXXXIcon(HWND w, LPARAM) {
  // Only minimised windows are marked for repainting; Wallpaper uses this walk after it removes
  // the picture.
  if (IsIconic(w)) InvalidateRect(w, nullptr, TRUE);
  return TRUE;
}
}

int FnWinItemize(BDS *bds, ExprCell *r, int child, const char *p, int pairs) { return Itemize(bds, r, child, p, pairs); }
int FnWinItemizeW(BDS *bds, ExprCell *r, int child, const wchar_t *p, int pairs) {
  return Itemize(bds, r, child, p, pairs);
}
int FnWinItemizeEx(BDS *bds, ExprCell *r, const char *p, int32_t m, int32_t h, int32_t t) {
  return ItemizeEx(bds, r, p, m, h, t);
}
int FnWinItemizeExW(BDS *bds, ExprCell *r, const wchar_t *p, int32_t m, int32_t h, int32_t t) {
  return ItemizeEx(bds, r, p, m, h, t);
}
int FnWinItemProcId(BDS *bds, ExprCell *r, int32_t pid, int32_t f, int32_t t) {
  return ItemProcId<char>(bds, r, pid, f, t);
}
int FnWinItemProcIdW(BDS *bds, ExprCell *r, int32_t pid, int32_t f, int32_t t) {
  return ItemProcId<wchar_t>(bds, r, pid, f, t);
}
// There may be no foreground window at that moment; the null handle then gives an empty title.
int FnWinGetActive(BDS *bds, ExprCell *r) { return TitleResult<char>(bds, r, GetForegroundWindow()); }
int FnWinGetActiveW(BDS *bds, ExprCell *r) { return TitleResult<wchar_t>(bds, r, GetForegroundWindow()); }
int FnWinIdGet(BDS *bds, ExprCell *r, const char *w) { return IdGet(bds, r, w); }
int FnWinIdGetW(BDS *bds, ExprCell *r, const wchar_t *w) { return IdGet(bds, r, w); }
int FnFindWindow(BDS *bds, ExprCell *r, const char *c) {
  // A null class would make FindWindowA accept a window of any class, so it is replaced by an
  // empty name. The class name stays ANSI in the wide twin as well; only the title differs.
  return TitleResult<char>(bds, r, FindWindowA(c ? c : "", nullptr));
}
int FnFindWindowW(BDS *bds, ExprCell *r, const char *c) {
  return TitleResult<wchar_t>(bds, r, FindWindowA(c ? c : "", nullptr));
}

// The shell's Active Desktop first; where it is missing or refuses, the
// desktop settings and the system parameter are written directly.
int FnWallpaper(BDS *bds, const char *file, int32_t type) {
  if (!file) file = "";
  if (SetActiveDesktopWallpaper(bds, file, type)) return 1;
  // Type 1 tiles and type 2 stretches. Other values write "0" for both settings.
  const char *tile = type == 1 ? "1" : "0";
  const char *style = type == 2 ? "2" : "0";
  if (!g_platform.new_shell) {
    // This branch stores no style, so type 2 has the same effect here as type 0.
    WriteProfileStringA("DESKTOP", "TileWallpaper", tile);
    WriteProfileStringA("DESKTOP", "WALLPAPER", file);
  } else {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      // The size of 2 covers the digit and its terminator, which REG_SZ data has to include.
      RegSetValueExA(key, "TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE *>(tile), 2);
      RegSetValueExA(key, "WallpaperStyle", 0, REG_SZ, reinterpret_cast<const BYTE *>(style), 2);
      RegCloseKey(key);
    }
  }
  // This comes after the tile and style values because the system reads them when it applies the
  // picture. The flags store the change in the user's profile and announce it to other windows.
  BOOL set = SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char *>(file),
                                   SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  if (file[0]) return set;
  // Without a picture the desktop and the minimised windows are repainted, and the result is that
  // of the walk, not of the parameter call.
  InvalidateRect(GetDesktopWindow(), nullptr, TRUE);
  return EnumWindows(WinEnumXXXIcon, 0);
}
