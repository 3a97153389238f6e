// In-memory scrambling of script text: the permutation, round trips, and
// the dependence of every stored byte on its position.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "engine/lex/scramble.h"

namespace {

std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each value once, so a round trip uses all 256 entries of both tables. The counter is an int
// because a uint8_t would wrap to 0 and never reach 256.
std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[i] = uint8_t(i);
  return v;
}

// A linear congruential generator with a fixed start, so each run checks the same bytes. The
// product wraps modulo 2^32, and the byte is taken from bit 16 upwards because the lowest bits of
// such a generator repeat after short periods.
std::vector<uint8_t> PseudoRandomText(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (auto &b : v) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  return v;
}

class ScrambleTest : public ::testing::Test {
 protected:
  // The tables are globals that a test may rebuild from another seed, so each test starts by
  // making them anew from the same one.
  void SetUp() override {
    srand(4711);
    InitScriptScrambleTable();
  }
};

TEST_F(ScrambleTest, TableIsAPermutationWithItsInverse) {
  std::vector<int> seen(256, 0);
  int fixed_points = 0;
  for (int v = 0; v < 256; ++v) {
    ++seen[g_scramble[v]];
    EXPECT_EQ(g_unscramble[g_scramble[v]], v) << "value " << v;
    fixed_points += g_scramble[v] == v;
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(seen[v], 1) << "value " << v << " drawn " << seen[v] << " times";
  // A random permutation leaves about one value in place on average; 16 or more would point to a
  // shuffle that hardly ran.
  EXPECT_LT(fixed_points, 16) << "the table looks like the identity";
}

TEST_F(ScrambleTest, TableFollowsTheSeededGenerator) {
  std::vector<uint8_t> first(g_scramble, g_scramble + 256);
  // The table is drawn from rand(), so seeding again before the rebuild has to reproduce it
  // exactly.
  srand(4711);
  InitScriptScrambleTable();
  EXPECT_EQ(std::vector<uint8_t>(g_scramble, g_scramble + 256), first) << "same seed, same table";
  srand(99);
  InitScriptScrambleTable();
  EXPECT_NE(std::vector<uint8_t>(g_scramble, g_scramble + 256), first) << "another seed, another table";
}

TEST_F(ScrambleTest, UnscramblingReturnsTheText) {
  // The empty text must succeed too, and 5000 bytes run well past 256, where the position's low
  // byte starts over.
  const std::vector<std::vector<uint8_t>> texts = {
      {}, Bytes("x"), Bytes("Message(\"a\", \"b\")\n; comment\n"), AllByteValues(), PseudoRandomText(5000)};
  for (const auto &text : texts) {
    std::vector<uint8_t> buffer = text;
    EXPECT_EQ(ScrambleScriptBuffer(nullptr, buffer.data(), uint32_t(buffer.size())), 1);
    for (uint32_t i = 0; i < buffer.size(); ++i) {
      // The stored form is the table entry XORed with the low byte of the position: at position
      // 258 the entry is XORed with 2.
      ASSERT_EQ(buffer[i], uint8_t(g_scramble[text[i]] ^ uint8_t(i))) << "stored byte " << i;
      ASSERT_EQ(UnscrambleByte(buffer[i], i), text[i]) << "byte " << i << " of " << text.size();
    }
  }
}

TEST_F(ScrambleTest, TextChangesInPlace) {
  std::vector<uint8_t> text = Bytes("If x == 1 Then Beep\n");
  std::vector<uint8_t> buffer = text;
  ScrambleScriptBuffer(nullptr, buffer.data(), uint32_t(buffer.size()));
  int same = 0;
  for (size_t i = 0; i < text.size(); ++i) same += buffer[i] == text[i];
  // Single bytes may come out unchanged by chance, so up to 9 of these 20 are accepted.
  EXPECT_LT(same, int(text.size()) / 2) << "most bytes should differ from the clear text";
}

TEST_F(ScrambleTest, CopyAtAnotherPositionDiffersInEveryByte) {
  const std::vector<uint8_t> text = Bytes("x = \"same text\"\nDisplay(1, x, x)\n");
  for (uint32_t offset : {1u, 7u, 100u, 255u, 257u}) {
    std::vector<uint8_t> buffer(offset + 2 * text.size());
    std::copy(text.begin(), text.end(), buffer.begin());
    // The second copy lies offset + 33 bytes after the first. Equal bytes get equal table entries,
    // so the stored ones match only if that distance is a multiple of 256; the distances 34, 40,
    // 133, 288 and 290 are not.
    std::copy(text.begin(), text.end(), buffer.begin() + offset + text.size());
    ScrambleScriptBuffer(nullptr, buffer.data(), uint32_t(buffer.size()));
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_NE(buffer[i], buffer[offset + text.size() + i]) << "byte " << i << " at distance " << offset;
  }
}

TEST_F(ScrambleTest, TerminatorUnscramblesToZeroAtItsPosition) {
  for (uint32_t position : {0u, 1u, 255u, 256u, 70000u}) {
    uint8_t stored = ScrambleByte(0, position);
    EXPECT_EQ(UnscrambleByte(stored, position), 0) << position;
    // The next position has another low byte, also where it wraps from 255 to 0, so the zero is
    // recovered only at its own position.
    EXPECT_NE(UnscrambleByte(stored, position + 1), 0) << "read at the wrong position, " << position;
  }
}

}  // namespace
