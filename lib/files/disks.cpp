// Drives. The branches for the Windows 95 family (the VWIN32 free-space
// query and the run-time lookup of GetDiskFreeSpaceExA) are left out: the
// processor runs on the NT family, where GetDiskFreeSpace gives the values.
#include "lib/files/disks.h"
#include <windows.h>
#include <winioctl.h>
#include <winnetwk.h>
#include <cstdio>
#include <cstring>
#include "engine/core/process_state.h"
#include "engine/core/result_cell.h"
#include "engine/errors/error_info.h"
#include "engine/errors/message_ids.h"
#include "lib/files/fs_text.h"
#include "lib/files/size_total.h"

namespace {

// FnDiskFree's item buffer is two bytes larger than this, so a full item of 280 bytes still has
// room for its terminator.
constexpr int kDriveItemBytes = 280;
constexpr int kNetEnumBytes = 1281;
constexpr int kVolumeChars = 2050;
constexpr uint32_t kUsbBus = 7;  // BusTypeUsb

// Searches for a name such as "C:\NUL" in the root of the drive. A hit proves the drive answers,
// and so does ERROR_FILE_NOT_FOUND, because the root had to be readable to find nothing there. Any
// other error, such as a missing path or a drive that is not ready, gives 0.
template <class C>
int DriveLetterExistsT(C letter) {
  C name[8] = {C(letter & ~0x20), ':', '\\', 'N', 'U', 'L', 0};
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  fs::FindData<C> entry;
  HANDLE search = fs::FindFirst(name, &entry);
  // The error is read before SetErrorMode runs, so that call cannot disturb it.
  DWORD error = GetLastError();
  SetErrorMode(old_mode);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return 1;
  }
  return error == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

template <class C>
int FnLogDiskT(BDS *bds, C letter) {
  // Clearing bit 0x20 turns a lower-case ASCII letter into upper case: 'c' (0x63) becomes 'C'
  // (0x43). A digit such as '1' (0x31) becomes 0x11 and fails the range test below.
  C upper = C(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') {
    bds->error.err = kMsgLogDiskIllegalDiskDrive;
    return 0;
  }
  if (!DriveLetterExistsT(letter)) {
    bds->error.err = kMsgLogDiskRequestedDriveNotOnline;
    return 0;
  }
  // Without a backslash after the colon, the platform takes this as the drive's own current
  // directory and not its root.
  C drive[3] = {letter, ':', 0};
  if (!fs::SetCurDir(drive)) {
    SaveLastError(bds, long(GetLastError()), "SetCurrentDirectory", 1);
    // Stored after SaveLastError, so this message is the one the script sees.
    bds->error.err = kMsgLogDiskRequestedDriveNotOnline;
    return 0;
  }
  return 1;
}

template <class C>
C GetCurrentDriveT() {
  C current[261];
  DWORD n = fs::CurDir(261, current);
  // A length of 0 means the call failed, and 261 or more means the directory did not fit. In both
  // cases the buffer is not used and 0 is returned.
  return n && n < 261 ? current[0] : C(0);
}

// Looks at the type of the root alone, not at the medium: a CD drive with an empty tray passes
// here and is caught by DriveLetterExists.
bool HasDriveType(char letter) {
  char root[4];
  UINT type = GetDriveTypeA(fs::RootOf(letter, root));
  return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR;
}

bool IsFileDelimiter(const BDS *bds, char c) { return c == '\t' || c == '|' || c == bds->settings.file_delim; }

}  // namespace

int DriveLetterExists(char letter) { return DriveLetterExistsT(letter); }
int FnLogDisk(BDS *bds, char letter) { return FnLogDiskT(bds, letter); }
int FnLogDiskW(BDS *bds, wchar_t letter) { return FnLogDiskT(bds, letter); }
char GetCurrentDrive() { return GetCurrentDriveT<char>(); }
wchar_t GetCurrentDriveW() { return GetCurrentDriveT<wchar_t>(); }

