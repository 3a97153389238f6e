// Script variables: lookup in the current variable table, the folding of
// long names, the setters built-ins use, and the "#VAR$PTR#" variable
// pointers that name a variable of any segment and die with its scope.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kNoVar = 0xFFFF;        // index answered when there is no such variable
constexpr int kVarNameMax = 30;       // characters of a variable name
constexpr int kPersistentNameMax = 25;  // before decoration
constexpr int kVarKeySize = 31;       // a folded name and its terminator
constexpr int kVarMarkByte = 31;      // name byte holding the entry marks
constexpr uint8_t kVarMarkGlobal = 1; // declared global by PtrGlobalDefine
constexpr uint8_t kVarMarkSecret = 2; // holds a secret: the trace writes it masked

// SetVar's kinds of value.
enum SetVarType : int {
  SETVAR_INT = 1,        // the integer argument
  SETVAR_STRING = 2,     // ANSI text at pointer (null: empty)
  SETVAR_UNICODE = 128,  // UTF-16 text at pointer (null: empty)
  SETVAR_ARRAY = 256,    // locked MyArray address; the caller's reference passes on
};

// The variable pointer text: prefix, segment (4 hex), table handle, serial
// and tick stamps (8 hex each), then the name.
constexpr char kVarPtrPrefix[] = "#VAR$PTR#";
constexpr int kVarPtrPrefixLen = 9;
constexpr int kVarPtrNameAt = 37;
constexpr int kVarPtrMin = kVarPtrNameAt + 1;
constexpr int kVarPtrMax = kVarPtrNameAt + 30;
constexpr int kVarPtrSize = kVarPtrMax + 1;  // buffer for a pointer text

struct VarPointer {
  uint16_t segment;
  uint32_t table;   // memory handle of the segment's variable table
  uint32_t serial;
  uint32_t tick;
  char name[kVarKeySize];
};

// The key under which a name passed by a built-in is stored: lower case
// (the first character kept when its bit 7 is set), characters beyond the
// 30th added into positions 5..29 in turn. Answers the key's length.
int FoldVarName(const char *name, char key[kVarKeySize]);

// Index of the entry whose name is key (free entries included) in the
// current table, or kNoVar; *free_entry is then the last free entry met (-1
// none). Found through the name hints without a scan where it can be.
int FindVarKey(BDS *bds, const char *key, int *free_entry);

// The entry a new variable takes: free_entry when there is one (>= 0), else
// one more at the end of the table; kNoVar with err 3097 when it is full.
int TakeVarEntry(BDS *bds, int free_entry);

// Index of a live variable (flags not 0) of the current table, or kNoVar.
int lookup_var(BDS *bds, const char *name);

extern "C" {
// Index of a variable that holds a value, or kNoVar with err 3051 (no such
// variable) or 3052 (uninitialised; with report, the name goes into the
// extended error information).
int find_var(BDS *bds, const char *name, int report);
}

// Text of a variable ("name" or "name[subscripts]") into buffer (at most
// size - 1 bytes): 1, or 0 when there is no such variable or no text form.
int GetVarAsString(BDS *bds, const char *name, char *buffer, int size);
// Creates or overwrites a variable (type: SetVarType); 1, or 0 with err.
int SetVar(BDS *bds, const char *name, const void *pointer, int32_t integer, int type);
// Creates or overwrites a variable with its own copy of cell's value (own
// strings and VARIANT, one more array reference); 1, or 0 with err.
int SetVarFromCell(BDS *bds, const char *name, ValueCell cell);
// 1 when variable index of the current segment is the target of an
// assignment still pending in the main script or a user-defined function.
int IsVarInUse(BDS *bds, int index);

// The element cell that subscripts ("1, 2") names in the array variable
// name: exactly one subscript per dimension, each below its size; or null.
ValueCell *FindArrayElementByText(BDS *bds, const char *name, const char *subscripts);

// Reads a pointer text: 1 with out filled, or 0 with err 3813 (not a pointer)
// or 3814 (its segment is gone or reused).
int ParseVarPointer(BDS *bds, const char *text, VarPointer *out);
// The pointer text of a variable of the current segment into out
// (kVarPtrSize bytes); answers its length.
int FormatVarPointer(const BDS *bds, const char *name, char *out);
// Copies the variable a pointer names into out (own strings, one more array
// reference): 1, or 0 with err 3813..3817.
int GetViaPointer(BDS *bds, ExprCell *out, const char *text);
// Sets the variable a pointer names from cell: 1, or 0 with err.
int SetViaPointer(BDS *bds, const char *text, ValueCell cell);
// 1 when the pointer is valid and its variable holds an array; an invalid
// pointer answers 0 and leaves err as it was.
int IsPointerToArray(BDS *bds, const char *text);
