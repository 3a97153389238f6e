// The case reducer and the saving of generated scripts.
#include "tests/fuzz/case_reducer.h"
#include "tests/fuzz/fuzz_child.h"
#include "tests/fuzz/script_maker.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Shrinks a failing fuzz case while its outcome stays the same, and saves generated scripts to
// disk. ReduceCase reads the scripts with their companions, notes the outcome of the full case,
// and lets Reduce drop whole scripts, then lines, then single characters. Each candidate is
// written to a trial folder and run through OutcomeOf; a cut stays only if the outcome text is
// equal. One counter of tries limits all these passes together.
struct CaseScript {
  std::string text;
  std::string companion;
  bool has_companion = false;
};

bool Put(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed even after a failed write, and a failed close counts too, because buffered
  // bytes may reach the disk only then.
  return fclose(f) == 0 && ok;
}

bool IsFolder(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // The invalid value has all bits set, the folder bit included, so it must be ruled out first.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<CaseScript> ReadCase(const std::string &path) {
  std::vector<std::string> files = IsFolder(path) ? ListScripts(path) : std::vector<std::string>{path};
  std::vector<CaseScript> out;
  for (const std::string &file : files) {
    CaseScript c;
    // An unreadable script is left out; ReduceCase gives up if none remains.
    if (!ReadTextFile(file, c.text)) continue;
    c.has_companion = ReadTextFile(CaseCompanionPath(file), c.companion);
    out.push_back(c);
  }
  return out;
}

// Writes the scripts into folder as 000.zyl, 001.zyl ... (an emptied folder);
// answers their paths.
std::vector<std::string> WriteCase(const std::vector<CaseScript> &scripts, const std::string &folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  // The trial folder is used again for each candidate, so scripts and companions of a longer one
  // before it must go.
  for (const std::string &old : ListScripts(folder)) {
    DeleteFileA(old.c_str());
    DeleteFileA(CaseCompanionPath(old).c_str());
  }
  std::vector<std::string> paths;
  for (size_t i = 0; i < scripts.size(); ++i) {
    char name[16];
    snprintf(name, sizeof name, "%03u.zyl", unsigned(i));
    std::string path = folder + "\\" + name;
    Put(path, scripts[i].text);
    if (scripts[i].has_companion) Put(CaseCompanionPath(path), scripts[i].companion);
    paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> Pieces(const std::string &text, bool lines) {
  std::vector<std::string> v;
  if (!lines) {
    for (char c : text) v.push_back(std::string(1, c));
    return v;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') v.push_back(text.substr(start, i + 1 - start)), start = i + 1;
  // Keeps a last line without LF, so the pieces joined together give the text back: "a\nb" becomes
  // "a\n" and "b".
  if (start < text.size()) v.push_back(text.substr(start));
  return v;
}

// Removes runs of items, halving the run length, while keeps() holds.
template <class T, class Keeps>
void Reduce(std::vector<T> &items, Keeps keeps, const int &tries, int max_tries) {
  // Eight items are tried in runs of 4, 2 and 1. tries is a reference to the counter that keeps()
  // raises; a copy would never reach the limit.
  for (size_t chunk = std::max<size_t>(1, items.size() / 2); tries < max_tries; chunk /= 2) {
    for (size_t at = 0; at < items.size() && tries < max_tries;) {
      std::vector<T> fewer;
      for (size_t i = 0; i < items.size(); ++i)
        if (i < at || i >= at + chunk) fewer.push_back(items[i]);
      // After a successful cut at stays put, as the next items have moved into its place.
      if (keeps(fewer)) items = fewer;
      else at += chunk;
    }
    if (chunk <= 1) break;
  }
}

}  // namespace

bool SaveScripts(const FuzzPlan &plan, const std::string &folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  ScriptMaker maker(ReadScriptFolder(plan.corpus));
  // With first 5 and count 2 this writes s000000005.zyl and s000000006.zyl, each with a companion.
  // The first failed write stops it and leaves the earlier files.
  for (long k = plan.first; k < plan.first + plan.count; ++k) {
    char name[32];
    snprintf(name, sizeof name, "s%09ld.zyl", k);
    std::string path = folder + "\\" + name;
    if (!Put(path, maker.Make(plan.seed, uint64_t(k))) ||
        !Put(CaseCompanionPath(path), maker.MakeCompanion(plan.seed, uint64_t(k))))
      return false;
  }
  return true;
}

bool ReduceCase(const FuzzPlan &plan, const std::string &path, int max_tries) {
  std::vector<CaseScript> scripts = ReadCase(path);
  if (scripts.empty()) return false;
  std::string trial = plan.work + "\\reduce";
  // The reference outcome comes from a copy in the trial folder, so it arises under the same file
  // names and place as the candidates' outcomes.
  std::string want = OutcomeOf(plan, WriteCase(scripts, trial));
  if (want.empty() || want == "aborted") return false;
  fprintf(stderr, "zylfuzz: reducing %s (%zu scripts: %s)\n", path.c_str(), scripts.size(), want.c_str());
  int tries = 0;
  auto keeps = [&](const std::vector<CaseScript> &candidate) {
    ++tries;
    // An empty candidate is refused without a run but still uses up a try.
    return !candidate.empty() && OutcomeOf(plan, WriteCase(candidate, trial)) == want;
  };
  Reduce(scripts, keeps, tries, max_tries);
  // Then the text of each script that is left, the last one first.
  for (size_t s = scripts.size(); s-- > 0 && tries < max_tries;) {
    // Lines go first, as one try can remove much more; the character pass then works on what is
    // left.
    for (bool lines : {true, false}) {
      std::vector<std::string> parts = Pieces(scripts[s].text, lines);
      auto text_keeps = [&](const std::vector<std::string> &fewer) {
        std::vector<CaseScript> candidate = scripts;
        candidate[s].text.clear();
        for (const std::string &p : fewer) candidate[s].text += p;
        // The shortened text is judged within the whole case, since its outcome may depend on the
        // other scripts.
        return keeps(candidate);
      };
      Reduce(parts, text_keeps, tries, max_tries);
      scripts[s].text.clear();
      for (const std::string &p : parts) scripts[s].text += p;
    }
  }
  // Takes four characters for the extension: case.zyl gives case.min.zyl, while a folder keeps its
  // full name.
  std::string stem = IsFolder(path) ? path : path.substr(0, path.size() >= 4 ? path.size() - 4 : 0);
  std::string out;
  if (scripts.size() == 1) {
    out = stem + ".min.zyl";
    Put(out, scripts[0].text);
    if (scripts[0].has_companion) Put(CaseCompanionPath(out), scripts[0].companion);
  } else {
    out = stem + ".min";
    // Written afresh, because the trial folder holds the last candidate tried, which may have been
    // refused.
    WriteCase(scripts, out);
  }
  fprintf(stderr, "zylfuzz: %d tries; %zu scripts left in %s\n", tries, scripts.size(), out.c_str());
  return true;
}
