// %variable% substitution and the run-time #include rewrite.
#include "engine/lex/substitute.h"
#include "engine/core/process_state.h"
#include "engine/core/variables.h"
#include "engine/errors/message_ids.h"
#include "engine/lex/include_directive.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNameMax = 30;
constexpr uint32_t kIncludeAtRunTime = 2;

inline bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '_' ||
         c >= 0x80;
}

// The text of the four line-break constants when no variable has the name.
const char *ConstantText(const char *name) {
  if (!_stricmp(name, "@crlf")) return "\r\n";
  if (!_stricmp(name, "@tab")) return "\t";
  if (!_stricmp(name, "@cr")) return "\r";
  if (!_stricmp(name, "@lf")) return "\n";
  // Any other name gives empty text, so its %name% vanishes from the line without an error.
  return "";
}

// A drive with a backslash, or two leading backslashes; "C:lib" and "\lib" count as relative.
bool IsAbsolutePath(const char *p) {
  return (p[0] && p[1] == ':' && p[2] == '\\') || (p[0] == '\\' && p[1] == '\\');
}

// "#include NAME" at run time becomes a Call of the file with no parameters;
// the name is read as the load-time expansion reads it.
void RewriteRunTimeInclude(BDS *bds, char *line) {
  if (!IsIncludeLine(line)) return;
  char name[kIncludeNameMax + 1];
  ReadIncludeName(line, name);
  char file[kIncludeNameMax + 1];
  lstrcpynA(file, name, sizeof file);
  if (!IsAbsolutePath(file)) {
    char candidate[MAX_PATH * 2];
    const char *slash = strrchr(bds->run.script_path, '\\');
    if (slash) {
      // With script C:\jobs\main and name lib this tries C:\jobs\lib; the name stays as written if
      // that cannot be opened for reading.
      snprintf(candidate, sizeof candidate, "%.*s\\%s", int(slash - bds->run.script_path), bds->run.script_path, file);
      HANDLE h = CreateFileA(candidate, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        lstrcpynA(file, candidate, sizeof file);
      }
    }
  }
  snprintf(line, 2050, "Call(\"%s\",``)", file);
}

}  // namespace

// Builds the new text in scratch and copies it back only at the end, so an error leaves the line
// as it was. The line's buffer needs kScratchSlot bytes, since values can lengthen it.
int SubstituteVars(BDS *bds, char *line) {
  // Most lines have no percent sign: nothing to copy or replace.
  size_t plain = strlen(line);
  // A longer line goes through the loop even without a percent sign, and so meets the length error
  // there.
  if (plain <= size_t(kScratchSlot - 2) && !memchr(line, '%', plain)) {
    if (bds->settings.include_bits & kIncludeAtRunTime) RewriteRunTimeInclude(bds, line);
    return 1;
  }
  char *out = bds->scratch.subst_out;
  int o = 0;
  bool replaced = false, changed = false;
  for (const unsigned char *p = reinterpret_cast<unsigned char *>(line); *p;) {
    if (o >= kScratchSlot - 2) {  // room for a double-byte pair and the terminator
      bds->error.err = kMsgMisuseSubstitution2048Characters;
      return 0;
    }
    if (g_platform.dbcs_enabled && IsDBCSLeadByte(*p) && p[1]) {
      out[o++] = char(*p++);
      out[o++] = char(*p++);
      continue;
    }
    if (*p != '%') {
      out[o++] = char(*p++);
      continue;
    }
    // "50%%" becomes "50%": the line changes, but the result is still 1 because no name was
    // replaced.
    if (p[1] == '%') {
      out[o++] = '%';
      p += 2;
      changed = true;
      continue;
    }
    const unsigned char *start = ++p;
    while (IsNameChar(*p)) ++p;
    int length = int(p - start);
    if (length > kNameMax) {
      bds->error.err = kMsgVariableNameOver30CharsToo;
      return 0;
    }
    // A lone percent sign ends here: in "50% off" the name is empty and a blank follows it.
    if (*p != '%') {
      bds->error.err = kMsgSubstitutionVariableNotFollowedUse;
      return 0;
    }
    char name[kNameMax + 1];
    memcpy(name, start, size_t(length));
    name[length] = 0;
    ++p;
    replaced = changed = true;
    char value[kScratchSlot];
    if (!GetVarAsString(bds, name, value, sizeof value)) lstrcpynA(value, ConstantText(name), sizeof value);
    for (const char *v = value; *v; ++v) {
      // Value text is not scanned again, so a percent sign in it stays. Only the terminator's byte
      // is kept free here; line text still to come then fails the check at the loop's top.
      if (o >= kScratchSlot - 1) {
        bds->error.err = kMsgMisuseSubstitution2048Characters;
        return 0;
      }
      out[o++] = *v;
    }
  }
  out[o] = 0;
  if (changed) memcpy(line, out, size_t(o) + 1);
  // Runs after substitution, so the included name may itself come from a variable.
  if (bds->settings.include_bits & kIncludeAtRunTime) RewriteRunTimeInclude(bds, line);
  return replaced ? 2 : 1;
}