int FnDiskExist(BDS *bds, const char *drive) {
  // Checks the first two characters only, so "C" and "C:" pass, while "CD", an empty text and null
  // store the error.
  if (!drive || !*drive || (drive[1] && drive[1] != ':')) {
    bds->error.err = kMsgDiskExistInvalidDiskArgumentTrySingle;
    return 0;
  }
  char letter[2] = {drive[0], 0};
  CharUpperA(letter);
  return HasDriveType(letter[0]) ? 1 : 0;
}

void GetDriveSpace(BDS *bds, const char *item, ExprCell *result, int which, int exact) {
  char root[MAX_PATH + 2];
  if (item[0] == '\\') {
    // At most 259 characters and the terminator are copied, which leaves room in the 262-byte
    // buffer for the backslash that the platform needs after a network root.
    lstrcpynA(root, item, MAX_PATH);
    if (!fs::EndsWithSlash(root)) lstrcatA(root, "\\");
  } else if (FnDiskExist(bds, item) && DriveLetterExists(item[0])) {
    fs::RootOf(fs::UpperLetter(item[0]), root);
  } else {
    return;
  }
  DWORD per_cluster = 0, per_sector = 0, free_clusters = 0, total_clusters = 0;
  uint64_t bytes = 0;
  double real = 0;
  if (GetDiskFreeSpaceA(root, &per_cluster, &per_sector, &free_clusters, &total_clusters)) {
    uint64_t clusters = which ? total_clusters : free_clusters;
    // The first factor is 64 bits wide, so the whole product is too. With 1,000,000 clusters of 8
    // sectors of 512 bytes, it gives 4,096,000,000, which would overflow a signed 32-bit count.
    bytes = clusters * per_sector * per_cluster;
    real = double(clusters) * double(per_sector) * double(per_cluster);
  }
  AddSizeTotal(result, bytes, real, exact);
}

// Cuts the list into items, lets GetDriveSpace add each to the running total in result, and has
// FinishSizeTotal apply the format. Null counts as an empty list. Only format 1 asks for exact
// integer arithmetic.
int FnDiskFree(BDS *bds, ExprCell *result, const char *list, int which, int32_t format) {
  StartSizeTotal(result);
  // The walk goes by whole characters, because in a double-byte code page the second byte of a
  // character can have the value of '|' and must not split the item.
  const AnsiWalk &walk = AnsiWalk::System();
  const char *p = list ? list : "";
  char item[kDriveItemBytes + 2];
  while (*p) {
    while (*p && IsFileDelimiter(bds, *p)) p = walk.Next(p);
    int length = 0;
    while (*p && !IsFileDelimiter(bds, *p)) {
      int width = walk.Width(p);
      // Tested before the copy, so a double-byte character is either taken whole or dropped whole.
      if (length + width > kDriveItemBytes) {
        // The rest of an overlong item is dropped.
        while (*p && !IsFileDelimiter(bds, *p)) p = walk.Next(p);
        break;
      }
      for (int i = 0; i < width; ++i) item[length++] = p[i];
      p += width;
    }
    item[length] = 0;
    if (length) GetDriveSpace(bds, item, result, which, format == 1);
    // GetDriveSpace returns nothing, so a bad item shows only in the stored error, which ends the
    // list.
    if (bds->error.err) return 0;
  }
  return FinishSizeTotal(bds, result, format);
}

int FnDiskInfo(BDS *bds, const char *drive, int32_t request) {
  if (!FnDiskExist(bds, drive) || !DriveLetterExists(drive[0])) {
    // Replaces the DiskExist error that the first test may have stored, so the script gets the
    // message of its own function.
    bds->error.err = kMsgDiskInfoInvalidDriveLetter;
    return 0;
  }
  char root[8];
  snprintf(root, sizeof root, "%c:\\", drive[0]);
  // Filled in request order: 1 sectors per cluster, 2 bytes per sector, 3 free clusters, 4 total
  // clusters.
  DWORD values[4] = {};
  if (!GetDiskFreeSpaceA(root, &values[0], &values[1], &values[2], &values[3])) {
    bds->error.err = kMsgDiskInfoFunctionFailed;
    return 0;
  }
  if (request < 1 || request > 4) {
    bds->error.err = kMsgDiskInfoInvalidRequestNumber;
    return 0;
  }
  return int32_t(values[request - 1]);
}

