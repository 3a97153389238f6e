// The processor's host entry points (caller-cleans-stack calling form).
#pragma once
#include <windows.h>
#include <cstdint>

constexpr uint16_t kInitCheckInterface = 0;
constexpr uint16_t kInitInstance = 1;
constexpr uint16_t kInitBeginRun = 2;
constexpr uint16_t kInitAttachHeap = 3;
constexpr uint16_t kInitShutdown = 99;
constexpr uint32_t kInitInstanceAnswer = 76;
constexpr uint8_t kInterfaceVersion = 0x13;   // byte 1 of request 0's argument

extern "C" {
// Start-up and shut-down of an instance; see the request constants above.
uint32_t DoDaDllInit(HWND window, HGLOBAL bds_handle, uintptr_t a, uint16_t request, uintptr_t b,
                     const char *s1, void *s2);
}
