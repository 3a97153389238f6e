// The first dispatch range: the keywords from "about" to
// "chrunicodetostring".
#include "com/binary_ole.h"
#include "com/safe_arrays.h"
#include "dispatch/dispatch_common.h"
#include "dispatch/host_operations.h"
#include "dispatch/inline_builtins.h"
#include "engine/lex/keyword_ids.h"
#include "lib/values/array_files.h"
#include "lib/files/ask_directory.h"
#include "lib/system/system_info.h"
#include "lib/values/array_functions.h"
#include "engine/core/arrays.h"
#include "lib/values/binary_buffers.h"
#include "lib/values/binary_clipboard.h"
#include "lib/values/binary_records.h"
#include "lib/values/binary_search.h"
#include "lib/values/binary_slots.h"
#include "lib/values/binary_tags.h"
#include "lib/values/binary_transfer.h"
#include "lib/values/binary_transform.h"
#include "lib/values/code_pages.h"
#include "lib/values/float_math.h"
#include "lib/values/value_lists.h"
#include "ui/ask_boxes.h"
#include "ui/ask_color_font.h"
#include "ui/ask_file_name.h"

namespace {

// Binds script keywords to the C++ functions that carry them out, as a constant table rather than
// a switch. A row joins a keyword id to a result kind, a form flag and an adapter, with a second
// adapter where wide text takes its own path and defaults for arguments a script may leave out. An
// adapter takes the call record c, fetches the script's arguments by number from 1, and calls one
// operation with them. Keywords that differ in a detail share an adapter, and c.id or a fixed
// number in the call tells them apart. The table leaves the file through the range object at its
// end.
constexpr int kAboutMode = 10;
// ArrDimension, ArrayInsert, ArrayRedim and ArrayRemove pass this in a place no script argument
// can reach, so a script cannot choose the byte. A new row that calls one of these four operations
// has to pass it in the same position, just before c.k.
constexpr int kNoTag = 0;  // the array creator's byte of a script array

// Shared adapters of several keywords; the id tells the operation which.
constexpr Adapter kFloatMath = DO(FnFloatMath(c.bds, c.id, c.R, c.Flt(1)));
// The comparison turns the keyword into a flag: true for AppWaitClose, false for AppExist. Both
// rows give argument 2 the default 0 and argument 3 the default 7, so AppExist("x") calls
// FnAppExist with "x", false, 0 and 7, and AppWaitClose("x") differs in the flag alone. The two
// rows must keep equal defaults if the keywords are to go on treating omitted arguments alike.
constexpr Adapter kAppExist = OP(FnAppExist(c.bds, c.Text(1), c.id == KW_APPWAITCLOSE, c.Int(2), c.Int(3)));
// BinaryAnd, BinaryOr and BinaryXor come here with the same five integers, and the operation
// learns from c.id which of the three to do. None of their rows has defaults. A further bit
// keyword needs a row here and also handling of its id in FnBinaryBitOp.
constexpr Adapter kBitOp = OP(FnBinaryBitOp(c.bds, c.id, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5)));

