// The list boxes (AskItemList, AskFileText, TextBox, TextBoxSort,
// TextSelect, ItemSelect): one entry, three templates and the dialog
// procedure in both text widths.
#include <windows.h>
#include <string>
#include <vector>
#include "engine/errors/message_ids.h"
#include "lib/files/file_io.h"
#include "ui/ask_boxes.h"
#include "ui/box_protocol.h"

// Runs a modal list box over a delimited string or the lines of a text file and hands the chosen
// entries back as one text. RunListBox checks the arguments, fills a ListCall and passes it to the
// dialog; InitList then fills the list through AddItems or AddFileLines, and ListDialog serves the
// later messages from the same record. BuildAnswer stores the result before the dialog closes, so
// RunListBox needs just the end code: IDOK, 0 for Cancel, -1 for a failure. The templates over
// char and wchar_t keep both text widths on one logic.
extern "C" INT_PTR CALLBACK AskTextDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" INT_PTR CALLBACK AskTextDlgW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace {

constexpr int kListId = 101;
constexpr int kItemMax = 2047;       // an item of a list is cut here, and the list ends with it
constexpr DWORD kAnsiChunk = 2050;   // bytes read at a time from a listed file
// Also a count of bytes: the buffer that uses it holds half as many UTF-16 units, 2050.
constexpr DWORD kWideChunk = 4100;
constexpr int kCloseBoxBit = 2;      // IntControl 49: system menu and size boxes on the list boxes
constexpr int kSelectOne = 2, kSelectExtended = 4;
// Indexed by selection minus kSelectOne, so the order must stay single, multiple, extended.
const char *const kTemplates[] = {"BOXITEM", "BOXITEMM", "BOXITEMME"};

// One call's record, alive from RunListBox until the box has closed. The source is kept as a
// pointer and not copied, so the caller's text must outlive the modal box.
template <class Char>
struct ListCall {
  BDS *bds;
  ExprCell *result;
  int from_items;
  const Char *source;
  // Room for one double-byte character and its terminator. The terminator is not written
  // explicitly: it comes from the zeroed record that NewBoxCall returns.
  Char delimiter[3];
  int sorted;
  int multi;            // 0 one selection, 1 multiple, 2 extended
  int need_selection;
  Char title[kBoxTextChars];
};

template <class Char>
const Char *EmptyText() {
  static const Char empty[1] = {0};
  return empty;
}

// LB_INSERTSTRING at index -1 appends even in a list box with the LBS_SORT style, while
// LB_ADDSTRING follows that style. The message alone therefore decides whether the source order is
// kept.
template <class Char>
void AddEntry(HWND list, const Char *text, bool sorted) {
  Win<Char>::Send(list, sorted ? LB_ADDSTRING : LB_INSERTSTRING, sorted ? 0 : WPARAM(-1),
                  reinterpret_cast<LPARAM>(text));
}

// The length of the character at p (a double-byte character counts whole).
size_t CharLength(const char *p) { return size_t(CharNextA(p) - p); }
size_t CharLength(const wchar_t *) { return 1; }

// Splits the source at each delimiter. Empty items between delimiters are kept, but nothing is
// added after a trailing one: with a tab as delimiter, "a", tab, tab, "b", tab gives "a", "" and
// "b".
template <class Char>
void AddItems(const ListCall<Char> &call, HWND list) {
  const Char *delim = call.delimiter;
  // This must not be 0, or the compare below would match without moving p and the loop would not
  // end. RunListBox ensures it by putting a tab in place of an empty delimiter.
  size_t delim_len = Win<Char>::Length(delim);
  std::vector<Char> item;
  const Char *p = call.source ? call.source : EmptyText<Char>();
  const Char *start = p;
  auto add = [&](const Char *from, size_t n) {
    item.assign(from, from + n);
    item.push_back(0);
    AddEntry(list, item.data(), call.sorted != 0);
  };
  while (*p) {
    // Tested before the delimiter, so an item that reaches 2047 characters ends the list even when
    // a delimiter comes next.
    if (size_t(p - start) >= size_t(kItemMax)) {
      add(start, kItemMax);
      return;
    }
    if (std::char_traits<Char>::compare(p, delim, delim_len) == 0) {
      add(start, size_t(p - start));
      p += delim_len;
      start = p;
      continue;
    }
    // Steps by whole characters, so the trail byte of a double-byte character is not mistaken for
    // a delimiter.
    p += CharLength(p);
  }
  // The last item has no delimiter after it and is added here. The limit is applied again because
  // a two-byte step can carry p one past it just as the text ends.
  if (p > start) add(start, size_t(p - start) > size_t(kItemMax) ? kItemMax : size_t(p - start));
}

