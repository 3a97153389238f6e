// .NET object wrappers, typed values and argument lists; see clr_dispatch.h.
#include "com/clr_dispatch.h"
#include <oleauto.h>
#include <cstring>
#include <new>
#include "com/clr_host.h"
#include "com/clr_provider.h"

// Lets COM callers use .NET objects through IDispatch. WrapClrVariant pairs an object with its
// .NET type in a CClrDispatch; GetIDsOfNames then numbers a member name, and Invoke turns that
// number and the call flags into a binding. Call fills a CClrArgList with argument types and
// values, looks for a matching signature and runs the member through the runtime provider, and
// WrapResult wraps returned objects so that calls can be chained. A CClrTypedValue carries a value
// with an explicit type name. Name lookup and calls are refused outside the owner thread.
const IID ClrDispatchIid = {0xDA064B5F, 0x988A, 0x42C0, {0x97, 0x4E, 0x63, 0xDD, 0xF6, 0xDA, 0x39, 0x3D}};
const IID ClrTypedValueIid = {0xD366B1FD, 0x47A9, 0x4CA0, {0xA8, 0x76, 0x01, 0x7D, 0x53, 0x78, 0xB4, 0xEB}};
const IID ClrTypeIid = {0xBCA8B44D, 0xAAD6, 0x3A86, {0x8A, 0xB7, 0x03, 0x34, 0x9F, 0x4F, 0x2D, 0xA2}};

// IEnumerable of a .NET object, as its COM callable wrapper offers it
// (outside the unnamed namespace, so that calls through it stay calls).
namespace clr_hosting {
struct IClrEnumerable : IDispatch {
  // Must stay the first slot after IDispatch's own, since calls go through the foreign object's
  // vtable by position.
  virtual HRESULT STDMETHODCALLTYPE GetEnumerator(IEnumVARIANT **out) = 0;
};
}  // namespace clr_hosting
using clr_hosting::IClrEnumerable;

namespace {

const IID kIidEnumerable = {0x496B0ABE, 0xCDEE, 0x11D3, {0x88, 0xE8, 0x00, 0x90, 0x27, 0x54, 0xC4, 0x3A}};

// ---------------------------------------------------------------- process-wide names

// The type of an argument without an explicit type, by its VARTYPE.
struct TableEntry {
  VARTYPE vt;
  const wchar_t *name;
};
// By-reference types, VT_EMPTY and VT_NULL have no row, so TableType refuses them unless the array
// bit is set.
const TableEntry kTypeTable[] = {
    {VT_I2, L"System.Int16"},     {VT_I4, L"System.Int32"},    {VT_R4, L"System.Single"},
    {VT_R8, L"System.Double"},    {VT_DATE, L"System.DateTime"}, {VT_BSTR, L"System.String"},
    {VT_DISPATCH, L"System.Object"}, {VT_UNKNOWN, L"System.Object"}, {VT_BOOL, L"System.Boolean"},
    {VT_DECIMAL, L"System.Decimal"}, {VT_I1, L"System.SByte"},  {VT_UI1, L"System.Byte"},
    {VT_UI2, L"System.UInt16"},   {VT_UI4, L"System.UInt32"},  {VT_I8, L"System.Int64"},
    {VT_UI8, L"System.UInt64"},
};
constexpr wchar_t kArrayType[] = L"System.Array";

// Names (and the empty argument list) made once and kept while the module
// is loaded.
class NameCache {
 public:
  ~NameCache() {
    for (auto &e : names_) SysFreeString(e.second);
    if (empty_) SafeArrayDestroy(empty_);
  }
  // The vector is shared by later calls, so callers must not destroy it. Null means that it could
  // not be made.
  SAFEARRAY *EmptyArguments() {
    if (!empty_) empty_ = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    return empty_;
  }
  // Compares addresses, not characters, so text must be a constant that lives as long as the
  // cache; a reused temporary buffer would bring back the wrong name. The cache owns the returned
  // BSTR, and callers must not free it.
  BSTR Get(const wchar_t *text) {
    for (auto &e : names_)
      if (e.first == text) return e.second;
    BSTR name = SysAllocString(text);
    if (name) names_.emplace_back(text, name);
    return name;
  }

