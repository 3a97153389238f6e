// The item dialogs of the shell, and the event sink that follows the folder
// the user visits: after a choice the process's current directory is the
// last folder the dialog showed, as with the classic dialog.
#include "com/shell_file_dialog.h"
#include <shlobj.h>
#include <cwchar>
#include <new>
#include <vector>
#include "com/com_errors.h"
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/files/directories.h"

namespace {

// Runs one shell open or save dialog from mode to result text. ShowShellFileDialog builds a
// CShellDlg and takes it through SetMode, SetInitialFolder, SetFilters, Show and GetResults,
// stopping at the first failure. SetMode comes first because it starts COM, which the later steps
// need. Show leaves the choice in result_ or results_ for GetResults to turn into text, while a
// CFileDialogEvents sink remembers the visited folder, to which Show then moves the current
// directory.
constexpr int kCurrentDirChars = 520;

// Records the folder of every folder change of the dialog it is advised to.
class CFileDialogEvents final : public IFileDialogEvents {
 public:
  // Still owned by the sink: the pointer dies with the next folder change or the last Release.
  // Null until a folder with a file system path was seen.
  wchar_t *folder() const { return folder_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents)) {
      *out = static_cast<IFileDialogEvents *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&count_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the return.
    LONG n = InterlockedDecrement(&count_);
    if (n == 0) {
      if (folder_) CoTaskMemFree(folder_);
      delete this;
    }
    return ULONG(n);
  }
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog *, IShellItem *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog *dialog) override {
    IShellItem *item = nullptr;
    HRESULT hr = dialog->GetFolder(&item);
    if (FAILED(hr)) return hr;
    wchar_t *path = nullptr;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    item->Release();
    // A folder without a file system path ends here, so folder_ keeps the last one that had a
    // path. The old string is freed only once its replacement is in hand.
    if (FAILED(hr)) return hr;
    if (folder_) CoTaskMemFree(folder_);
    folder_ = path;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog *, IShellItem *, FDE_SHAREVIOLATION_RESPONSE *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog *, IShellItem *, FDE_OVERWRITE_RESPONSE *) override {
    return E_NOTIMPL;
  }

 private:
  // Private, so that the sink can be destroyed only through Release, never by a direct delete or
  // on the stack.
  virtual ~CFileDialogEvents() = default;
  // Starts at 1 for the creator's own reference; Show gives it back with its closing Release.
  LONG count_ = 1;
  wchar_t *folder_ = nullptr;  // task memory
};

// The dialog object as the interface asked for; an object that refuses it
// at creation is made as IUnknown and asked afterwards.
HRESULT CreateItemDialog(REFCLSID clsid, REFIID iid, void **out) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, iid, out);
  // Only a refused interface is worth the second attempt; success and other errors go straight
  // back.
  if (hr != E_NOINTERFACE) return hr;
  IUnknown *unknown = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void **>(&unknown));
  if (FAILED(hr)) return hr;
  hr = unknown->QueryInterface(iid, out);
  unknown->Release();
  return hr;
}

// The item list of a path, parsed by the desktop folder.
HRESULT ParsePath(const wchar_t *path, PIDLIST_ABSOLUTE *list) {
  IShellFolder *desktop = nullptr;
  HRESULT hr = SHGetDesktopFolder(&desktop);
  if (FAILED(hr)) return hr;
  // ParseDisplayName takes a writable string, so it gets a copy, terminator included. On success
  // the caller owns the list and frees it with CoTaskMemFree.
  std::vector<wchar_t> name(path, path + wcslen(path) + 1);
  hr = desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, list, nullptr);
  desktop->Release();
  return hr;
}

}  // namespace

CShellDlg::CShellDlg(BDS *bds) : bds_(bds) {
  shell_ = LoadLibraryA("SHELL32.DLL");
  // Where the entry point is absent make_item_ stays null, and only a call that names an initial
  // folder fails for it.
  if (shell_) make_item_ = reinterpret_cast<ItemFromIdList>(reinterpret_cast<void *>(GetProcAddress(shell_, "SHCreateItemFromIDList")));
}

CShellDlg::~CShellDlg() {
  delete[] filters_;
  if (initial_folder_) initial_folder_->Release();
  if (result_) result_->Release();
  if (results_) results_->Release();
  if (shell_) FreeLibrary(shell_);
  // COM ends last, after the shell items held here are released, since they must not outlive it.
  if (flags_ & kComStarted) CoUninitialize();
}

// Puts the mapped error in err and hands hr back unchanged, so a caller can report and return in
// one statement.
HRESULT CShellDlg::Fail(HRESULT hr, const char *label) {
  bds_->error.err = MapComError(bds_, hr, label);
  return hr;
}

