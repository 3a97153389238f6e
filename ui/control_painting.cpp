// The Dialog() engine's painting of buttons, pictures and drop-list items.
#include "ui/control_painting.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include "engine/core/process_state.h"
#include "engine/errors/message_ids.h"
#include "ui/picture_drawing.h"

namespace {

// The DC state a painting changes, put back when it ends.
struct TextLook {
  // The device context is borrowed from the caller, so a TextLook has to end before that context
  // is released by EndPaint or handed back to the system.
  HDC dc;
  HGDIOBJ font;
  COLORREF color;
  int mode;
  TextLook(HDC d, HGDIOBJ f, COLORREF c) : dc(d) {
    // A null font leaves the one already selected in place; the null kept here then tells the
    // destructor that there is nothing to select back.
    font = f ? SelectObject(d, f) : nullptr;
    color = SetTextColor(d, c);
    mode = SetBkMode(d, TRANSPARENT);
  }
  ~TextLook() {
    SetBkMode(dc, mode);
    SetTextColor(dc, color);
    if (font) SelectObject(dc, font);
  }
};

// The face of a button: its window rectangle at (0, 0), smaller by one on
// each side when the default frame goes round it.
struct ButtonFace {
  // Both are in the button's own coordinates. outer is what DrawFrameControl fills; inner is set
  // equal to it by FaceOf, and the painters then take the 3-D edge off it and shift it for the
  // pressed look.
  RECT outer, inner;
  bool disabled, pressed, flat, framed;
};

// Gathers what both button painters need to know before drawing. GetWindowRect answers in screen
// coordinates, so the rectangle is moved to start at (0, 0), where the painting DC starts.
ButtonFace FaceOf(HWND button, const DialogControl *c) {
  ButtonFace f{};
  f.disabled = !IsWindowEnabled(button);
  f.pressed = (c->button_state & kButtonPressed) != 0;
  f.flat = (c->style & CS_FLAT) != 0;
  GetWindowRect(button, &f.outer);
  OffsetRect(&f.outer, -f.outer.left, -f.outer.top);
  // The default frame only shows on the button of the dialog the user works in.
  f.framed = (c->button_state & kButtonDefaultLook) && !f.disabled && GetForegroundWindow() == GetParent(button);
  // Leaves a ring one pixel wide for the default frame. A button 80 by 24 gets an outer rectangle
  // from (1, 1) to (79, 23), and FrameDefault later widens it again to draw on the outermost
  // pixels.
  if (f.framed) InflateRect(&f.outer, -1, -1);
  f.inner = f.outer;
  return f;
}

// Widens outer in place to undo the shrinking in FaceOf, so it belongs at the end of a painting,
// after the face has been drawn from the smaller rectangle.
void FrameDefault(HDC dc, ButtonFace *f) {
  if (!f->framed) return;
  InflateRect(&f->outer, 1, 1);
  FrameRect(dc, &f->outer, GetSysColorBrush(COLOR_BTNTEXT));
}

// The value -1 means that the control has no colour of its own. It cannot clash with a real RGB
// colour, whose top byte is zero.
COLORREF ColorOr(COLORREF color, int system_color) {
  return color == COLORREF(-1) ? GetSysColor(system_color) : color;
}

int RectHeight(const RECT &r) { return r.bottom - r.top; }
int RectWidth(const RECT &r) { return r.right - r.left; }

// The two overloads let the CaptionExtent template pick the ANSI or the wide measuring call by its
// character type.
BOOL TextExtent(HDC dc, const char *text, int n, SIZE *size) { return GetTextExtentPoint32A(dc, text, n, size); }
BOOL TextExtent(HDC dc, const wchar_t *text, int n, SIZE *size) { return GetTextExtentPoint32W(dc, text, n, size); }

// Removes the mnemonic marks first, because they are not drawn as characters and would make the
// text too wide: "Save && E&xit" is measured as "Save & Exit". The offsets come from the
// rectangle's size plus the system edge, not from its left and top, so they are client coordinates
// for a rectangle inset from (0, 0) by just that edge. On a 0 result the four outputs are left
// untouched.
template <typename Ch>
int CaptionExtent(HDC dc, const Ch *caption, int length, const RECT *rect, int *x, int *y, int *width, int *height) {
  if (!caption || length <= 0) return 0;
  std::basic_string<Ch> clean;
  for (int i = 0; i < length; ++i) {
    if (caption[i] != Ch('&')) {
      clean += caption[i];
    } else if (i + 1 < length && caption[i + 1] == Ch('&')) {
      clean += Ch('&');
      ++i;
    }
  }
  SIZE size{};
  if (!TextExtent(dc, clean.c_str(), int(clean.size()), &size)) return 0;
  *x = (RectWidth(*rect) - size.cx) / 2 + GetSystemMetrics(SM_CXEDGE);
  *y = (RectHeight(*rect) - size.cy) / 2 + GetSystemMetrics(SM_CYEDGE);
  *width = size.cx;
  *height = size.cy;
  return 1;
}

}  // namespace