// Lines of a file into the list: CR ignored, LF ends a line, a line cut to
// the work block's room.
template <class Char>
struct LineCollector {
  HWND list;
  bool sorted;
  Char *line;
  size_t room, length = 0;
  // Takes one character at a time, so a line may run across any number of read chunks. Characters
  // beyond the room are dropped until the next LF, and the rest of the file still follows.
  void Put(Char c) {
    if (c == '\r') return;
    if (c == '\n') {
      End();
      return;
    }
    if (length < room) line[length++] = c;
  }
  // Also runs for a line without characters, so a blank line in the file becomes an empty entry.
  void End() {
    line[length] = 0;
    AddEntry(list, line, sorted);
    length = 0;
  }
  // Adds a last line that has no LF. A file that ends in LF leaves length at 0 and gets no extra
  // empty entry.
  void Finish() {
    if (length) End();
  }
};

void ReadLines(BDS *, HANDLE file, LineCollector<char> &lines) {
  char chunk[kAnsiChunk];
  int32_t got;
  while ((got = MyReadFile(file, chunk, kAnsiChunk)) > 0)
    for (int32_t i = 0; i < got; ++i) lines.Put(chunk[i]);
}

// A UTF-16 file (its byte-order mark read already); a big-endian one has its
// units swapped.
void ReadWideLines(HANDLE file, LineCollector<wchar_t> &lines, bool big_endian) {
  wchar_t chunk[kWideChunk / 2];
  int32_t got;
  // A single remaining byte is no full unit, so a read of 1 ends the loop just as 0 or an error
  // does.
  while ((got = MyReadFile(file, chunk, kWideChunk)) > 1)
    for (int32_t i = 0; i < got / 2; ++i) {
      wchar_t c = chunk[i];
      // Swapping the bytes turns 0x4100 into 0x0041, the letter A; the cast drops the bits shifted
      // above 16.
      lines.Put(big_endian ? wchar_t((c >> 8) | (c << 8)) : c);
    }
}

// Reads two bytes to look for a UTF-16 mark. If there is none, those bytes are text and become the
// start of the first chunk.
void ReadLines(BDS *bds, HANDLE file, LineCollector<wchar_t> &lines) {
  unsigned char head[2] = {0, 0};
  int32_t got = MyReadFile(file, head, 2);
  if (got == 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
    ReadWideLines(file, lines, head[0] == 0xFE);
    return;
  }
  // ANSI text in the script's code page, chunk by chunk; a lead byte that
  // ends a chunk waits for its trail byte in the next one.
  UINT cp = bds->settings.code_page;
  char chunk[kAnsiChunk + 1];
  wchar_t wide[kAnsiChunk + 1];
  int32_t kept = got > 0 ? got : 0;
  memcpy(chunk, head, size_t(kept));
  for (;;) {
    // Kept bytes sit at the front of the buffer, so the read asks for that much less and the total
    // stays within kAnsiChunk.
    int32_t more = MyReadFile(file, chunk + kept, kAnsiChunk - DWORD(kept));
    int32_t total = kept + (more > 0 ? more : 0);
    if (total == 0) break;
    int32_t usable = total;
    if (more > 0) {
      // Find whether the last byte is a lead byte whose trail has not come yet.
      int32_t i = 0;
      // The walk has to start at the front, since a byte's role depends on the ones before it. If
      // byte 2050 of a full chunk is a lead byte, i stops at 2049; 2049 bytes are converted and 1
      // is kept for the next round.
      while (i < total) {
        int32_t step = IsDBCSLeadByteEx(cp, BYTE(chunk[i])) ? 2 : 1;
        if (i + step > total) break;
        i += step;
      }
      usable = i;
    }
    int n = MultiByteToWideChar(cp, 0, chunk, usable, wide, kAnsiChunk + 1);
    for (int i = 0; i < n; ++i) lines.Put(wide[i]);
    kept = total - usable;
    memmove(chunk, chunk + usable, size_t(kept));
    // At the end of the file usable was left equal to total, so a lead byte still waiting has been
    // converted with the rest and nothing is lost by stopping.
    if (more <= 0) break;
  }
}

