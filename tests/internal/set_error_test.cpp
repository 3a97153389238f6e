// The two ways a failure is stored: over an error already set, or only
// when none is set yet.
#include <gtest/gtest.h>
#include "engine/errors/message_ids.h"
#include "engine/errors/set_error.h"
#include "tests/support/test_instance.h"

namespace {

TEST(SetError, OverwriteReplacesAndKeepFirstLeavesAnErrorAlreadySet) {
  TestInstance instance;
  ASSERT_TRUE(instance.ready());
  BDS *bds = instance.bds();
  struct Case {
    int (*store)(BDS *, uint16_t);
    uint16_t before;
    uint16_t expected;
  };
  const Case cases[] = {
      {&OverwriteError, 0, kMsgOleTypeMismatch},
      {&OverwriteError, kMsgOleMemberNotFound, kMsgOleTypeMismatch},
      {&KeepFirstError, 0, kMsgOleTypeMismatch},
      {&KeepFirstError, kMsgOleMemberNotFound, kMsgOleMemberNotFound},
  };
  for (const Case &c : cases) {
    bds->error.err = c.before;
    EXPECT_EQ(c.store(bds, kMsgOleTypeMismatch), 0);
    EXPECT_EQ(bds->error.err, c.expected) << "error before: " << c.before;
  }
  bds->error.err = 0;
}

}  // namespace
