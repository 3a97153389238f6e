// Member calls on COM objects; see member_call.h.
#include "com/member_call.h"
#include <dispex.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "com/binary_ole.h"
#include "com/clr_dispatch.h"
#include "com/com_adapter.h"
#include "com/com_errors.h"
#include "com/object_request.h"
#include "com/safe_arrays.h"
#include "com/type_constants.h"
#include "com/type_info.h"
#include "com/variant_type_names.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/core/variables.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/run_codes.h"
#include "engine/errors/set_error.h"
#include "engine/eval/evaluator.h"
#include "engine/exec/udf.h"
#include "engine/core/udf_entry.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"

namespace {

// Evaluates a dotted member expression of a script line: it finds the head variable, takes one
// member after another, reads arguments or an assigned value from the line, invokes the member
// through IDispatch and turns the answer into a script value. Names come from the dotted text
// first and, once that is used up, from the line itself. The parameter block borrows the VARIANTs
// of the argument cells, so the cells must outlive the call; changed by-reference values go back
// to their variables afterwards. Failures travel in the pending err, which is tested between
// steps.
constexpr size_t kPathMax = 2050;       // characters of the dotted text kept
constexpr size_t kHeadNameMax = 30;     // characters of the head variable's name
constexpr int kListStep = 16;           // the argument, type and name lists grow by this
// Fills the id list before a lookup, so that a name left unresolved does not look like member 0.
constexpr DISPID kDispidNone = -1;
// IDispatchEx, which the import libraries do not carry.
const IID kIidDispatchEx = {0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};

inline bool IsOp(const BDS *bds, int id) { return bds->lex.token_kind == TOK_KEYWORD && bds->lex.delim_type == id; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool EndsLine(char c) { return c == 0 || c == ';'; }
inline bool IsWordChar(char c) { return IsCharAlphaNumericA(c) || c == '_' || c == '@'; }

const char *SkipBlanks(const char *p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Asks for the needed length first, because bytes and wide characters need not match one to one in
// the script's code page. Empty text and a failed conversion both give an empty string, and err is
// not set.
std::wstring Widen(BDS *bds, const char *text, size_t length) {
  std::wstring out;
  if (!length) return out;
  int n = MultiByteToWideChar(bds->settings.code_page, 0, text, int(length), nullptr, 0);
  if (n <= 0) return out;
  out.resize(size_t(n));
  MultiByteToWideChar(bds->settings.code_page, 0, text, int(length), &out[0], n);
  return out;
}

// Evaluates one expression at the current token into cell: the strings move
// into it, an array gains one reference, and the home (the variable it came
// from) stays known.
void EvaluateInto(BDS *bds, CResultVar &cell) {
  ExprCell value;
  InitExprCell(bds, &value);
  // Expects the first token of the expression to be current and leaves the token that ended it,
  // which the callers then check as their delimiter.
  ProcessSubExpression(bds, &value, 0, 0, nullptr);
  // The cell is cleared only after a successful evaluation, so on an error it keeps what it held.
  if (bds->error.err) return ReleaseExprCell(bds, &value);
  cell.Clear();
  CopyValueCell(bds, &value.v, &cell.cell.v, 0, CELL_EXPR | COPY_TO_EXPR | COPY_ADD_ARRAY_REF);
}

// The word in which the running line records its assignment target.
int32_t PendingTarget(BDS *bds) {
  // Inside an active function the target is kept in that function's record, so a nested run does
  // not mix its target with that of the main script. ParseAssignment reads -1 as no target.
  if (bds->funcs.udf_current != -1 && bds->funcs.udf_buffer_active)
    if (UdfEntry *entry = UdfRecord(bds, bds->funcs.udf_current)) return entry->assign_target;
  return bds->parse.pending_target;
}

// Remembers which variable or array element the head came from, so that the write-back can leave
// it alone. Elements are compared by their cell; other variables by index and segment, as one
// index can stand for different variables in different segments.
struct HeadHome {
  uint16_t index = VAR_INDEX_NONE;
  uint32_t element = 0;
  int16_t segment = -1;
  bool Is(const ExprCell &c) const {
    if (index == VAR_INDEX_NONE || c.var_index != index) return false;
    if (index == VAR_INDEX_ELEMENT) return c.source_cell == element;
    return c.var_segment == segment;
  }
};

// The target of one Invoke.
struct CDispatchTarget {
  CDispatchTarget(CComObjectAg *o, bool clr)
      : object(o), holder(o->holder), type_info(o->type_info.Get()), is_clr(clr) {}
  virtual ~CDispatchTarget() = default;
  CComObjectAg *object;  // compared, never read, once arguments have run
  CDispatchHolder *holder;
  ITypeInfo *type_info;
  bool is_clr;
};

// The argument's VARIANT becomes a typed value that names its .NET type; the
// .NET object's argument list resolves the name. A VARIANT the cell shares
// with its variable is copied first: the variable keeps its own.
HRESULT TypeTheArgument(CResultVar &cell, const std::wstring &name) {
  if (!cell.OwnVariant()) return E_FAIL;
  BSTR text = SysAllocStringLen(name.data(), UINT(name.size()));
  CClrTypedValue *typed = nullptr;
  HRESULT hr = text ? MakeClrTypedValue(text, cell.cell.v.variant, &typed) : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    SysFreeString(text);
    return hr;
  }
  VARIANT &v = cell.cell.v.variant;
  V_VT(&v) = VT_UNKNOWN;
  V_UNKNOWN(&v) = typed;
  cell.owns_variant = true;
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------- the path

CMemberPathParser::CMemberPathParser(BDS *bds, const char *path) : bds_(bds) {
  TakeDottedText(path ? path : "", path ? strlen(path) : 0);
}

// Replaces the text and starts again at its beginning. It serves the opening path and also the
// further dotted text that NextMember finds in the line.
bool CMemberPathParser::TakeDottedText(const char *text, size_t length) {
  length_ = length < kPathMax ? length : kPathMax;  // the rest is dropped
  memcpy(buffer_, text, length_);
  buffer_[length_] = 0;
  cursor_ = 0;
  return true;
}

// For "oXL.Visible" this gives "oxl" and leaves the cursor at 4, on the V. A name of more than 30
// characters is refused.
bool CMemberPathParser::HeadName(char *out, size_t size) {
  size_t n = 0;
  while (cursor_ + n < length_ && buffer_[cursor_ + n] != '.') ++n;
  if (n > kHeadNameMax) return bds_->error.err = kMsgOleObjectMethodNameTooLong, false;
  if (n >= size) n = size - 1;
  memcpy(out, buffer_ + cursor_, n);
  out[n] = 0;
  CharLowerBuffA(out, DWORD(n));
  cursor_ += n;
  if (cursor_ < length_) ++cursor_;  // the dot
  return true;
}

// False means either the end of the path or an error, so callers have to test err as well. For
// "oXL.Workbooks.Add" the calls after the head give Workbooks with *last false, then Add with
// *last true; arguments and an assignment are looked for after a last name only.
bool CMemberPathParser::NextMember(std::wstring *name, bool *last) {
  // A pass may answer, stop, or move on to other text, and the bound keeps odd input from going
  // round without end.
  for (int guard = 0; guard < 4; ++guard) {
    if (cursor_ < length_) {
      size_t start = cursor_;
      while (cursor_ < length_ && buffer_[cursor_] != '.') ++cursor_;
      size_t n = cursor_ - start;
      if (cursor_ < length_) ++cursor_;
      *last = cursor_ >= length_ && buffer_[length_ - 1] != '.';
      if (n) {
        *name = Widen(bds_, buffer_ + start, n);
        return true;
      }
      continue;  // "obj." written with nothing after its dot: the line decides
    }
    // The dotted text is used up: the line goes on, after blanks, with a dot.
    const char *p = SkipBlanks(bds_->lex.prog);
    // No dot is the ordinary end of the path and sets no error; a dot with no name after it does.
    if (*p != '.') return false;
    p = SkipBlanks(p + 1);
    if (EndsLine(*p)) return bds_->error.err = kMsgExpressionContinuesPastExpectedEnd, false;
    size_t n = 0;
    while (IsWordChar(p[n])) ++n;
    if (!n) return bds_->error.err = kMsgExpressionContinuesPastExpectedEnd, false;
    if (p[n] == '.') {
      // A further dotted text replaces the one used up.
      while (IsWordChar(p[n]) || p[n] == '.') ++n;
      // After x.Items(1) the line may go on with .Font.Bold. The loop takes "Font.Bold" whole, the
      // line position moves past it, and the next pass hands out Font and keeps Bold for the next
      // call.
      bds_->lex.prog = const_cast<char *>(p + n);
      TakeDottedText(p, n);
      continue;
    }
    // Moves past the name alone, so a parenthesis or equals sign after it is still there for
    // OpenArguments and ParseAssignment.
    bds_->lex.prog = const_cast<char *>(p + n);
    *name = Widen(bds_, p, n);
    *last = true;
    return true;
  }
  return false;
}

// Looks before it reads: without a parenthesis the line position stays put and ParseAssignment can
// look at the same place. On success the parenthesis is the current token, as the first
// NextArgument needs.
bool CMemberPathParser::OpenArguments() {
  const char *p = SkipBlanks(bds_->lex.prog);
  if (*p != '(') return false;
  get_token(bds_);
  return !bds_->error.err && IsOp(bds_, KW_LPAREN);
}

// Starts from the delimiter before the argument, which is the current token, and leaves the one
// after it. It returns 1 for an argument and 0 at the end of the list or with err set. From (1,,3)
// it gives 1, a missing value and 3.
int CMemberPathParser::NextArgument(CResultVar &cell, ArgumentType *type, std::vector<std::wstring> *names,
                                    bool clr) {
  BDS *bds = bds_;
  type->vt = 0;
  type->clr_name.clear();
  if (bds->error.err) return 0;
  if (count == 0 && !IsOp(bds, KW_LPAREN)) return 0;
  if (bds->lex.token_kind == TOK_END || IsOp(bds, KW_RPAREN)) return 0;
  if (IsOp(bds, KW_DOUBLE_COLON)) mode = 3;
  get_token(bds);
  // A closing parenthesis right after the delimiter ends the list, so () has no arguments and (1,)
  // has one.
  if (bds->error.err || IsOp(bds, KW_RPAREN)) return 0;
  // The double colon may also come right after the opening parenthesis, so it is looked for both
  // as the delimiter and as the token after it.
  if (IsOp(bds, KW_DOUBLE_COLON)) {
    mode = 3;
    get_token(bds);
    if (bds->error.err) return 0;
  }
  if (IsOp(bds, KW_COMMA)) {
    // An omitted argument: COM's form of a missing one.
    cell.Clear();
    VARIANT missing;
    VariantInit(&missing);
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    cell.FromVariant(missing);
    cell.SetNoHome();
    // The comma stays current and serves as the delimiter before the next argument.
    ++count;
    return 1;
  }
  if (IsOp(bds, KW_COLON)) {
    get_token(bds);
    if (bds->error.err) return 0;
  } else {
    const char *p = SkipBlanks(bds->lex.prog);
    // Looking ahead tells type:expression from the double colon, which introduces named arguments,
    // without using up a token.
    if (p[0] == ':' && p[1] != ':') {
      // type:expression
      if (clr && IsOp(bds, KW_Q_OLEOBJECT)) {
        // A .NET object takes the .NET type's name, which has dots.
        try {
          type->clr_name = Widen(bds, bds->lex.token_text, strlen(bds->lex.token_text));
        } catch (...) {
          return bds->error.err = kMsgCOMUnableAllocateLockMemory, 0;
        }
      } else {
        char text[kScratchSlot];
        lstrcpynA(text, bds->lex.token_text, sizeof text);
        VARTYPE vt = ParseVariantTypeName(text);
        if (vt == kNoVariantType) return bds->error.err = kMsgObjectTypeUnsupportedVariantType, 0;
        type->vt = vt;
      }
      get_token(bds);  // the colon
      // EvaluateInto expects the first token of the expression to be current, hence the second
      // read.
      if (!bds->error.err) get_token(bds);
      if (bds->error.err) return 0;
    }
  }
  if (mode == 3) {
    try {
      // Entry 0 is the member itself. The names follow in the order written, and GetIDsOfNames
      // relies on that to pair ids with values.
      names->push_back(Widen(bds, bds->lex.token_text, strlen(bds->lex.token_text)));
    } catch (...) {
      bds->error.err = MapComError(bds, E_OUTOFMEMORY, "aNames.Add");
      return 0;
    }
    get_token(bds);
    if (bds->error.err) return 0;
    if (!IsOp(bds, KW_ASSIGN)) return bds->error.err = kMsgOleObjectProblemOccurredWhenFormatting, 0;
    get_token(bds);
    if (bds->error.err) return 0;
  }
  EvaluateInto(bds, cell);
  if (bds->error.err) return 0;
  ++count;
  // The expression has to stop at a delimiter from which the next call can go on; something like
  // (1 2) is a syntax error.
  if (!IsOp(bds, KW_RPAREN) && !IsOp(bds, KW_COMMA) && !IsOp(bds, KW_DOUBLE_COLON))
    return bds->error.err = kMsgOleExecuteFunctionSyntaxError, 0;
  return 1;
}

// True means that a whole assignment was read and its value is in result. False with err at 0
// means that the line assigns nothing here, which is the normal case for a read or a method call.
bool CMemberPathParser::ParseAssignment(CResultVar &result) {
  BDS *bds = bds_;
  // Members are still to come in the dotted text, so an equals sign cannot belong to this one.
  if (cursor_ < length_) return false;
  const char *p = SkipBlanks(bds->lex.prog);
  // A double equals sign is a comparison, which is left for the expression around the call.
  if (p[0] != '=' || p[1] == '=') return false;
  if (PendingTarget(bds) != -1 || !bds->parse.assign_allowed)
    return bds->error.err = kMsgAssignmentNotLegalHereUseEquality, false;
  get_token(bds);  // "="
  if (!bds->error.err) get_token(bds);
  if (bds->error.err) return false;
  EvaluateInto(bds, result);
  // The value must reach the end of the line; tokens left over are an error and not part of
  // another expression.
  if (!bds->error.err && bds->lex.token_kind != TOK_END) bds->error.err = kMsgExpressionContinuesPastExpectedEnd;
  return !bds->error.err;
}

// ---------------------------------------------------------------- argument readers

bool ParseComArgList(BDS *bds, int *count, CResultVarArray &args) {
  // The count comes in as the largest number allowed and goes out as the number read. It is
  // written last, so it stays 0 after a failure.
  int max = *count, n = 0;
  *count = 0;
  get_token(bds);
  if (bds->error.err) return false;
  if (IsOp(bds, KW_RPAREN)) return true;
  for (;;) {
    // Tested before an argument is read, so args is not indexed beyond the caller's limit.
    if (n >= max) return bds->error.err = kMsgWrongNumberArgumentsFunction, false;
    if (IsOp(bds, KW_COMMA)) {
      // For (a,,c) the count is 3 and args[1] is left untouched. A comma right before the closing
      // parenthesis adds nothing, so (a,) counts 1.
      ++n;  // an empty argument
    } else {
      if (bds->lex.token_kind == TOK_END) return bds->error.err = kMsgWrongNumberArgumentsFunction, false;
      EvaluateInto(bds, args[n]);
      if (bds->error.err) return false;
      ++n;
      if (IsOp(bds, KW_RPAREN)) break;
      if (!IsOp(bds, KW_COMMA)) {
        return bds->error.err = bds->lex.token_kind == TOK_END ? kMsgWrongNumberArgumentsFunction
                                                      : kMsgFunctionSyntaxIllegalDelimiterFound, false;
      }
    }
    get_token(bds);
    if (bds->error.err) return false;
    if (IsOp(bds, KW_RPAREN)) break;
  }
  *count = n;
  return true;
}

bool ParseObjectTypeArgs(BDS *bds, VARTYPE *type, CResultVar &value) {
  get_token(bds);
  if (bds->error.err) return false;
  CResultVar name(bds);
  EvaluateInto(bds, name);
  if (bds->error.err) return false;
  // The type may come from an expression, so its value is first brought to string form; one that
  // cannot be converted is refused.
  if (!CellToString(bds, &name.cell.v) || !(name.cell.v.flags & VAL_STRING))
    return KeepFirstError(bds, kMsgVariableCouldNotConvertedString), false;
  char text[kScratchSlot];
  lstrcpynA(text, reinterpret_cast<const char *>(bds->heap.heap_base + name.cell.v.text), sizeof text);
  *type = ParseVariantTypeName(text);
  if (*type == kNoVariantType) return bds->error.err = kMsgObjectTypeUnsupportedVariantType, false;
  if (!IsOp(bds, KW_COMMA)) {
    return bds->error.err = IsOp(bds, KW_RPAREN) || bds->lex.token_kind == TOK_END ? kMsgWrongNumberArgumentsFunction
                                                                         : kMsgFunctionSyntaxIllegalDelimiterFound,
           false;
  }
  get_token(bds);
  if (bds->error.err) return false;
  const char *after = SkipBlanks(bds->lex.prog);
  // The look-ahead for the closing parenthesis limits this to a lone literal: 1.10) keeps its
  // text, while 1.10 + x) is evaluated as an expression.
  if (*type == VT_DECIMAL && (bds->lex.token_kind == TOK_INTEGER || bds->lex.token_kind == TOK_FLOAT) && *after == ')') {
    // A literal goes as its text, so that no float rounding reaches the decimal.
    uint32_t offset = HeapStringCopy(bds, bds->lex.token_text, uint32_t(strlen(bds->lex.token_text)));
    if (!offset) return false;
    value.Clear();
    value.cell.v.text = offset;
    value.cell.v.flags = VAL_STRING;
    // Moves to the closing parenthesis, where EvaluateInto would have stopped, so both branches
    // share the check below.
    get_token(bds);
    if (bds->error.err) return false;
  } else {
    EvaluateInto(bds, value);
    if (bds->error.err) return false;
  }
  if (IsOp(bds, KW_RPAREN)) return true;
  bds->error.err = bds->lex.token_kind == TOK_END ? kMsgWrongNumberArgumentsFunction : kMsgFunctionSyntaxIllegalDelimiterFound;
  return false;
}

// ---------------------------------------------------------------- the call

namespace {

// Carries one expression from its head to its answer. head_ has to live through the whole
// evaluation, because the handle through which the object is reached is held or shared there;
// home_ is set by ResolveHead and read by the write-back.
class CMemberCall {
 public:
  explicit CMemberCall(BDS *bds) : bds_(bds), head_(bds) {}
  virtual ~CMemberCall() = default;
  void Evaluate(const char *path, CResultVar &result);

 private:
  bool ResolveHead(CMemberPathParser &parser);
  void InvokeMember(CComObjectAg *object, const std::wstring &member, bool last, CMemberPathParser &parser,
                    CResultVar &result);
  HRESULT ParseArgs(CDispatchTarget &target, const std::wstring &member, bool last, CMemberPathParser &parser,
                    CResultVar &result, CResultVarArray &args, CParamBlock &block, bool *put);
  HRESULT GetIDsOfNames(CDispatchTarget &target, std::vector<std::wstring> &names, bool put, CParamBlock &block);
  void ReportInvokeError(HRESULT hr, bool put, EXCEPINFO &info, UINT arg_error, CResultVarArray &args);
  void ReportParameterError(int n, CResultVar &cell);
  void GetConstant(const CConstantTree &constants, CMemberPathParser &parser, CResultVar &result);
  void WriteBackByRef(CResultVarArray &args, CParamBlock &block, bool put);

  BDS *bds_;
  CResultVar head_;  // the working cell of the head: a handle the call shares or owns
  HeadHome home_;
};

// Copies the head variable into head_ and brings it to a handle. With ole_star set, the named
// variable holds a pointer text, and the variable it points to is looked up in that variable's own
// segment. An array's subscript is read from the line here, before the members are taken.
bool CMemberCall::ResolveHead(CMemberPathParser &parser) {
  BDS *bds = bds_;
  char name[kHeadNameMax + 2];
  if (!parser.HeadName(name, sizeof name)) return false;
  bool deref = bds->parse.ole_star != 0;
  // Reads the variable table of the current segment, which is why the pointer branch calls it
  // inside RunInSegment.
  auto copy_variable = [&](int index) {
    ValueCell &cell = bds->vars.var_table[index].cell;
    if (HoldsSafeArray(cell) && *SkipBlanks(bds->lex.prog) == '[') {
      // An element of a VARIANT array: the element read becomes the head.
      get_token(bds);
      if (bds->error.err) return false;
      head_.Clear();
      return SafeArrayElementGet(bds, &cell, &head_.cell) != 0;
    }
    if (cell.flags & VAL_ARRAY) {
      get_token(bds);
      if (bds->error.err) return false;
      if (!IsOp(bds, KW_LBRACKET)) return bds->error.err = kMsgArrayVariableMustIncludeDimensions, false;
      ValueCell *element = ParseArraySubscript(bds, cell.text);
      if (!element) return false;
      head_.Clear();
      if (!CopyValueCell(bds, element, &head_.cell.v, 0, CELL_RAW | COPY_TO_EXPR | COPY_DUP_STRINGS)) return false;
      return true;
    }
    head_.Clear();
    return CopyValueCell(bds, &cell, &head_.cell.v, uint32_t(index), CELL_VAR | COPY_TO_EXPR | COPY_DUP_STRINGS) != 0;
  };
  if (deref) {
    int holder = lookup_var(bds, name);
    ValueCell *cell = holder == kNoVar ? nullptr : &bds->vars.var_table[holder].cell;
    VarPointer ptr;
    char text[kVarPtrSize + 1] = "";
    if (cell && !(cell->flags & VAL_VARIANT) && CellToString(bds, cell) && (cell->flags & VAL_STRING)) {
      lstrcpynA(text, reinterpret_cast<const char *>(bds->heap.heap_base + cell->text), sizeof text);
      if (!ParseVarPointer(bds, text, &ptr)) return bds->error.err = kMsgNotVariablePointer, false;
      bool ok = RunInSegment(bds, ptr.segment, [&] {
        int index = lookup_var(bds, ptr.name);
        if (index == kNoVar) return bds->error.err = kMsgNotVariablePointer, 0;
        if (!copy_variable(index)) return 0;
        // The copy was made while the pointer's segment was current; noting that segment keeps the
        // home right after the switch back. An element is known by its cell and needs none.
        if (head_.cell.var_index != VAR_INDEX_ELEMENT) head_.cell.var_segment = int16_t(ptr.segment);
        return 1;
      });
      if (!ok) return false;
      // The star has been served; if it stayed set, the test below would report a bad pointer.
      deref = false;
    } else {
      bds->error.err = 0;
    }
  }
  if (deref || head_.cell.v.flags == 0) {
    if (deref) return bds->parse.ole_star = 0, bds->error.err = kMsgNotVariablePointer, false;
    int index = find_var(bds, name, 0);
    if (index == kNoVar) {
      bds->error.err = kMsgOleObjectObjectDoesNotExist;
      return false;
    }
    if (!copy_variable(index)) return false;
  }
  // The star belongs to this head alone. Expressions among the arguments resolve heads of their
  // own and must not see it.
  bds->parse.ole_star = 0;
  ValueCell &c = head_.cell.v;
  if (IsHandleCell(c)) {
    CComObjectAg *record = head_.Handle();
    // A handle may hold constants and no object; Evaluate then answers from GetConstant.
    if (!record || (!record->Dispatch() && !record->HasConstants()))
      return KeepFirstError(bds, kMsgOleObjectNULLObjectHandle), false;
  } else if (!(c.flags & VAL_VARIANT)) {
    return bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod, false;
  } else if ((V_VT(&c.variant) & VT_ARRAY)) {
    // A VARIANT array itself has no members.
    return bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod, false;
  } else if (!head_.WrapDispatch()) {
    return KeepFirstError(bds, kMsgOleObjectNULLObjectHandle), false;
  }
  home_.index = head_.cell.var_index;
  home_.element = head_.cell.source_cell;
  home_.segment = head_.cell.var_segment;
  return true;
}

void CMemberCall::Evaluate(const char *path, CResultVar &result) {
  CMemberPathParser parser(bds_, path);
  if (!ResolveHead(parser)) return;
  CComObjectAg *object = head_.Handle();
  if (!object->Dispatch()) {
    if (!object->HasConstants()) {
      KeepFirstError(bds_, kMsgOleObjectNULLObjectHandle);
      return;
    }
    return GetConstant(*object->constants, parser, result);
  }
  std::wstring member;
  bool last = false;
  if (!parser.NextMember(&member, &last)) {
    KeepFirstError(bds_, kMsgExpressionContinuesPastExpectedEnd);
    return;
  }
  // An event handler that runs during the call may drop the variable's
  // handle: the call then goes on with a copy of its own.
  std::unique_ptr<CComObjectAg> own;
  // A head that already is its own copy needs no second one. When the copy is made, target.object
  // is no longer head_.Handle(), and ParseArgs skips its test for a replaced head variable.
  if (object->sink && !head_.IsOwnCopy()) {
    own.reset(new (std::nothrow) CComObjectAg(*object));
    if (!own || !own->holder) {
      KeepFirstError(bds_, kMsgCOMUnableAllocateLockMemory);
      return;
    }
    object = own.get();
  }
  InvokeMember(object, member, last, parser, result);
}

// A constant takes no arguments and has no members: empty parentheses are accepted, while
// something inside them or a member after them is an error.
void CMemberCall::GetConstant(const CConstantTree &constants, CMemberPathParser &parser, CResultVar &result) {
  BDS *bds = bds_;
  std::wstring member;
  bool last = false;
  if (!parser.NextMember(&member, &last)) {
    KeepFirstError(bds, kMsgExpressionContinuesPastExpectedEnd);
    return;
  }
  if (!last) {
    KeepFirstError(bds, kMsgExpressionContinuesPastExpectedEnd);
    return;
  }
  if (parser.OpenArguments()) {
    get_token(bds);
    if (bds->error.err) return;
    if (!IsOp(bds, KW_RPAREN)) {
      KeepFirstError(bds, kMsgWrongNumberArgumentsFunction);
      return;
    }
  }
  std::wstring further;
  bool further_last = false;
  // Looks past the constant for more of the path. The err test also catches a dangling dot, for
  // which NextMember returns false with err set.
  if (parser.NextMember(&further, &further_last) || bds->error.err) {
    KeepFirstError(bds, kMsgExpressionContinuesPastExpectedEnd);
    return;
  }
  const CConstant &c = constants.Lookup(ConstantName(member.c_str(), bds->settings.code_page).c_str());
  // An empty value is how the lookup reports a name it does not have.
  if (V_VT(&c.value) == VT_EMPTY) {
    KeepFirstError(bds, kMsgOleMemberNotFound);
    return;
  }
  if (result.FromVariant(c.value)) result.SetNoHome();
}

// Handles one member and calls itself for the next: x.Items(1).Name invokes Items with 1, then
// Name on the object that came back. The rest of the line is read after the invocation, and the
// last member of the path fills result.
void CMemberCall::InvokeMember(CComObjectAg *object, const std::wstring &member, bool last,
                               CMemberPathParser &parser, CResultVar &result) {
  BDS *bds = bds_;
  CParamBlock block;
  // The block holds plain copies of these cells' VARIANTs, so the cells have to stay alive until
  // the write-back is done.
  CResultVarArray args(bds, kListStep);
  CDispatchTarget target(object, IsClrDispatch(object->Dispatch()));
  bool put = false;
  HRESULT hr = ParseArgs(target, member, last, parser, result, args, block, &put);
  // A message the parser has already set is kept; the mapped HRESULT fills in when there is none.
  if (FAILED(hr) && !bds->error.err) bds->error.err = MapComError(bds, hr, "BuildParams");
  if (bds->error.err) return;

  // The syntax does not tell a method from a property read, so both flags go out together and the
  // object decides. For an assignment, the type of the value at index 0 picks the kind of put.
  WORD flags = block.IsPropertyPut() ? block.PutKind(V_VT(&block.arguments[0]))
                                     : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  VARIANT answer;
  VariantInit(&answer);
  EXCEPINFO info;
  memset(&info, 0, sizeof info);
  UINT arg_error = 0;
  DISPPARAMS params = block.Params();
  hr = target.holder->dispatch->Invoke(block.member_dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &answer,
                                       &info, &arg_error);
  if (FAILED(hr)) {
    ReportInvokeError(hr, put, info, arg_error, args);
    VariantClear(&answer);
    return;
  }
  if (!target.is_clr) WriteBackByRef(args, block, put);
  std::wstring next;
  bool next_last = false;
  // An assignment ends its statement, so no further member is looked for after one.
  bool further = !bds->error.err && !put && parser.NextMember(&next, &next_last);
  if (bds->error.err) {
    VariantClear(&answer);
    return;
  }
  if (further) {
    bool added = false;
    IDispatch *dispatch = GetDispatchFromVariant(bds, &answer, &added);
    if (!dispatch) {
      KeepFirstError(bds, kMsgOleExecuteNotValidOLEObjectPeriod);
      VariantClear(&answer);
      return;
    }
    // A temporary handle over the hop's object, which caches nothing.
    COleObjectRequest request;
    request.InitByDispatch(dispatch, false);
    if (added) dispatch->Release();
    CResultVar temporary(bds);
    temporary.MakeObject(request);
    // Cleared after the temporary handle has been built, because the answer may hold the last
    // reference to the object the next call needs.
    VariantClear(&answer);
    if (!bds->error.err) InvokeMember(temporary.Handle(), next, next_last, parser, result);
    return;
  }
  if (!put) {
    result.FromVariant(answer);
    VariantClear(&answer);
    if (!bds->error.err) result.SetNoHome();
    return;
  }
  VariantClear(&answer);
  // The assigned value is read again from its variable, so that a change the
  // call made through a reference shows.
  if (result.HasHome()) result.ReloadFromVariable();
}

// Reads the arguments and the assigned value, resolves the names, converts the cells to the
// declared types and places them in reverse order. Names have to be resolved before the
// conversion, since that is what fills the parameter types. On failure either err is set or the
// caller maps the returned HRESULT.
HRESULT CMemberCall::ParseArgs(CDispatchTarget &target, const std::wstring &member, bool last,
                               CMemberPathParser &parser, CResultVar &result, CResultVarArray &args,
                               CParamBlock &block, bool *put) {
  BDS *bds = bds_;
  std::vector<std::wstring> names;
  std::vector<ArgumentType> types;
  try {
    names.reserve(kListStep);
    names.push_back(member);
    types.resize(kListStep);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  parser.count = 0;
  // NextArgument changes this to 3 at the first double colon and does not change it back, so the
  // arguments after it need names too.
  parser.mode = 2;
  int n = 0;
  // A parenthesis in the line stands after the last name of the dotted text, so the members before
  // it take no arguments.
  if (last && parser.OpenArguments()) {
    for (;;) {
      if (n >= args.Count() && !args.Grow(kListStep)) return E_OUTOFMEMORY;
      // Room is made before references into the lists are taken, because growing a vector moves
      // its elements.
      if (n >= int(types.size())) {
        try {
          types.resize(types.size() + kListStep);
        } catch (...) {
          return E_OUTOFMEMORY;
        }
      }
      if (!parser.NextArgument(args[n], &types[size_t(n)], &names, target.is_clr)) break;
      ++n;
    }
  }
  args.SetUsed(n);
  // The argument loop stops in the same way at an error and at the closing parenthesis; err tells
  // the two apart.
  if (bds->error.err) return E_FAIL;
  *put = last && parser.ParseAssignment(result);
  if (bds->error.err) return E_FAIL;
  if (target.object == head_.Handle() && !head_.IsOwnCopy() && !head_.HomeHoldsSameVariant()) {
    // An argument's expression replaced the head variable, and its handle
    // with it: the object is gone from under the call.
    head_.cell.v.flags = 0;
    bds->error.err = kMsgOleObjectNULLObjectHandle;
    return E_FAIL;
  }
  HRESULT hr = GetIDsOfNames(target, names, *put, block);
  if (FAILED(hr)) return hr;
  uint32_t total = uint32_t(n) + (*put ? 1 : 0);
  if (!block.SetArgumentCount(total)) return bds->error.err = kMsgCOMUnableAllocateLockMemory, E_OUTOFMEMORY;
  for (int i = 0; i < n; ++i) {
    CResultVar &cell = args[i];
    const ArgumentType &written = types[size_t(i)];
    // A type written in the line takes precedence over the declared one.
    VARTYPE type = written.vt ? written.vt : block.TypeOfArgument(uint32_t(i), uint32_t(n));
    uint16_t flags = block.FlagsOfArgument(uint32_t(i), uint32_t(n));
    // A buffer travels as its declared type whatever the direction: its
    // handle must survive an [out] argument.
    bool buffer = (cell.cell.v.flags & (VAL_INT | VAL_BINBUF)) == (VAL_INT | VAL_BINBUF);
    // Flags of 0 tell nothing about the direction and count as input. An argument that has flags
    // but lacks the in flag goes through ResetToType, so its present value is not converted for
    // the call.
    bool ok = (flags & PARAMFLAG_FIN) || !flags || buffer ? cell.ToVariant(type) : cell.ResetToType(type);
    if (!ok) {
      if (!bds->error.err) bds->error.err = kMsgOleTypeMismatch;
      return E_FAIL;
    }
    if (!written.clr_name.empty()) {
      if (!target.is_clr) return bds->error.err = kMsgObjectTypeUnsupportedVariantType, E_FAIL;
      HRESULT typed = TypeTheArgument(cell, written.clr_name);
      if (FAILED(typed)) return typed;
    }
    // Placed by the size of the whole array: a put value takes index 0.
    uint32_t index = total - 1 - uint32_t(i);
    if (index >= total) return bds->error.err = kMsgZYLInternalError, E_FAIL;
    // A plain copy: the cell goes on owning the contents, and WriteBackByRef later compares the
    // two to find what the callee changed.
    block.arguments[index] = cell.cell.v.variant;
  }
  if (*put) {
    VARTYPE first = block.FirstPutValueType(), second = block.info.put_value_type;
    VARTYPE preferred = first, other = second;
    // A by-value type is tried before a by-reference one. With VT_BYREF | VT_BSTR first and VT_I4
    // second, VT_I4 becomes the preferred type and the other is kept for the second try.
    if ((first & VT_BYREF) && second && !(second & VT_BYREF)) preferred = second, other = first;
    bool ok;
    if (!block.info.Count()) {
      ok = result.ToVariant(0);
    } else if (other && VARTYPE(other & ~VT_BYREF) != VARTYPE(preferred & ~VT_BYREF)) {
      // Kept for a second try with the other put function's type.
      CResultVar before(bds);
      before.cell = result.cell;
      ValueCell &b = before.cell.v;
      // The assignment above copied the pointers along with the home. They are dropped before the
      // real copy is made, so the two cells do not own the same contents.
      memset(&b, 0, sizeof b);
      CopyValueCell(bds, &result.cell.v, &b, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT | COPY_ADD_ARRAY_REF);
      before.owns_variant = (b.flags & VAL_VARIANT) != 0;
      ok = result.ToVariant(preferred);
      if (!ok) {
        // The first failure is not reported: the saved value goes back into result and the second
        // type decides.
        bds->error.err = 0;
        result.ClearKeepHome();
        result.cell.v = b;
        result.owns_variant = before.owns_variant;
        // The saved value has moved back to result; without flags the spare cell has nothing to
        // free at the end of its scope.
        b.flags = 0;
        ok = result.ToVariant(other);
      }
    } else {
      ok = result.ToVariant(preferred);
    }
    if (!ok) {
      if (!bds->error.err) bds->error.err = kMsgOleTypeMismatch;
      return E_FAIL;
    }
    block.arguments[0] = result.cell.v.variant;
  }
  return S_OK;
}

// Resolves the member and the argument names in one request, from the object first and then from
// its type information; a lone member name is also tried through IDispatchEx. If these fail, the
// object's own first HRESULT is returned. The parameter information then comes from the cache, or
// is bound and stored there.
HRESULT CMemberCall::GetIDsOfNames(CDispatchTarget &target, std::vector<std::wstring> &names, bool put,
                                   CParamBlock &block) {
  UINT count = UINT(names.size());
  std::vector<LPOLESTR> pointers(count);
  std::vector<DISPID> ids(count, kDispidNone);
  for (UINT i = 0; i < count; ++i) pointers[i] = &names[i][0];
  IDispatch *dispatch = target.holder->dispatch;
  HRESULT first = dispatch->GetIDsOfNames(IID_NULL, pointers.data(), count, LOCALE_USER_DEFAULT, ids.data());
  HRESULT hr = first;
  if (FAILED(hr) && target.type_info) hr = target.type_info->GetIDsOfNames(pointers.data(), count, ids.data());
  if (FAILED(hr) && count == 1) {
    IDispatchEx *ex = nullptr;
    if (SUCCEEDED(dispatch->QueryInterface(kIidDispatchEx, reinterpret_cast<void **>(&ex))) && ex) {
      BSTR name = SysAllocString(pointers[0]);
      // With fdexNameEnsure an object that can grow members adds the name if it lacks it, so this
      // lookup can create a member.
      hr = name ? ex->GetDispID(name, fdexNameEnsure | fdexNameCaseInsensitive, &ids[0]) : E_OUTOFMEMORY;
      SysFreeString(name);
      ex->Release();
    }
  }
  if (FAILED(hr)) return first;
  CDispatchHolder *holder = target.holder;
  // Put and other calls are looked up apart, because one id can have different parameters for
  // each.
  const CParamTypes *cached = holder->cache_on ? holder->cache.Find(ids[0], put) : nullptr;
  if (cached) block.info = *cached;
  block.member_dispid = ids[0];
  if (put) {
    // IDispatch expects the value of a property put as a named argument with this DISPID.
    DISPID putid = DISPID_PROPERTYPUT;
    if (!block.SetNamed(&putid, 1)) return E_OUTOFMEMORY;
  } else if (count > 1) {
    std::vector<DISPID> named(count - 1);
    // Reversed to match the argument order: for (x :: a=1, b=2) the array holds b, a, x and the
    // ids go out as b, a. Entry 0 of ids, the member, is left out.
    for (UINT k = 0; k + 1 < count; ++k) named[k] = ids[count - 1 - k];
    if (!block.SetNamed(named.data(), count - 1)) return E_OUTOFMEMORY;
  }
  if (cached || !target.type_info) return S_OK;
  MEMBERID id = ids[0];
  LPOLESTR member = pointers[0];
  // Type information may number the member differently from the object, so it is asked for its own
  // id; the object's id stands in when the name is unknown to it.
  HRESULT got = target.type_info->GetIDsOfNames(&member, 1, &id);
  block.info.member_id = SUCCEEDED(got) ? id : ids[0];
  hr = put ? BindPutParameters(target.type_info, pointers[0], &block.info)
           : BindMethodParameters(target.type_info, pointers[0], &block.info);
  // A name that the type information lacks is no failure: the call goes on without declared types,
  // and that outcome is cached as well.
  if (hr == DISP_E_UNKNOWNNAME) hr = S_OK;
  if (FAILED(hr)) return hr;
  if (holder->cache_on) return holder->cache.Store(ids[0], put, block.info);
  return S_OK;
}

void CMemberCall::ReportParameterError(int n, CResultVar &cell) {
  BDS *bds = bds_;
  char what[64];
  snprintf(what, sizeof what, "parameter %d", n);
  std::string name = what;
  const ExprCell &c = cell.cell;
  // The index is valid for the table of the segment it was taken in, with -1 counting as the
  // current one. An argument from another segment, an array element or a plain value is reported
  // as "parameter n".
  if (c.var_index != VAR_INDEX_NONE && c.var_index != VAR_INDEX_ELEMENT &&
      (c.var_segment == -1 || c.var_segment == int16_t(bds->vars.cur_segment)) && c.var_index < bds->vars.var_count) {
    const VarEntry &entry = bds->vars.var_table[c.var_index];
    if (entry.cell.flags && entry.name[0]) {
      char key[sizeof entry.name + 1];
      memcpy(key, entry.name, sizeof entry.name - 1);
      key[sizeof entry.name - 1] = 0;
      name = key;
    }
  }
  std::string text = std::string("Method Parameter:\n\n    ") + name;
  StoreErrorInfo(bds, text.c_str());
}

// Takes the best account available: the exception record, then the thread's error object, then the
// name of the argument the callee objected to. The strings of info are freed here unless
// ReportComException was given them.
void CMemberCall::ReportInvokeError(HRESULT hr, bool put, EXCEPINFO &info, UINT arg_error, CResultVarArray &args) {
  BDS *bds = bds_;
  IErrorInfo *error_info = nullptr;
  // Fetched first, because GetErrorInfo takes the error object away from the thread and later COM
  // calls could replace it.
  if (GetErrorInfo(0, &error_info) != S_OK) error_info = nullptr;
  if (hr == DISP_E_EXCEPTION) {
    // A callee may put off filling in its texts until this function is called.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    ReportComException(bds, "COM Exception", info.bstrSource, info.bstrDescription);
    // These strings were given to ReportComException; null keeps the frees below from touching
    // them.
    info.bstrSource = info.bstrDescription = nullptr;
  } else if (error_info) {
    BSTR source = nullptr, description = nullptr;
    error_info->GetSource(&source);
    error_info->GetDescription(&description);
    ReportComException(bds, "COM/CLR Exception", source, description);
  } else if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && !put) {
    // arg_error counts in the reversed array: with 3 arguments, index 0 is parameter 3 and index 2
    // is parameter 1. The range test covers an index that fits no argument.
    int n = args.Used() - int(arg_error);
    if (n > 0 && n <= args.Used()) ReportParameterError(n, args[n - 1]);
  }
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // An event handler that failed during the call reported its error already,
  // and that ends the run: the call's own failure is not a second report.
  if (!IsRunCode(bds->error.err)) bds->error.err = MapComError(bds, hr, "InvokeMember");
  if (error_info) error_info->Release();
}

void CMemberCall::WriteBackByRef(CResultVarArray &args, CParamBlock &block, bool put) {
  BDS *bds = bds_;
  // The assigned value is counted so that total - 1 - i finds the slot ParseArgs used.
  uint32_t n = uint32_t(args.Used()), total = n + (put ? 1 : 0);
  for (uint32_t i = 0; i < n && !bds->error.err; ++i) {
    CResultVar &cell = args[int(i)];
    if (IsBufferInTransit(cell.cell.v)) {
      // The buffer's declared direction decides what comes back.
      VARIANT &slot = block.arguments[total - 1 - i];
      if (!(V_VT(&cell.cell.v.variant) & VT_BYREF)) cell.cell.v.variant = slot;
      cell.StoreToBinary();
      continue;
    }
    uint16_t flags = block.FlagsOfArgument(i, n);
    // Unknown direction, flags of 0, is treated as possible output here, just as ParseArgs treats
    // it as input.
    if (flags && !(flags & PARAMFLAG_FOUT)) continue;
    // Passed over are values that came from no variable, the variable the head came from, whose
    // handle must not be replaced during its own call, and cells that do not hold a VARIANT.
    if (!cell.HasHome() || home_.Is(cell.cell) || !(cell.cell.v.flags & VAL_VARIANT)) continue;
    VARIANT &slot = block.arguments[total - 1 - i];
    // Through a by-reference VARIANT the callee wrote to storage that the cell shares, so there is
    // nothing to fetch. For a by-value one, a difference from the cell shows that the slot itself
    // was changed.
    if (!(V_VT(&cell.cell.v.variant) & VT_BYREF) && memcmp(&slot, &cell.cell.v.variant, sizeof slot)) {
      // The callee changed the argument in place: what it left is the cell's now.
      cell.cell.v.variant = slot;
      cell.owns_variant = true;
    }
    cell.StoreToVariable();
  }
}

}  // namespace

// Returns 1 after a failure too, which shows in err alone. R is written when result holds a value,
// so an expression without an answer leaves it as it was.
int FnOleObject(BDS *bds, const char *path, ExprCell *R) {
  CResultVar result(bds);
  {
    // The inner scope releases the call's head before result is handed to R.
    CMemberCall call(bds);
    call.Evaluate(path, result);
  }
  // ResolveHead can return before it has cleared the star, which would then apply to the next
  // expression.
  bds->parse.ole_star = 0;
  if (result.cell.v.flags) DetachResult(result, R);
  return 1;
}
