// AskColor and AskFont. The remembered choices live below
// HKCU\Software\Quorvane\<key>\AskColor and ...\AskFont; a value of another
// type or size is taken as absent, and a registry that refuses only means
// the choices are not kept.
#include "ui/ask_color_font.h"
#include <commdlg.h>
#include <cstdio>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/system/system_services.h"
#include "lib/values/dbcs.h"
#include "ui/common_dialog_calls.h"

namespace {

// Both values read the same in either byte order, so COLORREF's blue-high layout does not matter
// here. Grey is the colour offered when the script gives none; white fills the custom slots when
// no stored set is found.
constexpr COLORREF kGray = 0x808080, kWhite = 0xFFFFFF;
constexpr int kCustomColors = 16;
static_assert(sizeof(LOGFONTA) == 60, "the stored font is the 60-byte ANSI record");

// The remembered-choices key of a dialog, or an empty text when the script
// named none.
void KeyPath(const char *key, const char *dialog, char *out, size_t size) {
  // An empty path is the signal for "remember nothing": ReadValue and WriteValues both return at
  // once on it, so the callers need not test the key themselves.
  out[0] = 0;
  if (key && *key) snprintf(out, size, "Software\\Quorvane\\%s\\%s", key, dialog);
}

// Reads a value of exactly `size` bytes and the given type; false otherwise.
bool ReadValue(const char *path, const char *name, DWORD type, void *data, DWORD size) {
  HKEY k;
  if (!path[0] || RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
  // The value lands here first, so the caller's data keeps its defaults unless type and size both
  // match. The buffer must stay at least as large as the biggest value read, now the 64 bytes of
  // 16 custom colours; a larger stored value makes the query fail.
  BYTE buffer[128];
  DWORD got_type = 0, got = sizeof buffer;
  bool ok = RegQueryValueExA(k, name, nullptr, &got_type, buffer, &got) == ERROR_SUCCESS && got_type == type &&
            got == size;
  RegCloseKey(k);
  if (ok) memcpy(data, buffer, size);
  return ok;
}

// The four arrays run in parallel, entry i of each describing one value. The key is created when
// absent, and a value that cannot be written does not stop the ones after it.
void WriteValues(const char *path, const char *const *names, const DWORD *types, const void *const *data,
                 const DWORD *sizes, int count) {
  HKEY k;
  if (!path[0] || RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  for (int i = 0; i < count; ++i)
    RegSetValueExA(k, names[i], 0, types[i], static_cast<const BYTE *>(data[i]), sizes[i]);
  RegCloseKey(k);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" as a COLORREF; false when the text is not of that form.
bool ParseColor(const char *text, COLORREF *out) {
  // The length test comes first, so the loop below reads exactly six digits and never passes the
  // terminator.
  if (strlen(text) != 7 || text[0] != '#') return false;
  uint32_t rgb = 0;
  for (int i = 1; i < 7; ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "#FF8000" gives 0xFF8000, which is then
    // split into 255, 128 and 0, because a COLORREF holds red in its low byte.
    rgb = rgb << 4 | uint32_t(d);
  }
  *out = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  return true;
}

void ColorText(COLORREF c, char *out, size_t size) {
  snprintf(out, size, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
}

// A dialog that ended without an answer: the system's failure, or the user's cancel.
void NoAnswer(BDS *bds, uint16_t failed) {
  // CommDlgExtendedError is 0 after a plain cancel, so only a non-zero code selects the caller's
  // failure message.
  bds->error.err = CommDlgExtendedError() ? failed : uint16_t(kMsgUserRequestedCancel);
}

// The font dialog's CHOOSEFONT flags of the script's flag bits, in bit order.
constexpr DWORD kFontFlagBits[] = {CF_ANSIONLY, CF_NOVECTORFONTS, CF_FIXEDPITCHONLY,
                                   CF_WYSIWYG | CF_SCALABLEONLY | CF_BOTH, CF_SCALABLEONLY, CF_TTONLY,
                                   CF_NOVERTFONTS};

// The default printer's device context, from WIN.INI's "device" line
// (device, driver, port), or null.
HDC DefaultPrinterDc(BDS *bds) {
  char line[512], device[256], driver[256], port[256];
  // The default ",,," yields three empty fields when there is no entry, which ends in the null
  // return below.
  GetProfileStringA("windows", "device", ",,,", line, sizeof line);
  GetDelimitedField(bds, line, ',', 1, device, sizeof device);
  GetDelimitedField(bds, line, ',', 2, driver, sizeof driver);
  GetDelimitedField(bds, line, ',', 3, port, sizeof port);
  if (!device[0] || !driver[0] || !port[0]) return nullptr;
  // The driver goes before the device here, the reverse of their order in the line. The caller
  // owns the context and must release it with DeleteDC.
  return CreateDCA(driver, device, port, nullptr);
}

}  // namespace

UINT_PTR CALLBACK AskColorFontHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  return 0;
}

int FnAskColor(BDS *bds, ExprCell *result, const char *default_color, const char *key, int32_t format) {
  COLORREF color = kGray;
  if (default_color && *default_color && !ParseColor(default_color, &color)) {
    bds->error.err = kMsgAskColorInvalidDefaultColor;
    return 0;
  }
  char path[600];
  KeyPath(key, "AskColor", path, sizeof path);
  COLORREF custom[kCustomColors];
  // A failed read leaves the array unset, so all 16 slots must be filled before the dialog sees
  // them.
  if (!ReadValue(path, "CustomColors", REG_BINARY, custom, sizeof custom))
    for (COLORREF &c : custom) c = kWhite;
  if (format != 0 && format != 1) {
    bds->error.err = kMsgAskColorInvalidFormat;
    return 0;
  }
  CHOOSECOLORA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = bds->host.hwnd_owner;
  record.rgbResult = color;
  // The dialog writes the user's edits back into this array, which is what gets saved after OK; on
  // cancel they are dropped.
  record.lpCustColors = custom;
  record.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  record.lpfnHook = AskColorFontHook;
  int unblock = SetInputBlocking(bds, 1);
  BOOL chosen = ChooseColorCall(bds, &record);
  // The state is put back before the answer is looked at, so cancel and failure restore it too.
  if (unblock != -1) SetInputBlocking(bds, unblock);
  if (!chosen) {
    NoAnswer(bds, kMsgAskColorFunctionFailed);
    return 0;
  }
  const char *names[] = {"CustomColors"};
  const DWORD types[] = {REG_BINARY}, sizes[] = {sizeof custom};
  const void *data[] = {custom};
  WriteValues(path, names, types, data, sizes, 1);
  char text[40];
  COLORREF c = record.rgbResult;
  // For the COLORREF 0x0080FF, format 0 gives "#FF8000" and format 1 gives "255|128|0".
  if (format == 0) ColorText(c, text, sizeof text);
  else snprintf(text, sizeof text, "%d|%d|%d", GetRValue(c), GetGValue(c), GetBValue(c));
  return SetTextResult(bds, result, text);
}

int FnAskFont(BDS *bds, ExprCell *result, int32_t type, int32_t flags, const char *key, int32_t format) {
  static const DWORD kTypes[] = {CF_SCREENFONTS, CF_PRINTERFONTS, CF_BOTH};
  if (type < 0 || type > 2) {
    bds->error.err = kMsgAskFontInvalidType;
    return 0;
  }
  // 127 is seven set bits, one for each entry of kFontFlagBits; a wider range would need a longer
  // table.
  if (flags < 0 || flags > 127) {
    bds->error.err = kMsgAskFontInvalidFlags;
    return 0;
  }
  // CF_EFFECTS gives the dialog its colour choice, without which the colour returned below would
  // not be the user's.
  DWORD cf = kTypes[type] | CF_ENABLEHOOK | CF_EFFECTS;
  // Flags 5, bits 0 and 2, adds CF_ANSIONLY and CF_FIXEDPITCHONLY.
  for (int bit = 0; bit < 7; ++bit)
    if (flags & 1 << bit) cf |= kFontFlagBits[bit];
  HDC printer = nullptr;
  // The combined flags are tested, not the type: bit 3 brings in CF_BOTH, so type 0 with flags 8
  // needs a printer as well.
  if (cf & CF_PRINTERFONTS) {
    printer = DefaultPrinterDc(bds);
    if (!printer) {
      bds->error.err = kMsgAskFontUnableGetDeviceContextDefault;
      return 0;
    }
  }
  char path[600];
  KeyPath(key, "AskFont", path, sizeof path);
  LOGFONTA font{};
  COLORREF color = 0;
  DWORD stored_color;
  if (ReadValue(path, "Color", REG_DWORD, &stored_color, sizeof stored_color)) color = stored_color;
  // Colour and font are read independently, so either may be missing. Without a stored font the
  // flag stays off and the dialog does not start from the zeroed record.
  if (ReadValue(path, "LogFont", REG_BINARY, &font, sizeof font)) cf |= CF_INITTOLOGFONTSTRUCT;
  if (format != 0) {
    // The printer context already exists at this point, so this early exit has to release it.
    if (printer) DeleteDC(printer);
    bds->error.err = kMsgAskFontInvalidFormat;
    return 0;
  }
  CHOOSEFONTA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = bds->host.hwnd_owner;
  record.hDC = printer;
  // The dialog fills this record in place; the same record is then stored and turned into the
  // result text.
  record.lpLogFont = &font;
  record.Flags = cf;
  record.rgbColors = color;
  record.lpfnHook = AskColorFontHook;
  int unblock = SetInputBlocking(bds, 1);
  BOOL chosen = ChooseFontCall(bds, &record);
  if (unblock != -1) SetInputBlocking(bds, unblock);
  // The context is needed only while the dialog is open; releasing it before the test below covers
  // cancel and success alike.
  if (printer) DeleteDC(printer);
  if (!chosen) {
    NoAnswer(bds, kMsgAskFontFunctionFailed);
    return 0;
  }
  DWORD chosen_color = record.rgbColors;
  const char *names[] = {"Color", "LogFont"};
  // Types and sizes must match what the ReadValue calls above ask for, or the next run would take
  // the values as absent.
  const DWORD types[] = {REG_DWORD, REG_BINARY}, sizes[] = {sizeof chosen_color, sizeof font};
  const void *data[] = {&chosen_color, &font};
  WriteValues(path, names, types, data, sizes, 2);
  char color_text[16], text[400];
  ColorText(record.rgbColors, color_text, sizeof color_text);
  // Fourteen font fields joined by bars form the first TAB field. A 12-point font in red continues
  // with 120, "#FF0000" and the type bits.
  snprintf(text, sizeof text, "%ld|%ld|%ld|%ld|%ld|%d|%d|%d|%d|%d|%d|%d|%d|%s\t%d\t%s\t%d", font.lfHeight,
           font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight, font.lfItalic, font.lfUnderline,
           font.lfStrikeOut, font.lfCharSet, font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
           font.lfPitchAndFamily, font.lfFaceName, record.iPointSize, color_text, int(record.nFontType));
  return SetTextResult(bds, result, text);
}
