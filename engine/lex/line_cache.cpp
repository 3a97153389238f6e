// The run's cache of prepared lines.
#include "engine/lex/line_cache.h"
#include "engine/lex/keyword_ids.h"
#include "engine/lex/tokenizer.h"
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCachedLines = 1024;  // a power of two: lines by where they stand

constexpr int kSkipStretches = 1024;  // a power of two

// What a look-up compares comes first, in the order it compares it.
struct SkipStretch {
  bool used;
  uint32_t epoch;             // the keyword tables and the text as they stood
  uint32_t text_epoch;
  uint32_t extender_entries;
  const void *extender_table;
  const void *host_table;
  SkipStart start;
  SkipEnd end;
};

constexpr int kLineSpans = 1024;  // a power of two

struct SpanEntry {
  HGLOBAL buffer;
  uint32_t from;
  uint32_t key;
  uint32_t text_length;
  uint32_t epoch;  // the keyword tables (function bodies) and the text as they stood
  uint32_t text_epoch;
  LineSpan span;
  bool used;
};

struct LineCache {
  uint32_t serial;
  HGLOBAL main_buffer;  // the outermost run's
  uint32_t text_epoch;  // lines rewritten in place
  PreparedLine lines[kCachedLines];
  SkipStretch stretches[kSkipStretches];
  SpanEntry spans[kLineSpans];
};

LineCache *Cache(BDS *bds) { return static_cast<LineCache *>(bds->run.line_cache); }


// One multiplication, its top bits taken: the slot is worked out for
// every line that runs, on the way to its entry.
uint32_t Slot(HGLOBAL buffer, uint32_t offset) {
  static_assert(kCachedLines == 1 << 10, "the slot is the top 10 bits");
  return ((uint32_t(reinterpret_cast<uintptr_t>(buffer)) >> 3 << 20 ^ offset) * 2654435761u) >> 22;
}

}  // namespace

int OpenLineCache(BDS *bds, HGLOBAL buffer) {
#ifdef ZYL_NO_LINE_CACHE
  // Built to be compared with plain runs: lines run unprepared, as when no
  // memory was left.
  (void)bds, (void)buffer;
  return 0;
#endif
  if (bds->run.line_cache) return 0;
  // Zeroed: every entry free. Calloc of a block this size takes fresh pages.
  bds->run.line_cache = calloc(1, sizeof(LineCache));
  bds->run.prepared = PreparedLineRef{};
  if (!bds->run.line_cache) return 0;
  Cache(bds)->main_buffer = buffer;
  return 1;
}

void CloseLineCache(BDS *bds) {
  free(bds->run.line_cache);
  bds->run.line_cache = nullptr;
  bds->run.prepared = PreparedLineRef{};
}

PreparedLineRef UsePreparedLine(BDS *bds, HGLOBAL buffer, uint32_t offset, const char *text) {
  auto length = uint32_t(strlen(text));
  return UsePreparedLine(bds, buffer, offset, text, length, CheckLineText(text, length).hash);
}

PreparedLineRef UsePreparedLine(BDS *bds, HGLOBAL buffer, uint32_t offset, const char *text, uint32_t length,
                                uint32_t hash) {
  PreparedLineRef previous = bds->run.prepared;
  LineCache *cache = Cache(bds);
  if (!cache) return previous;
  PreparedLine &line = cache->lines[Slot(buffer, offset)];
  if (!(line.serial && line.buffer == buffer && line.offset == offset && line.hash == hash &&
        line.length == length && TablesAsPrepared(bds, line))) {
    line.buffer = buffer;
    line.offset = offset;
    line.hash = hash;
    line.length = length;
    line.epoch = bds->funcs.keyword_epoch;
    line.extender_entries = bds->ext.nNextExtEntry;
    line.extender_table = bds->ext.extender_keyword_table;
    line.host_table = bds->host.host_keyword_table;
    line.count = 0;
    line.next = 0;
    line.uses = 0;
    line.ops_used = line.exprs_used = 0;
    line.serial = ++cache->serial ? cache->serial : ++cache->serial;
  } else if (line.uses < 0xFFFF) {
    ++line.uses;
  }
  line.next = 0;
  bds->run.prepared = PreparedLineRef{&line, line.serial, text, length};
  return previous;
}

PreparedLineRef UseNoPreparedLine(BDS *bds) {
  PreparedLineRef previous = bds->run.prepared;
  bds->run.prepared = PreparedLineRef{};
  return previous;
}

void RecordPreparedToken(BDS *bds, const char *start, const char *end, uint8_t kind, int16_t id, int var) {
  PreparedLine *line = RunningLine(bds, start);
  if (!line || line->count >= kPreparedTokens || end <= start || end > bds->run.prepared.text + line->length) return;
  PreparedToken &token = line->tokens[line->count++];
  token.start = uint16_t(start - bds->run.prepared.text);
  token.end = uint16_t(end - bds->run.prepared.text);
  token.kind = kind;
  token.id = id;
  token.var = uint16_t(var);
  token.expr = kExprUntried;
  token.tries = 0;
  token.value = kExprUntried;
  line->next = line->count;
}

