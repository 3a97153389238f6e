// DlgPointLookup: registering instances for owner windows and finding them.
#include <gtest/gtest.h>
#include <vector>
#include "engine/core/process_state.h"
#include "tests/support/box_watcher.h"

namespace {

// Checks how the lookup ties an instance to the owner of a window rather than to the window
// itself. The helpers make a plain window as owner and a popup owned by it. Fabricated instance
// pointers are registered through one window and looked for through another with the small request
// values. The rest covers the limit of 100 owners and the box shown for an unknown one.
HWND MakeOwner() {
  return CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}
HWND MakeOwned(HWND owner) {
  return CreateWindowExA(0, "STATIC", "owned", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
}
// Gives distinct pointer values for comparison, with nothing behind them. Fake(0) is 0x10000, far
// above the requests 0, 1 and 2.
BDS *Fake(uintptr_t n) { return reinterpret_cast<BDS *>(0x10000 + n * 16); }

TEST(DlgPointLookup, RegistersAndFindsByOwner) {
  HWND owner = MakeOwner(), dialog = MakeOwned(owner), other = MakeOwned(owner);
  EXPECT_EQ(DlgPointLookup(dialog, uintptr_t(Fake(1))), Fake(1));
  EXPECT_EQ(DlgPointLookup(other, 2), Fake(1)) << "any window of the same owner finds it";
  EXPECT_EQ(DlgPointLookup(dialog, uintptr_t(Fake(2))), Fake(2)) << "the owner's pair is reused";
  EXPECT_EQ(DlgPointLookup(dialog, 0), Fake(2));
  EXPECT_EQ(DlgPointLookup(dialog, 1), reinterpret_cast<BDS *>(1));
  // Destroying an owner makes Windows destroy its owned popups too.
  DestroyWindow(owner);
}

TEST(DlgPointLookup, AWindowWithoutOwnerIsNotRegistered) {
  HWND lone = MakeOwner();
  EXPECT_EQ(DlgPointLookup(lone, uintptr_t(Fake(3))), nullptr);
  EXPECT_EQ(DlgPointLookup(lone, 2), nullptr);
  DestroyWindow(lone);
}

TEST(DlgPointLookup, TheHundredAndFirstOwnerIsRefused) {
  std::vector<HWND> owners;
  // All 101 owners live until the end, so no window handle is reused and taken for an earlier
  // owner.
  for (int i = 0; i < 101; ++i) owners.push_back(MakeOwner());
  for (int i = 0; i < 100; ++i) {
    HWND owned = MakeOwned(owners[i]);
    ASSERT_EQ(DlgPointLookup(owned, uintptr_t(Fake(i))), Fake(i)) << i;
  }
  HWND last = MakeOwned(owners[100]);
  EXPECT_EQ(DlgPointLookup(last, uintptr_t(Fake(100))), nullptr);
  EXPECT_EQ(DlgPointLookup(last, 2), nullptr);
  for (HWND w : owners) DestroyWindow(w);
}

TEST(DlgPointLookup, UnknownOwnerShowsTheFailureBoxForRequestZero) {
  HWND owner = MakeOwner(), owned = MakeOwned(owner);
  BoxWatcher watcher("Internal Error", IDOK);
  EXPECT_EQ(DlgPointLookup(owned, 0), nullptr);
  SeenBox box = watcher.Wait();
  ASSERT_TRUE(box.found);
  ASSERT_FALSE(box.texts.empty());
  EXPECT_EQ(box.texts.back(), "DlgPointLookup Failure");
  DestroyWindow(owner);
}

}  // namespace
