// The calls through which the processor's dialogs show the system's colour,
// font and file dialogs: each takes the instance first, which it does not
// use, and answers exactly what the system's function answers.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include "engine/core/bds.h"

BOOL ChooseColorCall(BDS *bds, CHOOSECOLORA *record);
BOOL ChooseFontCall(BDS *bds, CHOOSEFONTA *record);
BOOL GetOpenFileNameCall(BDS *bds, OPENFILENAMEA *record);
BOOL GetOpenFileNameCallW(BDS *bds, OPENFILENAMEW *record);
BOOL GetSaveFileNameCall(BDS *bds, OPENFILENAMEA *record);
BOOL GetSaveFileNameCallW(BDS *bds, OPENFILENAMEW *record);
