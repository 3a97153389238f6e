// The Dialog() engine's own painting of its controls, so that a definition's
// colours, fonts and bitmaps show: push and picture buttons (frame, pressed
// look, default frame, caption, focus rectangle, shield icon), PICTURE
// controls and the items of a DROPLISTBOX.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "ui/dialog_records.h"

// WM_PAINT of a push button or of a picture button without a bitmap: 0
// after painting, 1 when nothing could be painted.
int PaintButtonContent(HWND button, DialogControl *c);
// WM_PAINT of a picture button with a bitmap (drawn over its whole face);
// 0 after painting, 1 when nothing could be painted.
int PaintButtonFrame(BDS *bds, HWND button, DialogControl *c);

// Where a caption sits centred in rect, measured without its mnemonic marks
// ("&" dropped, "&&" one "&"): x and y from the rectangle's origin plus the
// edge, the text's width and height. 1, or 0 without a caption or when the
// measuring fails.
int ButtonTextExtent(HDC dc, const char *caption, int length, const RECT *rect, int *x, int *y, int *width,
                     int *height);
int ButtonTextExtentW(HDC dc, const wchar_t *caption, int length, const RECT *rect, int *x, int *y, int *width,
                      int *height);

// The square the shield icon takes in rect beside a caption at (x, y) of
// the given height: left of the caption when it fits there, else at the
// rectangle's left; no larger than the rectangle.
RECT ShieldIconPlace(const RECT &rect, int x, int y, int height);
// Draws the system's shield icon there; the DrawIconEx result, 0 when the
// icon is unavailable.
int DrawShieldIcon(HDC dc, const RECT *rect, int x, int y, int height);

// WM_DRAWITEM of a PICTURE: its bitmap, else its caption; non-zero when handled.
int DrawOwnerStaticText(HWND dialog, DialogInstance *dlg, DialogControl *c, const DRAWITEMSTRUCT *item);
// WM_DRAWITEM of a DROPLISTBOX item in the control's colours (the selected
// item in the highlight colours); 1 when painted.
int DrawOwnerListItem(DialogInstance *dlg, DialogControl *c, const DRAWITEMSTRUCT *item);

// The dialog window's WM_DRAWITEM and WM_MEASUREITEM for its owner-drawn
// controls; 0 for every other control.
LRESULT DialogDrawItem(DialogInstance *dlg, HWND dialog, const DRAWITEMSTRUCT *item);
LRESULT DialogMeasureItem(DialogInstance *dlg, MEASUREITEMSTRUCT *item);
