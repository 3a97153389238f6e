// Secrets leave no copy in the memory the processor frees: a typed password
// (in each form it takes: ANSI, UTF-16, the hexadecimal digits of its UTF-16
// bytes) and a control's runtime licence key. This program's operator delete
// looks into every block freed while it watches; it is a program of its own
// so that no other test pays for the look.
#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "com/com_services.h"
#include "com/control_host.h"
#include "com/dialog_bridges.h"
#include "engine/core/process_state.h"
#include "tests/internal/dialog_driver.h"
#include "tests/internal/text_fixture.h"
#include "ui/ask_boxes.h"

namespace {

// Longer than a short string keeps in its own room, in both widths.
constexpr wchar_t kPassword[] = L"Zq7-wiped-pass-4711-xy";
constexpr char kPasswordAnsi[] = "Zq7-wiped-pass-4711-xy";
// The digits of its first units ("Zq7-"), low byte first.
constexpr char kPasswordHex[] = "5A00710037002D00";
// The test server's licensed control is made only with this key.
constexpr wchar_t kLicenceKey[] = L"zyl-runtime-key";

std::atomic<bool> g_watching{false};
std::atomic<int> g_copies_freed{0};
std::vector<std::string> g_secrets;  // the byte forms looked for; set before watching

void LookAt(void *block) {
  size_t size = _msize(block);
  const char *bytes = static_cast<const char *>(block);
  for (const std::string &secret : g_secrets)
    for (size_t i = 0; i + secret.size() <= size; ++i)
      if (!memcmp(bytes + i, secret.data(), secret.size())) {
        ++g_copies_freed;
        return;
      }
}

std::string BytesOf(const wchar_t *text) {
  return std::string(reinterpret_cast<const char *>(text), wcslen(text) * sizeof(wchar_t));
}

// Watches the blocks freed for the length of a scope, for the secrets set
// before (their own copies are made and freed outside the watch).
struct Watch {
  Watch() {
    g_copies_freed = 0;
    g_watching = true;
  }
  ~Watch() { g_watching = false; }
};

}  // namespace

void operator delete(void *block) noexcept {
  if (block && g_watching) LookAt(block);
  free(block);
}
void operator delete(void *block, size_t) noexcept { operator delete(block); }

namespace {

class SecretWipe : public TextTest {};

TEST_F(SecretWipe, APasswordLeavesNoCopyInFreedMemory) {
  const struct {
    bool wide;
    int32_t format;
  } cases[] = {{true, 0}, {true, 1}, {true, 2}, {true, 3}, {false, 1}, {false, 2}};
  for (const auto &c : cases) {
    // The password is typed from the text above: the driver holds no copy of its own.
    DialogDriver driver({[](HWND dialog) {
      SendMessageW(GetDlgItem(dialog, 12), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kPassword));
      DialogDriver::Click(dialog, IDOK);
    }});
    ExprCell *result = Result();
    g_secrets = {kPasswordAnsi, BytesOf(kPassword), kPasswordHex};
    int answered = 0;
    {
      Watch watch;
      answered = c.wide ? FnAskLineW(bds(), L"Secret", L"Word?", nullptr, result, 1, c.format)
                        : FnAskLine(bds(), "Secret", "Word?", nullptr, result, 1, c.format);
    }
    ASSERT_EQ(driver.Wait(), 1);
    EXPECT_TRUE(answered) << c.wide << " " << c.format;
    EXPECT_EQ(g_copies_freed, 0) << "wide " << c.wide << " format " << c.format;
    std::string shown = c.format == 1 ? std::string() : Text(result);
    if (c.format == 1) EXPECT_EQ(Wide(result), kPassword);
    else if (c.format == 0) EXPECT_EQ(shown, kPasswordAnsi);
    else EXPECT_EQ(shown.compare(0, strlen(kPasswordHex), kPasswordHex), 0) << shown;
  }
}

TEST_F(SecretWipe, ALicenceKeyLeavesNoCopyInFreedMemory) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  HMODULE server = LoadLibraryA((dir.substr(0, dir.find_last_of('\\') + 1) + "zyl_test_server.dll").c_str());
  ASSERT_NE(server, nullptr);
  auto reg = reinterpret_cast<HRESULT(WINAPI *)()>(reinterpret_cast<void *>(GetProcAddress(server, "DllRegisterServer")));
  ASSERT_TRUE(reg);
  ASSERT_EQ(reg(), S_OK);
  if (!g_module_instance) g_module_instance = GetModuleHandleW(nullptr);
  RegisterZylComWinClass(1);
  HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  const std::string key = "zyl-runtime-key";
  ComHostCreateParams params = {};
  params.size = sizeof params;
  params.bds = bds();
  params.licence_key = key.c_str();
  params.back_colour = CLR_INVALID;
  HWND host = nullptr;
  g_secrets = {BytesOf(kLicenceKey)};
  {
    Watch watch;
    host = CreateWindowExW(0, L"ZylComWin", L"Zyl.LicensedControl", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, parent,
                           nullptr, GetModuleHandleW(nullptr), &params);
  }
  ASSERT_NE(host, nullptr) << bds()->error.err;
  IDispatch *control = nullptr;
  EXPECT_EQ(HostGetControl(host, &control), S_OK) << "made with its key";
  if (control) control->Release();
  EXPECT_EQ(g_copies_freed, 0);
  DestroyWindow(parent);
  MSG m;
  while (PeekMessageW(&m, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  ComTerminate(bds());
}

}  // namespace
