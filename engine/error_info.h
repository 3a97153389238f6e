// Extended error information: texts added to an error while it is pending,
// shown by the error box's "More Error Info" button and given to handlers.
#pragma once
#include "engine/bds.h"

constexpr int kErrorInfoSize = 1025;   // up to 1024 characters

extern "C" {
// Adds a text (separated from the ones before); 0 when no block could be had.
int StoreErrorInfo(BDS *bds, const char *text);
}
// Adds the text of message `number`.
int StoreErrorMessageInfo(BDS *bds, int number);
// The texts gathered so far ("" when none).
const char *ErrorInfoText(BDS *bds, char *buffer, int size);
