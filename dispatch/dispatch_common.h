// The conventions of the four built-in dispatchers: the record of one call,
// the table row that says how a keyword reaches its operation (which
// operation in which form, the values of omitted arguments, where the answer
// goes) and the walker that carries a call out by its row.
//
// Each dispatcher holds the rows of one id range, in id order. A row's
// operation is a small adapter that reads the converted arguments out of the
// call and hands them to the library function in its calling form.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

struct DispatchCall;
typedef int (*Operation)(DispatchCall &call);

// A row's operation with the source text of its adapter, from which the
// table test checks the arguments it reads against the keyword's codes.
struct Adapter {
  Operation run = nullptr;
  const char *text = nullptr;  // the adapter's expression; null for a function of the dispatcher's own
  constexpr Adapter() = default;
  constexpr Adapter(Operation operation, const char *source = nullptr) : run(operation), text(source) {}
};

// Where the operation's answer goes.
enum DispatchResult : uint8_t {
  DR_INT,     // the answer becomes the integer result
  DR_CELL,    // the operation fills the result cell itself
  DR_NONE,    // the preset integer 0 stays
  DR_ONE,     // 1 is stored whatever the operation answered
  DR_BINBUF,  // the answer becomes a binary-buffer handle (VAL_INT | VAL_BINBUF)
};

// When the wide operation runs.
enum DispatchForm : uint8_t {
  DF_ONE,      // one operation for every platform
  DF_NT,       // on the NT family
  DF_FLAG,     // when the gateway's wide flag is set
  DF_FLAG_NT,  // when the wide flag is set on the NT family
  DF_ASKLINE,  // on the NT family with the wide flag, or for answer formats 1 and 2
};

// The value an omitted optional argument takes.
struct ArgDefault {
  uint8_t arg;          // its position; 0 ends the list
  int32_t number;       // an integer default
  const char *text;     // a text default; null for an integer default
  const wchar_t *wide;  // the same text in UTF-16
};
#define DEF_INT(n, value) ArgDefault{n, value, nullptr, nullptr}
#define DEF_TEXT(n, text) ArgDefault{n, 0, text, L"" text}

constexpr int kMaxDefaults = 4;

struct DispatchRow {
  int16_t id;                          // the keyword's id (KW_)
  DispatchResult result;
  DispatchForm form;
  Adapter op;                          // the operation, or its ANSI form
  Adapter op_wide = {};                // the wide form; none when there is one form
  ArgDefault defaults[kMaxDefaults] = {};  // by position, for omitted optional arguments
};

// One call as the dispatcher sees it; the adapters read their arguments here.
struct DispatchCall {
  BDS *bds;
  int id;                 // the keyword's own id
  int k;                  // arguments given
  ExprCell *R;            // the result cell (preset to the integer 0)
  ArgFrame *F;            // the arguments, in the forms their codes gave
  int wide_flag;          // the gateway's wide flag
  uint64_t argcode;       // the keyword's argument codes
  const DispatchRow *row;
  bool wide;              // the wide operation was chosen

  // Argument n: its integer, its float, its ANSI or wide text (null when it
  // has none), its cell, or a copy of its cell's words. An omitted argument
  // gives its row default, else 0 or null.
  int32_t Int(int n) const;
  double Flt(int n) const { return F->arg[n].v.real; }
  const char *Text(int n) const;
  const wchar_t *Wide(int n) const;
  ExprCell *Cell(int n) const { return &F->arg[n]; }
  // The cell of argument n, or null when the call gave fewer arguments.
  ExprCell *GivenCell(int n) const { return n <= k ? Cell(n) : nullptr; }
  ValueCell Value(int n) const { return F->arg[n].v; }
};

// Adapters of table rows: OP passes the operation's answer on, DO drops it
// (for operations that fill the result cell, or whose answer is not stored).
#define OP(expr) Adapter([](DispatchCall &c) -> int { (void)c; return int(expr); }, #expr)
#define DO(expr) Adapter([](DispatchCall &c) -> int { (void)c; (void)(expr); return 0; }, #expr)

// The rows of one dispatcher, in id order.
struct DispatchRange {
  const DispatchRow *rows;
  int count;
};
extern const DispatchRange kDispatchRange1;  // "about" .. "chrunicodetostring"
extern const DispatchRange kDispatchRange2;  // "clipappend" .. "ignoreinput", "?getviapointer"
extern const DispatchRange kDispatchRange3;  // "inidelete" .. "strbytecount", "?setviapointer"
extern const DispatchRange kDispatchRange4;  // "strcat" .. "yields"

// The dispatcher (1 to 4) that serves the id of a built-in, and its rows.
int DispatchRangeOf(int id);
const DispatchRange &DispatchRangeFor(int id);
// The row of id in range, or null.
const DispatchRow *FindDispatchRow(const DispatchRange &range, int id);

// Carries the call out by its row in range: 3046 for an id without one.
void DispatchByTable(const DispatchRange &range, DispatchCall &call);

// True when rows are in strictly ascending id order (for static checks).
template <int N>
constexpr bool RowsInIdOrder(const DispatchRow (&rows)[N]) {
  for (int i = 1; i < N; ++i)
    if (rows[i - 1].id >= rows[i].id) return false;
  return true;
}