// Peek, poke and increment of 1, 2 and 4 bytes and of floats.
int Width(int id) {
  // The width is taken from the keyword and not from an argument, so a script cannot ask for a
  // size outside 1, 2 and 4. For example, KW_BINARYPOKE2 gives 2, and KW_BINARYPEEK4 gives 4.
  switch (id) {
    case KW_BINARYINCR2: case KW_BINARYPEEK2: case KW_BINARYPOKE2: return 2;
    case KW_BINARYINCR4: case KW_BINARYPEEK4: case KW_BINARYPOKE4: return 4;
    // The unnumbered keywords BinaryIncr, BinaryPeek and BinaryPoke land here and work on one
    // byte. So does an id with no case above: a new wider keyword that is given a row but no case
    // would compile and quietly handle single bytes.
    default: return 1;
  }
}
// The two fixed flags choose the action: the one after the first argument means store, the one
// before the width means increment. An increment leaves the store flag at 0 and passes 0 as the
// value, since the script gives none. BinaryIncr2(b, 10) thus becomes FnBinaryPeekPoke(bds, b, 0,
// 10, 0, 1, 2).
constexpr Adapter kIncr = OP(FnBinaryPeekPoke(c.bds, c.Int(1), 0, c.Int(2), 0, 1, Width(c.id)));
// Both flags are 0 for a plain read, and the value is a placeholder 0. BinaryPeek4(b, 8) becomes
// FnBinaryPeekPoke(bds, b, 0, 8, 0, 0, 4); setting either flag by mistake would turn the read into
// a change of the buffer.
constexpr Adapter kPeek = OP(FnBinaryPeekPoke(c.bds, c.Int(1), 0, c.Int(2), 0, 0, Width(c.id)));
// Of the three adapters this one alone fetches a third script argument, the value to store.
// BinaryPoke(b, 3, 255) becomes FnBinaryPeekPoke(bds, b, 1, 3, 255, 0, 1). The float keywords
// cannot share these adapters: their value is a floating-point number and their answer goes
// through c.R, so their rows call FnBinaryPeekPokeFlt directly with the same pair of flags.
constexpr Adapter kPoke = OP(FnBinaryPeekPoke(c.bds, c.Int(1), 1, c.Int(2), c.Int(3), 0, Width(c.id)));

// AskLine: the fourth argument is the format of the answer.
constexpr Adapter kAskLine = DO(FnAskLine(c.bds, c.Text(1), c.Text(2), c.Text(3), c.R, 0, c.Int(4)));
// The arguments stand in the same places as in the narrow form, so a change to one has to be made
// in the other. The 0 after c.R marks an ordinary line: the AskPassword row calls the same two
// functions with 1 there and an empty third text. The format falls back to 0 through the row's
// default when a script gives three arguments.
constexpr Adapter kAskLineW = DO(FnAskLineW(c.bds, c.Wide(1), c.Wide(2), c.Wide(3), c.R, 0, c.Int(4)));