bool RunningLineIsConstantCase(const BDS *bds) {
  const PreparedLineRef &ref = bds->run.prepared;
  if (!ref.entry) return false;
  const auto *line = static_cast<const PreparedLine *>(ref.entry);
  if (line->serial != ref.serial || line->count != 2) return false;
  const PreparedToken &word = line->tokens[0], &value = line->tokens[1];
  if (word.start != 0 || word.kind != TOK_KEYWORD || word.id != KW_CASE || value.kind != TOK_INTEGER) return false;
  auto blank = [&](uint32_t p) { return ref.text[p] == ' ' || ref.text[p] == '\t'; };
  for (uint32_t p = word.end; p < value.start; ++p)
    if (!blank(p)) return false;
  uint32_t p = value.end;
  while (p < ref.length && blank(p)) ++p;
  return p >= ref.length || ref.text[p] == ';' || ref.text[p] == 0;
}

namespace {

// The kept start's words equal the probe's, and the frames it read are the
// ones on the stack.
bool SameStart(const BDS *bds, const SkipStart &kept, const SkipStart &probe) {
  if (!(kept.from == probe.from && kept.buffer == probe.buffer && kept.length == probe.length &&
        kept.depth == probe.depth && kept.if_state == probe.if_state && kept.in_loop == probe.in_loop &&
        kept.gosub_kind == probe.gosub_kind))
    return false;
  const StructFrame *live = bds->stack.struct_stack + (kept.depth - kept.below);
  for (int i = 0; i < kept.below; ++i)
    if (!SameFrame(kept.frames[i], live[i])) return false;
  return true;
}

// By where the stretch begins and its top frame, which is always read: the
// same lines begun under other frames (a Switch on other values) have
// slots of their own.
SkipStretch &StretchSlot(LineCache *cache, const SkipStart &start, const StructFrame &top) {
  uint32_t frame = uint32_t(uint16_t(top.slot)) * 40503u ^ top.resume * 2246822519u ^ uint32_t(top.state) << 28;
  return cache->stretches[Slot(start.buffer, start.from ^ uint32_t(start.depth) << 24 ^ frame) & (kSkipStretches - 1)];
}

}  // namespace

HGLOBAL MainRunBuffer(BDS *bds) {
  LineCache *cache = Cache(bds);
  return cache ? cache->main_buffer : nullptr;
}

const SkipEnd *FindSkipStretch(BDS *bds, const SkipStart &start, int *below) {
  LineCache *cache = Cache(bds);
  if (!cache || start.depth <= 0) return nullptr;
  const SkipStretch &s = StretchSlot(cache, start, bds->stack.struct_stack[start.depth - 1]);
  if (!s.used || s.text_epoch != cache->text_epoch || s.epoch != bds->funcs.keyword_epoch ||
      s.extender_entries != bds->ext.nNextExtEntry || s.extender_table != bds->ext.extender_keyword_table ||
      s.host_table != bds->host.host_keyword_table || !SameStart(bds, s.start, start))
    return nullptr;
  *below = s.start.below;
  return &s.end;
}

void KeepSkipStretch(BDS *bds, const SkipStart &start, const SkipEnd &end) {
  LineCache *cache = Cache(bds);
  if (!cache) return;
  if (start.below <= 0) return;
  SkipStretch &s = StretchSlot(cache, start, start.frames[start.below - 1]);
  s = SkipStretch{true, bds->funcs.keyword_epoch, cache->text_epoch, bds->ext.nNextExtEntry,
                  bds->ext.extender_keyword_table, bds->host.host_keyword_table, start, end};
}

void ScriptTextRewritten(BDS *bds) {
  if (LineCache *cache = Cache(bds)) ++cache->text_epoch;
}

bool FindLineSpan(BDS *bds, HGLOBAL buffer, uint32_t from, uint32_t key, uint32_t text_length, LineSpan *span) {
  LineCache *cache = Cache(bds);
  if (!cache) return false;
  const SpanEntry &e = cache->spans[Slot(buffer, from) & (kLineSpans - 1)];
  if (!e.used || e.buffer != buffer || e.from != from || e.key != key || e.text_length != text_length ||
      e.epoch != bds->funcs.keyword_epoch || e.text_epoch != cache->text_epoch)
    return false;
  *span = e.span;
  return true;
}

void MarkLineWorks(BDS *bds, HGLOBAL buffer, uint32_t from, uint32_t key, uint32_t text_length, uint8_t state) {
  LineCache *cache = Cache(bds);
  if (!cache) return;
  SpanEntry &e = cache->spans[Slot(buffer, from) & (kLineSpans - 1)];
  if (e.used && e.buffer == buffer && e.from == from && e.key == key && e.text_length == text_length &&
      e.epoch == bds->funcs.keyword_epoch && e.text_epoch == cache->text_epoch)
    e.span.works |= FrameStateBit(state);
}

void KeepLineSpan(BDS *bds, HGLOBAL buffer, uint32_t from, uint32_t key, uint32_t text_length, const LineSpan &span) {
  LineCache *cache = Cache(bds);
  if (!cache) return;
  cache->spans[Slot(buffer, from) & (kLineSpans - 1)] =
      SpanEntry{buffer, from, key, text_length, bds->funcs.keyword_epoch, cache->text_epoch, span, true};
}
