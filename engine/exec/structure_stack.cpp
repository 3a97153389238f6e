// The structure stack of open frames.
#include "engine/exec/structure_stack.h"
#include "engine/lex/line_cache.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/keyword_ids.h"

namespace {

// Open frames sit in an array with struct_depth as their count, so the top is at struct_depth - 1.
// A frame is built from the current line's state, pushed, and later popped or cut. Each removal
// resets the slot to one cleared form, whose udf is -1 because 0 is a valid function index.
void ClearSlot(StructFrame *frame) {
  *frame = StructFrame{};
  frame->udf = -1;
}

}  // namespace

int16_t GosubFrameId(const BDS *bds) {
  if (bds->run.if_state == 0) return kFrameGosubFalse;
  if (bds->run.if_state == 1) return kFrameGosubTrue;
  return kFrameGosubNone;
}

StructFrame NewFrame(const BDS *bds, int16_t id, uint32_t resume, uint8_t state) {
  StructFrame frame{};
  frame.id = id;
  frame.resume = resume;
  frame.line_offset = bds->run.cur_line_offset;
  frame.buffer = FrameBuffer(bds->run.cur_line_buffer);
  frame.udf = bds->funcs.udf_current;
  frame.udf_buffer = int16_t(bds->funcs.udf_buffer_active);
  frame.state = state;
  frame.saved_in_loop = uint8_t(bds->run.in_loop);
  return frame;
}

int PushFrame(BDS *bds, const StructFrame &frame) {
  // A push fills slot 99 at most, so one slot of the array stays free above the top.
  if (bds->stack.struct_depth >= kMaxOpenFrames) {
    bds->error.err = kMsgStructErrorNestingStructuresTooComplex;
    return 0;
  }
  bds->stack.struct_stack[bds->stack.struct_depth++] = frame;
  return 1;
}

void PopFrame(BDS *bds) {
  if (bds->stack.struct_depth <= 0) return;
  ClearSlot(&bds->stack.struct_stack[--bds->stack.struct_depth]);
}

void ClearSlotsAboveTop(BDS *bds, int from, int to) {
  for (int i = from; i < to && i < kMaxStructFrames; ++i) ClearSlot(&bds->stack.struct_stack[i]);
}

bool IsClearedSlot(const StructFrame &frame) {
  StructFrame cleared;
  ClearSlot(&cleared);
  return SameFrame(frame, cleared);
}

void CutFramesTo(BDS *bds, int depth) {
  if (depth < 0) depth = 0;
  // Cutting 5 frames to 3 clears slots 3 and 4; a depth at or above the current one changes
  // nothing.
  for (int i = depth; i < bds->stack.struct_depth; ++i) ClearSlot(&bds->stack.struct_stack[i]);
  if (depth < bds->stack.struct_depth) bds->stack.struct_depth = depth;
}

void ClearStructureStack(BDS *bds) {
  // Goes over the whole array, not just up to struct_depth, because slots above the top can still
  // hold frames.
  for (auto &frame : bds->stack.struct_stack) ClearSlot(&frame);
  bds->stack.struct_depth = 0;
}

int IsInForEachLoop(BDS *bds) {
  for (int i = bds->stack.struct_depth - 1; i >= 0; --i) {
    int16_t id = bds->stack.struct_stack[i].id;
    if (id == KW_FOREACH) return 1;
    // A ForEach in the caller does not count: the search ends at the call's frame.
    if (id == kFrameUdf) return 0;
  }
  return 0;
}
