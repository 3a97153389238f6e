// Extenders and the services a host or an extender calls, through zyl.dll:
// the unload notices, two instances with extenders of their own, the result
// tables of the exported services and the DLLServices requests.
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdio>
#include <string>
#include "com/variant_type_names.h"
#include "engine/core/host_call.h"
#include "engine/lex/keyword_table.h"
#include "host/dll_services.h"
#include "host/exports.h"
#include "host/extender_services.h"
#include "engine/core/arrays.h"
#include "runner/host_records.h"
#include "runner/var_dump.h"
#include "tests/support/box_watcher.h"
#include "tests/support/test_files.h"

namespace {

// The path is cut just after its last backslash, so callers append a file name directly:
// "C:\t\a.exe" is 10 characters long, the loop stops at 5 and "C:\t\" is returned. A null module
// means the running test program. If the path can't be read, n is 0, the loop doesn't run and the
// result is empty.
std::string Folder(HMODULE module) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  while (n && path[n - 1] != '\\') --n;
  return std::string(path, n);
}

// The test extenders are expected in a folder beside the test program, whatever the current folder
// is.
std::string ExtenderDir() { return Folder(nullptr) + "extenders\\"; }

// A folder of the test's own holding copies of the named extenders.
std::string PrivateCopies(const char *tag, std::initializer_list<const char *> names) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The tag separates the tests of one run and the process id separates runs going on at the same
  // time. A folder that already exists is used again: CreateDirectoryA then just fails, and the
  // copies overwrite what is there.
  std::string dir = std::string(temp) + "zyl_ext_" + tag + "_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  for (const char *name : names) CopyFileA((ExtenderDir() + name).c_str(), (dir + name).c_str(), FALSE);
  // A notice file left from an earlier use of the folder would otherwise be taken for output of
  // this test.
  DeleteFileA((dir + "zx_unload.txt").c_str());
  return dir;
}

// These numbers tie the entries of the table in Instance::Run to the branches of HostProc; both
// sides must use the same ones.
enum { FN_STOP = 0, FN_CANCEL = 1 };

// Callback for the functions the test host adds to the language. The engine passes the id from the
// keyword table as function, and the handle needed to call back into DLLServices is taken from the
// services block, so the one procedure serves every Instance.
int32_t WINAPI HostProc(HWND, HMODULE, uint32_t, int32_t function, void *, void *services, void *, void *,
                        int32_t, void *) {
  auto *s = static_cast<ExtenderServices *>(services);
  if (function == FN_STOP) DLLServices(s->bds_handle, SVC_STOP, nullptr, nullptr, 0, 0);
  // StopAndPendingErrorFromAHostFunction expects this 9999 back as the final error of the run.
  if (function == FN_CANCEL) DLLServices(s->bds_handle, SVC_LEAVE_ERROR, nullptr, nullptr, 9999, 0);
  return 0;
}

// Fields not set here stay zero. name_len leaves out the terminator, and strcpy does no length
// check, so a new name must fit the name array of KeywordEntry together with its terminator.
KeywordEntry HostFunction(int id, const char *name) {
  KeywordEntry e{};
  e.id = id;
  e.kind = KIND_FUNCTION;
  e.name_len = uint16_t(strlen(name));
  strcpy(e.name, name);
  return e;
}

