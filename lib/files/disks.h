// Drives: the drive switch and probe the directory functions share, the
// current drive of the full-path expansion, free and total space, and the
// script functions DiskExist, DiskFree, DiskSize, DiskInfo, DiskScan,
// DiskVolInfo and LogDisk. A drive counts as present only when the platform
// reports a type for its root and a probe of its NUL device succeeds with
// critical-error boxes suppressed (an empty drive never raises a box).
#pragma once
#include <cstdint>
#include "engine/core/bds.h"

// Makes the drive of the letter current at its own current directory:
// 1, or 0 with 3026 (no letter) or 1028 (not online).
int FnLogDisk(BDS *bds, char letter);
int FnLogDiskW(BDS *bds, wchar_t letter);
// 1 when the drive of the letter can be used; sets no error.
int DriveLetterExists(char letter);
// The first character of the current directory: the drive letter, or "\"
// on a network path.
char GetCurrentDrive();
wchar_t GetCurrentDriveW();

// Adds the free (which 0) or total (which 1) bytes of one drive item ("X",
// "X:" or a network root "\\server\share") to the result's running total;
// an item naming no present drive adds 0 (one that is no drive name at all
// stores 1385). exact: 64-bit integer arithmetic.
void GetDriveSpace(BDS *bds, const char *item, ExprCell *result, int which, int exact);
// Whether the volume of root ("X:\") sits on a USB bus: 1 when the question
// could be answered (*on_usb set), 0 with 1470 when it failed.
int IsStorageDeviceBusTypeUSB(BDS *bds, const char *root, int *on_usb);
// Marks, in 26 flags for A to Z, the letters of remembered network drives.
void MarkRememberedNetDrives(BDS *bds, uint8_t remembered[26]);

int FnDiskExist(BDS *bds, const char *drive);
// DiskFree (which 0) and DiskSize (which 1) of a list of drives.
int FnDiskFree(BDS *bds, ExprCell *result, const char *list, int which, int32_t format);
int FnDiskInfo(BDS *bds, const char *drive, int32_t request);
int FnDiskScan(BDS *bds, ExprCell *result, int32_t flags);
int FnDiskVolInfo(BDS *bds, ExprCell *result, const char *root, int32_t request);
