// The dispatch conventions and the table walker; see dispatch_common.h.
#include "dispatch/dispatch_common.h"
#include <algorithm>
#include "dispatch/gateway.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/core/value_cell.h"

namespace {


const ArgDefault *DefaultOf(const DispatchRow *row, int n) {
  for (const ArgDefault &d : row->defaults) {
    if (!d.arg) break;
    if (d.arg == n) return &d;
  }
  return nullptr;
}

bool WantsWide(const DispatchCall &c) {
  switch (c.row->form) {
    case DF_NT: return g_platform.nt;
    case DF_FLAG: return c.wide_flag != 0;
    case DF_FLAG_NT: return c.wide_flag && g_platform.nt;
    case DF_ASKLINE: {
      // The answer formats 1 and 2 are wide texts, which only the wide
      // dialog can give.
      int32_t format = c.Int(4);
      return g_platform.nt && (c.wide_flag || format == 1 || format == 2);
    }
    default: return false;
  }
}

// The text arguments whose width follows the call (codes 6 to 8) are given
// the width of the chosen operation: the gateway chose by its own rule,
// which a row's form may overrule.
bool MatchTextWidths(DispatchCall &c) {
  for (int n = 1; n <= c.k && n <= 16; ++n) {
    int code = ArgCodeOf(c.argcode, n);
    if (code < ARG_TEXT_BY_FLAG || code > ARG_TEXT_BY_BOTH) continue;
    ValueCell *cell = &c.F->arg[n].v;
    if (c.wide ? CellToUnicode(c.bds, cell) : CellToString(c.bds, cell)) continue;
    if (!c.bds->error.err)
      c.bds->error.err = c.wide ? kMsgVariableCouldNotConvertedUnicode : kMsgVariableCouldNotConvertedString;
    return false;
  }
  return true;
}

void StoreAnswer(DispatchCall &c, int answer) {
  switch (c.row->result) {
    case DR_INT: SetIntResult(c.R, answer); break;
    case DR_ONE: SetIntResult(c.R, 1); break;
    case DR_BINBUF:
      SetIntResult(c.R, answer);
      c.R->v.flags |= VAL_BINBUF;
      break;
    default: break;
  }
}

}  // namespace

int32_t DispatchCall::Int(int n) const {
  if (n <= k) return F->arg[n].v.integer;
  const ArgDefault *d = DefaultOf(row, n);
  return d ? d->number : 0;
}

const char *DispatchCall::Text(int n) const {
  if (n > k) {
    const ArgDefault *d = DefaultOf(row, n);
    return d ? d->text : nullptr;
  }
  const ValueCell &cell = F->arg[n].v;
  return (cell.flags & VAL_STRING) && cell.text ? reinterpret_cast<const char *>(bds->heap.heap_base + cell.text)
                                                : nullptr;
}

const wchar_t *DispatchCall::Wide(int n) const {
  if (n > k) {
    const ArgDefault *d = DefaultOf(row, n);
    return d ? d->wide : nullptr;
  }
  const ValueCell &cell = F->arg[n].v;
  return (cell.flags & VAL_UNICODE) && cell.wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + cell.wide)
                                                 : nullptr;
}

int DispatchRangeOf(int id) {
  // The pointer functions stand among the "?" names but are served with
  // the variable functions of the second and third ranges.
  if (id == KW_Q_GETVIAPOINTER) return 2;
  if (id == KW_Q_SETVIAPOINTER) return 3;
  if (id <= KW_CHRUNICODETOSTRING) return 1;
  if (id <= KW_IGNOREINPUT) return 2;
  if (id <= KW_STRBYTECOUNT) return 3;
  return 4;
}

const DispatchRange &DispatchRangeFor(int id) {
  static const DispatchRange *const ranges[] = {&kDispatchRange1, &kDispatchRange2, &kDispatchRange3,
                                                &kDispatchRange4};
  return *ranges[DispatchRangeOf(id) - 1];
}

const DispatchRow *FindDispatchRow(const DispatchRange &range, int id) {
  const DispatchRow *end = range.rows + range.count;
  const DispatchRow *row =
      std::lower_bound(range.rows, end, id, [](const DispatchRow &r, int wanted) { return r.id < wanted; });
  return row != end && row->id == id ? row : nullptr;
}

void DispatchByTable(const DispatchRange &range, DispatchCall &c) {
  c.row = FindDispatchRow(range, c.id);
  if (!c.row) {
    c.bds->error.err = kMsgInternalError3046FunctionNotDefined;
    return;
  }
  c.wide = WantsWide(c);
  if (c.row->form != DF_ONE && !MatchTextWidths(c)) return;
  Operation op = c.wide && c.row->op_wide.run ? c.row->op_wide.run : c.row->op.run;
  StoreAnswer(c, op(c));
}
