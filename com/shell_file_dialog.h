// The shell's item dialogs for AskFileName (open, open several, save with
// and without the overwrite question): one CShellDlg drives one dialog for
// one call, with COM started for that call alone.
#pragma once
#include <windows.h>
#include <shobjidl.h>
#include <cstdint>
#include "engine/core/bds.h"

// The modes of the item dialogs, AskFileName's flag values.
enum : int32_t {
  kShellSave = 100,            // save, asking before a file is replaced
  kShellOpen = 101,            // open one file
  kShellOpenSeveral = 102,     // open one or more files
  kShellSaveNoPrompt = 103     // save without asking
};

// Shows the dialog and stores the chosen path (several: joined by the
// file-list delimiter) in the result as a wide heap string: 1 when a result
// was stored (a cancel stores an empty text with 9999 pending), else 0 with
// the error pending. filter_text is split in place into its
// description-pattern pairs; no filters are set when filter_fields is 0.
int ShowShellFileDialog(BDS *bds, const wchar_t *title, const wchar_t *folder, wchar_t *filter_text,
                        int filter_fields, const wchar_t *file_name, int32_t mode, ExprCell *result);

typedef HRESULT(WINAPI *ItemFromIdList)(PCIDLIST_ABSOLUTE, REFIID, void **);

class CShellDlg {
 public:
  explicit CShellDlg(BDS *bds);
  virtual ~CShellDlg();
  CShellDlg(const CShellDlg &) = delete;
  CShellDlg &operator=(const CShellDlg &) = delete;

  // Starts COM for this object (once) and takes the dialog kind of a mode;
  // another mode is 1611 and E_FAIL.
  HRESULT SetMode(int32_t mode);
  // Splits "name|pattern|name|pattern" (a trailing "|" allowed) into pairs.
  HRESULT SetFilters(wchar_t *text, int fields);
  // The folder the dialog opens in; one that does not exist gives the
  // current directory, an empty text none.
  HRESULT SetInitialFolder(const wchar_t *folder);
  // Shows the dialog; a cancel is 9999 and S_OK.
  HRESULT Show(HWND owner, const wchar_t *file_name, const wchar_t *title);
  // The chosen paths into the result (empty after a cancel).
  HRESULT GetResults(ExprCell *result);

  // Flags of the object.
  enum : uint32_t {
    kComStarted = 0x1,   // CoInitialize answered S_OK or S_FALSE: undone by the destructor
    kOpenDialog = 0x2,   // else the save dialog
    kSeveral = 0x4,      // several files may be chosen
    kNoPrompt = 0x8      // a save that replaces without asking
  };

 private:
  HRESULT Fail(HRESULT hr, const char *label);

  BDS *bds_;
  uint32_t flags_ = 0;
  COMDLG_FILTERSPEC *filters_ = nullptr;  // pointing into the caller's filter text
  int filter_count_ = 0;
  IShellItem *initial_folder_ = nullptr;
  HMODULE shell_ = nullptr;
  ItemFromIdList make_item_ = nullptr;    // SHCreateItemFromIDList, where the shell has it
  IShellItem *result_ = nullptr;          // the choice of a save dialog
  IShellItemArray *results_ = nullptr;    // the choices of an open dialog
};