HRESULT CShellDlg::SetMode(int32_t mode) {
  if (!(flags_ & kComStarted)) {
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE means COM was already running on this thread; it still counts as a start and needs
    // its own CoUninitialize.
    if (hr != S_OK && hr != S_FALSE) {
      bds_->error.err = kMsgShortcutFunctionsCoInitializeFailed;
      return hr;
    }
    flags_ |= kComStarted;
  }
  // Drops the kind chosen by an earlier call but keeps the COM bit, without which the destructor
  // would not undo the start.
  flags_ &= kComStarted;
  switch (mode) {
    case kShellSave: break;
    case kShellOpen: flags_ |= kOpenDialog; break;
    case kShellOpenSeveral: flags_ |= kOpenDialog | kSeveral; break;
    case kShellSaveNoPrompt: flags_ |= kNoPrompt; break;
    default:
      bds_->error.err = kMsgAskFileNameInvalidFlag;
      return E_FAIL;
  }
  return S_OK;
}

HRESULT CShellDlg::SetFilters(wchar_t *text, int fields) {
  // An odd last field is ignored: 3 fields make 1 pair. The list entries point into text, which
  // must therefore outlive Show.
  int pairs = fields / 2;
  if (pairs < 1 || !text) return S_OK;
  auto *list = new (std::nothrow) COMDLG_FILTERSPEC[pairs]();
  if (!list) {
    bds_->error.err = kMsgFileVerInfoUnableAllocateLockMemory;
    return E_FAIL;
  }
  int filled = 0;
  bool name_next = true;
  wchar_t *field = text;
  for (wchar_t *p = text; filled < pairs;) {
    if (!*p) {
      // The last pattern may end with the text instead of a "|". For "Text|*.txt|All|*.*" with 4
      // fields, the three bars store "Text", "*.txt" and "All", and this line stores "*.*", giving
      // filled = 2. After a trailing "|" a name is expected, so nothing is added.
      if (!name_next) list[filled++].pszSpec = field;
      break;
    }
    if (*p != L'|') {
      p = CharNextW(p);
      continue;
    }
    *p = 0;
    if (name_next) list[filled].pszName = field;
    else list[filled++].pszSpec = field;
    name_next = !name_next;
    field = ++p;
  }
  delete[] filters_;
  filters_ = list;
  filter_count_ = filled;
  return S_OK;
}

HRESULT CShellDlg::SetInitialFolder(const wchar_t *folder) {
  if (!folder || !*folder) return S_OK;
  if (!make_item_) {
    bds_->error.err = kMsgAskDirectoryErrorGettingFunctionEntryPoints;
    return E_FAIL;
  }
  const char *label = "CShellDlg::SetInitialFolder";
  PIDLIST_ABSOLUTE list = nullptr;
  HRESULT hr = ParsePath(folder, &list);
  // Only a missing file or path falls back to the current directory; other parse errors are
  // reported.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    wchar_t current[kCurrentDirChars] = L"";
    GetCurrentDirectoryW(kCurrentDirChars, current);
    hr = ParsePath(current, &list);
  }
  if (FAILED(hr)) return Fail(hr, label);
  IShellItem *item = nullptr;
  hr = make_item_(list, IID_IShellItem, reinterpret_cast<void **>(&item));
  // Freed before hr is checked, so the list is released whether or not the item was made.
  CoTaskMemFree(list);
  if (FAILED(hr)) return Fail(hr, label);
  if (initial_folder_) initial_folder_->Release();
  initial_folder_ = item;
  return S_OK;
}

