// The .NET host and ObjectClrOption; see clr_host.h.
#include "com/clr_host.h"
#include <cstring>
#include "com/clr_provider.h"
#include "com/com_adapter.h"
#include "com/com_errors.h"
#include "engine/core/process_state.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/values/dbcs.h"

// Keeps one .NET host for the process, counts the instances that hold it, and loads the runtime
// through the provider when a script asks for it. Options are stored as text copies and read by
// Load, so they have to be set before Initialize succeeds. Initialize binds and starts the
// runtime, makes the domain and loads mscorlib; LoadAssembly and FindType then work on that
// domain. FnObjectClrOption drives these steps for scripts, and failures reach them as a number in
// bds->error.err.
DWORD ClrOwnerThreadId = DWORD(-1);
SAFEARRAY *ClrNoArguments = nullptr;

namespace {

constexpr wchar_t kDomainName[] = L"KqAppDomain";
constexpr wchar_t kMscorlib[] = L"mscorlib";
constexpr DWORD kAppBaseChars = 324;

// The host and the instances that hold it. Instances may run on threads of
// their own: making, taking and dropping the host is serialised.
SRWLOCK g_host_lock = SRWLOCK_INIT;
CDotNet *g_host = nullptr;
long g_users = 0;

wchar_t *CopyText(const wchar_t *text) {
  size_t n = wcslen(text) + 1;
  auto *copy = static_cast<wchar_t *>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t)));
  if (copy) memcpy(copy, text, n * sizeof(wchar_t));
  return copy;
}

void FreeText(wchar_t *&text) {
  if (text) HeapFree(GetProcessHeap(), 0, text);
  text = nullptr;
}

// The folder of the processor module itself (not of the host's program),
// without a trailing delimiter.
wchar_t *ModuleFolder() {
  auto *path = static_cast<wchar_t *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kAppBaseChars * sizeof(wchar_t)));
  if (!path) return nullptr;
  GetModuleFileNameW(g_module_instance, path, kAppBaseChars);
  // A path that fills the buffer may come back cut off; the forced terminator keeps the slash
  // search inside it. From C:\app\x.dll the next step leaves C:\app.
  path[kAppBaseChars - 1] = 0;
  if (wchar_t *slash = FindLastSlashW(path)) *slash = 0;
  return path;
}

}  // namespace

// ---------------------------------------------------------------- the singleton

CDotNet *GetDotNet(BDS *bds) {
  AcquireSRWLockExclusive(&g_host_lock);
  if (!g_host) {
    CDotNet *host = new (std::nothrow) CDotNet;
    SAFEARRAY *empty = host ? SafeArrayCreateVector(VT_UNKNOWN, 0, 0) : nullptr;
    // Host and empty vector are published together or not at all. When either allocation fails,
    // g_host stays null and a later call tries again.
    if (host && empty) {
      g_host = host;
      ClrNoArguments = empty;
    } else {
      delete host;
    }
  }
  // clr_user marks an instance as counted, so repeated calls from one instance add a single user.
  // A null bds gets the host without a reference.
  if (g_host && bds && !bds->lib.clr_user) {
    bds->lib.clr_user = 1;
    ++g_users;
  }
  CDotNet *host = g_host;
  ReleaseSRWLockExclusive(&g_host_lock);
  return host;
}

CDotNet *GetDotNetInstance() { return g_host; }

long DotNetUsers() { return g_users; }

void ReleaseDotNet(BDS *bds) {
  if (!bds->lib.clr_user) return;
  bds->lib.clr_user = 0;
  AcquireSRWLockExclusive(&g_host_lock);
  CDotNet *gone = nullptr;
  // With two users the count goes 2, 1, 0; the call that reaches zero takes the host out of the
  // global and deletes it.
  if (--g_users <= 0) {
    g_users = 0;
    gone = g_host;
    g_host = nullptr;
  }
  ReleaseSRWLockExclusive(&g_host_lock);
  delete gone;
}

