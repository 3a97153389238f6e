// Include expansion: the marker lines' exact bytes, the directive test the
// counting and marking passes share, the name forms, and the answers of
// ExpandIncludes for marked texts, missing files, self-inclusion and nesting.
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <string>
#include "engine/lex/include_directive.h"
#include "host/includes.h"
#include "tests/support/test_instance.h"

namespace {

// The tests pass text to the include code and compare exact bytes, names and return codes. Marked
// runs the two passes in the order they need: CountDirectiveLines supplies the count that
// AddSourceLineMarkers takes, and the strict size check leaves room for the closing zero. Block
// and TextOf wrap and read the global memory handle that ExpandIncludes works on, and each test
// frees that handle. The answers expected of ExpandIncludes are a positive number on success, 0
// for a missing file and -2 for self-inclusion.
std::string Marked(const char *text, const char *file, int kind) {
  HGLOBAL block = AddSourceLineMarkers(text, file, kind, CountDirectiveLines(text));
  EXPECT_NE(block, nullptr);
  std::string out(static_cast<const char *>(GlobalLock(block)));
  EXPECT_LT(out.size(), GlobalSize(block)) << "the copy fits its block";
  GlobalUnlock(block);
  GlobalFree(block);
  return out;
}

HGLOBAL Block(const std::string &text) {
  // The extra zeroed byte ends the string, as only the characters themselves are copied in.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  memcpy(GlobalLock(block), text.data(), text.size());
  GlobalUnlock(block);
  return block;
}

std::string TextOf(HGLOBAL block) {
  std::string text(static_cast<const char *>(GlobalLock(block)));
  GlobalUnlock(block);
  return text;
}

TEST(SourceLineMarkers, FileMarkerAndOneAfterEachDirectiveLine) {
  EXPECT_EQ(Marked("a\n  #include x\n#DefineFunction f()\nb", "f.zyl", 1),
            ";\x0B" "A@@@@Af.zyl\na\n  #include x\n;\x0B" "A@@@@Cf.zyl\n#DefineFunction f()\n;\x0B" "A@@@@Df.zyl\nb");
  EXPECT_EQ(Marked("x\n", "e", 0), ";\x0B@@@@@Ae\nx\n") << "kind 0 of a decoded encoded script";
}

TEST(SourceLineMarkers, NumbersInSixBitCharactersAndExistingMarkersUncounted) {
  std::string text;
  for (int i = 0; i < 69; ++i) text += "x\n";
  text += "#include y\nz\n";
  std::string marked = Marked(text.c_str(), "n", 1);
  EXPECT_NE(marked.find("#include y\n;\x0B" "A@@@AGn\nz"), std::string::npos) << "line 71 is 1 * 64 + 7";
  EXPECT_EQ(Marked(";\x0B" "A@@@@Eold\nq\n#include r\ns", "m", 1),
            ";\x0B" "A@@@@Am\n;\x0B" "A@@@@Eold\nq\n#include r\n;\x0B" "A@@@@Cm\ns");
}

TEST(IncludeDirective, OnePredicateForCountingAndMarking) {
  // A word that only begins like a directive still takes a marker: the count
  // and the marks agree, so the copy can never outgrow its block.
  const char *text = "#includex\n\t#INCLUDEfoo\n#definefunctionx\nplain\n";
  EXPECT_EQ(CountDirectiveLines(text), 3);
  std::string marked = Marked(text, "f", 1);
  size_t markers = 0;
  for (size_t at = 0; (at = marked.find(";\x0B", at)) != std::string::npos; ++at) ++markers;
  // Three directive lines and the marker at the top of the file.
  EXPECT_EQ(markers, 4u);
  // This test is stricter than the counting one: a blank must follow the word, and only blanks may
  // come before it. Case does not matter.
  EXPECT_TRUE(IsIncludeLine("  #Include\tname"));
  EXPECT_FALSE(IsIncludeLine("#includename"));
  EXPECT_FALSE(IsIncludeLine("x = 1 #include y"));
}

TEST(IncludeDirective, NameForms) {
  struct Case {
    const char *line, *name;
    int form;
  } cases[] = {
      {"#include \"a b.zyl\" rest", "a b.zyl", INCLUDE_NAME_OK},
      {"#include 'q.zyl'", "q.zyl", INCLUDE_NAME_OK},
      {"#include `r.zyl`\nnext", "r.zyl", INCLUDE_NAME_OK},
      {"#include  plain name.zyl  \t \nnext", "plain name.zyl", INCLUDE_NAME_OK},
      {"#include \"open.zyl\nnext", "open.zyl", INCLUDE_NAME_UNCLOSED},
  };
  // An unquoted name keeps its inner blanks and loses the trailing ones. An unclosed quote still
  // yields the name up to the line end, but with its own return value.
  for (const Case &c : cases) {
    char name[kIncludeNameMax + 1];
    EXPECT_EQ(ReadIncludeName(c.line, name), c.form) << c.line;
    EXPECT_STREQ(name, c.name) << c.line;
  }
  std::string long_line = "#include " + std::string(300, 'n');
  char name[kIncludeNameMax + 1];
  ReadIncludeName(long_line.c_str(), name);
  EXPECT_EQ(strlen(name), size_t(kIncludeNameMax));
}

class ExpandIncludesTest : public ::testing::Test {
 protected:
  TestInstance instance_;
};

TEST_F(ExpandIncludesTest, MarkedAndEncodedTextsStayAsTheyAre) {
  for (const char *text : {";\x0B" "A@@@@Af\n#include x\n", " ;\x0C" "Zdone\n#include x\n"}) {
    HGLOBAL block = Block(text);
    // Starts non-empty so that the check below can tell an emptied buffer from an untouched one.
    char failed[kScratchSlot] = "left";
    EXPECT_EQ(ExpandIncludes(instance_.bds(), block, "f", nullptr, failed, 0), int(strlen(text)));
    EXPECT_EQ(TextOf(block), text);
    EXPECT_STREQ(failed, "") << "emptied at depth 0";
    GlobalFree(block);
  }
}

TEST_F(ExpandIncludesTest, MissingFileAndSelfInclusion) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string self = std::string(dir) + "zyl_self_include.zyl";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before ExpandIncludes opens it.
  std::ofstream(self, std::ios::binary) << "#include \"" << self << "\"\n";
  HGLOBAL block = Block("#include \"" + self + "\"\n");
  char failed[kScratchSlot] = "";
  EXPECT_EQ(ExpandIncludes(instance_.bds(), block, "top", nullptr, failed, 0), -2);
  GlobalFree(block);
  DeleteFileA(self.c_str());

