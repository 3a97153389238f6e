// ProcessDaBatBuffer through the DLL's export, as a host runs a script: the
// text is converted and normalised, scrambled in place with its own length,
// and the run state is set up. The block is inspected afterwards by
// unscrambling it with the permutation learned from a calibration run.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/core/bds.h"
#include "host/exports.h"
#include "host/script_loader.h"
#include "tests/support/dll_host.h"

namespace {



std::string Contents(HGLOBAL h) {
  const char *p = static_cast<const char *>(GlobalLock(h));
  std::string s(p, GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// UTF-16 text with its byte-order mark, little- or big-endian.
std::string Utf16(const std::wstring &text, bool big_endian) {
  std::string out;
  auto put = [&](wchar_t c) {
    uint8_t lo = uint8_t(c), hi = uint8_t(uint16_t(c) >> 8);
    out += char(big_endian ? hi : lo);
    out += char(big_endian ? lo : hi);
  };
  put(wchar_t(0xFEFF));
  for (wchar_t c : text) put(c);
  return out;
}

class ProcessScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dll_.Start("process", &error)) << error;
    // Without expansion the block holds exactly the prepared text.
    Peek(dll_.host.bds).bds->settings.include_bits = 0;
    Calibrate();
  }
  void TearDown() override { dll_.Stop(); }

  std::string ReadLog() { return dll_.ReadLog(); }

  uint32_t Run(HGLOBAL script) {
    return ProcessDaBatBuffer(dll_.host.window, dll_.host.bds, script, nullptr, keyword_table_);
  }

  // Every byte value but CR (which no prepared text holds) at a known
  // position; the terminator gives the value 0. The lines are comments.
  void Calibrate() {
    std::string text = ";";
    for (int v = 1; v < 256; ++v)
      if (v != '\n' && v != '\r' && v != 0x1A) text += char(v);
    text += "\x1A;\n";
    HGLOBAL h = ScriptBlock(text);
    ASSERT_EQ(Run(h), 1u);
    std::string stored = Contents(h);
    GlobalFree(h);
    for (size_t i = 0; i <= text.size(); ++i) {
      uint8_t v = i < text.size() ? uint8_t(text[i]) : 0;
      unscramble_[uint8_t(stored[i] ^ uint8_t(i))] = v;
    }
  }

  std::string Unscrambled(const std::string &stored, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += char(unscramble_[uint8_t(stored[i] ^ uint8_t(i))]);
    return s;
  }

  DllHost dll_;
  uint8_t unscramble_[256] = {};
  uint8_t keyword_table_[56] = {};
};

struct Prepared {
  const char *name;
  std::string input;
  std::string text;   // the text the block holds (scrambled) afterwards
  std::string clear;  // the block in the clear before scrambling (UTF-16: little-endian)
};

TEST_F(ProcessScriptTest, TextIsConvertedNormalisedAndScrambledWithItsNewLength) {
  const std::string lines = ";one \n;two\n;three\n;f\xFCnf";
  const std::wstring wide = L";one\r\n;two\r;three\n;f\u00FCnf";
  const Prepared cases[] = {
      {"ANSI", ";one\r\n;two\r;three\n;f\xFCnf", lines, ""},
      {"UTF-16 little-endian", Utf16(wide, false), lines, Utf16(wide, false)},
      {"UTF-16 big-endian", Utf16(wide, true), lines, Utf16(wide, false)},
      {"CR LF and lone CR", ";a\r\n;b\r;c", ";a \n;b\n;c", ""},
      {"empty", "", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = ScriptBlock(c.input);
    ASSERT_EQ(Run(h), 1u);
    std::string stored = Contents(h);
    GlobalFree(h);
    size_t n = c.text.size();
    EXPECT_EQ(Unscrambled(stored, n + 1), c.text + '\0') << "terminator scrambled at its new position";
    // What lies beyond the new terminator (the rest of a UTF-16 text) is
    // not scrambled: the length used was the converted one.
    if (!c.clear.empty()) {
      EXPECT_EQ(stored.substr(n + 1, c.clear.size() - n - 1), c.clear.substr(n + 1));
    }
  }
  EXPECT_EQ(ReadLog(), "") << "no error expected";
}

TEST_F(ProcessScriptTest, ScriptThatCannotStartAnswersZero) {
  HGLOBAL mark_only = ScriptBlock(Utf16(L"", false));
  EXPECT_EQ(Run(mark_only), 0u) << "a UTF-16 text of only the byte-order mark converts to nothing";
  GlobalFree(mark_only);

  HGLOBAL freed = ScriptBlock(";x");
  GlobalFree(freed);
  EXPECT_EQ(Run(freed), 0u) << "a script block that does not lock";

  HGLOBAL script = ScriptBlock(";x");
  EXPECT_EQ(ProcessDaBatBuffer(dll_.host.window, nullptr, script, nullptr, nullptr), 0u) << "no record";
  uint8_t *heap = nullptr;
  {
    Peek p(dll_.host.bds);
    std::swap(heap, p.bds->heap.heap_commit);
  }
  EXPECT_EQ(Run(script), 0u) << "no heap attached";
  {
    Peek p(dll_.host.bds);
    p.bds->heap.heap_commit = heap;
  }
  GlobalFree(script);
}

TEST_F(ProcessScriptTest, RunStateIsSetUpForEveryRun) {
  {
    Peek p(dll_.host.bds);
    p.bds->error.cancel_flag = 1;
    p.bds->error.break_key_hit = 1;
    p.bds->error.error_mode = 0;
    p.bds->stack.struct_depth = 5;
    p.bds->run.if_state = 3;
    p.bds->error.handler_err = 3096;
    p.bds->error.cancel_notify = 0;
    p.bds->host.hwnd_owner = nullptr;
  }
  HGLOBAL h = ScriptBlock("; nothing to do\r\n");
  ASSERT_EQ(Run(h), 1u);
  GlobalFree(h);
  Peek p(dll_.host.bds);
  EXPECT_EQ(p.bds->host.hwnd_owner, dll_.host.window);
  EXPECT_EQ(p.bds->host.hwnd_host, dll_.host.window) << "a window without a parent is the host window";
  EXPECT_EQ(p.bds->error.cancel_flag, 0);
  EXPECT_EQ(p.bds->error.break_key_hit, 0);
  EXPECT_EQ(p.bds->error.error_mode, 1) << "@CANCEL";
  EXPECT_EQ(p.bds->run.if_state, -1);
  EXPECT_EQ(p.bds->error.handler_err, 0u);
  EXPECT_EQ(p.bds->error.cancel_notify, 1);
  EXPECT_EQ(p.bds->host.host_keyword_table, static_cast<void *>(keyword_table_));
  EXPECT_EQ(p.bds->ui.cur_cursor, p.bds->ui.arrow_cursor) << "the arrow is back after the run";
  EXPECT_EQ(p.bds->outcome.final_err, 0u);
  EXPECT_EQ(p.bds->heap.heap_base, dll_.host.heap);
}

}  // namespace
