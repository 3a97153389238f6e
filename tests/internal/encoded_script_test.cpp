// Encoded scripts: the encoder's codec against the loader's decoder for the
// three forms, the header framing, the authorization code of form 2, and
// the errors 219, 211 and 212.
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "engine/core/bds.h"
#include "host/encoded_script.h"
#include "host/script_codec.h"
#include "tests/support/box_watcher.h"
#include "tests/support/test_files.h"

namespace {

// Encodes a small script in each form and hands the bytes to the decoder, comparing the text, the
// return value and the quiet-mode log. Form 2 needs a code, which comes either from a scripted
// asker reading a global answer list or from the real password box, driven by a second thread.
// Damaged, cancelled and quit cases expect 0 and a message in the log. Quiet mode must be set
// before decoding, or an error would wait in a box.
const std::string kScript = "; a script\r\nx = 1\r\nMessage(\"Hi\", x)\r\n";

// What the authorization-code asker is told to answer, and how often asked.
struct AskerScript {
  std::vector<std::string> answers;  // "\x18" means Cancel
  int asked = 0;
  std::string prompt, caption;
};
AskerScript g_ask;

// Starts from a fresh record, so the count of questions and the last prompt belong to this run
// alone.
void AnswerWith(std::vector<std::string> answers) {
  g_ask = AskerScript();
  g_ask.answers = std::move(answers);
}

// Stands in for the password box. It returns 0 for Cancel and also when the answers run out, so a
// decoder that asks too often ends with an error instead of looping.
int ScriptedAsker(BDS *, const char *prompt, const char *caption, char *answer, int size) {
  g_ask.prompt = prompt;
  g_ask.caption = caption;
  size_t turn = size_t(g_ask.asked++);
  if (turn >= g_ask.answers.size() || g_ask.answers[turn] == "\x18") return 0;
  // Copies at most size - 1 characters and terminates the answer.
  lstrcpynA(answer, g_ask.answers[turn].c_str(), size);
  return 1;
}

class EncodedScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&block_, 0, sizeof block_);
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // One log per process: the tests run in parallel.
    log_ = std::string(dir) + "zyl_encoded_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log_.c_str());
    bds()->quiet.quiet_mode = 1;
    lstrcpynA(bds()->quiet.error_log_name, log_.c_str(), sizeof bds()->quiet.error_log_name);
    lstrcpynA(bds()->host.host_product, "TestHost", sizeof bds()->host.host_product);
    g_ask = AskerScript();
    // The asker is set for the whole process, not per instance, so TearDown has to take it away
    // again.
    SetAuthorizationCodeAsker(ScriptedAsker);
  }
  void TearDown() override {
    SetAuthorizationCodeAsker(nullptr);
    DeleteFileA(log_.c_str());
  }
  BDS *bds() { return &block_.bds; }
  // Decodes a copy of data; the decoded text is left in `text`.
  int Decode(const std::string &data, std::string &text) {
    text = data;
    // The decoder works in place on the string's own memory, which is why a copy is passed and the
    // caller's encoded data can be used again.
    return DecodeScriptBuffer(bds(), &text[0], uint32_t(text.size()));
  }
  std::string Log() { return zyltest::ReadWholeFile(log_); }

  BdsBlock block_;
  std::string log_;
};

struct RoundTrip {
  const char *name;
  EncodeOptions options;
  std::string decoded_head;  // the header part as a comment, before the text
};

