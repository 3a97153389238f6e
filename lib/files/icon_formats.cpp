// Bounds-checked readers of .ICO files and of NE and PE icon resources.
#include "lib/files/icon_formats.h"
#include <new>
#include "engine/errors/message_ids.h"

namespace icons {
namespace {

// True when [offset, offset + length) lies inside the block.
bool Fits(Bytes b, uint64_t offset, uint64_t length) { return offset <= b.size && length <= b.size - offset; }
// U16 and U32 put little-endian values together byte by byte, so an offset needs no alignment.
// Neither checks bounds: the caller has to prove the bytes with Fits first.
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

constexpr uint32_t kDosHeader = 64;
constexpr uint32_t kNeHeader = 64;
// The icon type 3 with the high bit that marks a numeric type in an NE table.
constexpr uint16_t kNeIconType = 0x8003;
constexpr uint32_t kSectionHeader = 40;
constexpr uint32_t kIconType = 3;
constexpr uint32_t kGroupIconType = 14;
// A resource tree has three levels (type, name, language); deeper trees
// and more directories than this are treated as malformed.
constexpr int kMaxDepth = 3;
constexpr uint32_t kMaxDirectories = 4096;

// The offset at 0x3C is returned as stored, not yet checked against the file, so each caller
// follows with its own Fits. 0 stands for a missing "MZ" header as well as for a stored 0.
uint32_t NewHeaderOffset(Bytes exe) {
  if (!Fits(exe, 0, kDosHeader) || U16(exe.data) != 0x5A4D) return 0;
  return U32(exe.data + 0x3C);
}

// The section's address in the loaded image, its offset in the file and its size in the file.
struct Section {
  uint32_t va, raw, raw_size;
};

// Only sizes are checked here, not the PE signature; the callers in icons.cpp establish the kind
// with ExeKindOf before they walk.
int FindRsrcSection(Bytes exe, Section *out) {
  uint32_t pe = NewHeaderOffset(exe);
  // The 24 bytes are the signature (4) and the file header (20), which hold the section count and
  // the optional header's size.
  if (!pe || !Fits(exe, pe, 24)) return kMsgIconFunctionsUnrecognizedEXEFile;
  uint32_t sections = U16(exe.data + pe + 6);
  // The section table follows the optional header, whose size the file
  // header gives: 32- and 64-bit images are read alike.
  uint64_t table = uint64_t(pe) + 24 + U16(exe.data + pe + 20);
  if (!Fits(exe, table, uint64_t(sections) * kSectionHeader)) return kMsgIconFunctionsInvalidEXEFile;
  for (uint32_t s = 0; s < sections; ++s) {
    const uint8_t *h = exe.data + table + s * kSectionHeader;
    static const char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    bool same = true;
    // All eight bytes take part, so the name must be padded with zeros and a longer one such as
    // ".rsrc2" does not match. Letter case is ignored.
    for (int i = 0; i < 8 && same; ++i) {
      char c = char(h[i]);
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      same = c == kName[i];
    }
    if (!same) continue;
    out->va = U32(h + 12);
    out->raw = U32(h + 20);
    out->raw_size = U32(h + 16);
    // At least the 16-byte header of the root directory must be in the file.
    if (!Fits(exe, out->raw, 16)) return kMsgIconFunctionsInvalidEXEFile;
    // A raw size beyond the file is cut to the file.
    if (!Fits(exe, out->raw, out->raw_size)) out->raw_size = exe.size - out->raw;
    return 0;
  }
  return kMsgIconFunctionsNoResourcesEXEFile;
}

// The state of one traversal, shared by WalkDirectory and WalkEntry as they call each other.
struct Walk {
  Bytes exe;
  Section rsrc;
  bool (*visit)(const ResourceLeaf &, void *);
  void *context;
  uint32_t directories;
  // Offsets of all directories entered so far, not just those on the current path. A directory
  // reached a second time by any route ends the walk with an error, which also bounds the work.
  uint32_t seen[kMaxDirectories];
  // Set when visit answers false. The loops at each level then end with 0, so an early stop is not
  // reported as an error.
  bool stopped;
};

int WalkDirectory(Walk &w, uint32_t dir, int depth, uint32_t name, uint32_t type_id);

// One entry of a directory at depth (0 the type level).
int WalkEntry(Walk &w, const uint8_t *entry, int depth, uint32_t name, uint32_t type_id) {
  uint32_t id = U32(entry), target = U32(entry + 4);
  if (depth == 0) {
    // At the type level a named type is passed over, even if its low bits equal type_id.
    if ((id & kNamedResource) || id != type_id) return 0;
  } else if (depth == 1) {
    // A name's offset counts from the section start and is turned into a file offset here, so
    // GroupName can read it without the section. With raw 0x400, the id 0x80000120 becomes
    // 0x80000520.
    name = (id & kNamedResource) ? kNamedResource | (w.rsrc.raw + (id & 0x7FFFFFFFu)) : id;
  }
  // The high bit of the target marks a subdirectory; without it the target is the offset of a
  // 16-byte data entry.
  if (target & 0x80000000u) return WalkDirectory(w, target & 0x7FFFFFFFu, depth + 1, name, type_id);
  if (depth == 0) return 0;  // a type without names holds no resource
  if (!Fits(Bytes{w.exe.data + w.rsrc.raw, w.rsrc.raw_size}, target, 16)) return kMsgIconFunctionsInvalidEXEFile;
  const uint8_t *data = w.exe.data + w.rsrc.raw + target;
  uint32_t address = U32(data), size = U32(data + 4);
  // The data address is relative to the loaded image, unlike the directory offsets, and must be
  // rebased. With va 0x3000 and raw 0x800, address 0x3120 lies at file offset 0x920. An address
  // below va would wrap in the subtraction.
  if (address < w.rsrc.va) return kMsgIconFunctionsInvalidEXEFile;
  uint64_t offset = uint64_t(address - w.rsrc.va) + w.rsrc.raw;
  if (!Fits(w.exe, offset, size)) return kMsgIconFunctionsInvalidEXEFile;
  // The entry's id is a language only at the third level; a leaf found directly under the name
  // level gets language 0.
  ResourceLeaf leaf = {name, uint16_t(depth == 2 ? U16(entry) : 0), uint32_t(offset), size};
  if (!w.visit(leaf, w.context)) w.stopped = true;
  return 0;
}

int WalkDirectory(Walk &w, uint32_t dir, int depth, uint32_t name, uint32_t type_id) {
  // Depths 0 to 2 are type, name and language, so the recursion is at most three directories deep
  // whatever the file says.
  if (depth >= kMaxDepth) return kMsgIconFunctionsInvalidEXEFile;
  for (uint32_t i = 0; i < w.directories; ++i)
    if (w.seen[i] == dir) return kMsgIconFunctionsInvalidEXEFile;  // a loop
  if (w.directories == kMaxDirectories) return kMsgIconFunctionsInvalidEXEFile;
  w.seen[w.directories++] = dir;
  // Directory offsets count from the section start, so they are checked against the section and
  // not the whole file.
  Bytes section = {w.exe.data + w.rsrc.raw, w.rsrc.raw_size};
  if (!Fits(section, dir, 16)) return kMsgIconFunctionsInvalidEXEFile;
  const uint8_t *d = section.data + dir;
  // The counts of named and id entries are stored apart, but their entries form one run of
  // eight-byte records, named ones first.
  uint32_t entries = uint32_t(U16(d + 12)) + U16(d + 14);
  if (!Fits(section, uint64_t(dir) + 16, uint64_t(entries) * 8)) return kMsgIconFunctionsInvalidEXEFile;
  for (uint32_t e = 0; e < entries && !w.stopped; ++e) {
    int err = WalkEntry(w, d + 16 + e * 8, depth, name, type_id);
    if (err) return err;
  }
  return 0;
}

// The visitors' search state: what is wanted, how many were counted, and the leaf found when hit
// is set. last_name means something only once any is set, since 0 could be a real id.
struct Pick {
  uint32_t wanted, counted;
  uint32_t last_name;
  bool by_id, any;
  ResourceLeaf found;
  bool hit;
};

// Counts names, not leaves. The walk is depth first, so the languages of one name come in a row:
// leaves named 1, 1, 2 count as two groups, and the first leaf of each stands for it.
bool PickGroup(const ResourceLeaf &leaf, void *context) {
  Pick &p = *static_cast<Pick *>(context);
  if (p.any && leaf.name == p.last_name) return true;  // a further language
  p.any = true, p.last_name = leaf.name;
  if (++p.counted == p.wanted) return p.found = leaf, p.hit = true, false;
  return true;
}

// By id, the first language met is taken. By number, each leaf counts, so an icon stored in two
// languages takes two numbers.
bool PickIcon(const ResourceLeaf &leaf, void *context) {
  Pick &p = *static_cast<Pick *>(context);
  if (p.by_id) {
    if (leaf.name != p.wanted) return true;
    return p.found = leaf, p.hit = true, false;
  }
  if (++p.counted == p.wanted) return p.found = leaf, p.hit = true, false;
  return true;
}

}  // namespace

// Only the first max entries are stored and have their data range checked, while count gives the
// total. A caller must therefore limit count before it indexes images; max 0 with null images just
// counts.
int ReadIcoDirectory(Bytes ico, IcoImage *images, uint32_t max, uint32_t *count) {
  *count = 0;
  if (!Fits(ico, 0, 6) || U16(ico.data) != 0 || U16(ico.data + 2) != 1) return kMsgIconFunctionsInvalidICOFile;
  uint32_t n = U16(ico.data + 4);
  if (!Fits(ico, 6, uint64_t(n) * 16)) return kMsgIconFunctionsInvalidICOFile;
  for (uint32_t i = 0; i < n && i < max; ++i) {
    const uint8_t *e = ico.data + 6 + i * 16;
    IcoImage &m = images[i];
    m.width = e[0], m.height = e[1], m.colors = e[2];
    m.planes = U16(e + 4), m.bits = U16(e + 6);
    m.size = U32(e + 8), m.offset = U32(e + 12);
    // Count is still 0 on this path, as it is set only after the loop.
    if (!Fits(ico, m.offset, m.size)) return kMsgIconFunctionsInvalidICOFile;
  }
  *count = n;
  return 0;
}

// Offset 14 of the 40-byte BITMAPINFOHEADER is its bit count.
uint16_t BitmapBitCount(Bytes file, uint32_t offset) {
  return Fits(file, offset, 40) ? U16(file.data + offset + 14) : 0;
}

int ExeKindOf(Bytes exe) {
  uint32_t header = NewHeaderOffset(exe);
  if (!header) return -1;
  if (Fits(exe, header, kNeHeader) && U16(exe.data + header) == 0x454E) return kExeNe;
  // 248 bytes are the signature, the file header and a 32-bit optional header together. A file
  // with the signature but fewer bytes counts as kExeOther.
  if (Fits(exe, header, 248) && U16(exe.data + header) == 0x4550) return kExePe;
  return kExeOther;
}

// The table is a run of type blocks, each an 8-byte header followed by 12-byte entries. Numbering
// continues across blocks if the icon type occurs more than once.
int FindNeIcon(Bytes exe, uint32_t n, uint32_t *offset, uint32_t *size) {
  uint32_t ne = NewHeaderOffset(exe);
  if (!ne || !Fits(exe, ne, kNeHeader)) return kMsgIconFunctionsUnrecognizedEXEFile;
  // Both offsets count from the NE header. Equal offsets mean that the resource table is empty.
  uint16_t table = U16(exe.data + ne + 0x24), names = U16(exe.data + ne + 0x26);
  if (table == names) return kMsgIconFunctionsNoResourcesEXEFile;
  uint64_t at = uint64_t(ne) + table;
  if (!Fits(exe, at, 2)) return kMsgIconFunctionsInvalidEXEFile;
  uint32_t shift = U16(exe.data + at);
  // With a shift of at most 16, a 16-bit value still fits 32 bits after shifting (0xFFFF << 16),
  // so the casts of offset and size below lose nothing.
  if (shift > 16) return kMsgIconFunctionsInvalidEXEFile;
  at += 2;
  uint32_t counted = 0;
  for (;;) {
    if (!Fits(exe, at, 2)) return kMsgIconFunctionsInvalidEXEFile;
    uint16_t type = U16(exe.data + at);
    if (type == 0) break;
    if (!Fits(exe, at, 8)) return kMsgIconFunctionsInvalidEXEFile;
    uint32_t count = U16(exe.data + at + 2);
    at += 8;
    if (!Fits(exe, at, uint64_t(count) * 12)) return kMsgIconFunctionsInvalidEXEFile;
    if (type == kNeIconType) {
      for (uint32_t i = 0; i < count; ++i) {
        if (++counted != n) continue;
        const uint8_t *info = exe.data + at + i * 12;
        // Offsets and lengths are stored in units of 1 << shift: with shift 4, a stored 0x120
        // means 0x1200. The size is thus a whole number of units and can exceed the image's own
        // length.
        uint64_t o = uint64_t(U16(info)) << shift, s = uint64_t(U16(info + 2)) << shift;
        if (!Fits(exe, o, s)) return kMsgIconFunctionsInvalidEXEFile;
        *offset = uint32_t(o), *size = uint32_t(s);
        return 0;
      }
    }
    at += uint64_t(count) * 12;
  }
  return counted ? kMsgIconFunctionsInvalidIconIndex : kMsgIconFunctionsNoIconsFoundEXE;
}

int WalkPeResources(Bytes exe, uint32_t type_id, bool (*visit)(const ResourceLeaf &, void *), void *context) {
  // The list of directories seen is large for the stack.
  Walk *walk = new (std::nothrow) Walk;
  // Nothing has been read yet, so there is only this error to return.
  if (!walk) return kMsgIconFunctionsMemoryAllocError;
  walk->exe = exe, walk->visit = visit, walk->context = context;
  walk->directories = 0, walk->stopped = false;
  int err = FindRsrcSection(exe, &walk->rsrc);
  // The root directory lies at offset 0 of the section and is the type level.
  if (!err) err = WalkDirectory(*walk, 0, 0, 0, type_id);
  delete walk;
  return err;
}

int FindPeGroup(Bytes exe, uint32_t n, ResourceLeaf *group) {
  Pick p = {};
  p.wanted = n;
  // Number 0 skips the walk and falls to the invalid-index answer below.
  int err = n ? WalkPeResources(exe, kGroupIconType, PickGroup, &p) : 0;
  if (err) return err;
  if (!p.hit) return kMsgIconFunctionsInvalidIconIndex;
  *group = p.found;
  return 0;
}

int32_t CountPeGroups(Bytes exe, int *err) {
  Pick p = {};
  // A count that the directory limit keeps out of reach, so PickGroup never stops the walk and
  // counts all groups.
  p.wanted = UINT32_MAX;
  *err = WalkPeResources(exe, kGroupIconType, PickGroup, &p);
  return *err ? -1 : int32_t(p.counted);
}

// Group entries refer to their images by this id, which is independent of the order in which the
// walk meets the icons.
int FindPeIconById(Bytes exe, uint32_t id, ResourceLeaf *icon) {
  Pick p = {};
  p.wanted = id, p.by_id = true;
  int err = WalkPeResources(exe, kIconType, PickIcon, &p);
  if (err) return err;
  if (!p.hit) return kMsgIconFunctionsErrorAccessingIconGroup;
  *icon = p.found;
  return 0;
}

// The count is stored before the error is looked at, so it is set on every return. After a hit it
// equals n.
int FindPeIconByNumber(Bytes exe, uint32_t n, ResourceLeaf *icon, uint32_t *counted) {
  Pick p = {};
  p.wanted = n;
  int err = WalkPeResources(exe, kIconType, PickIcon, &p);
  *counted = p.counted;
  if (err) return err;
  if (!p.hit) return p.counted ? kMsgIconFunctionsInvalidIconIndex : kMsgIconFunctionsNoIconsFoundEXE;
  *icon = p.found;
  return 0;
}

// A group directory is a 6-byte header and 14 bytes per entry: three entries need 48 bytes. A
// longer leaf is accepted.
int32_t GroupEntryCount(Bytes exe, const ResourceLeaf &group) {
  if (group.size < 6) return -1;
  uint32_t n = U16(exe.data + group.offset + 4);
  if (uint64_t(n) * 14 + 6 > group.size) return -1;
  return int32_t(n);
}

// Nothing is checked here: the caller must have had a count from GroupEntryCount and keep i below
// it. The entry matches an .ICO entry except at its end, where a 16-bit icon id replaces the
// 32-bit file offset.
GroupEntry GroupEntryAt(Bytes exe, const ResourceLeaf &group, uint32_t i) {
  const uint8_t *e = exe.data + group.offset + 6 + i * 14;
  return GroupEntry{e[0], e[1], e[2], U16(e + 4), U16(e + 6), U32(e + 8), U16(e + 12)};
}

}  // namespace icons