  block = Block("x = 1\n  #include \"no_such_include.zyl\"   \n");
  EXPECT_EQ(ExpandIncludes(instance_.bds(), block, "top", dir, failed, 0), 0);
  // The name comes back without its quotes and the trailing blanks, ready for a message.
  EXPECT_STREQ(failed, "no_such_include.zyl");
  GlobalFree(block);
}

// A nested include is looked for in the first script's base directory,
// not beside the file that names it: both folders hold a leaf.zyl here.
TEST_F(ExpandIncludesTest, NestedIncludesAreLookedForInTheFirstBaseDirectory) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The closing backslash matters, as file names are appended directly to base.
  std::string base = std::string(temp) + "zyl_nested_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA((base + "sub").c_str(), nullptr);
  std::ofstream(base + "sub\\mid.zyl", std::ios::binary) << "#include \"leaf.zyl\"\n";
  std::ofstream(base + "leaf.zyl", std::ios::binary) << "leaf = \"base\"\n";
  std::ofstream(base + "sub\\leaf.zyl", std::ios::binary) << "leaf = \"beside\"\n";
  HGLOBAL block = Block("#include \"sub\\mid.zyl\"\n");
  char failed[kScratchSlot] = "";
  EXPECT_GT(ExpandIncludes(instance_.bds(), block, "top", base.c_str(), failed, 0), 0) << failed;
  // The expanded text is read through the handle passed in, so the caller's handle stays the valid
  // one.
  std::string text = TextOf(block);
  EXPECT_NE(text.find("leaf = \"base\""), std::string::npos) << text;
  EXPECT_EQ(text.find("beside"), std::string::npos) << text;
  GlobalFree(block);
  // The files go first because RemoveDirectoryA only removes an empty directory.
  for (const char *name : {"sub\\mid.zyl", "sub\\leaf.zyl", "leaf.zyl"}) DeleteFileA((base + name).c_str());
  RemoveDirectoryA((base + "sub").c_str());
  RemoveDirectoryA(base.c_str());
}

}  // namespace
