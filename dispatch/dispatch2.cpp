// The second dispatch range: the keywords from "clipappend" to
// "ignoreinput", and the pointer read "?getviapointer".
#include <cstring>
#include "com/com_adapter.h"
#include "dispatch/dispatch_common.h"
#include "dispatch/host_operations.h"
#include "dispatch/drop_wild.h"
#include "dispatch/inline_builtins.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "com/dialog_bridges.h"
#include "ui/dialog_requests.h"
#include "engine/debug/trace.h"
#include "lib/system/input_functions.h"
#include "lib/files/directories.h"
#include "lib/files/disks.h"
#include "lib/files/file_copy.h"
#include "lib/files/file_digest.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_io.h"
#include "lib/files/file_listings.h"
#include "lib/files/file_names.h"
#include "lib/files/file_paths.h"
#include "lib/system/system_info.h"
#include "lib/system/window_functions.h"
#include "lib/system/system_params.h"
#include "lib/files/file_times.h"
#include "ui/dialog_box.h"
#include "lib/files/icons.h"
#include "lib/files/version_info.h"
#include "lib/files/whole_files.h"
#include "lib/system/dde_client.h"
#include "lib/system/error_event.h"
#include "lib/system/program_launch.h"
#include "engine/core/process_state.h"
#include "engine/lex/tokenizer.h"
#include "engine/core/variables.h"
#include "engine/core/value_cell.h"
#include "engine/core/arrays.h"
#include "lib/values/float_math.h"
#include "lib/values/time_date.h"
#include "ui/ask_boxes.h"

