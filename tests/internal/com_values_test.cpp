// The COM layer's value work: VARIANT type names, the HRESULT table, the cut
// of exception texts, values to VARIANTs of a requested type with their
// by-reference storage, VARIANTs back to script kinds, and OLE's lifetime per
// instance. Every case leaves the string heap as it found it.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <cstring>
#include <string>
#include "com/com_adapter.h"
#include "com/com_errors.h"
#include "com/result_var.h"
#include "com/type_info.h"
#include "com/value_variant.h"
#include "com/variant_type_names.h"
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"
#include "lib/values/binary_slots.h"
#include "tests/support/heap_check.h"
#include "tests/support/test_instance.h"

namespace {

// Checks how values pass between script cells and COM VARIANTs, along with the type names, error
// numbers and type information that go with them. A test loads a CResultVar with a script value or
// a VARIANT, converts it with ToVariant or ToScriptKind, then reads the cell, its flags and the
// pending error. The error number and settings are shared by the calls in a test, so tests that
// provoke an error reset it. The base fixture compares heap blocks before and after each test; the
// derived one adds a live COM object, which must be released before OLE is shut down.
TEST(VariantTypeNames, ParseTable) {
  // 0x2003 is VT_ARRAY (0x2000) combined with VT_I4 (3), and the order of the two words does not
  // matter. 0xFFFF is the refusal, given for two base types, a repeated ARRAY, a bare prefix or an
  // unknown name.
  struct Case {
    const char *text;
    VARTYPE type;
  } cases[] = {
      {"VT_I4", VT_I4},          {"i4", VT_I4},           {"bool", VT_BOOL},
      {"VT_I4|VT_ARRAY", 0x2003}, {"i4|array", 0x2003},    {"ARRAY|I4", 0x2003},
      {"ARRAY", VT_ARRAY},       {"I4|BSTR", 0xFFFF},     {"ARRAY|NULL", 0xFFFF},
      {"ARRAY|ARRAY", 0xFFFF},   {"VT_", 0xFFFF},         {"I4|ARRAY|X", 0xFFFF},
      {"VT_UNKNOWN", VT_UNKNOWN}, {"nope", 0xFFFF},       {"", 0xFFFF},
  };
  for (const Case &c : cases) {
    char text[64];
    strcpy(text, c.text);
    EXPECT_EQ(ParseVariantTypeName(text), c.type) << c.text;
  }
}

TEST(VariantTypeNames, FormatTable) {
  // The modifiers are written before the base type: 0x4008 is VT_BYREF (0x4000) plus VT_BSTR (8).
  // A number without a name, such as 15, gives a placeholder text and no failure.
  struct Case {
    VARTYPE type;
    bool short_form;
    const char *text;
  } cases[] = {
      {0x2003, false, "VT_ARRAY|VT_I4"}, {0x2003, true, "ARRAY|I4"},     {0x4008, false, "VT_BYREF|VT_BSTR"},
      {0x6003, true, "BYREF|VT_ARRAY|I4"}, {0x4000, false, "VT_DISPATCH"}, {0, false, "VT_EMPTY"},
      {0, true, "EMPTY"},                {15, false, "<unknown>"},      {VT_RECORD, true, "RECORD"},
  };
  for (const Case &c : cases) {
    char text[64];
    EXPECT_STREQ(FormatVariantType(c.type, text, sizeof text, c.short_form), c.text) << c.type;
  }
}

class ComValuesTest : public ::testing::Test {
 protected:
  // The baseline is taken once the instance is ready, so blocks it allocates while starting do not
  // count as leaks.
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    baseline_ = inst_.UsedBlocks();
    bds()->error.err = 0;
  }
  // The test body's locals are already destroyed here, so a text that a CResultVar failed to free
  // shows up as a difference in the count.
  void TearDown() override {
    HeapReport r = CheckHeap(bds());
    EXPECT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(int(inst_.UsedBlocks()), int(baseline_)) << "heap blocks left behind";
  }
  BDS *bds() { return inst_.bds(); }
  // Meant for a fresh CResultVar: the old text pointer is overwritten without being freed. The new
  // block belongs to the cell from here on.
  void SetText(CResultVar &r, const char *text) {
    r.cell.v.text = HeapStringCopy(bds(), text, uint32_t(strlen(text)));
    r.cell.v.flags = VAL_STRING;
  }
  std::string Ansi(const CResultVar &r) { return inst_.Text(r.cell.v.text); }

