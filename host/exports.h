// The processor's host entry points (caller-cleans-stack calling form).
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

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

// Runs one script held in a moveable block (ANSI, or UTF-16 with a
// byte-order mark): 1 when it ran, whatever its outcome, 0 when it was not
// started. The block is left holding scrambled text.
uint32_t ProcessDaBatBuffer(HWND window, HGLOBAL bds_handle, HGLOBAL script_handle,
                            HostCommandProc host_command_proc, void *host_keyword_table);
}
