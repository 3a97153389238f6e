// The colour, font and file dialogs of the system, called in one place.
#include "ui/common_dialog_calls.h"

BOOL ChooseColorCall(BDS *, CHOOSECOLORA *record) { return ChooseColorA(record); }
BOOL ChooseFontCall(BDS *, CHOOSEFONTA *record) { return ChooseFontA(record); }
BOOL GetOpenFileNameCall(BDS *, OPENFILENAMEA *record) { return GetOpenFileNameA(record); }
BOOL GetOpenFileNameCallW(BDS *, OPENFILENAMEW *record) { return GetOpenFileNameW(record); }
BOOL GetSaveFileNameCall(BDS *, OPENFILENAMEA *record) { return GetSaveFileNameA(record); }
BOOL GetSaveFileNameCallW(BDS *, OPENFILENAMEW *record) { return GetSaveFileNameW(record); }
