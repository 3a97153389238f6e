// What the three dialog engines share: Dialog() (formats 6.1 and 6.2),
// DialogBox and the older Dialog() formats. Their control ids and "none",
// the "missing" answer of a dialog variable, a control's default geometry,
// the height of a one-line control, their window classes, dialog units,
// the readers of TAB-separated lists and of blank-separated numbers.
#pragma once
#include <windows.h>
#include <cstdlib>
#include <string>

constexpr int kControlIdBase = 100;   // a control's window id is 100 + its index
constexpr int kNoIndex = -100;        // no paired control / no radio group
constexpr int kMissingNumber = -9999; // the number of a dialog variable that is not there

// The window classes the module registers for the three engines.
constexpr char kDialogBoxClass[] = "kq9wcdlg";
constexpr char kLegacyDialogClass[] = "kq0wcdl2";
constexpr wchar_t kDialogClass[] = L"kq0wcdl3";
constexpr char kDialogClassAnsi[] = "kq0wcdl3";  // the same, for its registration

// A control definition's x, y, width and height when it says "DEFAULT",
// in dialog units.
constexpr int kDefaultControlGeometry[4] = {8, 16, 44, 32};

// A one-line control of the older engines is one and a half character heights tall.
inline int OneLineHeight(int base_y) { return base_y * 3 / 2; }

// Dialog units of the system's base units, and back, rounded (Dialog()).
inline int DialogUnitsToPixelsX(int v) { return MulDiv(v, LOWORD(GetDialogBaseUnits()), 4); }
inline int DialogUnitsToPixelsY(int v) { return MulDiv(v, HIWORD(GetDialogBaseUnits()), 8); }
inline int PixelsToDialogUnitsX(int v) { return MulDiv(v, 4, LOWORD(GetDialogBaseUnits())); }
inline int PixelsToDialogUnitsY(int v) { return MulDiv(v, 8, HIWORD(GetDialogBaseUnits())); }
// The older formats truncate, with the base units they took at the start.
inline int TruncatedUnitsToPixelsX(int v, int base_x) { return v * base_x / 4; }
inline int TruncatedUnitsToPixelsY(int v, int base_y) { return v * base_y / 8; }
inline int TruncatedPixelsToUnitsX(int v, int base_x) { return v * 4 / base_x; }
inline int TruncatedPixelsToUnitsY(int v, int base_y) { return v * 8 / base_y; }

// Hands each TAB-separated piece of text to each(piece) in order, while it
// answers true. A last empty piece (an empty text, a text ending in a TAB)
// is handed on only when keep_last_empty is set.
template <class Char, class Each>
void ForEachTabPiece(const std::basic_string<Char> &text, bool keep_last_empty, Each each) {
  size_t start = 0;
  for (;;) {
    size_t tab = text.find(Char('\t'), start);
    bool last = tab == std::basic_string<Char>::npos;
    std::basic_string<Char> piece = text.substr(start, last ? std::basic_string<Char>::npos : tab - start);
    if (last && piece.empty() && !keep_last_empty) return;
    if (!each(piece) || last) return;
    start = tab + 1;
  }
}

// Hands each blank-separated integer of text (an optional '-' and digits)
// to each(value) in order, while it answers true. 1 when the text is read
// to its end or each stopped, 0 at an item that is no such integer (the
// ones before it were handed on).
template <class Each>
int ForEachListNumber(const char *text, Each each) {
  const char *p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (!*p) return 1;
    const char *start = p;
    if (*p == '-') ++p;
    if (!(*p >= '0' && *p <= '9')) return 0;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p && *p != ' ') return 0;
    if (!each(atoi(start))) return 1;
  }
}