CDotNet::~CDotNet() {
  // One host per process: what it made for the process goes with it.
  FreeText(version_);
  FreeText(app_base_);
  if (ClrNoArguments) SafeArrayDestroy(ClrNoArguments);
  ClrNoArguments = nullptr;
  // Both pointers belong to the running runtime, so they are released before Stop.
  ReleaseInto(mscorlib_);
  ReleaseInto(domain_);
  if (bound_) TheClrProvider().Stop();
  if (g_host == this) g_host = nullptr;
  ClrOwnerThreadId = DWORD(-1);
}

// ---------------------------------------------------------------- options

int CDotNet::SetText(BDS *bds, wchar_t **slot, const wchar_t *text) {
  if (initialised_) return bds->error.err = kMsgCLRRuntimeAlreadyLoaded, 0;
  // The old text goes before the copy is made: null or empty text leaves the slot null, and so
  // does a failed copy.
  FreeText(*slot);
  if (text && *text && !(*slot = CopyText(text))) return bds->error.err = kMsgCOMUnableAllocateLockMemory, 0;
  return 1;
}

int CDotNet::SetVersion(BDS *bds, const wchar_t *text) { return SetText(bds, &version_, text); }
int CDotNet::SetAppBase(BDS *bds, const wchar_t *text) { return SetText(bds, &app_base_, text); }

// ---------------------------------------------------------------- loading

HRESULT CDotNet::Load() {
  ClrRuntimeProvider &provider = TheClrProvider();
  // Set before the bind, so that FailInitialize calls Stop even when BindRuntime itself failed.
  bound_ = true;
  HRESULT hr = provider.BindRuntime(version_);
  if (SUCCEEDED(hr)) hr = provider.Start();
  if (FAILED(hr)) return hr;
  // The default folder is kept in app_base_, so a retry after a failed load reuses it and AppBase
  // returns it from then on.
  if (!app_base_ && !(app_base_ = ModuleFolder())) return E_OUTOFMEMORY;
  hr = provider.CreateDomain(kDomainName, app_base_, &domain_);
  if (SUCCEEDED(hr) && !domain_) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  BSTR name = SysAllocString(kMscorlib);
  if (!name) return E_OUTOFMEMORY;
  hr = provider.LoadAssembly(domain_, name, &mscorlib_);
  SysFreeString(name);
  if (SUCCEEDED(hr) && !mscorlib_) hr = E_FAIL;
  return hr;
}

void ReportClrErrorRecord(BDS *bds) {
  IErrorInfo *info = nullptr;
  // GetErrorInfo hands over the thread's record and clears it, so one record is reported once.
  if (GetErrorInfo(0, &info) != S_OK || !info) return;
  BSTR source = nullptr, description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  info->Release();
  ReportComException(bds, "CLR Error", source, description);
}

void CDotNet::FailInitialize(BDS *bds, HRESULT hr) {
  // Undoes whatever Load reached, so that the next Initialize starts with an unbound provider and
  // null pointers. The version and folder texts stay for that retry.
  ReleaseInto(mscorlib_);
  ReleaseInto(domain_);
  if (bound_) TheClrProvider().Stop();
  bound_ = false;
  ReportClrErrorRecord(bds);
  uint16_t number = MapComError(bds, hr, "CDotNet::Initialize");
  // A missing runtime library gives a code with no message of its own.
  bds->error.err = number == kMsgOleErrorCodeNotRecognized ? uint16_t(kMsgCLRRuntimeLoadFailed) : number;
}

int CDotNet::Initialize(BDS *bds) {
  if (initialised_) return 1;
  HRESULT hr = Load();
  if (FAILED(hr)) {
    FailInitialize(bds, hr);
    return 0;
  }
  // Reached only after a complete load; from here SetText refuses changes and further calls return
  // at once.
  ClrOwnerThreadId = GetCurrentThreadId();
  initialised_ = 1;
  return 1;
}