 private:
  std::vector<std::pair<const wchar_t *, BSTR>> names_;
  SAFEARRAY *empty_ = nullptr;
};
NameCache g_names;

bool IsObjectVt(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// Returns a borrowed pointer, or null for other values. The queried pointer is used directly as
// the class, so IUnknown has to stay at its start.
CClrTypedValue *AsTypedValue(const VARIANT &v) {
  if (V_VT(&v) != VT_UNKNOWN || !V_UNKNOWN(&v)) return nullptr;
  CClrTypedValue *typed = nullptr;
  if (FAILED(V_UNKNOWN(&v)->QueryInterface(ClrTypedValueIid, reinterpret_cast<void **>(&typed))) || !typed)
    return nullptr;
  typed->Release();  // the VARIANT keeps it alive
  return typed;
}

// A SAFEARRAY of VARIANTs with no elements, for calls without arguments.
SAFEARRAY *EmptyArguments() { return g_names.EmptyArguments(); }

bool OnOwnerThread() { return GetCurrentThreadId() == ClrOwnerThreadId; }

}  // namespace

// ---------------------------------------------------------------- CClrArgList

CClrArgList::~CClrArgList() {
  Drop();
  ReleaseInto(mscorlib_);
  ReleaseInto(domain_);
}

// Ends the filling. The vectors are unlocked, as SafeArrayDestroy fails on a locked array, and the
// null data pointers make SetArg refuse further arguments. The cleared fields also make a second
// call harmless, which Drop relies on.
void CClrArgList::Finish() {
  if (types_data_) SafeArrayUnaccessData(types_);
  if (values_data_) SafeArrayUnaccessData(values_);
  types_data_ = nullptr;
  values_data_ = nullptr;
  // The assembly list serves one filling and is fetched anew for the next, so assemblies loaded in
  // between are found.
  if (assemblies_) {
    if (assemblies_data_) SafeArrayUnaccessData(assemblies_);
    SafeArrayDestroy(assemblies_);
  }
  assemblies_ = nullptr;
  assemblies_data_ = nullptr;
  assembly_count_ = 0;
  ready_ = 1;
}

void CClrArgList::Drop() {
  Finish();
  if (values_) {
    // The values are borrowed: nothing of them is released.
    VARIANT *data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(values_, reinterpret_cast<void **>(&data)))) {
      // SafeArrayDestroy clears the VARIANTs in the vector and would release references that
      // belong to the caller. Zeroed elements read as VT_EMPTY, so nothing is released.
      memset(data, 0, sizeof(VARIANT) * size_t(count_));
      SafeArrayUnaccessData(values_);
    }
    SafeArrayDestroy(values_);
  }
  if (types_) SafeArrayDestroy(types_);
  values_ = types_ = nullptr;
  count_ = 0;
}

// Starts a new list of n arguments and leaves both vectors locked for SetArg until Finish. The
// core library and domain references are taken once and kept from one list to the next.
HRESULT CClrArgList::Reset(int n) {
  Drop();
  ready_ = 0;
  explicit_types_ = 0;
  if (CDotNet *host = GetDotNetInstance()) {
    if (!mscorlib_ && (mscorlib_ = host->Mscorlib())) mscorlib_->AddRef();
    if (!domain_ && (domain_ = host->Domain())) domain_->AddRef();
  }
  types_ = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(n));
  values_ = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(n));
  if (!types_ || !values_ ||
      FAILED(SafeArrayAccessData(types_, reinterpret_cast<void **>(&types_data_))) ||
      FAILED(SafeArrayAccessData(values_, reinterpret_cast<void **>(&values_data_)))) {
    Drop();
    return E_OUTOFMEMORY;
  }
  count_ = n;
  return S_OK;
}

