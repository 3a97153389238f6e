// The binary-buffer slot interface that DllCall, the extender services and
// COM use: handles to slots, allocation limits, release, and range checks
// that hold at the edges of 32-bit numbers.
#include <gtest/gtest.h>
#include <climits>
#include "engine/errors/message_ids.h"
#include "lib/values/binary_slots.h"
#include "tests/support/test_instance.h"

namespace {

class BinarySlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(inst_.ready()); }
  // Runs even after a failed ASSERT, so a test may end with slots still allocated.
  void TearDown() override { FreeBinaryBuffers(bds()); }
  BDS *bds() { return inst_.bds(); }
  TestInstance inst_;
};

TEST_F(BinarySlotsTest, AllocGivesZeroFilledLockedBlocksInTheLowestFreeSlot) {
  int32_t a = FnBinaryAlloc(bds(), 64);
  int32_t b = FnBinaryAlloc(bds(), 8);
  ASSERT_EQ(a, kBinaryHandleBase);
  ASSERT_EQ(b, kBinaryHandleBase + 1);
  BinaryBuffer *buf = FindBinaryBuffer(bds(), a);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf->size, 64);
  EXPECT_EQ(buf->eod, 0);
  // Locking a block that is already locked returns the same address and raises its lock count by
  // one. The GlobalUnlock below gives back only the test's own lock, and the slot's lock stays.
  EXPECT_EQ(static_cast<void *>(buf->data), GlobalLock(buf->hmem)) << "the data is the block's locked address";
  GlobalUnlock(buf->hmem);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(buf->data[i], 0) << "byte " << i;
  EXPECT_EQ(FnBinaryFree(bds(), a), 0);
  // Handle b still holds the second slot, which is why the count below is 2 and not 1.
  EXPECT_EQ(FnBinaryAlloc(bds(), 1), kBinaryHandleBase) << "the freed slot is used first";
  EXPECT_EQ(CountBinaryBuffers(bds()), 2);
}

TEST_F(BinarySlotsTest, HandlesOutsideTheTableOrOfFreeSlotsAreRefused) {
  ASSERT_EQ(FnBinaryAlloc(bds(), 4), kBinaryHandleBase);
  // Only slot 0 is in use, so base + 1 is inside the table but free, while base + kBinarySlots is
  // the first handle past its end. INT32_MIN minus a positive base does not fit in 32 bits.
  const int32_t bad[] = {kBinaryHandleBase - 1, kBinaryHandleBase + 1, kBinaryHandleBase + kBinarySlots, 0, -1,
                         INT32_MIN, INT32_MAX};
  for (int32_t handle : bad) {
    bds()->err = 0;
    EXPECT_EQ(BinaryHandleToSlot(bds(), handle), -1) << handle;
    EXPECT_EQ(bds()->err, kMsgBinaryDataInvalidBinaryDataHandlePassed) << handle;
    EXPECT_EQ(FindBinaryBuffer(bds(), handle), nullptr) << handle;
  }
  bds()->err = 0;
  EXPECT_EQ(BinaryHandleToSlot(bds(), kBinaryHandleBase), 0);
  EXPECT_EQ(bds()->err, 0u);
}

TEST_F(BinarySlotsTest, TheTableHoldsOneHundredTwentyEightAndNegativeSizesFail) {
  bds()->err = 0;
  EXPECT_EQ(FnBinaryAlloc(bds(), -1), 0);
  EXPECT_EQ(bds()->err, kMsgBinaryAllocCouldNotAllocateLockBinary);
  // The refused size of -1 took no slot, so the first success here still gets the base handle.
  for (int i = 0; i < kBinarySlots; ++i) ASSERT_EQ(FnBinaryAlloc(bds(), 1), kBinaryHandleBase + i);
  bds()->err = 0;
  EXPECT_EQ(FnBinaryAlloc(bds(), 1), 0);
  EXPECT_EQ(bds()->err, kMsgBinaryDataTooManyOpenBinaryData);
  FreeBinaryBuffers(bds());
  EXPECT_EQ(CountBinaryBuffers(bds()), 0);
  for (const BinaryBuffer &buf : bds()->bin_slots) EXPECT_EQ(buf.hmem, nullptr);
}

TEST(BinaryRanges, NeverWrapAtTheEdgesOfThirtyTwoBits) {
  // The fields are 64 bits wide so that a row can hold sums past INT32_MAX. For example,
  // 2147483646 + 4 is 2147483650, which would wrap to -2147483646 in 32 bits and look as if it lay
  // below the limit of 10.
  struct Case {
    int64_t offset, count, limit;
    bool within;
  } cases[] = {
      {0, 0, 0, true},           {0, 1, 0, false},
      {9, 1, 10, true},          {10, 0, 10, true},
      {10, 1, 10, false},        {-1, 1, 10, false},
      {1, -1, 10, false},        {2147483646, 4, 10, false},
      {1, INT32_MAX, 10, false}, {INT32_MAX, INT32_MAX, INT32_MAX, false},
      {0, INT32_MAX, INT32_MAX, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RangeWithin(c.offset, c.count, c.limit), c.within)
        << c.offset << " + " << c.count << " within " << c.limit;
  EXPECT_TRUE(EndsBeyond(INT32_MAX, 1, INT32_MAX));
  // 5 - 10 is -5, which is not beyond 4 although the start alone is.
  EXPECT_FALSE(EndsBeyond(5, -10, 4));
}

}  // namespace
