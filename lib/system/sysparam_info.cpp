// SysParamInfo: the SPI_ actions of SystemParametersInfo passed through,
// numbers as decimal text and structures as lists of their members.
#include "lib/system/system_params.h"
#include "engine/core/number_text.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/values/dbcs.h"
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads or sets a Windows system parameter chosen by its SPI_ number and answers in text.
// FnSysParamInfo finds the action's row in kActions, and the row's Form decides how the value
// travels: in uiParam, in pvParam as a number or an address, or as a structure described by a
// Layout. StructText writes such a structure as separated text and ParseStruct reads the same form
// back. A wrong argument sets bds->error.err and returns 0, a call that Windows refuses gives
// *UNSUPPORTED*, and a successful set gives an empty text.
constexpr char kUnsupported[] = "*UNSUPPORTED*";
// Stands for a null string pointer in both directions: StructText writes it and ParseStruct turns
// it back into null, which keeps null apart from an empty string.
constexpr char kNullText[] = "*NULL*";
constexpr char kDefaultWallpaper[] = "*DEFAULT*";
// Ample for a font's text: five 32-bit numbers of up to 11 characters, eight bytes of up to 3, 13
// bars and a face name of 31 make 123.
constexpr int kFieldMax = 400;
constexpr int kStringMax = 261;
constexpr int kFaceNameMax = 32;
constexpr int kWallpaperMax = 500;
constexpr UINT kNonClientMetricsSize = 340;  // without the padded border of later Windows

