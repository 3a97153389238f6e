// Events of the test server's source as the source sees them: a handler's
// script error comes back as DISP_E_EXCEPTION with the error's text, and an
// event that arrives while no script runs is refused without touching the
// instance; the trace marks the call of an event's function.
#include "tests/interface/com_server_fixture.h"
#include "tests/support/test_files.h"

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

TEST_F(ComEventsTest, TheTraceMarksAnEventsCall) {
  std::string trace = TempPath("zyl_event_trace_") + ".txt";
  DeleteFileA(trace.c_str());
  ASSERT_EQ(Run("DebugTrace(104, 1)\nDebugTrace(10, \"" + trace + "\")\n"
                "#DefineSubroutine OnChanged(number, total, flag, text)\n   seen = number\n#EndSubroutine\n"
                "ev = ObjectCreate(\"Zyl.Events\")\nObjectEventAdd(ev, \"Changed\", \"OnChanged\")\n"
                "report = ev.FireNow(3)\nDrop(ev)\nDebugTrace(0)\n"),
            0u);
  std::string text = zyltest::ReadWholeFile(trace);
  DeleteFileA(trace.c_str());
  EXPECT_NE(text.find("\r\n[ COM Event Callback Triggered ]\r\n"
                      "\r\nreport = ev.FireNow(3)\r\nCALLING UDF (onchanged)\r\n"
                      "\r\nRETURNING FROM UDF (onchanged)\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(Var("seen"), "<none>") << "the event's function ran";
}

}  // namespace
