// Line-oriented file I/O over the instance's 128 open-file slots (FileOpen,
// FileRead, FileWrite, FileClose; ANSI text or UTF-16 with a byte-order
// mark), the share modes that IntControl 39 and 40 set for every file the
// library opens, and the thin wrappers of the platform's file calls.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// Share modes of the library's opens (IntControl 39 and 40).
inline DWORD ReadShareMode(const BDS *bds) { return bds->settings.read_share_mode; }
inline DWORD WriteShareMode(const BDS *bds) { return bds->settings.write_share_mode; }

// Opens with critical-error boxes suppressed for the call (the process's
// error mode is put back as it was): reading with GENERIC_READ,
// OPEN_EXISTING and the read share mode; writing with GENERIC_WRITE, the
// disposition given and the write share mode. INVALID_HANDLE_VALUE on failure.
HANDLE OpenForReading(BDS *bds, const char *name);
HANDLE OpenForReadingW(BDS *bds, const wchar_t *name);
HANDLE OpenForWriting(BDS *bds, const char *name, DWORD disposition);
HANDLE OpenForWritingW(BDS *bds, const wchar_t *name, DWORD disposition);

// ReadFile and WriteFile: the bytes moved, or -1 when the call fails.
// MyWriteFileW takes a count of 16-bit units and answers bytes.
int32_t MyReadFile(HANDLE handle, void *buffer, DWORD bytes);
int32_t MyReadFileW(HANDLE handle, void *buffer, DWORD bytes);
int32_t MyWriteFile(HANDLE handle, const void *data, DWORD bytes);
int32_t MyWriteFileW(HANDLE handle, const wchar_t *data, DWORD units);

// The read-buffer size for an open file: its size, at least 4096 and at
// most 32768 bytes.
int32_t ReadBufferSize(BDS *bds, HANDLE file);

// FileOpen (name, "READ"/"WRITE"/"APPEND", unicode flag, time-out in
// seconds for a file in use): the result is the file handle (VAL_INT |
// VAL_FILE). Errors 3078, 3076, 1077; a stop during the retries gives no
// result and no error.
int FnFileOpen(BDS *bds, ExprCell *result, const wchar_t *name, const char *mode, int32_t unicode,
               int32_t timeout);
// FileRead of an ANSI file (FnFileRead) or a UTF-16 file (FnFileReadW): the
// next line without its end, then "*EOF*", then 3088.
int FnFileRead(BDS *bds, ExprCell *result, int32_t handle, OpenFileSlot *slot);
int FnFileReadW(BDS *bds, ExprCell *result, int32_t handle, OpenFileSlot *slot);
// FileWrite of a line to an ANSI or a UTF-16 file, with the line end of
// IntControl 53.
int FnFileWrite(BDS *bds, int32_t handle, OpenFileSlot *slot, const char *text);
int FnFileWriteW(BDS *bds, int32_t handle, OpenFileSlot *slot, const wchar_t *text);
// FileClose of the handle in the cell; 3080 when no slot holds it.
int FnFileClose(BDS *bds, ExprCell *handle);
// Closes every open slot and frees its buffer (instance shutdown).
void CloseAllOpenFiles(BDS *bds);
