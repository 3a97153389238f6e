// Encoded scripts (ZRN): recognises the three forms by their first byte,
// checks and decodes a buffer in place, and asks for the authorization code
// of an encrypted script.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Decodes text (length bytes) in place when byte 0 is 1, 2 or 3. Answers 1
// when decoded or when there was nothing to decode, 0 after the error box.
int DecodeScriptBuffer(BDS *bds, char *text, uint32_t length);

// Stands in for the password dialog: 1 with the code typed in answer, 0 when
// the user cancelled.
typedef int (*AuthorizationCodeAsker)(BDS *bds, const char *prompt, const char *caption, char *answer,
                                      int size);
// Replaces the asker (tests); null restores the default, which cancels until
// the password dialog exists.
void SetAuthorizationCodeAsker(AuthorizationCodeAsker asker);
