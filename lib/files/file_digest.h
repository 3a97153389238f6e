// File digests on the platform's cryptographic provider: the script
// functions FileDigest (MD2, MD5, SHA-1 and their HMACs as hexadecimal
// text) and FileDigestGetKey (a key derived from a pass phrase, exported as
// the hexadecimal key blob that FileDigest takes for its HMACs). Neither
// puts a key or a pass phrase in an error text or the error information.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// FileDigest (file, algorithm, group[, key text, base]); count is the
// number of arguments given.
int FnFileDigest(BDS *bds, ExprCell *result, const wchar_t *file, const char *algorithm, int32_t group,
                 const char *key_text, int32_t base, int count);
// FileDigestGetKey (type, pass phrase, base[, hash, key algorithm, bits]).
int FnFileDigestGetKey(BDS *bds, ExprCell *result, int32_t type, const char *phrase, int32_t base,
                       const char *hash_name, const char *key_name, int32_t bits, int count);
