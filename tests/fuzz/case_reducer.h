// Reducing a case: the scripts of a finding (one file, or a folder of files
// that run one after the other in one instance, each with its companion
// file) are cut down, whole scripts first, then lines, then characters,
// while the finding stays the same.
#pragma once
#include <string>
#include "tests/fuzz/fuzz_parent.h"

// Writes generated scripts first .. first + count - 1 of plan's seed, with
// their companion files, into folder as sNNNNNNNNN.zyl, to be run as a case.
bool SaveScripts(const FuzzPlan &plan, const std::string &folder);

// Reduces the case at path (a file or a folder); writes the result to
// NAME.min.zyl beside a file, or to the folder NAME.min for several
// scripts. False when the case has no finding.
bool ReduceCase(const FuzzPlan &plan, const std::string &path, int max_tries);