// In rows with two adapters the narrow one comes first. Wide forms may still read some arguments
// as narrow text, as BinaryReadEx does with its fourth. Fixed numbers separate keywords that share
// a function: AskFileText passes 0 to AskListBox and AskItemList 1; BinaryIndex ends its call with
// 1, 0, BinaryIndexNc with 0, 0, and BinaryIndexEx with the script's fifth argument and -1.
// ArrInfo tests the cell before choosing a function, because a COM SAFEARRAY and a script array
// are read by different code. Defaults name the argument they fill: ArraySearch(a, v) runs with 0,
// -1, -1, -1.
constexpr DispatchRow kRows[] = {
    {KW_ABOUT, DR_INT, DF_ONE, OP(DoDllAbout(c.bds, c.bds->host.hwnd_owner, kAboutMode, "", "", "", ""))},
    {KW_ABS, DR_INT, DF_ONE, OP(BuiltinAbs(c.Int(1)))},
    {KW_ACOS, DR_CELL, DF_ONE, kFloatMath},
    {KW_ADDEXTENDER, DR_INT, DF_ONE, OP(FnAddExtender(c.bds, c.Text(1), c.Int(2), c.Text(3), c.k)), nullptr,
     {DEF_TEXT(3, "")}},
    {KW_APPEXIST, DR_INT, DF_ONE, kAppExist, nullptr, {DEF_INT(2, 0), DEF_INT(3, 7)}},
    {KW_APPWAITCLOSE, DR_INT, DF_ONE, kAppExist, nullptr, {DEF_INT(2, 0), DEF_INT(3, 7)}},
    {KW_ARRAYFILEGET, DR_CELL, DF_ONE, DO(FnArrayFileGet(c.bds, c.R, c.Text(1), c.Text(2), c.Int(3))), nullptr,
     {DEF_TEXT(2, ""), DEF_INT(3, 0)}},
    {KW_ARRAYFILEGETCSV, DR_CELL, DF_ONE,
     DO(FnArrayFileGetCsv(c.bds, c.R, c.Text(1), c.Int(2), c.Text(3), c.Int(4), c.Int(5))), nullptr,
     {DEF_TEXT(3, ","), DEF_INT(4, 0), DEF_INT(5, 0)}},
    {KW_ARRAYFILEPUT, DR_INT, DF_ONE, OP(FnArrayFilePut(c.bds, c.Text(1), c.Cell(2), c.Int(3))), nullptr,
     {DEF_INT(3, 0)}},
    {KW_ARRAYFILEPUTCSV, DR_INT, DF_ONE,
     OP(FnArrayFilePutCsv(c.bds, c.Text(1), c.Cell(2), c.Text(3), c.Int(4), c.Int(5))), nullptr,
     {DEF_TEXT(3, ","), DEF_INT(4, 0), DEF_INT(5, 0)}},
    {KW_ARRAYFROMSTR, DR_CELL, DF_FLAG, DO(FnArrayFromStr(c.bds, c.R, c.Text(1))),
     DO(FnArrayFromStrW(c.bds, c.R, c.Wide(1)))},
    {KW_ARRAYINSERT, DR_INT, DF_ONE,
     OP(FnArrayInsert(c.bds, c.Cell(1), c.Int(2), c.Int(3), c.Value(4), kNoTag, c.k))},
    {KW_ARRAYIZE, DR_CELL, DF_FLAG, DO(FnArrayize(c.bds, c.R, c.Text(1), c.Text(2))),
     DO(FnArrayizeW(c.bds, c.R, c.Wide(1), c.Wide(2)))},
    {KW_ARRAYLOCATE, DR_CELL, DF_ONE,
     DO(FnArrayLocate(c.bds, c.R, c.Cell(1), c.Cell(2), c.Int(3), c.Int(4), c.Int(5), c.Int(6), c.Int(7), c.k))},
    {KW_ARRAYREDIM, DR_INT, DF_ONE,
     OP(FnArrayRedim(c.bds, c.Cell(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5), c.Int(6), kNoTag, c.k))},
    {KW_ARRAYREMOVE, DR_INT, DF_ONE, OP(FnArrayRemove(c.bds, c.Cell(1), c.Int(2), c.Int(3), kNoTag, c.k))},
    {KW_ARRAYSEARCH, DR_INT, DF_ONE,
     OP(FnArraySearch(c.bds, c.Cell(1), c.Cell(2), c.Int(3), c.Int(4), c.Int(5), c.Int(6))), nullptr,
     {DEF_INT(3, 0), DEF_INT(4, -1), DEF_INT(5, -1), DEF_INT(6, -1)}},
    {KW_ARRAYSORT, DR_INT, DF_ONE, OP(FnArraySort(c.bds, c.Cell(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5))),
     nullptr, {DEF_INT(2, 0), DEF_INT(3, -1), DEF_INT(4, -1), DEF_INT(5, -1)}},
    {KW_ARRAYSWAPELEMENTS, DR_INT, DF_ONE,
     OP(FnArraySwapElements(c.bds, c.Cell(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5), c.Int(6), c.Int(7), c.Int(8),
                            c.Int(9), c.Int(10), c.Int(11)))},
    {KW_ARRAYTOSTR, DR_CELL, DF_ONE, DO(FnArrayToStr(c.bds, c.R, c.Cell(1)))},
    {KW_ARRDIMENSION, DR_CELL, DF_ONE,
     DO(CreateMyArray(c.bds, &c.R->v, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5), kNoTag, c.k))},
    {KW_ARRINFO, DR_INT, DF_ONE,
     OP(HoldsSafeArray(c.Cell(1)->v) ? SafeArrayArrInfo(c.bds, &c.Cell(1)->v, c.Int(2))
                                     : FnArrInfo(c.bds, c.Cell(1), c.Int(2)))},
    {KW_ARRINITIALIZE, DR_INT, DF_ONE, OP(FnArrInitialize(c.bds, c.Cell(1), c.Value(2)))},
    {KW_ASIN, DR_CELL, DF_ONE, kFloatMath},
    {KW_ASKCOLOR, DR_CELL, DF_ONE, DO(FnAskColor(c.bds, c.R, c.Text(1), c.Text(2), c.Int(3)))},
    {KW_ASKDIRECTORY, DR_CELL, DF_NT,
     DO(FnAskDirectory(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3), c.Text(4), c.Int(5))),
     DO(FnAskDirectoryW(c.bds, c.R, c.Wide(1), c.Wide(2), c.Wide(3), c.Wide(4), c.Int(5)))},
    {KW_ASKFILENAME, DR_CELL, DF_NT,
     DO(FnAskFileName(c.bds, c.R, c.Text(1), c.Text(2), c.Text(3), c.Text(4), c.Int(5))),
     DO(FnAskFileNameW(c.bds, c.R, c.Wide(1), c.Wide(2), c.Wide(3), c.Wide(4), c.Int(5)))},
    {KW_ASKFILETEXT, DR_CELL, DF_NT, DO(AskListBox(c.bds, c.R, 0, c.Text(1), c.Text(2), "", c.Int(3), c.Int(4), c.Int(5))),
     DO(AskListBoxW(c.bds, c.R, 0, c.Wide(1), c.Wide(2), L"", c.Int(3), c.Int(4), c.Int(5))), {DEF_INT(5, 0)}},
    {KW_ASKFONT, DR_CELL, DF_ONE, DO(FnAskFont(c.bds, c.R, c.Int(1), c.Int(2), c.Text(3), c.Int(4)))},
    {KW_ASKITEMLIST, DR_CELL, DF_NT,
     DO(AskListBox(c.bds, c.R, 1, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Int(5), c.Int(6))),
     DO(AskListBoxW(c.bds, c.R, 1, c.Wide(1), c.Wide(2), c.Wide(3), c.Int(4), c.Int(5), c.Int(6))), {DEF_INT(6, 0)}},
    {KW_ASKLINE, DR_CELL, DF_ASKLINE, kAskLine, kAskLineW, {DEF_INT(4, 0)}},
    // The password comes back as wide text (format 1) from the wide dialog.
    {KW_ASKPASSWORD, DR_CELL, DF_NT, DO(FnAskLine(c.bds, c.Text(1), c.Text(2), "", c.R, 1, 0)),
     DO(FnAskLineW(c.bds, c.Wide(1), c.Wide(2), L"", c.R, 1, 1))},
    {KW_ASKTEXTBOX, DR_CELL, DF_NT, DO(FnAskTextBox(c.bds, c.Text(1), c.Text(2), c.Text(3), c.Int(4), c.Int(5), c.R)),
     DO(FnAskTextBoxW(c.bds, c.Wide(1), c.Wide(2), c.Wide(3), c.Int(4), c.Int(5), c.R))},
    {KW_ASKYESNO, DR_INT, DF_NT, OP(FnAskYesNo(c.bds, c.Text(1), c.Text(2))),
     OP(FnAskYesNoW(c.bds, c.Wide(1), c.Wide(2)))},
    {KW_ATAN, DR_CELL, DF_ONE, kFloatMath},
    {KW_AVERAGE, DR_CELL, DF_ONE, DO(FnAverageMaxMin(c.bds, c.R, c.F, c.id))},
    {KW_BINARYALLOC, DR_BINBUF, DF_ONE, OP(FnBinaryAlloc(c.bds, c.Int(1)))},
    {KW_BINARYAND, DR_INT, DF_ONE, kBitOp},
    {KW_BINARYALLOCARRAY, DR_CELL, DF_ONE, DO(FnBinaryAllocArray(c.bds, c.Cell(1), c.R))},
    {KW_BINARYBUFINFO, DR_INT, DF_ONE, OP(FnBinaryBufInfo(c.bds, c.Cell(1), c.Int(2)))},
    {KW_BINARYCHECKSUM, DR_CELL, DF_ONE, DO(FnBinaryChecksum(c.bds, c.R, c.Int(1), c.Int(2)))},
    {KW_BINARYCLIPGET, DR_INT, DF_ONE, OP(FnBinaryClipGet(c.bds, c.Int(1), c.Int(2)))},
    {KW_BINARYCLIPPUT, DR_INT, DF_ONE, OP(FnBinaryClipPut(c.bds, c.Int(1), c.Int(2)))},
    {KW_BINARYCOMP, DR_INT, DF_ONE, OP(FnBinaryComp(c.bds, c.Int(1), c.Int(2), c.Int(3)))},
    {KW_BINARYCOMPARE, DR_INT, DF_ONE, OP(FnBinaryCompare(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5)))},
    {KW_BINARYCONVERT, DR_INT, DF_ONE, OP(FnBinaryConvert(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5)))},
    {KW_BINARYCOPY, DR_INT, DF_ONE, OP(FnBinaryCopy(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5)))},
    {KW_BINARYEODGET, DR_INT, DF_ONE, OP(FnBinaryEod(c.bds, c.Int(1), 0, 0))},
    {KW_BINARYEODSET, DR_INT, DF_ONE, OP(FnBinaryEod(c.bds, c.Int(1), 1, c.Int(2)))},
    {KW_BINARYFREE, DR_INT, DF_ONE, OP(FnBinaryFree(c.bds, c.Int(1)))},
    {KW_BINARYHASHREC, DR_INT, DF_ONE,
     OP(FnBinaryHashRec(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Text(5)))},
    {KW_BINARYINCR, DR_INT, DF_ONE, kIncr},
    {KW_BINARYINCR2, DR_INT, DF_ONE, kIncr},
    {KW_BINARYINCR4, DR_INT, DF_ONE, kIncr},
    {KW_BINARYINCRFLT, DR_CELL, DF_ONE, DO(FnBinaryPeekPokeFlt(c.bds, c.Int(1), 0, c.Int(2), 0.0, 1, c.R))},
    {KW_BINARYINDEX, DR_INT, DF_ONE, OP(FnBinaryIndex(c.bds, c.Int(1), c.Int(2), c.Text(3), c.Int(4), 1, 0))},
    {KW_BINARYINDEXBIN, DR_INT, DF_ONE,
     OP(FnBinaryIndexBin(c.bds, c.Int(1), c.Int(2), c.Value(3), c.Int(4), c.Int(5)))},
    {KW_BINARYINDEXEX, DR_INT, DF_ONE,
     OP(FnBinaryIndex(c.bds, c.Int(1), c.Int(2), c.Text(3), c.Int(4), c.Int(5), -1))},
    {KW_BINARYINDEXNC, DR_INT, DF_ONE, OP(FnBinaryIndex(c.bds, c.Int(1), c.Int(2), c.Text(3), c.Int(4), 0, 0))},
    // Arguments 3 to 5 must be given but no longer mean anything.
    {KW_BINARYOLETYPE, DR_INT, DF_ONE, OP(FnBinaryOleType(c.bds, c.Int(1), c.Int(2)))},
    {KW_BINARYOR, DR_INT, DF_ONE, kBitOp},
    {KW_BINARYPEEK, DR_INT, DF_ONE, kPeek},
    {KW_BINARYPEEK2, DR_INT, DF_ONE, kPeek},
    {KW_BINARYPEEK4, DR_INT, DF_ONE, kPeek},
    {KW_BINARYPEEKFLT, DR_CELL, DF_ONE, DO(FnBinaryPeekPokeFlt(c.bds, c.Int(1), 0, c.Int(2), 0.0, 0, c.R))},
    {KW_BINARYPEEKHEX, DR_CELL, DF_ONE, DO(FnBinaryPeekHex(c.bds, c.R, c.Int(1), c.Int(2), c.Int(3)))},
    {KW_BINARYPEEKSTR, DR_CELL, DF_ONE, DO(FnBinaryPeekStr(c.bds, c.R, c.Int(1), c.Int(2), c.Int(3)))},
    {KW_BINARYPEEKSTRW, DR_CELL, DF_ONE, DO(FnBinaryPeekStrW(c.bds, c.R, c.Int(1), c.Int(2), c.Int(3), c.Int(4))),
     nullptr, {DEF_INT(4, 0)}},
    {KW_BINARYPOKE, DR_INT, DF_ONE, kPoke},
    {KW_BINARYPOKE2, DR_INT, DF_ONE, kPoke},
    {KW_BINARYPOKE4, DR_INT, DF_ONE, kPoke},
    {KW_BINARYPOKEFLT, DR_CELL, DF_ONE, DO(FnBinaryPeekPokeFlt(c.bds, c.Int(1), 1, c.Int(2), c.Flt(3), 0, c.R))},
    {KW_BINARYPOKEHEX, DR_INT, DF_ONE, OP(FnBinaryPokeHex(c.bds, c.Int(1), c.Int(2), c.Text(3)))},
    {KW_BINARYPOKESTR, DR_INT, DF_ONE, OP(FnBinaryPokeStr(c.bds, c.Int(1), c.Int(2), c.Text(3)))},
    {KW_BINARYPOKESTRW, DR_INT, DF_ONE, OP(FnBinaryPokeStrW(c.bds, c.Int(1), c.Int(2), c.Wide(3), c.Int(4))), nullptr,
     {DEF_INT(4, 0)}},
    {KW_BINARYREAD, DR_INT, DF_FLAG_NT, OP(FnBinaryReadWrite(c.bds, c.Int(1), 0, c.Text(2))),
     OP(FnBinaryReadWriteW(c.bds, c.Int(1), 0, c.Wide(2)))},
    {KW_BINARYREADEX, DR_INT, DF_FLAG_NT, OP(FnBinaryReadEx(c.bds, c.Int(1), c.Int(2), c.Text(3), c.Text(4), c.Int(5))),
     OP(FnBinaryReadExW(c.bds, c.Int(1), c.Int(2), c.Wide(3), c.Text(4), c.Int(5)))},
    {KW_BINARYREPLACE, DR_INT, DF_ONE, OP(FnBinaryReplace(c.bds, c.Int(1), c.Text(2), c.Text(3), c.Int(4)))},
    {KW_BINARYSORT, DR_INT, DF_ONE, OP(FnBinarySort(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Int(4), c.Int(5)))},
    {KW_BINARYSTRCNT, DR_INT, DF_ONE, OP(FnBinaryStrCnt(c.bds, c.Int(1), c.Int(2), c.Int(3), c.Text(4)))},
    {KW_BINARYTAGEXTR, DR_CELL, DF_ONE, DO(FnBinaryTagExtr(c.bds, c.R, c.Text(1), c.Int(2)))},
    {KW_BINARYTAGFIND, DR_CELL, DF_ONE, DO(FnBinaryTagFind(c.bds, c.R, c.Text(1)))},
    {KW_BINARYTAGINDEX, DR_INT, DF_ONE, OP(FnBinaryTagIndex(c.bds, c.Text(1), c.Int(2)))},
    {KW_BINARYTAGINIT, DR_CELL, DF_ONE, DO(FnBinaryTagInit(c.bds, c.R, c.Int(1), c.Text(2), c.Text(3)))},
    {KW_BINARYTAGLEN, DR_INT, DF_ONE, OP(FnBinaryTagLen(c.bds, c.Text(1), c.Int(2)))},
    {KW_BINARYTAGREPL, DR_CELL, DF_ONE, DO(FnBinaryTagRepl(c.bds, c.R, c.Text(1), c.Text(2)))},
    {KW_BINARYUNCOMP, DR_INT, DF_ONE, OP(FnBinaryUncomp(c.bds, c.Int(1), c.Int(2)))},
    {KW_BINARYWRITE, DR_INT, DF_FLAG_NT, OP(FnBinaryReadWrite(c.bds, c.Int(1), 1, c.Text(2))),
     OP(FnBinaryReadWriteW(c.bds, c.Int(1), 1, c.Wide(2)))},
    {KW_BINARYWRITEEX, DR_INT, DF_FLAG_NT,
     OP(FnBinaryWriteEx(c.bds, c.Int(1), c.Int(2), c.Text(3), c.Text(4), c.Int(5))),
     OP(FnBinaryWriteExW(c.bds, c.Int(1), c.Int(2), c.Wide(3), c.Text(4), c.Int(5)))},
    {KW_BINARYXLATE, DR_INT, DF_ONE, OP(FnBinaryXlate(c.bds, c.Int(1), c.Int(2), c.Int(3)))},
    {KW_BINARYXOR, DR_INT, DF_ONE, kBitOp},
    {KW_BUTTONNAMES, DR_INT, DF_ONE, OP(BuiltinButtonNames(c.bds, c.Cell(1), c.Cell(2)))},
    {KW_CALL, DR_CELL, DF_ONE, DO(FnCall(c.bds, c.R, c.F))},
    {KW_CEILING, DR_CELL, DF_ONE, kFloatMath},
    {KW_CHAR2NUM, DR_INT, DF_ONE, OP(BuiltinChar2Num(c.bds, c.Text(1)))},
    {KW_CHRGETCODEPAGE, DR_INT, DF_ONE, OP(FnChrGetCodePage(c.bds, c.Int(1)))},
    {KW_CHRHEXTOSTRING, DR_CELL, DF_ONE, DO(FnChrHexToString(c.bds, c.R, c.Text(1)))},
    {KW_CHRHEXTOUNICODE, DR_CELL, DF_ONE, DO(FnChrHexToUnicode(c.bds, c.R, c.Text(1), c.Int(2))), nullptr,
     {DEF_INT(2, 0)}},
    {KW_CHRSETCODEPAGE, DR_INT, DF_ONE, OP(FnChrSetCodePage(c.bds, c.Int(1)))},
    {KW_CHRSTRINGTOHEX, DR_CELL, DF_ONE, DO(FnChrStringToHex(c.bds, c.R, c.Text(1)))},
    {KW_CHRSTRINGTOUNICODE, DR_CELL, DF_ONE, DO(FnChrStringToUnicode(c.bds, c.R, c.Wide(1)))},
    {KW_CHRUNICODETOHEX, DR_CELL, DF_ONE, DO(FnChrUnicodeToHex(c.bds, c.R, c.Wide(1), c.Int(2))), nullptr,
     {DEF_INT(2, 0)}},
    {KW_CHRUNICODETOSTRING, DR_CELL, DF_ONE, DO(FnChrUnicodeToString(c.bds, c.R, c.Wide(1)))},
};
// This is checked while compiling, so a row put in the wrong place stops the build instead of
// misdirecting a keyword at run time. The order is that of the id values, not of the spelling:
// BinaryAllocArray stands after BinaryAnd. Place a new row by its number in keyword_ids.h.
static_assert(RowsInIdOrder(kRows), "the rows stand in id order");

}  // namespace

// The count is worked out from the array's size, so adding or removing a row needs no change here.
// The pointer stays valid for the whole run because kRows has static storage. The table's own name
// is private to this file, which lets the other range use the same name; this object is the way to
// reach it.
const DispatchRange kDispatchRange1 = {kRows, int(sizeof kRows / sizeof kRows[0])};