// The pointer is borrowed both before and after Finish: SafeArrayGetElement adds a reference,
// which is given back at once.
IUnknown *CClrArgList::TypeAt(int i) const {
  if (!types_ || i < 0 || i >= count_) return nullptr;
  if (types_data_) return types_data_[i];
  IUnknown *type = nullptr;
  LONG index = i;
  if (FAILED(SafeArrayGetElement(types_, &index, &type))) return nullptr;
  if (type) type->Release();  // the vector keeps it
  return type;
}

// Finds the .NET type for an argument without a type name: VT_I4 gives System.Int32, and an array
// of whatever element type gives System.Array. The caller owns the reference returned in type.
HRESULT CClrArgList::TableType(VARTYPE vt, IUnknown **type) {
  const wchar_t *text = nullptr;
  if (vt & VT_ARRAY) {
    text = kArrayType;
  } else {
    for (const TableEntry &e : kTypeTable)
      if (e.vt == vt) text = e.name;
  }
  if (!text) return DISP_E_TYPEMISMATCH;
  BSTR name = g_names.Get(text);
  if (!name) return E_OUTOFMEMORY;
  if (!mscorlib_) return E_FAIL;
  HRESULT hr = TheClrProvider().GetTypeOf(mscorlib_, name, type);
  return SUCCEEDED(hr) && !*type ? DISP_E_TYPEMISMATCH : hr;
}

// Searches the domain's assemblies in order and stops at the first that knows the name or reports
// a failure. The caller must pass *type as null, because a value there would end the search before
// it began.
HRESULT CClrArgList::TypeForTypedValue(const wchar_t *name, const VARIANT &value, IUnknown **type) {
  ClrRuntimeProvider &provider = TheClrProvider();
  HRESULT hr = S_OK;
  if (!assemblies_) {
    if (!domain_) return kClrTypeNameNotFound;
    if (FAILED(hr = provider.GetAssemblies(domain_, &assemblies_))) return hr;
    // Starts at -1 so that an empty list gives a count of 0; an upper bound of 11 gives 12.
    LONG upper = -1;
    if (assemblies_ && SafeArrayGetDim(assemblies_) == 1 && SUCCEEDED(SafeArrayGetUBound(assemblies_, 1, &upper)) &&
        SUCCEEDED(SafeArrayAccessData(assemblies_, reinterpret_cast<void **>(&assemblies_data_))))
      assembly_count_ = int(upper + 1);
  }
  BSTR text = SysAllocString(name ? name : L"");
  if (!text) return E_OUTOFMEMORY;
  for (int i = 0; i < assembly_count_ && !*type && SUCCEEDED(hr); ++i)
    if (assemblies_data_[i]) hr = provider.GetTypeOf(assemblies_data_[i], text, type);
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  if (!*type) return kClrTypeNameNotFound;
  // A VT_I4 array named System.Int32 needs the type System.Int32[], which is made by calling
  // MakeArrayType on the element type through reflection. The name System.Array, in upper or lower
  // case, already fits and is left alone.
  if ((V_VT(&value) & VT_ARRAY) && lstrcmpiW(name, kArrayType)) {
    // The name is the element type: the argument is its one-dimensional array.
    BSTR type_type = g_names.Get(L"System.Type");
    BSTR make = g_names.Get(L"MakeArrayType");
    IUnknown *system_type = nullptr;
    if (!type_type || !make || !EmptyArguments()) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = mscorlib_ ? provider.GetTypeOf(mscorlib_, type_type, &system_type) : E_FAIL;
    if (SUCCEEDED(hr) && !system_type) hr = E_FAIL;
    VARIANT target, array_type;
    VariantInit(&target);
    VariantInit(&array_type);
    V_VT(&target) = VT_UNKNOWN;
    V_UNKNOWN(&target) = *type;
    if (SUCCEEDED(hr))
      hr = provider.InvokeMember(system_type, make, kClrInvokeMethod, target, EmptyArguments(), &array_type);
    ReleaseInto(system_type);
    ReleaseInto(*type);
    if (SUCCEEDED(hr) && IsObjectVt(V_VT(&array_type)) && V_UNKNOWN(&array_type)) {
      *type = V_UNKNOWN(&array_type);
      (*type)->AddRef();
    } else if (SUCCEEDED(hr)) {
      hr = DISP_E_TYPEMISMATCH;
    }
    // Gives back the call's own reference to the array type; the AddRef above keeps the one in
    // *type.
    VariantClear(&array_type);
  }
  return hr;
}

