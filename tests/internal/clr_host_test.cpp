// The .NET host and its object wrappers over a runtime of the test's own
// (behind the runtime provider): loading and its options, the host's life
// across instances, member lookup and calls on wrappers, typed arguments,
// new objects and typed values, and member calls written in a script line.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "com/clr_dispatch.h"
#include "com/clr_host.h"
#include "com/clr_provider.h"
#include "com/com_services.h"
#include "engine/core/heap.h"
#include "engine/core/variables.h"
#include "engine/eval/evaluator.h"
#include "engine/lex/tokenizer.h"
#include "tests/support/test_instance.h"

namespace {

// ---------------------------------------------------------------- the test's runtime

struct FakeUnknown : IUnknown {
  // The creator holds this first reference, so `new` needs no AddRef; it has to be given to an
  // owner or released by hand.
  LONG refs = 1;
  virtual ~FakeUnknown() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
    // Every interface but IUnknown is refused with a null out pointer, so code that probes one of
    // these objects for another interface sees a clean miss.
    if (!IsEqualIID(riid, IID_IUnknown)) return *out = nullptr, E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be deleted on the next line, after which
    // `refs` can no longer be read.
    LONG n = --refs;
    if (!n) delete this;
    return ULONG(n);
  }
};

// Declared ahead because members list their parameter types and types list their members.
struct FakeType;

// A method, property setter or constructor: its name and parameter types.
struct FakeMember : FakeUnknown {
  std::wstring name;
  std::vector<FakeType *> params;  // not owned: types live as long as the runtime
  // Null means no declared return type; ReturnType then answers S_OK with a null type.
  FakeType *returns = nullptr;
};

// The tables here are all the reflection there is: MemberKind reads `kinds`, the Find calls read
// the member lists, PropertyType reads `property_types`. A member has to be entered in each table
// whose lookup should find it.
struct FakeType : FakeUnknown {
  std::wstring name;
  ClrTypeTraits traits;
  std::map<std::wstring, long> kinds;            // member name -> MemberTypes
  // The type owns one reference to each of these, the one from `new` in FakeRuntime::Method;
  // callers of the Find calls get a reference of their own.
  std::vector<FakeMember *> methods, setters, constructors;
  std::map<std::wstring, FakeType *> property_types;
  bool public_constructors = false;
  ~FakeType() override {
    for (auto *list : {&methods, &setters, &constructors})
      for (FakeMember *m : *list) m->Release();
  }
};

// An object of a fake type, with its fields and properties.
struct FakeObject : FakeUnknown {
  FakeType *type;
  // Read with operator[], so a field or property that was never set reads as 0.
  std::map<std::wstring, long> values;
  // The object keeps a counted reference to its type and gives it back in the destructor.
  explicit FakeObject(FakeType *t) : type(t) { type->AddRef(); }
  ~FakeObject() override { type->Release(); }
};

struct FakeAssembly : FakeUnknown {
  std::vector<FakeType *> types;  // not owned
};

struct FakeDomain : FakeUnknown {};

// Turns an array of type pointers into a plain vector that can be compared with
// FakeMember::params. A null array gives an empty list, the same as a call without arguments. The
// pointers are borrowed.
std::vector<FakeType *> TypesOf(SAFEARRAY *list) {
  std::vector<FakeType *> out;
  // Starting at -1 leaves the loop without a pass when the bound of an empty array is -1 or cannot
  // be read.
  LONG upper = -1;
  if (!list) return out;
  SafeArrayGetUBound(list, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    IUnknown *u = nullptr;
    SafeArrayGetElement(list, &i, &u);
    out.push_back(static_cast<FakeType *>(u));
    // SafeArrayGetElement added a reference for this copy. It can be dropped at once, since the
    // runtime's own reference keeps the type alive.
    if (u) u->Release();
  }
  return out;
}

// Reads argument i as a long whatever its VARIANT type: a VT_UI1 of 5 gives 5, a BSTR "9" gives 9.
// SafeArrayGetElement makes a copy, which is cleared here; the array's element stays as it was.
long IntArg(SAFEARRAY *args, LONG i) {
  VARIANT v;
  VariantInit(&v);
  SafeArrayGetElement(args, &i, &v);
  VARIANT n;
  VariantInit(&n);
  VariantChangeType(&n, &v, 0, VT_I4);
  VariantClear(&v);
  return V_I4(&n);
}

// Stands in for the .NET runtime with two assemblies, one of system types and one of the test's
// own. The Find calls answer exact signatures and InvokeMethod runs them, while InvokeMember plays
// the late binder. Each invocation leaves a line in `calls`, by which the tests tell which road a
// call took.
class FakeRuntime : public ClrRuntimeProvider {
 public:
  // The system types must be added first: Type() searches what has been added so far, and the
  // signatures below would otherwise hold null pointers.
  FakeRuntime() {
    for (const wchar_t *n : {L"System.Int32", L"System.Byte", L"System.String", L"System.Object", L"System.Array",
                             L"System.Type", L"System.Int32[]", L"System.Int16"})
      Add(mscorlib_, n);
    // CreateInstance makes a default value for types with this trait; other types it refuses.
    Type(L"System.Int32")->traits.is_value_type = true;
    Type(L"System.Byte")->traits.is_value_type = true;

    // Zyl.Counter: Value (property), Count (field), Add(Int32, Int32),
    // Take(Byte), Sum(Int32[]), Short(Int16), Child() -> Zyl.Counter, Plain
    // (a property of type Object that answers a non-.NET object).
    FakeType *counter = Add(library_, L"Zyl.Counter");
    counter->traits.is_class = true;
    counter->public_constructors = true;
    counter->kinds = {{L"Value", kClrMemberProperty}, {L"Count", kClrMemberField}, {L"Add", kClrMemberMethod},
                      {L"Take", kClrMemberMethod},    {L"Sum", kClrMemberMethod},   {L"Child", kClrMemberMethod},
                      {L"Plain", kClrMemberProperty}, {L"Changed", kClrMemberEvent}, {L"Short", kClrMemberMethod}};
    // A member needs both its kind above and its signature here. Without the signature, a call
    // finds no exact match and can succeed only through InvokeMember.
    Method(counter->methods, L"Add", {Type(L"System.Int32"), Type(L"System.Int32")});
    Method(counter->methods, L"Take", {Type(L"System.Byte")});
    Method(counter->methods, L"Sum", {Type(L"System.Int32[]")});
    Method(counter->methods, L"Short", {Type(L"System.Int16")});
    Method(counter->methods, L"Child", {})->returns = counter;
    // Value has a typed setter while Count has none, so the tests can tell a put through
    // InvokeMethod from one through InvokeMember.
    Method(counter->setters, L"Value", {Type(L"System.Int32")});
    Method(counter->constructors, L".ctor", {Type(L"System.Int32")});
    // The declared type that PropertyType answers for Plain is Zyl.Counter; ResultsAreWrappedAgain
    // expects a wrapper of that type.
    counter->property_types[L"Plain"] = counter;
    // Zyl.Tools: a static class.
    FakeType *tools = Add(library_, L"Zyl.Tools");
    tools->traits.is_class = true;
    // Abstract, and with `public_constructors` left false: that is how a static class looks to the
    // host.
    tools->traits.is_abstract = true;
    tools->kinds = {{L"Twice", kClrMemberMethod}};
  }
  ~FakeRuntime() override {
    // Drops the reference each type was created with; a type that goes away releases its members
    // in turn. The assemblies only borrow their types, so they release none.
    for (FakeType *t : all_) t->Release();
    mscorlib_->Release();
    library_->Release();
  }