// For each form, the decoded buffer must be the header turned into a comment line followed by the
// unchanged script. In form 3 a single space takes the place of the form byte.
TEST_F(EncodedScriptTest, CodecRoundTripsEveryForm) {
  const RoundTrip cases[] = {
      {"form 1, long header", {FORM_ENCODED, nullptr, false, false}, ";\x0C@     ;E\r\n "},
      {"form 1, short header", {FORM_ENCODED, nullptr, true, false}, ";\x0C@ \r\n;E \r\n "},
      {"form 1, includes expanded", {FORM_ENCODED, nullptr, false, true}, ";\x0C" "A     \x0C" "E\r\n "},
      {"form 1, short, includes expanded", {FORM_ENCODED, nullptr, true, true}, ";\x0C" "A \r\n;E\x0C\r\n "},
      {"form 2, long header", {FORM_ENCRYPTED, "s3cret", false, false}, ";\x0C@     ;E\r\n "},
      {"form 2, short header", {FORM_ENCRYPTED, "s3cret", true, false}, ";\x0C@ \r\n;E \r\n "},
      {"form 3", {FORM_PLAIN_CODED, nullptr, false, false}, " "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every case, because the count of questions is checked even where none may be asked.
    AnswerWith({"s3cret"});
    std::string file = EncodeScriptFile(kScript, c.options);
    EXPECT_EQ(uint8_t(file[0]), c.options.form);
    // Looks for the first eight characters of the script, "; a scri", in the encoded bytes.
    EXPECT_EQ(file.find(kScript.substr(0, 8)), std::string::npos) << "the text shows in the clear";
    std::string text;
    ASSERT_EQ(Decode(file, text), 1) << Log();
    EXPECT_EQ(text, c.decoded_head + kScript);
    EXPECT_EQ(g_ask.asked, c.options.form == FORM_ENCRYPTED ? 1 : 0);
  }
  EXPECT_EQ(Log(), "") << "no error expected";
}

TEST_F(EncodedScriptTest, EncodedBodiesHoldNoZeroByte) {
  std::string all;
  for (int v = 1; v < 256; ++v) all += char(v);
  // Each non-zero byte value now stands at three places 255 apart, 765 bytes in all, so it is
  // encoded at different positions.
  all = all + all + all;
  for (uint8_t form : {FORM_ENCODED, FORM_ENCRYPTED, FORM_PLAIN_CODED}) {
    std::string file = EncodeScriptFile(all, {form, "k", false, false});
    // In form 3 the body follows the form byte directly. Otherwise it follows the header's end
    // mark, searched from offset 6 so that an equal byte among the first six is not taken for it.
    size_t body = form == FORM_PLAIN_CODED ? 1 : file.find(char(kHeaderEnd), 6) + 1;
    EXPECT_EQ(file.find('\0', body), std::string::npos) << "form " << int(form);
  }
  // Positions 254 to 256 straddle the point where a count held in one byte wraps, and 100000 lies
  // far beyond it.
  for (uint32_t position : {1u, 2u, 254u, 255u, 256u, 100000u})
    for (int v = 1; v < 256; ++v)
      ASSERT_EQ(DecodeForm3Byte(EncodeForm3Byte(uint8_t(v), position), position), v) << position;
}

TEST_F(EncodedScriptTest, Form3EncodingInPlaceMatchesTheFileWriter) {
  // The leading space is the place the in-place encoder overwrites with the form byte, so both
  // ways give the same length and bytes.
  std::string text = " " + kScript;
  EncodeForm3Text(reinterpret_cast<uint8_t *>(&text[0]));
  EXPECT_EQ(text, EncodeScriptFile(kScript, {FORM_PLAIN_CODED, nullptr, false, false}));
  EXPECT_EQ(text.size(), kScript.size() + 1) << "the length stays";
}

TEST_F(EncodedScriptTest, OrdinaryFirstByteIsLeftUndecoded) {
  // None of these begins with a form byte, so the decoder reports success and leaves the buffer as
  // it was.
  for (const std::string &plain : {kScript, std::string("\x04odd"), std::string(" x=1"), std::string("\xFF\xFE")}) {
    std::string text;
    EXPECT_EQ(Decode(plain, text), 1);
    EXPECT_EQ(text, plain);
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(EncodedScriptTest, HeaderOfNeitherFormIsError219) {
  std::string good = EncodeScriptFile(kScript, {FORM_ENCODED, nullptr, false, false});
  std::string bad_mark = good;
  bad_mark[9] = 'F';                          // no "E" after byte 8
  // Besides the changed mark, these are a form byte alone, a header cut short, and plain text
  // behind a form byte.
  const std::string cases[] = {bad_mark, std::string("\x01"), std::string("\x01\x02\x03"),
                               std::string("\x01plain text without a header")};
  for (const auto &data : cases) {
    DeleteFileA(log_.c_str());
    std::string text;
    EXPECT_EQ(Decode(data, text), 0);
    std::string log = Log();
    EXPECT_NE(log.find("Unknown ZRN file format"), std::string::npos) << log;
    // The entry carries the number 111 while its text names the particular cause.
    EXPECT_NE(log.find("111:"), std::string::npos) << log;
  }
}

TEST_F(EncodedScriptTest, DamagedTextFailsTheCheckWith211) {
  for (bool short_header : {false, true}) {
    std::string good = EncodeScriptFile(kScript, {FORM_ENCODED, nullptr, short_header, false});
    std::string body_changed = good, check_changed = good, no_end = good;
    // Flips one bit in the encoded body, five bytes before the end, and leaves the header as
    // written.
    body_changed[body_changed.size() - 5] ^= 0x20;
    // Here the body stays whole and a byte right after the form byte changes, so the two no longer
    // agree.
    check_changed[1] ^= 0x01;
    // Without its end mark the header still has to fail with the verification message, not with
    // the unknown-format one.
    no_end[no_end.find(char(kHeaderEnd), 6)] = '\n';
    for (const auto &data : {body_changed, check_changed, no_end}) {
      DeleteFileA(log_.c_str());
      std::string text;
      EXPECT_EQ(Decode(data, text), 0) << "short header " << short_header;
      std::string log = Log();
      EXPECT_NE(log.find("Encrypted/Encoded verification failed."), std::string::npos) << log;
    }
  }
}

TEST_F(EncodedScriptTest, EncryptedFormAsksForTheCode) {
  std::string file = EncodeScriptFile(kScript, {FORM_ENCRYPTED, "s3cret", false, false});
  std::string text;

  AnswerWith({"", "", "s3cret"});
  EXPECT_EQ(Decode(file, text), 1) << Log();
  EXPECT_EQ(g_ask.asked, 3) << "an empty answer asks again";
  EXPECT_EQ(g_ask.prompt, "Authorization Code?");
  EXPECT_EQ(g_ask.caption, "TestHost");
  EXPECT_NE(text.find(kScript), std::string::npos);

  AnswerWith({"wrong"});
  EXPECT_EQ(Decode(file, text), 0);
  EXPECT_NE(Log().find("Encrypted/Encoded verification failed."), std::string::npos) << "a wrong code";
}

TEST_F(EncodedScriptTest, CancelledCodeIsError212) {
  // Two rounds: the scripted asker answers empty and then cancels, and the real password box is
  // closed with Cancel. Both must end alike.
  std::string file = EncodeScriptFile(kScript, {FORM_ENCRYPTED, "s3cret", true, false});
  for (bool password_box : {false, true}) {
    DeleteFileA(log_.c_str());
    AnswerWith({"", "\x18"});
    std::unique_ptr<BoxWatcher> cancel;
    if (password_box) {
      // With no asker set, the decoder falls back to its own password box.
      SetAuthorizationCodeAsker(nullptr);
      // Created before the decoding call, which does not return while the box is open.
      cancel.reset(new BoxWatcher("TestHost", IDCANCEL));
    }
    std::string text;
    EXPECT_EQ(Decode(file, text), 0);
    if (cancel) EXPECT_TRUE(cancel->Wait().found) << "the password box was shown";
    std::string log = Log();
    EXPECT_NE(log.find("Memory Error in verification"), std::string::npos) << log;
    EXPECT_NE(log.find("111:  Execution Error"), std::string::npos) << log;
    EXPECT_EQ(text, file) << "nothing decoded";
  }
}

// The code typed into the password box of the main thread, as a user would.
struct CodeTyping {
  DWORD thread;
  bool masked = false, typed = false;
};

// Enumeration callback: TRUE goes on to the next window, FALSE stops at a match. "#32770" is the
// window class of standard dialogs, and the title is the product name given in SetUp.
BOOL CALLBACK FindPasswordBox(HWND w, LPARAM lp) {
  char cls[32] = "", title[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  if (strcmp(cls, "#32770") || !IsWindowVisible(w) || strcmp(title, "TestHost")) return TRUE;
  *reinterpret_cast<HWND *>(lp) = w;
  return FALSE;
}

DWORD WINAPI TypeCode(LPVOID p) {
  auto *typing = static_cast<CodeTyping *>(p);
  // Unsigned subtraction keeps the five-second limit right even if the tick count wraps in
  // between.
  for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(20)) {
    HWND box = nullptr;
    EnumThreadWindows(typing->thread, FindPasswordBox, reinterpret_cast<LPARAM>(&box));
    HWND edit = box ? GetDlgItem(box, 12) : nullptr;
    // The box may be absent or still without its edit control, so the loop tries again after 20
    // ms.
    if (!edit) continue;
    typing->masked = (GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD) != 0;
    // Sent rather than posted: the call returns when the text is in place, so the click that
    // follows finds the full code.
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("s3cret"));
    SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    typing->typed = true;
    return 0;
  }
  return 0;
}

TEST_F(EncodedScriptTest, TheCodeIsAskedWithThePasswordBox) {
  std::string file = EncodeScriptFile(kScript, {FORM_ENCRYPTED, "s3cret", true, false});
  SetAuthorizationCodeAsker(nullptr);
  CodeTyping typing{GetCurrentThreadId()};
  HANDLE typist = CreateThread(nullptr, 0, TypeCode, &typing, 0, nullptr);
  std::string text;
  EXPECT_EQ(Decode(file, text), 1) << Log();
  // Waits longer than the typist's own five seconds, so the thread has ended before its record is
  // read.
  WaitForSingleObject(typist, 6000);
  CloseHandle(typist);
  EXPECT_TRUE(typing.typed);
  EXPECT_TRUE(typing.masked) << "the code is typed into a masked box";
  EXPECT_NE(text.find(kScript), std::string::npos);
}

// A quit message in the asking thread's queue (a host on its way out) ends
// the password box at once with nothing typed: that is no code, so the load
// stops with 212 instead of asking again for ever, and the quit is left for
// the host's loop.
struct DecodeWithQuit {
  BDS *bds;
  std::string text;
  // Differs from both results the decoder gives in these tests, so a call that did not finish
  // cannot pass for a refusal.
  int answer = -1;
  bool quit_left = false;
};

DWORD WINAPI DecodeWithQuitQueued(LPVOID p) {
  auto *d = static_cast<DecodeWithQuit *>(p);
  // The quit message goes to the queue of the calling thread, so it must be posted here and not by
  // the test.
  PostQuitMessage(0);
  d->answer = DecodeScriptBuffer(d->bds, &d->text[0], uint32_t(d->text.size()));
  MSG quit;
  // Takes the message out again. Finding it shows that the password box did not swallow it.
  d->quit_left = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  return 0;
}

TEST_F(EncodedScriptTest, AQuitMessageQueuedEndsTheCodeRequestAsCancelled) {
  SetAuthorizationCodeAsker(nullptr);
  DecodeWithQuit d{bds(), EncodeScriptFile(kScript, {FORM_ENCRYPTED, "s3cret", true, false})};
  HANDLE asker = CreateThread(nullptr, 0, DecodeWithQuitQueued, &d, 0, nullptr);
  ASSERT_NE(asker, nullptr);
  bool ended = WaitForSingleObject(asker, 10000) == WAIT_OBJECT_0;
  // The thread uses d on this stack frame and the fixture's instance, so it must not outlive the
  // test.
  if (!ended) TerminateThread(asker, 1);
  CloseHandle(asker);
  ASSERT_TRUE(ended) << "the code was asked for again and again";
  EXPECT_EQ(d.answer, 0);
  EXPECT_NE(Log().find("Memory Error in verification"), std::string::npos) << Log();
  EXPECT_TRUE(d.quit_left);
}

}  // namespace
