// Named ids of the built-in keywords, and the one list from which both these
// ids and the keyword table are built.
//
// ORDER MATTERS: an id is the keyword's position in g_builtin_keywords, and
// the list below is that table, in byte order of the names (with the single
// exception that "binaryand" stands before "binaryallocarray"): the tokenizer
// relies on the names of one first byte standing together, the gateway routes
// by the ids of "chrunicodetostring", "ignoreinput" and "strbytecount", and id
// 26 ("?oleobject") is part of the host interface. Never insert, remove or
// reorder a row without checking every use of the KW_ ids; the keyword table
// test guards the order.
#pragma once
#include <cstdint>
#include "engine/lex/keyword_table.h"

// One row a keyword: X(ident, name, kind, argcode, required, optional_or_value).
// A function's argument codes are named, argument 1 first: ARGS(T, I) takes
// a text and an integer (the short names are arg_names in keyword_table.h).
// For a constant the last column is its value (an integer, or
// a float or text constant code) and `required` is unused; kSelfParsing marks
// a function that reads its own argument list, whose code is then unused.
#define ZYL_KEYWORDS(X) \
  X(OP_NOT,                  "!",                       KIND_UNARY,      0,          0,   0) \
  X(OP_NE,                   "!=",                      KIND_COMPARISON, 0,          0,   0) \
  X(OP_BITAND,               "&",                       KIND_UNARY,      0,          0,   0) \
  X(OP_AND,                  "&&",                      KIND_OPERATOR,   0,          0,   0) \
  X(LPAREN,                  "(",                       KIND_OPERATOR,   0,          0,   0) \
  X(RPAREN,                  ")",                       KIND_OPERATOR,   0,          0,   0) \
  X(OP_MUL,                  "*",                       KIND_UNARY,      0,          0,   0) \
  X(OP_POWER,                "**",                      KIND_OPERATOR,   0,          0,   0) \
  X(OP_PLUS,                 "+",                       KIND_UNARY,      0,          0,   0) \
  X(COMMA,                   ",",                       KIND_OPERATOR,   0,          0,   0) \
  X(OP_MINUS,                "-",                       KIND_UNARY,      0,          0,   0) \
  X(OP_DIV,                  "/",                       KIND_OPERATOR,   0,          0,   0) \
  X(COLON,                   ":",                       KIND_OPERATOR,   0,          0,   0) \
  X(DOUBLE_COLON,            "::",                      KIND_OPERATOR,   0,          0,   0) \
  X(OP_LT,                   "<",                       KIND_COMPARISON, 0,          0,   0) \
  X(OP_SHL,                  "<<",                      KIND_OPERATOR,   0,          0,   0) \
  X(OP_LE,                   "<=",                      KIND_COMPARISON, 0,          0,   0) \
  X(OP_LTGT,                 "<>",                      KIND_COMPARISON, 0,          0,   0) \
  X(ASSIGN,                  "=",                       KIND_OPERATOR,   0,          0,   0) \
  X(OP_EQ,                   "==",                      KIND_COMPARISON, 0,          0,   0) \
  X(OP_GT,                   ">",                       KIND_COMPARISON, 0,          0,   0) \
  X(OP_GE,                   ">=",                      KIND_COMPARISON, 0,          0,   0) \
  X(OP_SHR,                  ">>",                      KIND_OPERATOR,   0,          0,   0) \
  X(Q_DDESERVER,             "?ddeserver",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(Q_GETVIAPOINTER,         "?getviapointer",          KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(Q_MAKEPOINTER,           "?makepointer",            KIND_SPECIAL,    0,          0,   0) \
  X(Q_OLEOBJECT,             "?oleobject",              KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(Q_SETVIAPOINTER,         "?setviapointer",          KIND_FUNCTION,   ARGS(T, AS),                2,   0) \
  X(AT_ABOVEICONS,           "@aboveicons",             KIND_CONSTANT,   0,          0,   1000000001) \
  X(AT_AMC,                  "@amc",                    KIND_CONSTANT,   0,          0,   FloatConstantCode(8)) \
  X(AT_ARRANGE,              "@arrange",                KIND_CONSTANT,   0,          0,   2) \
  X(AT_ASCENDING,            "@ascending",              KIND_CONSTANT,   0,          0,   0) \
  X(AT_AVOGADRO,             "@avogadro",               KIND_CONSTANT,   0,          0,   FloatConstantCode(9)) \
  X(AT_BACKSCAN,             "@backscan",               KIND_CONSTANT,   0,          0,   1) \
  X(AT_BOLTZMANN,            "@boltzmann",              KIND_CONSTANT,   0,          0,   FloatConstantCode(10)) \
  X(AT_CANCEL,               "@cancel",                 KIND_CONSTANT,   0,          0,   1) \
  X(AT_CAPSLOCK,             "@capslock",               KIND_CONSTANT,   0,          0,   20) \
  X(AT_CHECK,                "@check",                  KIND_CONSTANT,   0,          0,   2) \
  X(AT_COLUMNS,              "@columns",                KIND_CONSTANT,   0,          0,   4) \
  X(AT_CR,                   "@cr",                     KIND_CONSTANT,   0,          0,   TextConstantCode(2)) \
  X(AT_CRLF,                 "@crlf",                   KIND_CONSTANT,   0,          0,   TextConstantCode(0)) \
  X(AT_CTRL,                 "@ctrl",                   KIND_CONSTANT,   0,          0,   1) \
  X(AT_DEG2RAD,              "@deg2rad",                KIND_CONSTANT,   0,          0,   FloatConstantCode(2)) \
  X(AT_DESCENDING,           "@descending",             KIND_CONSTANT,   0,          0,   16) \
  X(AT_DISABLE,              "@disable",                KIND_CONSTANT,   0,          0,   4) \
  X(AT_E,                    "@e",                      KIND_CONSTANT,   0,          0,   FloatConstantCode(1)) \
  X(AT_ELECTRIC,             "@electric",               KIND_CONSTANT,   0,          0,   FloatConstantCode(11)) \
  X(AT_ENABLE,               "@enable",                 KIND_CONSTANT,   0,          0,   8) \
  X(AT_EULERS,               "@eulers",                 KIND_CONSTANT,   0,          0,   FloatConstantCode(12)) \
  X(AT_EXTENDED,             "@extended",               KIND_CONSTANT,   0,          0,   4) \
  X(AT_FALSE,                "@false",                  KIND_CONSTANT,   0,          0,   0) \
  X(AT_FARADAY,              "@faraday",                KIND_CONSTANT,   0,          0,   FloatConstantCode(13)) \
  X(AT_FLOAT8,               "@float8",                 KIND_CONSTANT,   0,          0,   8) \
  X(AT_FWDSCAN,              "@fwdscan",                KIND_CONSTANT,   0,          0,   0) \
  X(AT_GETEXITCODE,          "@getexitcode",            KIND_CONSTANT,   0,          0,   36) \
  X(AT_GETPROCID,            "@getprocid",              KIND_CONSTANT,   0,          0,   35) \
  X(AT_GFTSEC,               "@gftsec",                 KIND_CONSTANT,   0,          0,   FloatConstantCode(6)) \
  X(AT_GMTSEC,               "@gmtsec",                 KIND_CONSTANT,   0,          0,   FloatConstantCode(7)) \
  X(AT_GOLDENRATIO,          "@goldenratio",            KIND_CONSTANT,   0,          0,   FloatConstantCode(14)) \
  X(AT_GRAVITATION,          "@gravitation",            KIND_CONSTANT,   0,          0,   FloatConstantCode(15)) \
  X(AT_HIDDEN,               "@hidden",                 KIND_CONSTANT,   0,          0,   -1) \
  X(AT_ICON,                 "@icon",                   KIND_CONSTANT,   0,          0,   1) \
  X(AT_LBUTTON,              "@lbutton",                KIND_CONSTANT,   0,          0,   4) \
  X(AT_LCLICK,               "@lclick",                 KIND_CONSTANT,   0,          0,   513) \
  X(AT_LDBLCLICK,            "@ldblclick",              KIND_CONSTANT,   0,          0,   515) \
  X(AT_LF,                   "@lf",                     KIND_CONSTANT,   0,          0,   TextConstantCode(3)) \
  X(AT_LIGHTMPS,             "@lightmps",               KIND_CONSTANT,   0,          0,   FloatConstantCode(19)) \
  X(AT_LIGHTMTPS,            "@lightmtps",              KIND_CONSTANT,   0,          0,   FloatConstantCode(16)) \
  X(AT_MAGFIELD,             "@magfield",               KIND_CONSTANT,   0,          0,   FloatConstantCode(17)) \
  X(AT_MAJOR,                "@major",                  KIND_CONSTANT,   0,          0,   1) \
  X(AT_MBUTTON,              "@mbutton",                KIND_CONSTANT,   0,          0,   16) \
  X(AT_MCLICK,               "@mclick",                 KIND_CONSTANT,   0,          0,   519) \
  X(AT_MDBLCLICK,            "@mdblclick",              KIND_CONSTANT,   0,          0,   521) \
  X(AT_MINOR,                "@minor",                  KIND_CONSTANT,   0,          0,   0) \
  X(AT_MPLAYLBUTTON,         "@mplaylbutton",           KIND_CONSTANT,   0,          0,   4) \
  X(AT_MPLAYLCLK,            "@mplaylclk",              KIND_CONSTANT,   0,          0,   32) \
  X(AT_MPLAYLDBLCK,          "@mplayldblck",            KIND_CONSTANT,   0,          0,   64) \
  X(AT_MPLAYMBUTTON,         "@mplaymbutton",           KIND_CONSTANT,   0,          0,   16) \
  X(AT_MPLAYMCLK,            "@mplaymclk",              KIND_CONSTANT,   0,          0,   128) \
  X(AT_MPLAYMDBLCK,          "@mplaymdblck",            KIND_CONSTANT,   0,          0,   256) \
  X(AT_MPLAYRBUTTON,         "@mplayrbutton",           KIND_CONSTANT,   0,          0,   8) \
  X(AT_MPLAYRCLK,            "@mplayrclk",              KIND_CONSTANT,   0,          0,   512) \
  X(AT_MPLAYRDBLCK,          "@mplayrdblck",            KIND_CONSTANT,   0,          0,   1024) \
  X(AT_MULTIPLE,             "@multiple",               KIND_CONSTANT,   0,          0,   3) \
  X(AT_NO,                   "@no",                     KIND_CONSTANT,   0,          0,   0) \
  X(AT_NORESIZE,             "@noresize",               KIND_CONSTANT,   0,          0,   1000000000) \
  X(AT_NORMAL,               "@normal",                 KIND_CONSTANT,   0,          0,   2) \
  X(AT_NOTIFY,               "@notify",                 KIND_CONSTANT,   0,          0,   2) \
  X(AT_NOWAIT,               "@nowait",                 KIND_CONSTANT,   0,          0,   33) \
  X(AT_NUMLOCK,              "@numlock",                KIND_CONSTANT,   0,          0,   144) \
  X(AT_OFF,                  "@off",                    KIND_CONSTANT,   0,          0,   0) \
  X(AT_ON,                   "@on",                     KIND_CONSTANT,   0,          0,   1) \
  X(AT_OPEN,                 "@open",                   KIND_CONSTANT,   0,          0,   1) \
  X(AT_PARSEC,               "@parsec",                 KIND_CONSTANT,   0,          0,   FloatConstantCode(18)) \
  X(AT_PARSEONLY,            "@parseonly",              KIND_CONSTANT,   0,          0,   2) \
  X(AT_PI,                   "@pi",                     KIND_CONSTANT,   0,          0,   FloatConstantCode(0)) \
  X(AT_PLANCKERGS,           "@planckergs",             KIND_CONSTANT,   0,          0,   FloatConstantCode(5)) \
  X(AT_PLANCKJOULES,         "@planckjoules",           KIND_CONSTANT,   0,          0,   FloatConstantCode(4)) \
  X(AT_RAD2DEG,              "@rad2deg",                KIND_CONSTANT,   0,          0,   FloatConstantCode(3)) \
  X(AT_RBUTTON,              "@rbutton",                KIND_CONSTANT,   0,          0,   8) \
  X(AT_RCLICK,               "@rclick",                 KIND_CONSTANT,   0,          0,   516) \
  X(AT_RDBLCLICK,            "@rdblclick",              KIND_CONSTANT,   0,          0,   518) \
  X(AT_REGCLASSES,           "@regclasses",             KIND_CONSTANT,   0,          0,   INT32_MIN) \
  X(AT_REGCURRENT,           "@regcurrent",             KIND_CONSTANT,   0,          0,   -2147483647) \
  X(AT_REGMACHINE,           "@regmachine",             KIND_CONSTANT,   0,          0,   -2147483646) \
  X(AT_REGROOT,              "@regroot",                KIND_CONSTANT,   0,          0,   1) \
  X(AT_REGUSERS,             "@regusers",               KIND_CONSTANT,   0,          0,   -2147483645) \
  X(AT_ROWS,                 "@rows",                   KIND_CONSTANT,   0,          0,   3) \
  X(AT_SAVE,                 "@save",                   KIND_CONSTANT,   0,          0,   0) \
  X(AT_SCROLLLOCK,           "@scrolllock",             KIND_CONSTANT,   0,          0,   145) \
  X(AT_SHIFT,                "@shift",                  KIND_CONSTANT,   0,          0,   2) \
  X(AT_SINGLE,               "@single",                 KIND_CONSTANT,   0,          0,   2) \
  X(AT_SORTED,               "@sorted",                 KIND_CONSTANT,   0,          0,   1) \
  X(AT_STACK,                "@stack",                  KIND_CONSTANT,   0,          0,   1) \
  X(AT_STRING,               "@string",                 KIND_CONSTANT,   0,          0,   0) \
  X(AT_TAB,                  "@tab",                    KIND_CONSTANT,   0,          0,   TextConstantCode(1)) \
  X(AT_TILE,                 "@tile",                   KIND_CONSTANT,   0,          0,   2) \
  X(AT_TRUE,                 "@true",                   KIND_CONSTANT,   0,          0,   1) \
  X(AT_UNCHECK,              "@uncheck",                KIND_CONSTANT,   0,          0,   1) \
  X(AT_UNSORTED,             "@unsorted",               KIND_CONSTANT,   0,          0,   0) \
  X(AT_WAIT,                 "@wait",                   KIND_CONSTANT,   0,          0,   34) \
  X(AT_WHOLESECTION,         "@wholesection",           KIND_CONSTANT,   0,          0,   692837) \
  X(AT_WORD1,                "@word1",                  KIND_CONSTANT,   0,          0,   1) \
  X(AT_WORD2,                "@word2",                  KIND_CONSTANT,   0,          0,   2) \
  X(AT_WORD4,                "@word4",                  KIND_CONSTANT,   0,          0,   4) \
  X(AT_YES,                  "@yes",                    KIND_CONSTANT,   0,          0,   1) \
  X(AT_ZOOMED,               "@zoomed",                 KIND_CONSTANT,   0,          0,   3) \
  X(LBRACKET,                "[",                       KIND_OPERATOR,   0,          0,   0) \
  X(RBRACKET,                "]",                       KIND_OPERATOR,   0,          0,   0) \
  X(OP_BITXOR,               "^",                       KIND_OPERATOR,   0,          0,   0) \
  X(ABOUT,                   "about",                   KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(ABS,                     "abs",                     KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(ACOS,                    "acos",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(ADDEXTENDER,             "addextender",             KIND_FUNCTION,   ARGS(T, I, T),             1,   2) \
  X(APPEXIST,                "appexist",                KIND_FUNCTION,   ARGS(T, I, I),             1,   2) \
  X(APPWAITCLOSE,            "appwaitclose",            KIND_FUNCTION,   ARGS(T, I, I),             1,   2) \
  X(ARRAYFILEGET,            "arrayfileget",            KIND_FUNCTION,   ARGS(T, T, I),             1,   2) \
  X(ARRAYFILEGETCSV,         "arrayfilegetcsv",         KIND_FUNCTION,   ARGS(T, I, T, I, I),       2,   3) \
  X(ARRAYFILEPUT,            "arrayfileput",            KIND_FUNCTION,   ARGS(T, A, I),             2,   1) \
  X(ARRAYFILEPUTCSV,         "arrayfileputcsv",         KIND_FUNCTION,   ARGS(T, A, T, I, I),       2,   3) \
  X(ARRAYFROMSTR,            "arrayfromstr",            KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(ARRAYINSERT,             "arrayinsert",             KIND_FUNCTION,   ARGS(A, I, I, AS),          2,   2) \
  X(ARRAYIZE,                "arrayize",                KIND_FUNCTION,   ARGS(TF, TF),              2,   0) \
  X(ARRAYLOCATE,             "arraylocate",             KIND_FUNCTION,   ARGS(A, AS, I, I, I, I, I), 2,   5) \
  X(ARRAYREDIM,              "arrayredim",              KIND_FUNCTION,   ARGS(A, I, I, I, I, I),    2,   4) \
  X(ARRAYREMOVE,             "arrayremove",             KIND_FUNCTION,   ARGS(A, I, I),             2,   1) \
  X(ARRAYSEARCH,             "arraysearch",             KIND_FUNCTION,   ARGS(A, AS, I, I, I, I),    2,   4) \
  X(ARRAYSORT,               "arraysort",               KIND_FUNCTION,   ARGS(A, I, I, I, I),       1,   4) \
  X(ARRAYSWAPELEMENTS,       "arrayswapelements",       KIND_FUNCTION,   ARGS(A, I, I, I, I, I, I, I, I, I, I),11,  0) \
  X(ARRAYTOSTR,              "arraytostr",              KIND_FUNCTION,   ARGS(A),                   1,   0) \
  X(ARRDIMENSION,            "arrdimension",            KIND_FUNCTION,   ARGS(I, I, I, I, I),       1,   4) \
  X(ARRINFO,                 "arrinfo",                 KIND_FUNCTION,   ARGS(AS, I),                2,   0) \
  X(ARRINITIALIZE,           "arrinitialize",           KIND_FUNCTION,   ARGS(A, AS),                2,   0) \
  X(ASIN,                    "asin",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(ASKCOLOR,                "askcolor",                KIND_FUNCTION,   ARGS(T, T, I),             3,   0) \
  X(ASKDIRECTORY,            "askdirectory",            KIND_FUNCTION,   ARGS(TN, TN, TN, TN, I),   5,   0) \
  X(ASKFILENAME,             "askfilename",             KIND_FUNCTION,   ARGS(TN, TN, TN, TN, I),   5,   0) \
  X(ASKFILETEXT,             "askfiletext",             KIND_FUNCTION,   ARGS(TN, TN, I, I, I),     4,   1) \
  X(ASKFONT,                 "askfont",                 KIND_FUNCTION,   ARGS(I, I, T, I),          4,   0) \
  X(ASKITEMLIST,             "askitemlist",             KIND_FUNCTION,   ARGS(TN, TN, TN, I, I, I), 5,   1) \
  X(ASKLINE,                 "askline",                 KIND_FUNCTION,   ARGS(TF, TF, TF, I),       3,   1) \
  X(ASKPASSWORD,             "askpassword",             KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(ASKTEXTBOX,              "asktextbox",              KIND_FUNCTION,   ARGS(TN, TN, TN, I, I),    5,   0) \
  X(ASKYESNO,                "askyesno",                KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(ATAN,                    "atan",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(AVERAGE,                 "average",                 KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(BEEP,                    "beep",                    KIND_COMMAND,    0,          0,   0) \
  X(BINARYALLOC,             "binaryalloc",             KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(BINARYAND,               "binaryand",               KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYALLOCARRAY,        "binaryallocarray",        KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(BINARYBUFINFO,           "binarybufinfo",           KIND_FUNCTION,   ARGS(AS, I),                2,   0) \
  X(BINARYCHECKSUM,          "binarychecksum",          KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYCLIPGET,           "binaryclipget",           KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYCLIPPUT,           "binaryclipput",           KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYCOMP,              "binarycomp",              KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYCOMPARE,           "binarycompare",           KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYCONVERT,           "binaryconvert",           KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYCOPY,              "binarycopy",              KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYEODGET,            "binaryeodget",            KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(BINARYEODSET,            "binaryeodset",            KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYFREE,              "binaryfree",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(BINARYHASHREC,           "binaryhashrec",           KIND_FUNCTION,   ARGS(I, I, I, I, T),       5,   0) \
  X(BINARYINCR,              "binaryincr",              KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYINCR2,             "binaryincr2",             KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYINCR4,             "binaryincr4",             KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYINCRFLT,           "binaryincrflt",           KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYINDEX,             "binaryindex",             KIND_FUNCTION,   ARGS(I, I, T, I),          4,   0) \
  X(BINARYINDEXBIN,          "binaryindexbin",          KIND_FUNCTION,   ARGS(I, I, AS, I, I),       5,   0) \
  X(BINARYINDEXEX,           "binaryindexex",           KIND_FUNCTION,   ARGS(I, I, T, I, I),       5,   0) \
  X(BINARYINDEXNC,           "binaryindexnc",           KIND_FUNCTION,   ARGS(I, I, T, I),          4,   0) \
  X(BINARYOLETYPE,           "binaryoletype",           KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYOR,                "binaryor",                KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYPEEK,              "binarypeek",              KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYPEEK2,             "binarypeek2",             KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYPEEK4,             "binarypeek4",             KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYPEEKFLT,           "binarypeekflt",           KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYPEEKHEX,           "binarypeekhex",           KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYPEEKSTR,           "binarypeekstr",           KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYPEEKSTRW,          "binarypeekstrw",          KIND_FUNCTION,   ARGS(I, I, I, I),          3,   1) \
  X(BINARYPOKE,              "binarypoke",              KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYPOKE2,             "binarypoke2",             KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYPOKE4,             "binarypoke4",             KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYPOKEFLT,           "binarypokeflt",           KIND_FUNCTION,   ARGS(I, I, F),             3,   0) \
  X(BINARYPOKEHEX,           "binarypokehex",           KIND_FUNCTION,   ARGS(I, I, T),             3,   0) \
  X(BINARYPOKESTR,           "binarypokestr",           KIND_FUNCTION,   ARGS(I, I, T),             3,   0) \
  X(BINARYPOKESTRW,          "binarypokestrw",          KIND_FUNCTION,   ARGS(I, I, W, I),          3,   1) \
  X(BINARYREAD,              "binaryread",              KIND_FUNCTION,   ARGS(I, TB),               2,   0) \
  X(BINARYREADEX,            "binaryreadex",            KIND_FUNCTION,   ARGS(I, I, TB, T, I),      5,   0) \
  X(BINARYREPLACE,           "binaryreplace",           KIND_FUNCTION,   ARGS(I, T, T, I),          4,   0) \
  X(BINARYSORT,              "binarysort",              KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BINARYSTRCNT,            "binarystrcnt",            KIND_FUNCTION,   ARGS(I, I, I, T),          4,   0) \
  X(BINARYTAGEXTR,           "binarytagextr",           KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(BINARYTAGFIND,           "binarytagfind",           KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(BINARYTAGINDEX,          "binarytagindex",          KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(BINARYTAGINIT,           "binarytaginit",           KIND_FUNCTION,   ARGS(I, T, T),             3,   0) \
  X(BINARYTAGLEN,            "binarytaglen",            KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(BINARYTAGREPL,           "binarytagrepl",           KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(BINARYUNCOMP,            "binaryuncomp",            KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(BINARYWRITE,             "binarywrite",             KIND_FUNCTION,   ARGS(I, TB),               2,   0) \
  X(BINARYWRITEEX,           "binarywriteex",           KIND_FUNCTION,   ARGS(I, I, TB, T, I),      5,   0) \
  X(BINARYXLATE,             "binaryxlate",             KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(BINARYXOR,               "binaryxor",               KIND_FUNCTION,   ARGS(I, I, I, I, I),       5,   0) \
  X(BREAK,                   "break",                   KIND_STRUCTURE,  0,          0,   0) \
  X(BUTTONNAMES,             "buttonnames",             KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(BY,                      "by",                      KIND_OPERATOR,   0,          0,   0) \
  X(CALL,                    "call",                    KIND_FUNCTION,   ARGS(T, TF),               2,   0) \
  X(CASE,                    "case",                    KIND_STRUCTURE,  0,          0,   0) \
  X(CEILING,                 "ceiling",                 KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(CHAR2NUM,                "char2num",                KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(CHRGETCODEPAGE,          "chrgetcodepage",          KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(CHRHEXTOSTRING,          "chrhextostring",          KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(CHRHEXTOUNICODE,         "chrhextounicode",         KIND_FUNCTION,   ARGS(T, I),                1,   1) \
  X(CHRSETCODEPAGE,          "chrsetcodepage",          KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(CHRSTRINGTOHEX,          "chrstringtohex",          KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(CHRSTRINGTOUNICODE,      "chrstringtounicode",      KIND_FUNCTION,   ARGS(W),                   1,   0) \
  X(CHRUNICODETOHEX,         "chrunicodetohex",         KIND_FUNCTION,   ARGS(W, I),                1,   1) \
  X(CHRUNICODETOSTRING,      "chrunicodetostring",      KIND_FUNCTION,   ARGS(W),                   1,   0) \
  X(CLIPAPPEND,              "clipappend",              KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(CLIPGET,                 "clipget",                 KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(CLIPGETEX,               "clipgetex",               KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(CLIPHASFORMAT,           "cliphasformat",           KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(CLIPPUT,                 "clipput",                 KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(COMPUTERNAMEGET,         "computernameget",         KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(COMPUTERNAMESET,         "computernameset",         KIND_FUNCTION,   ARGS(TN, I),               2,   0) \
  X(CONTINUE,                "continue",                KIND_STRUCTURE,  0,          0,   0) \
  X(COS,                     "cos",                     KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(COSH,                    "cosh",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(CREATEOBJECT,            "createobject",            KIND_FUNCTION,   ARGS(W, W),                1,   1) \
  X(DATACAST,                "datacast",                KIND_FUNCTION,   ARGS(AS, I),                2,   0) \
  X(DATETIME,                "datetime",                KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(DDEEXECUTE,              "ddeexecute",              KIND_FUNCTION,   ARGS(I, T),                2,   0) \
  X(DDEINITIATE,             "ddeinitiate",             KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(DDEPOKE,                 "ddepoke",                 KIND_FUNCTION,   ARGS(I, T, T),             3,   0) \
  X(DDEREQUEST,              "dderequest",              KIND_FUNCTION,   ARGS(I, T),                2,   0) \
  X(DDETERMINATE,            "ddeterminate",            KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DDETIMEOUT,              "ddetimeout",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DEBUG,                   "debug",                   KIND_FUNCTION,   ARGS(I, T),                1,   1) \
  X(DEBUGDATA,               "debugdata",               KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(DEBUGTRACE,              "debugtrace",              KIND_FUNCTION,   ARGS(I, T, T),             1,   2) \
  X(DECIMALS,                "decimals",                KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DELAY,                   "delay",                   KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(DIALOG,                  "dialog",                  KIND_FUNCTION,   ARGS(T, I),                1,   1) \
  X(DIALOGBOX,               "dialogbox",               KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(DIALOGCONTROLGET,        "dialogcontrolget",        KIND_FUNCTION,   ARGS(I, AS, I, AS),          3,   1) \
  X(DIALOGCONTROLSET,        "dialogcontrolset",        KIND_FUNCTION,   ARGS(I, AS, I, AS),          4,   0) \
  X(DIALOGCONTROLSTATE,      "dialogcontrolstate",      KIND_FUNCTION,   ARGS(I, AS, I, T),          4,   0) \
  X(DIALOGOBJECT,            "dialogobject",            KIND_FUNCTION,   ARGS(I, AS, I, TF, I),      3,   2) \
  X(DIALOGPROCOPTIONS,       "dialogprocoptions",       KIND_FUNCTION,   ARGS(I, I, AS),             3,   0) \
  X(DIRATTRGET,              "dirattrget",              KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DIRATTRGETEX,            "dirattrgetex",            KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DIRATTRSET,              "dirattrset",              KIND_FUNCTION,   ARGS(TN, T),               2,   0) \
  X(DIRATTRSETEX,            "dirattrsetex",            KIND_FUNCTION,   ARGS(TN, I, I),            3,   0) \
  X(DIRCHANGE,               "dirchange",               KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DIREXIST,                "direxist",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DIRGET,                  "dirget",                  KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(DIRHOME,                 "dirhome",                 KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(DIRINFOTOARRAY,          "dirinfotoarray",          KIND_FUNCTION,   ARGS(TF, I),               1,   1) \
  X(DIRITEMIZE,              "diritemize",              KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(DIRMAKE,                 "dirmake",                 KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DIRREMOVE,               "dirremove",               KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DIRRENAME,               "dirrename",               KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(DIRSIZE,                 "dirsize",                 KIND_FUNCTION,   ARGS(TN, I, I),            2,   1) \
  X(DIRWINDOWS,              "dirwindows",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DISKEXIST,               "diskexist",               KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(DISKFREE,                "diskfree",                KIND_FUNCTION,   ARGS(T, I),                1,   1) \
  X(DISKINFO,                "diskinfo",                KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(DISKSCAN,                "diskscan",                KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DISKSIZE,                "disksize",                KIND_FUNCTION,   ARGS(T, I),                1,   1) \
  X(DISKVOLINFO,             "diskvolinfo",             KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(DISPLAY,                 "display",                 KIND_FUNCTION,   ARGS(I, TB, TB),           3,   0) \
  X(DLLCALL,                 "dllcall",                 KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(DLLCALLBACKCREATE,       "dllcallbackcreate",       KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(DLLCALLBACKDESTROY,      "dllcallbackdestroy",      KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DLLCALLCDECL,            "dllcallcdecl",            KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(DLLFREE,                 "dllfree",                 KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(DLLHINST,                "dllhinst",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DLLHWND,                 "dllhwnd",                 KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(DLLLASTERROR,            "dlllasterror",            KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(DLLLOAD,                 "dllload",                 KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(DOSVERSION,              "dosversion",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(DROP,                    "drop",                    KIND_SPECIAL,    0,          0,   0) \
  X(DROPWILD,                "dropwild",                KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(ELSE,                    "else",                    KIND_STRUCTURE,  0,          0,   0) \
  X(ELSEIF,                  "elseif",                  KIND_STRUCTURE,  0,          0,   0) \
  X(END,                     "end",                     KIND_STRUCTURE,  0,          0,   0) \
  X(ENDFOR,                  "endfor",                  KIND_STRUCTURE,  0,          0,   0) \
  X(ENDIF,                   "endif",                   KIND_STRUCTURE,  0,          0,   0) \
  X(ENDSELECT,               "endselect",               KIND_STRUCTURE,  0,          0,   0) \
  X(ENDSESSION,              "endsession",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(ENDSWITCH,               "endswitch",               KIND_STRUCTURE,  0,          0,   0) \
  X(ENDWHILE,                "endwhile",                KIND_STRUCTURE,  0,          0,   0) \
  X(ENVIRONMENT,             "environment",             KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(ENVIRONSET,              "environset",              KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(ENVITEMIZE,              "envitemize",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(ERROREVENT,              "errorevent",              KIND_FUNCTION,   ARGS(I, I, T),             3,   0) \
  X(ERRORMODE,               "errormode",               KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(EXCLUSIVE,               "exclusive",               KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(EXECUTE,                 "execute",                 KIND_COMMAND,    0,          0,   0) \
  X(EXETYPEINFO,             "exetypeinfo",             KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(EXIT,                    "exit",                    KIND_COMMAND,    0,          0,   0) \
  X(EXP,                     "exp",                     KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(FABS,                    "fabs",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(FILEAPPEND,              "fileappend",              KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(FILEATTRGET,             "fileattrget",             KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEATTRGETEX,           "fileattrgetex",           KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEATTRSET,             "fileattrset",             KIND_FUNCTION,   ARGS(TN, T),               2,   0) \
  X(FILEATTRSETEX,           "fileattrsetex",           KIND_FUNCTION,   ARGS(TN, I, I),            3,   0) \
  X(FILEBASENAME,            "filebasename",            KIND_FUNCTION,   ARGS(TN, I),               1,   1) \
  X(FILECLOSE,               "fileclose",               KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(FILECOMPARE,             "filecompare",             KIND_FUNCTION,   ARGS(TB, TB),              2,   0) \
  X(FILECOPY,                "filecopy",                KIND_FUNCTION,   ARGS(TN, TN, I),           3,   0) \
  X(FILECOPYATTR,            "filecopyattr",            KIND_FUNCTION,   ARGS(TN, TN, I, T),        4,   0) \
  X(FILECREATETEMP,          "filecreatetemp",          KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEDELETE,              "filedelete",              KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEDIGEST,              "filedigest",              KIND_FUNCTION,   ARGS(W, T, I, T, I),       3,   2) \
  X(FILEDIGESTGETKEY,        "filedigestgetkey",        KIND_FUNCTION,   ARGS(I, T, I, T, T, I),    3,   3) \
  X(FILEEXIST,               "fileexist",               KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEEXTENSION,           "fileextension",           KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEFULLNAME,            "filefullname",            KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEGET,                 "fileget",                 KIND_FUNCTION,   ARGS(W, T),                1,   1) \
  X(FILEGETW,                "filegetw",                KIND_FUNCTION,   ARGS(W, W),                1,   1) \
  X(FILEINFOTOARRAY,         "fileinfotoarray",         KIND_FUNCTION,   ARGS(TF, I),               1,   1) \
  X(FILEITEMIZE,             "fileitemize",             KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(FILEITEMPATH,            "fileitempath",            KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(FILELOCATE,              "filelocate",              KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEMAPNAME,             "filemapname",             KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(FILEMOVE,                "filemove",                KIND_FUNCTION,   ARGS(TN, TN, I),           3,   0) \
  X(FILEMOVEATTR,            "filemoveattr",            KIND_FUNCTION,   ARGS(TN, TN, I, T),        4,   0) \
  X(FILENAMEEVAL1,           "filenameeval1",           KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(FILENAMEEVAL2,           "filenameeval2",           KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(FILENAMELONG,            "filenamelong",            KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILENAMESHORT,           "filenameshort",           KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEOPEN,                "fileopen",                KIND_FUNCTION,   ARGS(W, T, I, I),          2,   2) \
  X(FILEPATH,                "filepath",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEPUT,                 "fileput",                 KIND_FUNCTION,   ARGS(W, T),                2,   0) \
  X(FILEPUTW,                "fileputw",                KIND_FUNCTION,   ARGS(W, W),                2,   0) \
  X(FILEREAD,                "fileread",                KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(FILERENAME,              "filerename",              KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(FILEROOT,                "fileroot",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILESIZE,                "filesize",                KIND_FUNCTION,   ARGS(TN, I),               1,   1) \
  X(FILESIZEEX,              "filesizeex",              KIND_FUNCTION,   ARGS(TN, I),               1,   1) \
  X(FILETIMECODE,            "filetimecode",            KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILETIMEGET,             "filetimeget",             KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILETIMEGETEX,           "filetimegetex",           KIND_FUNCTION,   ARGS(TN, I),               2,   0) \
  X(FILETIMESET,             "filetimeset",             KIND_FUNCTION,   ARGS(TN, T),               2,   0) \
  X(FILETIMESETEX,           "filetimesetex",           KIND_FUNCTION,   ARGS(TN, T, I),            3,   0) \
  X(FILETIMETOUCH,           "filetimetouch",           KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FILEVERINFO,             "fileverinfo",             KIND_FUNCTION,   ARGS(TN, TN, TN),          3,   0) \
  X(FILEWRITE,               "filewrite",               KIND_FUNCTION,   ARGS(I, TF),               2,   0) \
  X(FILEYMDHMS,              "fileymdhms",              KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(FINDWINDOW,              "findwindow",              KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(FLOOR,                   "floor",                   KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(FOR,                     "for",                     KIND_STRUCTURE,  0,          0,   0) \
  X(FOREACH,                 "foreach",                 KIND_STRUCTURE,  0,          0,   0) \
  X(GETEXACTTIME,            "getexacttime",            KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(GETOBJECT,               "getobject",               KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(GETTICKCOUNT,            "gettickcount",            KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(GOSUB,                   "gosub",                   KIND_STRUCTURE,  0,          0,   0) \
  X(GOTO,                    "goto",                    KIND_COMMAND,    0,          0,   0) \
  X(ICONARRANGE,             "iconarrange",             KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(ICONEXTRACT,             "iconextract",             KIND_FUNCTION,   ARGS(T, T, I),             3,   0) \
  X(ICONINFO,                "iconinfo",                KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(ICONREPLACE,             "iconreplace",             KIND_FUNCTION,   ARGS(T, T, I, I),          2,   2) \
  X(IF,                      "if",                      KIND_STRUCTURE,  0,          0,   0) \
  X(IGNOREINPUT,             "ignoreinput",             KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(INIDELETE,               "inidelete",               KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(INIDELETEPVT,            "inideletepvt",            KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(INIITEMIZE,              "iniitemize",              KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(INIITEMIZEPVT,           "iniitemizepvt",           KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(INIREAD,                 "iniread",                 KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(INIREADPVT,              "inireadpvt",              KIND_FUNCTION,   ARGS(T, T, T, T),          4,   0) \
  X(INIWRITE,                "iniwrite",                KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(INIWRITEPVT,             "iniwritepvt",             KIND_FUNCTION,   ARGS(T, T, T, T),          4,   0) \
  X(INSTALLFILE,             "installfile",             KIND_FUNCTION,   ARGS(T, T, T, I, I),       5,   0) \
  X(INT,                     "int",                     KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(INTCONTROL,              "intcontrol",              KIND_FUNCTION,   ARGS(I, T, T, T, T),       5,   0) \
  X(ISDEFINED,               "isdefined",               KIND_SPECIAL,    0,          0,   0) \
  X(ISFLOAT,                 "isfloat",                 KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(ISINT,                   "isint",                   KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(ISKEYDOWN,               "iskeydown",               KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(ISNUMBER,                "isnumber",                KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(ITEMCOUNT,               "itemcount",               KIND_FUNCTION,   ARGS(TF, TF),              2,   0) \
  X(ITEMCOUNTCSV,            "itemcountcsv",            KIND_FUNCTION,   ARGS(TF, I, TF),           2,   1) \
  X(ITEMEXTRACT,             "itemextract",             KIND_FUNCTION,   ARGS(I, TF, TF),           3,   0) \
  X(ITEMEXTRACTCSV,          "itemextractcsv",          KIND_FUNCTION,   ARGS(I, TF, I, TF),        3,   1) \
  X(ITEMINSERT,              "iteminsert",              KIND_FUNCTION,   ARGS(TF, I, TF, TF),       4,   0) \
  X(ITEMLOCATE,              "itemlocate",              KIND_FUNCTION,   ARGS(TF, TF, TF),          3,   0) \
  X(ITEMLOCATEWILD,          "itemlocatewild",          KIND_FUNCTION,   ARGS(TF, TF, TF, I),       4,   0) \
  X(ITEMREMOVE,              "itemremove",              KIND_FUNCTION,   ARGS(I, TF, TF),           3,   0) \
  X(ITEMREPLACE,             "itemreplace",             KIND_FUNCTION,   ARGS(TF, I, TF, TF),       4,   0) \
  X(ITEMSELECT,              "itemselect",              KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(ITEMSORT,                "itemsort",                KIND_FUNCTION,   ARGS(TF, TF),              2,   0) \
  X(ITEMSORTNC,              "itemsortnc",              KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(KEYTOGGLEGET,            "keytoggleget",            KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(KEYTOGGLESET,            "keytoggleset",            KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(LASTERROR,               "lasterror",               KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(LOG10,                   "log10",                   KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(LOGDISK,                 "logdisk",                 KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(LOGE,                    "loge",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(MAX,                     "max",                     KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(MESSAGE,                 "message",                 KIND_FUNCTION,   ARGS(TF, TF),              2,   0) \
  X(MIN,                     "min",                     KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(MOD,                     "mod",                     KIND_OPERATOR,   0,          0,   0) \
  X(MOUSECLICK,              "mouseclick",              KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(MOUSECLICKBTN,           "mouseclickbtn",           KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(MOUSECOORDS,             "mousecoords",             KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(MOUSEINFO,               "mouseinfo",               KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(MOUSEMOVE,               "mousemove",               KIND_FUNCTION,   ARGS(I, I, T, T),          4,   0) \
  X(MOUSEPLAY,               "mouseplay",               KIND_FUNCTION,   ARGS(T, T, T, I, F),       5,   0) \
  X(MSGTEXTGET,              "msgtextget",              KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(NETINFO,                 "netinfo",                 KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(NEXT,                    "next",                    KIND_STRUCTURE,  0,          0,   0) \
  X(NUM2CHAR,                "num2char",                KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(OBJECTACCESS,            "objectaccess",            KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(OBJECTCLOSE,             "objectclose",             KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(OBJECTCLRNEW,            "objectclrnew",            KIND_FUNCTION,   ARGS(W, AS, AS, AS, AS, AS, AS, AS, AS, AS, AS, AS, AS, AS, AS, AS),1,   15) \
  X(OBJECTCLROPTION,         "objectclroption",         KIND_FUNCTION,   ARGS(W, AS),                2,   0) \
  X(OBJECTCLRTYPE,           "objectclrtype",           KIND_FUNCTION,   ARGS(W, AS),                2,   0) \
  X(OBJECTCOLLECTIONCLOSE,   "objectcollectionclose",   KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(OBJECTCOLLECTIONNEXT,    "objectcollectionnext",    KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(OBJECTCOLLECTIONOPEN,    "objectcollectionopen",    KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(OBJECTCONSTANTSGET,      "objectconstantsget",      KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(OBJECTCONSTTOARRAY,      "objectconsttoarray",      KIND_FUNCTION,   ARGS(AS),                   1,   0) \
  X(OBJECTCREATE,            "objectcreate",            KIND_FUNCTION,   ARGS(W, W),                1,   1) \
  X(OBJECTEVENTADD,          "objecteventadd",          KIND_FUNCTION,   ARGS(T, T, AS),             3,   0) \
  X(OBJECTEVENTREMOVE,       "objecteventremove",       KIND_FUNCTION,   ARGS(T, AS),                2,   0) \
  X(OBJECTGET,               "objectget",               KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(OBJECTOPEN,              "objectopen",              KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(OBJECTTYPE,              "objecttype",              KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(OBJECTTYPEGET,           "objecttypeget",           KIND_SPECIAL,    0,          0,   0) \
  X(PARSEDATA,               "parsedata",               KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(PAUSE,                   "pause",                   KIND_FUNCTION,   ARGS(TB, TB),              2,   0) \
  X(PIPECLIENTCLOSE,         "pipeclientclose",         KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(PIPECLIENTOPEN,          "pipeclientopen",          KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(PIPECLIENTSENDRECVDATA,  "pipeclientsendrecvdata",  KIND_FUNCTION,   ARGS(I, T, I),             3,   0) \
  X(PIPEINFO,                "pipeinfo",                KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(PIPESERVERCLOSE,         "pipeserverclose",         KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(PIPESERVERCREATE,        "pipeservercreate",        KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(PIPESERVERREAD,          "pipeserverread",          KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(PIPESERVERWRITE,         "pipeserverwrite",         KIND_FUNCTION,   ARGS(I, T),                2,   0) \
  X(PLAYMEDIA,               "playmedia",               KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(PLAYMIDI,                "playmidi",                KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(PLAYWAVEFORM,            "playwaveform",            KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(PRINT,                   "print",                   KIND_FUNCTION,   ARGS(T, T, I, I),          4,   0) \
  X(PTRGLOBAL,               "ptrglobal",               KIND_SPECIAL,    0,          0,   0) \
  X(PTRGLOBALDEFINE,         "ptrglobaldefine",         KIND_SPECIAL,    0,          0,   0) \
  X(PTRGLOBALTEST,           "ptrglobaltest",           KIND_SPECIAL,    0,          0,   0) \
  X(PTRPERSISTENT,           "ptrpersistent",           KIND_SPECIAL,    0,          0,   0) \
  X(RANDOM,                  "random",                  KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(REGAPP,                  "regapp",                  KIND_FUNCTION,   ARGS(TN, TN, I),           2,   1) \
  X(REGCLOSEKEY,             "regclosekey",             KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(REGCONNECT,              "regconnect",              KIND_FUNCTION,   ARGS(T, I, T),             2,   1) \
  X(REGCREATEKEY,            "regcreatekey",            KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGDELETEKEY,            "regdeletekey",            KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGDELVALUE,             "regdelvalue",             KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGENTRYTYPE,            "regentrytype",            KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGEXISTKEY,             "regexistkey",             KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGEXISTVALUE,           "regexistvalue",           KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGLOADHIVE,             "regloadhive",             KIND_FUNCTION,   ARGS(I, TN, TN),           3,   0) \
  X(REGOPENFLAGS,            "regopenflags",            KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(REGOPENKEY,              "regopenkey",              KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGOPENKEYEX,            "regopenkeyex",            KIND_FUNCTION,   ARGS(I, TN, T, T, T, I),   5,   1) \
  X(REGQUERYBIN,             "regquerybin",             KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYDWORD,           "regquerydword",           KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYEX,              "regqueryex",              KIND_FUNCTION,   ARGS(I, TN, TN, I, I),     4,   1) \
  X(REGQUERYEXPSZ,           "regqueryexpsz",           KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYITEM,            "regqueryitem",            KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYKEY,             "regquerykey",             KIND_FUNCTION,   ARGS(I, I),                2,   0) \
  X(REGQUERYKEYLASTWRITETIME, "regquerykeylastwritetime", KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYKEYS,            "regquerykeys",            KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(REGQUERYMULSZ,           "regquerymulsz",           KIND_FUNCTION,   ARGS(I, TN, TN, I),        3,   1) \
  X(REGQUERYQWORD,           "regqueryqword",           KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYSTR,             "regquerystr",             KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGQUERYVALUE,           "regqueryvalue",           KIND_FUNCTION,   ARGS(I, TN, I),            2,   1) \
  X(REGSETBIN,               "regsetbin",               KIND_FUNCTION,   ARGS(I, TN, TN, I),        3,   1) \
  X(REGSETDWORD,             "regsetdword",             KIND_FUNCTION,   ARGS(I, TN, TN, I),        3,   1) \
  X(REGSETEX,                "regsetex",                KIND_FUNCTION,   ARGS(I, TN, TN, TN, I, I), 5,   1) \
  X(REGSETEXPSZ,             "regsetexpsz",             KIND_FUNCTION,   ARGS(I, TN, TN, I),        3,   1) \
  X(REGSETMULSZ,             "regsetmulsz",             KIND_FUNCTION,   ARGS(I, TN, TN, TN, I),    4,   1) \
  X(REGSETQWORD,             "regsetqword",             KIND_FUNCTION,   ARGS(I, TN, TN, I),        3,   1) \
  X(REGSETVALUE,             "regsetvalue",             KIND_FUNCTION,   ARGS(I, TN, TN, I),        3,   1) \
  X(REGUNLOADHIVE,           "regunloadhive",           KIND_FUNCTION,   ARGS(I, TN),               2,   0) \
  X(RETURN,                  "return",                  KIND_STRUCTURE,  0,          0,   0) \
  X(RUN,                     "run",                     KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNENVIRON,              "runenviron",              KIND_FUNCTION,   ARGS(TN, TN, I, I),        4,   0) \
  X(RUNEXIT,                 "runexit",                 KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(RUNHIDE,                 "runhide",                 KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNHIDEWAIT,             "runhidewait",             KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNICON,                 "runicon",                 KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNICONWAIT,             "runiconwait",             KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNSHELL,                "runshell",                KIND_FUNCTION,   ARGS(TN, TN, TN, I, I),    5,   0) \
  X(RUNWAIT,                 "runwait",                 KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNWITHLOGON,            "runwithlogon",            KIND_FUNCTION,   ARGS(TN, TN, TN, I, I, TN, TN, TN, I),9,   0) \
  X(RUNZOOM,                 "runzoom",                 KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(RUNZOOMWAIT,             "runzoomwait",             KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(SELECT,                  "select",                  KIND_STRUCTURE,  0,          0,   0) \
  X(SENDKEY,                 "sendkey",                 KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(SENDKEYSCHILD,           "sendkeyschild",           KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(SENDKEYSTO,              "sendkeysto",              KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(SENDMENUSTO,             "sendmenusto",             KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(SENDMENUSTOEX,           "sendmenustoex",           KIND_FUNCTION,   ARGS(T, T, T, I, I),       5,   0) \
  X(SENDMESSAGEA,            "sendmessagea",            KIND_FUNCTION,   ARGS(T, I, I, T),          4,   0) \
  X(SENDMESSAGEW,            "sendmessagew",            KIND_FUNCTION,   ARGS(T, I, I, W),          4,   0) \
  X(SHELLEXECUTE,            "shellexecute",            KIND_FUNCTION,   ARGS(T, T, T, I, T),       5,   0) \
  X(SHORTCUTDIR,             "shortcutdir",             KIND_FUNCTION,   ARGS(T, I, I),             1,   2) \
  X(SHORTCUTEDIT,            "shortcutedit",            KIND_FUNCTION,   ARGS(T, T, T, T, I, I),    5,   1) \
  X(SHORTCUTEXTRA,           "shortcutextra",           KIND_FUNCTION,   ARGS(T, T, T, T, I, I),    5,   1) \
  X(SHORTCUTINFO,            "shortcutinfo",            KIND_FUNCTION,   ARGS(T, I),                1,   1) \
  X(SHORTCUTMAKE,            "shortcutmake",            KIND_FUNCTION,   ARGS(T, T, T, T, I, I),    5,   1) \
  X(SIN,                     "sin",                     KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(SINH,                    "sinh",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(SNAPSHOT,                "snapshot",                KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(SOUNDS,                  "sounds",                  KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(SOUNDVOLUME,             "soundvolume",             KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(SQRT,                    "sqrt",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(STRBYTECOUNT,            "strbytecount",            KIND_FUNCTION,   ARGS(TF, I),               2,   0) \
  X(STRCAT,                  "strcat",                  KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(STRCHARCOUNT,            "strcharcount",            KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(STRCLEAN,                "strclean",                KIND_FUNCTION,   ARGS(TB, TB, TB, I, I),    5,   0) \
  X(STRCMP,                  "strcmp",                  KIND_FUNCTION,   ARGS(TF, TF),              2,   0) \
  X(STRCNT,                  "strcnt",                  KIND_FUNCTION,   ARGS(TB, TB, I, I, I),     5,   0) \
  X(STRFILL,                 "strfill",                 KIND_FUNCTION,   ARGS(TF, I),               2,   0) \
  X(STRFIX,                  "strfix",                  KIND_FUNCTION,   ARGS(TF, TF, I),           3,   0) \
  X(STRFIXBYTES,             "strfixbytes",             KIND_FUNCTION,   ARGS(TF, TF, I),           3,   0) \
  X(STRFIXBYTESL,            "strfixbytesl",            KIND_FUNCTION,   ARGS(TF, TF, I),           3,   0) \
  X(STRFIXCHARS,             "strfixchars",             KIND_FUNCTION,   ARGS(TF, TF, I),           3,   0) \
  X(STRFIXCHARSL,            "strfixcharsl",            KIND_FUNCTION,   ARGS(TF, TF, I),           3,   0) \
  X(STRFIXLEFT,              "strfixleft",              KIND_FUNCTION,   ARGS(TF, TF, I),           3,   0) \
  X(STRICMP,                 "stricmp",                 KIND_FUNCTION,   ARGS(TF, TF),              2,   0) \
  X(STRINDEX,                "strindex",                KIND_FUNCTION,   ARGS(TF, TF, I, I),        4,   0) \
  X(STRINDEXNC,              "strindexnc",              KIND_FUNCTION,   ARGS(TB, TB, I, I),        4,   0) \
  X(STRINDEXWILD,            "strindexwild",            KIND_FUNCTION,   ARGS(TB, TB, I),           3,   0) \
  X(STRINSERT,               "strinsert",               KIND_FUNCTION,   ARGS(W, W, W, I, I),       2,   3) \
  X(STRLEN,                  "strlen",                  KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(STRLENWILD,              "strlenwild",              KIND_FUNCTION,   ARGS(TB, TB, I),           3,   0) \
  X(STRLOWER,                "strlower",                KIND_FUNCTION,   ARGS(TB),                  1,   0) \
  X(STROVERLAY,              "stroverlay",              KIND_FUNCTION,   ARGS(W, W, W, I, I),       2,   3) \
  X(STRREPLACE,              "strreplace",              KIND_FUNCTION,   ARGS(TF, TF, TF),          3,   0) \
  X(STRSCAN,                 "strscan",                 KIND_FUNCTION,   ARGS(TF, TF, I, I),        4,   0) \
  X(STRSUB,                  "strsub",                  KIND_FUNCTION,   ARGS(TF, I, I),            3,   0) \
  X(STRSUBWILD,              "strsubwild",              KIND_FUNCTION,   ARGS(TB, TB, I),           3,   0) \
  X(STRTRIM,                 "strtrim",                 KIND_FUNCTION,   ARGS(TF),                  1,   0) \
  X(STRTYPEINFO,             "strtypeinfo",             KIND_FUNCTION,   ARGS(TN, I),               2,   0) \
  X(STRUPPER,                "strupper",                KIND_FUNCTION,   ARGS(TB),                  1,   0) \
  X(SWITCH,                  "switch",                  KIND_STRUCTURE,  0,          0,   0) \
  X(SYSPARAMINFO,            "sysparaminfo",            KIND_FUNCTION,   ARGS(I, T, I),             1,   2) \
  X(TAN,                     "tan",                     KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(TANH,                    "tanh",                    KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(TERMINATE,               "terminate",               KIND_FUNCTION,   ARGS(I, TB, TB),           3,   0) \
  X(TERMINATEAPP,            "terminateapp",            KIND_FUNCTION,   ARGS(TN, I, I),            3,   0) \
  X(TEXTBOX,                 "textbox",                 KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TEXTBOXSORT,             "textboxsort",             KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TEXTSELECT,              "textselect",              KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(THEN,                    "then",                    KIND_STRUCTURE,  0,          0,   0) \
  X(TIMEADD,                 "timeadd",                 KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TIMEDATE,                "timedate",                KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(TIMEDELAY,               "timedelay",               KIND_FUNCTION,   ARGS(F),                   1,   0) \
  X(TIMEDIFF,                "timediff",                KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TIMEDIFFDAYS,            "timediffdays",            KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TIMEDIFFSECS,            "timediffsecs",            KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TIMEJULIANDAY,           "timejulianday",           KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(TIMEJULTOYMD,            "timejultoymd",            KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(TIMESUBTRACT,            "timesubtract",            KIND_FUNCTION,   ARGS(T, T),                2,   0) \
  X(TIMEWAIT,                "timewait",                KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(TIMEYMDHMS,              "timeymdhms",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(TO,                      "to",                      KIND_STRUCTURE,  0,          0,   0) \
  X(UACELEVATIONLEVEL,       "uacelevationlevel",       KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(UACEXEPROMPTTEST,        "uacexeprompttest",        KIND_FUNCTION,   ARGS(W),                   1,   0) \
  X(UACMANIFESTSETTINGS,     "uacmanifestsettings",     KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(UACPROTECTEDDIRECTORY,   "uacprotecteddirectory",   KIND_FUNCTION,   ARGS(W),                   1,   0) \
  X(VARTYPE,                 "vartype",                 KIND_SPECIAL,    0,          0,   0) \
  X(VERSION,                 "version",                 KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(VERSIONDLL,              "versiondll",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WAITFORKEY,              "waitforkey",              KIND_FUNCTION,   ARGS(T, T, T, T, T),       5,   0) \
  X(WAITFORKEYEX,            "waitforkeyex",            KIND_FUNCTION,   ARGS(T, F),                2,   0) \
  X(WALLPAPER,               "wallpaper",               KIND_FUNCTION,   ARGS(T, I),                2,   0) \
  X(WHILE,                   "while",                   KIND_STRUCTURE,  0,          0,   0) \
  X(WINACTIVATE,             "winactivate",             KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINACTIVCHILD,           "winactivchild",           KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(WINACTIVECHILD,          "winactivechild",          KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(WINARRANGE,              "winarrange",              KIND_FUNCTION,   ARGS(T),                   1,   0) \
  X(WINCLOSE,                "winclose",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINCLOSENOT,             "winclosenot",             KIND_FUNCTION,   0,          kSelfParsing, 0) \
  X(WINCONFIG,               "winconfig",               KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WINDOWONTOP,             "windowontop",             KIND_FUNCTION,   ARGS(TN, I),               2,   0) \
  X(WINEXENAME,              "winexename",              KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINEXIST,                "winexist",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINEXISTCHILD,           "winexistchild",           KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(WINGETACTIVE,            "wingetactive",            KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WINHELP,                 "winhelp",                 KIND_FUNCTION,   ARGS(T, T, T),             3,   0) \
  X(WINHIDE,                 "winhide",                 KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINICONIZE,              "winiconize",              KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINIDGET,                "winidget",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINISDOS,                "winisdos",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINITEMCHILD,            "winitemchild",            KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINITEMIZE,              "winitemize",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WINITEMIZEEX,            "winitemizeex",            KIND_FUNCTION,   ARGS(TN, I, I, I),         3,   1) \
  X(WINITEMNAMEID,           "winitemnameid",           KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WINITEMPROCID,           "winitemprocid",           KIND_FUNCTION,   ARGS(I, I, I),             3,   0) \
  X(WINMETRICS,              "winmetrics",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(WINNAME,                 "winname",                 KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WINPARMGET,              "winparmget",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(WINPARMSET,              "winparmset",              KIND_FUNCTION,   ARGS(I, T, I),             3,   0) \
  X(WINPLACE,                "winplace",                KIND_FUNCTION,   ARGS(I, I, I, I, TN),      5,   0) \
  X(WINPLACECHILD,           "winplacechild",           KIND_FUNCTION,   ARGS(I, I, I, I, TN, TN),  6,   0) \
  X(WINPLACEGET,             "winplaceget",             KIND_FUNCTION,   ARGS(I, TN),               2,   0) \
  X(WINPLACESET,             "winplaceset",             KIND_FUNCTION,   ARGS(I, TN, T),            3,   0) \
  X(WINPOSITION,             "winposition",             KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINPOSITIONCHILD,        "winpositionchild",        KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(WINRESOURCES,            "winresources",            KIND_FUNCTION,   ARGS(I, I),                1,   1) \
  X(WINSHOW,                 "winshow",                 KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINSTATE,                "winstate",                KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(WINSYSINFO,              "winsysinfo",              KIND_FUNCTION,   ARGS(),                    0,   0) \
  X(WINTITLE,                "wintitle",                KIND_FUNCTION,   ARGS(TN, TN),              2,   0) \
  X(WINVERSION,              "winversion",              KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(WINWAITCHILD,            "winwaitchild",            KIND_FUNCTION,   ARGS(TN, TN, I),           3,   0) \
  X(WINWAITCLOSE,            "winwaitclose",            KIND_FUNCTION,   ARGS(TN, I),               1,   1) \
  X(WINWAITEXIST,            "winwaitexist",            KIND_FUNCTION,   ARGS(TN, I),               2,   0) \
  X(WINWAITREADY,            "winwaitready",            KIND_FUNCTION,   ARGS(TN, I),               2,   0) \
  X(WINZOOM,                 "winzoom",                 KIND_FUNCTION,   ARGS(TN),                  1,   0) \
  X(YIELD,                   "yield",                   KIND_COMMAND,    0,          0,   0) \
  X(YIELDS,                  "yields",                  KIND_FUNCTION,   ARGS(I),                   1,   0) \
  X(OP_BITOR,                "|",                       KIND_OPERATOR,   0,          0,   0) \
  X(OP_OR,                   "||",                      KIND_OPERATOR,   0,          0,   0) \
  X(OP_BITNOT,               "~",                       KIND_UNARY,      0,          0,   0)

// Ids come from position alone: no enumerator has an initializer, so the first row gets 0 and each
// later row one more than the row before it. Counting down the list, the operators "!" to ">>"
// take 0 to 22, "?ddeserver" takes 23, and "?oleobject" lands on 26. A row put in anywhere
// therefore raises the id of every row below it by one, and a removed row lowers them. The fixed
// int32_t base keeps the ids at 32 bits with a sign, whatever their number.
enum KeywordId : int32_t {
// Only ident is used, pasted behind KW_, so the row OP_NOT yields KW_OP_NOT; two rows with the
// same ident would not compile. The ident column exists because names such as "!=" cannot form a
// C++ identifier. The other five parameters are dropped unexpanded, so ARGS(T, I), kSelfParsing or
// FloatConstantCode(8) need no meaning here. ARGS(T, I) still counts as one macro argument, since
// its comma stands inside parentheses. As an operand of ##, ident is not macro-expanded either, so
// a macro that shares a row's ident does not alter the id's name.
#define ZYL_KEYWORD_ID(ident, name, kind, argcode, required, optional_or_value) KW_##ident,
  // Hands the macro above to the list as X, which turns each row into one enumerator with its own
  // trailing comma. That comma is what lets KW_BUILTIN_COUNT follow directly. Being last and
  // without a value of its own, that name becomes one more than the highest id: with KW_OP_BITNOT
  // at 644 it is 645. It is a count and not a keyword, so valid ids satisfy 0 <= id <
  // KW_BUILTIN_COUNT, and a new row must stay inside the list to be counted.
  ZYL_KEYWORDS(ZYL_KEYWORD_ID)
#undef ZYL_KEYWORD_ID
  KW_BUILTIN_COUNT
};

// Ties the length of the list to the separately defined kBuiltinKeywordCount, so adding or
// removing a row stops the build until that constant is changed too. With the last id fixed at 644
// below, both sides must be 645. A count cannot notice a row removed in one place and another
// added elsewhere; the fixed ids that follow catch this when a landmark lies between the two
// places. Swapping two neighbours such as "abs" and "acos", between the landmarks 130 and 236,
// changes neither the count nor a landmark, so that order rests on the keyword table test.
static_assert(KW_BUILTIN_COUNT == kBuiltinKeywordCount, "one row per built-in keyword");
// Ids that other records and the host see.
static_assert(KW_OP_NOT == 0 && KW_Q_OLEOBJECT == 26 && KW_ABOUT == 130 && KW_OP_BITNOT == 644,
              "keyword landmarks moved");
// The last ids of the first three dispatch ranges.
static_assert(KW_CHRUNICODETOSTRING == 236 && KW_IGNOREINPUT == 384 && KW_STRBYTECOUNT == 535,
              "dispatch range ends moved");
