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
#include "runner/host_records.h"

namespace {

// The callback through which a host function hands its result back to the processor.
typedef int32_t(WINAPI *AnswerProc)(int32_t, int32_t, ExtenderServices *, ExtenderArgRecord *);

int g_calls = 0;
// The answer record points at this text, so it is static storage and not a local of the host
// function.
char g_answer[512];

// Function 1 (the table's second entry) is "intcontrol": it answers its
// texts joined by "|".
int32_t WINAPI IntControlHost(HWND, HMODULE, uint32_t, int32_t function, void *answer, void *services, void *,
                              void *records, int32_t count, void *) {
  // The number is the index of the keyword table entry, so anything but entry 1 is turned down
  // before it is counted.
  if (function != 1) return 0;
  ++g_calls;
  auto *args = static_cast<ExtenderArgRecord *>(records);
  std::string joined;
  for (int i = 0; i < count; ++i) {
    if (i) joined += "|";
    // A record without a text shows up as "?", so it cannot be mistaken for an empty argument,
    // which adds nothing between the bars.
    joined += args[i].text ? static_cast<const char *>(args[i].text) : "?";
  }
  lstrcpynA(g_answer, joined.c_str(), sizeof g_answer);
  ExtenderArgRecord value{};
  value.flags = VAL_STRING;
  value.text = g_answer;
  return reinterpret_cast<AnswerProc>(answer)(0, 0, static_cast<ExtenderServices *>(services), &value);
}

// Builds one entry of the host's keyword table. The name is copied without a length check, so it
// must fit the entry's name field with its terminator.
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
    char error[200] = "";
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    log_ = std::string(dir) + "zyl_intcontrol_" + std::to_string(GetCurrentProcessId()) + ".log";
    auto *bds = static_cast<BDS *>(GlobalLock(host_.bds));
    bds->quiet_mode = 1;
    lstrcpynA(bds->error_log_name, log_.c_str(), sizeof bds->error_log_name);
    GlobalUnlock(host_.bds);
    // The order matters: IntControlHost answers only to index 1, so "intcontrol" has to be the
    // second entry.
    table_[0] = Function("other", 0);
    table_[1] = Function("intcontrol", 5);
    g_calls = 0;
  }
  void TearDown() override {
    HostStop(host_);
    DeleteFileA(log_.c_str());
  }

  // Runs a script with this fixture's host function and table, and returns the final error. The
  // text is followed by two zero bytes.
  uint32_t Run(const std::string &text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    memcpy(GlobalLock(h), text.data(), text.size());
    GlobalUnlock(h);
    EXPECT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, h, IntControlHost, table_), 1u);
    GlobalFree(h);
    auto *bds = static_cast<BDS *>(GlobalLock(host_.bds));
    uint32_t err = bds->final_err;
    GlobalUnlock(host_.bds);
    return err;
  }

  std::string Text(const char *name) {
    auto *bds = static_cast<BDS *>(GlobalLock(host_.bds));
    auto *entries = static_cast<VarEntry *>(GlobalLock(host_.var_table));
    std::string value = "<none>";
    for (uint32_t i = 1; i < bds->var_count; ++i)
      if (entries[i].cell.flags & VAL_STRING && !strcmp(entries[i].name, name))
        value = reinterpret_cast<const char *>(bds->heap_base + entries[i].cell.text);
    GlobalUnlock(host_.var_table);
    GlobalUnlock(host_.bds);
    return value;
  }

  HostInstance host_;
  // The third entry is never filled, and its zeros end the table.
  KeywordEntry table_[3]{};
  std::string log_;
};

TEST_F(IntControlHostTest, UnservedRequestsGoToTheHostsFunction) {
  // The request number reaches the host as a text like the other four arguments, so the first call
  // is answered with "2|x|y||z". Request 39 is served by the processor itself, which leaves the
  // host with two calls out of three.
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
  // 28 characters, whose result is 6 * 7 = 42.
  const char script[] = "x = 6\r\ny = x * 7\r\nReturn y\r\n";
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  auto *bds = static_cast<BDS *>(GlobalLock(host_.bds));
  // Handles count up from a base by slot number. Handle 987662 below stands for slot 3, so the
  // base is 987659, and 987700 would be slot 41, which is empty.
  BinaryBuffer &slot = bds->bin_slots[3];
  slot.hmem = memory;
  slot.data = static_cast<uint8_t *>(GlobalLock(memory));
  slot.size = 100;
  // The data ends after the script's 28 bytes, although the block has 100.
  slot.eod = int32_t(strlen(script));
  memcpy(slot.data, script, strlen(script));
  GlobalUnlock(host_.bds);
  // The brackets around the call show that the outer expression is completed with the nested
  // result, and the second line that the outer script continues.
  EXPECT_EQ(Run("r = \"<\" : IntControl(13, 7777, 987662, \"\", \"\") : \">\"\n"
                "after = \"went on\"\n"),
            0u);
  EXPECT_EQ(Text("r"), "<42>");
  EXPECT_EQ(Text("after"), "went on");
  EXPECT_EQ(Run("r = IntControl(13, 7777, 987700, \"\", \"\")\n"), 3023u);
  bds = static_cast<BDS *>(GlobalLock(host_.bds));
  // The slot is emptied before the test frees the block, so that shutdown finds no buffer there
  // and does not release the same memory a second time.
  bds->bin_slots[3] = BinaryBuffer{};
  GlobalUnlock(host_.bds);
  GlobalUnlock(memory);
  GlobalFree(memory);
}
