// What this build does not offer: the "not available" answer.
#pragma once
#include "engine/core/bds.h"

// Stores 3472 "Function not available in this product"; answers 0.
int NotAvailable(BDS *bds);