void MarkRememberedNetDrives(BDS *, uint8_t remembered[26]) {
  // Cleared first, so a failed enumeration reports no remembered drives.
  memset(remembered, 0, 26);
  HANDLE enumeration = nullptr;
  if (WNetOpenEnumA(RESOURCE_REMEMBERED, RESOURCETYPE_DISK, RESOURCEUSAGE_CONNECTABLE, nullptr, &enumeration) !=
      NO_ERROR)
    return;
  alignas(8) uint8_t buffer[kNetEnumBytes];
  for (;;) {
    // A count of -1 asks for as many entries as the buffer holds. The loop calls again until the
    // answer is no longer NO_ERROR, which is also how the normal end of the list arrives.
    DWORD count = DWORD(-1), size = sizeof buffer;
    if (WNetEnumResourceA(enumeration, &count, buffer, &size) != NO_ERROR) break;
    const NETRESOURCEA *entries = reinterpret_cast<const NETRESOURCEA *>(buffer);
    for (DWORD i = 0; i < count; ++i) {
      const char *local = entries[i].lpLocalName;
      // A connection remembered without a drive letter has no local name.
      if (!local || !*local) continue;
      char letter = fs::UpperLetter(local[0]);
      if (letter >= 'A' && letter <= 'Z') remembered[letter - 'A'] = 1;
    }
  }
  WNetCloseEnum(enumeration);
}

int IsStorageDeviceBusTypeUSB(BDS *bds, const char *root, int *on_usb) {
  *on_usb = 0;
  char device[8];
  snprintf(device, sizeof device, "\\\\.\\%c:", root[0]);
  // Asking for no access rights is enough for a property query and lets it work without the right
  // to read the volume.
  HANDLE volume = CreateFileA(device, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A volume that may not be opened counts as answered with "not USB", so a scan can go on past
    // it.
    if (error == ERROR_ACCESS_DENIED) return 1;
    if (error) SaveLastError(bds, long(error), "IsStorageDeviceBusTypeUSB", 1);
    bds->error.err = kMsgDiskInfoFunctionFailed;
    return 0;
  }
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  alignas(8) uint8_t descriptor[40] = {};
  DWORD returned = 0;
  // 12 is the size of the query structure: two 4-byte enums and one byte padded to 4. When the
  // query fails, *on_usb stays 0 and the answer is still 1.
  if (DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, 12, descriptor, sizeof descriptor, &returned,
                      nullptr)) {
    uint32_t bus;
    // The bus type stands at offset 28 of the device descriptor, after four 4-byte offsets that
    // begin at 12.
    memcpy(&bus, descriptor + 28, sizeof bus);
    *on_usb = bus == kUsbBus;
  }
  CloseHandle(volume);
  return 1;
}

// The flags add up: 1 removable, 2 fixed, 4 network, 8 CD, 16 RAM disk, 32 remembered network
// drives that are not connected, 64 USB drives. Flags 0 lists the unused letters instead.
int FnDiskScan(BDS *bds, ExprCell *result, int32_t flags) {
  uint8_t remembered[26];
  MarkRememberedNetDrives(bds, remembered);
  char text[26 * 3 + 1];
  int length = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char root[4];
    UINT type = GetDriveTypeA(fs::RootOf(letter, root));
    bool listed = false, usb_candidate = false;
    switch (type) {
      case DRIVE_REMOVABLE: listed = flags & 1; usb_candidate = !listed; break;
      case DRIVE_FIXED: listed = flags & 2; usb_candidate = !listed; break;
      case DRIVE_CDROM: listed = flags & 8; usb_candidate = !listed; break;
      case DRIVE_REMOTE: listed = flags & 4; break;
      case DRIVE_RAMDISK: listed = flags & 16; break;
      case DRIVE_UNKNOWN:
      case DRIVE_NO_ROOT_DIR:
        // A and B are never offered as unused letters.
        if (letter >= 'C') {
          bool is_remembered = remembered[letter - 'A'];
          listed = (flags == 0 && !is_remembered) || ((flags & 32) && is_remembered);
        }
        break;
    }
    // The bus is queried only for a drive its type has not already listed. With flags 66 a fixed
    // USB disk is listed by bit 2 alone; with flags 64 it takes the query.
    if (!listed && usb_candidate && (flags & 64) && g_platform.nt && g_platform.win2000_up) {
      int on_usb = 0;
      // One drive that cannot be answered ends the whole scan with the error stored there.
      if (!IsStorageDeviceBusTypeUSB(bds, root, &on_usb)) return 0;
      listed = on_usb;
    }
    if (listed) {
      text[length++] = letter;
      text[length++] = ':';
      text[length++] = bds->settings.file_delim;
    }
  }
  if (length) --length;  // no delimiter after the last letter
  // The text has no terminator, so its length is passed along.
  return SetTextResult(bds, result, text, uint32_t(length)) ? 1 : 0;
}

