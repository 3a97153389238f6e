// The services exported to extenders (and hosts): variables by name, array
// elements and whole arrays, binary buffers and the extended error
// information, each reporting by a status code and never leaving an error
// pending. Values cross as ExtenderArgRecords.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/host_call.h"

// Requests of the variable and element handlers.
enum ValueServiceRequest : int32_t {
  VSR_GET_ANSI = 1,
  VSR_SET = 2,
  VSR_DROP = 3,       // the element handler: clear
  VSR_GET_WIDE = 4,
  VSR_GET_STORED = 5,
};

// Requests of the array services.
enum ArrayServiceRequest : int32_t { ASR_DESCRIBE = 1, ASR_CREATE = 2, ASR_INITIALISE = 3, ASR_FREE = 4 };

// Requests of the binary-buffer service.
enum BinaryServiceRequest : int32_t {
  BSR_ALLOCATE = 1,
  BSR_FREE = 2,
  BSR_ADDRESS = 3,
  BSR_END_OF_DATA = 4,
  BSR_SIZE = 5,
  BSR_SET_END_OF_DATA = 6,
};

constexpr int kRecordMinSize = 40;         // an ExtenderArgRecord
constexpr int kServiceNameMax = 67;        // longest variable name a service takes
constexpr int32_t kBinaryHandleBase = 987659;

extern "C" {
int32_t __cdecl DllVarHandler(HGLOBAL bds_handle, const char *name, ExtenderArgRecord *record, int32_t size,
                              int32_t request);
int32_t __cdecl DllVarHandlerW(HGLOBAL bds_handle, const wchar_t *name, ExtenderArgRecord *record, int32_t size,
                               int32_t request);
int32_t __cdecl DllArrHandler(HGLOBAL bds_handle, ExtenderArgRecord *array, int32_t s1, int32_t s2, int32_t s3,
                              int32_t s4, int32_t s5, ExtenderArgRecord *value, int32_t size, int32_t request);
int32_t __cdecl DllArrayServices(HGLOBAL bds_handle, ExtenderArgRecord *array, int32_t size, void *info,
                                 int32_t info_size, int32_t request);
int32_t __cdecl DllArrayStringsToAnsi(HGLOBAL bds_handle, ExtenderArgRecord *array, int32_t size);
int32_t __cdecl DllArrayStringsToUnicode(HGLOBAL bds_handle, ExtenderArgRecord *array, int32_t size);
int32_t __cdecl DllArraySwapElements(HGLOBAL bds_handle, ExtenderArgRecord *array, int32_t size, int32_t a1,
                                     int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t b1, int32_t b2,
                                     int32_t b3, int32_t b4, int32_t b5);
int32_t __cdecl DllBinaryServices(HGLOBAL bds_handle, int32_t handle, int32_t count, int32_t request);
int32_t __cdecl DllStoreErrorInfo(HGLOBAL bds_handle, const char *text);
}

// The binary-buffer slot of a script handle, or null for a handle outside
// the 128 slots (a free slot is still answered).
BinaryBuffer *BinarySlotOfHandle(BDS *bds, int32_t handle);
