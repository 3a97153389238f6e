// Member calls and the Object functions against the project's test COM
// server: typed, named, optional, [in,out] and [out] arguments, more than
// sixteen of them, properties and chains, a refused argument named in the
// report, and no object left alive after a run and after shutdown.
#include "tests/interface/com_server_fixture.h"

namespace {

// The + 0 turns a member's result into a plain number and the \"\" : into a plain string, so that
// Var can read both. Everything runs in one script on one object; an error in any call would end
// the run with a code other than 0.
TEST_F(ComServerTest, TypedNamedOptionalAndManyArguments) {
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Test\")\n"
                "sum = t.Add(2, 3) + 0\n"
                "kind_i2 = t.Kind(VT_I2:5) + 0\n"
                "kind_bool = t.Kind(\"BOOL\":5) + 0\n"
                "kind_int = t.Kind(5) + 0\n"
                "kind_text = t.Kind(\"x\") + 0\n"
                "kind_float = t.Kind(1.5) + 0\n"
                "named = t.Named(:: second = 2, first = 1) + 0\n"
                "mixed = t.Named(3 :: second = 4) + 0\n"
                "missing = \"\" : t.Optional(1)\n"
                "omitted = \"\" : t.Optional(1, )\n"
                "given = \"\" : t.Optional(1, \"x\")\n"
                "many = t.Many(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18) + 0\n"
                "color = t.Color(4) + 0\n"
                "enum_text = t.Color(\"2\") + 0\n"),
            0u);
  EXPECT_EQ(Var("sum"), "5");
  // A type prefix, written as a VT_ constant or as a name, decides the type the server receives.
  // Without one the script value decides: 5 arrives as VT_I4, \"x\" as VT_BSTR and 1.5 as VT_R8.
  EXPECT_EQ(Var("kind_i2"), std::to_string(VT_I2));
  EXPECT_EQ(Var("kind_bool"), std::to_string(VT_BOOL));
  EXPECT_EQ(Var("kind_int"), std::to_string(VT_I4));
  EXPECT_EQ(Var("kind_text"), std::to_string(VT_BSTR));
  EXPECT_EQ(Var("kind_float"), std::to_string(VT_R8));
  // The first argument counts tens and the second ones, so 12 shows that the names and not the
  // written order placed the values. In the mixed call 3 goes by position and 4 by name, giving
  // 34.
  EXPECT_EQ(Var("named"), "12");
  EXPECT_EQ(Var("mixed"), "34");
  EXPECT_EQ(Var("missing"), "1 missing");
  EXPECT_EQ(Var("omitted"), "1 missing");
  EXPECT_EQ(Var("given"), "1 given 8");
  // Eighteen arguments give 18 * 19 * 37 / 6 = 2109. Weighting by position shows a swap:
  // exchanging the first two would make their part 4 and not 5.
  EXPECT_EQ(Var("many"), "2109") << "the sum of i * i: every argument in its place";
  EXPECT_EQ(Var("color"), "400");
  EXPECT_EQ(Var("enum_text"), "200") << "an enumeration parameter takes VT_I4";
}

// The same variable goes through Twice two times, 21 to 42 to 84, so the second call has to start
// from the value the first wrote back. The refused call runs under ErrorMode(@OFF), and @CANCEL is
// set again so that a failure of the last Add would end the run.
TEST_F(ComServerTest, InOutAndOutArgumentsAreWrittenBack) {
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Test\")\n"
                "v = 21\n"
                "t.Twice(v)\n"
                "twice = v + 0\n"
                "t.Twice(v)\n"
                "again = v + 0\n"
                "text = \"old\"\n"
                "number = 0\n"
                "t.Fill(text, number)\n"
                "filled = \"\" : text\n"
                "got = number + 0\n"
                "kept = 5\n"
                "r = t.Add(kept, 1)\n"
                "kept_kind = VarType(kept)\n"
                "ErrorMode(@OFF)\n"
                "bad = t.Add(\"letters\", 1)\n"
                "e_bad = LastError()\n"
                "ErrorMode(@CANCEL)\n"
                "after = t.Add(1, 2) + 0\n"),
            0u);
  EXPECT_EQ(Var("twice"), "42");
  EXPECT_EQ(Var("again"), "84");
  EXPECT_EQ(Var("filled"), "filled");
  EXPECT_EQ(Var("got"), "42");
  EXPECT_EQ(Var("kept_kind"), "1") << "an [in] argument is not written back";
  EXPECT_EQ(Var("e_bad"), "1257");
  EXPECT_EQ(Var("after"), "3") << "a failed conversion leaves the member's cached parameters usable";
}