// Sharing is for reading only, so the open also fails while another handle has the file open for
// writing.
HANDLE OpenShared(const char *name) {
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
HANDLE OpenShared(const wchar_t *name) {
  return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// false when the line block could not be had (1588 stored).
template <class Char>
bool AddFileLines(const ListCall<Char> &call, HWND list) {
  HANDLE file = OpenShared(call.source ? call.source : EmptyText<Char>());
  // A file that cannot be opened does not fail the call: the box appears with the message and an
  // empty entry in place of the lines.
  if (file == INVALID_HANDLE_VALUE) {
    static const Char kMissing[] = {'E', 'r', 'r', 'o', 'r', ' ', 'o', 'p', 'e', 'n', 'i', 'n', 'g', '/', 'f',
                                    'i', 'n', 'd', 'i', 'n', 'g', ' ', 'f', 'i', 'l', 'e', ':', 0};
    static const Char kEmpty[] = {0};
    AddEntry(list, kMissing, call.sorted != 0);
    AddEntry(list, kEmpty, call.sorted != 0);
    return true;
  }
  // A buffer size set by the script goes before the one computed from the file. It sets the
  // longest line, not how much is read at a time.
  int32_t size = call.bds->settings.read_buffer_size > 0 ? call.bds->settings.read_buffer_size
                                                         : ReadBufferSize(call.bds, file);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size + 1) * sizeof(Char));
  Char *line = block ? static_cast<Char *>(GlobalLock(block)) : nullptr;
  if (!line) {
    if (block) GlobalFree(block);
    CloseHandle(file);
    call.bds->error.err = kMsgUnableAllocateLockMemory;
    return false;
  }
  // The block has size + 1 characters and a line may use size - 3 of them, so the terminator
  // written by End fits. With a size of 1000, lines are cut at 997 characters.
  LineCollector<Char> lines{list, call.sorted != 0, line, size_t(size > 3 ? size - 3 : 0)};
  ReadLines(call.bds, file, lines);
  lines.Finish();
  GlobalUnlock(block);
  GlobalFree(block);
  CloseHandle(file);
  return true;
}

