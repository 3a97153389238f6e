// Script files: LoadScriptFile and the preparation it shares with the host's
// scripts (decoding, UTF-16 conversion, line-break normalisation,
// scrambling with the text's new length), and the errors of loading.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include "engine/core/bds.h"
#include "engine/lex/scramble.h"
#include "host/encoded_script.h"
#include "host/script_codec.h"
#include "host/script_loader.h"
#include "runner/host_records.h"
#include "tests/support/test_files.h"

namespace {

void WriteFile(const std::string &path, const std::string &data) {
  // Binary mode keeps the bytes as given; text mode would turn each "\n" into "\r\n" and spoil the
  // line-break cases.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
}

// Builds the file by hand, byte order mark first. U+00FC becomes FC 00 in little-endian order and
// 00 FC in big-endian order.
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

// The clear text of count bytes of a scrambled block.
std::string Unscrambled(HGLOBAL block, size_t count) {
  const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
  std::string s;
  for (size_t i = 0; i < count; ++i) s += char(UnscrambleByte(p[i], uint32_t(i)));
  GlobalUnlock(block);
  return s;
}

// Stands in for the prompt, so that no dialog waits for input. The code is the one the form 2
// files are encoded with, and 1 reports that an answer was given.
int CodeAsker(BDS *, const char *, const char *, char *answer, int size) {
  lstrcpynA(answer, "open sesame", size);
  return 1;
}

// Starts a real host and keeps its BDS locked for the length of the test. Errors go to a log in a
// folder of the test's own, and the tests read them back from there.
class ScriptLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[200] = "";
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    bds_ = static_cast<BDS *>(GlobalLock(host_.bds));
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // Files and log of this process only: the tests run in parallel.
    std::string tag = std::to_string(GetCurrentProcessId());
    folder_ = std::string(dir) + "zyl_loader_" + tag + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    log_ = folder_ + "errors.log";
    // Quiet mode with a log name sends errors to the file instead of a message box, which would
    // hold up the run.
    bds_->quiet.quiet_mode = 1;
    lstrcpynA(bds_->quiet.error_log_name, log_.c_str(), sizeof bds_->quiet.error_log_name);
    // Include expansion is off by default, so prepared text can be compared exactly; tests that
    // need it set the bit to 1.
    bds_->settings.include_bits = 0;
    SetAuthorizationCodeAsker(CodeAsker);
  }
  void TearDown() override {
    SetAuthorizationCodeAsker(nullptr);
    // The files and the log go first because RemoveDirectoryA removes only an empty folder.
    for (const auto &f : files_) DeleteFileA(f.c_str());
    DeleteFileA(log_.c_str());
    RemoveDirectoryA(folder_.c_str());
    // bds_ is still null when the host failed to start. Otherwise the lock is given back before
    // HostStop.
    if (bds_) GlobalUnlock(host_.bds);
    HostStop(host_);
  }
  // Writes over a file of the same name, so a loop can reuse one name for all its cases. The path
  // is noted for TearDown.
  std::string File(const std::string &name, const std::string &data) {
    std::string path = folder_ + name;
    WriteFile(path, data);
    files_.push_back(path);
    return path;
  }
  std::string Log() { return zyltest::ReadWholeFile(log_); }

  HostInstance host_;
  BDS *bds_ = nullptr;
  std::string folder_, log_;
  std::vector<std::string> files_;
};

// The work is done in place and keeps the length: CR LF becomes a space and LF, and a lone CR
// becomes LF. In "\r\r\n\n" the first CR stands alone, the second pairs with the LF after it, and
// the last LF stays, which gives "\n \n\n".
TEST(NormalizeLineBreaks, EveryLineEndsWithLf) {
  struct { const char *in, *out; } cases[] = {
      {"a\r\nb\rc\nd", "a \nb\nc\nd"}, {"\r\r\n\n", "\n \n\n"}, {"x\r", "x\n"},
      {"\r\n\r\n", " \n \n"},          {"", ""},                  {"no breaks", "no breaks"},
  };
  for (auto c : cases) {
    std::string text = c.in;
    NormalizeLineBreaks(&text[0]);
    EXPECT_EQ(text, c.out) << '"' << c.in << '"';
  }
}

