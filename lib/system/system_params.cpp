// WinParmGet and WinParmSet's twenty settings, the memory figures, the
// Windows folders and random numbers.
#include "lib/system/system_params.h"
#include "engine/core/number_text.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Counts characters without the terminator, so StrToInt sees at most 18 of them; the mouse, text
// and pattern writes take the value itself, not this cut copy.
constexpr int kValueChars = 18;  // a value's number is read from its start
constexpr int kTextMax = 260;
constexpr int kFolderCapacity = 2050;

// Stores the message number and answers 0, so a caller can return this call directly as its own
// failure result.
int Fail(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// How a request reads its current value and applies a new one.
enum class Read { kSpiInt, kSpiBool, kSpiMouse, kIni, kIniDefault, kSwapButton };
// kBool and kNumber travel in ui_param with a null pv_param; kMouse, kText and kPattern travel
// through pv_param with ui_param 0.
enum class Write { kBool, kNumber, kMouse, kText, kPattern };

// A row is found by its request number, not by its position. For the INI reads a null file means
// WIN.INI, and fallback is the text given when the key is missing.
struct WinParmRow {
  int32_t request;
  Read read;
  UINT get;          // the SPI_ action that reads, or none
  UINT set;          // the SPI_ action that writes
  Write write;
  const char *file = nullptr, *section = nullptr, *key = nullptr, *fallback = nullptr;  // values of the INI files
};

// Requests 6 and 13 use one action both ways: with a pointer the icon spacing is read into it,
// with a null pointer ui_param becomes the new spacing. ReadCurrent and ApplyNew depend on that
// difference.
const WinParmRow kWinParms[] = {
    {1, Read::kSpiBool, SPI_GETBEEP, SPI_SETBEEP, Write::kBool},
    {2, Read::kSpiMouse, SPI_GETMOUSE, SPI_SETMOUSE, Write::kMouse},
    {3, Read::kSpiInt, SPI_GETBORDER, SPI_SETBORDER, Write::kNumber},
    {4, Read::kSpiInt, SPI_GETKEYBOARDSPEED, SPI_SETKEYBOARDSPEED, Write::kNumber},
    {5, Read::kIni, 0, SPI_LANGDRIVER, Write::kText, "system.ini", "boot", "language.dll", ""},
    {6, Read::kSpiInt, SPI_ICONHORIZONTALSPACING, SPI_ICONHORIZONTALSPACING, Write::kNumber},
    {7, Read::kSpiInt, SPI_GETSCREENSAVETIMEOUT, SPI_SETSCREENSAVETIMEOUT, Write::kNumber},
    {8, Read::kSpiBool, SPI_GETSCREENSAVEACTIVE, SPI_SETSCREENSAVEACTIVE, Write::kBool},
    {9, Read::kSpiInt, SPI_GETGRIDGRANULARITY, SPI_SETGRIDGRANULARITY, Write::kNumber},
    {10, Read::kIniDefault, 0, SPI_SETDESKWALLPAPER, Write::kText, nullptr, "DESKTOP", "WALLPAPER", "(NONE)"},
    {11, Read::kIni, 0, SPI_SETDESKPATTERN, Write::kPattern, nullptr, "DESKTOP", "Pattern", ""},
    {12, Read::kSpiInt, SPI_GETKEYBOARDDELAY, SPI_SETKEYBOARDDELAY, Write::kNumber},
    {13, Read::kSpiInt, SPI_ICONVERTICALSPACING, SPI_ICONVERTICALSPACING, Write::kNumber},
    {14, Read::kSpiBool, SPI_GETICONTITLEWRAP, SPI_SETICONTITLEWRAP, Write::kBool},
    {15, Read::kSpiBool, SPI_GETMENUDROPALIGNMENT, SPI_SETMENUDROPALIGNMENT, Write::kBool},
    {16, Read::kIniDefault, 0, SPI_SETDOUBLECLKWIDTH, Write::kNumber, nullptr, "WINDOWS", "DoubleClickWidth", "4"},
    {17, Read::kIniDefault, 0, SPI_SETDOUBLECLKHEIGHT, Write::kNumber, nullptr, "WINDOWS", "DoubleClickHeight", "4"},
    {18, Read::kIniDefault, 0, SPI_SETDOUBLECLICKTIME, Write::kNumber, nullptr, "WINDOWS", "DoubleClickSpeed", "452"},
    {19, Read::kSwapButton, 0, SPI_SETMOUSEBUTTONSWAP, Write::kNumber},
    {20, Read::kSpiBool, SPI_GETFASTTASKSWITCH, SPI_SETFASTTASKSWITCH, Write::kBool},
};

// A switch's value: false for an empty text or one beginning with F or N
// (after an @ sign), true for 1, T or Y, else whether the number is above 0.
bool SwitchValue(const char *text, int32_t number) {
  // One character decides: 10 is true by its leading 1 and No is false by its N, while 0 and 25
  // match no case and go by the number, giving false and true.
  if (*text == '@') ++text;
  switch (*text) {
    case 0: case 'F': case 'N': case 'f': case 'n': return false;
    case '1': case 'T': case 'Y': case 't': case 'y': return true;
  }
  return number > 0;
}

// text must hold kTextMax bytes. Only the SPI_ reads can fail, and the error is then already
// recorded; a missing INI entry is no failure.
int ReadCurrent(BDS *bds, const WinParmRow &row, char *text) {
  int value = 0;
  switch (row.read) {
    case Read::kSpiInt:
    case Read::kSpiBool:
      if (!CallSystemParametersInfo(bds, row.get, 0, &value, 0)) return 0;
      snprintf(text, kTextMax, "%d", row.read == Read::kSpiBool ? value != 0 : value);
      return 1;
    case Read::kSpiMouse: {
      int mouse[3] = {};
      if (!CallSystemParametersInfo(bds, row.get, 0, mouse, 0)) return 0;
      // This is the layout ApplyNew parses, so a returned text such as 6 10 1 can be handed back
      // later to restore the setting.
      snprintf(text, kTextMax, "%d %d %d", mouse[0], mouse[1], mouse[2]);
      return 1;
    }
    case Read::kIni:
    case Read::kIniDefault:
      // Both INI kinds run alike and only the row's fallback differs: without an entry, request 18
      // gives 452 and request 11 an empty text.
      if (row.file) GetPrivateProfileStringA(row.section, row.key, row.fallback, text, kTextMax, row.file);
      else GetProfileStringA(row.section, row.key, row.fallback, text, kTextMax);
      return 1;
    case Read::kSwapButton:
      snprintf(text, kTextMax, "%d", GetSystemMetrics(SM_SWAPBUTTON) != 0);
      return 1;
  }
  return 0;
}

int ApplyNew(BDS *bds, const WinParmRow &row, const char *value, int32_t number, UINT win_ini, const char *current) {
  switch (row.write) {
    case Write::kBool: return CallSystemParametersInfo(bds, row.set, SwitchValue(value, number), nullptr, win_ini);
    case Write::kNumber: return CallSystemParametersInfo(bds, row.set, UINT(number), nullptr, win_ini);
    case Write::kMouse: {
      // Numbers missing from the text stay 0, so 6 10 applies 6, 10 and 0.
      int mouse[3] = {};
      sscanf(value, "%d %d %d", &mouse[0], &mouse[1], &mouse[2]);
      return CallSystemParametersInfo(bds, row.set, 0, mouse, win_ini);
    }
    case Write::kText: return CallSystemParametersInfo(bds, row.set, 0, const_cast<char *>(value), win_ini);
    case Write::kPattern: {
      char pattern[kTextMax];
      // An empty value applies the pattern just read by ReadCurrent again. The copy is cut to
      // kTextMax - 1 characters.
      lstrcpynA(pattern, *value ? value : current, kTextMax);
      return CallSystemParametersInfo(bds, row.set, 0, pattern, win_ini);
    }
  }
  return 0;
}

// A memory figure: an integer when it fits, else a float or (format 1) text.
int StoreFigure(BDS *bds, ExprCell *result, uint64_t figure, int32_t format) {
  // The format matters only above this limit: 2147483647 is stored as an integer, 4294967296 as a
  // float, or as its decimal digits with format 1.
  if (figure <= 2147483647u) {
    SetIntResult(result, int32_t(figure));
    return 1;
  }
  if (format != 1) {
    SetFloatResult(result, double(figure));
    return 1;
  }
  char text[24];
  snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(figure));
  return SetTextResult(bds, result, text);
}