// Works between Reset and Finish. The type's reference passes to the vector, while the value is a
// bitwise copy without a reference, so the caller's VARIANT must outlive the use of the list.
HRESULT CClrArgList::SetArg(int i, const VARIANT &v) {
  if (i < 0 || i >= count_ || !types_data_ || !values_data_) return E_INVALIDARG;
  IUnknown *type = nullptr;
  VARIANT value = v;
  HRESULT hr;
  if (CClrTypedValue *typed = AsTypedValue(v)) {
    hr = TypeForTypedValue(typed->Name(), typed->Value(), &type);
    if (FAILED(hr)) return hr;
    // Tells Call that the caller chose the types, so a missing signature ends the call there.
    explicit_types_ = 1;
    value = typed->Value();
  } else if (CClrDispatch *wrapper = AsClrDispatch(v)) {
    // The .NET side receives the .NET object itself, with its own type.
    if ((type = wrapper->Type())) type->AddRef();
    value = wrapper->Object();
    hr = type ? S_OK : DISP_E_TYPEMISMATCH;
  } else {
    hr = TableType(V_VT(&v), &type);
  }
  if (FAILED(hr)) return hr;
  ReleaseInto(types_data_[i]);
  types_data_[i] = type;
  values_data_[i] = value;
  return S_OK;
}

// ---------------------------------------------------------------- CClrDispatch

CClrDispatch::CClrDispatch(const VARIANT &object, IUnknown *type, long initial_refs)
    : refs_(initial_refs), object_(object), type_(type) {}

// Object and type were taken over by the constructor without a copy or AddRef, so their references
// end here, along with the names held by the member list.
CClrDispatch::~CClrDispatch() {
  VariantClear(&object_);
  ReleaseInto(type_);
  if (members_)
    for (Member &m : *members_) SysFreeString(m.name);
  delete members_;
  delete names_;
}

HRESULT CClrDispatch::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *out = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualIID(riid, ClrTypeIid)) {
    if (!type_) return E_NOINTERFACE;
    *out = type_;
    type_->AddRef();
    return S_OK;
  }
  if (IsEqualIID(riid, ClrDispatchIid)) return S_OK;  // a tag: the caller reads the object itself
  return E_NOINTERFACE;
}

ULONG CClrDispatch::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG CClrDispatch::Release() {
  LONG n = InterlockedDecrement(&refs_);
  if (!n) delete this;
  return ULONG(n);
}

HRESULT CClrDispatch::GetTypeInfoCount(UINT *count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT CClrDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo **info) {
  if (!OnOwnerThread()) return E_UNEXPECTED;
  if (!info) return E_POINTER;
  *info = nullptr;
  return index ? DISP_E_BADINDEX : E_NOTIMPL;
}

