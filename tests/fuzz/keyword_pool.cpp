// The fuzzer's keyword pool, read from the same list the keyword table is
// built from, filtered by the families that are safe to call blindly.
#include "tests/fuzz/keyword_pool.h"
#include "engine/lex/keyword_ids.h"
#include <cstring>

namespace {

struct Row {
  const char *name;
  int kind;
  int required;
  int optional;
};

const Row kRows[] = {
#define FUZZ_ROW(ident, name, kind, argcode, required, optional_or_value) {name, kind, int(required), int(optional_or_value)},
    ZYL_KEYWORDS(FUZZ_ROW)
#undef FUZZ_ROW
};

// Families whose calls stay inside the process: values, text, items,
// arrays, binary buffers in memory, arithmetic, time arithmetic, pointers.
const char *const kSafePrefixes[] = {
    "?", "abs", "acos", "arr", "asin", "atan", "average", "binary", "break", "call", "ceiling", "char2num",
    "chr", "cos", "datacast", "decimals", "drop", "errormode", "exec", "exit", "exp", "fabs", "floor", "getexacttime",
    "gettickcount", "goto", "int", "is", "item", "lasterror", "log", "max", "min", "num2char", "parsedata", "ptr",
    "random", "sin", "sqrt", "str", "tan", "time", "vartype", "yield",
};
// Members of those families that do reach outside (files, the clipboard,
// waits, the whole process's state) or show boxes.
const char *const kUnsafeNames[] = {
    "arrayfileget", "arrayfilegetcsv", "arrayfileput", "arrayfileputcsv", "binaryclipget", "binaryclipput",
    "binaryread", "binaryreadex", "binarywrite", "binarywriteex", "iskeydown", "intcontrol", "itemselect", "logdisk",
    "timedelay", "timewait",
};

bool Safe(const Row &r) {
  if (r.kind != KIND_FUNCTION && r.kind != KIND_COMMAND) return true;
  for (const char *bad : kUnsafeNames)
    if (!strcmp(r.name, bad)) return false;
  for (const char *prefix : kSafePrefixes)
    if (!strncmp(r.name, prefix, strlen(prefix))) return true;
  return false;
}

std::vector<FuzzKeyword> Select(bool (*want)(int kind)) {
  std::vector<FuzzKeyword> out;
  for (const Row &r : kRows)
    if (Safe(r) && want(r.kind)) out.push_back({r.name, r.kind, r.required, r.optional});
  return out;
}

}  // namespace

const std::vector<FuzzKeyword> &FuzzKeywords() {
  static const std::vector<FuzzKeyword> all = Select([](int) { return true; });
  return all;
}

const std::vector<FuzzKeyword> &FuzzCallables() {
  static const std::vector<FuzzKeyword> v =
      Select([](int kind) { return kind == KIND_FUNCTION || kind == KIND_COMMAND || kind == KIND_SPECIAL; });
  return v;
}

const std::vector<FuzzKeyword> &FuzzConstants() {
  static const std::vector<FuzzKeyword> v = Select([](int kind) { return kind == KIND_CONSTANT; });
  return v;
}

const std::vector<FuzzKeyword> &FuzzOperators() {
  static const std::vector<FuzzKeyword> v = Select([](int kind) {
    return kind == KIND_OPERATOR || kind == KIND_UNARY || kind == KIND_COMPARISON;
  });
  return v;
}
