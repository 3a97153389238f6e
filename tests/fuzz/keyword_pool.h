// The names of the built-in keyword table that fuzzed scripts may use: every
// operator, constant, structure word and special form, and the functions and
// commands that touch nothing outside the process (no files, registry,
// windows, processes, boxes or long waits), so that a fuzz run is harmless.
#pragma once
#include <string>
#include <vector>

struct FuzzKeyword {
  std::string name;
  int kind;       // KeywordKind
  int required;   // arguments a function needs (255: reads its own)
  int optional;   // further arguments it may take
};

// The usable keywords, in table order.
const std::vector<FuzzKeyword> &FuzzKeywords();
// Those of one kind (KIND_FUNCTION and KIND_COMMAND together as "callable").
const std::vector<FuzzKeyword> &FuzzCallables();
const std::vector<FuzzKeyword> &FuzzConstants();
const std::vector<FuzzKeyword> &FuzzOperators();
