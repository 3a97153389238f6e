// VARIANT arrays and binary buffers against the test server's ZylArrays
// class: SAFEARRAYs with lower bounds other than 0 read, written, handed in
// and taken back ([in,out] and [out]), arrays of objects, more than five
// dimensions, and buffers in every direction their OLE type declares.
#include "tests/interface/com_server_fixture.h"

namespace {

// A suite of its own over the server fixture (each file's fixture is its own class).
class ComArraysTest : public ComServerTest {};

// One script gathers every result into variables and the checks read them afterwards, so ASSERT_EQ
// on Run comes first: after a failed run the variables would prove nothing. Order matters inside
// the script, because Shift replaces the contents of a and the later ObjectType call sends that
// changed array.
TEST_F(ComArraysTest, SafeArraysWithLowerBoundsBothWays) {
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Arrays\")\n"
                "g = t.Grid(3, 4, 1, 7)\n"
                "shape = \"\" : ArrInfo(g, 0) : ArrInfo(g, 1) : ArrInfo(g, 2) : ArrInfo(g, 6)\n"
                "cells = \"\" : g[0, 0] : \" \" : g[3, 2] : \" \" : g[1, 2]\n"
                "g[3, 2] = 99\n"
                "put = \"\" : g[3, 2]\n"
                "a = ArrDimension(3)\n"
                "a[0] = 1\n"
                "a[1] = 2\n"
                "a[2] = 3\n"
                "lowered = 0\n"
                "seen = \"\" : t.Shift(a, lowered)\n"
                "shifted = \"\" : a[0] : a[1] : a[2] : \" \" : ArrInfo(a, 1)\n"
                "low = \"\" : lowered[0] : \",\" : lowered[2]\n"
                "walked = \"\"\n"
                "ForEach x In lowered\n"
                "  walked = walked : x : \";\"\n"
                "Next\n"
                "as_variants = \"\" : t.Describe(ArrDimension(2, 3))\n"
                "as_longs = \"\" : t.Describe(ObjectType(\"ARRAY|I4\", a))\n"
                "b = ArrDimension(2)\n"
                "b[0] = 5\n"
                "b[1] = \"x\"\n"
                "mixed = \"\" : t.Describe(b)\n"
                "empty = \"\" : t.Describe(ArrDimension(0))\n"),
            0u);
  // The digits are four ArrInfo results run together: 2 dimensions, sizes 4 and 3, and 12
  // elements. Grid was asked for 3 by 4, so the script sees the sizes swapped.
  EXPECT_EQ(Var("shape"), "24312") << "dimensions appear in reverse order";
  // Each expected cell is ten times the second subscript plus the first: g[3, 2] gives 2 * 10 + 3
  // = 23 and g[1, 2] gives 21.
  EXPECT_EQ(Var("cells"), "0 23 21") << "subscripts count from 0 whatever the lower bound";
  EXPECT_EQ(Var("put"), "99");
  // Describe-style text reads as type, dimension count, then lower bound+count for each dimension,
  // then the elements. 8195 is VT_ARRAY (8192) plus VT_I4 (3).
  EXPECT_EQ(Var("seen"), "8195 1 0+3: 1 2 3") << "a script array goes as a SAFEARRAY from lower bound 0";
  // Each element went up by one, 1 2 3 to 2 3 4, and the final 3 is the unchanged element count.
  EXPECT_EQ(Var("shifted"), "234 3") << "the [in,out] array came back from lower bound 1";
  // lowered held the number 0 before the call, so this also shows an [out] argument replacing a
  // plain value with an array.
  EXPECT_EQ(Var("low"), "300,100") << "the [out] array came from lower bound 5";
  EXPECT_EQ(Var("walked"), "300;200;100;");
  // 8204 is VT_ARRAY plus VT_VARIANT (12). For such arrays the list after the colon gives each
  // element's type, not its value, so the six zeros are VT_EMPTY.
  EXPECT_EQ(Var("as_variants"), "8204 2 0+3 0+2: 0 0 0 0 0 0")
      << "a 2 x 3 script array is a 3 x 2 SAFEARRAY; elements never set are empty";
  EXPECT_EQ(Var("as_longs"), "8195 1 1+3: 2 3 4") << "a VARIANT array goes as it is, its bounds kept";
  // The 5 shows as VT_I4 (3) and the "x" as VT_BSTR (8).
  EXPECT_EQ(Var("mixed"), "8204 1 0+2: 3 8");
  EXPECT_EQ(Var("empty"), "8204 1 0+0:");
}