int CDotNet::LoadAssembly(BDS *bds, const wchar_t *name) {
  BSTR text = SysAllocString(name ? name : L"");
  if (!text) return bds->error.err = kMsgCOMUnableAllocateLockMemory, 0;
  IUnknown *assembly = nullptr;
  HRESULT hr = TheClrProvider().LoadAssembly(domain_, text, &assembly);
  SysFreeString(text);
  // The assembly stays in the domain, where the type search finds it.
  ReleaseInto(assembly);
  if (SUCCEEDED(hr)) return 1;
  ReportClrErrorRecord(bds);
  uint16_t number = MapComError(bds, hr, "CDotNet::LoadAssembly");
  // A code with no message of its own, or one mapped to 0, becomes the general load message, so
  // the failure does not go without a number.
  bds->error.err = number == kMsgOleErrorCodeNotRecognized || !number ? uint16_t(kMsgCLRAssemblyLoadFailed) : number;
  return 0;
}

HRESULT CDotNet::FindType(const wchar_t *name, IUnknown **assembly, IUnknown **type) {
  *assembly = nullptr;
  *type = nullptr;
  if (!domain_) return E_FAIL;
  ClrRuntimeProvider &provider = TheClrProvider();
  SAFEARRAY *list = nullptr;
  HRESULT hr = provider.GetAssemblies(domain_, &list);
  if (FAILED(hr)) return hr;
  BSTR text = SysAllocString(name ? name : L"");
  if (!text) hr = E_OUTOFMEMORY;
  // These bounds make the loop run zero times when there is no list or it is not one-dimensional;
  // the result is then S_OK with no type.
  LONG lower = 0, upper = -1;
  if (SUCCEEDED(hr) && list && SafeArrayGetDim(list) == 1) {
    SafeArrayGetLBound(list, 1, &lower);
    SafeArrayGetUBound(list, 1, &upper);
  }
  for (LONG i = lower; SUCCEEDED(hr) && i <= upper && !*type; ++i) {
    IUnknown *candidate = nullptr;
    // Each element read comes with its own reference. The match keeps it as *assembly, which the
    // caller releases; the others are released in the loop.
    if (FAILED(hr = SafeArrayGetElement(list, &i, &candidate))) break;
    if (!candidate) continue;
    hr = provider.GetTypeOf(candidate, text, type);
    if (SUCCEEDED(hr) && *type) *assembly = candidate;
    else candidate->Release();
  }
  SysFreeString(text);
  if (list) SafeArrayDestroy(list);
  return hr;
}

// ---------------------------------------------------------------- ObjectClrOption

int FnObjectClrOption(BDS *bds, const wchar_t *option, ExprCell *value) {
  if (!TheComAdapter().EnsureOleInit(bds)) return 0;
  CDotNet *host = GetDotNet(bds);
  if (!host) return bds->error.err = kMsgOleInitiateInitiateFailed, 0;
  ValueCell copy;
  // The conversion to Unicode changes the cell it is given, so it works on a copy and the script's
  // value keeps its type.
  memset(&copy, 0, sizeof copy);
  if (!CopyValueCell(bds, &value->v, &copy, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT)) return 0;
  int done = 0;
  if (!CellToUnicode(bds, &copy) || !(copy.flags & VAL_UNICODE)) {
    if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedUnicode;
  } else {
    const wchar_t *text = copy.wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + copy.wide) : L"";
    const wchar_t *name = option ? option : L"";
    // Option names match in any case. "use" loads the runtime first, so the other two are refused
    // once that has succeeded.
    if (!lstrcmpiW(name, L"version")) done = host->SetVersion(bds, text);
    else if (!lstrcmpiW(name, L"appbase")) done = host->SetAppBase(bds, text);
    else if (!lstrcmpiW(name, L"use")) done = host->Initialize(bds) && host->LoadAssembly(bds, text);
    else bds->error.err = kMsgCLRUnknownRuntimeOption;
  }
  ClearValueCell(bds, &copy, 0, CELL_RAW);
  return done;
}
