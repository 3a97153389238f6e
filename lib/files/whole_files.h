// Whole-file transfer and ports: FileGet, FileGetW, FilePut and FilePutW
// (a file as one string, UTF-16 files recognised by their byte-order mark),
// the port names and the copy of a file to a port device, the shortening of
// a text with "..." to a control's width, and file times as YmdHms text.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// 1 and the last path component in port (at least 7 characters) when the
// name's last component is COM1..COM9, LPT1..LPT9 (any case) or USB and
// three digits; else 0.
int IsPortName(BDS *bds, const char *name, char *port);
int IsPortNameW(BDS *bds, const wchar_t *name, wchar_t *port);

// Copies the whole file to the port in blocks: 1 when everything was
// written, or when the file is empty (nothing to send); 0 with 1507 to 1510.
int CopyFileToPort(BDS *bds, const char *source, const char *port);
int CopyFileToPortW(BDS *bds, const wchar_t *source, const wchar_t *port);

// Shortens text (a buffer of size characters) to the client width of the
// window by putting "..." in its middle. 1 when the text fits (as it was or
// shortened), 0 when it cannot be measured or no shortened form fits (the
// text is then left as it was).
int FitTextWithEllipsis(BDS *bds, HWND window, char *text, int size);
int FitTextWithEllipsisW(BDS *bds, HWND window, wchar_t *text, int size);

// A file time as local YmdHms text (four- or two-digit year by
// four_digit_year, the DOS form when the calendar form cannot be had):
// 1, or 0 for a buffer size of 0.
int FormatFileTimeYmdHms(BDS *bds, const FILETIME *time, char *out, int size);
// The same text from a local calendar time (wYear 0: not valid, then from
// the DOS date and time words).
void FormatYmdHmsText(BDS *bds, const SYSTEMTIME &local, WORD dos_date, WORD dos_time, char *out, int size);

int FnFileGet(BDS *bds, ExprCell *result, const wchar_t *name, const char *null_char);
int FnFileGetW(BDS *bds, ExprCell *result, const wchar_t *name, const wchar_t *null_char);
int FnFilePut(BDS *bds, const wchar_t *name, const char *text);
int FnFilePutW(BDS *bds, const wchar_t *name, const wchar_t *text);
