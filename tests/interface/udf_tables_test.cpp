// The variable tables of function calls on a host with a small capacity:
// each call's table holds the host's capacity and starts empty though it is
// a reused one, a call that fills it fails with 3097, and every run leaves
// the host's table locked as it found it.
#include <gtest/gtest.h>
#include <string>
#include "runner/host_records.h"
#include "tests/support/dll_host.h"

namespace {

// Fill(3) fills the 8 entries of its table (entry 0, n, i, v1..v3, stale,
// named when it is looked up, and the loop's own); Fill(4) does not fit.
constexpr char kFunctions[] =
    "#DefineFunction Fill(n)\n"
    "For i = 1 To n\n"
    "  v%i% = i\n"
    "Next\n"
    "Return IsDefined(v1) * 10 + IsDefined(stale)\n"
    "#EndFunction\n"
    "#DefineFunction Mark(depth)\n"
    "stale = depth\n"
    "If depth > 0 Then stale = Mark(depth - 1) + Fill(2)\n"
    "Return stale\n"
    "#EndFunction\n";

class UdfTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostOptions options;
    options.var_capacity = 8;
    std::string error;
    ASSERT_TRUE(dll_.Start("udf_tables", &error, options)) << error;
    // The definitions stay with the instance for the runs that follow.
    ASSERT_EQ(dll_.Run(kFunctions), 0u);
  }
  void TearDown() override { dll_.Stop(); }

  UINT TableLocks() const { return GlobalFlags(dll_.host.var_table) & GMEM_LOCKCOUNT; }
  std::string Var(const char *name) { return HostVar(dll_.host, name); }

  DllHost dll_;
};

TEST_F(UdfTablesTest, EveryCallHasTheCapacityAndAnEmptyTable) {
  UINT locks = TableLocks();
  EXPECT_EQ(dll_.Run("a = Fill(3)\n"
                     "m = Mark(3)\n"
                     "b = Fill(3)\n"),
            0u);
  EXPECT_EQ(dll_.ReadLog(), "");
  EXPECT_EQ(Var("a"), "10");
  EXPECT_EQ(Var("m"), "30") << "three levels of Mark, each with a Fill inside";
  EXPECT_EQ(Var("b"), "10") << "the tables Mark and its Fill used come back empty";
  EXPECT_EQ(TableLocks(), locks);
}

TEST_F(UdfTablesTest, ACallBeyondTheCapacityFailsAndTheNextRunCallsAgain) {
  UINT locks = TableLocks();
  EXPECT_NE(dll_.Run("a = Fill(3)\n"
                     "c = Fill(4)\n"
                     "d = 1\n"),
            0u);
  EXPECT_NE(dll_.ReadLog().find("3097"), std::string::npos) << dll_.ReadLog();
  EXPECT_EQ(Var("a"), "10");
  EXPECT_EQ(Var("d"), "<none>") << "the error ends the run";
  EXPECT_EQ(TableLocks(), locks);
  EXPECT_EQ(dll_.Run("e = Fill(3) + Fill(2)\n"), 0u);
  EXPECT_EQ(Var("e"), "20");
  EXPECT_EQ(TableLocks(), locks);
}

}  // namespace