// The values rise by one at each level, 6 for the object, 7 for its child and 8 for the
// grandchild, so a chain that stopped one level short would show. The live count is read last,
// after both chains have made their temporaries, and only t should remain.
TEST_F(ComServerTest, PropertiesChainsAndTemporaries) {
  ASSERT_EQ(Run("t = ObjectCreate(\"Zyl.Test\")\n"
                "t.Value = 5 + 1\n"
                "value = t.Value + 0\n"
                "t.Text = \"hello\"\n"
                "text = \"\" : t.Text\n"
                "child = t.Child().Value + 0\n"
                "grandchild = t.Child.Child().Value + 0\n"
                "live = t.LiveObjects + 0\n"),
            0u);
  EXPECT_EQ(Var("value"), "6");
  EXPECT_EQ(Var("text"), "hello");
  EXPECT_EQ(Var("child"), "7");
  EXPECT_EQ(Var("grandchild"), "8");
  EXPECT_EQ(Var("live"), "1") << "the temporaries of the chains are gone";
}

TEST_F(ComServerTest, ARefusedArgumentIsNamedInTheErrorInformation) {
  // Exit ends the normal path before the label, so the handler's lines run only when an error
  // jumps to them. Reaching the end of the handler ends the run with 0.
  const std::string handler = "Exit\n"
                              ":KQErrorHandler\n"
                              "number = LastError()\n"
                              "info = kqerroradditionalinfo\n";
  // The refused value comes from a variable, so the report can give the variable's name.
  ASSERT_EQ(Run("IntControl(73, 1, 0, \"\", \"\")\n"
                "t = ObjectCreate(\"Zyl.Test\")\n"
                "second = \"text\"\n"
                "t.Picky(1, second, 3)\n" + handler),
            0u);
  EXPECT_EQ(Var("number"), "1257");
  EXPECT_NE(Var("info").find("Method Parameter:\n\n    second"), std::string::npos) << Var("info");
  // A literal has no name to report, so its position, counted from 1, takes the place of the name.
  ASSERT_EQ(Run("IntControl(73, 1, 0, \"\", \"\")\n"
                "t = ObjectCreate(\"Zyl.Test\")\n"
                "t.Picky(1, 2, \"x\")\n" + handler),
            0u);
  EXPECT_NE(Var("info").find("Method Parameter:\n\n    parameter 3"), std::string::npos) << Var("info");
}

// Of the three created objects and the one child, d's is released when 0 overwrites it and e's by
// ObjectClose. That leaves a's object and the child, each held twice but counted once. The count
// is taken before TearDown stops the host, which must bring it to 0.
TEST_F(ComServerTest, HandlesLeftInVariablesLiveUntilShutdown) {
  ASSERT_EQ(Run("a = ObjectCreate(\"Zyl.Test\")\n"
                "b = a\n"
                "c = a.Child()\n"
                "list = ArrDimension(2)\n"
                "list[0] = c\n"
                "d = ObjectCreate(\"Zyl.Test\")\n"
                "d = 0\n"
                "e = ObjectCreate(\"Zyl.Test\")\n"
                "ObjectClose(e)\n"),
            0u);
  EXPECT_EQ(live_(), 2) << "a (shared by b) and its child (in c and the array)";
}

}  // namespace
