// The record of one user-defined function or subroutine.
#pragma once
#include <windows.h>
#include <cstdint>

#pragma pack(push, 4)
struct UdfEntry {
  int16_t param_count;      // 0..16
  int16_t name_length;
  HGLOBAL body;             // moveable block with the body copy; 0 until the end line
  const uint8_t *body_text; // its address: the block stays locked while the record holds it
  uint32_t body_start;      // offset of the line after the definition line
  uint32_t body_length;     // bytes of the body
  int32_t assign_target;    // segment << 16 | variable index of the current line, -1 none
  int32_t kind;             // 0 function, 1 subroutine
  char name[31];            // lower case, at most 30 characters
  char params[16][31];      // parameter names as written
  char defined_in[261];     // script_path when the definition was read
};
#pragma pack(pop)

constexpr int kUdfPerBlock = 16;
