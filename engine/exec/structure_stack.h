// The structure stack: the frames of open blocks, loops, Switch, GoSub,
// handlers, Call and user-defined function calls, at most 100 deep.
#pragma once
#include "engine/core/bds.h"

constexpr int kMaxOpenFrames = kMaxStructFrames - 1;  // 100

// A GoSub frame's id tells the Return what `if_state` to give back.
constexpr int16_t kFrameGosubFalse = kFrameGosub;      // if_state was 0
constexpr int16_t kFrameGosubTrue = kFrameGosub + 1;   // if_state was 1
constexpr int16_t kFrameGosubNone = kFrameGosub + 3;   // if_state was -1

inline bool IsGosubFrame(int16_t id) {
  return id == kFrameGosubFalse || id == kFrameGosubTrue || id == kFrameGosubNone;
}
// The GoSub frame id for the current `if_state`.
int16_t GosubFrameId(const BDS *bds);

// The top frame, or null when the stack is empty.
inline StructFrame *TopFrame(BDS *bds) {
  return bds->stack.struct_depth > 0 ? &bds->stack.struct_stack[bds->stack.struct_depth - 1] : nullptr;
}
// Statements are passed over while the top frame is not running.
inline bool IsSkipping(const BDS *bds) {
  return bds->stack.struct_depth > 0 && bds->stack.struct_stack[bds->stack.struct_depth - 1].state != SF_RUN;
}

// A frame of kind id opened by the current line (`cur_line_offset`,
// `cur_line_buffer`, the running function), remembering `in_loop`.
StructFrame NewFrame(const BDS *bds, int16_t id, uint32_t resume, uint8_t state);
// Pushes a frame: 1, or 0 with err 3353 when 100 frames are open already.
int PushFrame(BDS *bds, const StructFrame &frame);
// Pops the top frame, leaving its slot empty.
void PopFrame(BDS *bds);
// Drops the frames from slot `depth` up: the stack is `depth` deep after.
void CutFramesTo(BDS *bds, int depth);
// Empties slots from..to-1 above the top, as popping their frames did.
void ClearSlotsAboveTop(BDS *bds, int from, int to);
// Whether a slot above the top is as popping its frame left it.
bool IsClearedSlot(const StructFrame &frame);
// Empties the whole stack, every slot (the start of a run).
void ClearStructureStack(BDS *bds);

// 1 when a ForEach frame lies above the innermost function-call frame (a
// GoTo would leave its collection walk behind).
int IsInForEachLoop(BDS *bds);

// The memory handle a frame keeps of its line's buffer.
inline uint32_t FrameBuffer(HGLOBAL buffer) { return uint32_t(reinterpret_cast<uintptr_t>(buffer)); }
