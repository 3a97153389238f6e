// Fuzzed scripts: each one is made from a corpus text or from generated
// statements, then mutated (flipped bytes, cut and spliced lines, deep
// nesting, lines near and over the 2048-character limit, huge numbers,
// unclosed quotes and parentheses, stray percent signs, random keywords).
// A script depends only on the run's seed, its index and the corpus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The file a fuzzed script calls and includes, in the folder it runs in.
constexpr char kCompanionName[] = "companion.zyl";

class ScriptMaker {
 public:
  // corpus: whole script texts (the project's script tests and the seeds).
  explicit ScriptMaker(std::vector<std::string> corpus);
  // The text of script `index` of the run with `seed`.
  std::string Make(uint64_t seed, uint64_t index) const;
  // The text of the file that script `index` may call or include under the
  // name kCompanionName: another script, at times in (or posing as) one of
  // the encoded forms, or bytes.
  std::string MakeCompanion(uint64_t seed, uint64_t index) const;
  size_t corpus_size() const { return corpus_.size(); }

 private:
  std::vector<std::string> corpus_;
};

// The built-in seed scripts: structures, user-defined functions,
// substitution, pointers and special forms, which the project's script
// tests do not all reach.
const std::vector<std::string> &FuzzSeeds();

// The paths of the *.zyl files of a folder, sorted (missing folder: none).
std::vector<std::string> ListScripts(const std::string &folder);
// The texts of those files, in the same order, then those of its subfolders.
std::vector<std::string> ReadScriptFolder(const std::string &folder);
// A whole file as bytes; false when it cannot be read.
bool ReadTextFile(const std::string &path, std::string &text);