// The returned text always ends in a zero character, even when the entry is empty or its length
// cannot be read. Callers strip it before they join texts.
template <class Char>
std::vector<Char> EntryText(HWND list, int index) {
  LRESULT n = Win<Char>::Send(list, LB_GETTEXTLEN, WPARAM(index), 0);
  std::vector<Char> text(size_t(n > 0 ? n : 0) + 1, Char(0));
  if (n > 0) Win<Char>::Send(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  return text;
}

// The chosen entries into the result; the dialog's end code (IDOK, or -1
// with the error stored).
template <class Char>
INT_PTR BuildAnswer(ListCall<Char> &call, HWND list) {
  std::vector<Char> answer;
  if (call.multi == 0) {
    LRESULT index = Win<Char>::Send(list, LB_GETCURSEL, 0, 0);
    // With nothing selected the answer stays empty, and the box still ends with IDOK.
    if (index != LB_ERR) answer = EntryText<Char>(list, int(index)), answer.pop_back();
  } else {
    LRESULT count = Win<Char>::Send(list, LB_GETSELCOUNT, 0, 0);
    // One slot more than needed keeps the vector from being empty when nothing is selected.
    std::vector<int> chosen(size_t(count > 0 ? count : 0) + 1);
    LRESULT got = count > 0 ? Win<Char>::Send(list, LB_GETSELITEMS, WPARAM(count),
                                              reinterpret_cast<LPARAM>(chosen.data()))
                            : 0;
    if (count < 0 || got != count) {
      call.bds->error.err = kMsgAskMultipleErrorRetrievingSelectedItems;
      return -1;
    }
    size_t delim_len = Win<Char>::Length(call.delimiter);
    for (LRESULT i = 0; i < count; ++i) {
      // The delimiter that split the items also joins the answer, and goes between entries only,
      // not after the last.
      if (i) answer.insert(answer.end(), call.delimiter, call.delimiter + delim_len);
      std::vector<Char> entry = EntryText<Char>(list, chosen[size_t(i)]);
      answer.insert(answer.end(), entry.begin(), entry.end() - 1);
    }
  }
  answer.push_back(0);
  if (!SetBoxAnswer(call.bds, call.result, answer.data(), answer.size() - 1)) return -1;
  return IDOK;
}

// The two kinds of list need different messages: LB_GETSELCOUNT returns LB_ERR on a
// single-selection list box.
template <class Char>
bool HasSelection(const ListCall<Char> &call, HWND list) {
  if (call.multi == 0) return Win<Char>::Send(list, LB_GETCURSEL, 0, 0) != LB_ERR;
  LRESULT count = Win<Char>::Send(list, LB_GETSELCOUNT, 0, 0);
  return count != 0 && count != LB_ERR;
}

void SetListFonts(BDS *bds, HWND dialog, bool wide) {
  // ANSI: 0 the template's font, 2 the GUI font, else the fixed font on the
  // list; wide: 1 the fixed font on the list, else the GUI font.
  static const int kListAndButtons[] = {kListId, IDOK, IDCANCEL, 0};
  int font = bds->lib.list_font;
  if (!wide && font == 0) return;
  if (wide ? font == 1 : font != 2)
    SendDlgItemMessageA(dialog, kListId, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)),
                        FALSE);
  else
    SetGuiFont(dialog, kListAndButtons);
}

