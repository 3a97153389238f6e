// Line execution: runs one statement and routes its error by severity to
// the error box (or the quiet-mode log). Structure keywords, handlers and
// the other statements join here as they are built.
#include "engine/executor.h"
#include "engine/error_box.h"
#include "engine/evaluator.h"
#include "engine/tokenizer.h"
#include "engine/value_cell.h"

namespace {

constexpr int kExitRun = 9000;

int SeverityOf(int err) {
  if (err <= 2000) return SEVERITY_MINOR;
  if (err <= 3000) return SEVERITY_MODERATE;
  return SEVERITY_SEVERE;
}

// An error of the line: control codes end the run without a box; errors go
// to the box, which may let the run go on.
int RouteError(BDS *bds, const char *line) {
  int err = bds->err;
  if (err >= kExitRun) return 0;
  lstrcpynA(bds->scratch.err_line, line, kScratchSlot);
  if (ShowScriptError(bds, nullptr, 0, err, SeverityOf(err))) {
    bds->err = 0;
    return 1;
  }
  return 0;
}

}  // namespace

int ExecuteLine(BDS *bds, ExprCell *result, char *line, int stmt_offset, uint32_t *, uint32_t line_start,
                HGLOBAL buffer, uint32_t, int) {
  bds->cur_line_offset = line_start;
  bds->cur_line_buffer = buffer;
  if (bds->pending_line_err) {
    bds->err = uint16_t(bds->pending_line_err);
    bds->pending_line_err = 0;
    return RouteError(bds, line);
  }
  bds->prog = line + stmt_offset;
  get_token(bds);
  if (!bds->err && bds->token_kind != TOK_END) ProcessSubExpression(bds, result, 1, 0, line);
  if (bds->err) return RouteError(bds, line);
  return 1;
}