// Returns 0 so that a caller can record the error and leave in one statement.
int Fail(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// One member of a structure as text.
enum class Member { kSize, kUnsigned, kSigned, kString, kFont };
// The offset counts from the start of the structure, so one loop can read or write the members of
// any layout.
struct Field {
  Member kind;
  size_t offset;
};

// The order of fields is the order of the items in the text and thus part of what scripts see. The
// array holds 15 fields, which kNonClient fills completely; a longer structure needs a larger
// array.
struct Layout {
  UINT size;       // the structure's size, also its size member
  char separator;  // between the members in the text
  int count;
  Field fields[15];
  bool empty_is_null = false;  // an empty text sets no structure (the work area's default)
};

// These build one Field each; offsetof takes the position from the Windows headers, so a layout
// cannot drift from the declared structure.
#define U(type, m) {Member::kUnsigned, offsetof(type, m)}
#define I(type, m) {Member::kSigned, offsetof(type, m)}
#define S(type, m) {Member::kString, offsetof(type, m)}
#define F(type, m) {Member::kFont, offsetof(type, m)}
#define SIZE(type, m) {Member::kSize, offsetof(type, m)}

// SPI_GETMOUSE and SPI_SETMOUSE work on an array of three integers; this structure has the same
// shape and gives its elements names for offsetof.
struct MouseValues {
  int threshold1, threshold2, acceleration;
};

// Has no size member, so its text is the three numbers alone, for example "6,10,1".
const Layout kMouse = {sizeof(MouseValues), ',', 3,
                       {I(MouseValues, threshold1), I(MouseValues, threshold2), I(MouseValues, acceleration)}};
const Layout kWorkArea = {sizeof(RECT), ',', 4, {I(RECT, left), I(RECT, top), I(RECT, right), I(RECT, bottom)}, true};
// The whole structure is one font, so the text is a single item with bars inside it; a tab
// anywhere in it makes the count wrong.
const Layout kLogFont = {sizeof(LOGFONTA), '\t', 1, {{Member::kFont, 0}}};
const Layout kNonClient = {kNonClientMetricsSize, '\t', 15,
                           {SIZE(NONCLIENTMETRICSA, cbSize), I(NONCLIENTMETRICSA, iBorderWidth),
                            I(NONCLIENTMETRICSA, iScrollWidth), I(NONCLIENTMETRICSA, iScrollHeight),
                            I(NONCLIENTMETRICSA, iCaptionWidth), I(NONCLIENTMETRICSA, iCaptionHeight),
                            F(NONCLIENTMETRICSA, lfCaptionFont), I(NONCLIENTMETRICSA, iSmCaptionWidth),
                            I(NONCLIENTMETRICSA, iSmCaptionHeight), F(NONCLIENTMETRICSA, lfSmCaptionFont),
                            I(NONCLIENTMETRICSA, iMenuWidth), I(NONCLIENTMETRICSA, iMenuHeight),
                            F(NONCLIENTMETRICSA, lfMenuFont), F(NONCLIENTMETRICSA, lfStatusFont),
                            F(NONCLIENTMETRICSA, lfMessageFont)}};
const Layout kMinimized = {sizeof(MINIMIZEDMETRICS), '\t', 5,
                           {SIZE(MINIMIZEDMETRICS, cbSize), I(MINIMIZEDMETRICS, iWidth), I(MINIMIZEDMETRICS, iHorzGap),
                            I(MINIMIZEDMETRICS, iVertGap), I(MINIMIZEDMETRICS, iArrange)}};
const Layout kIconMetrics = {sizeof(ICONMETRICSA), '\t', 5,
                             {SIZE(ICONMETRICSA, cbSize), I(ICONMETRICSA, iHorzSpacing), I(ICONMETRICSA, iVertSpacing),
                              I(ICONMETRICSA, iTitleWrap), F(ICONMETRICSA, lfFont)}};
const Layout kFilterKeys = {sizeof(FILTERKEYS), '\t', 6,
                            {SIZE(FILTERKEYS, cbSize), U(FILTERKEYS, dwFlags), U(FILTERKEYS, iWaitMSec),
                             U(FILTERKEYS, iDelayMSec), U(FILTERKEYS, iRepeatMSec), U(FILTERKEYS, iBounceMSec)}};
const Layout kToggleKeys = {sizeof(TOGGLEKEYS), '\t', 2, {SIZE(TOGGLEKEYS, cbSize), U(TOGGLEKEYS, dwFlags)}};
// The reserved members appear in the text too, so a text to be set must hold all seven items.
const Layout kMouseKeys = {sizeof(MOUSEKEYS), '\t', 7,
                           {SIZE(MOUSEKEYS, cbSize), U(MOUSEKEYS, dwFlags), U(MOUSEKEYS, iMaxSpeed),
                            U(MOUSEKEYS, iTimeToMaxSpeed), U(MOUSEKEYS, iCtrlSpeed), U(MOUSEKEYS, dwReserved1),
                            U(MOUSEKEYS, dwReserved2)}};
const Layout kStickyKeys = {sizeof(STICKYKEYS), '\t', 2, {SIZE(STICKYKEYS, cbSize), U(STICKYKEYS, dwFlags)}};
const Layout kAccessTimeout = {sizeof(ACCESSTIMEOUT), '\t', 3,
                               {SIZE(ACCESSTIMEOUT, cbSize), U(ACCESSTIMEOUT, dwFlags), U(ACCESSTIMEOUT, iTimeOutMSec)}};
// The two string members are the most that any layout here has; FnSysParamInfo provides room for
// three.
const Layout kSerialKeys = {sizeof(SERIALKEYSA), '\t', 7,
                            {SIZE(SERIALKEYSA, cbSize), U(SERIALKEYSA, dwFlags), S(SERIALKEYSA, lpszActivePort),
                             S(SERIALKEYSA, lpszPort), U(SERIALKEYSA, iBaudRate), U(SERIALKEYSA, iPortState),
                             U(SERIALKEYSA, iActive)}};
const Layout kSoundSentry = {sizeof(SOUNDSENTRYA), '\t', 12,
                             {SIZE(SOUNDSENTRYA, cbSize), U(SOUNDSENTRYA, dwFlags), U(SOUNDSENTRYA, iFSTextEffect),
                              U(SOUNDSENTRYA, iFSTextEffectMSec), U(SOUNDSENTRYA, iFSTextEffectColorBits),
                              U(SOUNDSENTRYA, iFSGrafEffect), U(SOUNDSENTRYA, iFSGrafEffectMSec),
                              U(SOUNDSENTRYA, iFSGrafEffectColor), U(SOUNDSENTRYA, iWindowsEffect),
                              U(SOUNDSENTRYA, iWindowsEffectMSec), S(SOUNDSENTRYA, lpszWindowsEffectDLL),
                              U(SOUNDSENTRYA, iWindowsEffectOrdinal)}};
const Layout kHighContrast = {sizeof(HIGHCONTRASTA), '\t', 3,
                              {SIZE(HIGHCONTRASTA, cbSize), U(HIGHCONTRASTA, dwFlags), S(HIGHCONTRASTA, lpszDefaultScheme)}};
const Layout kAnimation = {sizeof(ANIMATIONINFO), '\t', 2, {SIZE(ANIMATIONINFO, cbSize), I(ANIMATIONINFO, iMinAnimate)}};

// Guards the layouts at compile time. LOGFONTA is 5 * 4 + 8 + 32 = 60 bytes, ICONMETRICSA 4 * 4 +
// 60 = 76, and the last font of the non-client metrics starts at 280 and ends at 340. SOUNDSENTRYA
// with 12 members and SERIALKEYSA with 7 come to 48 and 28 only when pointers take four bytes, so
// a 64-bit build stops here.
static_assert(sizeof(LOGFONTA) == 60 && sizeof(ICONMETRICSA) == 76 && sizeof(SOUNDSENTRYA) == 48 &&
                  sizeof(SERIALKEYSA) == 28 && offsetof(NONCLIENTMETRICSA, lfMessageFont) + 60 == kNonClientMetricsSize,
              "the structures have the sizes their texts describe");

// The ways an action takes its value. Some actions want a number in uiParam and others the number
// itself in the place of the pvParam pointer; a row with the wrong form would hand Windows a value
// where it does not look, or an address that is none.
enum class Form { kGet, kSetUi, kSetPv, kSpacing, kDefaultLang, kSetWallpaper, kGetWallpaper, kNoValue, kExtension, kGetStruct, kSetStruct };

// The layout must be set for kGetStruct and kSetStruct, which use it without a test; the other
// forms leave it null.
struct SpiRow {
  UINT action;
  Form form;
  const Layout *layout = nullptr;
};

// This is also the list of what is allowed: an action without a row is refused before Windows is
// called. A new action needs the form that matches its parameters, and a structure action needs
// its layout as well.
const SpiRow kActions[] = {
    // 32-bit values read into pvParam
    {SPI_GETBEEP, Form::kGet}, {SPI_GETBORDER, Form::kGet}, {SPI_GETKEYBOARDSPEED, Form::kGet},
    {SPI_GETSCREENSAVETIMEOUT, Form::kGet}, {SPI_GETSCREENSAVEACTIVE, Form::kGet}, {SPI_GETKEYBOARDDELAY, Form::kGet},
    {SPI_GETICONTITLEWRAP, Form::kGet}, {SPI_GETMENUDROPALIGNMENT, Form::kGet}, {SPI_GETDRAGFULLWINDOWS, Form::kGet},
    {SPI_GETSHOWSOUNDS, Form::kGet}, {SPI_GETKEYBOARDPREF, Form::kGet}, {SPI_GETSCREENREADER, Form::kGet},
    {SPI_GETFONTSMOOTHING, Form::kGet}, {SPI_GETLOWPOWERTIMEOUT, Form::kGet}, {SPI_GETPOWEROFFTIMEOUT, Form::kGet},
    {SPI_GETLOWPOWERACTIVE, Form::kGet}, {SPI_GETPOWEROFFACTIVE, Form::kGet}, {SPI_GETMOUSETRAILS, Form::kGet},
    {SPI_GETSNAPTODEFBUTTON, Form::kGet}, {SPI_GETMOUSEHOVERWIDTH, Form::kGet}, {SPI_GETMOUSEHOVERHEIGHT, Form::kGet},
    {SPI_GETMOUSEHOVERTIME, Form::kGet}, {SPI_GETWHEELSCROLLLINES, Form::kGet}, {SPI_GETMENUSHOWDELAY, Form::kGet},
    {SPI_GETSHOWIMEUI, Form::kGet}, {SPI_GETMOUSESPEED, Form::kGet}, {SPI_GETSCREENSAVERRUNNING, Form::kGet},
    {SPI_GETDEFAULTINPUTLANG, Form::kGet}, {SPI_GETACTIVEWINDOWTRACKING, Form::kGet}, {SPI_GETMENUANIMATION, Form::kGet},
    {SPI_GETCOMBOBOXANIMATION, Form::kGet}, {SPI_GETLISTBOXSMOOTHSCROLLING, Form::kGet},
    {SPI_GETGRADIENTCAPTIONS, Form::kGet}, {SPI_GETKEYBOARDCUES, Form::kGet}, {SPI_GETACTIVEWNDTRKZORDER, Form::kGet},
    {SPI_GETHOTTRACKING, Form::kGet}, {SPI_GETMENUFADE, Form::kGet}, {SPI_GETSELECTIONFADE, Form::kGet},
    {SPI_GETTOOLTIPANIMATION, Form::kGet}, {SPI_GETTOOLTIPFADE, Form::kGet}, {SPI_GETCURSORSHADOW, Form::kGet},
    {SPI_GETMOUSESONAR, Form::kGet}, {SPI_GETMOUSECLICKLOCK, Form::kGet}, {SPI_GETMOUSEVANISH, Form::kGet},
    {SPI_GETFLATMENU, Form::kGet}, {SPI_GETDROPSHADOW, Form::kGet}, {SPI_GETUIEFFECTS, Form::kGet},
    {SPI_GETFOREGROUNDLOCKTIMEOUT, Form::kGet}, {SPI_GETACTIVEWNDTRKTIMEOUT, Form::kGet},
    {SPI_GETFOREGROUNDFLASHCOUNT, Form::kGet}, {SPI_GETCARETWIDTH, Form::kGet}, {SPI_GETMOUSECLICKLOCKTIME, Form::kGet},
    {SPI_GETFONTSMOOTHINGTYPE, Form::kGet}, {SPI_GETFONTSMOOTHINGCONTRAST, Form::kGet},
    {SPI_GETFOCUSBORDERWIDTH, Form::kGet}, {SPI_GETFOCUSBORDERHEIGHT, Form::kGet},
    // numbers set through uiParam
    {SPI_SETBEEP, Form::kSetUi}, {SPI_SETBORDER, Form::kSetUi}, {SPI_SETKEYBOARDSPEED, Form::kSetUi},
    {SPI_SETSCREENSAVETIMEOUT, Form::kSetUi}, {SPI_SETSCREENSAVEACTIVE, Form::kSetUi}, {SPI_SETKEYBOARDDELAY, Form::kSetUi},
    {SPI_SETICONTITLEWRAP, Form::kSetUi}, {SPI_SETMENUDROPALIGNMENT, Form::kSetUi}, {SPI_SETDOUBLECLKWIDTH, Form::kSetUi},
    {SPI_SETDOUBLECLKHEIGHT, Form::kSetUi}, {SPI_SETDOUBLECLICKTIME, Form::kSetUi},
    {SPI_SETMOUSEBUTTONSWAP, Form::kSetUi}, {SPI_SETDRAGFULLWINDOWS, Form::kSetUi}, {SPI_SETPENWINDOWS, Form::kSetUi},
    {SPI_SETSHOWSOUNDS, Form::kSetUi}, {SPI_SETKEYBOARDPREF, Form::kSetUi}, {SPI_SETSCREENREADER, Form::kSetUi},
    {SPI_SETFONTSMOOTHING, Form::kSetUi}, {SPI_SETDRAGWIDTH, Form::kSetUi}, {SPI_SETDRAGHEIGHT, Form::kSetUi},
    {SPI_SETLOWPOWERTIMEOUT, Form::kSetUi}, {SPI_SETPOWEROFFTIMEOUT, Form::kSetUi}, {SPI_SETLOWPOWERACTIVE, Form::kSetUi},
    {SPI_SETPOWEROFFACTIVE, Form::kSetUi}, {SPI_SETMOUSETRAILS, Form::kSetUi}, {SPI_SETSNAPTODEFBUTTON, Form::kSetUi},
    {SPI_SETMOUSEHOVERWIDTH, Form::kSetUi}, {SPI_SETMOUSEHOVERHEIGHT, Form::kSetUi},
    {SPI_SETMOUSEHOVERTIME, Form::kSetUi}, {SPI_SETWHEELSCROLLLINES, Form::kSetUi}, {SPI_SETMENUSHOWDELAY, Form::kSetUi},
    {SPI_SETSHOWIMEUI, Form::kSetUi}, {SPI_SETMOUSECLICKLOCK, Form::kSetUi}, {SPI_SETMOUSECLICKLOCKTIME, Form::kSetUi},
    // numbers set through pvParam
    {SPI_SETMOUSESPEED, Form::kSetPv}, {SPI_SETACTIVEWINDOWTRACKING, Form::kSetPv}, {SPI_SETMENUANIMATION, Form::kSetPv},
    {SPI_SETCOMBOBOXANIMATION, Form::kSetPv}, {SPI_SETLISTBOXSMOOTHSCROLLING, Form::kSetPv},
    {SPI_SETGRADIENTCAPTIONS, Form::kSetPv}, {SPI_SETKEYBOARDCUES, Form::kSetPv}, {SPI_SETACTIVEWNDTRKZORDER, Form::kSetPv},
    {SPI_SETHOTTRACKING, Form::kSetPv}, {SPI_SETMENUFADE, Form::kSetPv}, {SPI_SETSELECTIONFADE, Form::kSetPv},
    {SPI_SETTOOLTIPANIMATION, Form::kSetPv}, {SPI_SETTOOLTIPFADE, Form::kSetPv}, {SPI_SETCURSORSHADOW, Form::kSetPv},
    {SPI_SETMOUSESONAR, Form::kSetPv}, {SPI_SETMOUSEVANISH, Form::kSetPv}, {SPI_SETFLATMENU, Form::kSetPv},
    {SPI_SETDROPSHADOW, Form::kSetPv}, {SPI_SETUIEFFECTS, Form::kSetPv}, {SPI_SETFOREGROUNDLOCKTIMEOUT, Form::kSetPv},
    {SPI_SETACTIVEWNDTRKTIMEOUT, Form::kSetPv}, {SPI_SETFOREGROUNDFLASHCOUNT, Form::kSetPv},
    {SPI_SETCARETWIDTH, Form::kSetPv}, {SPI_SETFONTSMOOTHINGTYPE, Form::kSetPv},
    {SPI_SETFONTSMOOTHINGCONTRAST, Form::kSetPv}, {SPI_SETFOCUSBORDERWIDTH, Form::kSetPv},
    {SPI_SETFOCUSBORDERHEIGHT, Form::kSetPv},
    // the rest
    {SPI_ICONHORIZONTALSPACING, Form::kSpacing}, {SPI_ICONVERTICALSPACING, Form::kSpacing},
    {SPI_SETDEFAULTINPUTLANG, Form::kDefaultLang}, {SPI_SETDESKWALLPAPER, Form::kSetWallpaper},
    {SPI_GETDESKWALLPAPER, Form::kGetWallpaper}, {SPI_SETDESKPATTERN, Form::kNoValue}, {SPI_SETCURSORS, Form::kNoValue},
    {SPI_SETICONS, Form::kNoValue}, {SPI_SETLANGTOGGLE, Form::kNoValue}, {SPI_GETWINDOWSEXTENSION, Form::kExtension},
    {SPI_GETMOUSE, Form::kGetStruct, &kMouse}, {SPI_SETMOUSE, Form::kSetStruct, &kMouse},
    {SPI_GETWORKAREA, Form::kGetStruct, &kWorkArea}, {SPI_SETWORKAREA, Form::kSetStruct, &kWorkArea},
    {SPI_GETICONTITLELOGFONT, Form::kGetStruct, &kLogFont}, {SPI_SETICONTITLELOGFONT, Form::kSetStruct, &kLogFont},
    {SPI_GETNONCLIENTMETRICS, Form::kGetStruct, &kNonClient}, {SPI_SETNONCLIENTMETRICS, Form::kSetStruct, &kNonClient},
    {SPI_GETMINIMIZEDMETRICS, Form::kGetStruct, &kMinimized}, {SPI_SETMINIMIZEDMETRICS, Form::kSetStruct, &kMinimized},
    {SPI_GETICONMETRICS, Form::kGetStruct, &kIconMetrics}, {SPI_SETICONMETRICS, Form::kSetStruct, &kIconMetrics},
    {SPI_GETFILTERKEYS, Form::kGetStruct, &kFilterKeys}, {SPI_SETFILTERKEYS, Form::kSetStruct, &kFilterKeys},
    {SPI_GETTOGGLEKEYS, Form::kGetStruct, &kToggleKeys}, {SPI_SETTOGGLEKEYS, Form::kSetStruct, &kToggleKeys},
    {SPI_GETMOUSEKEYS, Form::kGetStruct, &kMouseKeys}, {SPI_SETMOUSEKEYS, Form::kSetStruct, &kMouseKeys},
    {SPI_GETSTICKYKEYS, Form::kGetStruct, &kStickyKeys}, {SPI_SETSTICKYKEYS, Form::kSetStruct, &kStickyKeys},
    {SPI_GETACCESSTIMEOUT, Form::kGetStruct, &kAccessTimeout}, {SPI_SETACCESSTIMEOUT, Form::kSetStruct, &kAccessTimeout},
    {SPI_GETSERIALKEYS, Form::kGetStruct, &kSerialKeys}, {SPI_SETSERIALKEYS, Form::kSetStruct, &kSerialKeys},
    {SPI_GETSOUNDSENTRY, Form::kGetStruct, &kSoundSentry}, {SPI_SETSOUNDSENTRY, Form::kSetStruct, &kSoundSentry},
    {SPI_GETHIGHCONTRAST, Form::kGetStruct, &kHighContrast}, {SPI_SETHIGHCONTRAST, Form::kSetStruct, &kHighContrast},
    {SPI_GETANIMATION, Form::kGetStruct, &kAnimation}, {SPI_SETANIMATION, Form::kSetStruct, &kAnimation},
};

// Gives 14 items parted by bars, in the order ParseFont expects, for example
// "-12|0|0|0|400|0|0|0|0|0|0|0|0|Arial". The bar differs from the tab between structure members,
// so a font can stand as one item inside a larger text.
std::string FontText(const LOGFONTA &f) {
  char text[kFieldMax];
  snprintf(text, sizeof text, "%ld|%ld|%ld|%ld|%ld|%d|%d|%d|%d|%d|%d|%d|%d|%s", f.lfHeight, f.lfWidth,
           f.lfEscapement, f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
           f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily, f.lfFaceName);
  return text;
}

// Thirteen numbers and the face name.
constexpr int kFontFields = 14;

// Fills a font from the text that FontText writes. The count is tested first, so a text with
// missing or extra items leaves the font untouched.
int ParseFont(BDS *bds, const char *text, LOGFONTA *f) {
  if (CountDelimitedFields(text, '|') != kFontFields) return Fail(bds, kMsgSysParamInfoInvalidValueIncorrectNumberItems);
  int32_t v[kFontFields - 1];
  // Items count from 1, so v[0] comes from item 1 and v[12] from item 13.
  for (int i = 0; i < kFontFields - 1; ++i) v[i] = GetDelimitedInt(bds, text, '|', i + 1);
  // One test after the loop covers all thirteen numbers, since the error stays in bds; nothing is
  // stored in the font until it has passed.
  if (bds->error.err) return 0;
  f->lfHeight = v[0], f->lfWidth = v[1], f->lfEscapement = v[2], f->lfOrientation = v[3], f->lfWeight = v[4];
  // The cast keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
  f->lfItalic = BYTE(v[5]), f->lfUnderline = BYTE(v[6]), f->lfStrikeOut = BYTE(v[7]), f->lfCharSet = BYTE(v[8]);
  f->lfOutPrecision = BYTE(v[9]), f->lfClipPrecision = BYTE(v[10]), f->lfQuality = BYTE(v[11]);
  f->lfPitchAndFamily = BYTE(v[12]);
  char face[kFieldMax] = "";
  GetDelimitedField(bds, text, '|', kFontFields, face, sizeof face);
  // Keeps at most 31 characters and always ends the name, as the 32 characters of lfFaceName
  // require.
  lstrcpynA(f->lfFaceName, face, kFaceNameMax);
  return 1;
}

// Walks the layout and appends each member as text. Strings are copied out through the pointers in
// the structure, so these must still be valid when this runs.
std::string StructText(const Layout &layout, const uint8_t *data) {
  std::string text;
  for (int i = 0; i < layout.count; ++i) {
    const Field &field = layout.fields[i];
    const uint8_t *at = data + field.offset;
    if (i) text += layout.separator;
    // Enough for any 32-bit number: at most ten digits, a sign and the terminator.
    char number[16];
    switch (field.kind) {
      case Member::kSize:
      // The size member is printed like any other number, so for kNonClient the text starts with
      // 340.
      case Member::kUnsigned: snprintf(number, sizeof number, "%lu", *reinterpret_cast<const unsigned long *>(at)); text += number; break;
      case Member::kSigned: snprintf(number, sizeof number, "%ld", *reinterpret_cast<const long *>(at)); text += number; break;
      case Member::kString: {
        // The member holds a pointer, so it is read as one and followed, unlike a font, which lies
        // inside the structure itself.
        const char *s = *reinterpret_cast<char *const *>(at);
        text += s ? s : kNullText;
        break;
      }
      case Member::kFont: text += FontText(*reinterpret_cast<const LOGFONTA *>(at)); break;
    }
  }
  return text;
}

// Fills the structure from its text; the size member always gets the
// structure's own size. strings keeps the texts the structure points to.
int ParseStruct(BDS *bds, const Layout &layout, const char *text, uint8_t *data, char (*strings)[kStringMax]) {
  // The count must be exact, as items are matched to members by position alone. For kMouse
  // "6,10,1" passes, while "6,10" is refused.
  if (CountDelimitedFields(text, layout.separator) != layout.count)
    return Fail(bds, kMsgSysParamInfoInvalidValueIncorrectNumberItems);
  int next_string = 0;
  for (int i = 0; i < layout.count; ++i) {
    const Field &field = layout.fields[i];
    uint8_t *at = data + field.offset;
    switch (field.kind) {
      // The item in the text has to be there for the count, but its number is ignored: a script
      // cannot make Windows read past the structure.
      case Member::kSize: *reinterpret_cast<uint32_t *>(at) = layout.size; break;
      case Member::kUnsigned:
      case Member::kSigned: *reinterpret_cast<int32_t *>(at) = GetDelimitedInt(bds, text, layout.separator, i + 1); break;
      case Member::kString: {
        // Each string member takes the next buffer, so the caller must supply at least as many as
        // the layout has strings.
        char *s = strings[next_string++];
        GetDelimitedField(bds, text, layout.separator, i + 1, s, kStringMax);
        *reinterpret_cast<char **>(at) = strcmp(s, kNullText) ? s : nullptr;
        break;
      }
      case Member::kFont: {
        char font[kFieldMax] = "";
        // The font is cut out whole first and then split at its bars by ParseFont.
        GetDelimitedField(bds, text, layout.separator, i + 1, font, sizeof font);
        if (!ParseFont(bds, font, reinterpret_cast<LOGFONTA *>(at))) return 0;
        break;
      }
    }
    // Stops at the first item that cannot be read; the structure is then only partly filled and
    // must not be used.
    if (bds->error.err) return 0;
  }
  return 1;
}

// A failed call answers "*UNSUPPORTED*", its reason recorded.
int Unsupported(BDS *bds, ExprCell *result) {
  // The error code is fetched before anything else here, because a further Windows call could
  // replace it.
  SaveLastError(bds, long(GetLastError()), "SystemParametersInfo", 0);
  return SetTextResult(bds, result, kUnsupported);
}

// Shared by the setting forms. The callers pass an empty answer, so a script tells success from
// failure by comparing with *UNSUPPORTED*.
int Call(BDS *bds, ExprCell *result, UINT action, UINT ui, void *pv, UINT win_ini, const std::string &answer) {
  if (!SystemParametersInfoA(action, ui, pv, win_ini)) return Unsupported(bds, result);
  return SetTextResult(bds, result, answer.c_str());
}

}  // namespace

