// Extended error information: texts added to an error while it is pending,
// shown by the error box's "More Error Info" button and given to handlers;
// and the LastError record of a failed platform call.
#pragma once
#include "engine/core/bds.h"

constexpr int kErrorInfoSize = 1025;   // up to 1024 characters

extern "C" {
// Adds a text (separated from the ones before); 0 when no block could be had.
int StoreErrorInfo(BDS *bds, const char *text);
// The same for a wide text (converted with the ANSI code page).
int StoreErrorInfoW(BDS *bds, const wchar_t *text);
}
// Adds the text of message `number`.
int StoreErrorMessageInfo(BDS *bds, int number);
// The texts gathered so far ("" when none).
const char *ErrorInfoText(BDS *bds, char *buffer, int size);
// Drops the texts gathered so far: the next error starts empty.
void FreeErrorInfo(BDS *bds);

// Records a failed platform call as "LastError" = "number (name)" in the
// settings file and, when add is set, adds "name error:" and the number to
// the extended information. Answers the settings write's result.
int SaveLastError(BDS *bds, long number, const char *name, int add);