// Gives a name its DISPID, which Invoke uses as an index into members_, so the list and
// last_dispid_ must grow in step. Names are matched by exact case: Count and count get two
// numbers. A name seen before is answered without asking the provider.
HRESULT CClrDispatch::Lookup(const wchar_t *name, DISPID *id) {
  if (names_) {
    auto found = names_->find(name);
    if (found != names_->end()) return *id = found->second, S_OK;
  }
  try {
    if (!names_) names_ = new std::unordered_map<std::wstring, DISPID>;
    if (!members_) members_ = new std::vector<Member>;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (!type_) return DISP_E_UNKNOWNNAME;
  BSTR text = SysAllocString(name);
  if (!text) return E_OUTOFMEMORY;
  long kind = 0;
  HRESULT hr = TheClrProvider().MemberKind(type_, text, kClrMemberLookup, &kind);
  if (FAILED(hr)) return SysFreeString(text), hr;
  try {
    members_->push_back(Member{text, kind});
  } catch (...) {
    SysFreeString(text);
    return E_OUTOFMEMORY;
  }
  DISPID next = last_dispid_ + 1;
  try {
    names_->emplace(name, next);
  } catch (...) {
    // Undoes the append. Otherwise the list would be one entry ahead of last_dispid_, and later
    // numbers would point at the wrong member.
    SysFreeString(members_->back().name);
    members_->pop_back();
    return E_OUTOFMEMORY;
  }
  last_dispid_ = next;
  *id = next;
  return S_OK;
}

HRESULT CClrDispatch::GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (!OnOwnerThread()) return E_UNEXPECTED;
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!ids) return E_POINTER;
  if (!count) return DISP_E_UNKNOWNNAME;
  // With a count of 2 the caller gets the member's number in ids[0], DISPID_UNKNOWN in ids[1] and
  // an error result.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names || !names[0]) return E_POINTER;
  // Named arguments are not taken: only the member's own name is resolved.
  HRESULT hr = Lookup(names[0], &ids[0]);
  if (FAILED(hr)) return hr;
  return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

// Turns an object in result into a wrapper and leaves other values alone. The wrapper takes over
// the object's reference instead of adding one, and result then owns the wrapper's single
// reference. On failure result still holds the object, which Call clears.
HRESULT CClrDispatch::WrapResult(const Member &member, IUnknown *method, VARIANT *result) {
  if (!IsObjectVt(V_VT(result)) || !V_UNKNOWN(result)) return S_OK;
  ClrRuntimeProvider &provider = TheClrProvider();
  IUnknown *type = nullptr;
  HRESULT hr = provider.ObjectType(V_UNKNOWN(result), &type);
  if (FAILED(hr) || !type) {
    // Not a .NET object: the member's declared type serves.
    ReleaseInto(type);
    hr = S_OK;
    if (member.member_types == kClrMemberProperty) {
      hr = provider.PropertyType(type_, member.name, kClrMemberLookup, &type);
      if (hr == E_FAIL) hr = DISP_E_TYPEMISMATCH;
    } else if (method) {
      hr = provider.ReturnType(method, &type);
    }
    if (FAILED(hr)) return ReleaseInto(type), hr;
    if (!type) return S_OK;  // stays as it came
  }
  auto *wrapper = new (std::nothrow) CClrDispatch(*result, type, 1);
  if (!wrapper) return type->Release(), E_OUTOFMEMORY;
  V_VT(result) = VT_DISPATCH;
  V_DISPATCH(result) = wrapper;
  return S_OK;
}

// Builds the arguments, looks for a signature where the binding has one, then invokes. Property
// reads and field access have no signature step and go straight to the call by name.
HRESULT CClrDispatch::Call(const Member &member, long binding, bool method_call, DISPPARAMS *params,
                           VARIANT *result) {
  ClrRuntimeProvider &provider = TheClrProvider();
  int n = int(params->cArgs);
  HRESULT hr = args_.Reset(n);
  // COM passes arguments last first: of three, argument 0 is rgvarg[2].
  for (int i = 0; i < n && SUCCEEDED(hr); ++i) hr = args_.SetArg(i, params->rgvarg[n - 1 - i]);
  // Comes before the error check, so the vectors are unlocked after a failed argument too.
  args_.Finish();
  if (FAILED(hr)) return hr;

  IUnknown *method = nullptr;
  bool by_signature = binding == kClrInvokeMethod || binding == kClrSetProperty;
  if (by_signature) {
    if (binding == kClrInvokeMethod)
      hr = provider.FindMethod(type_, member.name, kClrMemberLookup, args_.Types(), &method);
    else
      hr = provider.FindPropertySetter(type_, member.name, kClrMemberLookup, args_.TypeAt(0), ClrNoArguments,
                                       &method);
    if ((FAILED(hr) || !method) && args_.ExplicitTypes()) {
      // Typed arguments name one signature: without it there is no call.
      ReleaseInto(method);
      return hr == E_FAIL || hr == DISP_E_MEMBERNOTFOUND || SUCCEEDED(hr) ? kClrSignatureNotFound : hr;
    }
    // Without typed arguments a failed lookup is not final, as the call by name below still
    // follows.
    if (FAILED(hr)) ReleaseInto(method);
  }
  VARIANT answer;
  VariantInit(&answer);
  HRESULT method_hr = E_FAIL;
  // The call by signature goes first. If there is no method or it fails, the member is invoked by
  // name; if that fails too, the error of the first call is the one returned.
  if (method) method_hr = hr = provider.InvokeMethod(method, object_, binding, args_.Values(), &answer);
  if (!method || FAILED(hr)) {
    VariantClear(&answer);
    hr = provider.InvokeMember(type_, member.name, binding, object_, args_.Values(), &answer);
    if (FAILED(hr) && method) hr = method_hr;
  }
  bool is_put = binding == kClrSetProperty || binding == kClrSetField;
  if (SUCCEEDED(hr) && !is_put && (method_call || result)) hr = WrapResult(member, method, &answer);
  ReleaseInto(method);
  if (FAILED(hr) || !result) {
    VariantClear(&answer);
    return hr;
  }
  *result = answer;
  return S_OK;
}