int ButtonTextExtent(HDC dc, const char *caption, int length, const RECT *rect, int *x, int *y, int *width,
                     int *height) {
  return CaptionExtent(dc, caption, length, rect, x, y, width, height);
}

int ButtonTextExtentW(HDC dc, const wchar_t *caption, int length, const RECT *rect, int *x, int *y, int *width,
                      int *height) {
  return CaptionExtent(dc, caption, length, rect, x, y, width, height);
}

// The icon reaches as far above and below the caption as half the gap over it. With a rectangle
// from (0, 0) to (100, 30) and a caption at (40, 8) of height 14, the size is 14 + 8 = 22, left is
// 40 - 22 - 1 = 17 and top is 8 / 2 = 4, which ends at 26 and fits. If it ended below the
// rectangle, it would start at the rectangle's top instead.
RECT ShieldIconPlace(const RECT &rect, int x, int y, int height) {
  int size = height + (y - rect.top);
  if (size > RectHeight(rect)) size = RectHeight(rect);
  if (size > RectWidth(rect)) size = RectWidth(rect);
  int left = x - size - 1;
  if (left < rect.left || left + size > rect.right) left = rect.left;
  int top = rect.top + (y - rect.top) / 2;
  if (top + size > rect.bottom) top = rect.top;
  return RECT{left, top, left + size, top + size};
}

int DrawShieldIcon(HDC dc, const RECT *rect, int x, int y, int height) {
  // The system's shield, loaded once for the process and kept.
  static HICON shield = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_SHIELD));
  if (!shield) return 0;
  RECT place = ShieldIconPlace(*rect, x, y, height);
  int size = RectWidth(place);
  return DrawIconEx(dc, place.left, place.top, shield, size, size, 0, nullptr, DI_NORMAL);
}

