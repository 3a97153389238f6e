// The Active Desktop road to the wallpaper, against a stand-in Active Desktop
// object registered for this thread alone (the system's own one is not
// touched): the style each type chooses, the file handed on, and the change
// applied only when the file was taken.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>
#include <shlobj.h>
#include <shlguid.h>
#include <string>
#include "com/active_desktop.h"
#include "tests/support/test_instance.h"

namespace {

// What the stand-in was asked, and how it answers.
struct Record {
  // No case expects 0xFFFF, so a style that was not set fails the comparison. A default of 0 would
  // pass for WPSTYLE_CENTER, which is 0.
  DWORD style = 0xFFFF;
  // "(none)" means SetWallpaper was not called. It differs from "(null)" for a null name and from
  // the empty name, which is a request of its own.
  std::wstring file = L"(none)";
  DWORD applied = 0;          // the ApplyChanges flags, 0 when not called
  HRESULT set_answer = S_OK;  // the answer of SetWallpaper
  HRESULT apply_answer = S_OK;
};
// COM creates the desktop object, so a test holds no pointer to it. Answers go in and observations
// come out through this global, which has to be reset before a call whose record is judged.
Record g_record;

// Records the calls of SetWallpaperOptions, SetWallpaper and ApplyChanges. The remaining desktop
// methods answer E_NOTIMPL and leave no trace in g_record.
class StandInDesktop : public IActiveDesktop {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IActiveDesktop) {
      *out = static_cast<IActiveDesktop *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    // The destructor is private, so the object has to live on the heap and end here, when its last
    // reference goes.
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE ApplyChanges(DWORD flags) override {
    g_record.applied = flags;
    return g_record.apply_answer;
  }
  HRESULT STDMETHODCALLTYPE SetWallpaper(PCWSTR file, DWORD) override {
    g_record.file = file ? file : L"(null)";
    return g_record.set_answer;
  }
  HRESULT STDMETHODCALLTYPE SetWallpaperOptions(LPCWALLPAPEROPT options, DWORD) override {
    // A structure without its size filled in is refused before the style is recorded. The style
    // then stays 0xFFFF and the style check of the test fails.
    if (!options || options->dwSize != sizeof(WALLPAPEROPT)) return E_INVALIDARG;
    g_record.style = options->dwStyle;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetWallpaper(PWSTR, UINT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetWallpaperOptions(LPWALLPAPEROPT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPattern(PWSTR, UINT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPattern(PCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDesktopItemOptions(LPCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDesktopItemOptions(LPCCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddDesktopItemWithUI(HWND, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ModifyDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDesktopItemCount(int *, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDesktopItem(int, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDesktopItemByID(ULONG_PTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GenerateDesktopItemHtml(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddUrl(HWND, PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDesktopItemBySource(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }

 private:
  virtual ~StandInDesktop() = default;
  // The first reference belongs to CreateInstance, which drops it once QueryInterface has given
  // the caller one.
  ULONG refs_ = 1;
};

class StandInFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a member of the fixture and lives as long as the test, so the counts are
  // constants and Release deletes nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *desktop = new StandInDesktop;
    // With a known interface the count goes 1, 2, 1 and the caller owns the object. With an
    // unknown one it goes 1, 0: Release deletes the object, and the caller gets null and
    // E_NOINTERFACE.
    HRESULT hr = desktop->QueryInterface(iid, out);
    desktop->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class ActiveDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_FALSE, for a thread already initialized, counts as success too and needs the same
    // CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Registration needs COM to be initialized first. REGCLS_MULTIPLEUSE lets one registration
    // serve the repeated calls within a test.
    ASSERT_EQ(CoRegisterClassObject(CLSID_ActiveDesktop, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
    g_record = Record();
  }
  void TearDown() override {
    // Revoked while COM is still initialized and factory_ still exists, since fixture members are
    // destroyed after TearDown.
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  TestInstance instance_;
  StandInFactory factory_;
  DWORD cookie_ = 0;
};

TEST_F(ActiveDesktopTest, StyleByTypeAndTheChangeApplied) {
  // Types 1 and 2 have styles of their own. The values 0, 3 and 7 stand for the rest, which fall
  // back to centring.
  struct Case {
    int type;
    DWORD style;
  } cases[] = {{1, WPSTYLE_TILE}, {2, WPSTYLE_STRETCH}, {7, WPSTYLE_CENTER}, {0, WPSTYLE_CENTER}, {3, WPSTYLE_CENTER}};
  for (const Case &c : cases) {
    // A fresh record for each type, so that what the previous call left cannot satisfy the checks.
    g_record = Record();
    EXPECT_EQ(SetActiveDesktopWallpaper(instance_.bds(), "C:\\pictures\\sea.bmp", c.type), 1) << c.type;
    EXPECT_EQ(g_record.style, c.style) << c.type;
    EXPECT_EQ(g_record.file, L"C:\\pictures\\sea.bmp") << c.type;
    EXPECT_EQ(g_record.applied, DWORD(AD_APPLY_ALL)) << c.type;
  }
}

TEST_F(ActiveDesktopTest, RefusalsGiveZero) {
  // a file the object refuses is not applied
  g_record.set_answer = E_INVALIDARG;
  EXPECT_EQ(SetActiveDesktopWallpaper(instance_.bds(), "C:\\x.bmp", 2), 0);
  EXPECT_EQ(g_record.applied, 0u);
  // a change that cannot be applied
  g_record = Record();
  // Here the file is taken and the apply step fails: the flags show that it was tried, yet the
  // answer is 0.
  g_record.apply_answer = E_FAIL;
  EXPECT_EQ(SetActiveDesktopWallpaper(instance_.bds(), "C:\\x.bmp", 2), 0);
  EXPECT_EQ(g_record.applied, DWORD(AD_APPLY_ALL));
  // a name longer than the shell takes is refused whole, never cut
  g_record = Record();
  // The name has 3 + 300 + 4 = 307 characters, above the 260 of MAX_PATH.
  std::string longname = "C:\\" + std::string(300, 'a') + ".bmp";
  EXPECT_EQ(SetActiveDesktopWallpaper(instance_.bds(), longname.c_str(), 1), 0);
  EXPECT_EQ(g_record.file, L"(none)");
  // an empty name takes the wallpaper away
  g_record = Record();
  // The empty name must arrive as an empty string, not as null, and be applied like a file.
  EXPECT_EQ(SetActiveDesktopWallpaper(instance_.bds(), "", 0), 1);
  EXPECT_EQ(g_record.file, L"");
}

}  // namespace
