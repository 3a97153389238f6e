// See subscript_member.h.
#include "engine/lex/subscript_member.h"
#include <windows.h>

// Walks from the opening bracket to its match, counting nested brackets and stepping over quoted
// text, so a "]" inside quotes closes nothing. An unclosed quote or bracket gives 0.
int IsSubscriptThenDot(const char *text) {
  const char *p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '[') return 0;
  int depth = 1;
  for (p = CharNextA(p); *p; p = CharNextA(p)) {
    char c = *p;
    if (c == '"' || c == '\'' || c == '`') {
      // Only the same quote closes a quoted stretch.
      do p = CharNextA(p);
      while (*p && *p != c);
      if (!*p) return 0;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return p[1] == '.' ? 1 : 0;
    }
  }
  return 0;
}