  // Exact, case-sensitive lookup over both assemblies; null if there is no such type. The pointer
  // is borrowed, so a caller that hands it out must AddRef it.
  FakeType *Type(const wchar_t *name) {
    for (FakeType *t : all_)
      if (t->name == name) return t;
    return nullptr;
  }

  // Set to a failure code to make the next loads fail at their first step.
  HRESULT bind_result = S_OK;
  int binds = 0, stops = 0, member_lookups = 0;
  std::wstring app_base, bound_version;
  // The "method" and "ctor" entries carry the invoke flags too, as in "method:Add:256" and
  // "ctor:628".
  std::vector<std::wstring> calls;  // "method:Name" / "member:Name:flags" / "ctor" / "create:Name"
  std::wstring signature;           // the last method looked up: "Name(Type,Type)"
  std::wstring arguments;           // the values of the last method invoked: "vt:value,..."
  // The bits are copied without VariantCopy, so once the call is over a BSTR in it is good for
  // comparing addresses, not for reading its text.
  VARIANT first_argument{};         // its first value as it came (not owned)

  HRESULT BindRuntime(const wchar_t *version) override {
    // Counted before the answer is given, so failed attempts show up as well.
    ++binds;
    bound_version = version ? version : L"";
    return bind_result;
  }
  HRESULT Start() override { return S_OK; }
  HRESULT CreateDomain(const wchar_t *, const wchar_t *base, IUnknown **domain) override {
    app_base = base ? base : L"";
    // A new domain starts with no assemblies loaded, whatever an earlier one held.
    loaded_.clear();
    *domain = new FakeDomain;
    return S_OK;
  }
  void Stop() override { ++stops; }
  HRESULT LoadAssembly(IUnknown *, BSTR name, IUnknown **assembly) override {
    // Just two exact names can be loaded; every other name fails, which is what the
    // "No.Such.Assembly" case relies on.
    FakeAssembly *a = !wcscmp(name, L"mscorlib") ? mscorlib_ : !wcscmp(name, L"Zyl.Library") ? library_ : nullptr;
    if (!a) return HRESULT(0x80131040);  // a load failure without a message of its own
    // An assembly asked for twice is listed once, so GetAssemblies gives no duplicates.
    bool known = false;
    for (FakeAssembly *l : loaded_) known = known || l == a;
    if (!known) loaded_.push_back(a);
    // This reference is the caller's; `loaded_` holds the pointer uncounted.
    a->AddRef();
    *assembly = a;
    return S_OK;
  }
  HRESULT GetAssemblies(IUnknown *, SAFEARRAY **out) override {
    *out = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(loaded_.size()));
    // SafeArrayPutElement adds a reference for the array, which is dropped when the array is
    // destroyed, so none is added by hand.
    for (LONG i = 0; i < LONG(loaded_.size()); ++i) SafeArrayPutElement(*out, &i, loaded_[size_t(i)]);
    return S_OK;
  }
  // An unknown name is no failure here: the answer is S_OK with a null type, and the caller has to
  // look at the pointer.
  HRESULT GetTypeOf(IUnknown *assembly, BSTR name, IUnknown **type) override {
    *type = nullptr;
    for (FakeType *t : static_cast<FakeAssembly *>(assembly)->types)
      if (t->name == name) t->AddRef(), *type = t;
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown *, BSTR name, SAFEARRAY *args, VARIANT *object) override {
    calls.push_back(std::wstring(L"create:") + name);
    FakeType *t = Type(name);
    VariantInit(object);
    // Arguments are refused even for a value type. To make a System.Int32 of 5 the host must
    // create the default without arguments and then put the 5 in.
    if (t && t->traits.is_value_type && !args) {
      V_VT(object) = t->name == L"System.Byte" ? VT_UI1 : VT_I4;
      // Writing all four bytes of the union also zeroes the single byte a VT_UI1 uses.
      V_I4(object) = 0;
      return S_OK;
    }
    // A type that exists but cannot be made this way gives E_FAIL; a name that is not known gives
    // E_INVALIDARG.
    return t ? E_FAIL : E_INVALIDARG;
  }
  HRESULT ObjectType(IUnknown *object, IUnknown **type) override {
    *type = nullptr;
    // Objects are recognised by address among those NewObject made. One that is not in the list
    // has no .NET type and gets E_NOINTERFACE.
    for (FakeObject *o : objects_)
      if (o == object) return o->type->AddRef(), *type = o->type, S_OK;
    return E_NOINTERFACE;
  }
  HRESULT MemberKind(IUnknown *type, BSTR name, long flags, long *kind) override {
    // Lets a test show that a name already resolved is not looked up again.
    ++member_lookups;
    // Checked inside the runtime, so a lookup with other flags fails whichever test happens to
    // cause it.
    EXPECT_EQ(flags, 124);
    auto &kinds = static_cast<FakeType *>(type)->kinds;
    auto found = kinds.find(name);
    // std::map compares names exactly, so "value" does not find "Value".
    if (found == kinds.end()) return DISP_E_UNKNOWNNAME;
    *kind = found->second;
    return S_OK;
  }
  // Finds the member whose parameter list equals `types` in number, order and type; nothing is
  // converted, so an Int32 does not fit a Byte. Types are compared by address, which works because
  // each name has one FakeType. A null name matches any member. No match is S_OK with a null
  // pointer.
  static HRESULT Match(const std::vector<FakeMember *> &list, const wchar_t *name, SAFEARRAY *types,
                       IUnknown **out) {
    *out = nullptr;
    std::vector<FakeType *> want = TypesOf(types);
    for (FakeMember *m : list)
      if ((!name || m->name == name) && m->params == want) return m->AddRef(), *out = m, S_OK;
    return S_OK;
  }
  HRESULT FindMethod(IUnknown *type, BSTR name, long, SAFEARRAY *types, IUnknown **method) override {
    // Recorded before the search, so a signature that matches nothing can still be checked, as in
    // the "c.Take(System.Int32:5)" case.
    signature = std::wstring(name) + L"(";
    // A comma goes in unless the text still ends with the opening bracket: two Int32 arguments to
    // Add give "Add(System.Int32,System.Int32)".
    for (FakeType *t : TypesOf(types)) signature += (signature.back() == L'(' ? L"" : L",") + t->name;
    signature += L")";
    return Match(static_cast<FakeType *>(type)->methods, name, types, method);
  }
  HRESULT FindPropertySetter(IUnknown *type, BSTR name, long, IUnknown *value_type, SAFEARRAY *,
                             IUnknown **method) override {
    *method = nullptr;
    // Only a setter with exactly one parameter of the value's own type counts. With none, the
    // pointer stays null and the result is still S_OK.
    for (FakeMember *m : static_cast<FakeType *>(type)->setters)
      if (m->name == name && m->params.size() == 1 && m->params[0] == value_type) m->AddRef(), *method = m;
    return S_OK;
  }
  HRESULT FindConstructor(IUnknown *type, long, SAFEARRAY *types, IUnknown **constructor) override {
    // Constructors are told apart by their parameters alone, hence the null name.
    return Match(static_cast<FakeType *>(type)->constructors, nullptr, types, constructor);
  }
  HRESULT PropertyType(IUnknown *type, BSTR name, long, IUnknown **out) override {
    auto &types = static_cast<FakeType *>(type)->property_types;
    auto found = types.find(name);
    // Just Plain has a declared type entered, so every other property fails here.
    if (found == types.end()) return *out = nullptr, E_FAIL;
    found->second->AddRef();
    *out = found->second;
    return S_OK;
  }
  HRESULT ReturnType(IUnknown *method, IUnknown **type) override {
    *type = static_cast<FakeMember *>(method)->returns;
    if (*type) (*type)->AddRef();
    return S_OK;
  }
  HRESULT Traits(IUnknown *type, ClrTypeTraits *traits) override {
    *traits = static_cast<FakeType *>(type)->traits;
    return S_OK;
  }
  HRESULT HasPublicConstructors(IUnknown *type, bool *has) override {
    *has = static_cast<FakeType *>(type)->public_constructors;
    return S_OK;
  }
  // Runs a method already chosen by its signature. The call and its arguments are recorded first;
  // then the name alone decides what happens, since the parameters were matched when the method
  // was found.
  HRESULT InvokeMethod(IUnknown *method, const VARIANT &target, long flags, SAFEARRAY *args,
                       VARIANT *result) override {
    auto *m = static_cast<FakeMember *>(method);
    calls.push_back(L"method:" + m->name + L":" + std::to_wstring(flags));
    // Stays -1 when `args` is null, so a call without arguments records an empty string.
    LONG upper = -1;
    SafeArrayGetUBound(args, 1, &upper);
    arguments.clear();
    for (LONG i = 0; i <= upper; ++i) {
      VARIANT *values = nullptr;
      SafeArrayAccessData(args, reinterpret_cast<void **>(&values));
      if (!i) first_argument = values[0];
      // The type is written as it arrived, before IntArg converts the value: a VT_UI1 of 5 reads
      // "17:5", a VT_I4 of 5 reads "3:5".
      arguments += (i ? L"," : L"") + std::to_wstring(V_VT(&values[i])) + L":";
      SafeArrayUnaccessData(args);
      arguments += std::to_wstring(IntArg(args, i));
    }
    VariantInit(result);
    // The property setter: it stores under the same key that InvokeMember reads for a get, so a
    // value put by either road can be read back.
    if (m->name == L"Value") {
      static_cast<FakeObject *>(V_UNKNOWN(&target))->values[L"Value"] = IntArg(args, 0);
      return S_OK;
    }
    if (m->name == L"Child") {
      V_VT(result) = VT_UNKNOWN;
      // The new object's one reference passes to the result, and clearing that VARIANT releases
      // it.
      V_UNKNOWN(result) = NewObject(Type(L"Zyl.Counter"));
      return S_OK;
    }
    V_VT(result) = VT_I4;
    // Add answers the sum, so 2 and 3 give 5; methods without a case of their own, such as Take
    // and Sum, answer 1.
    V_I4(result) = m->name == L"Add" ? IntArg(args, 0) + IntArg(args, 1) : 1;
    return S_OK;
  }
  // The late binder: it works by name and flags, without a signature. The order of the cases
  // matters, because the target is a type for MakeArrayType, absent for a static member and an
  // object for the rest.
  HRESULT InvokeMember(IUnknown *type, BSTR name, long flags, const VARIANT &target, SAFEARRAY *args,
                       VARIANT *result) override {
    calls.push_back(std::wstring(L"member:") + name + L":" + std::to_wstring(flags));
    VariantInit(result);
    // Here the target is the element type itself, so this has to return before the target is cast
    // to a FakeObject. "System.Int32" gives "System.Int32[]"; an element type whose array type was
    // not added gives E_FAIL.
    if (!wcscmp(name, L"MakeArrayType")) {
      std::wstring element = static_cast<FakeType *>(V_UNKNOWN(&target))->name;
      FakeType *array = Type((element + L"[]").c_str());
      if (!array) return E_FAIL;
      array->AddRef();
      V_VT(result) = VT_UNKNOWN;
      V_UNKNOWN(result) = array;
      return S_OK;
    }
    auto *object = V_VT(&target) == VT_UNKNOWN ? static_cast<FakeObject *>(V_UNKNOWN(&target)) : nullptr;
    // A static member: it is found through the type and needs no target.
    if (!wcscmp(name, L"Twice") && static_cast<FakeType *>(type)->name == L"Zyl.Tools") {
      V_VT(result) = VT_I4;
      V_I4(result) = 2 * IntArg(args, 0);
      return S_OK;
    }
    // From here on every case reads or writes an object's values.
    if (!object) return DISP_E_MEMBERNOTFOUND;
    if (flags == kClrGetProperty && !wcscmp(name, L"Plain")) {
      V_VT(result) = VT_UNKNOWN;
      // Never entered in `objects_`, so ObjectType refuses it and the host has to fall back on the
      // property's declared type.
      V_UNKNOWN(result) = new FakeUnknown;  // not a .NET object
      return S_OK;
    }
    if (flags == kClrSetField || flags == kClrSetProperty) {
      object->values[name] = IntArg(args, 0);
      return S_OK;
    }
    if (flags == kClrGetField || flags == kClrGetProperty) {
      V_VT(result) = VT_I4;
      V_I4(result) = object->values[name];
      return S_OK;
    }
    if (flags == kClrInvokeMethod && !wcscmp(name, L"Add")) {
      V_VT(result) = VT_I4;
      // The 100 marks the road taken: one argument of 7 gives 107 here, a number the exact Add
      // would not give for it.
      V_I4(result) = 100 + IntArg(args, 0);  // a loose match: what the late binder picked
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT InvokeConstructor(IUnknown *, long flags, SAFEARRAY *args, VARIANT *object) override {
    calls.push_back(L"ctor:" + std::to_wstring(flags));
    // Makes a Zyl.Counter whichever constructor is passed in, as no other type here has one. The
    // argument becomes Value.
    FakeObject *o = NewObject(Type(L"Zyl.Counter"));
    o->values[L"Value"] = IntArg(args, 0);
    V_VT(object) = VT_UNKNOWN;
    V_UNKNOWN(object) = o;
    return S_OK;
  }

  // The caller owns the returned reference. The list adds none, so it does not keep objects alive.
  FakeObject *NewObject(FakeType *type) {
    auto *o = new FakeObject(type);
    objects_.push_back(o);  // the runtime knows its objects (not owned)
    return o;
  }

 private:
  FakeType *Add(FakeAssembly *assembly, const wchar_t *name) {
    auto *t = new FakeType;
    t->name = name;
    // This list owns the type's creation reference; the assembly's list and the returned pointer
    // are borrowed.
    all_.push_back(t);
    assembly->types.push_back(t);
    return t;
  }
  // Enters a member in the given list, whose type then owns it. The pointer comes back so that the
  // return type can be set on it, as for Child.
  static FakeMember *Method(std::vector<FakeMember *> &list, const wchar_t *name, std::vector<FakeType *> params) {
    auto *m = new FakeMember;
    m->name = name;
    m->params = params;
    list.push_back(m);
    return m;
  }

  // Both assemblies are made by these initialisers before the constructor's body runs, which is
  // why Add can use them there.
  FakeAssembly *mscorlib_ = new FakeAssembly;
  FakeAssembly *library_ = new FakeAssembly;
  std::vector<FakeType *> all_;
  std::vector<FakeAssembly *> loaded_;
  std::vector<FakeObject *> objects_;
};

// ---------------------------------------------------------------- fixture

class ClrHostTest : public ::testing::Test {
 protected:
  ClrHostTest() : inst_(WithVariables()) {}
  static TestInstanceOptions WithVariables() {
    TestInstanceOptions o;
    // Room for script variables, which the member-call test needs for "c" and "v".
    o.var_capacity = 16;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(inst_.ready());
    ASSERT_TRUE(second_.ready());
    inst_.QuietLog("clr_host");
    bds()->parse.pending_target = -1;
    // Has to come before the first option or wrapper, so that the host talks to this runtime.
    SetClrProvider(&runtime_);
  }
  void TearDown() override {
    // Both instances must be ended while the provider is still set, because ending the last user
    // stops the runtime through it. A test that has already ended one loses nothing by the repeat.
    ComTerminate(second_.bds());
    ComTerminate(bds());
    EXPECT_EQ(GetDotNetInstance(), nullptr);
    // The provider is a member of this fixture and dies with it, so no pointer to it may stay
    // behind.
    SetClrProvider(nullptr);
  }
  BDS *bds() { return inst_.bds(); }

  // ObjectClrOption(option, text) as the dispatcher calls it; answers err.
  int Option(const wchar_t *option, const char *text, BDS *on = nullptr) {
    BDS *b = on ? on : bds();
    // Cleared first, so that the answer is this call's own error and not one left by an earlier
    // call.
    b->error.err = 0;
    ExprCell cell;
    memset(&cell, 0, sizeof cell);
    cell.v.text = HeapStringCopy(b, text, uint32_t(strlen(text)));
    cell.v.flags = VAL_STRING;
    FnObjectClrOption(b, option, &cell);
    // The cell and its heap string belong to this helper and are released whether or not the
    // option was taken.
    ClearValueCell(b, &cell.v, 0, CELL_RAW);
    return b->error.err;
  }
  void Load() {
    ASSERT_EQ(Option(L"use", "Zyl.Library"), 0);
    ASSERT_TRUE(GetDotNetInstance()->Initialised());
  }
  // A wrapper over a new Zyl.Counter.
  IDispatch *Counter() {
    VARIANT object;
    VariantInit(&object);
    V_VT(&object) = VT_UNKNOWN;
    V_UNKNOWN(&object) = runtime_.NewObject(runtime_.Type(L"Zyl.Counter"));
    IDispatch *wrapper = nullptr;
    EXPECT_EQ(WrapClrVariant(object, &wrapper), S_OK);
    // Drops the creation reference; from here the object lives by what the wrapper holds. The
    // wrapper itself is the caller's to release.
    VariantClear(&object);
    return wrapper;
  }
  static DISPID Id(IDispatch *d, const wchar_t *name) {
    // -7 stands for "not resolved": it is neither an id the wrapper gives out in these tests nor
    // DISPID_UNKNOWN, which is -1.
    DISPID id = -7;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return d->GetIDsOfNames(IID_NULL, names, 1, 0, &id) == S_OK ? id : -7;
  }
  static HRESULT Call(IDispatch *d, const wchar_t *name, WORD flags, std::vector<VARIANT> args, VARIANT *result) {
    DISPID id = Id(d, name), put = DISPID_PROPERTYPUT;
    // IDispatch takes its arguments last first, so {2, 3} is passed as {3, 2}. The copies are
    // shallow and are not cleared; the caller still owns what the VARIANTs point to.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its value DISPID_PROPERTYPUT; other calls pass no named arguments.
    DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &put : nullptr, UINT(args.size()),
                      (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    return d->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }
  static VARIANT I4(long n) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
  }
  // A typed value of (name, value), as ObjectClrType makes it without a runtime.
  static VARIANT Typed(const wchar_t *name, const VARIANT &value) {
    VARIANT copy, out;
    VariantInit(&copy);
    VariantInit(&out);
    // The typed value gets a copy, so the caller's VARIANT stays its own to clear and can be used
    // again, as TypedArguments does with one array.
    VariantCopy(&copy, const_cast<VARIANT *>(&value));
    CClrTypedValue *typed = nullptr;
    EXPECT_EQ(MakeClrTypedValue(SysAllocString(name), copy, &typed), S_OK);
    V_VT(&out) = VT_UNKNOWN;
    // `out` takes over the new object's reference, so VariantClear on it releases the typed value.
    V_UNKNOWN(&out) = typed;
    return out;
  }

  // One expression of script text, read and evaluated as in a line; answers err.
  int Evaluate(const char *text) {
    // The tokenizer is given a writable pointer into the text, so a literal will not do; this copy
    // has to live until the evaluation is over.
    std::string line = text;
    BDS *b = bds();
    b->error.err = 0;
    b->lex.prog = &line[0];
    b->lex.token_kind = TOK_END;
    ExprCell value;
    InitExprCell(b, &value);
    // Reads the first token, from which the expression is then evaluated; if that already fails,
    // nothing is evaluated.
    get_token(b);
    if (!b->error.err) ProcessSubExpression(b, &value, 0, 0, nullptr);
    ReleaseExprCell(b, &value);
    return b->error.err;
  }

  TestInstance inst_;
  TestInstance second_;
  // Declared last and so destroyed first, before the instances. This works because TearDown has
  // already ended their use of it.
  FakeRuntime runtime_;
};

// ---------------------------------------------------------------- loading and options

TEST_F(ClrHostTest, OptionsBeforeAndAfterTheLoad) {
  // The rows run in order: version and appbase must come before the "use" row, which binds the
  // runtime and closes them. Option names are taken in any case, as "VerSion" and "USE" show.
  struct Case {
    const wchar_t *option;
    const char *value;
    int err;
  } before[] = {
      {L"VerSion", "v2.0.50727", 0}, {L"appbase", "C:\\probe", 0}, {L"nope", "x", 1850},
      {L"USE", "No.Such.Assembly", 1846},  // loads the runtime first
  };
  for (const Case &c : before) EXPECT_EQ(Option(c.option, c.value), c.err) << c.option;
  EXPECT_EQ(runtime_.bound_version, L"v2.0.50727");
  EXPECT_EQ(runtime_.app_base, L"C:\\probe");
  EXPECT_EQ(Option(L"use", "Zyl.Library"), 0) << "a further assembly once loaded";
  // The failed assembly left the runtime loaded, so the next "use" did not bind it again.
  EXPECT_EQ(runtime_.binds, 1);
  for (const wchar_t *option : {L"version", L"appbase"}) EXPECT_EQ(Option(option, ""), 1849) << option;
}

// A failed bind must leave the host as if it had never loaded: a retry binds again, options are
// still taken, and a later load succeeds.
TEST_F(ClrHostTest, AFailedLoadIsRetriedAndTheAppBaseIsTheModuleFolder) {
  runtime_.bind_result = E_NOTIMPL;  // what a missing runtime library gives
  EXPECT_EQ(Option(L"use", "Zyl.Library"), 1845);
  EXPECT_EQ(Option(L"use", "Zyl.Library"), 1845);
  EXPECT_EQ(runtime_.binds, 2);
  EXPECT_EQ(runtime_.stops, 2) << "every failed load stops what it bound";
  EXPECT_FALSE(GetDotNetInstance()->Initialised());
  runtime_.bind_result = S_OK;
  EXPECT_EQ(Option(L"version", ""), 0) << "options stay open after a failure";
  Load();
  wchar_t folder[MAX_PATH];
  GetModuleFileNameW(nullptr, folder, MAX_PATH);
  *wcsrchr(folder, L'\\') = 0;
  EXPECT_EQ(runtime_.app_base, folder);
  EXPECT_EQ(runtime_.bound_version, L"");
}

// One host serves all instances and counts them as users. It ends with the last one, and ending an
// instance twice must not take away another's share.
TEST_F(ClrHostTest, TheHostLivesAsLongAsTheLastInstanceThatUsesIt) {
  EXPECT_EQ(Option(L"version", "v4.0.30319"), 0);
  EXPECT_EQ(Option(L"appbase", "C:\\x", second_.bds()), 0);
  // Each instance became a user by setting an option; no runtime is loaded yet.
  EXPECT_EQ(DotNetUsers(), 2);
  ComTerminate(second_.bds());
  ASSERT_NE(GetDotNetInstance(), nullptr) << "the first instance still uses it";
  EXPECT_STREQ(GetDotNetInstance()->Version(), L"v4.0.30319");
  Load();
  ComTerminate(second_.bds());  // a second end of the same instance changes nothing
  EXPECT_EQ(runtime_.stops, 0);
  ComTerminate(bds());
  EXPECT_EQ(GetDotNetInstance(), nullptr);
  EXPECT_EQ(runtime_.stops, 1);
  EXPECT_EQ(ClrOwnerThreadId, DWORD(-1));
}

// ---------------------------------------------------------------- wrappers

TEST_F(ClrHostTest, NamesResolveInOrderWithExactCaseOnTheOwnerThreadOnly) {
  Load();
  IDispatch *d = Counter();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsClrDispatch(d));
  // Ids are given in the order names are first resolved, so Value gets 0 and Add gets 1.
  EXPECT_EQ(Id(d, L"Value"), 0);
  EXPECT_EQ(Id(d, L"Add"), 1);
  int lookups = runtime_.member_lookups;
  EXPECT_EQ(Id(d, L"Value"), 0);
  EXPECT_EQ(runtime_.member_lookups, lookups) << "a known name needs no reflection";
  EXPECT_EQ(Id(d, L"value"), -7);
  LPOLESTR two[] = {const_cast<LPOLESTR>(L"Add"), const_cast<LPOLESTR>(L"x")};
  DISPID ids[2];
  // One unknown name fails the whole call, yet each name gets its own answer: Add keeps its id and
  // "x" gets DISPID_UNKNOWN.
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, two, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  HRESULT elsewhere = S_OK;
  // Add is already known at this point, so the refusal comes from the thread alone. The join makes
  // the result readable here.
  std::thread([&] { elsewhere = d->GetIDsOfNames(IID_NULL, two, 1, 0, ids); }).join();
  EXPECT_EQ(elsewhere, E_UNEXPECTED);
  d->Release();
}

