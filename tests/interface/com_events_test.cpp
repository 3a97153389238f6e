// Events of the test server's source as the source sees them: a handler's
// script error comes back as DISP_E_EXCEPTION with the error's text, and an
// event that arrives while no script runs is refused without touching the
// instance.
#include "tests/interface/com_server_fixture.h"

namespace {

class ComEventsTest : public ComServerTest {};

constexpr const char *kBindTicks =
    "#DefineSubroutine OnTick(n)\n"
    "   ticks = n\n"
    "#EndSubroutine\n"
    "#DefineSubroutine OnChanged(number, total, flag, text)\n"
    "   x = 1 / 0\n"
    "#EndSubroutine\n"
    "ev = ObjectCreate(\"Zyl.Events\")\n"
    "ObjectEventAdd(ev, \"Tick\", \"OnTick\")\n"
    "ObjectEventAdd(ev, \"Changed\", \"OnChanged\")\n";

TEST_F(ComEventsTest, AHandlerErrorReachesTheSourceAsAnException) {
  EXPECT_EQ(Run(std::string(kBindTicks) + "report = ev.FireNow(1)\nafter = 1\n"), 9015u)
      << "the handler's error ends the run";
  EXPECT_EQ(Var("after"), "<none>");
  ASSERT_EQ(Run("log = \"\" : ev.Log\nDrop(ev)\n"), 0u);
  EXPECT_EQ(Var("log"), "exception 80004005 Attempt to divide by zero;");
}

TEST_F(ComEventsTest, AnEventBetweenRunsIsRefused) {
  ASSERT_EQ(Run(std::string(kBindTicks) + "ev.FireLater(1, 10)\n"), 0u);
  // The host's own message loop lets the timer fire: no script runs now.
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 300) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  ASSERT_EQ(Run("log = \"\" : ev.Log\nDrop(ev)\n"), 0u);
  EXPECT_EQ(Var("log"), "tick 1 80020003;") << "refused with DISP_E_MEMBERNOTFOUND";
  EXPECT_EQ(Var("ticks"), "<none>") << "the handler never ran";
}

}  // namespace