HRESULT CClrDispatch::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *exception, UINT *) {
  if (result) V_VT(result) = VT_EMPTY;
  if (exception) memset(exception, 0, sizeof *exception);
  if (!OnOwnerThread()) return E_UNEXPECTED;
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!params) return E_POINTER;
  constexpr WORD kAll = DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
  // The four call flags are 1, 2, 4 and 8, so 16 or more means an unknown bit.
  if (params->cNamedArgs > params->cArgs || !(flags & kAll) || flags >= 16) return E_INVALIDARG;
  bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put) {
    if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) return E_INVALIDARG;
    if (!params->cNamedArgs || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTOPTIONAL;
    if (params->cNamedArgs > 1) return E_INVALIDARG;
  } else if (params->cNamedArgs) {
    return E_INVALIDARG;
  }

  // This number is negative and would fail the range check below, so it is handled first. It needs
  // no earlier name lookup.
  if (dispid == DISPID_NEWENUM) {
    IClrEnumerable *enumerable = nullptr;
    if (!IsObjectVt(V_VT(&object_)) || !V_UNKNOWN(&object_) ||
        FAILED(V_UNKNOWN(&object_)->QueryInterface(kIidEnumerable, reinterpret_cast<void **>(&enumerable))) ||
        !enumerable)
      return E_NOINTERFACE;
    IEnumVARIANT *items = nullptr;
    HRESULT hr = enumerable->GetEnumerator(&items);
    enumerable->Release();
    if (SUCCEEDED(hr) && !items) hr = E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    IUnknown *unknown = nullptr;
    hr = items->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown));
    items->Release();
    if (FAILED(hr)) return hr;
    if (!result) return unknown->Release(), S_OK;
    V_VT(result) = VT_UNKNOWN;
    V_UNKNOWN(result) = unknown;
    return S_OK;
  }
  if (dispid < 0 || dispid > last_dispid_ || !members_ || size_t(dispid) >= members_->size())
    return DISP_E_MEMBERNOTFOUND;
  // A copy, because a lookup made during the call can grow the vector and move its entries.
  Member member = (*members_)[size_t(dispid)];

  // Callers may set the method and get flags together: flags of 3 invoke a method but read a
  // property or field. The method flag alone on a property or field is a type mismatch.
  long binding = 0;
  bool method_call = false;
  if (put) {
    // At least one argument is certain here, since a put must name one, so Call can rely on
    // argument 0 being the new value.
    if (params->cArgs > 1) return DISP_E_TYPEMISMATCH;  // no indexed puts
    if (member.member_types == kClrMemberProperty) binding = kClrSetProperty;
    else if (member.member_types == kClrMemberField) binding = kClrSetField;
    else return DISP_E_TYPEMISMATCH;
  } else if ((flags & DISPATCH_METHOD) && member.member_types == kClrMemberMethod) {
    binding = kClrInvokeMethod;
    method_call = true;
  } else if ((flags & DISPATCH_METHOD) && !(flags & DISPATCH_PROPERTYGET)) {
    return DISP_E_TYPEMISMATCH;
  } else if (!(flags & DISPATCH_PROPERTYGET)) {
    return E_INVALIDARG;
  } else {
    if (!result) return S_OK;  // nothing asked: the object is not touched
    if (member.member_types == kClrMemberProperty) binding = kClrGetProperty;
    else if (member.member_types == kClrMemberField) binding = kClrGetField;
    else return DISP_E_TYPEMISMATCH;
  }
  if (!type_) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = Call(member, binding, method_call, params, result);
  if (FAILED(hr) && result) VariantClear(result);
  return hr;
}