int PaintButtonContent(HWND button, DialogControl *c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(button, &ps);
  // EndPaint is called on the failing paths too, so that each BeginPaint has its partner.
  if (!dc) return EndPaint(button, &ps), 1;
  ButtonFace f = FaceOf(button, c);
  int edge_x = GetSystemMetrics(SM_CXEDGE), edge_y = GetSystemMetrics(SM_CYEDGE);
  InflateRect(&f.inner, -edge_x, -edge_y);
  UINT state = DFCS_BUTTONPUSH;
  // Disabled wins over pressed: such a button is drawn inactive and its content is not shifted.
  if (f.disabled) {
    state |= DFCS_INACTIVE;
  } else if (f.pressed) {
    state |= DFCS_PUSHED;
    OffsetRect(&f.inner, 1, 1);
  }
  if (f.flat) state |= DFCS_FLAT;
  if (!DrawFrameControl(dc, &f.outer, DFC_BUTTON, state)) return EndPaint(button, &ps), 1;
  // A flat button has no edge: its colour covers the whole face.
  const RECT &fill = f.flat ? f.outer : f.inner;
  // The brush is only borrowed, from the control or from the system, so the old one is selected
  // back before the DC is given up and nothing is deleted here.
  HGDIOBJ old_brush = SelectObject(dc, c->back_brush ? c->back_brush : GetSysColorBrush(COLOR_BTNFACE));
  PatBlt(dc, fill.left, fill.top, RectWidth(fill), RectHeight(fill), PATCOPY);
  SelectObject(dc, old_brush);
  {
    // The enclosing block ends the TextLook before the focus rectangle and EndPaint, so font and
    // colours are put back while the DC is still valid.
    HGDIOBJ font = c->font ? static_cast<HGDIOBJ>(c->font) : GetStockObject(DEFAULT_GUI_FONT);
    TextLook look(dc, font, f.disabled ? GetSysColor(COLOR_GRAYTEXT) : ColorOr(c->text_color, COLOR_BTNTEXT));
    const wchar_t *caption = c->text ? c->text : L"";
    int length = int(wcslen(caption));
    // These starting values serve the shield when there is no caption to measure: the icon then
    // takes its place from the whole inner rectangle.
    int x = f.inner.left, y = f.inner.top, width = 0, height = RectHeight(f.inner);
    bool placed = false;
    if (length && f.disabled) {
      placed = ButtonTextExtentW(dc, caption, length, &f.inner, &x, &y, &width, &height) != 0;
      if (placed) {
        // Embossed, as the system shows a caption that cannot be pressed.
        int saved = SaveDC(dc);
        // The clip keeps a caption wider than the button off its edge; RestoreDC removes it again
        // together with anything else changed since SaveDC.
        IntersectClipRect(dc, f.inner.left, f.inner.top, f.inner.right, f.inner.bottom);
        DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(caption), WPARAM(length), x, y, width, height,
                   DST_PREFIXTEXT | DSS_DISABLED);
        RestoreDC(dc, saved);
      }
    } else if (length) {
      RECT text_rect = f.inner;
      // A framed face is one pixel smaller on each side. Giving that pixel back makes the text
      // rectangle the same with and without the frame, so the caption does not change when the
      // button gains or loses it.
      if (f.framed) InflateRect(&text_rect, 1, 1);
      DrawTextW(dc, caption, length, &text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (g_platform.vista_up && (c->style & CS_SHIELD)) {
      // A disabled caption that was placed above has its position already; otherwise it is
      // measured here, and if that fails the icon falls back to the inner rectangle.
      if (!placed && length && !ButtonTextExtentW(dc, caption, length, &f.inner, &x, &y, &width, &height))
        x = f.inner.left, y = f.inner.top, height = RectHeight(f.inner);
      DrawShieldIcon(dc, &f.inner, x, y, height);
    }
  }
  // A button that cannot be pressed never shows the focus.
  if ((c->button_state & kButtonFocused) && !f.disabled) {
    RECT focus = f.inner;
    // The pressed look moved inner by (1, 1); moving back keeps the focus rectangle where it is on
    // the released button.
    if (f.pressed) OffsetRect(&focus, -1, -1);
    InflateRect(&focus, -1, -1);
    DrawFocusRect(dc, &focus);
  }
  FrameDefault(dc, &f);
  EndPaint(button, &ps);
  return 0;
}

int PaintButtonFrame(BDS *bds, HWND button, DialogControl *c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(button, &ps);
  if (!dc) return EndPaint(button, &ps), 1;
  ButtonFace f = FaceOf(button, c);
  // A flat picture button is all picture; a normal one keeps its 3-D edge.
  UINT state = DFCS_BUTTONPUSH;
  // With the flat look inner stays equal to outer, so the picture covers the edge as well, and the
  // pressed state below does not shift it.
  if (f.flat)
    state |= DFCS_FLAT;
  else
    InflateRect(&f.inner, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  if (f.pressed) {
    state |= DFCS_PUSHED;
    if (!f.flat) OffsetRect(&f.inner, 1, 1);
  }
  if (f.disabled) state |= DFCS_INACTIVE;
  if (!DrawFrameControl(dc, &f.outer, DFC_BUTTON, state)) return EndPaint(button, &ps), 1;
  if (c->bitmap) {
    RECT target = f.inner;
    int saved = 0;
    // The picture is drawn at the size it has without the default frame and clipped to the smaller
    // face, so it is not rescaled when the frame appears. A zero from SaveDC means nothing was
    // saved and skips the restore.
    if (f.framed) {
      saved = SaveDC(dc);
      IntersectClipRect(dc, f.inner.left, f.inner.top, f.inner.right, f.inner.bottom);
      InflateRect(&target, 1, 1);
    }
    RealizePicturePalette(bds, dc, &target, c->bitmap, &c->palette, &c->drawdib, 0);
    if (saved) RestoreDC(dc, saved);
  }
  int height = RectHeight(f.inner);
  if (g_platform.vista_up && (c->style & CS_SHIELD))
    DrawShieldIcon(dc, &f.inner, f.inner.left, f.inner.top + height / 4, height / 2);
  // Inverting comes after the picture and the shield, so both show the disabled look.
  if (f.disabled) InvertRect(dc, &f.inner);
  if ((c->button_state & kButtonFocused) && !f.disabled) {
    RECT focus = f.inner;
    if (f.pressed && !f.flat) OffsetRect(&focus, -1, -1);
    InflateRect(&focus, -2, -2);
    DrawFocusRect(dc, &focus);
  }
  FrameDefault(dc, &f);
  EndPaint(button, &ps);
  return 0;
}

int DrawOwnerStaticText(HWND, DialogInstance *dlg, DialogControl *c, const DRAWITEMSTRUCT *item) {
  BDS *bds = dlg->bds;
  // The bitmap path needs the DrawDib function to be loaded; without it a control with a bitmap
  // falls through to its caption.
  if (c->bitmap && bds->api.draw_dib_draw) {
    RECT target = item->rcItem;
    return RealizePicturePalette(bds, item->hDC, &target, c->bitmap, &c->palette, &c->drawdib, 0);
  }
  // An empty caption also ends here, since GetWindowTextW then answers 0; the item still counts as
  // handled.
  if (!dlg->text_buffer_size || !GetWindowTextW(item->hwndItem, dlg->text_buffer, int(dlg->text_buffer_size)))
    return 1;
  COLORREF color = IsWindowEnabled(item->hwndItem) ? ColorOr(c->text_color, COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  TextLook look(item->hDC, nullptr, color);
  RECT r = item->rcItem;
  DrawTextW(item->hDC, dlg->text_buffer, -1, &r, DT_CENTER | DT_WORDBREAK | DT_WORD_ELLIPSIS);
  return 1;
}

int DrawOwnerListItem(DialogInstance *dlg, DialogControl *c, const DRAWITEMSTRUCT *item) {
  // An item number of -1 is what the system sends when the box has no item to draw, as with an
  // empty list.
  if (item->itemID == UINT(-1) || !item->hDC) return 0;
  HWND combo = item->hwndItem;
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, item->itemID, 0);
  if (length < 0) return 0;
  // The size counts characters, with room for the final null: a text of 40 characters needs 41.
  // The buffer is shared by the dialog's controls and grows but does not shrink here.
  if (uint32_t(length) >= dlg->text_buffer_size) {
    auto *grown = static_cast<wchar_t *>(realloc(dlg->text_buffer, size_t(length + 1) * sizeof(wchar_t)));
    if (!grown) {
      // A failed realloc leaves the old block alive, so it is freed here; pointer and size are
      // cleared together because other code tests the size alone.
      free(dlg->text_buffer);
      dlg->text_buffer = nullptr;
      dlg->text_buffer_size = 0;
      dlg->bds->error.err = kMsgArrDimensionUnableAllocateLockMemory;
      return 0;
    }
    dlg->text_buffer = grown;
    dlg->text_buffer_size = uint32_t(length + 1);
  }
  // Makes the text empty should the following message deliver nothing.
  dlg->text_buffer[0] = 0;
  SendMessageW(combo, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(dlg->text_buffer));
  HDC dc = item->hDC;
  COLORREF fore, back;
  if (item->itemState & ODS_SELECTED) {
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
    back = GetSysColor(COLOR_HIGHLIGHT);
  } else {
    bool disabled = (item->itemState & ODS_DISABLED) || !IsWindowEnabled(combo);
    fore = disabled ? GetSysColor(COLOR_GRAYTEXT) : ColorOr(c->text_color, COLOR_WINDOWTEXT);
    back = ColorOr(c->back_color, COLOR_WINDOW);
  }
  COLORREF old_fore = SetTextColor(dc, fore), old_back = SetBkColor(dc, back);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const RECT &r = item->rcItem;
  // Two dialog units in from the item's left edge, centred on the font's height.
  int x = r.left + LOWORD(GetDialogBaseUnits()) / 4 * 2;
  // Half the spare height goes above the text: an item 20 high with a font 16 high starts 2 pixels
  // down.
  int y = r.top + (RectHeight(r) - tm.tmHeight) / 2;
  // ETO_OPAQUE fills the whole item with the background colour in the same call, so no separate
  // erasing is needed.
  ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &r, dlg->text_buffer, UINT(wcslen(dlg->text_buffer)), nullptr);
  // Below the last item the open list shows the control's colour too.
  if (c->back_brush && !(item->itemState & ODS_COMBOBOXEDIT) &&
      item->itemID + 1 == UINT(SendMessageW(combo, CB_GETCOUNT, 0, 0))) {
    // The item's DC belongs to the open list here, so the list's client rectangle and the item's
    // rectangle share coordinates and the fill can start at the item's bottom. ODS_COMBOBOXEDIT is
    // excluded because that DC is the closed box's.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    RECT below;
    if (GetComboBoxInfo(combo, &info) && info.hwndList && GetClientRect(info.hwndList, &below)) {
      below.top = r.bottom;
      if (below.top < below.bottom) FillRect(dc, &below, c->back_brush);
    }
  }
  SetBkColor(dc, old_back);
  SetTextColor(dc, old_fore);
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
  return 1;
}

namespace {

// Control ids run upwards from kControlIdBase in the order of the controls array. An id below the
// base or past the last control, such as that of a foreign window, gives null.
DialogControl *ItemControl(DialogInstance *dlg, UINT id) {
  int index = int(id) - kControlIdBase;
  return index >= 0 && index < dlg->control_count ? dlg->controls[index] : nullptr;
}

}  // namespace

LRESULT DialogDrawItem(DialogInstance *dlg, HWND dialog, const DRAWITEMSTRUCT *item) {
  DialogControl *c = ItemControl(dlg, item->CtlID);
  if (!c) return 0;
  if (c->type == CT_PICTURE) return DrawOwnerStaticText(dialog, dlg, c, item);
  if (c->type == CT_DROPLISTBOX) return DrawOwnerListItem(dlg, c, item);
  return 0;
}

// Measures the control's font on the screen's DC, selecting the old font back before releasing it.
// The height is only ever raised, so a larger one proposed by the system stays.
LRESULT DialogMeasureItem(DialogInstance *dlg, MEASUREITEMSTRUCT *item) {
  DialogControl *c = ItemControl(dlg, item->CtlID);
  if (!c || (c->type != CT_DROPLISTBOX && c->type != CT_ITEMBOX)) return 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, c->font ? static_cast<HGDIOBJ>(c->font) : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (item->itemHeight < UINT(tm.tmHeight)) item->itemHeight = UINT(tm.tmHeight);
  return 1;
}
