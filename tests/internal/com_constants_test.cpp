// The constant set of constants objects: long names cut between characters
// in the script code page, and a large library whose names arrive sorted
// read, found and copied without deep recursion or quadratic work.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <cstdio>
#include <string>
#include "com/type_constants.h"

namespace {

TEST(ConstantNames, LongNamesAreCutBetweenCharacters) {
  struct Case {
    std::wstring name;
    UINT code_page;
    size_t bytes;
  } cases[] = {
      {L"xlNone", 1252, 6},
      {std::wstring(255, L'a'), 1252, 255},
      {std::wstring(300, L'a'), 1252, 255},
      {std::wstring(300, L'\u00e9'), 1252, 255},      // one byte each
      {std::wstring(300, L'\u00e9'), CP_UTF8, 254},   // two bytes each: 127 fit
      {std::wstring(100, L'\u20ac'), CP_UTF8, 255},   // three bytes each: 85 fit
      {L"a" + std::wstring(200, L'\u20ac'), CP_UTF8, 253},
  };
  for (const Case &c : cases) {
    std::string got = ConstantName(c.name.c_str(), c.code_page);
    EXPECT_EQ(got.size(), c.bytes) << c.name.size() << " characters, code page " << c.code_page;
    int back = MultiByteToWideChar(c.code_page, MB_ERR_INVALID_CHARS, got.data(), int(got.size()), nullptr, 0);
    EXPECT_GT(back, 0) << "a whole number of characters";
  }
  // A surrogate pair is one character: it is kept whole or left out.
  std::wstring pairs;
  for (int i = 0; i < 70; ++i) pairs += L"\U0001F600";
  EXPECT_EQ(ConstantName(pairs.c_str(), CP_UTF8).size(), 252u);
}

TEST(ConstantTree, ALargeSortedLibrary) {
  CConstantTree tree;
  const int n = 50000;
  char name[32];
  for (int i = 0; i < n; ++i) {
    CConstant c;
    snprintf(name, sizeof name, "k%07d", i);
    c.name = name;
    V_VT(&c.value) = VT_I4;
    V_I4(&c.value) = i;
    ASSERT_TRUE(tree.Add(std::move(c)));
  }
  CConstant again;
  again.name = "K0000007";  // the same key in other letters: the first stays
  V_VT(&again.value) = VT_I4;
  V_I4(&again.value) = -1;
  tree.Add(std::move(again));
  tree.Settle();
  EXPECT_EQ(tree.Count(), uint32_t(n));
  EXPECT_EQ(V_I4(&tree.Lookup("K0000007").value), 7);
  EXPECT_EQ(V_I4(&tree.Lookup("k0049999").value), 49999);
  EXPECT_EQ(V_VT(&tree.Lookup("k9").value), VT_EMPTY);
  CConstantTree copy(tree);
  EXPECT_EQ(copy.Count(), uint32_t(n));
  EXPECT_EQ(V_I4(&copy.Lookup("k0025000").value), 25000);
  EXPECT_TRUE(copy.Insert(tree.Lookup("k0000001")));
  EXPECT_EQ(copy.Count(), uint32_t(n)) << "a name already there is not added";
}

}  // namespace