TEST(UnicodeScriptToAnsi, ConvertsEitherByteOrderInPlace) {
  for (bool big_endian : {false, true}) {
    // The two zero bytes after the text are room for a terminator and are left out of the length
    // passed on.
    std::string block = Utf16(L"x = \"gr\u00FC\u00DF\"\r\n", big_endian) + std::string(2, '\0');
    uint32_t n = UnicodeScriptToAnsi(nullptr, &block[0], uint32_t(block.size() - 2));
    // Twelve characters at one byte each, the CR and LF included; the byte order mark is not
    // counted.
    EXPECT_EQ(n, 12u) << "big-endian " << big_endian;
    EXPECT_STREQ(block.c_str(), "x = \"gr\xFC\xDF\"\r\n");
  }
  std::string mark_only = Utf16(L"", false) + std::string(2, '\0');
  EXPECT_EQ(UnicodeScriptToAnsi(nullptr, &mark_only[0], 2), 0u) << "an empty text fails";
  std::string cut = Utf16(L"abcdef", false);
  // Eight bytes are the mark and three letters. The rest of "abcdef" lies in the buffer but must
  // not be converted.
  EXPECT_EQ(UnicodeScriptToAnsi(nullptr, &cut[0], 8), 3u) << "reads no further than byte_length";
  EXPECT_STREQ(cut.c_str(), "abc");
}

struct LoadCase {
  const char *name;
  std::string file;
  std::string text;  // what the prepared block holds
};

// Whatever form the file takes, the block must end up with the same normalised lines, scrambled,
// and the length must be that of the prepared text and not of the file. Encoded forms 1 and 2 keep
// their header lines in front of the script, and form 3 leaves a single space there.
TEST_F(ScriptLoaderTest, FilesArePreparedWithTheirNewLength) {
  const std::string script = ";one\r\n;two\r;three\n";
  const std::string lines = ";one \n;two\n;three\n";
  const LoadCase cases[] = {
      {"ANSI", script, lines},
      {"UTF-16 little-endian", Utf16(L";one\r\n;two\r;three\n", false), lines},
      {"UTF-16 big-endian", Utf16(L";one\r\n;two\r;three\n", true), lines},
      {"form 1", EncodeScriptFile(script, {FORM_ENCODED, nullptr, false, false}), ";\x0C@     ;E \n " + lines},
      {"form 1, short header", EncodeScriptFile(script, {FORM_ENCODED, nullptr, true, false}),
       ";\x0C@  \n;E  \n " + lines},
      {"form 2", EncodeScriptFile(script, {FORM_ENCRYPTED, "open sesame", false, false}),
       ";\x0C@     ;E \n " + lines},
      {"form 3", EncodeScriptFile(script, {FORM_PLAIN_CODED, nullptr, false, false}), " " + lines},
      {"ordinary first byte", "x=1\r\n", "x=1 \n"},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = File("prepared.zyl", c.file);
    uint32_t length = 0;
    HGLOBAL block = PrepareScriptFile(bds_, path.c_str(), &length);
    ASSERT_TRUE(block) << Log();
    EXPECT_EQ(length, c.text.size());
    // The block has a byte beyond the reported length for the terminator. That byte is scrambled
    // like the text, so it is compared through Unscrambled too; the empty file still gets a block
    // holding just this byte.
    ASSERT_GE(GlobalSize(block), length + 1);
    EXPECT_EQ(Unscrambled(block, length + 1), c.text + '\0');
    GlobalFree(block);
  }
  EXPECT_EQ(Log(), "") << "no error expected";
}

TEST_F(ScriptLoaderTest, LengthAfterExpansionIsTheTextsOwn) {
  bds_->settings.include_bits = 1;
  // The file has 36 bytes, two for the mark and two for each of 17 characters, so a length carried
  // over from the file would be wrong.
  std::string path = File("expanded.zyl", Utf16(L";first\r\n;second\r\n", false));
  uint32_t length = 0;
  HGLOBAL block = PrepareScriptFile(bds_, path.c_str(), &length);
  ASSERT_TRUE(block) << Log();
  std::string text = Unscrambled(block, length + 1);
  GlobalFree(block);
  // The first zero must sit exactly at length: an earlier one would mean the length counts bytes
  // past the text's end.
  EXPECT_EQ(text.find('\0'), size_t(length)) << "the terminator is the last byte scrambled";
  // Searched for and not compared whole, so expansion may put other text around the lines.
  EXPECT_NE(text.find(";first \n;second \n"), std::string::npos) << text;
}

TEST_F(ScriptLoaderTest, LoadedScriptRuns) {
  std::string path = File("run.zyl", "; only a comment\r\n");
  ExprCell result{};
  EXPECT_EQ(LoadScriptFile(bds_, &result, path.c_str()), 1) << Log();
  EXPECT_EQ(Log(), "");
}

