// The lead-byte map of a code page and the upper-case table of the ANSI code page.
#include "lib/values/text_walk.h"

namespace {

uint8_t g_upper[256];
volatile bool g_upper_ready = false;

}  // namespace

AnsiWalk::AnsiWalk(UINT code_page) {
  CPINFO info;
  if (!GetCPInfo(code_page, &info) || info.MaxCharSize < 2) return;
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
    for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) lead_[b >> 5] |= 1u << (b & 31);
}

const AnsiWalk &AnsiWalk::System() {
  // Built on first use and kept for the process; the system code page does
  // not change while it runs.
  static AnsiWalk walk(CP_ACP);
  return walk;
}

const uint8_t *AnsiWalk::UpperTable() {
  if (!g_upper_ready) {
    for (int c = 0; c < 256; ++c)
      g_upper[c] = uint8_t(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(c)))));
    g_upper_ready = true;
  }
  return g_upper;
}
