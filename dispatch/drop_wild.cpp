// DropWild; see drop_wild.h.
#include "dispatch/drop_wild.h"
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/core/variables.h"

namespace {

constexpr int kPatternMax = 31;

// Length of the prefix before the final "*", or -1 when the pattern's last
// character is not a "*" (a trail byte that looks like one does not count).
int PrefixLength(const char *pattern) {
  int last = -1;
  for (int i = 0; pattern[i]; ++i) {
    last = i;
    if (g_platform.dbcs_enabled && IsDBCSLeadByte(BYTE(pattern[i])) && pattern[i + 1]) ++i;
  }
  return last >= 0 && pattern[last] == '*' && pattern[last + 1] == 0 ? last : -1;
}

bool StartsWithNoCase(const char *name, const char *prefix, int length) {
  if (int(strlen(name)) < length) return false;
  return !length || CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name, length, prefix, length) == CSTR_EQUAL;
}

void FreeEntry(BDS *bds, int index) {
  VarEntry &entry = bds->vars.var_table[index];
  ClearValueCell(bds, &entry.cell, uint32_t(index), CELL_VAR);
  entry.cell.flags = 0;
  memset(entry.name, 0, sizeof entry.name);
  if (index == bds->vars.var_count - 1) --bds->vars.var_count;
}

}  // namespace

int FnDropWild(BDS *bds, const char *pattern) {
  if (!pattern || !pattern[0] || !bds->vars.var_table) return 0;
  char copy[kPatternMax + 1];
  lstrcpynA(copy, pattern, sizeof copy);
  int length = PrefixLength(copy);
  if (length < 0) return 0;
  int freed = 0;
  for (int i = 0; i < bds->vars.var_count; ++i) {
    VarEntry &entry = bds->vars.var_table[i];
    // An empty name is the reserved entry 0 or a free entry: never a variable.
    if (!entry.cell.flags || !entry.name[0]) continue;
    char name[kVarKeySize];
    memcpy(name, entry.name, kVarKeySize - 1);
    name[kVarKeySize - 1] = 0;
    if (!StartsWithNoCase(name, copy, length) || IsVarInUse(bds, i)) continue;
    FreeEntry(bds, i);
    ++freed;
  }
  return freed;
}