namespace {

// ?GetViaPointer: the value of the variable a pointer names. An array read
// this way holds no reference of its own, like a variable read by name, so
// that dropping the holders frees it.
int GetViaPointerValue(BDS *bds, ExprCell *result, const char *text) {
  // The read comes first because the test below looks at the cell it fills.
  int ok = GetViaPointer(bds, result, text);
  // The order of the tests matters: a failed read must not have its cell examined, and v.text may
  // be taken as an array only once VAL_ARRAY is seen. The count is compared after the read. At 3
  // the result's reference is dropped; at 2 or less it is left in place.
  if (ok && (result->v.flags & VAL_ARRAY) && ArrayReferences(result->v.text) > 2)
    DropArrayReference(bds, &result->v);
  // The answer is that of the read itself; dropping a reference does not change it.
  return ok;
}

// FileAppend has no third argument, so its row passes this where FileCopy and FileMove pass the
// script's own number to the same function.
constexpr int kNoWarning = 0;
// The terminator is not counted: the copy below passes one more, 9, as the size, so copy_attr_text
// has to hold at least 9 characters. Raise the two together.
constexpr int kAttrTextMax = 8;            // attribute letters of FileCopyAttr

// File-name forms of FileTimeGet and its twins.
int TimeForm(int id) { return id == KW_FILETIMECODE ? 2 : id == KW_FILEYMDHMS ? 1 : 0; }

// Lets an adapter record an error and leave in one statement, as in "return SetError(...)". The
// operation is then not called and nothing is written to the result cell.
int SetError(BDS *bds, uint16_t number) {
  // The number is 16 bits wide, so a message id above 65535 would not fit.
  bds->error.err = number;
  // The constant 0 becomes the adapter's own answer; the reason for it is found in error.err.
  return 0;
}

// ClipGetEx reads only the three text formats.
int ClipGetEx(DispatchCall &c) {
  // The script passes the Windows clipboard format number itself, for example 1 for CF_TEXT, 7 for
  // CF_OEMTEXT or 13 for CF_UNICODETEXT.
  int32_t format = c.Int(1);
  // The test stands before the clipboard call, so a refused format leaves the clipboard unread. A
  // 2, CF_BITMAP, is refused, and so is 0, although ClipGet itself passes 0 to the same function.
  if (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT)
    return SetError(c.bds, kMsgClipGetExInvalidFormat);
  // The two zeros mean read and not append; with no text to put, the source cell is null. kClipPut
  // below uses the same function with the first flag at 1 and a real cell.
  return FnClipboardText(c.bds, 0, 0, c.R, nullptr, format);
}

int RunDialogBox(DispatchCall &c) {
  // Asked before the arguments are fetched, so that inside a script engine object the call ends
  // with a message and no dialog is started.
  if (IsScriptEngineObject(c.bds)) return SetError(c.bds, kMsgFunctionOperationNotSupportedZYLScript);
  return FnDialogBox(c.bds, c.Text(1), c.Text(2));
}

// FileCopyAttr and FileMoveAttr hand the copy their attribute letters in
// the instance record, for the length of the call.
template <bool Wide>
int CopyWithAttributes(DispatchCall &c) {
  // Both forms of the template work on this one record, whose copy_attr_text is the sole way the
  // letters reach the copy: neither copy function takes them as an argument.
  BDS *bds = c.bds;
  // A null fourth argument becomes empty text, so the string copy is not given a null source. The
  // letters are narrow text in the wide form too; only the two file names change type. This has to
  // run before the copy, which would otherwise start without its letters.
  xstrncpy(bds, bds->lib.copy_attr_text, c.Text(4) ? c.Text(4) : "", kAttrTextMax + 1);
  // Wide is fixed when the template is instantiated, so one branch runs and the names are fetched
  // in that form alone. The id goes along because FileCopyAttr and FileMoveAttr share this code
  // and the function must know which was called.
  int answer = Wide ? FnFileCopyMoveW(bds, c.id, c.Wide(1), c.Wide(2), c.Int(3))
                    : FnFileCopyMove(bds, c.id, c.Text(1), c.Text(2), c.Int(3));
  // Plain FileCopy, FileMove and FileAppend run through the same two functions. Letters left here
  // would still be in the record when one of them is called next. Keep any new return in this
  // function below this line.
  bds->lib.copy_attr_text[0] = 0;
  // The answer was kept in a local so that the clearing could happen between the copy and the
  // return.
  return answer;
}

// FileDigest takes three or five arguments, FileDigestGetKey three or six.
int FileDigest(DispatchCall &c) {
  // Arguments 4 and 5 both have defaults in the row, which by themselves do not tie the two
  // together. This test does: a call with 4 in c.k is refused rather than run with argument 5
  // filled in as 0.
  if (c.k == 4) return SetError(c.bds, kMsgWrongNumberArgumentsFunction);
  // c.k goes along because a default looks the same as a value the script wrote; with it the
  // operation can tell an omitted pair from an empty text and a 0. The file name is read as wide
  // text, so one adapter does for the keyword.
  return FnFileDigest(c.bds, c.R, c.Wide(1), c.Text(2), c.Int(3), c.Text(4), c.Int(5), c.k);
}
int FileDigestGetKey(DispatchCall &c) {
  // The last three arguments belong together, and each has its own default in the row, so both
  // partial counts have to be refused here: 4 and 5 end with the message, while 3 and 6 go on.
  if (c.k == 4 || c.k == 5) return SetError(c.bds, kMsgWrongNumberArgumentsFunction);
  // The first argument is an integer here, not a file name as in FileDigest. Arguments 4 to 6 may
  // be the row's defaults, and c.k lets the function know.
  return FnFileDigestGetKey(c.bds, c.R, c.Int(1), c.Text(2), c.Int(3), c.Text(4), c.Text(5), c.Int(6), c.k);
}

// The first flag, 1, means put; the second is true for ClipAppend and false for ClipPut. The
// format follows the call's wide flag, so a plain ClipPut stores CF_TEXT and one with the flag set
// stores CF_UNICODETEXT. The text goes as a whole cell rather than as narrow or wide text, which
// is why one adapter serves both formats.
constexpr Adapter kClipPut = DO(FnClipboardText(c.bds, 1, c.id == KW_CLIPAPPEND, c.R, c.Cell(1),
                                                  c.wide_flag ? CF_UNICODETEXT : CF_TEXT));
// Serves Cos, Cosh, Exp, Fabs and Floor, which take one number; c.id picks the function.
constexpr Adapter kFloatMath = DO(FnFloatMath(c.bds, c.id, c.R, c.Flt(1)));
// The attribute adapters from here to kAttrSetExW each serve a file keyword and its directory
// twin. The id is passed on so the operation can tell, for example, DirAttrGet from FileAttrGet.
constexpr Adapter kAttrGet = DO(FnFileAttrGet(c.bds, c.R, c.Text(1), c.id));
constexpr Adapter kAttrGetW = DO(FnFileAttrGetW(c.bds, c.R, c.Wide(1), c.id));
// Unlike kAttrGet this answers with an integer, so its rows are DR_INT and no result cell is
// passed.
constexpr Adapter kAttrGetEx = OP(FnFileAttrGetEx(c.bds, c.Text(1), c.id));
constexpr Adapter kAttrGetExW = OP(FnFileAttrGetExW(c.bds, c.Wide(1), c.id));
constexpr Adapter kAttrSet = OP(FnFileAttrSet(c.bds, c.Text(1), c.Text(2), c.id));
// The name is wide, but the attribute text stays narrow, as in kAttrSet.
constexpr Adapter kAttrSetW = OP(FnFileAttrSetW(c.bds, c.Wide(1), c.Text(2), c.id));
// Two integers take the place of the attribute text of kAttrSet.
constexpr Adapter kAttrSetEx = OP(FnFileAttrSetEx(c.bds, c.Text(1), c.Int(2), c.Int(3), c.id));
constexpr Adapter kAttrSetExW = OP(FnFileAttrSetExW(c.bds, c.Wide(1), c.Int(2), c.Int(3), c.id));
// The flag is true for DirInfoToArray and false for FileInfoToArray. Both rows default argument 2
// to 0.
constexpr Adapter kInfoToArray = DO(FnFileInfoToArray(c.bds, c.R, c.id == KW_DIRINFOTOARRAY, c.Text(1), c.Int(2)));
constexpr Adapter kInfoToArrayW =
    DO(FnFileInfoToArrayW(c.bds, c.R, c.id == KW_DIRINFOTOARRAY, c.Wide(1), c.Int(2)));
// Two flags separate three keywords: DirItemize gives true, false; FileItemize gives false, false;
// FileItemPath gives false, true. The pair true, true does not occur.
constexpr Adapter kItemize =
    DO(FnFileItemize(c.bds, c.R, c.id == KW_DIRITEMIZE, c.Text(1), c.id == KW_FILEITEMPATH));
constexpr Adapter kItemizeW =
    DO(FnFileItemizeW(c.bds, c.R, c.id == KW_DIRITEMIZE, c.Wide(1), c.id == KW_FILEITEMPATH));
// DiskSize sets the flag and DiskFree leaves it false; for both, an omitted argument 2 is 0.
constexpr Adapter kDiskFree = DO(FnDiskFree(c.bds, c.R, c.Text(1), c.id == KW_DISKSIZE, c.Int(2)));
// No argument is fetched by number here: c.F is handed over whole, and the operation reads what it
// needs. The flag is true for DllCallCdecl alone. The calling convention must match the one the
// DLL function was built with, or a 32-bit call leaves the stack unbalanced.
constexpr Adapter kDllCall = DO(FnDllCall(c.bds, c.R, c.F, c.id == KW_DLLCALLCDECL));
// DllLoad and DllFree share this one; the id says which way to go.
constexpr Adapter kDllLoadFree = DO(FnDllLoadFree(c.bds, c.R, c.id, c.Text(1)));
// True asks for the instance handle, for DllHinst; DllHwnd passes false.
constexpr Adapter kDllWindow = OP(BuiltinDllWindow(c.bds, c.Text(1), c.id == KW_DLLHINST));
constexpr Adapter kDllWindowW = OP(BuiltinDllWindowW(c.bds, c.Wide(1), c.id == KW_DLLHINST));
// The id separates copy from move. CopyWithAttributes calls the same function after filling the
// attribute letters, so a change to these arguments has to be carried over there and to the
// FileAppend row.
constexpr Adapter kCopyMove = OP(FnFileCopyMove(c.bds, c.id, c.Text(1), c.Text(2), c.Int(3)));
constexpr Adapter kCopyMoveW = OP(FnFileCopyMoveW(c.bds, c.id, c.Wide(1), c.Wide(2), c.Int(3)));
// FileBaseName, FileExtension, FilePath and FileRoot are cut from one name by one function, which
// goes by c.id. FileBaseName's row gives argument 2 the default 0.
constexpr Adapter kNameParts = DO(FnFileNameParts(c.bds, c.R, c.Text(1), c.id, c.Int(2)));
constexpr Adapter kNamePartsW = DO(FnFileNamePartsW(c.bds, c.R, c.Wide(1), c.id, c.Int(2)));
// The id is turned into a small form number first: FileTimeGet gives 0, FileYmdHms 1 and
// FileTimeCode 2. TimeForm answers 0 for any other id, so a new twin needs its own case there.
constexpr Adapter kTimeGet = DO(FnFileTimeGet(c.bds, c.R, c.Text(1), TimeForm(c.id)));
constexpr Adapter kTimeGetW = DO(FnFileTimeGetW(c.bds, c.R, c.Wide(1), TimeForm(c.id)));

// Most rows fetch arguments and call straight through; a named function such as ClipGetEx stands
// where a check or extra step must come first. A keyword with one adapter may still take wide
// names: FileGet, FilePut and FileOpen read the path with c.Wide(1) and leave the other text
// narrow. DialogControlGet and DialogObject use GivenCell for their last arguments, where
// DialogControlSet uses Cell. DllLastError calls nothing and reads the number kept in the BDS.
// Defaults let IconReplace run with 1 and 0 for its last two arguments.
constexpr DispatchRow kRows[] = {
    {KW_Q_GETVIAPOINTER, DR_CELL, DF_ONE, DO(GetViaPointerValue(c.bds, c.R, c.Text(1)))},
    {KW_CLIPAPPEND, DR_CELL, DF_ONE, kClipPut},
    {KW_CLIPGET, DR_CELL, DF_ONE, DO(FnClipboardText(c.bds, 0, 0, c.R, nullptr, 0))},
    {KW_CLIPGETEX, DR_CELL, DF_ONE, ClipGetEx},
    {KW_CLIPHASFORMAT, DR_INT, DF_ONE, OP(FnClipHasFormat(c.bds, c.Int(1)))},
    {KW_CLIPPUT, DR_CELL, DF_ONE, kClipPut},
    {KW_COMPUTERNAMEGET, DR_CELL, DF_NT, DO(FnComputerNameGet(c.bds, c.R, c.Int(1))),
     DO(FnComputerNameGetW(c.bds, c.R, c.Int(1)))},
    {KW_COMPUTERNAMESET, DR_INT, DF_NT, OP(FnComputerNameSet(c.bds, c.Text(1), c.Int(2))),
     OP(FnComputerNameSetW(c.bds, c.Wide(1), c.Int(2)))},
    {KW_COS, DR_CELL, DF_ONE, kFloatMath},
    {KW_COSH, DR_CELL, DF_ONE, kFloatMath},
    {KW_CREATEOBJECT, DR_CELL, DF_ONE, DO(FnObjectCreate(c.bds, c.Wide(1), c.Wide(2), c.R))},
    {KW_DATACAST, DR_CELL, DF_ONE, DO(FnDataCast(c.bds, c.R, c.Cell(1), c.Int(2)))},
    {KW_DATETIME, DR_CELL, DF_ONE, DO(FnTimeDate(c.bds, c.R, 0))},
    {KW_DDEEXECUTE, DR_INT, DF_ONE, OP(FnDDEExecute(c.bds, c.Int(1), c.Text(2)))},
    {KW_DDEINITIATE, DR_INT, DF_ONE, OP(FnDDEInitiate(c.bds, c.Text(1), c.Text(2)))},
    {KW_DDEPOKE, DR_INT, DF_ONE, OP(FnDDEPoke(c.bds, c.Int(1), c.Text(2), c.Text(3)))},
    {KW_DDEREQUEST, DR_CELL, DF_ONE, DO(FnDDERequest(c.bds, c.R, c.Int(1), c.Text(2)))},
    {KW_DDETERMINATE, DR_INT, DF_ONE, OP(FnDDETerminate(c.bds, c.Int(1)))},
    {KW_DDETIMEOUT, DR_INT, DF_ONE, OP(FnDDETimeout(c.bds, c.Int(1)))},
    {KW_DEBUG, DR_INT, DF_ONE, OP(BuiltinDebug(c.bds, c.Int(1), c.Text(2)))},
    {KW_DEBUGDATA, DR_NONE, DF_ONE, OP(BuiltinDebugData(c.bds, c.Text(1), c.Text(2)))},
    {KW_DEBUGTRACE, DR_INT, DF_ONE, OP(DebugTraceCmd(c.bds, c.Int(1), c.Text(2), c.Text(3))), nullptr,
     {DEF_TEXT(2, ""), DEF_TEXT(3, "")}},
    {KW_DECIMALS, DR_INT, DF_ONE, OP(BuiltinDecimals(c.bds, c.Int(1)))},
    {KW_DELAY, DR_INT, DF_ONE, OP(WaitSeconds(c.bds, c.Flt(1)))},
    {KW_DIALOG, DR_CELL, DF_ONE, DO(BuiltinDialog(c.bds, c.R, c.F, c.k))},
    {KW_DIALOGBOX, DR_INT, DF_ONE, RunDialogBox},
    {KW_DIALOGCONTROLGET, DR_CELL, DF_ONE,
     DO(FnDialogControlGet(c.bds, c.R, c.Int(1), c.Cell(2), c.Int(3), c.GivenCell(4)))},
    {KW_DIALOGCONTROLSET, DR_INT, DF_ONE, OP(FnDialogControlSet(c.bds, c.Int(1), c.Cell(2), c.Int(3), c.Cell(4)))},
    {KW_DIALOGCONTROLSTATE, DR_CELL, DF_ONE,
     DO(FnDialogControlState(c.bds, c.R, c.Int(1), c.Cell(2), c.Int(3), c.Text(4)))},
    {KW_DIALOGOBJECT, DR_CELL, DF_ONE,
     DO(FnDialogObject(c.bds, c.R, c.Int(1), c.Cell(2), c.Int(3), c.GivenCell(4), c.GivenCell(5)))},
    {KW_DIALOGPROCOPTIONS, DR_CELL, DF_ONE, DO(FnDialogProcOptions(c.bds, c.R, c.Int(1), c.Int(2), c.Value(3)))},
    {KW_DIRATTRGET, DR_CELL, DF_NT, kAttrGet, kAttrGetW},
    {KW_DIRATTRGETEX, DR_INT, DF_NT, kAttrGetEx, kAttrGetExW},
    {KW_DIRATTRSET, DR_INT, DF_NT, kAttrSet, kAttrSetW},
    {KW_DIRATTRSETEX, DR_INT, DF_NT, kAttrSetEx, kAttrSetExW},
    {KW_DIRCHANGE, DR_INT, DF_NT, OP(FnDirChange(c.bds, c.Text(1))), OP(FnDirChangeW(c.bds, c.Wide(1)))},
    {KW_DIREXIST, DR_INT, DF_NT, OP(FnDirExist(c.bds, c.Text(1))), OP(FnDirExistW(c.bds, c.Wide(1)))},
    {KW_DIRGET, DR_CELL, DF_NT, DO(FnDirGet(c.bds, c.R)), DO(FnDirGetW(c.bds, c.R))},
    {KW_DIRHOME, DR_CELL, DF_NT, DO(FnDirHome(c.bds, c.R)), DO(FnDirHomeW(c.bds, c.R))},
    {KW_DIRINFOTOARRAY, DR_CELL, DF_NT, kInfoToArray, kInfoToArrayW, {DEF_INT(2, 0)}},
    {KW_DIRITEMIZE, DR_CELL, DF_NT, kItemize, kItemizeW},
    {KW_DIRMAKE, DR_INT, DF_NT, OP(FnDirMake(c.bds, c.Text(1))), OP(FnDirMakeW(c.bds, c.Wide(1)))},
    {KW_DIRREMOVE, DR_INT, DF_NT, OP(FnDirRemove(c.bds, c.Text(1))), OP(FnDirRemoveW(c.bds, c.Wide(1)))},
    {KW_DIRRENAME, DR_INT, DF_NT, OP(FnDirRename(c.bds, c.Text(1), c.Text(2))),
     OP(FnDirRenameW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_DIRSIZE, DR_CELL, DF_NT, DO(FnDirSize(c.bds, c.R, c.Text(1), c.Int(2), c.Int(3))),
     DO(FnDirSizeW(c.bds, c.R, c.Wide(1), c.Int(2), c.Int(3))), {DEF_INT(3, 0)}},
    {KW_DIRWINDOWS, DR_CELL, DF_NT, DO(FnDirWindows(c.bds, c.R, c.Int(1))), DO(FnDirWindowsW(c.bds, c.R, c.Int(1)))},
    {KW_DISKEXIST, DR_INT, DF_ONE, OP(FnDiskExist(c.bds, c.Text(1)))},
    {KW_DISKFREE, DR_CELL, DF_ONE, kDiskFree, nullptr, {DEF_INT(2, 0)}},
    {KW_DISKINFO, DR_INT, DF_ONE, OP(FnDiskInfo(c.bds, c.Text(1), c.Int(2)))},
    {KW_DISKSCAN, DR_CELL, DF_ONE, DO(FnDiskScan(c.bds, c.R, c.Int(1)))},
    {KW_DISKSIZE, DR_CELL, DF_ONE, kDiskFree, nullptr, {DEF_INT(2, 0)}},
    {KW_DISKVOLINFO, DR_CELL, DF_ONE, DO(FnDiskVolInfo(c.bds, c.R, c.Text(1), c.Int(2)))},
    {KW_DISPLAY, DR_INT, DF_FLAG_NT, OP(FnDisplay(c.bds, c.Int(1), c.Text(2), c.Text(3))),
     OP(FnDisplayW(c.bds, c.Int(1), c.Wide(2), c.Wide(3)))},
    {KW_DLLCALL, DR_CELL, DF_ONE, kDllCall},
    {KW_DLLCALLBACKCREATE, DR_INT, DF_ONE, OP(FnDllCallbackCreate(c.bds, c.Text(1), c.Text(2), c.Text(3)))},
    {KW_DLLCALLBACKDESTROY, DR_INT, DF_ONE, OP(FnDllCallbackDestroy(c.bds, c.Int(1)))},
    {KW_DLLCALLCDECL, DR_CELL, DF_ONE, kDllCall},
    {KW_DLLFREE, DR_CELL, DF_ONE, kDllLoadFree},
    {KW_DLLHINST, DR_INT, DF_NT, kDllWindow, kDllWindowW},
    {KW_DLLHWND, DR_INT, DF_NT, kDllWindow, kDllWindowW},
    {KW_DLLLASTERROR, DR_INT, DF_ONE, OP(c.bds->res.last_dll_error)},
    {KW_DLLLOAD, DR_CELL, DF_ONE, kDllLoadFree},
    {KW_DOSVERSION, DR_INT, DF_ONE, OP(BuiltinDosVersion(c.Int(1)))},
    {KW_DROPWILD, DR_INT, DF_ONE, OP(FnDropWild(c.bds, c.Text(1)))},
    {KW_ENDSESSION, DR_INT, DF_ONE, OP(BuiltinEndSession(c.bds))},
    {KW_ENVIRONMENT, DR_CELL, DF_ONE, DO(FnEnvironment(c.bds, c.Text(1), c.R))},
    {KW_ENVIRONSET, DR_INT, DF_ONE, OP(FnEnvironSet(c.bds, c.Text(1), c.Text(2)))},
    {KW_ENVITEMIZE, DR_CELL, DF_ONE, DO(FnEnvItemize(c.bds, c.R))},
    {KW_ERROREVENT, DR_ONE, DF_ONE, DO(FnErrorEvent(c.bds, c.Int(1), c.Int(2), c.Text(3)))},
    {KW_ERRORMODE, DR_INT, DF_ONE, OP(BuiltinErrorMode(c.bds, c.Int(1)))},
    {KW_EXCLUSIVE, DR_INT, DF_ONE, OP(BuiltinExclusive(c.bds, c.Int(1)))},
    {KW_EXETYPEINFO, DR_INT, DF_ONE, OP(FnExeTypeInfo(c.bds, c.Text(1)))},
    {KW_EXP, DR_CELL, DF_ONE, kFloatMath},
    {KW_FABS, DR_CELL, DF_ONE, kFloatMath},
    {KW_FILEAPPEND, DR_INT, DF_NT, OP(FnFileCopyMove(c.bds, c.id, c.Text(1), c.Text(2), kNoWarning)),
     OP(FnFileCopyMoveW(c.bds, c.id, c.Wide(1), c.Wide(2), kNoWarning))},
    {KW_FILEATTRGET, DR_CELL, DF_NT, kAttrGet, kAttrGetW},
    {KW_FILEATTRGETEX, DR_INT, DF_NT, kAttrGetEx, kAttrGetExW},
    {KW_FILEATTRSET, DR_INT, DF_NT, kAttrSet, kAttrSetW},
    {KW_FILEATTRSETEX, DR_INT, DF_NT, kAttrSetEx, kAttrSetExW},
    {KW_FILEBASENAME, DR_CELL, DF_NT, kNameParts, kNamePartsW, {DEF_INT(2, 0)}},
    {KW_FILECLOSE, DR_NONE, DF_ONE, DO(FnFileClose(c.bds, c.Cell(1)))},
    {KW_FILECOMPARE, DR_INT, DF_FLAG_NT, OP(FnFileCompare(c.bds, c.Text(1), c.Text(2))),
     OP(FnFileCompareW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_FILECOPY, DR_INT, DF_NT, kCopyMove, kCopyMoveW},
    {KW_FILECOPYATTR, DR_INT, DF_NT, CopyWithAttributes<false>, CopyWithAttributes<true>},
    {KW_FILECREATETEMP, DR_CELL, DF_NT, DO(FnFileCreateTemp(c.bds, c.R, c.Text(1))),
     DO(FnFileCreateTempW(c.bds, c.R, c.Wide(1)))},
    {KW_FILEDELETE, DR_INT, DF_NT, OP(FnFileDelete(c.bds, c.Text(1))), OP(FnFileDeleteW(c.bds, c.Wide(1)))},
    {KW_FILEDIGEST, DR_CELL, DF_ONE, FileDigest, nullptr, {DEF_TEXT(4, ""), DEF_INT(5, 0)}},
    {KW_FILEDIGESTGETKEY, DR_CELL, DF_ONE, FileDigestGetKey, nullptr,
     {DEF_TEXT(4, ""), DEF_TEXT(5, ""), DEF_INT(6, 0)}},
    {KW_FILEEXIST, DR_INT, DF_NT, OP(BuiltinFileExist(c.bds, c.Text(1))), OP(BuiltinFileExistW(c.bds, c.Wide(1)))},
    {KW_FILEEXTENSION, DR_CELL, DF_NT, kNameParts, kNamePartsW},
    {KW_FILEFULLNAME, DR_CELL, DF_NT, DO(FnFileFullName(c.bds, c.R, c.Text(1))),
     DO(FnFileFullNameW(c.bds, c.R, c.Wide(1)))},
    {KW_FILEGET, DR_CELL, DF_ONE, DO(FnFileGet(c.bds, c.R, c.Wide(1), c.Text(2))), nullptr, {DEF_TEXT(2, "")}},
    {KW_FILEGETW, DR_CELL, DF_ONE, DO(FnFileGetW(c.bds, c.R, c.Wide(1), c.Wide(2))), nullptr, {DEF_TEXT(2, "")}},
    {KW_FILEINFOTOARRAY, DR_CELL, DF_NT, kInfoToArray, kInfoToArrayW, {DEF_INT(2, 0)}},
    {KW_FILEITEMIZE, DR_CELL, DF_NT, kItemize, kItemizeW},
    {KW_FILEITEMPATH, DR_CELL, DF_NT, kItemize, kItemizeW},
    {KW_FILELOCATE, DR_CELL, DF_NT, DO(FnFileLocate(c.bds, c.R, c.Text(1))), DO(FnFileLocateW(c.bds, c.R, c.Wide(1)))},
    {KW_FILEMAPNAME, DR_CELL, DF_NT, DO(FnFileMapName(c.bds, c.R, c.Text(1), c.Text(2))),
     DO(FnFileMapNameW(c.bds, c.R, c.Wide(1), c.Wide(2)))},
    {KW_FILEMOVE, DR_INT, DF_NT, kCopyMove, kCopyMoveW},
    {KW_FILEMOVEATTR, DR_INT, DF_NT, CopyWithAttributes<false>, CopyWithAttributes<true>},
    {KW_FILENAMEEVAL1, DR_NONE, DF_ONE, DO(FnFileNameEval1(c.bds, c.Text(1)))},
    {KW_FILENAMEEVAL2, DR_NONE, DF_ONE, DO(FnFileNameEval2(c.bds, c.Text(1), c.Text(2)))},
    {KW_FILENAMELONG, DR_CELL, DF_NT, DO(FnFileNameLong(c.bds, c.R, c.Text(1))),
     DO(FnFileNameLongW(c.bds, c.R, c.Wide(1)))},
    {KW_FILENAMESHORT, DR_CELL, DF_NT, DO(FnFileNameShort(c.bds, c.R, c.Text(1))),
     DO(FnFileNameShortW(c.bds, c.R, c.Wide(1)))},
    {KW_FILEOPEN, DR_CELL, DF_ONE, DO(FnFileOpen(c.bds, c.R, c.Wide(1), c.Text(2), c.Int(3), c.Int(4))), nullptr,
     {DEF_INT(3, 0), DEF_INT(4, 0)}},
    {KW_FILEPATH, DR_CELL, DF_NT, kNameParts, kNamePartsW},
    {KW_FILEPUT, DR_INT, DF_ONE, OP(FnFilePut(c.bds, c.Wide(1), c.Text(2)))},
    {KW_FILEPUTW, DR_INT, DF_ONE, OP(FnFilePutW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_FILEREAD, DR_CELL, DF_ONE, DO(BuiltinFileRead(c.bds, c.R, c.Int(1)))},
    {KW_FILERENAME, DR_INT, DF_NT, OP(FnFileRename(c.bds, c.Text(1), c.Text(2))),
     OP(FnFileRenameW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_FILEROOT, DR_CELL, DF_NT, kNameParts, kNamePartsW},
    {KW_FILESIZE, DR_CELL, DF_NT, DO(FnFileSize(c.bds, c.R, c.Text(1), c.Int(2))),
     DO(FnFileSizeW(c.bds, c.R, c.Wide(1), c.Int(2))), {DEF_INT(2, 0)}},
    {KW_FILESIZEEX, DR_CELL, DF_NT, DO(FnFileSizeEx(c.bds, c.R, c.Text(1), c.Int(2))),
     DO(FnFileSizeExW(c.bds, c.R, c.Wide(1), c.Int(2))), {DEF_INT(2, 0)}},
    {KW_FILETIMECODE, DR_CELL, DF_NT, kTimeGet, kTimeGetW},
    {KW_FILETIMEGET, DR_CELL, DF_NT, kTimeGet, kTimeGetW},
    {KW_FILETIMEGETEX, DR_CELL, DF_NT, DO(FnFileTimeGetEx(c.bds, c.R, c.Text(1), c.Int(2))),
     DO(FnFileTimeGetExW(c.bds, c.R, c.Wide(1), c.Int(2)))},
    {KW_FILETIMESET, DR_INT, DF_NT, OP(FnFileTimeSet(c.bds, c.Text(1), c.Text(2))),
     OP(FnFileTimeSetW(c.bds, c.Wide(1), c.Text(2)))},
    {KW_FILETIMESETEX, DR_INT, DF_NT, OP(FnFileTimeSetEx(c.bds, c.Text(1), c.Text(2), c.Int(3))),
     OP(FnFileTimeSetExW(c.bds, c.Wide(1), c.Text(2), c.Int(3)))},
    {KW_FILETIMETOUCH, DR_INT, DF_NT, OP(FnFileTimeTouch(c.bds, c.Text(1))), OP(FnFileTimeTouchW(c.bds, c.Wide(1)))},
    {KW_FILEVERINFO, DR_CELL, DF_NT, DO(FnFileVerInfo(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3))),
     DO(FnFileVerInfoW(c.bds, c.R, c.Wide(1), c.Wide(2), c.Wide(3)))},
    {KW_FILEWRITE, DR_INT, DF_ONE, OP(BuiltinFileWrite(c.bds, c.Int(1), c.Cell(2)))},
    {KW_FILEYMDHMS, DR_CELL, DF_NT, kTimeGet, kTimeGetW},
    // Both forms look for the class by its ANSI name.
    {KW_FINDWINDOW, DR_CELL, DF_NT, DO(FnFindWindow(c.bds, c.R, c.Text(1))), DO(FnFindWindowW(c.bds, c.R, c.Text(1)))},
    {KW_FLOOR, DR_CELL, DF_ONE, kFloatMath},
    {KW_GETEXACTTIME, DR_CELL, DF_ONE, DO(FnGetExactTime(c.bds, c.R))},
    {KW_GETOBJECT, DR_CELL, DF_ONE, DO(FnObjectGet(c.bds, c.R))},
    {KW_GETTICKCOUNT, DR_INT, DF_ONE, OP(GetTickCount())},
    {KW_ICONARRANGE, DR_NONE, DF_ONE, OP(BuiltinIconArrange())},
    {KW_ICONEXTRACT, DR_INT, DF_ONE, OP(FnIconExtract(c.bds, c.Text(1), c.Text(2), c.Int(3)))},
    {KW_ICONINFO, DR_CELL, DF_ONE, DO(FnIconInfo(c.bds, c.R, c.Text(1), c.Int(2)))},
    {KW_ICONREPLACE, DR_INT, DF_ONE, OP(FnIconReplace(c.bds, c.Text(1), c.Text(2), c.Int(3), c.Int(4))), nullptr,
     {DEF_INT(3, 1), DEF_INT(4, 0)}},
    {KW_IGNOREINPUT, DR_INT, DF_ONE, OP(FnIgnoreInput(c.bds, c.Int(1)))},
};
// The pointer read comes first because its id is lower than that of ClipAppend, though it is not
// part of the alphabetical run. A new keyword goes where its id falls, or the build stops here.
static_assert(RowsInIdOrder(kRows), "the rows stand in id order");

}  // namespace

// Dividing by the size of one row gives the row count, so the range always covers the whole table.
// A const object at namespace scope is private to its file unless an extern declaration comes
// before it, so the header that declares this range has to stay included.
const DispatchRange kDispatchRange2 = {kRows, int(sizeof kRows / sizeof kRows[0])};
