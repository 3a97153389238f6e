// How the processor reads an included file: as the loader reads a script
// file, encoded scripts decoded and UTF-16 converted.
#include "host/encoded_script.h"
#include "host/includes.h"
#include "host/script_loader.h"

HGLOBAL ReadIncludedText(BDS *bds, HANDLE file) {
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE || high || size >= 0x7FFFFFF0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size) + 2);
  char *text = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
  if (!text) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  bool ok = ReadFileBytes(file, text, size) == size;
  uint8_t first = uint8_t(text[0]);
  if (ok && size && first >= 1 && first <= 3) ok = DecodeScriptBuffer(bds, text, size) != 0;
  uint16_t mark = size >= 2 ? uint16_t(uint8_t(text[0]) | uint8_t(text[1]) << 8) : 0;
  if (ok && (mark == 0xFEFF || mark == 0xFFFE) && !UnicodeScriptToAnsi(bds, text, size & ~1u)) text[0] = 0;
  GlobalUnlock(block);
  if (ok) return block;
  GlobalFree(block);
  return nullptr;
}