// Bit 2 of IntControl 49: the box gains its system menu and size boxes, and
// the host program's small icon "MYICON" when it has one.
void AddCloseBox(BDS *bds, HWND dialog, bool wide) {
  if (!(bds->settings.dialog_setting_49a & kCloseBoxBit)) return;
  LONG style = GetWindowLongA(dialog, GWL_STYLE) | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  SetWindowLongA(dialog, GWL_STYLE, style);
  // Windows caches the frame, so the new style bits take effect only after a SetWindowPos with
  // SWP_FRAMECHANGED.
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  HMODULE host = bds->host.host_module ? bds->host.host_module : GetModuleHandleA(nullptr);
  if (HANDLE icon = LoadImageA(host, "MYICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                               GetSystemMetrics(SM_CYSMICON), 0))
    (wide ? SendMessageW : SendMessageA)(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// The record is attached first because later messages find it through the dialog. Placement comes
// after StartBoxInit, whose centring would otherwise move the box away from the requested
// position.
template <class Char>
INT_PTR InitList(HWND dialog, ListCall<Char> *call) {
  BDS *bds = call->bds;
  AttachBoxState(dialog, call, bds);
  StartBoxInit(bds, dialog, call->title);
  ApplyBoxPlacement(bds, dialog);
  SetListFonts(bds, dialog, Win<Char>::wide);
  FinishBoxInit(bds, dialog, Win<Char>::wide);
  AddCloseBox(bds, dialog, Win<Char>::wide);
  HWND list = GetDlgItem(dialog, kListId);
  if (call->from_items) AddItems(*call, list);
  else if (!AddFileLines(*call, list)) EndDialog(dialog, -1);
  // The list starts without a selection, so OK stays disabled until LBN_SELCHANGE reports one.
  if (call->need_selection) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  return TRUE;
}

template <class Char>
INT_PTR ListDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return InitList(dialog, reinterpret_cast<ListCall<Char> *>(lparam));
  auto *call = BoxState<ListCall<Char>>(dialog);
  // Messages that arrive before WM_INITDIALOG find no record yet and are left to the default
  // handling.
  if (!call) return FALSE;
  HWND list = GetDlgItem(dialog, kListId);
  switch (message) {
    case WM_COMMAND: {
      int id = LOWORD(wparam), code = HIWORD(wparam);
      if (id == IDOK || (id == kListId && code == LBN_DBLCLK)) {
        EndDialog(dialog, BuildAnswer(*call, list));
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == kListId && code == LBN_SELCHANGE && call->need_selection)
        EnableWindow(GetDlgItem(dialog, IDOK), HasSelection(*call, list));
      return FALSE;
    }
    case WM_SIZE:
      if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) {
        int width = LOWORD(lparam), height = HIWORD(lparam);
        // The list keeps its top left corner and follows the client area: at 400 by 300 it becomes
        // 382 by 230, with the buttons at 258.
        SetWindowPos(list, nullptr, 0, 0, width - 18, height - 70, SWP_NOMOVE | SWP_NOZORDER);
        PlaceButtonPair(dialog, width, height - 42);
      }
      return FALSE;
  }
  return FALSE;
}

template <class Char>
int RunListBox(BDS *bds, ExprCell *result, int from_items, const Char *title, const Char *source,
               const Char *delimiter, int32_t sorted, int32_t selection, int32_t need_selection, DLGPROC proc) {
  if (sorted != 0 && sorted != 1) {
    bds->error.err = kMsgAskBoxErrorSortedUnsortedValueIncorrect;
    return 0;
  }
  if (selection < kSelectOne || selection > kSelectExtended) {
    bds->error.err = kMsgAskBoxErrorSingleMultipleValueIncorrect;
    return 0;
  }
  const Char *d = delimiter ? delimiter : EmptyText<Char>();
  size_t delim_len = d[0] ? CharLength(d) : 0;
  // More than one character is refused. CharLength lets a double-byte character pass as one,
  // although it takes two bytes.
  if (d[0] && d[delim_len]) {
    bds->error.err = kMsgInvalidDelimiterMustSingleCharacter;
    return 0;
  }
  auto *call = NewBoxCall<ListCall<Char>>(bds);
  if (!call) return 0;
  call->bds = bds;
  call->result = result;
  call->from_items = from_items;
  call->source = source;
  call->sorted = sorted;
  // Maps 2, 3 and 4 to 0, 1 and 2; a selection of 4 gives multi 2 and the template "BOXITEMME".
  call->multi = selection - kSelectOne;
  call->need_selection = need_selection ? 1 : 0;
  if (delim_len) for (size_t i = 0; i < delim_len; ++i) call->delimiter[i] = d[i];
  else call->delimiter[0] = '\t';
  Win<Char>::Copy(call->title, title, kBoxTextChars);
  int saved = BeginAskBox(bds);
  INT_PTR answer = Win<Char>::Box(kTemplates[selection - kSelectOne], bds->host.hwnd_owner, proc, call);
  delete call;
  SettleAfterBox(bds);
  if (answer == 0) {
    // The input block stays lifted after Cancel.
    bds->error.err = kMsgUserRequestedCancel;
    return 0;
  }
  // Reached after IDOK and after a failure with -1, so both put the earlier input block back.
  RestoreInput(bds, saved);
  return answer == IDOK ? 1 : 0;
}

}  // namespace

extern "C" INT_PTR CALLBACK AskTextDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return ListDialog<char>(dialog, message, wparam, lparam);
}

extern "C" INT_PTR CALLBACK AskTextDlgW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return ListDialog<wchar_t>(dialog, message, wparam, lparam);
}

int AskListBox(BDS *bds, ExprCell *result, int from_items, const char *title, const char *source,
               const char *delimiter, int32_t sorted, int32_t selection, int32_t need_selection) {
  return RunListBox(bds, result, from_items, title, source, delimiter, sorted, selection, need_selection,
                    AskTextDlg);
}

int AskListBoxW(BDS *bds, ExprCell *result, int from_items, const wchar_t *title, const wchar_t *source,
                const wchar_t *delimiter, int32_t sorted, int32_t selection, int32_t need_selection) {
  return RunListBox(bds, result, from_items, title, source, delimiter, sorted, selection, need_selection,
                    AskTextDlgW);
}
