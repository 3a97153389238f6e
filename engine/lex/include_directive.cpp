// The "#include" directive's syntax.
#include "engine/lex/include_directive.h"
#include <windows.h>
#include <cstring>

namespace {

// Recognises directive lines and extracts the file name of an include. ReadIncludeName skips eight
// characters after the leading blanks unchecked, so the line must have passed IsIncludeLine first.
const char *SkipBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Every directive begins with "#": other lines are told apart at once.
bool StartsWith(const char *p, const char *word) { return *p == *word && _strnicmp(p, word, strlen(word)) == 0; }

bool EndsLine(char c) { return c == 0 || c == '\n'; }

}  // namespace

int IsDirectiveLine(const char *line) {
  const char *p = SkipBlanks(line);
  return StartsWith(p, "#include") || StartsWith(p, "#DefineFunction") || StartsWith(p, "#DefineSubroutine");
}

int IsIncludeLine(const char *line) {
  const char *p = SkipBlanks(line);
  // The blank is required: "#includes" passes IsDirectiveLine but not this test.
  return StartsWith(p, "#include") && (p[8] == ' ' || p[8] == '\t');
}

int ReadIncludeName(const char *line, char *name) {
  const char *p = SkipBlanks(SkipBlanks(line) + 8);
  int n = 0;
  if (*p == '"' || *p == '\'' || *p == '`') {
    char quote = *p++;
    while (!EndsLine(*p) && *p != quote) {
      // Characters beyond the limit are dropped while the scan goes on to find the closing quote.
      if (n < kIncludeNameMax) name[n++] = *p;
      ++p;
    }
    name[n] = 0;
    return *p == quote ? INCLUDE_NAME_OK : INCLUDE_NAME_UNCLOSED;
  }
  // Unquoted names keep inner blanks: "#include my file.txt" gives "my file.txt".
  while (!EndsLine(*p)) {
    if (n < kIncludeNameMax) name[n++] = *p;
    ++p;
  }
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t' || name[n - 1] == '\r')) --n;
  name[n] = 0;
  return INCLUDE_NAME_OK;
}