// The three folder calls in the character type's form.
template <class Ch>
struct FolderCalls;
template <>
struct FolderCalls<char> {
  // The request number is the index, so the order is part of the script function's meaning: 0
  // Windows, 1 system, 2 shared Windows folder. The wide table must keep the same order.
  static constexpr UINT(WINAPI *kCalls[3])(char *, UINT) = {GetWindowsDirectoryA, GetSystemDirectoryA,
                                                             GetSystemWindowsDirectoryA};
  static void Upper(char *text) { CharUpperA(text); }
};
template <>
struct FolderCalls<wchar_t> {
  static constexpr UINT(WINAPI *kCalls[3])(wchar_t *, UINT) = {GetWindowsDirectoryW, GetSystemDirectoryW,
                                                                GetSystemWindowsDirectoryW};
  static void Upper(wchar_t *text) { CharUpperW(text); }
};

template <class Ch>
int WindowsFolder(BDS *bds, ExprCell *result, int32_t request) {
  if (request < 0 || request > 2) return Fail(bds, kMsgDirWindowsInvalidRequest);
  Ch folder[kFolderCapacity] = {};
  UINT n = FolderCalls<Ch>::kCalls[request](folder, kFolderCapacity);
  if (!n && request == 2) n = FolderCalls<Ch>::kCalls[0](folder, kFolderCapacity);  // the shared folder's fallback
  FolderCalls<Ch>::Upper(folder);
  // The calls answer the needed size when the buffer is too small, which this test catches too.
  // The longest length let through, 2048, leaves index 2048 for the backslash and 2049 for the
  // terminator.
  if (n >= kFolderCapacity - 1) n = 0, folder[0] = 0;
  if (n > 3 && folder[n - 1] != '\\') folder[n++] = '\\', folder[n] = 0;
  if constexpr (sizeof(Ch) == 1) return SetTextResult(bds, result, folder, n);
  else return SetWideResult(bds, result, folder, n);
}

}  // namespace

