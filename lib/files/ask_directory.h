// AskDirectory: the shell's folder browser, with an optional edit box for a
// typed folder and a question before a typed folder that does not exist is
// taken.
#pragma once
#include <windows.h>
#include <shlobj.h>
#include <cstdint>
#include "engine/core/bds.h"

// Flags of AskDirectory (combined).
enum : int32_t {
  kAskDirEditBox = 1,           // an edit box; a typed name is checked
  kAskDirConfirm = 2,           // a typed folder that does not exist is asked about
  kAskDirNewStyle = 4,          // the resizable dialog style
  kAskDirNoNewFolder = 8,       // no button for making a folder
  kAskDirNoCriticalErrors = 16  // drive errors are not shown while it is open
};

// AskDirectory(prompt, root, initial folder, confirmation caption, flags):
// the folder chosen, ending in a backslash; 9999 when the user cancels.
int FnAskDirectory(BDS *bds, ExprCell *result, const char *prompt, const char *root, const char *initial,
                   const char *caption, int32_t flags);
int FnAskDirectoryW(BDS *bds, ExprCell *result, const wchar_t *prompt, const wchar_t *root, const wchar_t *initial,
                    const wchar_t *caption, int32_t flags);

// The dialog itself: 1 with the folder (ending in a backslash) in out, else
// 0, with 9999 when the user cancelled.
int AskDirectoryDialogW(BDS *bds, const wchar_t *prompt, const wchar_t *root, const wchar_t *initial,
                        const wchar_t *caption, int32_t flags, wchar_t *out, int capacity);

typedef BOOL(WINAPI *PathFromIdList)(PCIDLIST_ABSOLUTE, LPWSTR);
typedef HRESULT(WINAPI *BindToParentFolder)(PCIDLIST_ABSOLUTE, REFIID, void **, PCUITEMID_CHILD *);

// What the browse callback shares with the dialog's caller, one per dialog.
struct BrowseFolderState {
  BDS *bds;
  wchar_t current[MAX_PATH];  // the last selection that is an existing folder, else empty
  HWND edit;
  bool edit_searched;
  const wchar_t *caption;  // of the question about a missing folder
  wchar_t *out;            // the answer, a typed folder left here
  int capacity;
  const wchar_t *initial;  // or null
  bool confirm;
  bool new_style;
  PathFromIdList path_from_list;
  BindToParentFolder bind_to_parent;  // null where the system lacks it
};

// The browse callback (data: the state). A name typed that the dialog does
// not know becomes a path relative to the current folder in the answer;
// with confirm set, a missing folder is asked about (Yes takes it, No lets
// the user choose again, Cancel cancels).
int CALLBACK BrowseFolderCallbackW(HWND dialog, UINT message, LPARAM lp, LPARAM data);
