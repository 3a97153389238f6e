// Whole-file reads and per-process temporary file names for the tests.
#pragma once
#include <windows.h>
#include <fstream>
#include <sstream>
#include <string>

namespace zyltest {

// The file's bytes, or an empty text when it cannot be read.
inline std::string ReadWholeFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A name in the temporary folder that no other test process uses:
// PREFIX, the process id and NAME.
inline std::string TempFilePath(const std::string &prefix, const char *name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "_" + name;
}

}  // namespace zyltest
