// The fourth dispatch range: the keywords from "strcat" to "yields".
#include <cwchar>
#include "dispatch/dispatch_common.h"
#include "dispatch/inline_builtins.h"
#include "dispatch/gateway.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/system/system_info.h"
#include "lib/system/input_functions.h"
#include "lib/system/window_functions.h"
#include "lib/system/system_params.h"
#include "lib/system/trust.h"
#include "lib/values/code_pages.h"
#include "lib/values/dbcs.h"
#include "lib/values/fixed_width.h"
#include "lib/values/float_math.h"
#include "lib/values/string_compare.h"
#include "lib/values/string_edit.h"
#include "lib/values/string_search.h"
#include "lib/values/time_date.h"
#include "lib/values/value_lists.h"
#include "lib/values/wildcard.h"
#include "engine/core/process_state.h"
#include "engine/exec/message_pump.h"
#include "engine/lex/tokenizer.h"
#include "lib/system/probes.h"
#include "ui/ask_boxes.h"

namespace {

// Maps the keywords for text, time, version and window operations to their adapters, in one
// constant table ordered by id. Most adapters only unpack the numbered arguments and forward them;
// where related keywords share a function, a comparison on the id becomes a flag argument. String
// insertion and overlay, and the system parameter query, have functions of their own, because what
// they pass depends on c.k as well as on the arguments. Errors found here go into the BDS, with 0
// as the result. The range object at the end hands the table and its length to the rest of the
// program.
constexpr int kWinConfig = 45;

// Sets the number and returns 0, so that a check can fail in one statement. It does not stop
// anything by itself: the caller has to return its result at once, or the operation would still
// run.
int SetError(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// Turns a null text into an empty one for code that must read through the pointer. The narrow
// StrCmp and StriCmp rows wrap both arguments in it before lstrcmpA and lstrcmpiA, so a null
// compares like an empty text.
const char *Or(const char *text) { return text ? text : ""; }
// The wide overload under the same name; InsertOrOverlay relies on it before it indexes the
// padding and before wcslen, which must not be given null.
const wchar_t *Or(const wchar_t *text) { return text ? text : L""; }

// StrInsert and StrOverlay: a single space pads when no padding is given,
// and the whole new text is used when no length is given.
template <bool Overlay>
int InsertOrOverlay(DispatchCall &c) {
  // Both rows have this one adapter and no second, and it works on wide text only, so the platform
  // must be checked before the first c.Wide call.
  if (!g_platform.nt) return SetError(c.bds, kMsgFunctionNotSupportedVersionWindows);
  // The test of c.k comes first, so argument 3 is not read when c.k is below 3. Padding that is
  // present but null or empty also becomes one space, so the operation gets at least one character
  // to pad with. Longer padding such as "*-" is passed on whole.
  const wchar_t *pad = c.k < 3 || !Or(c.Wide(3))[0] ? L" " : c.Wide(3);
  // With c.k at 4 and the new text "abc", the length is 3. With c.k at 5 or more, argument 5 is
  // used exactly as given, and a zero or a negative number is not replaced by the text's length.
  // The count is in wchar_t units, which can exceed the number of visible characters.
  int32_t length = c.k >= 5 ? c.Int(5) : int32_t(wcslen(Or(c.Wide(2))));
  // The choice is fixed for each instantiation. The two functions need the same signature, since
  // one pointer variable holds either.
  auto operation = Overlay ? FnStrOverlayW : FnStrInsertW;
  // Argument 4 is the start position, and both rows give it the default 1. The script's order is
  // kept, with the adjusted padding and length in places 3 and 5.
  operation(c.bds, c.R, c.Wide(1), c.Wide(2), pad, c.Int(4), length);
  // The operation's own return value is not looked at. The adapter returns 0 here just as it does
  // after a failed platform check, so this number says nothing about success.
  return 0;
}

// A c.k of 1 goes through with a final false, and 3 goes through with a final true. The row also
// gives defaults for arguments 2 and 3, an empty text and 0, so the flag is what tells the
// function that values were really supplied.
int SysParamInfo(DispatchCall &c) {
  // Arguments 2 and 3 belong together, so a c.k of 2 is refused before anything is read. Without
  // this check it would go on like a plain query, because the flag below is true only for 3.
  if (c.k == 2) return SetError(c.bds, kMsgSysParamInfoIncorrectNumberParametersMust1);
  return FnSysParamInfo(c.bds, c.R, c.Int(1), c.Text(2), c.Int(3), c.k == 3);
}

// Here for Tan and Tanh. The adapter of the same name in the third range is local to that file, so
// each range needs its own.
constexpr Adapter kFloatMath = DO(FnFloatMath(c.bds, c.id, c.R, c.Flt(1)));
// StrCharCount and StrLen share this adapter and its wide partner, and no id is passed, so the two
// keywords give the same result.
constexpr Adapter kStrCharCount = OP(StrCharCount(c.bds, c.Text(1)));
constexpr Adapter kStrCharCountW = OP(StrCharCountW(c.bds, c.Wide(1)));
// StrFix and StrFixChars are the same operation. The byte-counting forms, StrFixBytes and
// StrFixBytesL, call different functions and must not be pointed here.
constexpr Adapter kStrFix = DO(FnStrFix(c.bds, c.R, c.F));
constexpr Adapter kStrFixW = DO(FnStrFixW(c.bds, c.R, c.F));
// The left-hand counterpart, shared in the same way by StrFixLeft and StrFixCharsL.
constexpr Adapter kStrFixLeft = DO(FnStrFixLeft(c.bds, c.R, c.F));
constexpr Adapter kStrFixLeftW = DO(FnStrFixLeftW(c.bds, c.R, c.F));
// The argument is read as a float, so a delay such as 0.5 reaches WaitSeconds with its fraction.
constexpr Adapter kWait = OP(WaitSeconds(c.bds, c.Flt(1)));
// The flag is true for TimeYmdHms and false for TimeDate. A further keyword given this adapter
// would count as TimeDate.
constexpr Adapter kTimeDate = DO(FnTimeDate(c.bds, c.R, c.id == KW_TIMEYMDHMS));
// True asks for seconds and false for days, both as a plain number. TimeDiff is not part of this
// pair: it has its own function and a cell result.
constexpr Adapter kTimeDiffDaysSecs = OP(FnTimeDiffDaysSecs(c.bds, c.Text(1), c.Text(2), c.id == KW_TIMEDIFFSECS));
// The flag is true for VersionDll only; the two keywords are otherwise handled alike.
constexpr Adapter kVersion = DO(FnVersion(c.bds, c.R, c.id == KW_VERSIONDLL));
// Two keyword spellings, WinActivChild and WinActiveChild, lead to this adapter and its wide
// partner, so a change here affects scripts that use either.
constexpr Adapter kWinActivChild = OP(FnWinActivChild(c.bds, c.Text(1), c.Text(2)));
constexpr Adapter kWinActivChildW = OP(FnWinActivChildW(c.bds, c.Wide(1), c.Wide(2)));
// The 0 and the empty text ask for the list without a parent window; the WinItemChild row calls
// the same function with 1 and its first argument. The last flag is true for WinItemNameId.
constexpr Adapter kWinItemize = DO(FnWinItemize(c.bds, c.R, 0, "", c.id == KW_WINITEMNAMEID));
constexpr Adapter kWinItemizeW = DO(FnWinItemizeW(c.bds, c.R, 0, L"", c.id == KW_WINITEMNAMEID));

// Some rows hold no more than a constant: WinConfig returns kWinConfig without calling anything.
// Others reach one function with different fixed numbers. For AskListBox the first number is 0 for
// the TextBox keywords and 1 for TextSelect, and the number after the texts is 1 for TextBoxSort.
// FnWinParm gets a last argument of 0 to read and 1 to set, and StrIndex passes 1 where StrIndexNc
// passes 0. Defaults differ between neighbours too: WinWaitClose gives argument 2 the value -1,
// while WinWaitExist and WinWaitReady have no default.
constexpr DispatchRow kRows[] = {
    {KW_STRCAT, DR_CELL, DF_ONE, DO(FnStrCat(c.bds, c.R, c.F))},
    {KW_STRCHARCOUNT, DR_INT, DF_FLAG, kStrCharCount, kStrCharCountW},
    {KW_STRCLEAN, DR_CELL, DF_FLAG_NT,
     DO(FnStrClean(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Int(5))),
     DO(FnStrCleanW(c.bds, c.R, c.Wide(1), c.Wide(2), c.Wide(3), c.Int(4), c.Int(5)))},
    {KW_STRCMP, DR_INT, DF_FLAG, OP(lstrcmpA(Or(c.Text(1)), Or(c.Text(2)))),
     OP(CompareStrW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_STRCNT, DR_INT, DF_FLAG_NT, OP(FnStrCnt(c.bds, c.Text(1), c.Text(2), c.Int(3), c.Int(4), c.Int(5))),
     OP(FnStrCntW(c.bds, c.Wide(1), c.Wide(2), c.Int(3), c.Int(4), c.Int(5)))},
    {KW_STRFILL, DR_CELL, DF_FLAG, DO(FnStrFill(c.bds, c.R, c.Text(1), c.Int(2))),
     DO(FnStrFillW(c.bds, c.R, c.Wide(1), c.Int(2)))},
    {KW_STRFIX, DR_CELL, DF_FLAG, kStrFix, kStrFixW},
    {KW_STRFIXBYTES, DR_CELL, DF_FLAG, DO(FnStrFixBytes(c.bds, c.R, c.F)), DO(FnStrFixBytesW(c.bds, c.R, c.F))},
    {KW_STRFIXBYTESL, DR_CELL, DF_FLAG, DO(FnStrFixBytesL(c.bds, c.R, c.F)), DO(FnStrFixBytesLW(c.bds, c.R, c.F))},
    {KW_STRFIXCHARS, DR_CELL, DF_FLAG, kStrFix, kStrFixW},
    {KW_STRFIXCHARSL, DR_CELL, DF_FLAG, kStrFixLeft, kStrFixLeftW},
    {KW_STRFIXLEFT, DR_CELL, DF_FLAG, kStrFixLeft, kStrFixLeftW},
    {KW_STRICMP, DR_INT, DF_FLAG, OP(lstrcmpiA(Or(c.Text(1)), Or(c.Text(2)))),
     OP(CompareStrNoCaseW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_STRINDEX, DR_INT, DF_FLAG, OP(FnStrIndex(c.bds, c.F, 1)), OP(FnStrIndexW(c.bds, c.F, 1))},
    {KW_STRINDEXNC, DR_INT, DF_FLAG_NT, OP(FnStrIndex(c.bds, c.F, 0)), OP(FnStrIndexW(c.bds, c.F, 0))},
    {KW_STRINDEXWILD, DR_INT, DF_FLAG, OP(FnStrIndexWild(c.bds, c.Text(1), c.Text(2), c.Int(3))),
     OP(FnStrIndexWildW(c.bds, c.Wide(1), c.Wide(2), c.Int(3)))},
    {KW_STRINSERT, DR_CELL, DF_ONE, InsertOrOverlay<false>, nullptr, {DEF_INT(4, 1)}},
    {KW_STRLEN, DR_INT, DF_FLAG, kStrCharCount, kStrCharCountW},
    {KW_STRLENWILD, DR_INT, DF_FLAG, OP(FnStrLenWild(c.bds, c.Text(1), c.Text(2), c.Int(3))),
     OP(FnStrLenWildW(c.bds, c.Wide(1), c.Wide(2), c.Int(3)))},
    {KW_STRLOWER, DR_CELL, DF_FLAG_NT, DO(FnStrLower(c.bds, c.R, c.F)), DO(FnStrLowerW(c.bds, c.R, c.F))},
    {KW_STROVERLAY, DR_CELL, DF_ONE, InsertOrOverlay<true>, nullptr, {DEF_INT(4, 1)}},
    {KW_STRREPLACE, DR_CELL, DF_FLAG, DO(FnStrReplace(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3))),
     DO(FnStrReplaceW(c.bds, c.R, c.Wide(1), c.Wide(2), c.Wide(3)))},
    {KW_STRSCAN, DR_INT, DF_FLAG, OP(FnStrScan(c.bds, c.F)), OP(FnStrScanW(c.bds, c.F))},
    {KW_STRSUB, DR_CELL, DF_FLAG, DO(FnStrSub(c.bds, c.R, c.F)), DO(FnStrSubW(c.bds, c.R, c.F))},
    {KW_STRSUBWILD, DR_CELL, DF_FLAG, DO(FnStrSubWild(c.bds, c.R, c.Text(1), c.Text(2), c.Int(3))),
     DO(FnStrSubWildW(c.bds, c.R, c.Wide(1), c.Wide(2), c.Int(3)))},
    {KW_STRTRIM, DR_CELL, DF_FLAG, DO(FnStrTrim(c.bds, c.Text(1), c.R)), DO(FnStrTrimW(c.bds, c.Wide(1), c.R))},
    {KW_STRTYPEINFO, DR_CELL, DF_NT, DO(FnStrTypeInfo(c.bds, c.R, c.Text(1), c.Int(2))),
     DO(FnStrTypeInfoW(c.bds, c.R, c.Wide(1), c.Int(2)))},
    {KW_STRUPPER, DR_CELL, DF_FLAG_NT, DO(FnStrUpper(c.bds, c.R, c.F)), DO(FnStrUpperW(c.bds, c.R, c.F))},
    {KW_SYSPARAMINFO, DR_CELL, DF_ONE, SysParamInfo, nullptr, {DEF_TEXT(2, ""), DEF_INT(3, 0)}},
    {KW_TAN, DR_CELL, DF_ONE, kFloatMath},
    {KW_TANH, DR_CELL, DF_ONE, kFloatMath},
    {KW_TERMINATE, DR_INT, DF_FLAG, OP(BuiltinTerminate(c.bds, c.Int(1), c.Text(2), c.Text(3))),
     OP(BuiltinTerminateW(c.bds, c.Int(1), c.Wide(2), c.Wide(3)))},
    {KW_TERMINATEAPP, DR_INT, DF_NT, OP(FnTerminateApp(c.bds, c.Text(1), c.Int(2), c.Int(3))),
     OP(FnTerminateAppW(c.bds, c.Wide(1), c.Int(2), c.Int(3)))},
    {KW_TEXTBOX, DR_CELL, DF_ONE, DO(AskListBox(c.bds, c.R, 0, c.Text(1), c.Text(2), "", 0, 2, 0))},
    {KW_TEXTBOXSORT, DR_CELL, DF_ONE, DO(AskListBox(c.bds, c.R, 0, c.Text(1), c.Text(2), "", 1, 2, 0))},
    {KW_TEXTSELECT, DR_CELL, DF_ONE, DO(AskListBox(c.bds, c.R, 1, c.Text(1), c.Text(2), c.Text(3), 0, 2, 0))},
    {KW_TIMEADD, DR_CELL, DF_ONE, DO(FnTimeAdd(c.bds, c.R, c.Text(1), c.Text(2)))},
    {KW_TIMEDATE, DR_CELL, DF_ONE, kTimeDate},
    {KW_TIMEDELAY, DR_INT, DF_ONE, kWait},
    {KW_TIMEDIFF, DR_CELL, DF_ONE, DO(FnTimeDiff(c.bds, c.R, c.Text(1), c.Text(2)))},
    {KW_TIMEDIFFDAYS, DR_INT, DF_ONE, kTimeDiffDaysSecs},
    {KW_TIMEDIFFSECS, DR_INT, DF_ONE, kTimeDiffDaysSecs},
    {KW_TIMEJULIANDAY, DR_INT, DF_ONE, OP(FnTimeJulianDay(c.bds, c.Text(1)))},
    {KW_TIMEJULTOYMD, DR_CELL, DF_ONE, DO(FnTimeJulToYmd(c.bds, c.R, c.Int(1)))},
    {KW_TIMESUBTRACT, DR_CELL, DF_ONE, DO(FnTimeSubtract(c.bds, c.R, c.Text(1), c.Text(2)))},
    {KW_TIMEWAIT, DR_INT, DF_ONE, OP(FnTimeWait(c.bds, c.Text(1), 0))},
    {KW_TIMEYMDHMS, DR_CELL, DF_ONE, kTimeDate},
    {KW_UACELEVATIONLEVEL, DR_INT, DF_ONE, OP(FnUacElevationLevel())},
    {KW_UACEXEPROMPTTEST, DR_INT, DF_ONE, OP(FnUacExePromptTest(c.bds, c.Wide(1)))},
    {KW_UACMANIFESTSETTINGS, DR_CELL, DF_ONE, DO(FnUacManifestSettings(c.bds, c.R, c.Int(1)))},
    // "uacprotecteddirectory" has no operation: 3046.
    {KW_VERSION, DR_CELL, DF_ONE, kVersion},
    {KW_VERSIONDLL, DR_CELL, DF_ONE, kVersion},
    {KW_WAITFORKEY, DR_INT, DF_ONE, OP(FnWaitForKey(c.bds, c.F))},
    {KW_WAITFORKEYEX, DR_INT, DF_ONE, OP(FnWaitForKeyEx(c.bds, c.Text(1), c.Flt(2)))},
    {KW_WALLPAPER, DR_INT, DF_ONE, OP(FnWallpaper(c.bds, c.Text(1), c.Int(2)))},
    {KW_WINACTIVATE, DR_INT, DF_NT, OP(FnWinActivate(c.bds, c.Text(1))), OP(FnWinActivateW(c.bds, c.Wide(1)))},
    {KW_WINACTIVCHILD, DR_INT, DF_NT, kWinActivChild, kWinActivChildW},
    {KW_WINACTIVECHILD, DR_INT, DF_NT, kWinActivChild, kWinActivChildW},
    {KW_WINARRANGE, DR_ONE, DF_ONE, DO(FnWinArrange(c.bds, c.Text(1)))},
    {KW_WINCLOSE, DR_INT, DF_NT, OP(FnWinClose(c.bds, c.Text(1))), OP(FnWinCloseW(c.bds, c.Wide(1)))},
    {KW_WINCLOSENOT, DR_ONE, DF_NT, DO(FnWinCloseNot(c.bds)), DO(FnWinCloseNotW(c.bds))},
    {KW_WINCONFIG, DR_INT, DF_ONE, OP(kWinConfig)},
    {KW_WINDOWONTOP, DR_INT, DF_NT, OP(FnWindowOnTop(c.bds, c.Text(1), c.Int(2))),
     OP(FnWindowOnTopW(c.bds, c.Wide(1), c.Int(2)))},
    {KW_WINEXENAME, DR_CELL, DF_NT, DO(FnWinExeName(c.bds, c.R, c.Text(1))), DO(FnWinExeNameW(c.bds, c.R, c.Wide(1)))},
    {KW_WINEXIST, DR_INT, DF_NT, OP(FnWinExist(c.bds, c.Text(1))), OP(FnWinExistW(c.bds, c.Wide(1)))},
    {KW_WINEXISTCHILD, DR_INT, DF_NT, OP(FnWinExistChild(c.bds, c.Text(1), c.Text(2))),
     OP(FnWinExistChildW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_WINGETACTIVE, DR_CELL, DF_NT, DO(FnWinGetActive(c.bds, c.R)), DO(FnWinGetActiveW(c.bds, c.R))},
    {KW_WINHELP, DR_INT, DF_ONE, OP(FnWinHelp(c.bds, c.Text(1), c.Text(2), c.Text(3)))},
    {KW_WINHIDE, DR_INT, DF_NT, OP(FnWinHide(c.bds, c.Text(1))), OP(FnWinHideW(c.bds, c.Wide(1)))},
    {KW_WINICONIZE, DR_INT, DF_NT, OP(FnWinIconize(c.bds, c.Text(1))), OP(FnWinIconizeW(c.bds, c.Wide(1)))},
    {KW_WINIDGET, DR_CELL, DF_NT, DO(FnWinIdGet(c.bds, c.R, c.Text(1))), DO(FnWinIdGetW(c.bds, c.R, c.Wide(1)))},
    {KW_WINISDOS, DR_INT, DF_NT, OP(FnWinIsDos(c.bds, c.Text(1), nullptr, 0)),
     OP(FnWinIsDosW(c.bds, c.Wide(1), nullptr, 0))},
    {KW_WINITEMCHILD, DR_CELL, DF_NT, DO(FnWinItemize(c.bds, c.R, 1, c.Text(1), 0)),
     DO(FnWinItemizeW(c.bds, c.R, 1, c.Wide(1), 0))},
    {KW_WINITEMIZE, DR_CELL, DF_NT, kWinItemize, kWinItemizeW},
    {KW_WINITEMIZEEX, DR_CELL, DF_NT, DO(FnWinItemizeEx(c.bds, c.R, c.Text(1), c.Int(2), c.Int(3), c.Int(4))),
     DO(FnWinItemizeExW(c.bds, c.R, c.Wide(1), c.Int(2), c.Int(3), c.Int(4))), {DEF_INT(4, 0)}},
    {KW_WINITEMNAMEID, DR_CELL, DF_NT, kWinItemize, kWinItemizeW},
    {KW_WINITEMPROCID, DR_CELL, DF_NT, DO(FnWinItemProcId(c.bds, c.R, c.Int(1), c.Int(2), c.Int(3))),
     DO(FnWinItemProcIdW(c.bds, c.R, c.Int(1), c.Int(2), c.Int(3)))},
    {KW_WINMETRICS, DR_CELL, DF_ONE, DO(BuiltinWinMetrics(c.bds, c.R, c.Int(1)))},
    {KW_WINNAME, DR_CELL, DF_NT, DO(FnWinName(c.bds, c.R)), DO(FnWinNameW(c.bds, c.R))},
    {KW_WINPARMGET, DR_CELL, DF_ONE, DO(FnWinParm(c.bds, c.R, c.Int(1), "", 0, 0))},
    {KW_WINPARMSET, DR_CELL, DF_ONE, DO(FnWinParm(c.bds, c.R, c.Int(1), c.Text(2), c.Int(3), 1))},
    {KW_WINPLACE, DR_INT, DF_NT, OP(FnWinPlace(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Text(5), nullptr)),
     OP(FnWinPlaceW(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Wide(5), nullptr))},
    {KW_WINPLACECHILD, DR_INT, DF_NT,
     OP(FnWinPlaceChild(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Text(5), c.Text(6))),
     OP(FnWinPlaceChildW(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Wide(5), c.Wide(6)))},
    {KW_WINPLACEGET, DR_CELL, DF_NT, DO(FnWinPlaceGetSet(c.bds, c.R, c.Int(1), c.Text(2), "", 0)),
     DO(FnWinPlaceGetSetW(c.bds, c.R, c.Int(1), c.Wide(2), "", 0))},
    {KW_WINPLACESET, DR_CELL, DF_NT, DO(FnWinPlaceGetSet(c.bds, c.R, c.Int(1), c.Text(2), c.Text(3), 1)),
     DO(FnWinPlaceGetSetW(c.bds, c.R, c.Int(1), c.Wide(2), c.Text(3), 1))},
    {KW_WINPOSITION, DR_CELL, DF_NT, DO(FnWinPosition(c.bds, c.R, c.Text(1), nullptr)),
     DO(FnWinPositionW(c.bds, c.R, c.Wide(1), nullptr))},
    {KW_WINPOSITIONCHILD, DR_CELL, DF_NT, DO(FnWinPositionChild(c.bds, c.R, c.Text(1), c.Text(2))),
     DO(FnWinPositionChildW(c.bds, c.R, c.Wide(1), c.Wide(2)))},
    {KW_WINRESOURCES, DR_CELL, DF_ONE, DO(FnWinResources(c.bds, c.R, c.Int(1), c.Int(2))), nullptr, {DEF_INT(2, 0)}},
    {KW_WINSHOW, DR_INT, DF_NT, OP(FnWinShow(c.bds, c.Text(1))), OP(FnWinShowW(c.bds, c.Wide(1)))},
    {KW_WINSTATE, DR_INT, DF_NT, OP(FnWinState(c.bds, c.Text(1))), OP(FnWinStateW(c.bds, c.Wide(1)))},
    {KW_WINSYSINFO, DR_CELL, DF_ONE, DO(FnWinSysInfo(c.bds, c.R))},
    {KW_WINTITLE, DR_INT, DF_NT, OP(FnWinTitle(c.bds, c.Text(1), c.Text(2))), OP(FnWinTitleW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_WINVERSION, DR_CELL, DF_ONE, DO(BuiltinWinVersion(c.bds, c.R, c.Int(1)))},
    {KW_WINWAITCHILD, DR_INT, DF_NT, OP(FnWinWaitChild(c.bds, c.Text(1), c.Text(2), c.Int(3))),
     OP(FnWinWaitChildW(c.bds, c.Wide(1), c.Wide(2), c.Int(3)))},
    {KW_WINWAITCLOSE, DR_INT, DF_NT, OP(FnWinWaitClose(c.bds, c.Text(1), c.Int(2))),
     OP(FnWinWaitCloseW(c.bds, c.Wide(1), c.Int(2))), {DEF_INT(2, -1)}},
    {KW_WINWAITEXIST, DR_INT, DF_NT, OP(FnWinWaitExist(c.bds, c.Text(1), c.Int(2))),
     OP(FnWinWaitExistW(c.bds, c.Wide(1), c.Int(2)))},
    {KW_WINWAITREADY, DR_INT, DF_NT, OP(FnWinWaitReady(c.bds, c.Text(1), c.Int(2))),
     OP(FnWinWaitReadyW(c.bds, c.Wide(1), c.Int(2)))},
    {KW_WINZOOM, DR_INT, DF_NT, OP(FnWinZoom(c.bds, c.Text(1))), OP(FnWinZoomW(c.bds, c.Wide(1)))},
    {KW_YIELDS, DR_INT, DF_ONE, OP(BuiltinYields(c.bds, c.Int(1)))},
};
// The check covers the order inside this table only; it doesn't compare this range with the one
// before it, so a keyword must also be put in the right file.
static_assert(RowsInIdOrder(kRows), "the rows stand in id order");

}  // namespace

// Holds a pointer to the table and not a copy. The table has static storage, so the pointer stays
// good for the whole run.
const DispatchRange kDispatchRange4 = {kRows, int(sizeof kRows / sizeof kRows[0])};