// The calls that must succeed run first, under the normal error mode. After ErrorMode(@OFF) a
// failing statement lets the script go on, so each LastError has to be read before the next
// statement that may fail.
TEST_F(ComArraysTest, SafeArrayElementsAndShapesThatFail) {
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Arrays\")\n"
                "o = t.Objects(2)\n"
                "each = \"\"\n"
                "ForEach x In o\n"
                "  each = each : t.Describe(x) : \";\"\n"
                "Next\n"
                "in_variant = \"\" : o[1].Describe(5)\n"
                "ArrayRedim(o, 3)\n"
                "o_kind = VarType(o)\n"
                "o_first = \"\" : o[0].Describe(5)\n"
                "six = t.SixDimensions()\n"
                "six_probe = ArrInfo(six, -1)\n"
                "ErrorMode(@OFF)\n"
                "six_dims = ArrInfo(six, 0)\n"
                "e_six = LastError()\n"
                "x = six[0, 0, 0, 0, 0, 0]\n"
                "e_six_read = LastError()\n"
                "g = t.Grid(2, 2, -1, 1)\n"
                "x = g[2, 0]\n"
                "e_bounds = LastError()\n"
                "x = g[0]\n"
                "e_count = LastError()\n"
                "x = g[0, \"a\"]\n"
                "e_text = LastError()\n"
                "ErrorMode(@CANCEL)\n"),
            0u);
  // 9 is VT_DISPATCH; ForEach visits both elements.
  EXPECT_EQ(Var("each"), "vt 9;vt 9;") << "every element of an object array is an object";
  EXPECT_EQ(Var("in_variant"), "vt 3") << "a member of an object in a VARIANT array";
  EXPECT_EQ(Var("o_kind"), "256");
  // o[1] was used before ArrayRedim and o[0] after it, so member calls are covered on both forms
  // of the array.
  EXPECT_EQ(Var("o_first"), "vt 3") << "a converted object array holds object handles";
  // This probe runs before errors are turned off, so it must answer 0 without raising one, unlike
  // ArrInfo(six, 0) below.
  EXPECT_EQ(Var("six_probe"), "0");
  EXPECT_EQ(Var("e_six"), "1726");
  EXPECT_EQ(Var("e_six_read"), "1628") << "a sixth subscript is refused while reading them";
  // Two elements per dimension allow subscripts 0 and 1, so 2 is the first past the end.
  EXPECT_EQ(Var("e_bounds"), "1636");
  EXPECT_EQ(Var("e_count"), "1635");
  EXPECT_EQ(Var("e_text"), "1634");
}

// Each buffer is tagged by BinaryOleType before its call, except raw, which stays untagged on
// purpose of two checks: Sum accepts it and Text refuses it.
TEST_F(ComArraysTest, BuffersTravelAsTheirDeclaredTypes) {
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Arrays\")\n"
                "bytes = BinaryAlloc(2)\n"
                "BinaryOleType(bytes, 203, 0, 0, 0)\n"
                "t.Bytes(5, bytes)\n"
                "bytes_back = BinaryEodGet(bytes) : \" \" : BinaryPeek(bytes, 0) : BinaryPeek(bytes, 4)\n"
                "raw = BinaryAlloc(4)\n"
                "BinaryPoke(raw, 0, 7)\n"
                "BinaryPoke(raw, 1, 8)\n"
                "sum = t.Sum(raw) + 0\n"
                "text = BinaryAlloc(10)\n"
                "BinaryPokeStr(text, 0, \"abc\")\n"
                "BinaryOleType(text, 101, 0, 0, 0)\n"
                "text_in = \"\" : t.Describe(text)\n"
                "grown = BinaryAlloc(4)\n"
                "BinaryOleType(grown, 201, 0, 0, 0)\n"
                "t.Text(grown)\n"
                "grown_back = BinaryEodGet(grown) : \" \" : BinaryPeekStr(grown, 0, BinaryEodGet(grown))\n"
                "number = BinaryAlloc(4)\n"
                "BinaryPoke4(number, 0, 21)\n"
                "BinaryOleType(number, 306, 0, 0, 0)\n"
                "t.Number(number)\n"
                "t.Number(number)\n"
                "doubled = BinaryPeek4(number, 0)\n"
                "kept = BinaryAlloc(4)\n"
                "BinaryPoke4(kept, 0, 5)\n"
                "BinaryOleType(kept, 106, 0, 0, 0)\n"
                "t.Number(kept)\n"
                "in_only = BinaryPeek4(kept, 0)\n"
                "ErrorMode(@OFF)\n"
                "small = BinaryAlloc(3)\n"
                "BinaryOleType(small, 306, 0, 0, 0)\n"
                "t.Number(small)\n"
                "e_small = LastError()\n"
                "t.Text(raw)\n"
                "e_undeclared = LastError()\n"
                "ErrorMode(@CANCEL)\n"),
            0u);
  // The buffer was allocated with 2 bytes; its end of data is now 5, and the bytes at offsets 0
  // and 4 are 1 and 5.
  EXPECT_EQ(Var("bytes_back"), "5 15") << "an [out] byte array fills the buffer, which grows";
  EXPECT_EQ(Var("sum"), "15") << "an undeclared buffer goes where a byte array is asked";
  // All ten allocated bytes travel, not just the three poked: abc and seven dots for the rest.
  EXPECT_EQ(Var("text_in"), "bstr 10 abc.......");
  EXPECT_EQ(Var("grown_back"), "20 twenty characters ok");
  // Two calls double the value in place, 21 to 42 to 84, so the second call must have received
  // what the first wrote back.
  EXPECT_EQ(Var("doubled"), "84");
  // The same method would have left 10 here had the result been written back.
  EXPECT_EQ(Var("in_only"), "5") << "an [in] buffer is not written back";
  // Three bytes cannot hold the four-byte number that type 306 carries in the calls above.
  EXPECT_EQ(Var("e_small"), "1678");
  EXPECT_EQ(Var("e_undeclared"), "1517");
}

}  // namespace