// Keeps one host instance from HostStart to HostStop. Run can be called repeatedly, and variables
// set by one run are still there for the next, for Dump and for the services; several tests depend
// on that.
class Instance {
 public:
  // A start that fails is reported with EXPECT_TRUE because the ASSERT macros return from the
  // function, which a constructor doesn't allow. Pass quiet as false only when a test wants the
  // engine's message boxes to appear and answers them itself.
  explicit Instance(bool quiet = true) {
    char error[100];
    EXPECT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The object's address is part of the name because two instances can be alive in one process,
    // as in TwoInstancesKeepTheirOwnFunctions, and each needs its own log.
    log_ = std::string(temp) + "zyl_ext_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log";
    if (quiet) DLLServices(host_.bds, SVC_QUIET_MODE, log_.c_str(), nullptr, 1, 0);
  }
  // A null bds means Stop has already ended the instance; without the check HostStop would run
  // twice on it.
  ~Instance() {
    if (host_.bds) HostStop(host_);
    DeleteFileA(log_.c_str());
  }
  // Runs the text as a script and returns the error the run ended with, 0 for none. The error is
  // asked for separately because ProcessDaBatBuffer is expected to answer 1 even when the script
  // itself ends in an error, such as the 1394 for an extender that isn't found.
  uint32_t Run(const std::string &text) {
    // The table is built once and shared by all instances. No count is passed with it, so the
    // zeroed last entry has to stay last.
    static KeywordEntry table[] = {HostFunction(FN_STOP, "hoststop"), HostFunction(FN_CANCEL, "hostcancel"),
                                   KeywordEntry{}};
    // The text is copied without a terminator; the two extra bytes, zero through GMEM_ZEROINIT,
    // end it. A movable block has an address only while locked, so it is locked for the copy and
    // then handed over as a handle. The block stays owned by this method, which frees it after the
    // call.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    EXPECT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, block, HostProc, table), 1u);
    GlobalFree(block);
    return uint32_t(DLLServices(host_.bds, SVC_FINAL_ERR, nullptr, nullptr, 0, 0));
  }
  std::string Dump() { return DumpVariables(host_); }
  // Lets a test look at what stopping leaves behind while the object still exists. Clearing bds
  // keeps the destructor from stopping again; Run, Dump and Service must not be used afterwards.
  void Stop() {
    HostStop(host_);
    host_.bds = nullptr;
  }
  HGLOBAL bds() const { return host_.bds; }
  uintptr_t Service(uint16_t request, const char *s1 = nullptr, const char *s2 = nullptr, int32_t n1 = 0,
                    int32_t n2 = 0) {
    return DLLServices(host_.bds, request, s1, s2, n1, n2);
  }

 private:
  HostInstance host_;
  std::string log_;
};

TEST(Extenders, UnloadNoticesComeInSlotOrderAndTheDllsAreFreed) {
  std::string dir = PrivateCopies("unload", {"zx2.dll", "zx5.dll"});
  {
    Instance one;
    // zx5 is loaded before zx2 on purpose: the expected "zx5\nzx2\n" then follows the order of
    // loading and can't be mistaken for an order by name.
    EXPECT_EQ(one.Run("a = AddExtender(\"" + dir + "zx5.dll\")\nb = AddExtender(\"" + dir + "zx2.dll\")\n"), 0u);
    EXPECT_NE(GetModuleHandleA((dir + "zx5.dll").c_str()), nullptr);
    // The notices and the freeing are results of the stop, so both checks have to come after it.
    // The handle check just before shows that the DLL really was loaded, without which a null
    // handle later would prove nothing.
    one.Stop();
    EXPECT_EQ(zyltest::ReadWholeFile(dir + "zx_unload.txt"), "zx5\nzx2\n");
    EXPECT_EQ(GetModuleHandleA((dir + "zx5.dll").c_str()), nullptr);
  }
}

TEST(Extenders, ABareNameIsNotLookedForInTheCurrentFolder) {
  std::string dir = PrivateCopies("cwd", {"zx5.dll"});
  // The copy gets a name that the ordinary extenders folder isn't expected to hold, so that
  // finding it by its bare name would point to the current folder.
  CopyFileA((dir + "zx5.dll").c_str(), (dir + "zxcwd.dll").c_str(), FALSE);
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(dir.c_str());
  Instance one;
  // The script path is set to the test program's folder, so a search beside the script doesn't
  // lead to the private folder either.
  one.Service(SVC_SCRIPT_PATH, (Folder(nullptr) + "elsewhere.zyl").c_str());
  EXPECT_EQ(one.Run("r = AddExtender(\"zxcwd.dll\")\n"), 1394u) << "not found";
  EXPECT_EQ(one.Run("r = AddExtender(\"" + dir + "zxcwd.dll\")\n"), 0u) << "a full path is used as given";
  // The current folder belongs to the whole process; left changed, it would affect the tests that
  // run later.
  SetCurrentDirectoryA(saved);
}

TEST(Extenders, TwoInstancesKeepTheirOwnFunctions) {
  std::string dir = ExtenderDir();
  Instance a, b;
  EXPECT_EQ(a.Run("r = AddExtender(\"" + dir + "zx2.dll\")\n"), 0u);
  EXPECT_EQ(b.Run("r = AddExtender(\"" + dir + "zx5.dll\")\n"), 0u);
  // Each instance's first function is at token id 10000: neither may reach
  // the other's extender through it.
  EXPECT_EQ(a.Run("x = x2add(1, 2)\n"), 0u);
  EXPECT_EQ(b.Run("y = x5add(3, 4)\n"), 0u);
  // x5add is loaded in b only. If function ids were looked up across instances, this call would
  // reach b's extender and end without an error.
  EXPECT_NE(a.Run("z = x5add(1, 1)\n"), 0u);
  EXPECT_NE(a.Dump().find("x\tint\t3"), std::string::npos);
  EXPECT_NE(b.Dump().find("y\tint\t7"), std::string::npos);
}

