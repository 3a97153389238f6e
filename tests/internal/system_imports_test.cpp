// The binder behind the system libraries bound on first use, and calls
// through the slots it binds.
#include "engine/core/system_imports.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

// The engine's own slot of SysStringLen, as every caller reaches it.
extern "C" void *g_sys_string_len_slot __asm__("__imp__SysStringLen@4");

namespace {

TEST(SystemImports, BindingStoresTheEntryAndKeepsTheCallersError) {
  void *slot = nullptr, *library = nullptr;
  SystemImport import{&slot, "GetTickCount", "kernel32.dll", &library};
  SetLastError(1234);
  void *entry = ZylBindSystemImport(&import);
  EXPECT_EQ(GetLastError(), 1234u);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  EXPECT_EQ(entry, reinterpret_cast<void *>(GetProcAddress(kernel, "GetTickCount")));
  EXPECT_EQ(slot, entry);
  EXPECT_EQ(library, static_cast<void *>(kernel));
}

TEST(SystemImports, CallsThroughTheSlotsReachTheSystemWithTheirArguments) {
  BSTR text = SysAllocString(L"abcde");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);
  SysFreeString(text);
  HMODULE automation = GetModuleHandleA("oleaut32.dll");
  ASSERT_NE(automation, nullptr);
  EXPECT_EQ(g_sys_string_len_slot, reinterpret_cast<void *>(GetProcAddress(automation, "SysStringLen")));
  CLSID id{};
  EXPECT_EQ(CLSIDFromString(L"{00020400-0000-0000-C000-000000000046}", &id), S_OK);
  EXPECT_EQ(id.Data1, 0x00020400u);
  EXPECT_EQ(id.Data4[0], 0xC0);
}

}  // namespace
