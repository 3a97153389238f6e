// Array files: ArrayFileGet and ArrayFilePut move a one-dimension array to
// and from the lines of a text file, ArrayFileGetCsv and ArrayFilePutCsv a
// two-dimension array to and from delimiter-separated lines. Readers make
// two passes (count, then fill the array made at its final size).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

int FnArrayFileGet(BDS *bds, ExprCell *result, const char *file, const char *null_char, int32_t extra);
int FnArrayFileGetCsv(BDS *bds, ExprCell *result, const char *file, int32_t options, const char *delimiter,
                      int32_t extra_rows, int32_t extra_columns);
int FnArrayFilePut(BDS *bds, const char *file, ExprCell *array, int32_t write_empty);
int FnArrayFilePutCsv(BDS *bds, const char *file, ExprCell *array, const char *delimiter, int32_t write_empty_rows,
                      int32_t options);

// Adds "Invalid data found at or near line N" to the error's extended
// information; err is left as it is.
void ReportCsvDataError(BDS *bds, int32_t line);
