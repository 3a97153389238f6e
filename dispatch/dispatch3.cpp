// The third dispatch range: the keywords from "inidelete" to
// "strbytecount", and the pointer write "?setviapointer".
#include "com/clr_host.h"
#include "com/collections.h"
#include "com/com_adapter.h"
#include "dispatch/dispatch_common.h"
#include "dispatch/host_operations.h"
#include "dispatch/inline_builtins.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "lib/system/input_functions.h"
#include "lib/files/disks.h"
#include "lib/files/named_pipes.h"
#include "lib/files/shortcuts.h"
#include "lib/files/version_info.h"
#include "lib/system/system_info.h"
#include "lib/system/window_functions.h"
#include "lib/system/special_folders.h"
#include "lib/system/system_params.h"
#include "lib/system/intcontrol.h"
#include "lib/system/registry.h"
#include "lib/values/float_math.h"
#include "lib/values/items.h"
#include "lib/values/items_csv.h"
#include "lib/values/value_lists.h"
#include "engine/core/process_state.h"
#include "engine/core/variables.h"
#include "lib/system/media.h"
#include "lib/system/program_launch.h"
#include "lib/system/system_services.h"
#include "ui/ask_boxes.h"

namespace {

// Maps each keyword id in this range to the adapter that carries it out, as one constant table. An
// adapter takes a DispatchCall, reads the script's arguments by number from 1, and passes them on
// with the BDS pointer to a library function. Where several keywords share a function, the adapter
// also passes the call's id, so one adapter can serve them all. Named functions cover the calls
// that must first check the platform or look up a registry type; they report failure through the
// error number in the BDS. The rows must stand in id order, which is checked at compile time, and
// only the closing range object makes them visible outside.
constexpr int kNoLogonFlags = -1;
// RegQueryEx and RegSetEx read their delimiter argument only for this type, so the constant has to
// agree with the multi-string entry of the type table, which is built from it.
constexpr int kMultiString = 7;              // the registry type whose values have a delimiter

// Lets an adapter record an error and leave in one return statement. The 0 is only a filler: a
// successful operation may return 0 too, so a failure shows in the error number and not in the
// result.
int SetError(BDS *bds, uint16_t number) {
  bds->error.err = number;
  return 0;
}

// RegQueryEx and RegSetEx act as the family member that handles the type.
struct RegistryType {
  // The type number as the script passes it, matched exactly by RegistryTypeOf.
  int type;
  // The keyword id handed to FnRegQuery or FnRegQueryW in place of the call's own id, so that the
  // function behaves as if the script had used the specific query keyword.
  int query_id;
  // The counterpart for writing, handed to FnRegSet or FnRegSetW by RegSetEx.
  int set_id;
};
// The numbers are the Windows registry's own value types, so they have gaps: 4 selects the DWORD
// pair and 11 the QWORD pair, while 0, 5 or 8 have no entry and make the Ex keywords fail. A new
// type needs one entry here with both ids, since reading and writing share the table.
constexpr RegistryType kRegistryTypes[] = {
    {1, KW_REGQUERYVALUE, KW_REGSETVALUE},  {2, KW_REGQUERYEXPSZ, KW_REGSETEXPSZ},
    {3, KW_REGQUERYBIN, KW_REGSETBIN},      {4, KW_REGQUERYDWORD, KW_REGSETDWORD},
    {kMultiString, KW_REGQUERYMULSZ, KW_REGSETMULSZ}, {11, KW_REGQUERYQWORD, KW_REGSETQWORD},
};

// Searches the table from the start and returns a pointer into it. The table has static storage,
// so the pointer stays valid and must not be freed.
const RegistryType *RegistryTypeOf(int32_t type) {
  for (const RegistryType &t : kRegistryTypes)
    if (t.type == type) return &t;
  // Both callers test for this null before they use an id, and turn it into their own invalid type
  // error.
  return nullptr;
}

// The delimiter of a multi-string value: the argument at n for type 7, else
// the empty text.
template <bool Wide>
auto Delimiter(DispatchCall &c, int32_t type, int n) {
  // The compile-time branch leaves one return type for each instantiation, which the deduced
  // return type needs; an ordinary if would mix wide and narrow pointers. For a type other than 7
  // the argument is not read at all, so whatever the script put there is ignored.
  if constexpr (Wide) return type == kMultiString ? c.Wide(n) : L"";
  else return type == kMultiString ? c.Text(n) : "";
}

// Arguments are the key, the name, the delimiter, the type and the view flags. With type 4 the
// table gives KW_REGQUERYDWORD, and the call becomes the one RegQueryDword makes, with an empty
// delimiter, except that the view flags come from argument 5 and not 3.
template <bool Wide>
int RegQueryEx(DispatchCall &c) {
  // The type is looked up before any other argument is read, because it decides both the id to
  // pass and whether argument 3 counts.
  const RegistryType *t = RegistryTypeOf(c.Int(4));
  // Leaves before the registry function is called, so an unknown type such as 5 reads nothing.
  if (!t) return SetError(c.bds, kMsgRegQueryExInvalidType);
  // The two branches differ only in the text form of the name and the delimiter. Keep them in
  // step: an argument moved in one must move in the other, or the narrow and wide adapters of the
  // row would disagree.
  if constexpr (Wide)
    return FnRegQueryW(c.bds, c.R, t->query_id, c.Int(1), c.Wide(2), Delimiter<true>(c, t->type, 3), c.Int(5));
  else
    return FnRegQuery(c.bds, c.R, t->query_id, c.Int(1), c.Text(2), Delimiter<false>(c, t->type, 3), c.Int(5));
}

// The value to write takes argument 3, so delimiter, type and view flags each stand one place
// later than in RegQueryEx. With type 7 this becomes the RegSetMulSz call, delimiter from argument
// 4, with the view flags taken from argument 6 where that keyword has them at 5.
template <bool Wide>
int RegSetEx(DispatchCall &c) {
  const RegistryType *t = RegistryTypeOf(c.Int(5));
  // Nothing has been written at this point; an unknown type leaves the registry as it was.
  if (!t) return SetError(c.bds, kMsgRegSetExInvalidType);
  // Passes the id from the table and not the call's own, which would be KW_REGSETEX and would not
  // tell the function which kind of value to write.
  if constexpr (Wide)
    return FnRegSetW(c.bds, t->set_id, c.Int(1), c.Wide(2), c.Wide(3), Delimiter<true>(c, t->type, 4), c.Int(6));
  else
    return FnRegSet(c.bds, t->set_id, c.Int(1), c.Text(2), c.Text(3), Delimiter<false>(c, t->type, 4), c.Int(6));
}

// Its row has a single adapter, and that adapter reads the key name as wide text, so the platform
// is checked here before the arguments are touched.
int RegQueryKeyLastWriteTime(DispatchCall &c) {
  if (!g_platform.nt) return SetError(c.bds, kMsgFunctionNotSupportedPlatform);
  return FnRegQueryKeyLastWriteTime(c.bds, c.R, c.Int(1), c.Wide(2), c.Int(3));
}

// The one run keyword in this table that fills the three text slots after the id and the flags
// slot; the other direct callers of RunProgram and RunProgramW put null pointers and kNoLogonFlags
// there.
int RunWithLogon(DispatchCall &c) {
  // Tests win2000_up where the other platform checks here test nt, and has its own message, so the
  // two conditions should not be merged.
  if (!g_platform.win2000_up) return SetError(c.bds, kMsgRunWithLogonFunctionNotSupportedVersionWindows);
  // The script's order is not the function's order: the id goes between arguments 5 and 6.
  // Arguments 1 to 5 line up with those of RunShell, and 6 to 9 are the additional ones.
  return RunProgramW(c.bds, c.Wide(1), c.Wide(2), c.Wide(3), c.Int(4), c.Int(5), c.id, c.Wide(6), c.Wide(7),
                     c.Wide(8), c.Int(9));
}

// Only the last argument is taken as wide text; the first stays narrow, just as in the
// SendMessageA row. That row calls its function directly, while this one needs the platform check
// first.
int SendMessageWide(DispatchCall &c) {
  if (!g_platform.nt) return SetError(c.bds, kMsgFunctionNotSupportedVersionWindows);
  return FnSendMessageW(c.bds, c.Text(1), c.Int(2), c.Int(3), c.Wide(4));
}

// Gives LogDisk its drive letter: "c:\temp" yields 'c'. Null and empty text both yield 0, so
// FnLogDisk can't tell them apart.
char FirstChar(const char *text) { return text ? text[0] : 0; }

// Shared by the logarithms, the sines and the square root. Each takes one float, and the id alone
// tells FnFloatMath which function to compute.
constexpr Adapter kFloatMath = DO(FnFloatMath(c.bds, c.id, c.R, c.Flt(1)));
// Serves both IsFloat and IsNumber. The id is not passed, so the two keywords give the same answer
// for the same argument; IsInt has a separate builtin.
constexpr Adapter kIsNumber = OP(BuiltinIsNumber(c.bds, c.Cell(1)));
// The id separates Max from Min. No single argument is picked out here, unlike in the neighbouring
// adapters; reading the values is left to FnAverageMaxMin.
constexpr Adapter kMinMax = DO(FnAverageMaxMin(c.bds, c.R, c.F, c.id));
// Open, next and close of a collection go through one function, which tells the steps apart by the
// id.
constexpr Adapter kObjectCollection = DO(FnObjectCollection(c.bds, c.id, c.Cell(1), c.R));
// Chooses the function by id, so both must have the same signature. Anything other than
// KW_PIPECLIENTOPEN goes to FnPipeServerCreate, so a further keyword given this adapter would
// create a server pipe.
constexpr Adapter kPipeOpen = DO((c.id == KW_PIPECLIENTOPEN ? FnPipeClientOpen : FnPipeServerCreate)(
    c.bds, c.R, c.Text(1), c.Int(2)));
// Works like kPipeOpen, with read as the fallback branch: only KW_PIPESERVERCLOSE closes.
constexpr Adapter kPipeServer = DO((c.id == KW_PIPESERVERCLOSE ? FnPipeServerClose : FnPipeServerRead)(
    c.bds, c.R, c.Int(1), c.Int(2)));
// Used by the keywords that name a key or value and return a number: create, delete, exist, open
// and unload. The id selects the operation, so a row with the wrong id could delete where it
// should only look.
constexpr Adapter kRegKeyOp = OP(FnRegKeyOp(c.bds, c.id, c.Int(1), c.Text(2), c.Int(3)));
constexpr Adapter kRegKeyOpW = OP(FnRegKeyOpW(c.bds, c.id, c.Int(1), c.Wide(2), c.Int(3)));
// Fits the query keywords without a delimiter: it passes an empty one and takes the view flags
// from argument 3. RegQueryMulSz can't share it, because there argument 3 is the delimiter and the
// view flags move to 4.
constexpr Adapter kRegQuery = DO(FnRegQuery(c.bds, c.R, c.id, c.Int(1), c.Text(2), "", c.Int(3)));
constexpr Adapter kRegQueryW = DO(FnRegQueryW(c.bds, c.R, c.id, c.Int(1), c.Wide(2), L"", c.Int(3)));
// Here argument 3 is the value to write, so the view flags are argument 4, and the rows that use
// this adapter give their default for 4 and not kView0.
constexpr Adapter kRegSet = OP(FnRegSet(c.bds, c.id, c.Int(1), c.Text(2), c.Text(3), "", c.Int(4)));
constexpr Adapter kRegSetW = OP(FnRegSetW(c.bds, c.id, c.Int(1), c.Wide(2), c.Wide(3), L"", c.Int(4)));
// Eight keywords share this, from Run to RunZoomWait. The id carries the window state and the
// waiting that their names stand for. RunShell, RunEnviron and RunWithLogon take other arguments
// and call the program launcher directly.
constexpr Adapter kRun = DO(FnRunFamily(c.bds, c.id, c.R, c.F));
constexpr Adapter kRunW = DO(FnRunFamilyW(c.bds, c.id, c.R, c.F));
// ShortcutModify takes the id last, which separates making, editing and the extra settings. Each
// of the three rows gives argument 6 the default 0.
constexpr Adapter kShortcut =
    OP(ShortcutModify(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Text(4), c.Int(5), c.Int(6), c.id));

// The first number is the argument's position, counted from 1 as in c.Int(3), and the second is
// its default. A keyword whose view flags stand elsewhere needs its own entry, as RegQueryEx does
// with DEF_INT(5, 0).
constexpr ArgDefault kView0 = DEF_INT(3, 0);  // the registry view flags of the key functions

// A DF_ONE row has one adapter; a row with another DF_ mark has two, the narrow one first and the
// wide one second. The fields are positional, so a DF_ONE row with defaults must write nullptr for
// the missing adapter, as ShortcutDir does. Keyword pairs often differ only in a constant: IniRead
// passes nullptr where IniReadPvt passes its file, and ItemSort passes 1 where ItemSortNc passes
// 0. In ItemCountCsv, DEF_TEXT(3, ",") supplies the comma that c.Text(3) reads when the script
// leaves the delimiter out.
constexpr DispatchRow kRows[] = {
    {KW_Q_SETVIAPOINTER, DR_INT, DF_ONE, OP(SetViaPointer(c.bds, c.Text(1), c.Value(2)))},
    {KW_INIDELETE, DR_NONE, DF_ONE, OP(BuiltinIniDelete(c.bds, c.Text(1), c.Text(2), nullptr))},
    {KW_INIDELETEPVT, DR_NONE, DF_ONE, OP(BuiltinIniDelete(c.bds, c.Text(1), c.Text(2), c.Text(3)))},
    {KW_INIITEMIZE, DR_CELL, DF_ONE, DO(FnIniItemize(c.bds, c.R, c.Text(1), ""))},
    {KW_INIITEMIZEPVT, DR_CELL, DF_ONE, DO(FnIniItemize(c.bds, c.R, c.Text(1), c.Text(2)))},
    {KW_INIREAD, DR_CELL, DF_ONE, DO(BuiltinIniRead(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3), nullptr))},
    {KW_INIREADPVT, DR_CELL, DF_ONE, DO(BuiltinIniRead(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3), c.Text(4)))},
    {KW_INIWRITE, DR_INT, DF_ONE, OP(BuiltinIniWrite(c.bds, c.Text(1), c.Text(2), c.Text(3), nullptr))},
    {KW_INIWRITEPVT, DR_INT, DF_ONE, OP(BuiltinIniWrite(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Text(4)))},
    {KW_INSTALLFILE, DR_CELL, DF_ONE,
     DO(FnInstallFile(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Int(5)))},
    // The gateway has rounded a float argument to the nearest integer.
    {KW_INT, DR_INT, DF_ONE, OP(c.Int(1))},
    {KW_INTCONTROL, DR_CELL, DF_ONE,
     DO(FnIntControl(c.bds, c.R, c.Int(1), c.Text(2), c.Text(3), c.Text(4), c.Text(5)))},
    {KW_ISFLOAT, DR_INT, DF_ONE, kIsNumber},
    {KW_ISINT, DR_INT, DF_ONE, OP(BuiltinIsInt(c.bds, c.Cell(1)))},
    {KW_ISKEYDOWN, DR_INT, DF_ONE, OP(FnIsKeyDown(c.bds, c.Int(1)))},
    {KW_ISNUMBER, DR_INT, DF_ONE, kIsNumber},
    {KW_ITEMCOUNT, DR_INT, DF_FLAG, OP(FnItemCount(c.bds, c.Text(1), c.Text(2))),
     OP(FnItemCountW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_ITEMCOUNTCSV, DR_INT, DF_FLAG, OP(FnItemCountCsv(c.bds, c.Text(1), c.Int(2), c.Text(3))),
     OP(FnItemCountCsvW(c.bds, c.Wide(1), c.Int(2), c.Wide(3))), {DEF_TEXT(3, ",")}},
    {KW_ITEMEXTRACT, DR_CELL, DF_FLAG, DO(FnItemExtract(c.bds, c.R, c.Int(1), c.Text(2), c.Text(3))),
     DO(FnItemExtractW(c.bds, c.R, c.Int(1), c.Wide(2), c.Wide(3)))},
    {KW_ITEMEXTRACTCSV, DR_CELL, DF_FLAG, DO(FnItemExtractCsv(c.bds, c.R, c.Int(1), c.Text(2), c.Int(3), c.Text(4))),
     DO(FnItemExtractCsvW(c.bds, c.R, c.Int(1), c.Wide(2), c.Int(3), c.Wide(4))), {DEF_TEXT(4, ",")}},
    {KW_ITEMINSERT, DR_CELL, DF_FLAG, DO(FnItemInsert(c.bds, c.R, c.Text(1), c.Int(2), c.Text(3), c.Text(4))),
     DO(FnItemInsertW(c.bds, c.R, c.Wide(1), c.Int(2), c.Wide(3), c.Wide(4)))},
    {KW_ITEMLOCATE, DR_INT, DF_FLAG, OP(FnItemLocate(c.bds, c.Text(1), c.Text(2), c.Text(3))),
     OP(FnItemLocateW(c.bds, c.Wide(1), c.Wide(2), c.Wide(3)))},
    {KW_ITEMLOCATEWILD, DR_INT, DF_FLAG, OP(FnItemLocateWild(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Int(4))),
     OP(FnItemLocateWildW(c.bds, c.Wide(1), c.Wide(2), c.Wide(3), c.Int(4)))},
    {KW_ITEMREMOVE, DR_CELL, DF_FLAG, DO(FnItemRemove(c.bds, c.R, c.Int(1), c.Text(2), c.Text(3))),
     DO(FnItemRemoveW(c.bds, c.R, c.Int(1), c.Wide(2), c.Wide(3)))},
    {KW_ITEMREPLACE, DR_CELL, DF_FLAG, DO(FnItemReplace(c.bds, c.R, c.Text(1), c.Int(2), c.Text(3), c.Text(4))),
     DO(FnItemReplaceW(c.bds, c.R, c.Wide(1), c.Int(2), c.Wide(3), c.Wide(4)))},
    {KW_ITEMSELECT, DR_CELL, DF_ONE, DO(AskListBox(c.bds, c.R, 1, c.Text(1), c.Text(2), c.Text(3), 1, 2, 0))},
    {KW_ITEMSORT, DR_CELL, DF_FLAG, DO(FnItemSort(c.bds, c.R, c.Text(1), c.Text(2), 1)),
     DO(FnItemSortW(c.bds, c.R, c.Wide(1), c.Wide(2), 1))},
    {KW_ITEMSORTNC, DR_CELL, DF_ONE, DO(FnItemSort(c.bds, c.R, c.Text(1), c.Text(2), 0))},
    {KW_KEYTOGGLEGET, DR_INT, DF_ONE, OP(FnKeyToggle(c.bds, 0, c.Int(1), 0))},
    {KW_KEYTOGGLESET, DR_INT, DF_ONE, OP(FnKeyToggle(c.bds, 1, c.Int(1), c.Int(2)))},
    {KW_LASTERROR, DR_INT, DF_ONE, OP(BuiltinLastError(c.bds))},
    {KW_LOG10, DR_CELL, DF_ONE, kFloatMath},
    {KW_LOGDISK, DR_INT, DF_ONE, OP(FnLogDisk(c.bds, FirstChar(c.Text(1))))},
    {KW_LOGE, DR_CELL, DF_ONE, kFloatMath},
    {KW_MAX, DR_CELL, DF_ONE, kMinMax},
    {KW_MESSAGE, DR_INT, DF_FLAG, OP(BuiltinMessage(c.bds, c.Text(1), c.Text(2))),
     OP(BuiltinMessageW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_MIN, DR_CELL, DF_ONE, kMinMax},
    {KW_MOUSECLICK, DR_INT, DF_ONE, OP(FnMouseClick(c.bds, c.Int(1), c.Int(2)))},
    {KW_MOUSECLICKBTN, DR_INT, DF_ONE, OP(FnMouseClickBtn(c.bds, c.Text(1), c.Text(2), c.Text(3)))},
    {KW_MOUSECOORDS, DR_CELL, DF_ONE, DO(FnMouseCoords(c.bds, c.R, c.Text(1), c.Text(2)))},
    {KW_MOUSEINFO, DR_CELL, DF_ONE, DO(FnMouseInfo(c.bds, c.R, c.Int(1)))},
    {KW_MOUSEMOVE, DR_INT, DF_ONE, OP(FnMouseMove(c.bds, c.Int(1), c.Int(2), c.Text(3), c.Text(4)))},
    {KW_MOUSEPLAY, DR_INT, DF_ONE, OP(FnMousePlay(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Flt(5)))},
    {KW_MSGTEXTGET, DR_CELL, DF_ONE, DO(FnMsgTextGet(c.bds, c.R, c.Text(1)))},
    {KW_NETINFO, DR_CELL, DF_ONE, DO(FnNetInfo(c.bds, c.R, c.Int(1)))},
    {KW_NUM2CHAR, DR_CELL, DF_ONE, DO(BuiltinNum2Char(c.bds, c.R, c.Int(1)))},
    {KW_OBJECTACCESS, DR_CELL, DF_ONE, DO(FnObjectAccess(c.bds, c.R, c.Text(1), c.Int(2) != 0))},
    {KW_OBJECTCLOSE, DR_CELL, DF_ONE, DO(FnObjectClose(c.bds, c.R, c.Cell(1)))},
    {KW_OBJECTCLRNEW, DR_CELL, DF_ONE, DO(FnObjectClrNew(c.bds, c.Wide(1), c.Cell(2), c.k - 1, c.R))},
    {KW_OBJECTCLROPTION, DR_INT, DF_ONE, OP(FnObjectClrOption(c.bds, c.Wide(1), c.Cell(2)))},
    {KW_OBJECTCLRTYPE, DR_CELL, DF_ONE, DO(FnObjectClrType(c.bds, c.Wide(1), c.Cell(2), c.R))},
    {KW_OBJECTCOLLECTIONCLOSE, DR_CELL, DF_ONE, kObjectCollection},
    {KW_OBJECTCOLLECTIONNEXT, DR_CELL, DF_ONE, kObjectCollection},
    {KW_OBJECTCOLLECTIONOPEN, DR_CELL, DF_ONE, kObjectCollection},
    {KW_OBJECTCONSTANTSGET, DR_CELL, DF_ONE, DO(FnObjectConstantsGet(c.bds, c.Cell(1), c.R))},
    {KW_OBJECTCONSTTOARRAY, DR_CELL, DF_ONE, DO(FnObjectConstToArray(c.bds, c.Cell(1), c.R))},
    {KW_OBJECTCREATE, DR_CELL, DF_ONE, DO(FnObjectCreate(c.bds, c.Wide(1), c.Wide(2), c.R))},
    {KW_OBJECTEVENTADD, DR_CELL, DF_ONE, DO(FnObjectEventAdd(c.bds, c.Cell(1), c.Text(2), c.Text(3), c.R))},
    {KW_OBJECTEVENTREMOVE, DR_CELL, DF_ONE, DO(FnObjectEventRemove(c.bds, c.Cell(1), c.Text(2), c.R))},
    {KW_OBJECTGET, DR_CELL, DF_ONE, DO(FnObjectGet(c.bds, c.R))},
    {KW_OBJECTOPEN, DR_CELL, DF_ONE, DO(FnObjectOpen(c.bds, c.R, c.Text(1)))},
    {KW_OBJECTTYPE, DR_CELL, DF_ONE, DO(FnObjectType(c.bds, c.R))},
    {KW_PARSEDATA, DR_INT, DF_FLAG, OP(FnParseData(c.bds, c.Text(1))), OP(FnParseDataW(c.bds, c.Wide(1)))},
    {KW_PAUSE, DR_ONE, DF_FLAG_NT, DO(FnPause(c.bds, c.Text(1), c.Text(2))), DO(FnPauseW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_PIPECLIENTCLOSE, DR_INT, DF_ONE, OP(FnPipeClientClose(c.bds, c.Int(1)))},
    {KW_PIPECLIENTOPEN, DR_CELL, DF_ONE, kPipeOpen},
    {KW_PIPECLIENTSENDRECVDATA, DR_CELL, DF_ONE,
     DO(FnPipeClientSendRecvData(c.bds, c.R, c.Int(1), c.Text(2), c.Int(3)))},
    {KW_PIPEINFO, DR_INT, DF_ONE, OP(FnPipeInfo(c.bds, c.Int(1), c.Int(2)))},
    {KW_PIPESERVERCLOSE, DR_CELL, DF_ONE, kPipeServer},
    {KW_PIPESERVERCREATE, DR_CELL, DF_ONE, kPipeOpen},
    {KW_PIPESERVERREAD, DR_CELL, DF_ONE, kPipeServer},
    {KW_PIPESERVERWRITE, DR_CELL, DF_ONE, DO(FnPipeServerWrite(c.bds, c.R, c.Int(1), c.Text(2)))},
    {KW_PLAYMEDIA, DR_CELL, DF_ONE, DO(FnPlayMedia(c.bds, c.R, c.Text(1)))},
    {KW_PLAYMIDI, DR_INT, DF_ONE, OP(FnPlayMidi(c.bds, c.Text(1), c.Int(2)))},
    {KW_PLAYWAVEFORM, DR_INT, DF_ONE, OP(PlaySoundEvent(c.bds, c.Text(1), c.Int(2)))},
    {KW_PRINT, DR_INT, DF_ONE,
     OP(RunProgram(c.bds, c.Text(1), "", c.Text(2), c.Int(3), c.Int(4), c.id, nullptr, nullptr, nullptr,
                   kNoLogonFlags))},
    {KW_RANDOM, DR_INT, DF_ONE, OP(FnRandom(c.bds, c.Int(1)))},
    {KW_REGAPP, DR_INT, DF_NT, OP(FnRegApp(c.bds, c.Text(1), c.Text(2), c.Int(3))),
     OP(FnRegAppW(c.bds, c.Wide(1), c.Wide(2), c.Int(3))), {DEF_INT(3, 0)}},
    {KW_REGCLOSEKEY, DR_INT, DF_ONE, OP(FnRegCloseKey(c.bds, c.Int(1)))},
    {KW_REGCONNECT, DR_INT, DF_ONE, OP(FnRegConnect(c.bds, c.Text(1), c.Int(2), c.Text(3)))},
    {KW_REGCREATEKEY, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW, {kView0}},
    {KW_REGDELETEKEY, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW, {kView0}},
    {KW_REGDELVALUE, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW, {kView0}},
    {KW_REGENTRYTYPE, DR_INT, DF_NT, OP(FnRegEntryType(c.bds, c.Int(1), c.Text(2), c.Int(3))),
     OP(FnRegEntryTypeW(c.bds, c.Int(1), c.Wide(2), c.Int(3))), {kView0}},
    {KW_REGEXISTKEY, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW, {kView0}},
    {KW_REGEXISTVALUE, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW, {kView0}},
    {KW_REGLOADHIVE, DR_INT, DF_NT, OP(FnRegLoadHive(c.bds, c.Int(1), c.Text(2), c.Text(3))),
     OP(FnRegLoadHiveW(c.bds, c.Int(1), c.Wide(2), c.Wide(3)))},
    {KW_REGOPENFLAGS, DR_INT, DF_ONE, OP(FnRegOpenFlags(c.bds, c.Int(1)))},
    {KW_REGOPENKEY, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW, {kView0}},
    // An optional sixth argument is accepted and not passed on.
    {KW_REGOPENKEYEX, DR_INT, DF_NT, OP(FnRegOpenKeyEx(c.bds, c.Int(1), c.Text(2), c.Text(3), c.Text(4), c.Text(5))),
     OP(FnRegOpenKeyExW(c.bds, c.Int(1), c.Wide(2), c.Text(3), c.Text(4), c.Text(5)))},
    {KW_REGQUERYBIN, DR_CELL, DF_NT, kRegQuery, kRegQueryW, {kView0}},
    {KW_REGQUERYDWORD, DR_CELL, DF_NT, kRegQuery, kRegQueryW, {kView0}},
    {KW_REGQUERYEX, DR_CELL, DF_NT, RegQueryEx<false>, RegQueryEx<true>, {DEF_INT(5, 0)}},
    {KW_REGQUERYEXPSZ, DR_CELL, DF_NT, kRegQuery, kRegQueryW, {kView0}},
    {KW_REGQUERYITEM, DR_CELL, DF_NT, DO(FnRegQueryItem(c.bds, c.R, c.Int(1), c.Text(2), c.Int(3))),
     DO(FnRegQueryItemW(c.bds, c.R, c.Int(1), c.Wide(2), c.Int(3))), {kView0}},
    {KW_REGQUERYKEY, DR_CELL, DF_NT, DO(FnRegQueryKey(c.bds, c.R, c.Int(1), c.Int(2))),
     DO(FnRegQueryKeyW(c.bds, c.R, c.Int(1), c.Int(2)))},
    {KW_REGQUERYKEYLASTWRITETIME, DR_CELL, DF_ONE, RegQueryKeyLastWriteTime, nullptr, {kView0}},
    {KW_REGQUERYKEYS, DR_CELL, DF_NT, DO(FnRegQueryKeys(c.bds, c.R, c.Int(1))), DO(FnRegQueryKeysW(c.bds, c.R, c.Int(1)))},
    {KW_REGQUERYMULSZ, DR_CELL, DF_NT, DO(FnRegQuery(c.bds, c.R, c.id, c.Int(1), c.Text(2), c.Text(3), c.Int(4))),
     DO(FnRegQueryW(c.bds, c.R, c.id, c.Int(1), c.Wide(2), c.Wide(3), c.Int(4))), {DEF_INT(4, 0)}},
    {KW_REGQUERYQWORD, DR_CELL, DF_NT, kRegQuery, kRegQueryW, {kView0}},
    {KW_REGQUERYSTR, DR_CELL, DF_NT, kRegQuery, kRegQueryW, {kView0}},
    {KW_REGQUERYVALUE, DR_CELL, DF_NT, kRegQuery, kRegQueryW, {kView0}},
    {KW_REGSETBIN, DR_INT, DF_NT, kRegSet, kRegSetW, {DEF_INT(4, 0)}},
    {KW_REGSETDWORD, DR_INT, DF_NT, kRegSet, kRegSetW, {DEF_INT(4, 0)}},
    {KW_REGSETEX, DR_INT, DF_NT, RegSetEx<false>, RegSetEx<true>, {DEF_INT(6, 0)}},
    {KW_REGSETEXPSZ, DR_INT, DF_NT, kRegSet, kRegSetW, {DEF_INT(4, 0)}},
    {KW_REGSETMULSZ, DR_INT, DF_NT, OP(FnRegSet(c.bds, c.id, c.Int(1), c.Text(2), c.Text(3), c.Text(4), c.Int(5))),
     OP(FnRegSetW(c.bds, c.id, c.Int(1), c.Wide(2), c.Wide(3), c.Wide(4), c.Int(5))), {DEF_INT(5, 0)}},
    {KW_REGSETQWORD, DR_INT, DF_NT, kRegSet, kRegSetW, {DEF_INT(4, 0)}},
    {KW_REGSETVALUE, DR_INT, DF_NT, kRegSet, kRegSetW, {DEF_INT(4, 0)}},
    {KW_REGUNLOADHIVE, DR_INT, DF_NT, kRegKeyOp, kRegKeyOpW},
    {KW_RUN, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNENVIRON, DR_INT, DF_NT,
     OP(RunProgram(c.bds, c.Text(1), c.Text(2), "", c.Int(3), c.Int(4), c.id, nullptr, nullptr, nullptr,
                   kNoLogonFlags)),
     OP(RunProgramW(c.bds, c.Wide(1), c.Wide(2), L"", c.Int(3), c.Int(4), c.id, nullptr, nullptr, nullptr,
                    kNoLogonFlags))},
    {KW_RUNEXIT, DR_NONE, DF_ONE, OP(SetError(c.bds, kMsgRunExitNotSupported32BitVersion))},
    {KW_RUNHIDE, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNHIDEWAIT, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNICON, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNICONWAIT, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNSHELL, DR_INT, DF_NT,
     OP(RunProgram(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Int(5), c.id, nullptr, nullptr, nullptr,
                   kNoLogonFlags)),
     OP(RunProgramW(c.bds, c.Wide(1), c.Wide(2), c.Wide(3), c.Int(4), c.Int(5), c.id, nullptr, nullptr, nullptr,
                    kNoLogonFlags))},
    {KW_RUNWAIT, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNWITHLOGON, DR_INT, DF_ONE, RunWithLogon},
    {KW_RUNZOOM, DR_CELL, DF_NT, kRun, kRunW},
    {KW_RUNZOOMWAIT, DR_CELL, DF_NT, kRun, kRunW},
    {KW_SENDKEY, DR_INT, DF_ONE, OP(FnSendKey(c.bds, c.Text(1)))},
    {KW_SENDKEYSCHILD, DR_INT, DF_ONE, OP(FnSendKeysChild(c.bds, c.Text(1), c.Text(2), c.Text(3)))},
    {KW_SENDKEYSTO, DR_INT, DF_ONE, OP(FnSendKeysTo(c.bds, c.Text(1), c.Text(2)))},
    {KW_SENDMENUSTO, DR_INT, DF_ONE, OP(FnSendMenusTo(c.bds, c.Text(1), c.Text(2)))},
    {KW_SENDMENUSTOEX, DR_INT, DF_ONE,
     OP(FnSendMenusToEx(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Int(5)))},
    {KW_SENDMESSAGEA, DR_INT, DF_ONE, OP(FnSendMessageA(c.bds, c.Text(1), c.Int(2), c.Int(3), c.Text(4)))},
    {KW_SENDMESSAGEW, DR_INT, DF_ONE, SendMessageWide},
    {KW_SHELLEXECUTE, DR_INT, DF_ONE,
     OP(ShellExecuteFile(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Text(5)))},
    {KW_SHORTCUTDIR, DR_CELL, DF_ONE, DO(FnShortcutDir(c.bds, c.R, c.Text(1), c.Int(2), c.Int(3))), nullptr,
     {DEF_INT(2, 0), DEF_INT(3, 0)}},
    {KW_SHORTCUTEDIT, DR_INT, DF_ONE, kShortcut, nullptr, {DEF_INT(6, 0)}},
    {KW_SHORTCUTEXTRA, DR_INT, DF_ONE, kShortcut, nullptr, {DEF_INT(6, 0)}},
    {KW_SHORTCUTINFO, DR_CELL, DF_ONE, DO(FnShortcutInfo(c.bds, c.R, c.Text(1), c.Int(2))), nullptr,
     {DEF_INT(2, 0)}},
    {KW_SHORTCUTMAKE, DR_INT, DF_ONE, kShortcut, nullptr, {DEF_INT(6, 0)}},
    {KW_SIN, DR_CELL, DF_ONE, kFloatMath},
    {KW_SINH, DR_CELL, DF_ONE, kFloatMath},
    {KW_SNAPSHOT, DR_INT, DF_ONE, OP(FnSnapShot(c.bds, c.Int(1)))},
    {KW_SOUNDS, DR_INT, DF_ONE, OP(BuiltinSounds(c.bds, c.Int(1)))},
    {KW_SOUNDVOLUME, DR_INT, DF_ONE, OP(FnSoundVolume(c.bds, c.Int(1)))},
    {KW_SQRT, DR_CELL, DF_ONE, kFloatMath},
    {KW_STRBYTECOUNT, DR_INT, DF_ONE, OP(BuiltinStrByteCount(c.bds, c.Cell(1), c.Int(2), c.wide_flag))},
};
// Runs in the compiler, which is why the table and the adapters in it are constexpr. A new
// keyword's row must go at the place its id gives it, or the build stops here.
static_assert(RowsInIdOrder(kRows), "the rows stand in id order");

}  // namespace

// Stands outside the unnamed namespace because the table itself can't be reached from other files.
// The count is worked out from the size of the array, so it follows when rows are added or
// removed.
const DispatchRange kDispatchRange3 = {kRows, int(sizeof kRows / sizeof kRows[0])};
