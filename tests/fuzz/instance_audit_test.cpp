// The fuzz host's audit finds what it is there to find: a damaged heap, a
// variable naming a block that is not in use, two holders of one block, and
// a block that nothing names (a leak).
#include <gtest/gtest.h>
#include <string>
#include "engine/core/heap.h"
#include "host/dll_services.h"
#include "host/exports.h"
#include "engine/core/arrays.h"
#include "tests/fuzz/instance_audit.h"

namespace {

// Locks a host's record for a scope.
struct Locked {
  HGLOBAL h;
  BDS *bds;
  // GlobalLock counts its locks, so AuditInstance may lock and unlock the same handle while a test
  // holds this one, and bds stays valid.
  explicit Locked(HGLOBAL handle) : h(handle), bds(static_cast<BDS *>(GlobalLock(handle))) {}
  ~Locked() { GlobalUnlock(h); }
};

class FuzzAudit : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[200] = "";
    ASSERT_TRUE(HostStart(host_, HostOptions(), error, sizeof error)) << error;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    log_ = std::string(dir) + "zyl_audit_" + std::to_string(GetCurrentProcessId()) + ".log";
    DLLServices(host_.bds, SVC_QUIET_MODE, log_.c_str(), nullptr, 1, 0);
  }
  void TearDown() override {
    HostStop(host_);
    DeleteFileA(log_.c_str());
  }

  // Runs text as a script from a movable block. The 2 extra bytes are zeroed, so the text is
  // followed by zeros that n does not count. A failed ASSERT leaves this helper but not the test
  // that called it.
  void Run(const char *text) {
    size_t n = strlen(text);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 2);
    memcpy(GlobalLock(h), text, n);
    GlobalUnlock(h);
    uint8_t no_keywords[56] = {};
    ASSERT_EQ(ProcessDaBatBuffer(host_.window, host_.bds, h, nullptr, no_keywords), 1u);
    GlobalFree(h);
  }

  // The entry of a variable of the host's table, found by name.
  VarEntry *Entry(VarEntry *table, uint32_t count, const char *name) {
    // Starts at 1 as the audit does and skips entries without flags, so a name left in an unused
    // entry is not found.
    for (uint32_t i = 1; i < count; ++i)
      if (table[i].cell.flags && !strcmp(table[i].name, name)) return &table[i];
    return nullptr;
  }

  HostInstance host_;
  std::string log_;
};

TEST_F(FuzzAudit, ASoundInstanceCountsItsNamedBlocks) {
  Run("a = \"first\"\nb = \"second\" : a\nc = 5\n");
  InstanceAudit audit = AuditInstance(host_);
  ASSERT_TRUE(audit.ok) << audit.problem;
  EXPECT_EQ(audit.variables, 3u);
  // a and b each hold a text, which makes two; the last line's value is audited as well and may
  // name another, hence no exact count.
  EXPECT_GE(audit.named_blocks, 2u);
  EXPECT_EQ(audit.used_blocks, audit.named_blocks + audit.unowned_blocks);
}

TEST_F(FuzzAudit, ABlockNothingNamesIsCountedAsUnowned) {
  Run("a = \"text\"\n");
  // A run may leave unowned blocks of its own, so the test compares with this count instead of
  // with 0.
  InstanceAudit before = AuditInstance(host_);
  ASSERT_TRUE(before.ok) << before.problem;
  {
    Locked l(host_.bds);
    // The offset is dropped on purpose: without a holder the block is used but unnamed.
    ASSERT_NE(VMalloc(l.bds, 40), 0u);
  }
  InstanceAudit after = AuditInstance(host_);
  ASSERT_TRUE(after.ok) << after.problem;
  EXPECT_EQ(after.unowned_blocks, before.unowned_blocks + 1);
}

TEST_F(FuzzAudit, ADamagedBlockTagIsReported) {
  Run("a = \"text\"\n");
  Locked l(host_.bds);
  uint32_t &tag = *reinterpret_cast<uint32_t *>(l.bds->heap.heap_base + kFirstBlock);
  uint32_t kept = tag;
  tag = 0x12345678;
  InstanceAudit audit = AuditInstance(host_);
  // The tag goes back right after the audit, so that shutdown meets the heap as the run left it.
  tag = kept;
  EXPECT_FALSE(audit.ok);
  EXPECT_NE(audit.problem.find("heap damaged"), std::string::npos) << audit.problem;
}

TEST_F(FuzzAudit, AVariableNamingAFreedBlockIsReported) {
  Run("a = \"some text\"\nb = 1\n");
  Locked l(host_.bds);
  auto *table = static_cast<VarEntry *>(GlobalLock(host_.var_table));
  VarEntry *a = Entry(table, l.bds->vars.var_count, "a");
  ASSERT_NE(a, nullptr);
  // A freed block is missing from the used list the audit builds, so Auditor::String fails at its
  // first check, even if the text's bytes are still there.
  VFree(l.bds, a->cell.text);  // the variable still names it
  InstanceAudit audit = AuditInstance(host_);
  EXPECT_FALSE(audit.ok);
  EXPECT_NE(audit.problem.find("no used block"), std::string::npos) << audit.problem;
  a->cell = ValueCell{};  // so that shutdown does not free the block again
  GlobalUnlock(host_.var_table);
}

TEST_F(FuzzAudit, AVariableHoldingADestroyedArrayIsReported) {
  Run("a = 1\n");
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(MyArray));
  // The address of a movable block is known through its lock, so it is taken before the block is
  // freed. Afterwards it stands for an array that is gone.
  void *header = GlobalLock(block);
  GlobalUnlock(block);
  GlobalFree(block);
  Locked l(host_.bds);
  auto *table = static_cast<VarEntry *>(GlobalLock(host_.var_table));
  VarEntry *a = Entry(table, l.bds->vars.var_count, "a");
  ASSERT_NE(a, nullptr);
  a->cell.flags = VAL_ARRAY;
  a->cell.text = uint32_t(reinterpret_cast<uintptr_t>(header));
  InstanceAudit audit = AuditInstance(host_);
  a->cell = ValueCell{};  // so that shutdown does not release it
  GlobalUnlock(host_.var_table);
  EXPECT_FALSE(audit.ok);
  EXPECT_NE(audit.problem.find("destroyed"), std::string::npos) << audit.problem;
}

TEST_F(FuzzAudit, TwoVariablesNamingOneBlockAreReported) {
  Run("a = \"some text\"\nb = \"other\"\n");
  Locked l(host_.bds);
  auto *table = static_cast<VarEntry *>(GlobalLock(host_.var_table));
  VarEntry *a = Entry(table, l.bds->vars.var_count, "a"), *b = Entry(table, l.bds->vars.var_count, "b");
  ASSERT_TRUE(a && b);
  // Once b names a's text, no variable names b's own block any more, so its offset is kept here
  // for the repair at the end.
  uint32_t own = b->cell.text;
  b->cell.text = a->cell.text;
  GlobalUnlock(host_.var_table);
  InstanceAudit audit = AuditInstance(host_);
  EXPECT_FALSE(audit.ok);
  EXPECT_NE(audit.problem.find("named twice"), std::string::npos) << audit.problem;
  // Locked and looked up anew: the table's block was unlocked in between, so the earlier pointers
  // are not relied on.
  table = static_cast<VarEntry *>(GlobalLock(host_.var_table));
  Entry(table, l.bds->vars.var_count, "b")->cell.text = own;  // so that shutdown frees each block once
  GlobalUnlock(host_.var_table);
}

}  // namespace
