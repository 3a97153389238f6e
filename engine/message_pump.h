// Message pumps used between lines and by every waiting operation.
#pragma once
#include "engine/bds.h"

// Dispatches every message waiting for this thread without blocking.
void PumpMessages(BDS *bds);
