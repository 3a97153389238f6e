// Device-independent bitmaps of a Dialog() window drawn through the video
// library's DrawDib functions, each with a palette of its own: control
// pictures, the dialog's background, and the palettes they realize.
#pragma once
#include <windows.h>
#include "engine/core/bds.h"
#include "ui/dialog_records.h"

// Draws a DIB section stretched into rect (none: at (0, 0) in its own size)
// with its palette selected (in the background unless foreground is set);
// makes the palette and opens the DrawDib context on first use. The
// DrawDibDraw result, 0 without a bitmap or without DrawDib.
int RealizePicturePalette(BDS *bds, HDC dc, const RECT *rect, HBITMAP bitmap, HPALETTE *palette, HANDLE *drawdib,
                          int foreground);
// A palette from the bitmap's colour table, or the screen's halftone palette
// for a true-colour bitmap; 1 when a palette was made.
int CreatePicturePalette(HBITMAP bitmap, HPALETTE *out);
// The bitmap's colour table from entry 0, at most max_entries; the number read.
int ReadBitmapColorTable(RGBQUAD *table, int max_entries, HBITMAP bitmap);
// Gives a control a new picture (or none) and its file name (or none): the
// old picture, its palette and its name are released; the DrawDib context
// stays for the control's life.
void ReplaceControlPicture(DialogControl *c, HBITMAP bitmap, const char *file);
// Closes a DrawDib context and deletes a palette, leaving both empty.
void ReleasePictureDrawing(BDS *bds, HPALETTE *palette, HANDLE *drawdib);

// Erases the dialog's client area with its background bitmap or brush; 0
// when it has neither (the window's default erasing then applies).
int DrawDialogBackground(DialogInstance *dlg, HWND dialog, HDC dc);
// Realizes the palettes of the background and of every control picture
// drawn so far; repaints the whole window when any entry changed. The number
// of entries changed.
int RealizeDialogPalettes(DialogInstance *dlg, HWND dialog, bool background);
