// Line execution as a host sees it: the cancel handler (a host function that
// answers "cancel" raises it), the error box under each ErrorMode with its
// Continue answered by a watcher, and the run state that one run must not
// hand to the next.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "engine/core/bds.h"
#include "engine/core/host_call.h"
#include "engine/lex/keyword_table.h"
#include "host/exports.h"
#include "host/script_loader.h"
#include "tests/support/box_watcher.h"
#include "tests/support/dll_host.h"

namespace {

constexpr int32_t kAnswerCancel = -5;  // an extender's or host's "the user cancelled"
constexpr int kButtonContinue = IDOK;  // "Continue" in the box with Continue and Exit, else "OK"


// The host's one function: cancelnow() answers as a cancelled dialog does.
int32_t WINAPI CancellingHost(HWND, HMODULE, uint32_t, int32_t function, void *, void *, void *, void *, int32_t,
                              void *) {
  return function == 0 ? kAnswerCancel : 0;
}

struct HostTable {
  KeywordEntry entries[2]{};
  HostTable() {
    KeywordEntry &e = entries[0];
    e.kind = KIND_FUNCTION;
    e.name_len = uint16_t(strlen("cancelnow"));
    strcpy(e.name, "cancelnow");
  }
};

class LineExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dll_.Start("lines", &error)) << error;
  }
  void TearDown() override { dll_.Stop(); }

  void SetQuiet(bool on) {
    Peek p(dll_.host.bds);
    p.bds->quiet.quiet_mode = on;
  }

  // Runs a script; answers its final error.
  uint32_t Run(const std::string &text) { return dll_.Run(text, CancellingHost, table_.entries); }
  // A variable of the host's table: its integer, or its text; "<none>".
  std::string Var(const char *name) { return HostVar(dll_.host, name); }

  DllHost dll_;
  HostTable table_;
};

TEST_F(LineExecutionTest, CancelLabelTakesEveryCancelWithoutBeingArmed) {
  EXPECT_EQ(Run("n = 0\n"
                "cancelnow()\n"
                "Exit\n"
                ":Cancel\n"
                "n = n + 1\n"
                "If n < 3 Then cancelnow()\n"
                "text = kqerrortextstring\n"
                "info = kqerroradditionalinfo\n"
                "first = kqerrorarray[0]\n"),
            0u);
  EXPECT_EQ(Var("n"), "3");
  EXPECT_EQ(Var("text"), "Cancel");
  EXPECT_EQ(Var("info"), "User pressed Cancel");
  EXPECT_EQ(Var("first"), "9999");
}

TEST_F(LineExecutionTest, CancelWithoutHandlerEndsTheRun) {
  EXPECT_EQ(Run("n = 0\ncancelnow()\nn = 1\n"), 9999u);
  EXPECT_EQ(Var("n"), "0");
}

TEST_F(LineExecutionTest, CancelModeOneJumpsOnceAndModeZeroTurnsTheLabelOff) {
  EXPECT_EQ(Run("IntControl(72, 1, 0, \"\", \"\")\n"
                "n = 0\n"
                "cancelnow()\n"
                "Exit\n"
                ":CANCEL\n"
                "n = n + 1\n"
                "mode = IntControl(72, -1, 0, \"\", \"\")\n"
                "cancelnow()\n"
                "n = 100\n"),
            9999u);
  EXPECT_EQ(Var("n"), "1");
  EXPECT_EQ(Var("mode"), "0") << "disarmed after one use";

  EXPECT_EQ(Run("IntControl(72, 0, 0, \"\", \"\")\nn = 0\ncancelnow()\nExit\n:cancel\nn = 1\n"), 9999u);
  EXPECT_EQ(Var("n"), "0");
}

TEST_F(LineExecutionTest, CancelModeTwoReturnsToTheNextLine) {
  EXPECT_EQ(Run("IntControl(72, 2, 0, \"\", \"\")\n"
                "n = 0\n"
                "cancelnow()\n"
                "back = n\n"
                "Exit\n"
                ":cancel\n"
                "n = n + 1\n"
                "Return\n"),
            9000u);
  EXPECT_EQ(Var("back"), "1");
}

