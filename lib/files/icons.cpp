// The icon script functions: whole files are read into memory and parsed by
// the bounds-checked readers; replacements are written in place through the
// handle the file was read by.
#include "lib/files/icons.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/files/file_exist.h"
#include "lib/files/file_listings.h"
#include "lib/files/icon_formats.h"
#include "engine/core/arrays.h"

namespace {

using icons::Bytes;

// Files larger than this are not icon files or programs worth reading whole.
constexpr DWORD kMaxFileBytes = 256u << 20;

// A file held open and read whole.
struct WholeFile {
  // Stays open after the read, because the replacement writes through it. With share mode 0 this
  // also keeps other programs from opening the file meanwhile.
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint8_t *data = nullptr;
  // Set only once the whole file has been read, so bytes() is an empty block after any failure.
  uint32_t size = 0;
  // The structure owns both the block and the handle. It must not be copied, or both copies would
  // release them.
  ~WholeFile() {
    free(data);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  Bytes bytes() const { return Bytes{data, size}; }
};

// Opens and reads name: 0, open_error when it cannot be opened, read_error
// when it cannot be read whole (or is too large).
int ReadWhole(WholeFile &f, const char *name, DWORD access, DWORD share, int open_error, int read_error) {
  f.handle = CreateFileA(name, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f.handle == INVALID_HANDLE_VALUE) return open_error;
  DWORD high = 0, low = GetFileSize(f.handle, &high);
  // INVALID_FILE_SIZE can also be the low half of a real size, so the last error decides.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return read_error;
  if (high || low > kMaxFileBytes) return read_error;
  // One byte is asked for an empty file, so a null result means that memory ran out.
  f.data = static_cast<uint8_t *>(malloc(low ? low : 1));
  if (!f.data) return kMsgIconFunctionsMemoryAllocError;
  DWORD got = 0;
  // A short read counts as a failure, since the parsers rely on size bytes being filled.
  if (low && (!ReadFile(f.handle, f.data, low, &got, nullptr) || got != low)) return read_error;
  f.size = low;
  return 0;
}

// An executable opened the way the replacement needs it (read and write,
// no sharing) and read whole; its kind in *kind.
int OpenExe(WholeFile &f, const char *exe, int *kind) {
  int err = ReadWhole(f, exe, GENERIC_READ | GENERIC_WRITE, 0, kMsgIconFunctionsEXEFileOpenFailed,
                      kMsgIconFunctionsUnrecognizedEXEFile);
  if (err) return err;
  *kind = icons::ExeKindOf(f.bytes());
  // The file stays open in f even when its kind is refused; f's destructor closes it.
  return *kind < 0 ? kMsgIconFunctionsUnrecognizedEXEFile : 0;
}

// Returns 0 so that a caller can set the error and leave in one statement. A result of 0 can also
// mean that nothing was replaced; the error number tells the two apart.
int Fail(BDS *bds, int err) {
  bds->error.err = err;
  return 0;
}

// Overwrites bytes in place. The offset is passed as a signed 32-bit distance, which the size
// limit in ReadWhole keeps positive.
bool WriteAt(HANDLE h, uint32_t offset, const void *data, uint32_t size) {
  DWORD done = 0;
  return SetFilePointer(h, LONG(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteFile(h, data, size, &done, nullptr) && done == size;
}

// The .ICO file with its first images. The images' offsets point into file.data, so the file has
// to live as long as they are used.
struct IcoSet {
  WholeFile file;
  icons::IcoImage images[icons::kMaxIcoImages];
  uint32_t count = 0;
  // Marks the images ReplaceImage has stored in the program; BuildGroupIconDir reads the marks to
  // decide which entries stay.
  bool written[icons::kMaxIcoImages] = {};
};

int ReadIco(IcoSet &set, const char *ico) {
  int err = ReadWhole(set.file, ico, GENERIC_READ, FILE_SHARE_READ, kMsgIconFunctionsICOFileOpenFailed,
                      kMsgIconFunctionsInvalidICOFile);
  if (!err) err = icons::ReadIcoDirectory(set.file.bytes(), set.images, icons::kMaxIcoImages, &set.count);
  // The directory's total can exceed the array: of 25 images only the first 20 were filled and
  // checked, so count becomes 20.
  if (set.count > icons::kMaxIcoImages) set.count = icons::kMaxIcoImages;
  return err;
}

// Width in the low byte, height in the next: 32 by 16 gives 0x1020.
uint32_t SizeWord(uint8_t width, uint8_t height) { return uint32_t(width) | (uint32_t(height) << 8); }

// Writes the first ICO image of the stored size (and size word, when not 0)
// over the stored image at offset. 1 when written, 0 when none fits, -1
// with *err on a failed write.
int ReplaceImage(HANDLE h, IcoSet &set, uint32_t offset, uint32_t size, uint32_t size_word, bool ne, int *err) {
  // An NE image gets a second pass that looks for a size eight bytes smaller: for a stored 752 it
  // tries 752 across all images, then 744. An exact match anywhere in the set therefore comes
  // first.
  for (int pass = 0; pass < (ne ? 2 : 1); ++pass) {
    uint32_t wanted = pass ? size - 8 : size;
    // Leaves before wanted is used, as size - 8 has wrapped for a size below 8.
    if (pass && size < 8) break;
    for (uint32_t i = 0; i < set.count; ++i) {
      const icons::IcoImage &m = set.images[i];
      // The byte count must match exactly because nothing in the program is moved or resized. An
      // image is not used up by a match and can fill several entries.
      if (m.size != wanted || (size_word && SizeWord(m.width, m.height) != size_word)) continue;
      if (!WriteAt(h, offset, set.file.data + m.offset, m.size)) return *err = kMsgIconFunctionsInvalidEXEFile, -1;
      set.written[i] = true;
      return 1;
    }
  }
  return 0;
}

// The replacement group directory: the header and the entries whose images
// were written. The number of entries dropped, or -1 when nothing is kept.
int32_t BuildGroupIconDir(Bytes exe, const icons::ResourceLeaf &group, const IcoSet &set, uint8_t *out,
                          uint32_t *out_size) {
  int32_t n = icons::GroupEntryCount(exe, group);
  // The header is copied whole, and its entry count is corrected at the end once the kept entries
  // are known.
  memcpy(out, exe.data + group.offset, 6);
  uint32_t kept = 0;
  int32_t dropped = 0;
  // The limit matches the caller's buffer, which has room for the header and kMaxIcoImages
  // entries.
  for (int32_t e = 0; e < n && e < int32_t(icons::kMaxIcoImages); ++e) {
    icons::GroupEntry g = icons::GroupEntryAt(exe, group, uint32_t(e));
    bool written = false;
    for (uint32_t i = 0; i < set.count; ++i)
      if (set.images[i].size == g.bytes) {
        written = set.written[i];
        break;
      }
    if (!written) {
      ++dropped;
      continue;
    }
    // Kept entries close up over dropped ones but are otherwise unchanged, so they still refer to
    // the same icon ids.
    memcpy(out + 6 + kept * 14, exe.data + group.offset + 6 + uint32_t(e) * 14, 14);
    ++kept;
  }
  out[4] = uint8_t(kept), out[5] = uint8_t(kept >> 8);
  *out_size = 6 + kept * 14;
  return kept ? dropped : -1;
}

// The group's name for the resource update: its id, or its name copied
// from the file (at most 79 characters) into name.
bool GroupName(Bytes exe, uint32_t leaf_name, char *name, LPCSTR *out) {
  // A numeric id travels in the pointer itself, the form the resource functions expect.
  if (!(leaf_name & icons::kNamedResource)) return *out = MAKEINTRESOURCEA(leaf_name & 0xFFFF), true;
  uint32_t at = leaf_name & ~icons::kNamedResource;
  if (uint64_t(at) + 2 > exe.size) return false;
  // A stored name is a 16-bit length followed by that many UTF-16 units without a terminator, so
  // one has to be added.
  uint32_t length = uint32_t(exe.data[at] | (exe.data[at + 1] << 8));
  // 79 units and the terminator fill wide exactly. The second test keeps the whole name inside the
  // file.
  if (length > 79 || uint64_t(at) + 2 + length * 2 > exe.size) return false;
  wchar_t wide[80];
  for (uint32_t i = 0; i < length; ++i) wide[i] = wchar_t(exe.data[at + 2 + 2 * i] | (exe.data[at + 3 + 2 * i] << 8));
  wide[length] = 0;
  // Also fails when the ANSI form needs more than 80 bytes, which double-byte characters can
  // cause.
  if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, name, 80, nullptr, nullptr)) return false;
  return *out = name, true;
}

}  // namespace

// Images are overwritten in place through the open handle, and then, if asked, the group directory
// is cut to the images written. Returns how many images were replaced: at most 1 for an NE
// program, and 0 without an error when no image has a matching size.
int FnIconReplace(BDS *bds, const char *exe, const char *ico, int32_t number, int32_t flags) {
  if (number < 1) return Fail(bds, kMsgIconFunctionsInvalidIconIndex);
  if (!FnFileExist(bds, exe, 0)) return Fail(bds, kMsgIconFunctionsEXEFileNotFound);
  if (!FnFileExist(bds, ico, 0)) return Fail(bds, kMsgIconFunctionsICOFileNotFound);
  IcoSet set;
  int err = 0;
  int32_t written = 0;
  uint8_t directory[6 + 14 * icons::kMaxIcoImages];
  uint32_t directory_size = 0;
  int32_t dropped = -1;
  icons::ResourceLeaf group = {};
  char name[80];
  LPCSTR group_name = nullptr;
  {
    // What is needed after the block (the directory, the group and its name) is kept in variables
    // outside it, since f's bytes are freed at its end.
    WholeFile f;
    int kind = 0;
    err = OpenExe(f, exe, &kind);
    if (err) return Fail(bds, err);
    if (kind == icons::kExeOther) return Fail(bds, kMsgIconFunctionsNotWindowsEXEFile);
    err = ReadIco(set, ico);
    if (err) return Fail(bds, err);
    Bytes bytes = f.bytes();
    if (kind == icons::kExeNe) {
      uint32_t offset = 0, size = 0;
      err = icons::FindNeIcon(bytes, uint32_t(number), &offset, &size);
      if (err) return Fail(bds, err);
      int r = ReplaceImage(f.handle, set, offset, size, 0, true, &err);
      if (r < 0) return Fail(bds, err);
      // An NE program is finished here; flags has no effect on it.
      return r;
    }
    err = icons::FindPeGroup(bytes, uint32_t(number), &group);
    // Only a bad number keeps its own message; other walk errors are reported as a group access
    // error.
    if (err) return Fail(bds, err == kMsgIconFunctionsInvalidIconIndex ? err : kMsgIconFunctionsErrorAccessingIconGroup);
    int32_t entries = icons::GroupEntryCount(bytes, group);
    if (entries < 0) return Fail(bds, kMsgIconFunctionsErrorAccessingIconGroup);
    uint32_t first_id = entries ? icons::GroupEntryAt(bytes, group, 0).id : 0;
    for (int32_t e = 0; e < entries && e < int32_t(icons::kMaxIcoImages); ++e) {
      icons::GroupEntry g = icons::GroupEntryAt(bytes, group, uint32_t(e));
      icons::ResourceLeaf image;
      uint32_t counted = 0;
      err = icons::FindPeIconByNumber(bytes, first_id + uint32_t(e), &image, &counted);
      if (!err && ReplaceImage(f.handle, set, image.offset, image.size, SizeWord(g.width, g.height), false, &err) > 0)
        ++written;
      if (err) break;
    }
    // Bit 0 of flags asks for entries without a replaced image to be removed from the group.
    if (!err && (flags & 1)) {
      dropped = BuildGroupIconDir(bytes, group, set, directory, &directory_size);
      // Without a usable name the update has no target, so dropped is set to -1 and the directory
      // stays as it is.
      if (dropped > 0 && !GroupName(bytes, group.name, name, &group_name)) dropped = -1;
    }
  }  // the program is closed before the platform's resource update opens it
  if (err) return Fail(bds, err);
  // A group left without any entry keeps its directory: the program keeps an icon.
  if (dropped > 0) {
    // FALSE keeps the program's other resources.
    HANDLE update = BeginUpdateResourceA(exe, FALSE);
    if (update) {
      // Type 14 is RT_GROUP_ICON. Using the group's own name and language replaces its directory
      // instead of adding a second one.
      UpdateResourceA(update, MAKEINTRESOURCEA(14), group_name, group.language, directory, directory_size);
      // FALSE here writes the update; TRUE would discard it.
      EndUpdateResourceA(update, FALSE);
    }
  }
  return written;
}

// Builds an .ICO file from one icon group of a PE program: header, directory entries, then the
// image data in the same order. Returns the number of images written.
int FnIconExtract(BDS *bds, const char *exe, const char *ico, int32_t number) {
  if (number < 1) return Fail(bds, kMsgIconFunctionsInvalidIconIndex);
  if (!FnFileExist(bds, exe, 0)) return Fail(bds, kMsgIconFunctionsEXEFileNotFound);
  WholeFile f;
  int kind = 0;
  int err = OpenExe(f, exe, &kind);
  if (err) return Fail(bds, err);
  if (kind != icons::kExePe) return Fail(bds, kMsgIconFunctionsUnsupportedEXEFile);
  Bytes bytes = f.bytes();
  icons::ResourceLeaf group;
  err = icons::FindPeGroup(bytes, uint32_t(number), &group);
  if (err) return Fail(bds, err == kMsgIconFunctionsInvalidIconIndex ? err : kMsgIconFunctionsErrorAccessingIconGroup);
  int32_t entries = icons::GroupEntryCount(bytes, group);
  if (entries < 0) return Fail(bds, kMsgIconFunctionsErrorAccessingIconGroup);
  // Every image is found, and its stored size checked against the entry's,
  // before the .ICO file is touched.
  icons::ResourceLeaf *images = static_cast<icons::ResourceLeaf *>(malloc(sizeof(icons::ResourceLeaf) * (entries + 1)));
  // The allocation has one element to spare, so a group without entries does not ask for zero
  // bytes.
  if (!images) return Fail(bds, kMsgIconFunctionsMemoryAllocError);
  uint64_t total = 6 + 16ull * uint32_t(entries);
  for (int32_t e = 0; e < entries && !err; ++e) {
    icons::GroupEntry g = icons::GroupEntryAt(bytes, group, uint32_t(e));
    err = icons::FindPeIconById(bytes, g.id, &images[e]);
    // A stored image may be longer than its entry says; only the entry's byte count is copied
    // below.
    if (!err && images[e].size < g.bytes) err = kMsgIconFunctionsErrorAccessingIconGroup;
    total += g.bytes;
  }
  // The sum is 64-bit, so it cannot wrap before this test. Once it has passed, the 32-bit offsets
  // written below cannot wrap either.
  if (!err && total > kMaxFileBytes) err = kMsgIconFunctionsErrorAccessingIconGroup;
  if (err) {
    free(images);
    return Fail(bds, kMsgIconFunctionsErrorAccessingIconGroup);
  }
  // An existing file is replaced whole: a shorter icon leaves no stale tail.
  HANDLE out = CreateFileA(ico, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    free(images);
    return Fail(bds, kMsgIconFunctionsICOFileOpenFailed);
  }
  bool ok = true;
  DWORD done = 0;
  // Reserved word 0, type 1 for icons, then the entry count with its low byte first.
  uint8_t header[6] = {0, 0, 1, 0, uint8_t(entries), uint8_t(entries >> 8)};
  ok = WriteFile(out, header, 6, &done, nullptr) && done == 6;
  // Image data starts after the complete directory: with three entries, at 6 + 48 = 54.
  uint32_t offset = 6 + 16 * uint32_t(entries);
  for (int32_t e = 0; e < entries && ok; ++e) {
    icons::GroupEntry g = icons::GroupEntryAt(bytes, group, uint32_t(e));
    // The fields up to the bit count are carried over; the remaining eight bytes start as zero and
    // are filled next.
    uint8_t entry[16] = {g.width, g.height, g.colors, 0, uint8_t(g.planes), uint8_t(g.planes >> 8),
                         uint8_t(g.bits), uint8_t(g.bits >> 8)};
    // The byte count goes to bytes 8 to 11 and the file offset to 12 to 15, where the group entry
    // had its icon id.
    for (int b = 0; b < 4; ++b) entry[8 + b] = uint8_t(g.bytes >> (8 * b)), entry[12 + b] = uint8_t(offset >> (8 * b));
    ok = WriteFile(out, entry, 16, &done, nullptr) && done == 16;
    // Each image follows the one before: after a first image of 744 bytes at 54, the second is at
    // 798.
    offset += g.bytes;
  }
  int32_t written = 0;
  // The data must be written in entry order with exactly these sizes, or the offsets already in
  // the directory would be wrong.
  for (int32_t e = 0; e < entries && ok; ++e) {
    uint32_t size = icons::GroupEntryAt(bytes, group, uint32_t(e)).bytes;
    ok = WriteFile(out, bytes.data + images[e].offset, size, &done, nullptr) && done == size;
    if (ok) ++written;
  }
  CloseHandle(out);
  free(images);
  if (!ok) return Fail(bds, kMsgIconFunctionsICOFileWriteFailed);
  return written;
}

namespace {

void StoreInt(ValueCell *cell, int32_t value) { cell->integer = value, cell->flags = VAL_INT; }

// A row of the info array: index, width, height, bit count; row 0 holds the
// count and the column titles.
void FillRow(ValueCell *row[4], int32_t index, int32_t width, int32_t height, int32_t bits) {
  StoreInt(row[0], index), StoreInt(row[1], width), StoreInt(row[2], height), StoreInt(row[3], bits);
}
bool FillTitles(BDS *bds, ValueCell *row[4], int32_t count) {
  StoreInt(row[0], count);
  if (!StoreText(bds, row[1], "WIDTH") || !StoreText(bds, row[2], "HEIGHT") || !StoreText(bds, row[3], "COLOR DEPTH"))
    return bds->error.err = kMsgMemoryAllocationFailureOutMemoryStrings, false;
  return true;
}

// A file that cannot be read or is no valid .ICO is not an error here: the result is an array with
// just the title row and a count of 0.
int IcoFileIconInfo(BDS *bds, ExprCell *result, const char *file) {
  WholeFile f;
  uint32_t count = 0;
  // The two error numbers merely have to differ from 0, since they are not passed on.
  if (!ReadWhole(f, file, GENERIC_READ, FILE_SHARE_READ, 1, 1)) {
    // The directory is read whole here, not just its first images.
    if (icons::ReadIcoDirectory(f.bytes(), nullptr, 0, &count)) count = 0;
  }
  if (CreateMyArray(bds, &result->v, int32_t(count + 1), 4, 0, 0, 0, 0, 2) < 0) return 0;
  MyArray *array = LiveArray(result->v.text);
  if (!array || !array->cells) return bds->error.err = kMsgErrorAccessingArrayData, 0;
  auto row = [&](uint32_t r, ValueCell *cells[4]) {
    for (uint32_t c = 0; c < 4; ++c) {
      uint32_t subs[kMaxArrayDims] = {r, c};
      cells[c] = &array->cells[ArrayElementIndex(bds, array, subs)];
    }
  };
  ValueCell *cells[4];
  row(0, cells);
  if (!FillTitles(bds, cells, int32_t(count))) return 0;
  // Reading the entries directly is within bounds because ReadIcoDirectory has checked that the
  // table for all count entries fits.
  for (uint32_t i = 0; i < count; ++i) {
    icons::IcoImage m;
    const uint8_t *e = f.data + 6 + i * 16;
    m.width = e[0], m.height = e[1];
    m.bits = uint16_t(e[6] | (e[7] << 8));
    m.offset = uint32_t(e[12]) | (uint32_t(e[13]) << 8) | (uint32_t(e[14]) << 16) | (uint32_t(e[15]) << 24);
    // An entry may leave its bit count 0, and then the bitmap header supplies it. Image offsets
    // were not checked when max was 0, so this relies on the bounds check in BitmapBitCount.
    uint16_t bits = m.bits ? m.bits : icons::BitmapBitCount(f.bytes(), m.offset);
    row(i + 1, cells);
    FillRow(cells, int32_t(i + 1), m.width, m.height, bits);
  }
  return 1;
}

// Makes two passes over the groups: the first finds the largest one, which fixes the array's size,
// and the second fills the rows. A missing file or one that is not PE gives an array with a group
// count of 0.
int ExeIconInfo(BDS *bds, ExprCell *result, const char *file) {
  WholeFile f;
  int kind = 0;
  int32_t groups = 0, largest = 0;
  if (FnFileExist(bds, file, 0) && !OpenExe(f, file, &kind) && kind == icons::kExePe) {
    int err = 0;
    groups = icons::CountPeGroups(f.bytes(), &err);
    for (int32_t g = 1; g <= groups; ++g) {
      icons::ResourceLeaf group;
      int32_t n = icons::FindPeGroup(f.bytes(), uint32_t(g), &group) ? -1 : icons::GroupEntryCount(f.bytes(), group);
      if (n < 0) {
        // One unreadable group discards the whole result, as groups and largest are both reset to
        // 0 below.
        groups = -1;
        break;
      }
      if (n > largest) largest = n;
    }
    if (groups < 0) groups = 0, largest = 0;
  }
  // Cleared before the array is created, so an unreadable file leaves no error while a failure
  // from here on still shows.
  bds->error.err = 0;
  // All groups share the size of the largest: two groups of 3 and 5 images give 3 by 6 by 4 cells.
  // Index 0 of the first two dimensions is kept for the count and the titles.
  if (CreateMyArray(bds, &result->v, groups + 1, largest + 1, 4, 0, 0, 0, 3) < 0) return 0;
  MyArray *array = LiveArray(result->v.text);
  if (!array || !array->cells) return bds->error.err = kMsgErrorAccessingArrayData, 0;
  auto row = [&](uint32_t g, uint32_t r, ValueCell *cells[4]) {
    for (uint32_t c = 0; c < 4; ++c) {
      uint32_t subs[kMaxArrayDims] = {g, r, c};
      cells[c] = &array->cells[ArrayElementIndex(bds, array, subs)];
    }
  };
  ValueCell *cells[4];
  // In plane 0 only the first cell is filled, with the number of groups.
  row(0, 0, cells);
  StoreInt(cells[0], groups);
  for (int32_t g = 1; g <= groups; ++g) {
    icons::ResourceLeaf group;
    if (icons::FindPeGroup(f.bytes(), uint32_t(g), &group)) return bds->error.err = kMsgIconFunctionsErrorAccessingIconGroup, 0;
    // Cannot be -1 here, because the first pass read the same bytes and accepted each group.
    int32_t n = icons::GroupEntryCount(f.bytes(), group);
    row(uint32_t(g), 0, cells);
    if (!FillTitles(bds, cells, n)) return 0;
    // In a group smaller than the largest, the rows after n are not filled; the count in the
    // group's title row tells where to stop.
    for (int32_t i = 0; i < n; ++i) {
      icons::GroupEntry e = icons::GroupEntryAt(f.bytes(), group, uint32_t(i));
      row(uint32_t(g), uint32_t(i + 1), cells);
      FillRow(cells, i + 1, e.width, e.height, e.bits);
    }
  }
  return 1;
}

}  // namespace

// Type 0 reads a program and gives a three-dimensional array; type 1 reads an .ICO file and gives
// a two-dimensional one.
int FnIconInfo(BDS *bds, ExprCell *result, const char *file, int32_t type) {
  if (type == 0) return ExeIconInfo(bds, result, file);
  if (type == 1) return IcoFileIconInfo(bds, result, file);
  return Fail(bds, kMsgIconFunctionsInvalidFiletype);
}