int CallSystemParametersInfo(BDS *bds, UINT action, UINT ui_param, void *pv_param, UINT win_ini) {
  if (SystemParametersInfoA(action, ui_param, pv_param, win_ini)) return 1;
  return Fail(bds, kMsgFunctionNotSupportedVersionWindows);
}

int FnWinParm(BDS *bds, ExprCell *result, int32_t request, const char *value, int32_t win_ini, int set) {
  const WinParmRow *row = nullptr;
  for (const WinParmRow &r : kWinParms)
    if (r.request == request) row = &r;
  if (!row) return Fail(bds, kMsgWinParmGetSetInvalidRequestNumber);
  char head[kValueChars + 1];
  lstrcpynA(head, value ? value : "", sizeof head);
  char current[kTextMax] = "";
  // Reading comes before writing because the answer is the earlier value, also after a set. If the
  // read fails, nothing is changed.
  if (!ReadCurrent(bds, *row, current)) return 0;
  if (set && !ApplyNew(bds, *row, value ? value : "", StrToInt(head), UINT(win_ini) & 0xFFFF, current)) return 0;
  return SetTextResult(bds, result, current);
}

int FnWinResources(BDS *bds, ExprCell *result, int32_t request, int32_t format) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) {
    // The older call fills the same fields when the extended one fails; the extended virtual
    // figure, which it does not have, stays 0 from the initialisation.
    MEMORYSTATUS plain{};
    plain.dwLength = sizeof plain;
    GlobalMemoryStatus(&plain);
    status.dwMemoryLoad = plain.dwMemoryLoad;
    status.ullTotalPhys = plain.dwTotalPhys;
    status.ullAvailPhys = plain.dwAvailPhys;
    status.ullTotalPageFile = plain.dwTotalPageFile;
    status.ullAvailPageFile = plain.dwAvailPageFile;
    status.ullTotalVirtual = plain.dwTotalVirtual;
    status.ullAvailVirtual = plain.dwAvailVirtual;
  }
  uint64_t figure;
  switch (request) {
    case 0: figure = status.ullAvailPageFile + status.ullAvailPhys; break;
    case 1: case 16: figure = status.ullAvailVirtual; break;
    // The free share in percent: a memory load of 35 gives 65.
    case 2: case 3: case 4: figure = 100 - status.dwMemoryLoad; break;
    case 10: figure = status.dwMemoryLoad; break;
    case 11: figure = status.ullTotalPhys; break;
    case 12: figure = status.ullAvailPhys; break;
    case 13: figure = status.ullTotalPageFile; break;
    case 14: figure = status.ullAvailPageFile; break;
    case 15: figure = status.ullTotalVirtual; break;
    case 17: figure = status.ullAvailExtendedVirtual; break;
    default: return Fail(bds, kMsgWinResourcesInvalidRequestNumber);
  }
  return StoreFigure(bds, result, figure, format);
}

int FnDirWindows(BDS *bds, ExprCell *result, int32_t request) { return WindowsFolder<char>(bds, result, request); }
int FnDirWindowsW(BDS *bds, ExprCell *result, int32_t request) {
  return WindowsFolder<wchar_t>(bds, result, request);
}

int FnRandom(BDS *, int32_t maximum) {
  if (maximum <= 0) return 0;
  uint32_t r1 = uint32_t(rand()) & 0x7FFF, r2 = uint32_t(rand()) & 0x7FFF, r3 = uint32_t(rand()) & 0x7FFF;
  // r1 fills bits 0 to 14 and r2 bits 15 to 29; only the lowest two bits of r3 remain, as bits 30
  // and 31.
  uint32_t value = (r3 << 30) | (r2 << 15) | r1;
  // Sign extension followed by clearing bit 63 keeps the number from being negative, so the
  // remainder below cannot be negative either.
  int64_t widened = int64_t(int32_t(value)) & INT64_MAX;
  // The maximum itself can be drawn: with maximum 9, 25 gives 25 % 10 = 5. The 64-bit sum keeps
  // 2147483647 + 1 from overflowing.
  return int(widened % (int64_t(maximum) + 1));
}
