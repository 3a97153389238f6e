// The MD5 message digest of RFC 1321: a context fed in pieces, then the
// 16-byte digest.
#pragma once
#include <cstddef>
#include <cstdint>

struct Md5Context {
  uint32_t state[4];    // A, B, C, D
  uint64_t bits;        // bits fed so far
  uint8_t block[64];    // the block being filled
};

void Md5Init(Md5Context *ctx);
void Md5Update(Md5Context *ctx, const uint8_t *data, size_t length);
// Pads, appends the length and writes the digest; the context is then spent.
void Md5Final(Md5Context *ctx, uint8_t digest[16]);
