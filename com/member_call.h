// Member calls on COM objects: the whole road of `obj.member...` written in a
// script line (keyword id 26): the member path and its arguments read
// straight from the line, DISPIDs, arguments converted to the types the
// object declares, IDispatch::Invoke, error reports, by-reference write-back
// and chained members through temporary handles. Also the two argument
// readers of the self-parsing Object functions.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <string>
#include <vector>
#include "com/object_handle.h"
#include "com/result_var.h"
#include "engine/core/bds.h"

// The dotted member expression whose text the tokenizer read (`path`); fills
// the result cell. Afterwards prog lies just after the last token the
// expression consumed.
int FnOleObject(BDS *bds, const char *path, ExprCell *result);

// Up to *count comma-separated expressions up to ")" (the current token is
// the opening parenthesis) into args; *count gets the number read. 3068 for
// another delimiter, 3066 when the list does not end at ")".
bool ParseComArgList(BDS *bds, int *count, CResultVarArray &args);
// ObjectType's arguments: a type name and a value.
bool ParseObjectTypeArgs(BDS *bds, VARTYPE *type, CResultVar &value);

// The type an argument is written with ("type:expression"): a VARIANT type,
// or, for a .NET object, the name of a .NET type.
struct ArgumentType {
  VARTYPE vt = 0;            // 0: none given
  std::wstring clr_name;     // empty: none given; in the script code page
};

// The reader of one member path: the dotted text, then the line.
class CMemberPathParser {
 public:
  CMemberPathParser(BDS *bds, const char *path);
  virtual ~CMemberPathParser() = default;

  // The head variable's name, lower-cased; 3245 when it is too long.
  bool HeadName(char *out, size_t size);
  // The next member name; false when there is none (err may be set).
  // *last: the member ends the dotted text, so arguments may follow.
  bool NextMember(std::wstring *name, bool *last);
  // After a last member: an opening parenthesis is read when one follows.
  bool OpenArguments();
  // One argument into cell (1), or the end of the list (0). For a .NET
  // target (clr) a dotted name before the colon is a .NET type name.
  int NextArgument(CResultVar &cell, ArgumentType *type, std::vector<std::wstring> *names, bool clr);
  // "= expression" after the last member: the value into result; true for a put.
  bool ParseAssignment(CResultVar &result);

  int mode = 4;   // 2 positional arguments, 3 after "::" (every further one named)
  int count = 0;  // arguments read so far

 private:
  bool TakeDottedText(const char *text, size_t length);

  BDS *bds_;
  char buffer_[2051];
  size_t length_ = 0;
  size_t cursor_ = 0;
};