int FnSysParamInfo(BDS *bds, ExprCell *result, int32_t action, const char *value, int32_t win_ini, int with_value) {
  if (!value) value = "";
  // The flag is a sum of SPIF_UPDATEINIFILE (1) and SPIF_SENDCHANGE (2), hence 0 to 3. It is
  // tested only along with a value; without one, 0 is passed on below.
  if (with_value && (win_ini < 0 || win_ini > 3)) return Fail(bds, kMsgSysParamInfoInvalidIniUpdateFlag);
  const SpiRow *row = nullptr;
  for (const SpiRow &r : kActions)
    if (r.action == UINT(action)) row = &r;
  if (!row) return Fail(bds, kMsgSysParamInfoInvalidRequestNumber);
  // Text that is no integer leaves number at 0, so the forms that need a number test is_number and
  // not the number itself.
  bool is_number = with_value && IsIntString(value);
  int32_t number = is_number ? StrToInt(value) : 0;
  UINT flag = with_value ? UINT(win_ini) : 0;
  switch (row->form) {
    case Form::kGet:
    case Form::kSpacing: {
      // The icon spacing actions both read and set under one number: a value makes it a set
      // through uiParam, and without one the row shares the reading code below.
      if (row->form == Form::kSpacing && with_value) {
        if (!is_number) return Fail(bds, kMsgSysParamInfoInvalidValueMustNumber);
        return Call(bds, result, row->action, UINT(number), nullptr, flag, "");
      }
      // Starts at 0 so that nothing undefined is printed if an action fills less than 32 bits.
      int32_t got = 0;
      if (!SystemParametersInfoA(row->action, 0, &got, 0)) return Unsupported(bds, result);
      char text[16];
      // Printed as signed: a result with all 32 bits set, such as a wheel setting of one page at a
      // time, reads "-1".
      snprintf(text, sizeof text, "%ld", static_cast<long>(got));
      return SetTextResult(bds, result, text);
    }
    case Form::kSetUi:
    case Form::kSetPv:
    case Form::kDefaultLang:
      if (!with_value) return Fail(bds, kMsgSysParamInfoValueNotSpecified);
      if (!is_number) return Fail(bds, kMsgSysParamInfoInvalidValueMustNumber);
      if (row->form == Form::kSetUi) return Call(bds, result, row->action, UINT(number), nullptr, flag, "");
      // The number itself takes the place of the pointer: "10" for SPI_SETMOUSESPEED passes the
      // pointer value 10, not the address of a 10.
      if (row->form == Form::kSetPv)
        return Call(bds, result, row->action, 0, reinterpret_cast<void *>(intptr_t(number)), flag, "");
      // The one action that wants an address: Windows reads the input locale handle from number,
      // which lives until the call returns.
      return Call(bds, result, row->action, 0, &number, flag, "");
    case Form::kSetWallpaper: {
      if (!with_value) return Fail(bds, kMsgSysParamInfoValueNotSpecified);
      char path[kWallpaperMax];
      // A path longer than 499 characters is cut.
      lstrcpynA(path, value, sizeof path);
      // The word *DEFAULT*, in upper or lower case, becomes a null pointer; any other text, even
      // an empty one, is passed as a path.
      return Call(bds, result, row->action, 0, lstrcmpiA(value, kDefaultWallpaper) ? path : nullptr, flag, "");
    }
    case Form::kGetWallpaper: {
      // One byte more than the size given to Windows, and zeroed, so the text always has an end.
      char path[kWallpaperMax + 1] = "";
      if (!SystemParametersInfoA(row->action, kWallpaperMax, path, 0)) return Unsupported(bds, result);
      return SetTextResult(bds, result, path);
    }
    // No value is asked for, and one that is given is ignored apart from its update flag.
    case Form::kNoValue: return Call(bds, result, row->action, 0, nullptr, flag, "");
    case Form::kExtension: {
      char text[16];
      // Here the return value is the answer, so a zero is reported as "0" and not as
      // *UNSUPPORTED*.
      snprintf(text, sizeof text, "%d", SystemParametersInfoA(row->action, 1, nullptr, 0));
      return SetTextResult(bds, result, text);
    }
    case Form::kGetStruct: {
      // Sized for the largest structure of the table. The size goes into the first four bytes
      // because Windows checks cbSize before it fills the rest; in a structure without that member
      // the call overwrites it.
      uint8_t data[sizeof(NONCLIENTMETRICSA)] = {};
      *reinterpret_cast<UINT *>(data) = row->layout->size;
      // Windows takes no size for the mouse values and the work area; the other structures, the
      // plain font included, pass theirs in uiParam.
      UINT ui = row->layout == &kMouse || row->layout == &kWorkArea ? 0 : row->layout->size;
      if (!SystemParametersInfoA(row->action, ui, data, 0)) return Unsupported(bds, result);
      return SetTextResult(bds, result, StructText(*row->layout, data).c_str());
    }
    case Form::kSetStruct: {
      if (!with_value) return Fail(bds, kMsgSysParamInfoValueNotSpecified);
      // Must come before ParseStruct, which would refuse an empty text for its number of items.
      // The null pointer makes Windows reset the work area to the full screen.
      if (row->layout->empty_is_null && !*value) return Call(bds, result, row->action, 0, nullptr, flag, "");
      uint8_t data[sizeof(NONCLIENTMETRICSA)] = {};
      // The structure points into these buffers, so they have to stay alive until Call has
      // returned.
      char strings[3][kStringMax] = {};
      if (!ParseStruct(bds, *row->layout, value, data, strings)) return 0;
      UINT ui = row->layout == &kMouse || row->layout == &kWorkArea ? 0 : row->layout->size;
      return Call(bds, result, row->action, ui, data, flag, "");
    }
  }
  // Not reached by any form of the table, since each case returns.
  return 0;
}