int FnDiskVolInfo(BDS *bds, ExprCell *result, const char *root_text, int32_t request) {
  static char root[kVolumeChars + 1];
  // Copies at most 2049 characters, so an added backslash and the terminator still fit.
  lstrcpynA(root, root_text ? root_text : "", kVolumeChars);
  if (root[0]) {
    if (*fs::LastChar(static_cast<const char *>(root)) == '\\') {
      // A network root passes without the probe: '\' is 0x5C, which clearing bit 0x20 leaves
      // unchanged and which lies above 'Z' (0x5A).
      char upper = char(root[0] & ~0x20);
      if (upper >= 'A' && upper <= 'Z' && !DriveLetterExists(upper)) {
        bds->error.err = kMsgDiskVolInfoInvalidRootPath;
        return 0;
      }
    } else {
      lstrcatA(root, "\\");
    }
  }
  static char label[kVolumeChars], system[kVolumeChars];
  DWORD serial = 0, longest = 0, system_flags = 0;
  // An empty root is passed as null, which makes the platform use the root of the current
  // directory.
  if (!GetVolumeInformationA(root[0] ? root : nullptr, label, kVolumeChars, &serial, &longest, &system_flags, system,
                             kVolumeChars)) {
    DWORD error = GetLastError();
    SaveLastError(bds, long(error), "GetVolumeInformation", 1);
    bool bad_root = error == ERROR_INVALID_DATA || error == ERROR_BAD_NETPATH || error == ERROR_BAD_PATHNAME;
    bds->error.err = bad_root ? kMsgDiskVolInfoInvalidRootPath : kMsgDiskVolInfoFunctionFailed;
    return 0;
  }
  char serial_text[12];
  switch (request) {
    case 1: return SetTextResult(bds, result, label);
    case 2: return SetTextResult(bds, result, system);
    case 3:
      // Serial 0x1A2B3C4D becomes "1A2B-3C4D"; request 4 gives the same value as a signed integer.
      snprintf(serial_text, sizeof serial_text, "%04lX-%04lX", (unsigned long)(serial >> 16),
               (unsigned long)(serial & 0xFFFF));
      return SetTextResult(bds, result, serial_text);
    case 4: SetIntResult(result, int32_t(serial)); return 1;
    case 5: SetIntResult(result, int32_t(longest)); return 1;
    // Requests 6 to 11 each pick one file system flag as 0 or 1: case preserved, case-sensitive
    // names, Unicode names, access control lists, file compression, and compressed volume.
    case 6: SetIntResult(result, (system_flags >> 1) & 1); return 1;
    case 7: SetIntResult(result, system_flags & 1); return 1;
    case 8: SetIntResult(result, (system_flags >> 2) & 1); return 1;
    case 9: SetIntResult(result, (system_flags >> 3) & 1); return 1;
    case 10: SetIntResult(result, (system_flags >> 4) & 1); return 1;
    case 11: SetIntResult(result, (system_flags >> 15) & 1); return 1;
  }
  bds->error.err = kMsgDiskVolInfoInvalidRequestNumber;
  return 0;
}
