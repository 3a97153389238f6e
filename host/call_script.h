// Call and ParseData: running another script file inside the running one,
// on the same variables, and splitting a parameter text into param1..paramN
// with the count in param0.
#pragma once
#include "dispatch/host_operations.h"
#include "engine/core/bds.h"


