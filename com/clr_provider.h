// The .NET runtime provider: the few operations of the runtime's hosting and
// reflection interfaces that the .NET host and its object wrappers use, behind
// one interface of our own. The platform provider binds them to MSCorEE.dll
// and the "mscorlib" interfaces; tests put a provider of their own in its
// place. Runtime objects (domains, assemblies, types, members, objects) travel
// as IUnknown references; every output the caller owns.
#pragma once
#include <windows.h>
#include <oaidl.h>

// BindingFlags of the reflection calls.
enum ClrBindingFlags : long {
  kClrInstance = 4,
  kClrStatic = 8,
  kClrPublic = 16,
  kClrNonPublic = 32,
  kClrFlattenHierarchy = 64,
  kClrInvokeMethod = 256,
  kClrCreateInstance = 512,
  kClrGetField = 1024,
  kClrSetField = 2048,
  kClrGetProperty = 4096,
  kClrSetProperty = 8192,
  kClrMemberLookup = 124,     // instance and static, public and not, inherited statics
  kClrConstructorLookup = 52, // instance, public and not
  kClrConstructorCall = 628,  // the constructor lookup, inherited, create an instance
};

// MemberTypes of a member.
enum ClrMemberTypes : long {
  kClrMemberConstructor = 1,
  kClrMemberEvent = 2,
  kClrMemberField = 4,
  kClrMemberMethod = 8,
  kClrMemberProperty = 16,
};

// What a type says about making instances of it.
struct ClrTypeTraits {
  bool is_abstract = false;
  bool is_class = false;
  bool is_value_type = false;
};

class ClrRuntimeProvider {
 public:
  virtual ~ClrRuntimeProvider() = default;

  // Hosting: bind the runtime of the version (none: the newest installed),
  // start it, make a named domain whose assemblies are probed in app_base,
  // and stop it (releasing the bound runtime; harmless when none is bound).
  virtual HRESULT BindRuntime(const wchar_t *version) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT CreateDomain(const wchar_t *name, const wchar_t *app_base, IUnknown **domain) = 0;
  virtual void Stop() = 0;

  // Domains and assemblies. GetTypeOf answers S_OK with no type when the
  // assembly does not know the name (exact case).
  virtual HRESULT LoadAssembly(IUnknown *domain, BSTR name, IUnknown **assembly) = 0;
  virtual HRESULT GetAssemblies(IUnknown *domain, SAFEARRAY **assemblies) = 0;
  virtual HRESULT GetTypeOf(IUnknown *assembly, BSTR name, IUnknown **type) = 0;
  // The assembly's CreateInstance (name without case, kClrConstructorCall),
  // with the arguments or none.
  virtual HRESULT CreateInstance(IUnknown *assembly, BSTR name, SAFEARRAY *args, VARIANT *object) = 0;

  // The .NET type of an object; E_NOINTERFACE when it is no .NET object.
  virtual HRESULT ObjectType(IUnknown *object, IUnknown **type) = 0;
  // The MemberTypes of the first member of the name; DISP_E_UNKNOWNNAME for none.
  virtual HRESULT MemberKind(IUnknown *type, BSTR name, long flags, long *member_types) = 0;
  // Exact-signature lookups; S_OK with none when nothing matches.
  virtual HRESULT FindMethod(IUnknown *type, BSTR name, long flags, SAFEARRAY *arg_types, IUnknown **method) = 0;
  virtual HRESULT FindPropertySetter(IUnknown *type, BSTR name, long flags, IUnknown *value_type,
                                     SAFEARRAY *index_types, IUnknown **method) = 0;
  virtual HRESULT FindConstructor(IUnknown *type, long flags, SAFEARRAY *arg_types, IUnknown **constructor) = 0;
  virtual HRESULT PropertyType(IUnknown *type, BSTR name, long flags, IUnknown **property_type) = 0;
  virtual HRESULT ReturnType(IUnknown *method, IUnknown **type) = 0;
  virtual HRESULT Traits(IUnknown *type, ClrTypeTraits *traits) = 0;
  // 1 in *has when the type has public constructors (a non-empty list).
  virtual HRESULT HasPublicConstructors(IUnknown *type, bool *has) = 0;

  // Calls.
  virtual HRESULT InvokeMethod(IUnknown *method, const VARIANT &target, long flags, SAFEARRAY *args,
                               VARIANT *result) = 0;
  virtual HRESULT InvokeMember(IUnknown *type, BSTR name, long flags, const VARIANT &target, SAFEARRAY *args,
                               VARIANT *result) = 0;
  virtual HRESULT InvokeConstructor(IUnknown *constructor, long flags, SAFEARRAY *args, VARIANT *object) = 0;
};

// Releases a runtime reference and clears its slot.
template <class T>
void ReleaseInto(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// The provider in use: the platform's, unless a test set another.
ClrRuntimeProvider &TheClrProvider();
// Puts a provider in place (none: the platform's again); the caller keeps it.
void SetClrProvider(ClrRuntimeProvider *provider);
// The platform provider (MSCorEE.dll and the "mscorlib" interfaces).
ClrRuntimeProvider &PlatformClrProvider();
