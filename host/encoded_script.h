// Encoded scripts (ZRN): recognises the three forms by their first byte,
// checks and decodes a buffer in place, and asks for the authorization code
// of an encrypted script.
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Decodes text (length bytes) in place when byte 0 is 1, 2 or 3. Answers 1
// when decoded or when there was nothing to decode, 0 after the error box.
int DecodeScriptBuffer(BDS *bds, char *text, uint32_t length);

// Asks for the code: 1 with the code typed in answer, 0 when the user
// cancelled. The default shows the password box.
typedef int (*AuthorizationCodeAsker)(BDS *bds, const char *prompt, const char *caption, char *answer,
                                      int size);
// Replaces the asker (tests); null restores the default.
void SetAuthorizationCodeAsker(AuthorizationCodeAsker asker);
