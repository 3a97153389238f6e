// A typed password leaves no copy in the memory the processor frees. This
// program's operator delete looks into every block freed while a password
// box is answered for the password in each form it takes (ANSI, UTF-16, the
// hexadecimal digits of its UTF-16 bytes); it is a program of its own so
// that no other test pays for the look.
#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "tests/internal/dialog_driver.h"
#include "tests/internal/text_fixture.h"
#include "ui/ask_boxes.h"

namespace {

// Longer than a short string keeps in its own room, in both widths.
constexpr wchar_t kPassword[] = L"Zq7-wiped-pass-4711-xy";
constexpr char kPasswordAnsi[] = "Zq7-wiped-pass-4711-xy";
// The digits of its first units ("Zq7-"), low byte first.
constexpr char kPasswordHex[] = "5A00710037002D00";

std::atomic<bool> g_watching{false};
std::atomic<int> g_copies_freed{0};

bool Holds(const void *block, size_t size, const void *what, size_t length) {
  const char *bytes = static_cast<const char *>(block);
  for (size_t i = 0; i + length <= size; ++i)
    if (!memcmp(bytes + i, what, length)) return true;
  return false;
}

void LookAt(void *block) {
  size_t size = _msize(block);
  if (Holds(block, size, kPasswordAnsi, strlen(kPasswordAnsi)) ||
      Holds(block, size, kPassword, wcslen(kPassword) * sizeof(wchar_t)) ||
      Holds(block, size, kPasswordHex, strlen(kPasswordHex)))
    ++g_copies_freed;
}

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
    g_copies_freed = 0;
    g_watching = true;
    int answered = c.wide ? FnAskLineW(bds(), L"Secret", L"Word?", nullptr, result, 1, c.format)
                          : FnAskLine(bds(), "Secret", "Word?", nullptr, result, 1, c.format);
    g_watching = false;
    ASSERT_EQ(driver.Wait(), 1);
    EXPECT_TRUE(answered) << c.wide << " " << c.format;
    EXPECT_EQ(g_copies_freed, 0) << "wide " << c.wide << " format " << c.format;
    std::string shown = c.format == 1 ? std::string() : Text(result);
    if (c.format == 1) EXPECT_EQ(Wide(result), kPassword);
    else if (c.format == 0) EXPECT_EQ(shown, kPasswordAnsi);
    else EXPECT_EQ(shown.compare(0, strlen(kPasswordHex), kPasswordHex), 0) << shown;
  }
}

}  // namespace
