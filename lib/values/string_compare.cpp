// The wide comparison primitives.
#include "lib/values/string_compare.h"
#include <windows.h>
#include <cwchar>
#include "engine/core/process_state.h"

namespace {

// The text in the script code page in a zero-filled moveable block, locked;
// null when it has no ANSI form or no block can be had.
char *ToCodePage(BDS *bds, const wchar_t *text, HGLOBAL *block) {
  int n = WideCharToMultiByte(bds->settings.code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  *block = n > 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n) : nullptr;
  char *ansi = *block ? static_cast<char *>(GlobalLock(*block)) : nullptr;
  if (ansi && WideCharToMultiByte(bds->settings.code_page, 0, text, -1, ansi, n, nullptr, nullptr) > 0) return ansi;
  if (ansi) GlobalUnlock(*block);
  if (*block) GlobalFree(*block);
  *block = nullptr;
  return nullptr;
}

void Release(HGLOBAL block) {
  if (!block) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

// Platforms without the wide comparisons compare the texts as the user sees
// them in the script code page.
int CompareWide(BDS *bds, const wchar_t *a, const wchar_t *b, bool no_case) {
  if (!a) a = L"";
  if (!b) b = L"";
  if (g_platform.nt) return no_case ? lstrcmpiW(a, b) : lstrcmpW(a, b);
  HGLOBAL block_a = nullptr, block_b = nullptr;
  char *ansi_a = ToCodePage(bds, a, &block_a);
  char *ansi_b = ansi_a ? ToCodePage(bds, b, &block_b) : nullptr;
  int answer;
  if (ansi_a && ansi_b) answer = no_case ? lstrcmpiA(ansi_a, ansi_b) : lstrcmpA(ansi_a, ansi_b);
  else answer = no_case ? _wcsicmp(a, b) : wcscmp(a, b);
  Release(block_a);
  Release(block_b);
  return answer;
}

}  // namespace

int CompareStrW(BDS *bds, const wchar_t *a, const wchar_t *b) { return CompareWide(bds, a, b, false); }
int CompareStrNoCaseW(BDS *bds, const wchar_t *a, const wchar_t *b) { return CompareWide(bds, a, b, true); }