// ---------------------------------------------------------------- CClrTypedValue

CClrTypedValue::CClrTypedValue(BSTR name, const VARIANT &value) : name_(name), value_(value) {}

CClrTypedValue::~CClrTypedValue() {
  SysFreeString(name_);
  VariantClear(&value_);
}

HRESULT CClrTypedValue::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, ClrTypedValueIid)) return E_NOINTERFACE;
  *out = static_cast<IUnknown *>(this);
  AddRef();
  return S_OK;
}

ULONG CClrTypedValue::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG CClrTypedValue::Release() {
  LONG n = InterlockedDecrement(&refs_);
  if (!n) delete this;
  return ULONG(n);
}

// On success the object takes over name and value and frees them in its destructor. On failure
// they remain the caller's.
HRESULT MakeClrTypedValue(BSTR name, const VARIANT &value, CClrTypedValue **out) {
  *out = new (std::nothrow) CClrTypedValue(name, value);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------- wrapping and unwrapping

CClrDispatch *AsClrDispatch(const VARIANT &value) {
  if (V_VT(&value) != VT_DISPATCH || !V_DISPATCH(&value)) return nullptr;
  return IsClrDispatch(V_DISPATCH(&value)) ? static_cast<CClrDispatch *>(V_DISPATCH(&value)) : nullptr;
}

// The wrapper answers this tag with S_OK but no pointer and no added reference, so there is
// nothing to release. The cast in AsClrDispatch rests on this answer.
bool IsClrDispatch(IDispatch *dispatch) {
  void *tag = nullptr;
  return dispatch && dispatch->QueryInterface(ClrDispatchIid, &tag) == S_OK;
}

// S_OK does not mean that a wrapper was made: a value that is not a .NET object leaves *out null,
// so callers must test both. The wrapper holds its own copy, and value keeps its reference.
HRESULT WrapClrVariant(const VARIANT &value, IDispatch **out) {
  *out = nullptr;
  CDotNet *host = GetDotNetInstance();
  if (!host || !host->Initialised() || V_VT(&value) != VT_UNKNOWN || !V_UNKNOWN(&value)) return S_OK;
  IUnknown *type = nullptr;
  if (FAILED(TheClrProvider().ObjectType(V_UNKNOWN(&value), &type)) || !type) return ReleaseInto(type), S_OK;
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, const_cast<VARIANT *>(&value));
  if (FAILED(hr)) return type->Release(), hr;
  auto *wrapper = new (std::nothrow) CClrDispatch(copy, type, 1);
  if (!wrapper) {
    VariantClear(&copy);
    type->Release();
    return E_OUTOFMEMORY;
  }
  *out = wrapper;
  return S_OK;
}

// On success out holds a reference of its own, which the caller must clear. For a value that is
// not a wrapper, out is left untouched.
bool UnwrapClrVariant(const VARIANT &value, VARIANT *out) {
  CClrDispatch *wrapper = AsClrDispatch(value);
  if (!wrapper) return false;
  VariantInit(out);
  return SUCCEEDED(VariantCopy(out, const_cast<VARIANT *>(&wrapper->Object())));
}
