// The list readers all three dialog engines use: TAB-separated pieces and
// blank-separated numbers.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ui/dialog_common.h"

namespace {

// Runs the two templated readers over small tables and compares what reaches their callbacks.
// Pieces puts each piece in brackets, so empty pieces and kept blanks show, and its callback
// returns false at the chosen count to end the reading. The number test collects values in the
// same way and also checks the returned answer.
std::string Pieces(const std::string &text, bool keep_last_empty, size_t most = 100) {
  std::string out;
  size_t count = 0;
  ForEachTabPiece(text, keep_last_empty, [&](const std::string &piece) {
    out += "[" + piece + "]";
    return ++count < most;
  });
  return out;
}

TEST(DialogCommonTest, TabPiecesDropOnlyALastEmptyPieceUnlessKept) {
  struct Case { const char *text; bool keep; size_t most; const char *pieces; };
  const Case cases[] = {
      {"", false, 100, ""},           {"", true, 100, "[]"},
      {"a", false, 100, "[a]"},       {"a\t", false, 100, "[a]"},
      {"a\t", true, 100, "[a][]"},    {"\t", false, 100, "[]"},
      {"a\t\tb", false, 100, "[a][][b]"}, {" a \tb c", false, 100, "[ a ][b c]"},
      {"a\tb\tc", false, 2, "[a][b]"},  // stops when told
  };
  for (const Case &c : cases) EXPECT_EQ(Pieces(c.text, c.keep, c.most), c.pieces) << '"' << c.text << '"';
  std::wstring wide;
  // The comma expression appends the piece and then yields true, which asks for the next one.
  ForEachTabPiece(std::wstring(L"x\ty"), false, [&](const std::wstring &piece) { return wide += piece + L"|", true; });
  EXPECT_EQ(wide, L"x|y|");
}

TEST(DialogCommonTest, ListNumbersAreBlankSeparatedIntegers) {
  struct Case { const char *text; size_t most; int answer; std::vector<int> numbers; };
  const Case cases[] = {
      {"", 9, 1, {}},
      {"  10 -2  30 ", 9, 1, {10, -2, 30}},
      {"1 2 3 4 5", 4, 1, {1, 2, 3, 4}},  // stopped: the rest is not read
      {"1 2 x", 4, 0, {1, 2}},
      {"1 2 3 4 x", 4, 1, {1, 2, 3, 4}},
      {"7a", 9, 0, {}},
      {"-", 9, 0, {}},
      {"1\t2", 9, 0, {}},  // only blanks separate
  };
  for (const Case &c : cases) {
    std::vector<int> got;
    // The callback stores first and then decides, so the last wanted number is kept. With a limit
    // of 4, "1 2 3 4 x" answers 1 because x is never reached, while "1 2 x" answers 0 with 1 and 2
    // already delivered.
    int answer = ForEachListNumber(c.text, [&](int v) { return got.push_back(v), got.size() < c.most; });
    EXPECT_EQ(answer, c.answer) << c.text;
    EXPECT_EQ(got, c.numbers) << c.text;
  }
}

}  // namespace