// Under @NOTIFY a moderate extender error shows "ERRORMSGB": Continue goes on
// with the next line, Exit ends the run; the error is then one reported.
TEST(Extenders, TheErrorBoxOfANegativeAnswerContinuesOrEnds) {
  const std::string script = "r = AddExtender(\"" + ExtenderDir() + "zx5.dll\")\nErrorMode(@NOTIFY)\n"
                             "a = x5fail(-2, \"7: refused\")\nb = 2\n";
  for (int button : {IDOK, IDCANCEL}) {
    // The instance must not be quiet here, since the test needs the box on the screen.
    Instance one(false);
    // The watcher has to exist before Run, because Run doesn't return until somebody has pressed a
    // button in the box.
    BoxWatcher watcher("", button, 10000);
    uint32_t err = one.Run(script);
    SeenBox box = watcher.Wait();
    ASSERT_TRUE(box.found);
    bool named = false;
    // The text is looked for in all the texts collected from the box, so the check doesn't depend
    // on which control shows it.
    for (const std::string &t : box.texts) named |= t.find("ZYL Extender Error:  7: refused") != std::string::npos;
    EXPECT_TRUE(named) << "the box shows the extender's error text";
    if (button == IDOK) {
      EXPECT_EQ(err, 0u);
      EXPECT_NE(one.Dump().find("b\tint\t2"), std::string::npos);
    } else {
      EXPECT_EQ(err, 9014u);
      EXPECT_EQ(one.Dump().find("b\t"), std::string::npos);
    }
  }
}

TEST(ExtenderServices, VariableHandlerResults) {
  Instance one;
  ASSERT_EQ(one.Run("w = \"abc\"\n"), 0u);
  ExtenderArgRecord r{};
  // The two lengths lie on either side of the limit: 67 characters are accepted, 68 are answered
  // with 3.
  std::string name67(67, 'n'), name68(68, 'n');
  r.flags = VAL_STRING;
  r.text = const_cast<char *>("long");
  EXPECT_EQ(DllVarHandler(one.bds(), name68.c_str(), &r, 40, VSR_SET), 3);
  EXPECT_EQ(DllVarHandler(one.bds(), name67.c_str(), &r, 40, VSR_SET), 0);
  ExtenderArgRecord back{};
  ASSERT_EQ(DllVarHandler(one.bds(), name67.c_str(), &back, 40, VSR_GET_ANSI), 0) << "folded alike both ways";
  EXPECT_STREQ(static_cast<char *>(back.text), "long");
  // A name the service makes is one a script can write.
  std::string name30(30, 'm');
  EXPECT_EQ(DllVarHandler(one.bds(), name30.c_str(), &r, 40, VSR_SET), 0);
  EXPECT_EQ(one.Run("seen = " + name30 + "\n"), 0u);
  EXPECT_NE(one.Dump().find("seen\tstr\tlong"), std::string::npos);
  // From here each call has one thing wrong, to pin its code: 2 for an empty name, 4 for a record
  // size other than 40, 12 for an unknown request, 7 for reading a variable that doesn't exist.
  // Dropping a missing variable counts as success.
  EXPECT_EQ(DllVarHandler(one.bds(), "", &r, 40, VSR_SET), 2);
  EXPECT_EQ(DllVarHandler(one.bds(), "w", &r, 39, VSR_GET_ANSI), 4);
  EXPECT_EQ(DllVarHandler(one.bds(), "w", &r, 40, 9), 12);
  EXPECT_EQ(DllVarHandler(one.bds(), "nosuch", &r, 40, VSR_GET_ANSI), 7);
  EXPECT_EQ(DllVarHandler(one.bds(), "nosuch", &r, 40, VSR_DROP), 0);
  // A text that lies in the heap is refused: it would be freed under it.
  ExtenderArgRecord got{};
  ASSERT_EQ(DllVarHandler(one.bds(), "w", &got, 40, VSR_GET_ANSI), 0);
  EXPECT_STREQ(static_cast<char *>(got.text), "abc");
  EXPECT_EQ(DllVarHandler(one.bds(), "other", &got, 40, VSR_SET), 16);
  // A UTF-16 text read as ANSI: the variable keeps both forms.
  ExtenderArgRecord wide{};
  wide.flags = VAL_UNICODE;
  wide.text = const_cast<wchar_t *>(L"wide");
  ASSERT_EQ(DllVarHandlerW(one.bds(), L"u", &wide, 40, VSR_SET), 0);
  ASSERT_EQ(DllVarHandler(one.bds(), "u", &got, 40, VSR_GET_ANSI), 0);
  EXPECT_STREQ(static_cast<char *>(got.text), "wide");
  ASSERT_EQ(DllVarHandler(one.bds(), "u", &got, 40, VSR_GET_STORED), 0);
  // Both text flags are masked out and compared, so the check also fails if the ANSI flag is
  // reported beside the UTF-16 one.
  EXPECT_EQ(got.flags & (VAL_STRING | VAL_UNICODE), uint32_t(VAL_UNICODE)) << "UTF-16 first";
  EXPECT_EQ(DllVarHandler(one.bds(), "u", &got, 40, VSR_DROP), 0);
  EXPECT_EQ(DllVarHandler(one.bds(), "u", &got, 40, VSR_GET_ANSI), 7);
}