  TestInstance inst_;
  unsigned baseline_ = 0;
};

TEST_F(ComValuesTest, HresultsMapToTheirMessages) {
  EXPECT_EQ(MapComError(bds(), DISP_E_EXCEPTION, "test"), 1261);
  EXPECT_EQ(MapComError(bds(), DISP_E_MEMBERNOTFOUND, "test"), 1255);
  // Facility 7 wraps a Win32 error, here 2, file not found.
  EXPECT_EQ(MapComError(bds(), HRESULT(0x80070002), "test"), 1299);
  EXPECT_EQ(MapComError(bds(), E_OUTOFMEMORY, "test"), 1513);
  EXPECT_EQ(MapComError(bds(), CO_E_CLASSSTRING, "test"), 1727);
  // E_FAIL and E_NOTIMPL share the number 1298, so the message number alone does not identify the
  // HRESULT.
  EXPECT_EQ(MapComError(bds(), E_FAIL, "test"), 1298);
  EXPECT_EQ(MapComError(bds(), E_NOTIMPL, "test"), 1298);
}

TEST_F(ComValuesTest, ExceptionTextsAreCutWithRoomForTheEllipsis) {
  char buffer[16];
  EXPECT_EQ(CutExceptionText(L"short", buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "short");
  // Fifteen characters and the terminator fill the 16 bytes exactly, so nothing is cut. The longer
  // text below keeps 12 characters, which leaves 3 bytes for the dots and 1 for the terminator.
  EXPECT_EQ(CutExceptionText(L"exactly fifteen", buffer, sizeof buffer), 15);
  EXPECT_EQ(CutExceptionText(L"one character too long", buffer, sizeof buffer), 15);
  EXPECT_STREQ(buffer, "one characte...");
  std::wstring pairs;
  for (int i = 0; i < 10; ++i) pairs += L"\xD83D\xDE00";  // a character of two units each
  // Only the upper bound is checked, because the number of bytes per character depends on the code
  // page.
  EXPECT_LE(CutExceptionText(pairs.c_str(), buffer, sizeof buffer), 15);
  EXPECT_EQ(std::string(buffer).substr(strlen(buffer) - 3), "...");
  EXPECT_EQ(CutExceptionText(nullptr, buffer, sizeof buffer), 0);
}

TEST_F(ComValuesTest, IntegersToRequestedTypes) {
  // Values too large for the type lose their high bits and are not refused: 70000 - 65536 = 4464
  // for VT_I2, 300 - 256 = 44 for VT_UI1. Type 0 requests nothing in particular and gives an
  // integer its natural VT_I4.
  struct Case {
    int32_t value;
    VARTYPE type;
    VARTYPE vt;
    LONG as_long;
  } cases[] = {
      {5, VT_BOOL, VT_BOOL, VARIANT_TRUE}, {0, VT_BOOL, VT_BOOL, 0}, {70000, VT_I2, VT_I2, 4464},
      {300, VT_UI1, VT_UI1, 44},          {7, 0, VT_I4, 7},         {7, VT_R8, VT_R8, 7},
  };
  for (const Case &c : cases) {
    CResultVar r(bds());
    r.cell.v.integer = c.value;
    r.cell.v.flags = VAL_INT;
    ASSERT_TRUE(r.ToVariant(c.type)) << c.value;
    EXPECT_EQ(r.cell.v.flags, uint32_t(VAL_VARIANT));
    ASSERT_EQ(V_VT(&r.variant()), c.vt);
    VARIANT as_long;
    VariantInit(&as_long);
    // Reading each result back as VT_I4 lets one column check all the types; VARIANT_TRUE comes
    // back as -1.
    ASSERT_EQ(VariantChangeType(&as_long, &r.variant(), 0, VT_I4), S_OK);
    EXPECT_EQ(V_I4(&as_long), c.as_long) << c.value;
  }
}

TEST_F(ComValuesTest, ByReferenceStorageHoldsTheValueAndIsReadBack) {
  CResultVar r(bds());
  r.cell.v.integer = 7;
  r.cell.v.flags = VAL_INT;
  ASSERT_TRUE(r.ToVariant(VT_BYREF | VT_I4));
  ASSERT_EQ(V_VT(&r.variant()), VT_BYREF | VT_I4);
  EXPECT_EQ(*V_I4REF(&r.variant()), 7);
  *V_I4REF(&r.variant()) = 9;  // as a callee writes through it
  // Copies the value out of the referenced storage and drops VT_BYREF. Getting 9 and not the
  // original 7 shows that the callee's write survives.
  ReleaseByRefStorage(&r.variant());
  EXPECT_EQ(V_VT(&r.variant()), VT_I4);
  EXPECT_EQ(V_I4(&r.variant()), 9);

  // A VARIANT by reference holds the whole value; releasing frees its text.
  CResultVar text(bds());
  SetText(text, "abc");
  ASSERT_TRUE(text.ToVariant(VT_BYREF | VT_VARIANT));
  ASSERT_EQ(V_VT(&text.variant()), VT_BYREF | VT_VARIANT);
  EXPECT_EQ(V_VT(V_VARIANTREF(&text.variant())), VT_BSTR);
  EXPECT_EQ(text.cell.v.flags, uint32_t(VAL_VARIANT));
}

TEST_F(ComValuesTest, TextsToCurrencyDecimalDateAndBytes) {
  CResultVar cy(bds());
  SetText(cy, "#CURRENCY:12.34");
  ASSERT_TRUE(cy.ToVariant(VT_CY));
  EXPECT_EQ(V_VT(&cy.variant()), VT_CY);
  // A CY is an integer scaled by 10000, so 12.34 is stored as 123400.
  EXPECT_EQ(V_CY(&cy.variant()).int64, 123400);

  CResultVar bad(bds());
  SetText(bad, "#CURRENCY:ab");
  // The prefix demands a currency, so a text that is not a number fails with an error. Without the
  // prefix, as below, the same letters fall back to a BSTR.
  EXPECT_FALSE(bad.ToVariant(VT_CY));
  EXPECT_EQ(bds()->error.err, 1648);
  bds()->error.err = 0;

  CResultVar letters(bds());
  SetText(letters, "ab");
  ASSERT_TRUE(letters.ToVariant(VT_CY));
  EXPECT_EQ(V_VT(&letters.variant()), VT_BSTR) << "letters without the prefix stay a text";
  EXPECT_EQ(bds()->error.err, 0);

  CResultVar date(bds());
  SetText(date, "2024:02:29:10:00:00");
  ASSERT_TRUE(date.ToVariant(VT_DATE));
  ASSERT_EQ(V_VT(&date.variant()), VT_DATE);
  SYSTEMTIME st;
  ASSERT_TRUE(VariantTimeToSystemTime(V_DATE(&date.variant()), &st));
  // Packs the date into one number: 2024 * 10000 + 2 * 100 + 29 = 20240229.
  EXPECT_EQ(st.wYear * 10000 + st.wMonth * 100 + st.wDay, 20240229);
  EXPECT_EQ(st.wHour, 10);
  double no_date;
  EXPECT_EQ(ScriptDateToVariantTime("2023:02:29:10:00:00", &no_date), 0) << "no 29 February in 2023";

  CResultVar bytes(bds());
  SetText(bytes, "AB");
  ASSERT_TRUE(bytes.ToVariant(VT_ARRAY | VT_UI1));
  SAFEARRAY *array = V_ARRAY(&bytes.variant());
  ASSERT_EQ(V_VT(&bytes.variant()), VT_ARRAY | VT_UI1);
  // The bytes are those of the UTF-16 text, low byte first and without a terminator: two
  // characters give 41 00 42 00.
  ASSERT_EQ(array->rgsabound[0].cElements, 4u);
  const uint8_t *data = static_cast<const uint8_t *>(array->pvData);
  EXPECT_EQ(data[0], 'A');
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(data[2], 'B');
  CResultVar empty(bds());
  SetText(empty, "");
  ASSERT_TRUE(empty.ToVariant(VT_ARRAY | VT_UI1));
  // An empty text still gives an array of one element, not an array of none.
  EXPECT_EQ(V_ARRAY(&empty.variant())->rgsabound[0].cElements, 1u);
}

TEST_F(ComValuesTest, AnOmittedArgumentStaysMissingWhateverTheType) {
  CResultVar r(bds());
  // A cell that was never given a value becomes VT_ERROR with DISP_E_PARAMNOTFOUND, COM's mark for
  // an omitted optional argument. The second conversion must keep that mark, or the callee would
  // see a text that nobody passed.
  ASSERT_TRUE(r.ToVariant(0));
  ASSERT_EQ(V_VT(&r.variant()), VT_ERROR);
  EXPECT_EQ(V_ERROR(&r.variant()), DISP_E_PARAMNOTFOUND);
  ASSERT_TRUE(r.ToVariant(VT_BSTR));
  EXPECT_EQ(V_VT(&r.variant()), VT_ERROR);
}

TEST_F(ComValuesTest, SingleFloatsKeepTheirDecimalDigits) {
  CResultVar r(bds());
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_R4;
  V_R4(&v) = -0.3f;
  ASSERT_TRUE(r.FromVariant(v));
  ASSERT_TRUE(r.ToScriptKind(KIND_FLOAT));
  // -0.3f is about -0.300000012, and a million times that is -300000.012. Single precision has
  // steps of 1/32 at this size, so it rounds to -300000 and the floor changes nothing. In double
  // precision the fraction survives and the floor gives -300001, hence the text below.
  EXPECT_DOUBLE_EQ(r.cell.v.real, -300000 * 0.000001) << "rounded to single precision before the floor";
  CResultVar t(bds());
  ASSERT_TRUE(t.FromVariant(v));
  ASSERT_TRUE(t.ToScriptKind(KIND_ANSI));
  EXPECT_EQ(Ansi(t), "-0.300001") << "the text takes the floor in double precision";
}

TEST_F(ComValuesTest, AFloatBeyondTheIntegersBecomesAPlainFloat) {
  // -2147483646 would fit a 32-bit integer but is expected to stay a float too, so the
  // conversion's limit lies inside the integer range. 3e9 is exact in single precision, which
  // allows the plain comparison of the result.
  const struct {
    VARTYPE vt;
    double value;
  } cases[] = {{VT_R8, 1e12}, {VT_R8, -2147483646.0}, {VT_R4, 3e9}};
  for (const auto &c : cases) {
    CResultVar r(bds());
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = c.vt;
    if (c.vt == VT_R4) V_R4(&v) = float(c.value);
    else V_R8(&v) = c.value;
    ASSERT_TRUE(r.FromVariant(v));
    EXPECT_TRUE(r.ToScriptKind(KIND_INT)) << c.value;
    EXPECT_EQ(bds()->error.err, 0) << c.value;
    EXPECT_EQ(r.cell.v.flags, uint32_t(VAL_FLOAT)) << c.value;
    EXPECT_EQ(r.cell.v.real, c.value);
    bds()->error.err = 0;
  }
}

// Arrays as a COM object might hand them over, malformed.
TEST_F(ComValuesTest, AnArrayElementLargerThanItsValueIsRefused) {
  SAFEARRAY *array = SafeArrayCreateVector(VT_I4, 0, 8);
  ASSERT_NE(array, nullptr);
  // The same 32 bytes seen as two 16-byte elements: each would run past
  // the 8 bytes a VT_I4 value has in its VARIANT.
  array->cbElements = 16;
  array->rgsabound[0].cElements = 2;
  CResultVar r(bds());
  V_VT(&r.variant()) = VT_ARRAY | VT_I4;
  V_ARRAY(&r.variant()) = array;
  r.v().flags = VAL_VARIANT;
  r.SetNoHome();
  EXPECT_FALSE(r.ToScriptKind(KIND_ARRAY));
  EXPECT_EQ(bds()->error.err, kMsgOleTypeMismatch);
  bds()->error.err = 0;
  // The true layout, 8 elements of 4 bytes, is put back before r goes out of scope. The array is
  // left to r, and freeing it relies on the sizes in its descriptor.
  array->cbElements = 4;
  array->rgsabound[0].cElements = 8;
}

TEST_F(ComValuesTest, ANegativeBufferSizeIsNeverBigEnough) {
  int32_t handle = FnBinaryAlloc(bds(), 8);
  ASSERT_NE(handle, 0);
  // In a signed comparison the 8 bytes present are more than -1, so a plain size check would
  // accept the request. It has to be refused with an error and leave the buffer at its size.
  EXPECT_FALSE(CResultVar::EnsureBinaryBuffer(bds(), handle, -1));
  EXPECT_EQ(bds()->error.err, kMsgBinaryAllocCouldNotAllocateLockBinary);
  EXPECT_EQ(FindBinaryBuffer(bds(), handle)->size, 8);
  EXPECT_TRUE(CResultVar::EnsureBinaryBuffer(bds(), handle, 8));
  bds()->error.err = 0;
  FnBinaryFree(bds(), handle);
}

TEST_F(ComValuesTest, TheBufferKindKeepsAPendingError) {
  CResultVar r(bds());
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  ASSERT_TRUE(r.FromVariant(v));
  bds()->error.err = 1234;
  // The conversion fails here, and it must not replace the number already pending, or the script
  // would lose the first cause.
  EXPECT_FALSE(r.ToScriptKind(KIND_BINARY));
  EXPECT_EQ(bds()->error.err, 1234);
  bds()->error.err = 0;
}

TEST_F(ComValuesTest, TextsAreSizedForTheCodePage) {
  bds()->settings.code_page = CP_UTF8;
  CResultVar r(bds());
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(L"\x20AC\x20AC\x20AC");  // three bytes each in UTF-8
  ASSERT_TRUE(r.FromVariant(v));
  // The source is cleared before the conversion, so r has to hold its own copy of the text.
  VariantClear(&v);
  ASSERT_TRUE(r.ToScriptKind(KIND_ANSI));
  // Three characters become nine bytes; room for one or two bytes per character would be too
  // small.
  EXPECT_EQ(Ansi(r), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
  bds()->settings.code_page = 0;
}

TEST_F(ComValuesTest, NaturalKindsOfVariantTypes) {
  // Only the type is set, never a value, so the kind has to follow from the type alone. VT_I8 maps
  // to a float because script integers have 32 bits, and VT_BYREF does not change the kind of its
  // base type.
  struct Case {
    VARTYPE vt;
    int kind;
  } cases[] = {{VT_NULL, KIND_ANSI}, {VT_CY, KIND_ANSI},  {VT_DATE, KIND_ANSI}, {VT_R4, KIND_FLOAT},
               {VT_I8, KIND_FLOAT},  {VT_BSTR, KIND_WIDE}, {VT_I2, KIND_INT},   {VT_BOOL, KIND_INT},
               {VT_VARIANT, KIND_NONE}, {VT_ARRAY | VT_I4, KIND_NONE}, {VT_BYREF | VT_I2, KIND_INT}};
  for (const Case &c : cases) {
    CResultVar r(bds());
    V_VT(&r.variant()) = c.vt;
    EXPECT_EQ(r.NaturalKind(), c.kind) << c.vt;
  }
}

TEST_F(ComValuesTest, CopiesOfAHandleOwnTheirRecords) {
  ASSERT_TRUE(TheComAdapter().EnsureOleInit(bds()));
  // Counts are compared with this starting value, so records that already exist do not matter.
  long before = LiveObjectRecords();
  {
    CResultVar handle(bds());
    TheComAdapter().CreateObject(bds(), L"Scripting.Dictionary", nullptr, handle);
    ASSERT_EQ(bds()->error.err, 0);
    ASSERT_TRUE(handle.IsObjectHandle());
    EXPECT_EQ(handle.cell.v.flags, uint32_t(VAL_INT | VAL_VARIANT | VAL_COMOBJ));
    ValueCell copy;
    ASSERT_EQ(CopyValueVariant(bds(), handle.cell.v.flags, &handle.variant(), &copy.variant), 1);
    // The copy must point to a record of its own. With a shared one, releasing the copy would
    // leave the handle pointing at a deleted record.
    EXPECT_NE(V_BYREF(&copy.variant), V_BYREF(&handle.variant()));
    EXPECT_EQ(LiveObjectRecords(), before + 2);
    ReleaseValueVariant(VAL_VARIANT | VAL_COMOBJ, &copy.variant);
    EXPECT_EQ(LiveObjectRecords(), before + 1);
    // A handle given away as a plain IDispatch deletes its record.
    ValueCell cell = handle.cell.v;
    // The cell copied above now stands for the record. Clearing the flags keeps the handle's
    // destructor from releasing it a second time.
    handle.cell.v.flags = 0;
    ASSERT_EQ(ObjectHandleToDispatch(bds(), &cell), 1);
    EXPECT_EQ(V_VT(&cell.variant), VT_DISPATCH);
    EXPECT_EQ(cell.flags, uint32_t(VAL_VARIANT));
    ReleaseValueVariant(cell.flags, &cell.variant);
  }
  // The handle went out of scope above, while OLE was still running; Terminate comes only after
  // the last object is gone.
  EXPECT_EQ(LiveObjectRecords(), before);
  TheComAdapter().Terminate(bds());
}

TEST_F(ComValuesTest, OleIsUndoneOnlyOnTheThreadThatStartedIt) {
  // CreateThread takes a plain function pointer, which a static member of a local struct can
  // supply; the instance travels through the void pointer.
  struct Run {
    static DWORD WINAPI Init(void *p) {
      auto *b = static_cast<BDS *>(p);
      return TheComAdapter().EnsureOleInit(b) ? 0 : 1;
    }
    static DWORD WINAPI Shutdown(void *p) {
      TheComAdapter().Terminate(static_cast<BDS *>(p));
      return 0;
    }
  };
  // Here: initialised and undone on this thread, after which the thread may
  // take another apartment.
  ASSERT_TRUE(TheComAdapter().EnsureOleInit(bds()));
  ASSERT_TRUE(TheComAdapter().EnsureOleInit(bds()));  // once per instance
  long count = TheComAdapter().InitCount();
  TheComAdapter().Terminate(bds());
  EXPECT_EQ(TheComAdapter().InitCount(), count - 1);
  // S_OK means COM was not initialised on this thread at all. A leftover single-threaded apartment
  // would give RPC_E_CHANGED_MODE, a leftover multithreaded one S_FALSE.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "OLE was left initialised";
  CoUninitialize();
  // Started on another thread: shutting down here does not touch this
  // thread's COM.
  HANDLE t = CreateThread(nullptr, 0, Run::Init, bds(), 0, nullptr);
  // The flag checked next is set by the other thread, so that thread has to finish first.
  WaitForSingleObject(t, 10000);
  CloseHandle(t);
  EXPECT_TRUE(bds()->settings.com_host_flags & kComOleInitialised);
  TheComAdapter().Terminate(bds());
  EXPECT_FALSE(bds()->settings.com_host_flags & kComOleInitialised);
  // With the host owning COM nothing is initialised.
  bds()->settings.com_host_flags = kComHostOwner;
  // This still reports success, since COM is usable, but leaves the flag clear so that Terminate
  // will not undo the host's initialisation.
  EXPECT_TRUE(TheComAdapter().EnsureOleInit(bds()));
  EXPECT_FALSE(bds()->settings.com_host_flags & kComOleInitialised);
  bds()->settings.com_host_flags = 0;
  (void)Run::Shutdown;
}

}  // namespace

namespace {

// The type information of the test COM server's objects (registered here;
// the registration stays in the test prefix).
class ComTypeInfoTest : public ComValuesTest {
 protected:
  // The base part runs first, so the heap baseline excludes the object created here and TearDown
  // notices if its blocks remain.
  void SetUp() override {
    ComValuesTest::SetUp();
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    // Keeps the path up to and including the last backslash, so the server is loaded from beside
    // the test program whatever the current directory is.
    dir = dir.substr(0, dir.find_last_of('\\') + 1);
    HMODULE server = LoadLibraryA((dir + "zyl_test_server.dll").c_str());
    ASSERT_NE(server, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI *)()>(
        reinterpret_cast<void *>(GetProcAddress(server, "DllRegisterServer")));
    ASSERT_TRUE(reg && reg() == S_OK);
    ASSERT_TRUE(TheComAdapter().EnsureOleInit(bds()));
    object_.bds = bds();
    TheComAdapter().CreateObject(bds(), L"Zyl.Test", nullptr, object_);
    ASSERT_EQ(bds()->error.err, 0);
    // A borrowed pointer: the record belongs to object_ and must not be used once that is cleared.
    record_ = object_.Handle();
    ASSERT_NE(record_, nullptr);
  }
  // The order matters: the object is released while OLE is still up, then OLE is shut down, and
  // only then does the base count the blocks.
  void TearDown() override {
    object_.Clear();
    TheComAdapter().Terminate(bds());
    ComValuesTest::TearDown();
  }
  CResultVar object_{nullptr};
  CComObjectAg *record_ = nullptr;
};

TEST_F(ComTypeInfoTest, ADualInterfaceGivesItsDispatchView) {
  ITypeInfo *info = record_->type_info.Get();
  ASSERT_NE(info, nullptr);
  TYPEATTR *attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  info->ReleaseTypeAttr(attr);
}

TEST_F(ComTypeInfoTest, ParameterTypesAndFlags) {
  ITypeInfo *info = record_->type_info.Get();
  CParamTypes twice;
  ASSERT_EQ(BindMethodParameters(info, L"Twice", &twice), S_OK);
  ASSERT_EQ(twice.Count(), 1u);
  // An [in, out] parameter keeps its VT_BYREF, so the caller knows it must supply storage and read
  // it back.
  EXPECT_EQ(twice.types[0], VT_BYREF | VT_I4);
  EXPECT_EQ(twice.flags[0], PARAMFLAG_FIN | PARAMFLAG_FOUT);
  CParamTypes color;
  ASSERT_EQ(BindMethodParameters(info, L"Color", &color), S_OK);
  ASSERT_EQ(color.Count(), 1u);
  EXPECT_EQ(color.types[0], VT_I4) << "an enumeration is VT_I4";
  CParamTypes child;
  ASSERT_EQ(BindMethodParameters(info, L"Child", &child), S_OK);
  EXPECT_EQ(child.Count(), 0u) << "the [out, retval] result is no parameter of the dispatch view";
  CParamTypes optional;
  ASSERT_EQ(BindMethodParameters(info, L"Optional", &optional), S_OK);
  EXPECT_EQ(optional.optional_count, 1u);
  CParamTypes value;
  ASSERT_EQ(BindPutParameters(info, L"Value", &value), S_OK);
  ASSERT_EQ(value.Count(), 1u);
  EXPECT_EQ(value.types[0], VT_I4);
  EXPECT_EQ(value.first_put_kind, DISPATCH_PROPERTYPUT);
  CParamTypes none;
  // An unknown method is no error here and looks like one without parameters, whereas
  // BindEventParameters below answers DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(BindMethodParameters(info, L"NoSuchMember", &none), S_OK);
  EXPECT_EQ(none.Count(), 0u);
}

TEST_F(ComTypeInfoTest, TheDefaultSourceInterfaceAndItsEvents) {
  CInterfaceBox<ITypeInfo> source;
  ASSERT_EQ(GetDefaultSourceInterface(record_->holder, record_->type_info.Get(), &source), S_OK);
  ASSERT_NE(source.Get(), nullptr);
  BSTR name = nullptr;
  ASSERT_EQ(source.Get()->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"ZylTestEvents");
  SysFreeString(name);
  // Neither -1 nor 99 is an expected answer, so an output left unwritten would fail the checks. A
  // result type of 0 is VT_EMPTY: the event returns nothing.
  DISPID id = -1;
  VARTYPE result = 99;
  CParamTypes types;
  ASSERT_EQ(BindEventParameters(source.Get(), L"Changed", &id, &types, &result), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(types.Count(), 2u);
  EXPECT_EQ(types.types[1], VT_BYREF | VT_BSTR);
  EXPECT_EQ(types.flags[1], PARAMFLAG_FIN | PARAMFLAG_FOUT);
  EXPECT_EQ(BindEventParameters(source.Get(), L"Nope", &id, &types, &result), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
