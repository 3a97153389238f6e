// The platform's .NET runtime provider: the classic hosting interfaces of
// MSCorEE.dll, and the "mscorlib" interfaces called through the slots their
// published type library describes (each method found by its name, its kind
// and the shape of its parameters, then called with DispCallFunc), so that no
// slot layout is written down here.
#include <windows.h>
#include <oleauto.h>
#include <cstring>
#include <string>
#include <vector>
#include "com/clr_provider.h"

// The hosting interfaces, as far as they are called. They are declared
// outside an unnamed namespace: there no class could implement them, and the
// compiler would take every call through them for a call of a pure function.
namespace clr_hosting {

// The calls go by position in the vtable, so the declaration order is binding. The three IUnknown
// methods take slots 0 to 2, which puts EnumerateInstalledRuntimes, the one method used here, in
// slot 5. The two methods before it hold their places and must stay.
struct ICLRMetaHost : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR version, REFIID riid, void **runtime) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR path, LPWSTR buffer, DWORD *length) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown **runtimes) = 0;
  // The further methods are not called.
};

// One method is enough here: GetVersionString sits in slot 3, right after IUnknown, and nothing
// beyond it is called.
struct ICLRRuntimeInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR buffer, DWORD *length) = 0;
};

// Only Start, Stop, CreateDomainEx and CreateDomainSetup are called, yet each declaration counts,
// because removing or moving one would shift the calls after it. Start, for instance, is slot 10:
// three IUnknown methods and seven placeholders come before it.
struct ICorRuntimeHost : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateLogicalThreadState() = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteLogicalThreadState() = 0;
  virtual HRESULT STDMETHODCALLTYPE SwitchInLogicalThreadState(DWORD *cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE SwitchOutLogicalThreadState(DWORD **cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE LocksHeldByLogicalThread(DWORD *count) = 0;
  virtual HRESULT STDMETHODCALLTYPE MapFile(HANDLE file, HMODULE *address) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConfiguration(IUnknown **configuration) = 0;
  virtual HRESULT STDMETHODCALLTYPE Start() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDomain(LPCWSTR name, IUnknown *identity, IUnknown **domain) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultDomain(IUnknown **domain) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDomains(void **handle) = 0;
  virtual HRESULT STDMETHODCALLTYPE NextDomain(void *handle, IUnknown **domain) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseEnum(void *handle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDomainEx(LPCWSTR name, IUnknown *setup, IUnknown *evidence,
                                                   IUnknown **domain) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDomainSetup(IUnknown **setup) = 0;
};

}  // namespace clr_hosting

using clr_hosting::ICLRMetaHost;
using clr_hosting::ICLRRuntimeInfo;
using clr_hosting::ICorRuntimeHost;

namespace {

// ---------------------------------------------------------------- hosting identifiers

const CLSID kClsidClrMetaHost = {0x9280188D, 0x0E8E, 0x4867, {0xB3, 0x0C, 0x7F, 0xA8, 0x38, 0x84, 0xE8, 0xDE}};
const IID kIidClrMetaHost = {0xD332DB9E, 0xB9B3, 0x4125, {0x82, 0x07, 0xA1, 0x48, 0x84, 0xF5, 0x32, 0x16}};
const IID kIidClrRuntimeInfo = {0xBD39D1D2, 0xBA2F, 0x486A, {0x89, 0xB0, 0xB4, 0xB0, 0xCB, 0x46, 0x68, 0x91}};
const CLSID kClsidCorRuntimeHost = {0xCB2F6723, 0xAB3A, 0x11D2, {0x9C, 0x40, 0x00, 0xC0, 0x4F, 0xA3, 0x0A, 0x3E}};
const IID kIidCorRuntimeHost = {0xCB2F6722, 0xAB3A, 0x11D2, {0x9C, 0x40, 0x00, 0xC0, 0x4F, 0xA3, 0x0A, 0x3E}};
// The "mscorlib" type library.
const GUID kLibidMscorlib = {0xBED7F4EA, 0x1A96, 0x11D2, {0x8F, 0x08, 0x00, 0xA0, 0xC9, 0xA6, 0x18, 0x6D}};

using CreateInstanceFn = HRESULT(WINAPI *)(REFCLSID, REFIID, void **);
using BindToRuntimeFn = HRESULT(WINAPI *)(LPCWSTR, LPCWSTR, DWORD, REFCLSID, REFIID, void **);
using SystemDirectoryFn = HRESULT(WINAPI *)(LPWSTR, DWORD, DWORD *);

constexpr DWORD kStartupFlags = 3;  // concurrent collection, single-domain loader optimisation
// The size counts characters and includes the terminating null.
constexpr int kVersionChars = 64;

// An entry point of a library in the calling form it has; null when missing.
template <class Fn>
Fn EntryPoint(HMODULE module, const char *name) {
  // Nothing checks the cast, so Fn must match the export's parameters and its WINAPI calling
  // convention exactly.
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The newest installed runtime by text comparison of the version strings;
// empty when the meta-host is missing or lists none.
std::wstring NewestInstalledVersion(HMODULE mscoree) {
  std::wstring best;
  auto create = EntryPoint<CreateInstanceFn>(mscoree, "CLRCreateInstance");
  if (!create) return best;
  ICLRMetaHost *meta = nullptr;
  if (FAILED(create(kClsidClrMetaHost, kIidClrMetaHost, reinterpret_cast<void **>(&meta))) || !meta) return best;
  IEnumUnknown *runtimes = nullptr;
  if (SUCCEEDED(meta->EnumerateInstalledRuntimes(&runtimes)) && runtimes) {
    IUnknown *item = nullptr;
    // One item is asked for at a time, so the fetched count may be null. At the end of the list
    // Next answers S_FALSE, which ends the loop.
    while (runtimes->Next(1, &item, nullptr) == S_OK && item) {
      ICLRRuntimeInfo *info = nullptr;
      if (SUCCEEDED(item->QueryInterface(kIidClrRuntimeInfo, reinterpret_cast<void **>(&info))) && info) {
        wchar_t version[kVersionChars] = L"";
        DWORD length = kVersionChars;
        // The length goes in as the buffer's capacity. Since best starts empty, the first version
        // read wins; after that "v4.0.30319" replaces "v2.0.50727", but not the other way round. A
        // runtime whose version can't be read is passed over.
        if (SUCCEEDED(info->GetVersionString(version, &length)) && lstrcmpW(version, best.c_str()) > 0)
          best = version;
        info->Release();
      }
      // Clearing the pointer as well makes the loop's test of item depend only on what the next
      // call to Next writes.
      ReleaseInto(item);
    }
    runtimes->Release();
  }
  meta->Release();
  return best;
}

// ---------------------------------------------------------------- calls through the type library

// One argument of a call: its kind letter ('s' text, 'i' number or enum,
// 'b' flag, 'o' interface, 'a' SAFEARRAY, 'v' VARIANT by value) and value.
struct Arg {
  // The letter is used twice: ParameterFits tests it against the type library, and Call derives
  // from it the type handed to DispCallFunc.
  char kind;
  // Text, interfaces and arrays are held as their address in a VT_I4, which presumes 32-bit
  // pointers. An Arg owns nothing, so what it refers to must live until the call has returned.
  VARIANT value;
};
Arg S(BSTR text) {
  Arg a{'s', {}};
  V_VT(&a.value) = VT_I4;
  V_I4(&a.value) = LONG(reinterpret_cast<uintptr_t>(text));
  return a;
}
Arg I(long n) {
  Arg a{'i', {}};
  V_VT(&a.value) = VT_I4;
  V_I4(&a.value) = n;
  return a;
}
Arg B(bool flag) {
  Arg a{'b', {}};
  V_VT(&a.value) = VT_BOOL;
  // COM's true is VARIANT_TRUE, which is -1 with all bits set, so the flag is converted and not
  // just widened.
  V_BOOL(&a.value) = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return a;
}
// A null object is valid and arrives as a null reference; the provider passes O(nullptr) for
// optional parameters it leaves out.
Arg O(IUnknown *object) {
  Arg a{'o', {}};
  V_VT(&a.value) = VT_I4;
  V_I4(&a.value) = LONG(reinterpret_cast<uintptr_t>(object));
  return a;
}
Arg A(SAFEARRAY *array) {
  Arg a{'a', {}};
  V_VT(&a.value) = VT_I4;
  V_I4(&a.value) = LONG(reinterpret_cast<uintptr_t>(array));
  return a;
}
// The VARIANT is copied bit by bit, without a new reference or string. The caller's original still
// owns the contents and must not be cleared before the call is over.
Arg V(const VARIANT &value) { return Arg{'v', value}; }

// Only the outer type is compared; what a pointer, array or user-defined type refers to is not
// looked at. This is enough to choose among overloads that differ in the shape of their
// parameters.
bool ParameterFits(char kind, const TYPEDESC &t) {
  switch (kind) {
    case 's': return t.vt == VT_BSTR;
    // VT_USERDEFINED is accepted because a type library describes an enum parameter, such as
    // binding flags, as a reference to a user-defined type.
    case 'i': return t.vt == VT_I4 || t.vt == VT_INT || t.vt == VT_UI4 || t.vt == VT_USERDEFINED;
    case 'b': return t.vt == VT_BOOL;
    case 'o': return t.vt == VT_PTR || t.vt == VT_UNKNOWN || t.vt == VT_DISPATCH || t.vt == VT_USERDEFINED;
    case 'a': return t.vt == VT_SAFEARRAY;
    case 'v': return t.vt == VT_VARIANT;
    default: return false;
  }
}

// "Name" itself or an overload "Name_2", "Name_3", ...
bool NameFits(const wchar_t *name, const wchar_t *wanted) {
  size_t n = wcslen(wanted);
  if (wcsncmp(name, wanted, n)) return false;
  if (!name[n]) return true;
  // With "Load" wanted, "Load_2" passes, while "LoadFrom", "Load_" and "Load_x" fail: an
  // underscore and at least one digit must follow, and nothing but digits up to the end.
  if (name[n] != L'_' || !name[n + 1]) return false;
  for (const wchar_t *p = name + n + 1; *p; ++p)
    if (*p < L'0' || *p > L'9') return false;
  return true;
}

// Turns a call by names into a vtable call in three steps: Interface finds the type description
// and its IID, FindSlot picks the overload, and DispCallFunc makes the call. Type descriptions are
// cached by interface name for the life of the object; slots are searched anew on each call.
class MscorlibBinding {
 public:
  ~MscorlibBinding() {
    // Each entry holds the reference that GetTypeInfo gave it, and this is where it is given back.
    for (auto &e : interfaces_) e.info->Release();
    if (library_) library_->Release();
  }

  // Calls interface.method (of the kind) on the object with the arguments;
  // retval receives the method's result (its type is the method's own).
  HRESULT Call(IUnknown *object, const wchar_t *interface_name, const wchar_t *method, INVOKEKIND kind,
               const std::vector<Arg> &args, void *retval) {
    if (!object) return E_POINTER;
    // This pointer is borrowed from the cache, so no path below releases it.
    ITypeInfo *info = nullptr;
    IID iid;
    HRESULT hr = Interface(interface_name, &info, &iid);
    if (FAILED(hr)) return hr;
    short slot = -1;
    // Whether retval is null takes part in the choice: a method with a result is found only if the
    // caller gives a place for it, and one without only if the caller passes null.
    hr = FindSlot(info, method, kind, args, retval != nullptr, &slot);
    if (FAILED(hr)) return hr;
    IUnknown *face = nullptr;
    // The slot counts from the vtable of this very interface, so the call must go through the
    // pointer obtained for its IID and not through the object pointer passed in.
    hr = object->QueryInterface(iid, reinterpret_cast<void **>(&face));
    if (FAILED(hr) || !face) return FAILED(hr) ? hr : E_NOINTERFACE;
    std::vector<VARTYPE> types;
    // The extra element is for the retval pointer. The vector gets its full size at once because
    // pointers keeps addresses of its elements, which a later growth would leave dangling.
    std::vector<VARIANTARG> values(args.size() + 1);
    std::vector<VARIANTARG *> pointers;
    for (size_t i = 0; i < args.size(); ++i) {
      values[i] = args[i].value;
      // The type tells DispCallFunc how much to put on the stack: a whole VARIANT for 'v', a
      // VARIANT_BOOL for 'b' and four bytes for the rest, addresses included.
      types.push_back(args[i].kind == 'v' ? VT_VARIANT : args[i].kind == 'b' ? VT_BOOL : VT_I4);
      pointers.push_back(&values[i]);
    }
    // At vtable level the result is a last parameter that points to the caller's storage. Two
    // arguments and a retval therefore make three entries in types and pointers.
    if (retval) {
      V_VT(&values[args.size()]) = VT_I4;
      V_I4(&values[args.size()]) = LONG(reinterpret_cast<uintptr_t>(retval));
      types.push_back(VT_I4);
      pointers.push_back(&values[args.size()]);
    }
    VARIANT answer;
    VariantInit(&answer);
    hr = DispCallFunc(face, ULONG_PTR(slot), CC_STDCALL, VT_I4, UINT(types.size()), types.data(), pointers.data(),
                      &answer);
    face->Release();
    // There are two outcomes to tell apart: hr says whether DispCallFunc could make the call, and
    // answer carries the HRESULT that the called method returned.
    return FAILED(hr) ? hr : HRESULT(V_I4(&answer));
  }

 private:
  struct Entry {
    std::wstring name;
    ITypeInfo *info;
    IID iid;
  };

  HRESULT Library() {
    // Only success is remembered. After a failure library_ is still null, so the next call tries
    // both places again.
    if (library_) return S_OK;
    HRESULT hr = LoadRegTypeLib(kLibidMscorlib, 2, 0, LOCALE_NEUTRAL, &library_);
    if (SUCCEEDED(hr)) return hr;
    // Not registered: the library beside the runtime that is loaded.
    HMODULE mscoree = GetModuleHandleW(L"mscoree.dll");
    auto directory = mscoree ? EntryPoint<SystemDirectoryFn>(mscoree, "GetCORSystemDirectory")
                             : nullptr;
    wchar_t path[MAX_PATH];
    DWORD length = 0;
    // Holding back 16 characters leaves room for the file name, 12 characters and a null. Should
    // the directory be unavailable, the caller gets the error of the registered lookup.
    if (!directory || FAILED(directory(path, MAX_PATH - 16, &length))) return hr;
    // The name is appended without a separator, so it relies on the directory ending in a
    // backslash.
    lstrcatW(path, L"mscorlib.tlb");
    // REGKIND_NONE loads the library without writing a registration for it.
    return LoadTypeLibEx(path, REGKIND_NONE, &library_);
  }

  // Hands out a borrowed type description. The first request for a name walks the whole library
  // and adds an entry; later requests are answered from the cache. The name must match in case.
  HRESULT Interface(const wchar_t *name, ITypeInfo **info, IID *iid) {
    for (const Entry &e : interfaces_)
      if (e.name == name) return *info = e.info, *iid = e.iid, S_OK;
    HRESULT hr = Library();
    if (FAILED(hr)) return hr;
    for (UINT i = 0, n = library_->GetTypeInfoCount(); i < n; ++i) {
      BSTR type_name = nullptr;
      if (FAILED(library_->GetDocumentation(INT(i), &type_name, nullptr, nullptr, nullptr))) continue;
      bool match = type_name && !wcscmp(type_name, name);
      // The string is freed before the result is looked at, so that both outcomes release it;
      // SysFreeString accepts null.
      SysFreeString(type_name);
      if (!match) continue;
      ITypeInfo *found = nullptr;
      if (FAILED(hr = library_->GetTypeInfo(i, &found))) return hr;
      TYPEATTR *attr = nullptr;
      // The comma expression releases the description first and then returns hr, since no cache
      // entry has taken over the reference yet.
      if (FAILED(hr = found->GetTypeAttr(&attr))) return found->Release(), hr;
      // The GUID is copied into the entry before the attributes are released, as attr is invalid
      // afterwards. The reference in found passes to the cache with the entry.
      Entry e{name, found, attr->guid};
      found->ReleaseTypeAttr(attr);
      interfaces_.push_back(e);
      return *info = e.info, *iid = e.iid, S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }

  // Returns the first function that agrees in kind, name, number of inputs, presence of a result
  // and the shape of each parameter. The value stored is oVft, a byte offset and not an index,
  // which is the form DispCallFunc expects: with 4-byte pointers, the method in slot 10 has offset
  // 40.
  static HRESULT FindSlot(ITypeInfo *info, const wchar_t *method, INVOKEKIND kind, const std::vector<Arg> &args,
                          bool retval, short *slot) {
    TYPEATTR *attr = nullptr;
    HRESULT hr = info->GetTypeAttr(&attr);
    if (FAILED(hr)) return hr;
    WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
      FUNCDESC *f = nullptr;
      if (FAILED(info->GetFuncDesc(i, &f))) continue;
      // A property's getter and setter share one name, so the kind has to tell them apart.
      bool fits = f->invkind == kind;
      if (fits) {
        BSTR name = nullptr;
        fits = SUCCEEDED(info->GetDocumentation(f->memid, &name, nullptr, nullptr, nullptr)) && name &&
               NameFits(name, method);
        SysFreeString(name);
      }
      size_t inputs = size_t(f->cParams);
      // The test of inputs comes first because inputs - 1 would wrap around for a function without
      // parameters. A function with a name, flags and a marked result has cParams 3, which leaves
      // 2 inputs to compare.
      bool has_retval = inputs && (f->lprgelemdescParam[inputs - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
      if (has_retval) --inputs;
      fits = fits && inputs == args.size() && has_retval == retval;
      // The loop runs only while fits holds, and fits already includes equal counts, so args[p]
      // stays in range.
      for (size_t p = 0; fits && p < inputs; ++p) fits = ParameterFits(args[p].kind, f->lprgelemdescParam[p].tdesc);
      // The offset has to be read before ReleaseFuncDesc, which ends the life of f.
      if (fits) *slot = f->oVft;
      info->ReleaseFuncDesc(f);
      if (fits) return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  ITypeLib *library_ = nullptr;
  std::vector<Entry> interfaces_;
};

MscorlibBinding &Mscorlib() {
  // Built on first use and shared by all calls, so an interface looked up once is found in the
  // cache whichever provider method asks next.
  static MscorlibBinding binding;
  return binding;
}

// retval is untyped, so the caller must point it at storage of the type the method really returns:
// an interface pointer, a SAFEARRAY pointer or a VARIANT, for example.
HRESULT Method(IUnknown *o, const wchar_t *face, const wchar_t *name, const std::vector<Arg> &args, void *retval) {
  return Mscorlib().Call(o, face, name, INVOKE_FUNC, args, retval);
}
HRESULT Get(IUnknown *o, const wchar_t *face, const wchar_t *name, void *retval) {
  return Mscorlib().Call(o, face, name, INVOKE_PROPERTYGET, {}, retval);
}

// ---------------------------------------------------------------- the provider

class CPlatformClrProvider : public ClrRuntimeProvider {
 public:
  HRESULT BindRuntime(const wchar_t *version) override {
    // The earlier host is released first, so after a failed bind host_ is null and Start and
    // CreateDomain refuse to run.
    ReleaseInto(host_);
    HMODULE mscoree = LoadLibraryW(L"MSCorEE.dll");
    if (!mscoree) return E_NOTIMPL;
    std::wstring chosen = version && *version ? std::wstring(version) : NewestInstalledVersion(mscoree);
    auto bind = EntryPoint<BindToRuntimeFn>(mscoree, "CorBindToRuntimeEx");
    // This is the answer when the library is there but lacks the entry point.
    HRESULT hr = TYPE_E_CANTLOADLIBRARY;
    if (bind) {
      // The error mode belongs to the process. It is changed only around the bind, to keep
      // critical-error message boxes away, and then put back to what it was.
      UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
      // When no version was given and none was found, null leaves the choice of the runtime to the
      // binding function.
      hr = bind(chosen.empty() ? nullptr : chosen.c_str(), L"wks", kStartupFlags, kClsidCorRuntimeHost,
                kIidCorRuntimeHost, reinterpret_cast<void **>(&host_));
      SetErrorMode(mode);
      // Success without a host becomes a failure, so a successful result guarantees that host_ can
      // be used.
      if (SUCCEEDED(hr) && !host_) hr = E_FAIL;
    }
    FreeLibrary(mscoree);
    return hr;
  }

  HRESULT Start() override { return host_ ? host_->Start() : E_FAIL; }

  HRESULT CreateDomain(const wchar_t *name, const wchar_t *app_base, IUnknown **domain) override {
    *domain = nullptr;
    if (!host_) return E_FAIL;
    IUnknown *setup = nullptr;
    HRESULT hr = host_->CreateDomainSetup(&setup);
    if (SUCCEEDED(hr) && !setup) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    BSTR base = SysAllocString(app_base ? app_base : L"");
    // The setup object arrives as a plain IUnknown, so its property is set through the type
    // library. A property put has no result, hence the null retval. The base must be in place
    // before CreateDomainEx reads the setup.
    hr = base ? Mscorlib().Call(setup, L"IAppDomainSetup", L"ApplicationBase", INVOKE_PROPERTYPUT, {S(base)}, nullptr)
              : E_OUTOFMEMORY;
    SysFreeString(base);
    if (SUCCEEDED(hr)) hr = host_->CreateDomainEx(name, setup, nullptr, domain);
    setup->Release();
    // Callers may rely on a non-null domain whenever the call succeeds.
    if (SUCCEEDED(hr) && !*domain) hr = E_FAIL;
    return hr;
  }

  void Stop() override {
    if (!host_) return;
    // The runtime is stopped while the reference is still held. Clearing host_ afterwards makes a
    // second Stop do nothing.
    host_->Stop();
    ReleaseInto(host_);
  }

  HRESULT LoadAssembly(IUnknown *domain, BSTR name, IUnknown **assembly) override {
    *assembly = nullptr;
    // The single text argument selects the overload of Load that takes a name; the others differ
    // in number or shape of parameters.
    HRESULT hr = Method(domain, L"_AppDomain", L"Load", {S(name)}, assembly);
    return SUCCEEDED(hr) && !*assembly ? E_FAIL : hr;
  }

  HRESULT GetAssemblies(IUnknown *domain, SAFEARRAY **assemblies) override {
    *assemblies = nullptr;
    HRESULT hr = Method(domain, L"_AppDomain", L"GetAssemblies", {}, assemblies);
    return SUCCEEDED(hr) && !*assemblies ? E_FAIL : hr;
  }

  HRESULT GetTypeOf(IUnknown *assembly, BSTR name, IUnknown **type) override {
    *type = nullptr;
    // A null type with S_OK is passed on as it is, unlike in LoadAssembly, so callers must test
    // both the result and the pointer.
    return Method(assembly, L"_Assembly", L"GetType", {S(name)}, type);
  }

  HRESULT CreateInstance(IUnknown *assembly, BSTR name, SAFEARRAY *args, VARIANT *object) override {
    // The seven arguments select the longest overload: name, ignore case, flags, binder,
    // arguments, culture and activation attributes. The flags are 628 = 52 + 64 + 512, that is the
    // constructor lookup, the flattened hierarchy and instance creation.
    return Method(assembly, L"_Assembly", L"CreateInstance",
                  {S(name), B(true), I(kClrConstructorCall), O(nullptr), A(args), O(nullptr), A(nullptr)}, object);
  }

  HRESULT ObjectType(IUnknown *object, IUnknown **type) override {
    *type = nullptr;
    HRESULT hr = Method(object, L"_Object", L"GetType", {}, type);
    return SUCCEEDED(hr) && !*type ? E_NOINTERFACE : hr;
  }

  HRESULT MemberKind(IUnknown *type, BSTR name, long flags, long *member_types) override {
    SAFEARRAY *members = nullptr;
    HRESULT hr = Method(type, L"_Type", L"GetMember", {S(name), I(flags)}, &members);
    if (FAILED(hr)) return hr;
    IUnknown *first = nullptr;
    // An upper bound of -1 stands for an empty array, so only a bound of 0 or more leads to
    // reading element 0.
    LONG index = 0, upper = -1;
    if (members && SafeArrayGetDim(members) == 1 && SUCCEEDED(SafeArrayGetUBound(members, 1, &upper)) && upper >= 0)
      SafeArrayGetElement(members, &index, &first);
    // SafeArrayGetElement gave first a reference of its own, so it outlives the array. Destroying
    // the array releases the references held by its elements.
    if (members) SafeArrayDestroy(members);
    if (!first) return DISP_E_UNKNOWNNAME;
    hr = Get(first, L"_MemberInfo", L"MemberType", member_types);
    first->Release();
    return hr;
  }

  HRESULT FindMethod(IUnknown *type, BSTR name, long flags, SAFEARRAY *arg_types, IUnknown **method) override {
    *method = nullptr;
    // The null object is the binder and the null array the parameter modifiers. A lookup without a
    // match comes back as success with *method still null.
    return Method(type, L"_Type", L"GetMethod", {S(name), I(flags), O(nullptr), A(arg_types), A(nullptr)}, method);
  }

  HRESULT FindPropertySetter(IUnknown *type, BSTR name, long flags, IUnknown *value_type, SAFEARRAY *index_types,
                             IUnknown **method) override {
    *method = nullptr;
    IUnknown *property = nullptr;
    HRESULT hr = Method(type, L"_Type", L"GetProperty",
                        {S(name), I(flags), O(nullptr), O(value_type), A(index_types), A(nullptr)}, &property);
    // A property that does not exist yields S_OK with no method, which callers must treat as "no
    // setter" and not as an error.
    if (FAILED(hr) || !property) return hr;
    // True asks for a setter that is not public as well.
    hr = Method(property, L"_PropertyInfo", L"GetSetMethod", {B(true)}, method);
    property->Release();
    return hr;
  }

  HRESULT FindConstructor(IUnknown *type, long flags, SAFEARRAY *arg_types, IUnknown **constructor) override {
    *constructor = nullptr;
    return Method(type, L"_Type", L"GetConstructor", {I(flags), O(nullptr), A(arg_types), A(nullptr)}, constructor);
  }

  HRESULT PropertyType(IUnknown *type, BSTR name, long flags, IUnknown **property_type) override {
    *property_type = nullptr;
    IUnknown *property = nullptr;
    HRESULT hr = Method(type, L"_Type", L"GetProperty", {S(name), I(flags)}, &property);
    // Here a missing property is a failure, unlike in FindPropertySetter, because there is no type
    // to hand back.
    if (SUCCEEDED(hr) && !property) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    hr = Get(property, L"_PropertyInfo", L"PropertyType", property_type);
    property->Release();
    return hr;
  }

  HRESULT ReturnType(IUnknown *method, IUnknown **type) override {
    *type = nullptr;
    return Get(method, L"_MethodInfo", L"ReturnType", type);
  }

  // The three properties are read in turn, and the first failure stops the reading. The traits are
  // written even then, with false for what was not read, so the result must be checked before they
  // are trusted.
  HRESULT Traits(IUnknown *type, ClrTypeTraits *traits) override {
    VARIANT_BOOL is_abstract = 0, is_class = 0, is_value = 0;
    HRESULT hr = Get(type, L"_Type", L"IsAbstract", &is_abstract);
    if (SUCCEEDED(hr)) hr = Get(type, L"_Type", L"IsClass", &is_class);
    if (SUCCEEDED(hr)) hr = Get(type, L"_Type", L"IsValueType", &is_value);
    traits->is_abstract = is_abstract != 0;
    traits->is_class = is_class != 0;
    traits->is_value_type = is_value != 0;
    return hr;
  }

  HRESULT HasPublicConstructors(IUnknown *type, bool *has) override {
    *has = false;
    SAFEARRAY *list = nullptr;
    // Without arguments this selects the overload that lists public constructors only.
    HRESULT hr = Method(type, L"_Type", L"GetConstructors", {}, &list);
    if (FAILED(hr)) return hr;
    if (list) {
      VARTYPE vt = VT_EMPTY;
      LONG upper = -1;
      SafeArrayGetVartype(list, &vt);
      *has = (vt == VT_UNKNOWN || vt == VT_DISPATCH) && SafeArrayGetDim(list) == 1 &&
             SUCCEEDED(SafeArrayGetUBound(list, 1, &upper)) && upper >= 0;
      // Destroying the array also releases the constructor objects in it; only the yes or no is
      // kept.
      SafeArrayDestroy(list);
    }
    return S_OK;
  }

  HRESULT InvokeMethod(IUnknown *method, const VARIANT &target, long flags, SAFEARRAY *args,
                       VARIANT *result) override {
    // The target goes by value as a whole VARIANT. After it come the flags, a null binder, the
    // arguments and a null culture.
    return Method(method, L"_MethodInfo", L"Invoke", {V(target), I(flags), O(nullptr), A(args), O(nullptr)},
                  result);
  }

  HRESULT InvokeMember(IUnknown *type, BSTR name, long flags, const VARIANT &target, SAFEARRAY *args,
                       VARIANT *result) override {
    return Method(type, L"_Type", L"InvokeMember", {S(name), I(flags), O(nullptr), V(target), A(args)}, result);
  }

  HRESULT InvokeConstructor(IUnknown *constructor, long flags, SAFEARRAY *args, VARIANT *object) override {
    // No target is passed, and the four inputs select the overload of Invoke that makes a new
    // object, which comes back in the VARIANT.
    return Method(constructor, L"_ConstructorInfo", L"Invoke", {I(flags), O(nullptr), A(args), O(nullptr)}, object);
  }

 private:
  // An owned reference; null means that no runtime is bound, and the hosting methods test for
  // that.
  ICorRuntimeHost *host_ = nullptr;
};

// Borrowed and never released here, so a provider that is set must live until it is replaced.
ClrRuntimeProvider *g_provider = nullptr;

}  // namespace

ClrRuntimeProvider &PlatformClrProvider() {
  static CPlatformClrProvider provider;
  return provider;
}

// The choice is made on each call, so SetClrProvider takes effect at once, but a reference
// obtained earlier still names the former provider.
ClrRuntimeProvider &TheClrProvider() { return g_provider ? *g_provider : PlatformClrProvider(); }

void SetClrProvider(ClrRuntimeProvider *provider) { g_provider = provider; }