struct LoadError {
  const char *name;
  std::string file;        // empty name: no file at all
  const char *logged[2];   // texts the error log must hold
  uint16_t err;            // left in the error word, so that a Call ends its caller
};

TEST_F(ScriptLoaderTest, FilesThatCannotRunShowTheirError) {
  // Needed for the case of the missing include, which fails only while includes are being
  // expanded.
  bds_->settings.include_bits = 1;
  std::string missing = folder_ + "no such file.zyl";
  // The literal is split because a hexadecimal escape takes all the hex digits that follow;
  // unsplit, it would swallow A to F.
  std::string bad_header = "\x01" "ABCDEFGHIJKL";
  std::string damaged = EncodeScriptFile(";x\r\n", {FORM_ENCODED, nullptr, false, false});
  // Flips one bit of the last byte, which is enough for the check value to disagree.
  damaged.back() ^= 0x40;
  const LoadError cases[] = {
      {"unknown header", bad_header, {"Unknown ZRN file format", "111:  Execution Error"}, 111},
      {"check value", damaged, {"Encrypted/Encoded verification failed.", "111:  Execution Error"}, 111},
      {"UTF-16 mark only", Utf16(L"", false), {"Error converting Unicode batch/menu file", "111:"}, 111},
      {"missing include", "#include \"zyl no such include.zyl\"\n",
       {"217:  Unable to access or process specified #include file", "zyl no such include.zyl"}, 217},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without a log, so a text found in it was written by this case and not by an
    // earlier one.
    DeleteFileA(log_.c_str());
    std::string path = File("broken.zyl", c.file);
    ExprCell result{};
    bds_->error.err = 0;
    EXPECT_EQ(LoadScriptFile(bds_, &result, path.c_str()), 0);
    // The number must still be in the error word after LoadScriptFile has returned 0, not only in
    // the log.
    EXPECT_EQ(bds_->error.err, c.err);
    std::string log = Log();
    for (const char *text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << log;
  }
  // The missing file is tried apart from the table, because the loop writes a file for each of its
  // rows.
  DeleteFileA(log_.c_str());
  ExprCell result{};
  bds_->error.err = 0;
  EXPECT_EQ(LoadScriptFile(bds_, &result, missing.c_str()), 0);
  EXPECT_EQ(bds_->error.err, 102);
  std::string log = Log();
  EXPECT_NE(log.find("102:  Specified menu/batch file not found"), std::string::npos) << log;
  EXPECT_NE(log.find(missing), std::string::npos) << "the path is the error line: " << log;
}

// The encoder program writes files that the loader decodes.
TEST_F(ScriptLoaderTest, EncoderProgramWritesFilesTheLoaderReads) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string encoder = exe;
  // The encoder is expected beside the test program; the + 1 keeps the last backslash.
  encoder = encoder.substr(0, encoder.find_last_of('\\') + 1) + "zylenc.exe";
  ASSERT_NE(GetFileAttributesA(encoder.c_str()), INVALID_FILE_ATTRIBUTES) << encoder;
  const std::string script = ";encoded\r\n;lines\r\n";
  std::string source = File("source.zyl", script);
  // The heads are those EncodeScriptFile's output gives for the same forms, so both encoders are
  // held to one result. The code for form 2 must match CodeAsker's answer.
  struct { const char *options, *head; } forms[] = {
      {"-1", ";\x0C@     ;E \n "}, {"-1 -s", ";\x0C@  \n;E  \n "},
      {"-2 \"open sesame\"", ";\x0C@     ;E \n "}, {"-3", " "}};
  for (auto f : forms) {
    SCOPED_TRACE(f.options);
    // Created empty beforehand so that TearDown deletes it; the encoder then writes over it.
    std::string target = File("encoded.zrn", "");
    // With no application name given, CreateProcessA takes the program from the start of this
    // line, so the quotes matter when a path holds spaces.
    std::string command = "\"" + encoder + "\" " + f.options + " \"" + source + "\" \"" + target + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // A hanging encoder fails the test after 30 seconds instead of blocking the run.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    // Starts as a failure, so an exit code that could not be read does not pass for success.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(code, 0u);
    uint32_t length = 0;
    HGLOBAL block = PrepareScriptFile(bds_, target.c_str(), &length);
    ASSERT_TRUE(block) << Log();
    EXPECT_EQ(Unscrambled(block, length), std::string(f.head) + ";encoded \n;lines \n");
    GlobalFree(block);
  }
}

}  // namespace
