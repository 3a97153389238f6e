// File lists and wildcard masks: the walker that every file built-in taking
// a list uses (items split at TAB, "|" and the instance's file delimiter,
// wildcard items expanded against the directory, each file handed as a full
// name to a per-file callback), and the mask tests it and the listings share.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

constexpr int kListItemChars = 279;     // the longest item; one of 280 is error 3054
constexpr int kWalkNoWildcards = 0x8000;  // walk flag: an item with "*" or "?" is error 3322

// The per-file callback: the full name of one file (at most 279 characters),
// the extra text and the result cell given to the walk, the walk's keyword id
// and flags. Nonzero goes on, 0 stops the walk; a callback that fails stores
// its message number in err (and, where its built-in says so, sets the
// cell's integer to 0) before answering 0.
typedef int (*FileListCallback)(BDS *bds, const char *name, const char *extra, ExprCell *cell, int keyword,
                                int flags);
typedef int (*FileListCallbackW)(BDS *bds, const wchar_t *name, const wchar_t *extra, ExprCell *cell,
                                 int keyword, int flags);

// Walks every item of the list: 1 when each was walked to its end; 0 when the
// list holds no item (no error), an item is too long (3054), or an item's
// expansion stopped. noMatchOk: a plain name that does not exist, or a mask
// that matches nothing, is passed over without an error (else a mask that
// matches nothing is 1002). Items done before a failure stay done.
int ForEachFileInList(BDS *bds, const char *list, const char *extra, ExprCell *cell, int keyword, int flags,
                      FileListCallback callback, int noMatchOk);
int ForEachFileInListW(BDS *bds, const wchar_t *list, const wchar_t *extra, ExprCell *cell, int keyword,
                       int flags, FileListCallbackW callback, int noMatchOk);

// 1 when the mask's file part takes every name: "*" or "*.*" ("*." does not).
int IsMatchAllMask(BDS *bds, const char *mask);
int IsMatchAllMaskW(BDS *bds, const wchar_t *mask);

// 1 when the file name (no directory) passes the mask (a whole list item),
// by the matcher IntControl 91 chose: the own base-name-and-extension
// matcher, or the system's PathMatchSpec.
int MatchFileMask(BDS *bds, const char *name, const char *mask);
int MatchFileMaskW(BDS *bds, const wchar_t *name, const wchar_t *mask);

// Copies the path into out (280 characters) and, when it has no wildcard,
// makes it a mask for every file: "*.*" after a final "\" or ":", "\*.*"
// after the name of an existing directory.
void AddMatchAllMask(BDS *bds, const char *path, char *out);
void AddMatchAllMaskW(BDS *bds, const wchar_t *path, wchar_t *out);
