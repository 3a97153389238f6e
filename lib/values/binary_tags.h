// Tag functions: walking the stretches of a binary buffer that begin with a
// start tag and end with an end tag (matched without case), extracting or
// replacing them. The walk's state is a text the script carries from call
// to call; every function checks it, and the match it names, against the
// buffer before touching a byte.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// BinaryTagInit: the state of a new walk over the buffer.
int FnBinaryTagInit(BDS *bds, ExprCell *result, int32_t handle, const char *start_tag, const char *end_tag);
// BinaryTagFind: the state of the next match, or an empty text when there is none.
int FnBinaryTagFind(BDS *bds, ExprCell *result, const char *state);
// BinaryTagExtr: the text between the tags of the current match (flags bit
// 0: line breaks and TABs become single spaces).
int FnBinaryTagExtr(BDS *bds, ExprCell *result, const char *state, int32_t flags);
// BinaryTagRepl: the current stretch replaced by text (skipped when the
// result would not fit); the new state.
int FnBinaryTagRepl(BDS *bds, ExprCell *result, const char *state, const char *text);
// BinaryTagIndex: mode 0 where the data begins, 1 where the start tag begins.
int32_t FnBinaryTagIndex(BDS *bds, const char *state, int32_t mode);
// BinaryTagLen: mode 0 the data's length, 1 the whole stretch's.
int32_t FnBinaryTagLen(BDS *bds, const char *state, int32_t mode);
