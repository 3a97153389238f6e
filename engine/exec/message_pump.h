// Message pumps and waits: run after every line and by every waiting
// operation, so that windows, dialogs and COM events are served and a stop
// request (Ctrl+Break, the host's hooks) is noticed.
#pragma once
#include "engine/core/bds.h"

// Dispatches the waiting messages (20 ms between them), then tests Ctrl+Break.
void PumpMessages(BDS *bds);
// The same without the pause between messages.
void PumpMessagesFast(BDS *bds);
// Ctrl+Break (and the host's break key) pressed: the run is cancelled.
void CheckCtrlBreak(BDS *bds);
// The pump of the line loop: PumpMessages (or the fast form), run when its
// interval has passed since the last one, or always with the per-step hook.
void PumpBetweenLines(BDS *bds);
// Waits the given time while pumping; stops early when the run is cancelled.
void DelayWithMessages(BDS *bds, uint32_t milliseconds);

// Pumps messages n times (fewer when the run is cancelled meanwhile); 1.
int BuiltinYields(BDS *bds, int32_t n);
