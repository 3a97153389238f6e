// Seed scripts of the fuzzer: the statements and forms that the script
// tests reach only in part. They need not be correct: the mutations start
// from them.
#include "tests/fuzz/script_maker.h"

const std::vector<std::string> &FuzzSeeds() {
  static const std::vector<std::string> seeds = {
      // user-defined functions, their segments and returned values
      "#DefineFunction add(a, b)\n"
      "s = a + b\n"
      "return s\n"
      "#EndFunction\n"
      "#DefineSubroutine bump(n)\n"
      "total = total + n\n"
      "#EndSubroutine\n"
      "total = 0\n"
      "x = add(1, 2)\n"
      "bump(x)\n"
      "y = add(\"a\", add(3, 4))\n",
      // recursion
      "#DefineFunction fact(n)\n"
      "if n < 2 then return 1\n"
      "return n * fact(n - 1)\n"
      "#EndFunction\n"
      "f = fact(10)\n",
      // structures
      "i = 0\n"
      "while i < 5\n"
      "  i = i + 1\n"
      "  if i == 3\n"
      "    continue\n"
      "  endif\n"
      "  s = s : i\n"
      "endwhile\n"
      "for j = 1 to 4 by 2\n"
      "  k = j * 2\n"
      "next\n"
      "switch k\n"
      "  case 6\n"
      "    m = 1\n"
      "    break\n"
      "  case 1\n"
      "    m = 2\n"
      "    break\n"
      "endswitch\n"
      "if m == 1\n"
      "  n = 1\n"
      "elseif m == 2\n"
      "  n = 2\n"
      "else\n"
      "  n = 3\n"
      "endif\n",
      // gosub and goto
      "gosub sub1\n"
      "goto done\n"
      ":sub1\n"
      "a = 1\n"
      "return\n"
      ":done\n"
      "b = 2\n",
      // substitution
      "v = \"w\"\n"
      "w = 5\n"
      "x = %v% + 1\n"
      "y = \"%%v%%\"\n"
      "z = \"%v%%w%%%\"\n"
      "e = \"%\"\n",
      // pointers and special forms
      "a = 5\n"
      "p = &a\n"
      "*p = 6\n"
      "q = &p\n"
      "r = **q\n"
      "t = VarType(a)\n"
      "d = IsDefined(a)\n"
      "g = PtrGlobalDefine(a)\n"
      "h = PtrGlobalTest(a)\n"
      "u = ?MakePointer(fresh)\n"
      "w = *u\n"
      "Drop(a, p)\n",
      // strings and items
      "s = StrCat(\"abc\", \"def\")\n"
      "l = StrLen(s)\n"
      "u = StrUpper(s)\n"
      "i = StrIndex(s, \"c\", 0, @fwdscan)\n"
      "t = StrSub(s, 2, 3)\n"
      "f = StrFill(\"ab\", 10)\n"
      "c = ItemCount(\"a b c\", \" \")\n"
      "e = ItemExtract(2, \"a b c\", \" \")\n"
      "r = StrReplace(s, \"b\", \"xx\")\n",
      // arrays
      "a = ArrDimension(3, 2)\n"
      "a[0, 1] = \"x\"\n"
      "a[2, 1] = 5\n"
      "n = ArrInfo(a, 1)\n"
      "b = ArrayFromStr(\"abc\")\n"
      "s = ArrayToStr(b)\n"
      "ArrayRedim(a, 5, 2)\n"
      "Drop(a)\n",
      // binary buffers
      "bb = BinaryAlloc(100)\n"
      "BinaryPokeStr(bb, 0, \"hello\")\n"
      "n = BinaryPeek(bb, 1)\n"
      "s = BinaryPeekStr(bb, 0, 5)\n"
      "BinaryEodSet(bb, 5)\n"
      "bb = BinaryFree(bb)\n",
      // arithmetic
      "a = 2147483647 + 1\n"
      "b = 1.5e308 * 10\n"
      "c = -2147483648 / -1\n"
      "d = 7 mod 0\n"
      "e = 2 ** 0.5\n"
      "f = Int(3.7) + Abs(-2) + Max(1, 2, 3)\n"
      "g = Sqrt(-1)\n",
      // execute and error mode
      "Execute x = 1 + 2\n"
      "ErrorMode(@OFF)\n"
      "y = 1 / 0\n"
      "e = LastError()\n"
      "ErrorMode(@CANCEL)\n",
      // long names and folding
      "abcdefghijklmnopqrstuvwxyz0123456789 = 1\n"
      "abcdefghijklmnopqrstuvwxyz0123456788 = 2\n"
      "x = abcdefghijklmnopqrstuvwxyz0123456789\n"
      "_ = 3\n"
      "a1b2 = _\n",
      // select
      "select 2\n"
      "  case 1\n"
      "    a = 1\n"
      "    break\n"
      "  case 2\n"
      "    a = 2\n"
      "    break\n"
      "endselect\n",
      // recursion without end, to the frame limit
      "#DefineFunction deep(n)\n"
      "return deep(n + 1)\n"
      "#EndFunction\n"
      "x = deep(0)\n",
      // recursion with nested parentheses at every level
      "#DefineFunction nest(n)\n"
      "if n > 90 then return ((((((((((((((((((((((((((((((((n))))))))))))))))))))))))))))))))\n"
      "return nest(((((((((((((((((n + 1))))))))))))))))\n"
      "#EndFunction\n"
      "x = nest(0)\n",
      // Execute within Execute, and substitution building a line
      "line = \"x = 1\"\n"
      "Execute Execute %line%\n"
      "q = \"Execute y = %%line%%\"\n"
      "Execute %q%\n",
      // foreach over an array
      "arr = ArrayFromStr(\"xyz\")\n"
      "foreach e in arr\n"
      "  s = s : e\n"
      "next\n",
  };
  return seeds;
}