TEST_F(LineExecutionTest, CancelModeThreeCallsTheFunction) {
  EXPECT_EQ(Run("#DefineSubroutine OnCancel(e)\n"
                "calls = calls + 1\n"
                "what = e[5]\n"
                "Return answer\n"
                "#EndSubroutine\n"
                "calls = 0\n"
                "answer = 1\n"
                "IntControl(72, 3, 0, \"oncancel\", \"\")\n"
                "cancelnow()\n"
                "answer = 0\n"
                "cancelnow()\n"
                "mode = IntControl(72, -1, 0, \"\", \"\")\n"
                "cancelnow()\n"
                "calls = 100\n"),
            9999u);
  EXPECT_EQ(Var("calls"), "2") << "1 kept it armed, 0 disarmed it";
  EXPECT_EQ(Var("what"), "Cancel");
  EXPECT_EQ(Var("mode"), "0");
}

TEST_F(LineExecutionTest, ContinueInTheErrorBoxGoesOnOnlyWhereTheBoxOffersIt) {
  SetQuiet(false);
  struct Case {
    const char *name;
    const char *script;
    const char *after;  // the value of x after the run
    uint32_t err;
  } cases[] = {
      {"@NOTIFY, minor", "ErrorMode(@NOTIFY)\nx = 1\ny = 2 ** -1\nx = 2\n", "2", 0},
      {"@NOTIFY, moderate", "ErrorMode(@NOTIFY)\nx = 1\nErrorEvent(-2, 7000, \"m\")\nx = 2\n", "2", 0},
      {"@NOTIFY, severe", "ErrorMode(@NOTIFY)\nx = 1\ny = 1 / 0\nx = 2\n", "1", 3062},
      {"@CANCEL, minor", "x = 1\ny = 2 ** -1\nx = 2\n", "1", 1351},
      {"@CANCEL, moderate", "x = 1\nErrorEvent(-2, 7000, \"m\")\nx = 2\n", "1", 9016},
      {"@CANCEL, severe", "x = 1\ny = 1 / 0\nx = 2\n", "1", 3062},
      {"@OFF, minor (no box)", "ErrorMode(@OFF)\nx = 1\ny = 2 ** -1\nx = 2\n", "2", 0},
      {"@OFF, moderate", "ErrorMode(@OFF)\nx = 1\nErrorEvent(-2, 7000, \"m\")\nx = 2\n", "2", 0},
      {"@OFF, severe", "ErrorMode(@OFF)\nx = 1\ny = 1 / 0\nx = 2\n", "1", 3062},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without a box the run is over before the watcher is asked: a short look.
    bool box_expected = strstr(c.name, "no box") == nullptr;
    BoxWatcher watcher("", kButtonContinue, box_expected ? 10000 : 500);
    uint32_t err = Run(c.script);
    SeenBox seen = watcher.Wait();
    EXPECT_EQ(seen.found, box_expected) << "whether an error box was shown";
    EXPECT_EQ(Var("x"), c.after);
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(LineExecutionTest, ExitInTheErrorBoxEndsTheRun) {
  SetQuiet(false);
  BoxWatcher watcher("", IDCANCEL, 10000);
  EXPECT_EQ(Run("ErrorMode(@NOTIFY)\nx = 1\ny = 2 ** -1\nx = 2\n"), 1351u);
  EXPECT_TRUE(watcher.Wait().found);
  EXPECT_EQ(Var("x"), "1");
}

TEST_F(LineExecutionTest, NothingOfOneRunReachesTheNext) {
  // The first run leaves a loop open (Exit inside it) and arms handlers.
  EXPECT_EQ(Run("IntControl(73, 1, 0, \"\", \"\")\n"
                "IntControl(72, 0, 0, \"\", \"\")\n"
                "While 1\n"
                "  Exit\n"
                "EndWhile\n"),
            9000u);
  EXPECT_EQ(Run("errors = IntControl(73, -1, 0, \"\", \"\")\ncancels = IntControl(72, -1, 0, \"\", \"\")\n"), 0u);
  EXPECT_EQ(Var("errors"), "0");
  EXPECT_EQ(Var("cancels"), "-1");
  EXPECT_EQ(Run("Break\n"), 3355u) << "no loop is open in a new run";
}

}  // namespace