TEST(ExtenderServices, ArrayServicesAndElements) {
  Instance one;
  ASSERT_EQ(one.Run("x = 1\n"), 0u);
  ExtenderArgRecord array{};
  // The list has five places of 4 bytes, hence the 20, and unused dimensions are 0. Here 2 by 3
  // gives 6 elements, which the description below reports as 2 dimensions at byte 20 and 6
  // elements at byte 24.
  int32_t sizes[5] = {2, 3, 0, 0, 0};
  ASSERT_EQ(DllArrayServices(one.bds(), &array, 40, sizes, 20, ASR_CREATE), 0);
  int32_t bad[5] = {-1, 0, 0, 0, 0};
  ExtenderArgRecord other{};
  EXPECT_EQ(DllArrayServices(one.bds(), &other, 40, bad, 20, ASR_CREATE), 8);
  uint8_t info[32] = {};
  ASSERT_EQ(DllArrayServices(one.bds(), &array, 40, info, 32, ASR_DESCRIBE), 0);
  EXPECT_EQ(info[20], 2);
  EXPECT_EQ(*reinterpret_cast<uint32_t *>(info + 24), 6u);
  ExtenderArgRecord value{};
  value.flags = VAL_INT;
  value.integer = 77;
  EXPECT_EQ(DllArrHandler(one.bds(), &array, 1, 2, 0, 0, 0, &value, 40, VSR_SET), 0);
  // Indexes start at 0, so in a 2 by 3 array (1, 2) is the last element and a first index of 2 is
  // already outside.
  EXPECT_EQ(DllArrHandler(one.bds(), &array, 2, 0, 0, 0, 0, &value, 40, VSR_SET), 8);
  EXPECT_EQ(DllArrHandler(one.bds(), &array, 1, 2, 0, 0, 0, &value, 40, VSR_SET + 10), 16);
  // Swapping an element with itself must succeed and keep the 77. The later swap with (0, 0) moves
  // it, which the read at (0, 0) confirms.
  EXPECT_EQ(DllArraySwapElements(one.bds(), &array, 40, 1, 2, 0, 0, 0, 1, 2, 0, 0, 0), 0);
  ExtenderArgRecord got{};
  ASSERT_EQ(DllArrHandler(one.bds(), &array, 1, 2, 0, 0, 0, &got, 40, VSR_GET_STORED), 0);
  EXPECT_EQ(got.integer, 77);
  EXPECT_EQ(DllArraySwapElements(one.bds(), &array, 40, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(DllArrHandler(one.bds(), &array, 0, 0, 0, 0, 0, &got, 40, VSR_GET_STORED), 0);
  EXPECT_EQ(got.integer, 77);
  EXPECT_EQ(DllArrayServices(one.bds(), &array, 40, nullptr, 0, ASR_FREE), 0);
  // Freeing also clears the caller's record, so using it again is answered with 3, no array,
  // instead of reaching released memory.
  EXPECT_EQ(array.flags, 0u);
  EXPECT_EQ(DllArrHandler(one.bds(), &array, 0, 0, 0, 0, 0, &got, 40, VSR_GET_STORED), 3);
}

// Each text cell gets its other form beside the one it held; other cells
// are left as they are.
TEST(ExtenderServices, ArrayStringsGetTheirOtherForm) {
  Instance one;
  ASSERT_EQ(one.Run("x = 1\n"), 0u);
  // Cells hold their texts as offsets into the instance's heap; this request turns an offset into
  // an address that can be read.
  auto heap_at = [&one](uint32_t offset) { return one.Service(SVC_HEAP_ADDRESS, nullptr, nullptr, 0, int32_t(offset)); };
  ExtenderArgRecord array{};
  int32_t sizes[5] = {3, 0, 0, 0, 0};
  ASSERT_EQ(DllArrayServices(one.bds(), &array, 40, sizes, 20, ASR_CREATE), 0);
  ExtenderArgRecord ansi{}, wide{}, number{};
  ansi.flags = VAL_STRING;
  ansi.text = const_cast<char *>("ansi");
  wide.flags = VAL_UNICODE;
  wide.text = const_cast<wchar_t *>(L"wide");
  number.flags = VAL_INT;
  number.integer = 9;
  ASSERT_EQ(DllArrHandler(one.bds(), &array, 0, 0, 0, 0, 0, &ansi, 40, VSR_SET), 0);
  ASSERT_EQ(DllArrHandler(one.bds(), &array, 1, 0, 0, 0, 0, &wide, 40, VSR_SET), 0);
  ASSERT_EQ(DllArrHandler(one.bds(), &array, 2, 0, 0, 0, 0, &number, 40, VSR_SET), 0);
  // The cells are read directly because the services don't show which forms a cell holds. The
  // pointer is taken once and used after both conversions, so the test also relies on them leaving
  // the cells in place.
  const ValueCell *cells = static_cast<const MyArray *>(array.text)->cells;
  const uint32_t kBoth = VAL_STRING | VAL_UNICODE;

  // The order matters: going to UTF-16 first completes cell 0 and leaves cell 1 with its single
  // form, so the ANSI conversion afterwards still has something to do in cell 1. The number in
  // cell 2 must come through both untouched.
  EXPECT_EQ(DllArrayStringsToUnicode(one.bds(), &array, 40), 0);
  ASSERT_EQ(cells[0].flags & kBoth, kBoth);
  EXPECT_STREQ(reinterpret_cast<const wchar_t *>(heap_at(cells[0].wide)), L"ansi");
  EXPECT_EQ(cells[1].flags & kBoth, uint32_t(VAL_UNICODE)) << "the ANSI form is not made going to UTF-16";
  EXPECT_EQ(DllArrayStringsToAnsi(one.bds(), &array, 40), 0);
  ASSERT_EQ(cells[1].flags & kBoth, kBoth);
  EXPECT_STREQ(reinterpret_cast<const char *>(heap_at(cells[1].text)), "wide");
  EXPECT_EQ(cells[2].flags, uint32_t(VAL_INT));

  ExtenderArgRecord not_array{}, no_address{};
  not_array.flags = VAL_INT;
  no_address.flags = VAL_ARRAY;
  // Both services check in the same way: 2 for a missing record or a wrong size, 3 for a record
  // that isn't an array, 4 for an array record without an address.
  for (auto *service : {&DllArrayStringsToAnsi, &DllArrayStringsToUnicode}) {
    EXPECT_EQ(service(one.bds(), nullptr, 40), 2);
    EXPECT_EQ(service(one.bds(), &array, 39), 2);
    EXPECT_EQ(service(one.bds(), &not_array, 40), 3);
    EXPECT_EQ(service(one.bds(), &no_address, 40), 4);
  }
  EXPECT_EQ(DllArrayServices(one.bds(), &array, 40, nullptr, 0, ASR_FREE), 0);
}

// A text stored by a host or an extender goes with the next error: the
// handler finds it among the error's texts.
TEST(ExtenderServices, StoredErrorInfoGoesWithTheNextError) {
  Instance one;
  ASSERT_EQ(one.Run("x = 1\n"), 0u);
  EXPECT_EQ(DllStoreErrorInfo(one.bds(), "stored by the host"), 0);
  EXPECT_EQ(DllStoreErrorInfo(one.bds(), ""), 0) << "an empty text adds nothing";
  EXPECT_EQ(DllStoreErrorInfo(nullptr, "no record"), 2);
  // The division by zero calls OnError, which copies the stored text from info[6] to info[11].
  // That element becomes the value of the failed expression, so seen receives the text, and the
  // run ends with 0 because the handler dealt with the error.
  EXPECT_EQ(one.Run("#DefineFunction OnError(info)\ninfo[11] = info[6]\nReturn 1\n#EndFunction\n"
                    "IntControl(73, 3, 0, \"OnError\", \"\")\nseen = 1 / 0\n"),
            0u);
  EXPECT_NE(one.Dump().find("seen\tstr\tstored by the host\n"), std::string::npos) << one.Dump();
}

TEST(ExtenderServices, VariantTypeNames) {
  const struct {
    const char *name;
    int type, type_class;
  } cases[] = {
      {"I1", 16, 1},      {"vt_i2", 2, 1},     {"VT_I4", 3, 1},        {"ui1", 17, 1},     {"UI2", 18, 1},
      {"VT_UI4", 19, 1},  {"vt_bool", 11, 1},  {"Bool", 11, 1},        {"cy", 6, 2},       {"VT_DATE", 7, 2},
      {"Decimal", 14, 2}, {"VT_NULL", 1, 2},   {"VT_", -1, 0},         {"VT", -1, 0},      {"R8", -1, 0},
      {"BSTR", -1, 0},    {"I4 ", -1, 0},      {"", -1, 0},
  };
  for (const auto &c : cases) {
    // Starts at a value no case expects, so a class of 0 shows that the function wrote it even for
    // a name it refuses. The table covers any letter case, the optional "VT_" prefix, the prefix
    // alone and a trailing blank, which is refused.
    int type_class = 77;
    EXPECT_EQ(MyVariantStrToNum(c.name, &type_class), c.type) << c.name;
    EXPECT_EQ(type_class, c.type_class) << c.name;
  }
  EXPECT_EQ(MyVariantStrToNum("I4", nullptr), 3) << "the class may be left out";
}

TEST(ExtenderServices, BinaryBuffersFillAllSlotsAndCheckTheirBounds) {
  Instance one;
  ASSERT_EQ(one.Run("x = 1\n"), 0u);
  int32_t first = DllBinaryServices(one.bds(), 0, 16, BSR_ALLOCATE);
  EXPECT_EQ(first, kBinaryHandleBase);
  // The first buffer already holds one slot, so the loop starts at 1 and fills exactly the rest;
  // the next request then gets -5.
  for (int i = 1; i < kBinarySlots; ++i) ASSERT_GT(DllBinaryServices(one.bds(), 0, 4, BSR_ALLOCATE), 0) << i;
  EXPECT_EQ(DllBinaryServices(one.bds(), 0, 4, BSR_ALLOCATE), -5);
  EXPECT_EQ(DllBinaryServices(one.bds(), first, 16, BSR_SET_END_OF_DATA), 0);
  // The end of data may equal the size of 16 but not pass it.
  EXPECT_EQ(DllBinaryServices(one.bds(), first, 17, BSR_SET_END_OF_DATA), -7);
  EXPECT_EQ(DllBinaryServices(one.bds(), first, 0, BSR_END_OF_DATA), 16);
  EXPECT_EQ(DllBinaryServices(one.bds(), first, 0, BSR_SIZE), 16);
  EXPECT_EQ(DllBinaryServices(one.bds(), 12, 0, BSR_SIZE), -2);
  EXPECT_EQ(DllBinaryServices(one.bds(), first, 0, 9), -8);
  // The host reads and writes the buffer through DLLServices too.
  EXPECT_EQ(one.Service(SVC_BUFFER_POKE, nullptr, reinterpret_cast<const char *>(intptr_t(first)), 65, 3), 16u);
  EXPECT_EQ(one.Service(SVC_BUFFER_POKE, nullptr, reinterpret_cast<const char *>(intptr_t(first)), 65, 16), 0u);
  EXPECT_EQ(one.Service(SVC_BUFFER_INFO, nullptr, reinterpret_cast<const char *>(intptr_t(first)), 2), 16u);
  EXPECT_EQ(DllBinaryServices(one.bds(), first, 0, BSR_FREE), 0);
  EXPECT_EQ(DllBinaryServices(one.bds(), 0, 8, BSR_ALLOCATE), first) << "the freed slot is taken again";
}

TEST(DllServicesRequests, AnswersOfTheSimpleRequests) {
  Instance one;
  ASSERT_EQ(one.Run("x = 1\n"), 0u);
  EXPECT_EQ(one.Service(SVC_ALIVE), 1u);
  EXPECT_EQ(one.Service(54), 0u);
  EXPECT_EQ(one.Service(10), 0u);
  // The request answers with the setting in force before the call. 5 only reads it, so setting 1
  // returns the same value again, and setting 0 then returns that 1.
  uintptr_t hidden = one.Service(SVC_HIDDEN_FILES, nullptr, nullptr, 5);
  EXPECT_EQ(one.Service(SVC_HIDDEN_FILES, nullptr, nullptr, 1), hidden) << "5 changes nothing";
  EXPECT_EQ(one.Service(SVC_HIDDEN_FILES, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(one.Service(SVC_FILE_DELIMITER), uintptr_t('\t'));
  EXPECT_GE(one.Service(SVC_VARIABLES, nullptr, nullptr, 1), 2u);
  EXPECT_EQ(one.Service(SVC_CALL_STACK), 0u) << "no structure is open between runs";
  // The last number names the claimant. 5 takes the claim; 6 can neither take it nor release it; 5
  // can release it.
  EXPECT_EQ(one.Service(SVC_CLAIM, nullptr, nullptr, 1, 5), 1u);
  EXPECT_EQ(one.Service(SVC_CLAIM, nullptr, nullptr, 1, 6), 0u);
  EXPECT_EQ(one.Service(SVC_CLAIM, nullptr, nullptr, 0, 6), 0u);
  EXPECT_EQ(one.Service(SVC_CLAIM, nullptr, nullptr, 0, 5), 1u);
}

TEST(DllServicesRequests, ElementTextsAndAssignment) {
  Instance one;
  ASSERT_EQ(one.Run("a = ArrDimension(3)\na[1] = 42\n"), 0u);
  char text[20] = "";
  // The buffer's address is passed as a 32-bit number, so these calls need a build with 32-bit
  // pointers. The answer counts the terminator: "42" gives 3. Element 0 was never assigned and
  // reads as "---", which gives 4.
  EXPECT_EQ(one.Service(SVC_ELEMENT_TEXT, "a", "1", sizeof text, int32_t(reinterpret_cast<uintptr_t>(text))), 3u);
  EXPECT_STREQ(text, "42");
  EXPECT_EQ(one.Service(SVC_ELEMENT_TEXT, "a", "0", sizeof text, int32_t(reinterpret_cast<uintptr_t>(text))), 4u);
  EXPECT_STREQ(text, "---");
  EXPECT_EQ(one.Service(SVC_SET_ELEMENT, "a", "2", 0, int32_t(reinterpret_cast<uintptr_t>("set"))), 4u);
  ASSERT_EQ(one.Run("e = a[2]\n"), 0u);
  EXPECT_NE(one.Dump().find("e\tstr\tset"), std::string::npos);
}

TEST(DllServicesRequests, DisabledBuiltinsAnswerNotAvailable) {
  Instance one;
  // A list of names has to follow the order of the builtin table, so this one is refused while
  // "run|winclose" is accepted.
  EXPECT_EQ(one.Service(SVC_ENABLE_BUILTINS, "winclose|run", "|", 0), 0u) << "names out of table order";
  EXPECT_EQ(one.Service(SVC_ENABLE_BUILTINS, "run|winclose", "|", 1), 1u);
  EXPECT_EQ(one.Service(SVC_ENABLE_BUILTINS, "strlen", "|", 0), 1u);
  EXPECT_EQ(one.Run("n = StrLen(\"abc\")\n"), 3472u);
  EXPECT_EQ(one.Service(SVC_ENABLE_BUILTINS, "strlen", "|", 1), 1u);
  EXPECT_EQ(one.Run("n = StrLen(\"abc\")\n"), 0u);
}

// Commands and structure keywords the host disabled are refused by the
// statement executor where they would act; passed over, they are not.
TEST(DllServicesRequests, DisabledStatementWordsAreRefusedWhereTheyAct) {
  // Each row gives the word to disable, a script and the expected error. In the last three rows
  // the word stands in a branch that isn't taken, so the script must run to its end.
  const struct {
    const char *name, *script;
    uint32_t err;
  } cases[] = {
      {"beep", "Beep\nafter = 1\n", 3472},
      {"exit", "Exit\nafter = 1\n", 3472},
      {"goto", "GoTo there\n:there\nafter = 1\n", 3472},
      {"execute", "Execute x = 1\nafter = 1\n", 3472},
      {"yield", "Yield\nafter = 1\n", 3472},
      {"while", "While 0\nEndWhile\nafter = 1\n", 3472},
      {"if", "If 1 Then x = 1\nafter = 1\n", 3472},
      {"gosub", "GoSub there\nExit\n:there\nReturn\n", 3472},
      {"for", "For i = 1 To 2\nNext\nafter = 1\n", 3472},
      {"else", "If 0\nx = 1\nElse\nx = 2\nEndIf\nafter = 1\n", 3472},
      {"beep", "If 0\nBeep\nEndIf\nafter = 1\n", 0},
      {"while", "If 0\nWhile 1\nEndWhile\nEndIf\nafter = 1\n", 0},
      {"exit", "If 1\nx = 1\nElse\nExit\nEndIf\nafter = 1\n", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.script);
    Instance one;
    ASSERT_EQ(one.Service(SVC_ENABLE_BUILTINS, c.name, "|", 0), 1u);
    uint32_t err = one.Run(c.script);
    ASSERT_EQ(one.Service(SVC_ENABLE_BUILTINS, c.name, "|", 1), 1u);
    EXPECT_EQ(err, c.err);
    // after is assigned on the last line, so it exists exactly when the script got through. The
    // gosub row has no such line, which fits because it expects an error.
    EXPECT_EQ(one.Dump().find("after\t") != std::string::npos, c.err == 0);
  }
}

TEST(DllServicesRequests, StopAndPendingErrorFromAHostFunction) {
  Instance one;
  one.Run("x = 1\nhoststop()\ny = 2\n");
  // A stop is recognised by the cancel flag, so the error returned by Run isn't looked at. The run
  // that follows on the same instance shows that the stop doesn't carry over.
  EXPECT_EQ(one.Service(SVC_CANCEL_FLAG), 1u);
  EXPECT_NE(one.Dump().find("x\t"), std::string::npos);
  EXPECT_EQ(one.Dump().find("y\t"), std::string::npos) << "the run stopped at the host's request";
  EXPECT_EQ(one.Run("a = 1\nhostcancel()\nb = 2\n"), 9999u);
  EXPECT_EQ(one.Dump().find("b\t"), std::string::npos);
}

TEST(DllServicesRequests, UncompressAndTheScriptEncoding) {
  const char plain[] = "a text to inflate again, a text to inflate again";
  Bytef packed[200];
  uLongf packed_size = sizeof packed;
  // The terminator isn't packed, so the 48 characters of plain come back as 48, and the string
  // comparison holds only because UncompressBuffer ends the text itself. The capacity of sizeof
  // buffer - 1 leaves room for that byte.
  ASSERT_EQ(compress2(packed, &packed_size, reinterpret_cast<const Bytef *>(plain), sizeof plain - 1, 9), Z_OK);
  char buffer[200];
  memcpy(buffer, packed, packed_size);
  // Packed and unpacked data share one buffer. When 10 bytes aren't enough for the 48, the packed
  // data must still be whole, and the second call depends on it.
  EXPECT_EQ(UncompressBuffer(buffer, int32_t(packed_size), 10), -1) << "capacity too small";
  EXPECT_EQ(memcmp(buffer, packed, packed_size), 0) << "the buffer is left as it was";
  EXPECT_EQ(UncompressBuffer(buffer, int32_t(packed_size), sizeof buffer - 1), int32_t(sizeof plain - 1));
  EXPECT_STREQ(buffer, plain);

  Instance one;
  // Encoding works in place and puts a marker byte, 3, where the leading blank was. After
  // decoding, the script therefore starts at script + 1.
  char script[] = " x = 5\r\n";
  EXPECT_EQ(one.Service(SVC_ENCODE_SCRIPT, script), 1u);
  EXPECT_EQ(script[0], 3);
  EXPECT_NE(one.Service(SVC_DECODE_SCRIPT, script, nullptr, 0, int32_t(strlen(script))), 0u);
  EXPECT_STREQ(script + 1, "x = 5\r\n");
}

TEST(DllServicesRequests, MenuItemsByTheirPath) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 101, "&Open\tCtrl+O");
  AppendMenuA(file, MF_STRING, 102, "Save &As...");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  Instance one;
  // A path is the menu titles run together. Ampersands, blanks, the dots and the shortcut after
  // the tab don't count, and text from a backslash on is ignored, so "File Save As\ignored" finds
  // 102. The cast to int makes the answer for a missing item readable as -1.
  EXPECT_EQ(int(one.Service(SVC_MENU_ITEM, "FileOpen", nullptr, 0, int32_t(reinterpret_cast<uintptr_t>(bar)))), 101);
  EXPECT_EQ(int(one.Service(SVC_MENU_ITEM, "&File&Open", nullptr, 0, int32_t(reinterpret_cast<uintptr_t>(bar)))), 101);
  EXPECT_EQ(int(one.Service(SVC_MENU_ITEM, "File Save As\\ignored", nullptr, 0,
                            int32_t(reinterpret_cast<uintptr_t>(bar)))),
            102);
  EXPECT_EQ(int(one.Service(SVC_MENU_ITEM, "FileClose", nullptr, 0, int32_t(reinterpret_cast<uintptr_t>(bar)))), -1);
  // This destroys the File menu as well, since it is attached to the bar.
  DestroyMenu(bar);
}

}  // namespace
