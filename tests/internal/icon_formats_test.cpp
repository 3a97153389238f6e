// The icon readers on made byte blocks: a minimal program with one icon
// group, read through 32- and 64-bit optional headers, and the malformed
// variants (loops, data outside the file, counts beyond the block).
#include "lib/files/icon_formats.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/errors/message_ids.h"

namespace {

void Put16(std::vector<uint8_t> &b, uint32_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put32(std::vector<uint8_t> &b, uint32_t at, uint32_t v) { Put16(b, at, v & 0xFFFF), Put16(b, at + 2, v >> 16); }

constexpr uint32_t kPe = 64, kVa = 0x1000;
constexpr uint32_t kLeafDirectory = 0x30, kDataEntry = 0x48, kGroup = 0x58;

// A program whose only resource is group id 1 (one 16x16 entry, icon id 7);
// optional is the size of its optional header (224 for 32-bit, 240 for 64-bit).
std::vector<uint8_t> MadeProgram(uint32_t optional, uint32_t *rsrc_out) {
  uint32_t table = kPe + 24 + optional, rsrc = (table + 40 + 15) & ~15u;
  std::vector<uint8_t> b(rsrc + kGroup + 20, 0);
  b[0] = 'M', b[1] = 'Z';
  Put32(b, 0x3C, kPe);
  b[kPe] = 'P', b[kPe + 1] = 'E';
  Put16(b, kPe + 6, 1);
  Put16(b, kPe + 20, optional);
  memcpy(&b[table], ".rsrc", 5);
  Put32(b, table + 12, kVa);
  Put32(b, table + 16, kGroup + 20);
  Put32(b, table + 20, rsrc);
  auto directory = [&](uint32_t at, uint32_t id, uint32_t target) {
    Put16(b, rsrc + at + 14, 1);
    Put32(b, rsrc + at + 16, id);
    Put32(b, rsrc + at + 20, target);
  };
  directory(0, 14, 0x80000000u | 0x18);
  directory(0x18, 1, 0x80000000u | kLeafDirectory);
  directory(kLeafDirectory, 0x409, kDataEntry);
  Put32(b, rsrc + kDataEntry, kVa + kGroup);
  Put32(b, rsrc + kDataEntry + 4, 20);
  Put16(b, rsrc + kGroup + 2, 1);
  Put16(b, rsrc + kGroup + 4, 1);
  b[rsrc + kGroup + 6] = 16, b[rsrc + kGroup + 7] = 16;
  Put32(b, rsrc + kGroup + 14, 296);
  Put16(b, rsrc + kGroup + 18, 7);
  *rsrc_out = rsrc;
  return b;
}

icons::Bytes Of(const std::vector<uint8_t> &b) { return icons::Bytes{b.data(), uint32_t(b.size())}; }

TEST(IconFormats, ReadsTheGroupThrough32And64BitHeaders) {
  for (uint32_t optional : {224u, 240u}) {
    uint32_t rsrc = 0;
    std::vector<uint8_t> b = MadeProgram(optional, &rsrc);
    EXPECT_EQ(icons::ExeKindOf(Of(b)), icons::kExePe);
    icons::ResourceLeaf group;
    ASSERT_EQ(icons::FindPeGroup(Of(b), 1, &group), 0) << optional;
    EXPECT_EQ(group.name, 1u);
    EXPECT_EQ(group.language, 0x409);
    ASSERT_EQ(icons::GroupEntryCount(Of(b), group), 1);
    icons::GroupEntry e = icons::GroupEntryAt(Of(b), group, 0);
    EXPECT_EQ(e.width, 16);
    EXPECT_EQ(e.bytes, 296u);
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(icons::FindPeGroup(Of(b), 2, &group), kMsgIconFunctionsInvalidIconIndex);
    EXPECT_EQ(icons::FindPeIconById(Of(b), 7, &group), kMsgIconFunctionsErrorAccessingIconGroup);
  }
}

TEST(IconFormats, MalformedProgramsGiveErrors) {
  struct Case {
    const char *what;
    uint32_t offset;  // from the resource section; the value is 4 bytes
    uint32_t value;
    int32_t expected_count;  // CountPeGroups
  } cases[] = {
      {"a leaf directory pointing back at its parent", kLeafDirectory + 20, 0x80000000u | 0x18, -1},
      {"a directory pointing at itself", 0x18 + 20, 0x80000000u | 0x18, -1},
      {"a subdirectory outside the section", 20, 0x80000000u | 0x7FFFFFF0u, -1},
      {"a data entry outside the section", kLeafDirectory + 20, 0x7FFFFFF0u, -1},
      {"data below the section's address", kDataEntry, 0x10, -1},
      {"data beyond the file", kDataEntry + 4, 0xFFFFFFF0u, -1},
      {"more entries than the section holds", 12, 0xFFFF0000u, -1},
  };
  for (const Case &c : cases) {
    uint32_t rsrc = 0;
    std::vector<uint8_t> b = MadeProgram(224, &rsrc);
    Put32(b, rsrc + c.offset, c.value);
    int err = 0;
    EXPECT_EQ(icons::CountPeGroups(Of(b), &err), c.expected_count) << c.what;
    EXPECT_EQ(err, kMsgIconFunctionsInvalidEXEFile) << c.what;
  }
  uint32_t rsrc = 0;
  std::vector<uint8_t> b = MadeProgram(224, &rsrc);
  Put16(b, rsrc + kGroup + 4, 2);  // two entries in a 20-byte group
  icons::ResourceLeaf group;
  ASSERT_EQ(icons::FindPeGroup(Of(b), 1, &group), 0);
  EXPECT_EQ(icons::GroupEntryCount(Of(b), group), -1);
  b = MadeProgram(224, &rsrc);
  Put16(b, kPe + 20, 0xFFFF);  // an optional header beyond the file
  int err = 0;
  EXPECT_EQ(icons::CountPeGroups(Of(b), &err), -1);
  EXPECT_EQ(err, kMsgIconFunctionsInvalidEXEFile);
  // every cut of the program fails cleanly or reads what is whole
  b = MadeProgram(240, &rsrc);
  for (uint32_t cut = 0; cut < b.size(); ++cut) {
    icons::Bytes part = {b.data(), cut};
    icons::ResourceLeaf leaf;
    if (icons::FindPeGroup(part, 1, &leaf) == 0) {
      EXPECT_LE(uint64_t(leaf.offset) + leaf.size, cut);
      icons::GroupEntryCount(part, leaf);
    }
  }
}

TEST(IconFormats, IcoDirectoryChecksCountsAndImages) {
  std::vector<uint8_t> ico(6 + 16 + 8, 0);
  Put16(ico, 2, 1);
  Put16(ico, 4, 1);
  Put32(ico, 6 + 8, 8);
  Put32(ico, 6 + 12, 22);
  icons::IcoImage images[icons::kMaxIcoImages];
  uint32_t count = 0;
  EXPECT_EQ(icons::ReadIcoDirectory(Of(ico), images, icons::kMaxIcoImages, &count), 0);
  EXPECT_EQ(count, 1u);
  Put32(ico, 6 + 8, 9);  // one byte beyond the file
  EXPECT_EQ(icons::ReadIcoDirectory(Of(ico), images, icons::kMaxIcoImages, &count), kMsgIconFunctionsInvalidICOFile);
  Put32(ico, 6 + 8, 8);
  Put16(ico, 4, 0xFFFF);
  EXPECT_EQ(icons::ReadIcoDirectory(Of(ico), images, icons::kMaxIcoImages, &count), kMsgIconFunctionsInvalidICOFile);
  EXPECT_EQ(icons::BitmapBitCount(Of(ico), 22), 0);  // fewer than 40 bytes
}

}  // namespace