// Each row breaks one rule of Invoke and has its own HRESULT. An event resolves to an id like any
// other member and is refused when it is invoked.
TEST_F(ClrHostTest, InvokeRefusals) {
  Load();
  IDispatch *d = Counter();
  DISPID value = Id(d, L"Value"), add = Id(d, L"Add"), changed = Id(d, L"Changed");
  // Shared by all rows; `count` says how many of them a row passes.
  VARIANT args[2] = {I4(1), I4(2)};
  DISPID put = DISPID_PROPERTYPUT, other = 3;
  struct Case {
    DISPID id;
    WORD flags;
    UINT count;
    DISPID *named;
    UINT named_count;
    HRESULT want;
  } cases[] = {
      {value, DISPATCH_PROPERTYPUT, 2, &put, 1, DISP_E_TYPEMISMATCH},   // an indexed put
      {value, DISPATCH_PROPERTYPUT, 1, nullptr, 0, DISP_E_PARAMNOTOPTIONAL},
      {value, DISPATCH_PROPERTYPUT, 1, &other, 1, DISP_E_PARAMNOTOPTIONAL},
      {value, DISPATCH_PROPERTYPUT | DISPATCH_METHOD, 1, &put, 1, E_INVALIDARG},
      {add, DISPATCH_PROPERTYPUT, 1, &put, 1, DISP_E_TYPEMISMATCH},   // a method is no property
      {value, DISPATCH_METHOD, 0, nullptr, 0, DISP_E_TYPEMISMATCH},
      {changed, DISPATCH_PROPERTYGET, 0, nullptr, 0, DISP_E_TYPEMISMATCH},
      {value, 0, 0, nullptr, 0, E_INVALIDARG},
      {value, 16 | DISPATCH_METHOD, 0, nullptr, 0, E_INVALIDARG},
      {add, DISPATCH_METHOD, 1, &other, 1, E_INVALIDARG},             // named arguments
      {9, DISPATCH_METHOD, 0, nullptr, 0, DISP_E_MEMBERNOTFOUND},
      {-5, DISPATCH_METHOD, 0, nullptr, 0, DISP_E_MEMBERNOTFOUND},
  };
  for (const Case &c : cases) {
    DISPPARAMS params{args, c.named, c.count, c.named_count};
    // Preset to 77 so that the VT_EMPTY check shows the result was emptied, not just left alone by
    // the refusal.
    VARIANT result = I4(77);
    EXPECT_EQ(d->Invoke(c.id, IID_NULL, 0, c.flags, &params, &result, nullptr, nullptr), c.want)
        << c.id << " " << c.flags;
    EXPECT_EQ(V_VT(&result), VT_EMPTY);
  }
  size_t calls = runtime_.calls.size();
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Reading a property with nowhere to put the value succeeds, and the unchanged number of calls
  // shows the runtime was not asked.
  EXPECT_EQ(d->Invoke(value, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(runtime_.calls.size(), calls) << "a read without a result touches nothing";
  d->Release();
}

TEST_F(ClrHostTest, CallsBySignatureAndThroughTheLateBinder) {
  Load();
  IDispatch *d = Counter();
  VARIANT result;
  VariantInit(&result);
  // Both flags are set, as for a call whose form does not say method or property; the member's
  // kind decides, here a method.
  ASSERT_EQ(Call(d, L"Add", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {I4(2), I4(3)}, &result), S_OK);
  EXPECT_EQ(V_I4(&result), 5);
  EXPECT_EQ(runtime_.calls.back(), L"method:Add:256");
  // No Add takes one Int32, so FindMethod answers null and the call goes through InvokeMember: 100
  // + 7 = 107.
  ASSERT_EQ(Call(d, L"Add", DISPATCH_METHOD, {I4(7)}, &result), S_OK) << "no exact match: the late binder";
  EXPECT_EQ(V_I4(&result), 107);
  EXPECT_EQ(runtime_.calls.back(), L"member:Add:256");
  // A put by the setter found for the value's type, a field put by the binder.
  ASSERT_EQ(Call(d, L"Value", DISPATCH_PROPERTYPUT, {I4(41)}, nullptr), S_OK);
  EXPECT_EQ(runtime_.calls.back(), L"method:Value:8192");
  ASSERT_EQ(Call(d, L"Count", DISPATCH_PROPERTYPUT, {I4(9)}, nullptr), S_OK);
  EXPECT_EQ(runtime_.calls.back(), L"member:Count:2048");
  ASSERT_EQ(Call(d, L"Value", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(V_I4(&result), 41);
  // The same pair of flags on a field becomes a read.
  ASSERT_EQ(Call(d, L"Count", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(V_I4(&result), 9);
  EXPECT_EQ(runtime_.calls.back(), L"member:Count:1024");
  d->Release();
}

// A typed argument fixes the type its parameter must have. The signature is built from the given
// name, not from the VARIANT's type, and without an exact match the call fails rather than going
// to the late binder.
TEST_F(ClrHostTest, TypedArguments) {
  Load();
  IDispatch *d = Counter();
  VARIANT result;
  VariantInit(&result);
  // A VT_I4 of 5 under the name System.Byte: untyped it would ask for Take(System.Int32), which
  // does not exist.
  VARIANT byte = Typed(L"System.Byte", I4(5));
  ASSERT_EQ(Call(d, L"Take", DISPATCH_METHOD, {byte}, &result), S_OK);
  EXPECT_EQ(runtime_.calls.back(), L"method:Take:256");
  // With a typed argument there is one signature to call, or none.
  EXPECT_EQ(Call(d, L"Add", DISPATCH_METHOD, {byte}, &result), kClrSignatureNotFound);
  VARIANT unknown = Typed(L"No.Such.Type", I4(5));
  EXPECT_EQ(Call(d, L"Take", DISPATCH_METHOD, {unknown}, &result), kClrTypeNameNotFound);
  // An element type with an array value: the argument is that type's array.
  VARIANT array;
  VariantInit(&array);
  V_VT(&array) = VT_ARRAY | VT_I4;
  V_ARRAY(&array) = SafeArrayCreateVector(VT_I4, 0, 2);
  // The value is an array, so the host asks for the array type of Int32 through MakeArrayType and
  // then finds Sum(System.Int32[]).
  VARIANT ints = Typed(L"System.Int32", array);
  ASSERT_EQ(Call(d, L"Sum", DISPATCH_METHOD, {ints}, &result), S_OK);
  EXPECT_EQ(runtime_.calls.back(), L"method:Sum:256");
  VARIANT as_array = Typed(L"System.Array", array);
  EXPECT_EQ(Call(d, L"Sum", DISPATCH_METHOD, {as_array}, &result), kClrSignatureNotFound)
      << "the array passed as System.Array itself";
  // Each typed value holds its own copy of the array, so the original and both typed values are
  // cleared separately.
  for (VARIANT *v : {&byte, &unknown, &array, &ints, &as_array}) VariantClear(v);
  d->Release();
}

TEST_F(ClrHostTest, ResultsAreWrappedAgain) {
  Load();
  IDispatch *d = Counter();
  VARIANT child;
  VariantInit(&child);
  ASSERT_EQ(Call(d, L"Child", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &child), S_OK);
  // The runtime answered VT_UNKNOWN; the host found the object's type and put a wrapper in its
  // place.
  ASSERT_EQ(V_VT(&child), VT_DISPATCH);
  ASSERT_TRUE(IsClrDispatch(V_DISPATCH(&child)));
  VARIANT sum;
  VariantInit(&sum);
  ASSERT_EQ(Call(V_DISPATCH(&child), L"Add", DISPATCH_METHOD, {I4(1), I4(1)}, &sum), S_OK) << "a chain goes on";
  EXPECT_EQ(V_I4(&sum), 2);
  // A result that is no .NET object takes the property's declared type.
  VARIANT plain;
  VariantInit(&plain);
  ASSERT_EQ(Call(d, L"Plain", DISPATCH_PROPERTYGET, {}, &plain), S_OK);
  ASSERT_EQ(V_VT(&plain), VT_DISPATCH);
  CClrDispatch *wrapper = AsClrDispatch(plain);
  ASSERT_NE(wrapper, nullptr);
  // The object inside is a bare FakeUnknown without a .NET type, so the type can only have come
  // from PropertyType.
  EXPECT_EQ(wrapper->Type(), static_cast<IUnknown *>(runtime_.Type(L"Zyl.Counter")));
  // A wrapper passed as an argument hands over the object inside.
  VARIANT unwrapped;
  ASSERT_TRUE(UnwrapClrVariant(child, &unwrapped));
  EXPECT_EQ(V_VT(&unwrapped), VT_UNKNOWN);
  // The unwrapped VARIANT is cleared apart from `child`, which still holds the wrapper.
  VariantClear(&unwrapped);
  VariantClear(&plain);
  VariantClear(&child);
  d->Release();
}

// ---------------------------------------------------------------- new objects and typed values

TEST_F(ClrHostTest, NewObjects) {
  Load();
  CDotNet *host = GetDotNetInstance();
  struct Case {
    const wchar_t *type;
    int argument;  // -1 none
    int err;
    VARTYPE object;
    const wchar_t *last_call;
  } cases[] = {
      {L"System.Int32", 5, 0, VT_I4, L"create:System.Int32"},  // a primitive: its default, then the value
      {L"Zyl.Counter", 3, 0, VT_UNKNOWN, L"ctor:628"},
      {L"Zyl.Tools", -1, 0, VT_EMPTY, nullptr},                // static: no instance, static members
      {L"No.Such.Type", -1, 1848, VT_EMPTY, nullptr},
      {L"zyl.counter", -1, 1848, VT_EMPTY, nullptr},
  };
  for (const Case &c : cases) {
    bds()->error.err = 0;
    // Emptied for each row, so the last entry checked below belongs to this row's construction.
    runtime_.calls.clear();
    CResultVar arg(bds());
    arg.cell.v.integer = c.argument;
    arg.cell.v.flags = VAL_INT;
    CResultVar *args[] = {&arg};
    CClrDispatch *made = nullptr;
    // A row with -1 passes a count of 0, so the cell built above is not used.
    int ok = host->CreateClassInstance(bds(), c.type, args, c.argument >= 0 ? 1 : 0, &made);
    EXPECT_EQ(ok, c.err ? 0 : 1) << c.type;
    EXPECT_EQ(bds()->error.err, c.err) << c.type;
    // Rows that expect an error have no object to check or release.
    if (!made) continue;
    EXPECT_EQ(V_VT(&made->Object()), c.object) << c.type;
    if (c.object == VT_I4) {
      EXPECT_EQ(V_I4(&made->Object()), 5);
    }
    if (c.last_call) {
      EXPECT_EQ(runtime_.calls.back(), c.last_call);
    }
    // The wrapper of a static class holds no object but knows its type, so Twice can still be
    // called: 2 * 21 = 42.
    if (c.object == VT_EMPTY) {
      VARIANT twice;
      VariantInit(&twice);
      ASSERT_EQ(Call(made, L"Twice", DISPATCH_METHOD, {I4(21)}, &twice), S_OK);
      EXPECT_EQ(V_I4(&twice), 42);
    }
    made->Release();
  }
}

// The same cast gives different results before and after the load: with no runtime there is
// nothing to look the name up in, so name and value are just kept together.
TEST_F(ClrHostTest, TypedValuesAndCasts) {
  // Setting an option creates the host without starting the runtime.
  ASSERT_EQ(Option(L"version", ""), 0);
  CDotNet *host = GetDotNetInstance();
  VARIANT object;
  VariantInit(&object);
  V_VT(&object) = VT_UNKNOWN;
  // `object` owns this one reference through both casts and releases it at the end.
  V_UNKNOWN(&object) = new FakeUnknown;
  VARIANT out;
  // Without a runtime every value becomes a typed value, objects included.
  ASSERT_EQ(host->CreateCastObject(bds(), L"Zyl.Counter", object, &out), 1);
  ASSERT_EQ(V_VT(&out), VT_UNKNOWN);
  CClrTypedValue *typed = nullptr;
  ASSERT_EQ(V_UNKNOWN(&out)->QueryInterface(ClrTypedValueIid, reinterpret_cast<void **>(&typed)), S_OK);
  EXPECT_STREQ(typed->Name(), L"Zyl.Counter");
  // QueryInterface added a reference besides the one `out` holds.
  typed->Release();
  VariantClear(&out);
  EXPECT_EQ(runtime_.binds, 0) << "a cast does not start the runtime";
  Load();
  // With a runtime an object is cast to a wrapper of the named type.
  ASSERT_EQ(host->CreateCastObject(bds(), L"Zyl.Counter", object, &out), 1);
  ASSERT_EQ(V_VT(&out), VT_DISPATCH);
  // The object has no type of its own in the runtime, so the wrapper's type is the one named in
  // the cast.
  EXPECT_EQ(AsClrDispatch(out)->Type(), static_cast<IUnknown *>(runtime_.Type(L"Zyl.Counter")));
  VariantClear(&out);
  VARIANT number = I4(3);
  ASSERT_EQ(host->CreateCastObject(bds(), L"System.Byte", number, &out), 1);
  EXPECT_EQ(V_VT(&out), VT_UNKNOWN) << "a plain value stays a typed value";
  VariantClear(&out);
  VariantClear(&object);
}

// ---------------------------------------------------------------- member calls in a line

TEST_F(ClrHostTest, MemberCallArgumentsWithADotNetType) {
  Load();
  ExprCell made, start;
  InitExprCell(bds(), &made);
  InitExprCell(bds(), &start);
  start.v.integer = 1;
  start.v.flags = VAL_INT;
  FnObjectClrNew(bds(), L"Zyl.Counter", &start, 1, &made);
  ASSERT_EQ(bds()->error.err, 0);
  ASSERT_TRUE(SetVarFromCell(bds(), "c", made.v));
  // The variable has to hold a reference of its own by now, as every line below calls through "c".
  ReleaseExprCell(bds(), &made);
  // A text VARIANT in a variable: the typed value must take a copy of its own.
  ValueCell text{};
  text.flags = VAL_VARIANT;
  V_VT(&text.variant) = VT_BSTR;
  V_BSTR(&text.variant) = SysAllocString(L"9");
  ASSERT_TRUE(SetVarFromCell(bds(), "v", text));
  // The test's text is freed here, so "v" must have been given a copy.
  VariantClear(&text.variant);
  struct Case {
    const char *line;
    int err;
    const wchar_t *signature;  // nullptr: no method looked up
    const wchar_t *arguments;  // nullptr: nothing invoked
  } cases[] = {
      {"c.Short(System.Int16:5)", 0, L"Short(System.Int16)", L"3:5"},
      {"c.Take(System.Byte:v)", 0, L"Take(System.Byte)", L"8:9"},
      {"c.Add(System.Int32:2, 3)", 0, L"Add(System.Int32,System.Int32)", L"3:2,3:3"},
      {"c.Take(VT_UI1:5)", 0, L"Take(System.Byte)", L"17:5"},  // a VARIANT type still works
      {"c.Take(UI1:4)", 0, L"Take(System.Byte)", L"17:4"},
      {"c.Take(System.Int32:5)", 1851, L"Take(System.Int32)", nullptr},
      {"c.Take(No.Such:5)", 1848, nullptr, nullptr},
      {"c.Take(Byte:5)", 1702, nullptr, nullptr},  // a name without dots is a VARIANT type's
  };
  for (const Case &c : cases) {
    // Both records are emptied for each row, so a row that looks up or invokes nothing is seen to
    // leave them empty. In "c.Take(System.Byte:v)" the text travels as a BSTR under a Byte
    // signature, hence "8:9".
    runtime_.signature.clear();
    runtime_.arguments.clear();
    EXPECT_EQ(Evaluate(c.line), c.err) << c.line;
    EXPECT_EQ(runtime_.signature, c.signature ? c.signature : L"") << c.line;
    EXPECT_EQ(runtime_.arguments, c.arguments ? c.arguments : L"") << c.line;
  }
  int v = lookup_var(bds(), "v");
  ASSERT_NE(v, kNoVar);
  const VARIANT &kept = bds()->vars.var_table[v].cell.variant;
  ASSERT_EQ(V_VT(&kept), VT_BSTR);
  EXPECT_STREQ(V_BSTR(&kept), L"9");
  // Run once more because the rows after the first use of "v" have overwritten `first_argument`.
  EXPECT_EQ(Evaluate("c.Take(System.Byte:v)"), 0);
  // Compares addresses, not text: equal ones would mean the call was given the variable's own
  // string.
  EXPECT_NE(V_BSTR(&runtime_.first_argument), V_BSTR(&kept)) << "the variable's text went to the call";
  // Sets both variables to the integer 0, which drops the wrapper in "c" and the text in "v" while
  // the host is still there.
  for (const char *name : {"c", "v"}) ASSERT_TRUE(SetVar(bds(), name, nullptr, 0, SETVAR_INT));
}

}  // namespace