HRESULT CShellDlg::Show(HWND owner, const wchar_t *file_name, const wchar_t *title) {
  const char *label = "CShellDlg::Show";
  bool open = (flags_ & kOpenDialog) != 0;
  IFileDialog *dialog = nullptr;
  HRESULT hr = open ? CreateItemDialog(CLSID_FileOpenDialog, IID_IFileOpenDialog, reinterpret_cast<void **>(&dialog))
                    : CreateItemDialog(CLSID_FileSaveDialog, IID_IFileSaveDialog, reinterpret_cast<void **>(&dialog));
  if (FAILED(hr)) {
    bds_->error.err = kMsgAskFileNameDialogBoxCreationError;
    return hr;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // Each step runs only if those before it succeeded; a failure in any of them ends in the shared
  // cleanup below.
  hr = dialog->SetTitle(title ? title : L"");
  if (SUCCEEDED(hr)) hr = dialog->SetFileName(file_name ? file_name : L"");
  if (SUCCEEDED(hr) && initial_folder_) hr = dialog->SetFolder(initial_folder_);
  if (SUCCEEDED(hr) && filter_count_ > 0) hr = dialog->SetFileTypes(UINT(filter_count_), filters_);
  if (SUCCEEDED(hr)) hr = dialog->GetOptions(&options);
  if (SUCCEEDED(hr)) {
    // The dialog's own default options are kept and added to. The save without a question must
    // clear FOS_OVERWRITEPROMPT, which a save dialog has set by default.
    if (flags_ & kSeveral) options |= FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT;
    else if (open) options |= FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
    else if (flags_ & kNoPrompt) options = (options & ~FOS_OVERWRITEPROMPT) | FOS_NOREADONLYRETURN;
    else options |= FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN;
    hr = dialog->SetOptions(options);
  }
  auto *events = new (std::nothrow) CFileDialogEvents();
  DWORD cookie = 0;
  if (SUCCEEDED(hr)) hr = events ? dialog->Advise(events, &cookie) : E_OUTOFMEMORY;
  // Advise failed or never ran, so there is no cookie to undo, only the references to release.
  if (FAILED(hr)) {
    bds_->error.err = kMsgAskFileNameDialogBoxCreationError;
    if (events) events->Release();
    dialog->Release();
    return hr;
  }
  hr = dialog->Show(owner);
  dialog->Unadvise(cookie);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    // Turned into S_OK with both result pointers still null, so GetResults goes on to store an
    // empty text. The current directory is left alone.
    bds_->error.err = kMsgUserRequestedCancel;
    hr = S_OK;
  } else if (FAILED(hr)) {
    Fail(hr, label);
  } else {
    // The cast holds because an open dialog was created as IFileOpenDialog. Even a single choice
    // arrives as an array there.
    hr = open ? static_cast<IFileOpenDialog *>(dialog)->GetResults(&results_) : dialog->GetResult(&result_);
    if (FAILED(hr)) Fail(hr, label);
    else if (events->folder() && !FnDirChangeW(bds_, events->folder())) hr = E_FAIL;
  }
  // Must follow the use of folder(), as this release may free the string.
  events->Release();
  dialog->Release();
  return hr;
}

// The paths are measured before the text is made, so that no number or
// length of chosen items can overrun it.
HRESULT CShellDlg::GetResults(ExprCell *result) {
  std::vector<wchar_t *> paths;
  if (results_) {
    DWORD count = 0;
    HRESULT hr = results_->GetCount(&count);
    if (FAILED(hr)) return Fail(hr, "CShellDlg::GetResults");
    for (DWORD i = 0; i < count; ++i) {
      IShellItem *item = nullptr;
      wchar_t *path = nullptr;
      // An item that cannot be read, or has no file system path, is left out rather than failing
      // the whole call.
      if (FAILED(results_->GetItemAt(i, &item))) continue;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) paths.push_back(path);
      item->Release();
    }
  } else if (result_) {
    wchar_t *path = nullptr;
    if (SUCCEEDED(result_->GetDisplayName(SIGDN_FILESYSPATH, &path))) paths.push_back(path);
  }
  size_t length = 0;
  // One extra place per path covers its delimiter. Two paths of 4 characters give 10, plus 1
  // allocated; the text fills 4 + 1 + 4 = 9 and its terminator. With no paths, one place holds the
  // empty text.
  for (wchar_t *p : paths) length += wcslen(p) + 1;
  auto *text = new (std::nothrow) wchar_t[length + 1];
  HRESULT hr = S_OK;
  if (!text) {
    bds_->error.err = kMsgFileVerInfoUnableAllocateLockMemory;
    hr = E_FAIL;
  } else {
    size_t at = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (i) text[at++] = bds_->settings.file_delim_w;
      size_t n = wcslen(paths[i]);
      wmemcpy(text + at, paths[i], n);
      at += n;
    }
    text[at] = 0;
    if (!SetWideResult(bds_, result, text, uint32_t(at))) hr = E_FAIL;
    delete[] text;
  }
  // Reached on failure too, so the path strings are freed in every case.
  for (wchar_t *p : paths) CoTaskMemFree(p);
  return hr;
}

int ShowShellFileDialog(BDS *bds, const wchar_t *title, const wchar_t *folder, wchar_t *filter_text,
                        int filter_fields, const wchar_t *file_name, int32_t mode, ExprCell *result) {
  CShellDlg dialog(bds);
  HRESULT hr = dialog.SetMode(mode);
  if (SUCCEEDED(hr)) hr = dialog.SetInitialFolder(folder);
  if (SUCCEEDED(hr) && filter_fields > 0) hr = dialog.SetFilters(filter_text, filter_fields);
  if (SUCCEEDED(hr)) hr = dialog.Show(bds->host.hwnd_owner, file_name, title);
  if (SUCCEEDED(hr)) hr = dialog.GetResults(result);
  return SUCCEEDED(hr);
}
