// Dialog() definitions: the field grammar, the control keywords, fonts and
// colours, the tab order of the records, and a table of dialog-level and
// control definitions with the error each must give.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/errors/error_info.h"
#include "engine/core/variables.h"
#include "tests/support/test_instance.h"
#include "ui/dialog_definitions.h"
#include "ui/dialog_records.h"

namespace {

// Follows a dialog definition from its text to the finished records. The first tests call the
// helpers alone: field splitting, keywords, colours, fonts, the class table and tab placement. The
// fixture's tests then store script variables for a dialog named "D" and let Read run
// ReadDialogVars and, if that succeeds, ReadControlDefs; they compare the error number or the
// records. Variables last for a whole test, so each loop must overwrite whatever the row before it
// left behind.
TEST(DialogFieldsTest, FieldsFollowTheQuotingAndTabRules) {
  struct Case {
    const char *source;
    bool keep_tabs, text_field;
    std::vector<std::string> fields;
  } cases[] = {
      {"8, 16 ,44,DEFAULT", false, false, {"8", "16", "44", "DEFAULT"}},
      {"a,", false, false, {"a"}},                              // a final comma makes no empty field
      {"8,,44", false, false, {"8", "", "44"}},                 // two commas: an empty field
      {"\"x, \"\"y\"\"\"", false, true, {"x, \"y\""}},         // doubled quotes in the text field
      {"\"x, \"\"y\"\"\"", false, false, {"x, y"}},            // elsewhere every quote goes
      {"\"a\tb\tc\"", true, true, {"a\tb\tc"}},               // an item box keeps quoted TABs
      {"a\tb\tc", true, true, {"abc"}},                         // unquoted they are dropped
      {"\t  trail   ,x", false, false, {"trail", "x"}},
      {" ", false, false, {""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> got;
    std::string field;
    // NextControlField moves this forward on each call, so it must start at 0 for every source and
    // stay untouched between calls.
    size_t position = 0;
    while (NextControlField(c.keep_tabs, c.text_field, c.source, &field, &position)) got.push_back(field);
    EXPECT_EQ(got, c.fields);
  }
}

TEST(DialogFieldsTest, KeywordsFormatsColoursAndFonts) {
  // Keywords match in any case, and CALENDAR is also known by a second spelling. The version
  // counts too: REPORTVIEW and MENUITEM give 0 for 61, the same answer as an unknown keyword.
  EXPECT_EQ(ControlTypeFromKeyword("editbox", 62), CT_EDITBOX);
  EXPECT_EQ(ControlTypeFromKeyword("Calender", 61), CT_CALENDAR);
  EXPECT_EQ(ControlTypeFromKeyword("REPORTVIEW", 62), CT_REPORTVIEW);
  EXPECT_EQ(ControlTypeFromKeyword("REPORTVIEW", 61), 0);
  EXPECT_EQ(ControlTypeFromKeyword("MENUITEM", 61), 0);
  EXPECT_EQ(ControlTypeFromKeyword("BUTTON", 62), 0);
  // The version is the number after the comma without its point, so 6.2 becomes 62. Case and a
  // blank after the comma don't matter, and an unsupported version gives 0.
  EXPECT_EQ(DialogFormatVersion("kavronix, 6.2"), 62);
  EXPECT_EQ(DialogFormatVersion("KAVRONIX,6.1"), 61);
  EXPECT_EQ(DialogFormatVersion("KAVRONIX,5.0"), 0);

  COLORREF color = 0;
  EXPECT_TRUE(ParseColorDescription("255|0|0", &color));
  EXPECT_EQ(color, RGB(255, 0, 0));
  EXPECT_TRUE(ParseColorDescription("1|2|3", &color));
  EXPECT_EQ(color, RGB(1, 2, 3));
  // A colour is exactly three numbers from 0 to 255. These have too few or too many parts, a value
  // out of range, an empty part, letters, or a negative number.
  for (const char *bad : {"255|0", "1|2|3|4", "256|0|0", "1||3", "a|b|c", "-1|0|0"})
    EXPECT_FALSE(ParseColorDescription(bad, &color)) << bad;

  // The third part packs the style: 10000 is taken off for strikeout, 1000 for underline and 100
  // for italic, and the rest times ten is the weight. So 170 is italic with 70 left, weight 700;
  // 1070 is underlined with weight 700; and 700 passes only the italic step, leaving 600 and
  // weight 6000.
  struct FontCase {
    const char *description;
    LONG weight;
    bool italic, underline, strike;
  } fonts[] = {
      {"Arial|8192|70|0", 700, false, false, false},
      {"Arial|8192|170|0", 700, true, false, false},
      {"|8192|10101|0", 10, true, false, true},   // 10101 - 10000 = 101 > 100: italic, not underlined
      {"Arial|8192|700|0", 6000, true, false, false},
      {"Arial|8192|1070|0|ignored", 700, false, true, false},
  };
  for (const FontCase &f : fonts) {
    SCOPED_TRACE(f.description);
    HFONT font = nullptr;
    ASSERT_TRUE(FontFromDescription(f.description, &font));
    LOGFONTA lf{};
    GetObjectA(font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, f.weight);
    EXPECT_EQ(lf.lfItalic != 0, f.italic);
    EXPECT_EQ(lf.lfUnderline != 0, f.underline);
    EXPECT_EQ(lf.lfStrikeOut != 0, f.strike);
    // The size is in 1/1024 of a dialog unit, so 8192 is 8 units. With a base height of 16 pixels
    // that is 8192 * 16 / 8 / 1024 = 16. The minus sign makes Windows take it as character height,
    // not cell height.
    EXPECT_EQ(lf.lfHeight, -(MulDiv(8192, HIWORD(GetDialogBaseUnits()), 8) / 1024));
    // FontFromDescription leaves the font to its caller, who must delete it.
    DeleteObject(font);
  }
  HFONT none = nullptr;
  // All four parts are needed, and both the size and the style must be numbers to their last
  // character. A fifth part, as in the last row above, is ignored.
  for (const char *bad : {"Arial|8192|70", "Arial|x|70|0", "Arial|8192|7x|0"})
    EXPECT_FALSE(FontFromDescription(bad, &none)) << bad;
}

// The fields and style bits each type takes are part of the definition
// format dialog editors write: the masks stay these numbers.
TEST(DialogRecordsTest, ClassTableMasksAreTheDefinitionFormats) {
  struct Row { int type; uint32_t attr, style; };
  const Row rows[] = {
      {CT_STATICTEXT, 0x3e1, 0x603},    {CT_EDITBOX, 0x3e5, 0x185b},     {CT_RADIOBUTTON, 0x3ed, 0x3},
      {CT_CHECKBOX, 0x3ed, 0x3},        {CT_VARYTEXT, 0x3e5, 0x603},     {CT_FILELISTBOX, 0x3f4, 0x103},
      {CT_PUSHBUTTON, 0x3e9, 0x20a3},   {CT_ITEMBOX, 0x3f4, 0x103},      {CT_PICTUREBUTTON, 0x30b, 0x20a3},
      {CT_PICTURE, 0x303, 0x3},         {CT_DROPLISTBOX, 0x3f4, 0x7},    {CT_MULTILINEBOX, 0x3e5, 0x184b},
      {CT_GROUPBOX, 0x3e1, 0x3},        {CT_CALENDAR, 0x325, 0x3},       {CT_SPINNER, 0x3f4, 0xb},
      {CT_COMCONTROL, 0x7e1, 0x4001},   {CT_MENUBAR, 0x0, 0x0},          {CT_MENUITEM, 0x1a01, 0x78003},
      {CT_REPORTVIEW, 0x23e4, 0x1ff80003}};
  for (const Row &row : rows) {
    const ControlClassRow &have = kControlClassTable[row.type];
    // The table is indexed by control type, so each row must stand at its own number; a row
    // inserted out of place would shift all those behind it.
    EXPECT_EQ(have.type, row.type);
    EXPECT_EQ(have.attr_mask, row.attr) << have.keyword;
    EXPECT_EQ(have.style_mask, row.style) << have.keyword;
  }
}

TEST(DialogRecordsTest, TabOrderKeepsDefinitionOrderForEqualOrders) {
  DialogControl a{}, b{}, c{};
  a.tab_order = 5, a.number = 1;
  b.tab_order = 5, b.number = 2;
  c.tab_order = 1, c.number = 3;
  DialogControl *array[3] = {};
  // The second argument is the number of records already in the array, so it grows by one with
  // each call.
  InsertByTabOrder(&a, 0, array);
  InsertByTabOrder(&b, 1, array);
  InsertByTabOrder(&c, 2, array);
  EXPECT_EQ(array[0]->number, 3);
  // a and b share order 5, and a was inserted first, so it stays ahead; c with order 1 moves in
  // front of both.
  EXPECT_EQ(array[1]->number, 1);
  EXPECT_EQ(array[2]->number, 2);

  // Slots count from 0. Slot 1 is taken, so b goes to slot 2. For c, slot 9 doesn't exist: the
  // search runs down from the end to the free slot 0, a and b each move down one, and c takes slot
  // 2. With no slot free the answer is -1.
  DialogControl *slots[3] = {nullptr, &a, nullptr};
  EXPECT_EQ(PlaceInTabSlot(1, &b, 3, slots), 2);    // taken: the next free one after it
  EXPECT_EQ(PlaceInTabSlot(9, &c, 3, slots), 2);    // beyond the end: from the last, down, tail moved
  EXPECT_EQ(slots[0], &a);
  EXPECT_EQ(slots[1], &b);
  EXPECT_EQ(slots[2], &c);
  EXPECT_EQ(PlaceInTabSlot(0, &c, 3, slots), -1);
  EXPECT_EQ(NameHashNoCase("OK"), NameHashNoCase("ok"));
}

// Gives each test an instance with room for script variables and the helpers that fill them. The
// dialog's name is the prefix of its variable names: DWidth for the width, D001 for the first
// control.
class DialogDefinitionsTest : public ::testing::Test {
 protected:
  DialogDefinitionsTest() : inst_(WithVariables()) {}
  // Static because the constructor calls it to build inst_, before any member exists.
  static TestInstanceOptions WithVariables() {
    TestInstanceOptions o;
    // Enough for the largest test, which stores 300 control definitions besides the dialog's own
    // variables.
    o.var_capacity = 400;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    inst_.QuietLog("dialog_definitions");
    lstrcpyA(inst_.bds()->lib.dialog_name, "D");
  }
  void Set(const char *name, const char *value) { ASSERT_TRUE(SetVar(inst_.bds(), name, value, 0, SETVAR_STRING)); }
  // Reads the dialog "D" of the given version: the error (0 when it reads).
  int Read(uint32_t version, DialogInstance **kept = nullptr) {
    BDS *bds = inst_.bds();
    // Cleared first, or a definition that reads well would return the error of the row before.
    bds->error.err = 0;
    DialogInstance *dlg = nullptr;
    // Control definitions are read only once the dialog's own variables are accepted.
    if (ReadDialogVars(bds, version, &dlg)) ReadControlDefs(bds, dlg);
    // Copied before the dialog is freed, so that the cleanup can't affect the answer.
    int err = bds->error.err;
    // With kept, the instance passes to the caller, even after an error, and the caller must free
    // it.
    if (kept)
      *kept = dlg;
    else
      FreeDialogInstance(bds, nullptr, &dlg);
    return err;
  }
  void Basic(const char *count) {
    Set("DWidth", "100");
    Set("DHeight", "50");
    Set("DNumControls", count);
  }
  TestInstance inst_;
};

TEST_F(DialogDefinitionsTest, ControlDefinitionsGiveTheirErrors) {
  // The fields in order are x, y, width, height, type, name, variable, text, value, tab order,
  // style, font, text colour and background. Version 61 has no name field, which is why its
  // STATICTEXT row is one shorter. The count depends on the type: a calendar stops after the font,
  // and a menu bar may stop after its keyword. Most failing rows spoil one field of a good
  // definition, so the error number shows which check caught it.
  struct Case {
    const char *definition;
    uint32_t version;
    int err;
  } cases[] = {
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 0},
      {"DEFAULT,DEFAULT,DEFAULT,DEFAULT,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT,", 62, 0},
      {"8,,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3959},
      {"8,16,44,32,BUTTON,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3223},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT", 62, 3951},
      {"8,16,44,32,STATICTEXT", 62, 3951},
      {"8,16,44", 62, 3951},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT,extra", 62, 3225},
      {"8,16,44,32,STATICTEXT,t,v,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3957},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",5,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3947},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,x,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3971},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,x,DEFAULT,DEFAULT,DEFAULT", 62, 3972},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,bad,DEFAULT,DEFAULT", 62, 3954},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,1|2,DEFAULT", 62, 3955},
      {"8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,256|0|0", 62, 3956},
      {"8,16,44,32,EDITBOX,e,,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3946},
      {"8,16,44,32,RADIOBUTTON,r,v,\"R\",0,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3224},
      {"8,16,44,32,RADIOBUTTON,r,v,\"R\",x,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3958},
      {"8,16,44,32,PUSHBUTTON,b,DEFAULT,\"B\",0,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 0},
      {"8,16,44,32,PICTURE,p,DEFAULT,\"P\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,nosuch.bmp", 62, 0},
      {"8,16,44,32,PICTURE,p,DEFAULT,\"P\",DEFAULT,1,DEFAULT,1|1|1|1,DEFAULT,DEFAULT", 62, 3948},
      {"8,16,44,32,CALENDAR,c,v,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT", 62, 0},
      {"8,16,44,32,CALENDAR,c,v,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT", 62, 3225},
      {"8,16,44,32,MENUBAR", 62, 0},
      {"8,16,44,32,MENUBAR,bar,DEFAULT,DEFAULT,DEFAULT", 62, 3225},
      {"8,16,44,32,MENUITEM,m,m,\"&File\",DEFAULT,DEFAULT,DEFAULT", 62, 3988},
      {"8,16,44,32,REPORTVIEW,v,arr,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 61, 3223},
      {"8,16,44,32,STATICTEXT,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 61, 0},
      {"8,16,44,32,STATICTEXT,abcdefghijklmnopqrst,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 0},
      {"8,16,44,32,STATICTEXT,abcdefghijklmnopqrstuvwxyz12345,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
       62, 3983},
      {"8,16,44,32,STATICTEXT,,DEFAULT,\"Hi\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT", 62, 3982},
  };
  Basic("1");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.definition);
    // Each row replaces the same variable, so the dialog always has this one control.
    Set("D001", c.definition);
    EXPECT_EQ(Read(c.version), c.err);
  }
}

TEST_F(DialogDefinitionsTest, DialogVariablesGiveTheirErrors) {
  const char *list = "8,16,44,32,FILELISTBOX,f,v,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT";
  // Each row changes one variable of a dialog that otherwise reads well. The minimum width is
  // measured against the width of 100: 500 is too much and 50 fits.
  struct Case {
    const char *name, *value;
    int err;
  } cases[] = {
      {"DWidth", "-5", 3221},
      {"DNumControls", "", 0},                       // no leading integer: 0 controls
      {"DMinWidth", "500", 3226},
      {"DMinWidth", "50", 0},
      {"DFont", "Arial|x", 3941},
      {"DFont", "DEFAULT", 0},
      {"DTextColor", "1|2", 3943},
      {"DBackground", "0|0|255,missing.bmp", 0},     // the colour alone is used
      {"DBackground", "0|0|255,1|1|1", 3969},
      {"DBackground", "0|0|999", 3970},
      {"DNumControls", "2", 3222},                   // definition 002 is missing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // Restores the good values first; the row's own value must come last, since it may replace one
    // of them. With a count of 0 the definition in D001 isn't read.
    Basic("0");
    Set("D001", list);
    for (const char *extra : {"DMinWidth", "DFont", "DTextColor", "DBackground"}) Set(extra, "DEFAULT");
    Set("DMinWidth", "0");
    Set(c.name, c.value);
    EXPECT_EQ(Read(62), c.err);
  }
  Basic("2");
  Set("DMinWidth", "0");
  Set("D002", list);
  // Drops the details of the errors above, so that the text read below belongs to this failure.
  FreeErrorInfo(inst_.bds());
  EXPECT_EQ(Read(62), 3967) << "a second file list";
  // The detail names the definition and its whole value (the summary line
  // goes to the settings file, which the tests running beside share).
  char detail[600] = "";
  ErrorInfoText(inst_.bds(), detail, sizeof detail);
  EXPECT_EQ(std::string(detail), std::string("Dialog: Found second FILELISTBOX control. You can have only one per "
                                             "dialog:\r\n\r\n    D002=`") + list + "`");
}

TEST_F(DialogDefinitionsTest, RecordsHoldTheDefinition) {
  // Asks for more controls than the limit, so the count checked below shows the cut at 300.
  Basic("500");
  // Only the first 300 definitions are read: one is enough to see the limit.
  for (int n = 1; n <= 300; ++n) {
    // Four characters and the final null fit easily, as the numbers run from 001 to 300.
    char name[8];
    wsprintfA(name, "D%03d", n);
    Set(name, n == 1 ? "DEFAULT,DEFAULT,DEFAULT,DEFAULT,CHECKBOX,box,bits,\"a, \"\"b\"\"\",4,DEFAULT,3,DEFAULT,DEFAULT,"
                       "DEFAULT"
                     : "1,2,3,4,MENUBAR");
  }
  DialogInstance *dlg = nullptr;
  // D002 is the first menu bar and D003 the second, which stops the reading. The instance comes
  // back all the same and has to be freed.
  ASSERT_EQ(Read(62, &dlg), 3986) << "a second menu bar";
  FreeDialogInstance(inst_.bds(), nullptr, &dlg);
  // Now the definitions are made valid: a static text with tab order -3, the checkbox of D001
  // without an order of its own, and group boxes that all have order 9.
  Set("D002", "8,16,44,32,STATICTEXT,t,DEFAULT,\"Hi\",DEFAULT,-3,DEFAULT,DEFAULT,DEFAULT,DEFAULT");
  for (int n = 3; n <= 300; ++n) {
    char name[8];
    wsprintfA(name, "D%03d", n);
    Set(name, "8,16,44,32,GROUPBOX,DEFAULT,DEFAULT,DEFAULT,DEFAULT,9,DEFAULT,DEFAULT,DEFAULT,DEFAULT");
  }
  ASSERT_EQ(Read(62, &dlg), 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->control_count, 300);
  // 300 controls less the checkbox and the static text.
  EXPECT_EQ(dlg->group_box_count, 298);
  DialogControl *first = dlg->controls[0];
  // The records are sorted by tab order, so an index here is not the definition's number: D002
  // comes first and D001 second.
  EXPECT_EQ(first->number, 2) << "tab order -3 comes first";
  DialogControl *box = dlg->controls[1];
  EXPECT_STREQ(box->name, "box");
  EXPECT_STREQ(box->variable, "bits");
  EXPECT_STREQ(box->text, L"a, \"b\"");
  EXPECT_EQ(box->value, 4);
  EXPECT_EQ(box->style, 3u);
  // DEFAULT stands for 8 units across here and 32 units for the height. A horizontal unit is a
  // quarter of the base width and a vertical one an eighth of the base height, hence the divisors
  // 4 and 8.
  EXPECT_EQ(box->x, MulDiv(8, LOWORD(GetDialogBaseUnits()), 4));
  EXPECT_EQ(box->height, MulDiv(32, HIWORD(GetDialogBaseUnits()), 8));
  // The group boxes share one tab order and keep their definition order, so the first of them,
  // D003, follows the other two controls.
  EXPECT_STREQ(dlg->controls[2]->name, "3") << "a DEFAULT name is the number";
  FreeDialogInstance(inst_.bds(), nullptr, &dlg);
  // FreeDialogInstance takes the address of the pointer and clears it, so a freed dialog can't be
  // used again through it.
  EXPECT_EQ(dlg, nullptr);
}

}  // namespace
