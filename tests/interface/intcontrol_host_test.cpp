// IntControl requests the processor does not serve go to the host's own
// function "intcontrol": the request number and the four texts, and the
// host's answer is IntControl's result.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "engine/core/bds.h"
#include "engine/core/host_call.h"
#include "engine/lex/keyword_table.h"
#include "host/exports.h"
#include "host/script_loader.h"
#include "tests/support/dll_host.h"

namespace {

typedef int32_t(WINAPI *AnswerProc)(int32_t, int32_t, ExtenderServices *, ExtenderArgRecord *);

int g_calls = 0;
char g_answer[512];

// Function 1 (the table's second entry) is "intcontrol": it answers its
// texts joined by "|".
int32_t WINAPI IntControlHost(HWND, HMODULE, uint32_t, int32_t function, void *answer, void *services, void *,
                              void *records, int32_t count, void *) {
  if (function != 1) return 0;
  ++g_calls;
  auto *args = static_cast<ExtenderArgRecord *>(records);
  std::string joined;
  for (int i = 0; i < count; ++i) {
    if (i) joined += "|";
    joined += args[i].text ? static_cast<const char *>(args[i].text) : "?";
  }
  lstrcpynA(g_answer, joined.c_str(), sizeof g_answer);
  ExtenderArgRecord value{};
  value.flags = VAL_STRING;
  value.text = g_answer;
  return reinterpret_cast<AnswerProc>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
}

KeywordEntry Function(const char *name, uint8_t required) {
  KeywordEntry e{};
  e.kind = KIND_FUNCTION;
  e.counts.required = required;
  e.name_len = uint16_t(strlen(name));
  strcpy(e.name, name);
  return e;
}

class IntControlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dll_.Start("intcontrol", &error)) << error;
    table_[0] = Function("other", 0);
    table_[1] = Function("intcontrol", 5);
    g_calls = 0;
  }
  void TearDown() override { dll_.Stop(); }

  uint32_t Run(const std::string &text) { return dll_.Run(text, IntControlHost, table_); }
  std::string Text(const char *name) { return HostVar(dll_.host, name); }

  DllHost dll_;
  KeywordEntry table_[3]{};
};

TEST_F(IntControlHostTest, UnservedRequestsGoToTheHostsFunction) {
  EXPECT_EQ(Run("a = IntControl(2, \"x\", \"y\", \"\", \"z\")\n"
                "b = IntControl(150, \"1\", \"2\", \"3\", \"4\")\n"
                "c = IntControl(39, -1, \"\", \"\", \"\")\n"),
            0u);
  EXPECT_EQ(Text("a"), "2|x|y||z");
  EXPECT_EQ(Text("b"), "150|1|2|3|4");
  EXPECT_EQ(Text("c"), "1") << "a served request is answered here";
  EXPECT_EQ(g_calls, 2);
}

TEST_F(IntControlHostTest, WithoutTheHostsFunctionTheRequestIsInvalid) {
  table_[1] = KeywordEntry{};  // the table ends after "other"
  EXPECT_EQ(Run("a = IntControl(2, \"\", \"\", \"\", \"\")\n"), 3171u);
  EXPECT_EQ(g_calls, 0);
}

}  // namespace

// IntControl 13 with 7777 runs the script text of a binary buffer nested in
// the run, and its Return value is the request's result while the line that
// asked goes on; a handle that names no buffer is refused.
TEST_F(IntControlHostTest, AScriptHeldInABinaryBufferRunsNested) {
  const char script[] = "x = 6\r\ny = x * 7\r\nReturn y\r\n";
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  auto *bds = static_cast<BDS *>(GlobalLock(dll_.host.bds));
  BinaryBuffer &slot = bds->res.bin_slots[3];
  slot.hmem = memory;
  slot.data = static_cast<uint8_t *>(GlobalLock(memory));
  slot.size = 100;
  slot.eod = int32_t(strlen(script));
  memcpy(slot.data, script, strlen(script));
  GlobalUnlock(dll_.host.bds);
  EXPECT_EQ(Run("r = \"<\" : IntControl(13, 7777, 987662, \"\", \"\") : \">\"\n"
                "after = \"went on\"\n"),
            0u);
  EXPECT_EQ(Text("r"), "<42>");
  EXPECT_EQ(Text("after"), "went on");
  EXPECT_EQ(Run("r = IntControl(13, 7777, 987700, \"\", \"\")\n"), 3023u);
  bds = static_cast<BDS *>(GlobalLock(dll_.host.bds));
  bds->res.bin_slots[3] = BinaryBuffer{};
  GlobalUnlock(dll_.host.bds);
  GlobalUnlock(memory);
  GlobalFree(memory);
}
