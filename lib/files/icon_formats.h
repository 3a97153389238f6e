// Readers of the icon-bearing file formats over a file held whole in memory:
// the .ICO directory, the NE resource table and the PE resource directory.
// Every offset, count and size taken from the bytes is checked against the
// block before it is used, so a malformed file gives an error, never a read
// outside it.
#pragma once
#include <cstdint>

namespace icons {

// A file's bytes (not owned).
struct Bytes {
  const uint8_t *data;
  uint32_t size;
};

// One image of an .ICO directory; offset and size lie inside the file.
struct IcoImage {
  uint8_t width, height, colors;
  uint16_t planes, bits;
  uint32_t size, offset;
};

// Icon entries kept of one .ICO file or group (the rest are ignored).
constexpr uint32_t kMaxIcoImages = 20;

// Reads the ICONDIR and up to max entries of ico into images. The total
// count in *count. 0, or the message number 1306 (short file, bad header,
// entry data outside the file).
int ReadIcoDirectory(Bytes ico, IcoImage *images, uint32_t max, uint32_t *count);

// The bit count of the bitmap header at an image's offset (0 when the 40
// bytes are not all in the file).
uint16_t BitmapBitCount(Bytes file, uint32_t offset);

// The kinds ExeFileKind tells apart.
enum ExeKind : int { kExeOther = 0, kExeNe = 1, kExePe = 2 };
// The kind of exe, or -1 for a missing or bad DOS header (1309).
int ExeKindOf(Bytes exe);

// The NE icon image number n (from 1): its file offset and size, both inside
// the file. 0, or 1311 (no resource table), 1466 (fewer images) or 1314
// (none), 1313 (table outside the file).
int FindNeIcon(Bytes exe, uint32_t n, uint32_t *offset, uint32_t *size);

// A leaf of the resource tree under one type: the resource's id (or, for a
// named one, kNamedResource | its name's offset in the file) and its data,
// inside the file.
constexpr uint32_t kNamedResource = 0x80000000u;
struct ResourceLeaf {
  uint32_t name;
  uint16_t language;
  uint32_t offset, size;
};

// Calls visit(leaf, context) for each data entry under the top-level type
// type_id of a PE file, depth first, named entries before id entries; visit
// answers false to stop. 0, or 1311 (no ".rsrc" section), 1313 (a directory,
// entry or data outside the file or its section, a loop, too deep a tree).
int WalkPeResources(Bytes exe, uint32_t type_id, bool (*visit)(const ResourceLeaf &, void *), void *context);

// The group n (from 1) of RT_GROUP_ICON in enumeration order (the first
// language of each name): 0, 1466 (no such group) or a walk error.
int FindPeGroup(Bytes exe, uint32_t n, ResourceLeaf *group);
// The number of icon groups, or -1 after a walk error (in *err).
int32_t CountPeGroups(Bytes exe, int *err);
// The RT_ICON resource of an id: 0, 1680 (none) or a walk error.
int FindPeIconById(Bytes exe, uint32_t id, ResourceLeaf *icon);
// The n-th (from 1) RT_ICON data entry in walk order: 0, 1466 when some were
// counted, 1314 when none, or a walk error.
int FindPeIconByNumber(Bytes exe, uint32_t n, ResourceLeaf *icon, uint32_t *counted);

// One entry of a group directory.
struct GroupEntry {
  uint8_t width, height, colors;
  uint16_t planes, bits;
  uint32_t bytes;
  uint16_t id;
};
// The entry count of a group directory held in exe at leaf, or -1 when the
// leaf is too short for its header or its entries (1680).
int32_t GroupEntryCount(Bytes exe, const ResourceLeaf &group);
// Entry i (below GroupEntryCount) of the group.
GroupEntry GroupEntryAt(Bytes exe, const ResourceLeaf &group, uint32_t i);

}  // namespace icons
