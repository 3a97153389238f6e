// AskFileName: a file to open or save, or several files to open, through
// the classic common file dialogs, or (wide form, flags 100-103, Vista and
// later) through the shell's item dialogs.
#pragma once
#include <windows.h>
#include <cstdint>
#include "engine/core/bds.h"

// The flags of AskFileName.
enum : int32_t {
  kAskFileSave = 0,          // save, asking before a file is replaced
  kAskFileOpen = 1,          // open one file
  kAskFileOpenSeveral = 2,   // open one or more files: full paths joined by the file-list delimiter
  kAskFileSaveNoPrompt = 3,  // save without asking
  kAskFileShellFirst = 100,  // 100-103: the same modes in the shell's item dialog
  kAskFileShellLast = 103
};

// AskFileName(title, folder, file types, default name, flag): the chosen
// path; 9999 when the user cancels.
int FnAskFileName(BDS *bds, ExprCell *result, const char *title, const char *folder, const char *types,
                  const char *name, int32_t flag);
int FnAskFileNameW(BDS *bds, ExprCell *result, const wchar_t *title, const wchar_t *folder, const wchar_t *types,
                   const wchar_t *name, int32_t flag);

// The hook of the classic dialog: centres it on the screen.
UINT_PTR CALLBACK AskFileNameHookProc(HWND hook, UINT message, WPARAM wparam, LPARAM lparam);
