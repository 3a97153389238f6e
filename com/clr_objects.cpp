// ObjectClrNew and ObjectClrType: new .NET objects and typed values, and the
// host's work behind them; see clr_host.h.
#include <windows.h>
#include <oleauto.h>
#include <cstring>
#include <new>
#include <vector>
#include "com/clr_dispatch.h"
#include "com/clr_host.h"
#include "com/clr_provider.h"
#include "com/com_adapter.h"
#include "com/com_errors.h"
#include "com/object_request.h"
#include "engine/core/value_cell.h"
#include "engine/errors/message_ids.h"

namespace {

// A script argument in a CResultVar of its own (strings, VARIANT and
// handle record copied), with no home. 0 with err set when it cannot be made.
bool CopyArgument(BDS *bds, const ExprCell &cell, CResultVar &var) {
  var.Clear();
  if (!CopyValueCell(bds, &cell.v, &var.cell.v, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT))
    return false;
  var.SetNoHome();
  // The copied VARIANT belongs to this CResultVar, so ownership follows the flags of the copy, not
  // those of the script's cell.
  var.owns_variant = (var.cell.v.flags & VAL_VARIANT) != 0;
  return true;
}

// The wrapper as the script's object handle (an object request from an
// existing IDispatch). 1298 there becomes 1129.
void MakeHandle(BDS *bds, IDispatch *dispatch, CResultVar &result) {
  COleObjectRequest request;
  // Both callers drop their own reference after this call, so the handle depends on holding one
  // itself.
  request.InitByDispatch(dispatch, true);
  if (!result.MakeObject(request) && bds->error.err == kMsgOleErrorCodeNotRecognized)
    bds->error.err = kMsgOleInitiateInitiateFailed;
  result.SetNoHome();
}

// What a type offers for making an instance.
struct Instantiation {
  bool can = false;
  bool value_type = false;
  bool constructors = false;
};

// Tells CreateClassInstance which way to make an object. A static class is abstract, so can is
// false; a struct without constructors has can and value_type true but constructors false, which
// leads to CreateInstance.
HRESULT Examine(IUnknown *type, Instantiation *out) {
  ClrRuntimeProvider &provider = TheClrProvider();
  ClrTypeTraits traits;
  HRESULT hr = provider.Traits(type, &traits);
  if (FAILED(hr)) return hr;
  bool public_constructors = false;
  if (FAILED(hr = provider.HasPublicConstructors(type, &public_constructors))) return hr;
  out->constructors = public_constructors;
  if (!out->constructors) {
    IUnknown *plain = nullptr;
    // With no public constructor reported, a constructor without parameters is looked up through
    // the empty type list, which exists only while the host does. Only its presence counts, so the
    // reference is dropped again.
    if (FAILED(hr = provider.FindConstructor(type, kClrConstructorLookup, ClrNoArguments, &plain))) return hr;
    out->constructors = plain != nullptr;
    ReleaseInto(plain);
  }
  out->value_type = traits.is_value_type;
  // Static classes are abstract; interfaces are neither classes nor values.
  out->can = !traits.is_abstract && ((traits.is_class && out->constructors) || traits.is_value_type);
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------- CreateClassInstance

int CDotNet::CreateClassInstance(BDS *bds, const wchar_t *name, CResultVar **args, int count, CClrDispatch **out) {
  // *out must be null or a counted wrapper on entry, since whatever it holds is released here.
  ReleaseInto(*out);
  ClrRuntimeProvider &provider = TheClrProvider();
  uint16_t specific = 0;  // the system's own number, should the HRESULT have none
  IUnknown *assembly = nullptr, *type = nullptr, *constructor = nullptr;
  CClrArgList list;
  VARIANT object;
  VariantInit(&object);
  BSTR text = SysAllocString(name ? name : L"");
  HRESULT hr = text ? FindType(name, &assembly, &type) : E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && !type) hr = kClrTypeNameNotFound, specific = kMsgCLRTypeNameNotFound;
  if (SUCCEEDED(hr)) hr = list.Reset(count);
  for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
    CResultVar &arg = *args[i];
    // Object handles are asked for as VT_DISPATCH and arrays as VT_VARIANT; 0 asks for no
    // particular type. The conversion happens inside the caller's CResultVar, so callers pass
    // copies.
    VARTYPE wanted = arg.IsObjectHandle() ? VARTYPE(VT_DISPATCH)
                     : arg.cell.v.flags == VAL_ARRAY ? VARTYPE(VT_VARIANT) : VARTYPE(0);
    if (!arg.ToVariant(wanted)) {
      // The conversion's own error stands.
      list.Finish();
      ReleaseInto(type);
      ReleaseInto(assembly);
      SysFreeString(text);
      return 0;
    }
    // By-reference values are refused. SetArg borrows the VARIANT's bytes, so the arguments must
    // stay alive and unchanged until the last provider call below.
    hr = (V_VT(&arg.cell.v.variant) & VT_BYREF) ? E_INVALIDARG : list.SetArg(i, arg.cell.v.variant);
  }
  // Runs after a failed argument too. The vectors have to be unlocked before they are passed on,
  // and they remain readable through Types and Values.
  list.Finish();

  Instantiation how;
  if (SUCCEEDED(hr)) hr = Examine(type, &how);
  if (SUCCEEDED(hr) && how.value_type && count == 1 && !how.constructors) {
    // A primitive: its default value, then the argument in its type.
    specific = kMsgCLRTypeCreationFailed;
    VARIANT plain;
    VariantInit(&plain);
    // The default value is made only to learn its VARTYPE. For System.Int32 with the text "42",
    // plain is VT_I4 holding 0, so the text is converted to VT_I4 and object becomes 42.
    hr = provider.CreateInstance(assembly, text, nullptr, &plain);
    LONG index = 0;
    VARIANT first;
    VariantInit(&first);
    if (SUCCEEDED(hr)) hr = SafeArrayGetElement(list.Values(), &index, &first);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&object, &first, 0, V_VT(&plain));
    if (SUCCEEDED(hr) && V_VT(&plain) == VT_EMPTY) hr = E_FAIL;
    VariantClear(&first);
    VariantClear(&plain);
    // The values vector holds borrowed bytes; its element copy is our own.
  } else if (SUCCEEDED(hr) && how.can) {
    specific = kMsgCLRTypeCreationFailed;
    if (how.constructors) {
      // Looks for the constructor whose parameters match the argument types. Without a match,
      // untyped arguments still get a second chance through CreateInstance, while typed ones end
      // with the signature error.
      HRESULT lookup = provider.FindConstructor(type, kClrConstructorCall, list.Types(), &constructor);
      if ((FAILED(lookup) || !constructor) && list.ExplicitTypes()) {
        hr = kClrSignatureNotFound;  // typed arguments name one signature
      } else {
        HRESULT constructor_hr = constructor ? provider.InvokeConstructor(constructor, kClrConstructorCall,
                                                                          list.Values(), &object)
                                             : E_FAIL;
        hr = constructor_hr;
        // The fallback hands the same values to CreateInstance. If that fails as well, the error
        // of a constructor that was found and called is reported, as it says more than the second
        // one.
        if (FAILED(hr)) {
          VariantClear(&object);
          hr = provider.CreateInstance(assembly, text, list.Values(), &object);
          if (FAILED(hr) && constructor) hr = constructor_hr;
        }
      }
    } else {
      // A value type without constructors comes here when the argument count is not 1; with no
      // arguments this gives its default value.
      hr = provider.CreateInstance(assembly, text, list.Values(), &object);
    }
    // An empty result must not pass as success, because a wrapper over VT_EMPTY stands for the
    // type alone.
    if (SUCCEEDED(hr) && (V_VT(&object) == VT_EMPTY || V_VT(&object) == VT_NULL)) hr = E_FAIL;
  }
  // A type that cannot be instantiated gives a wrapper over no object: its
  // static members are reached with an empty target.
  ReleaseInto(constructor);
  ReleaseInto(assembly);
  SysFreeString(text);
  // The wrapper takes over the bytes of object and the reference on type, so neither is released
  // on success. If it cannot be allocated, both are still ours and are freed below.
  if (SUCCEEDED(hr)) {
    *out = new (std::nothrow) CClrDispatch(object, type, 1);
    if (*out) return 1;
    hr = E_OUTOFMEMORY;
    specific = 0;
  }
  ReleaseInto(type);
  VariantClear(&object);
  ReportClrErrorRecord(bds);
  // A number mapped from the HRESULT wins; specific is used only when the code is not recognized.
  // An out-of-memory failure of the wrapper has set specific to 0, so the mapped number stands.
  uint16_t number = MapComError(bds, hr, "CDotNet::CreateClassInstance");
  bds->error.err = number == kMsgOleErrorCodeNotRecognized && specific ? specific : number;
  return 0;
}

// ---------------------------------------------------------------- CreateCastObject

int CDotNet::CreateCastObject(BDS *bds, const wchar_t *name, const VARIANT &value, VARIANT *out) {
  // The error is cleared so that one raised by the copy can be told apart; on success the earlier
  // number is put back unless a new one was set.
  uint16_t saved = bds->error.err;
  bds->error.err = 0;
  VariantInit(out);
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = S_OK;
  bool from_wrapper = UnwrapClrVariant(value, &copy);
  if (!from_wrapper) {
    CClrTypedValue *typed = nullptr;
    const VARIANT *source = &value;
    if (V_VT(&value) == VT_UNKNOWN && V_UNKNOWN(&value) &&
        SUCCEEDED(V_UNKNOWN(&value)->QueryInterface(ClrTypedValueIid, reinterpret_cast<void **>(&typed))) && typed) {
      // Casting a typed value again takes the value inside it, so typed values do not nest. source
      // now points into typed, which is why its release waits until the copy is made.
      source = &typed->Value();
    }
    int copied = CopyVariantResolved(bds, VAL_VARIANT, source, &copy);
    ReleaseInto(typed);
    if (!copied) return 0;
  }
  VARTYPE vt = V_VT(&copy);
  bool made = false;
  // This function never loads the runtime. Before the load, for plain values such as numbers, or
  // when no assembly knows the name, the result is a typed value instead of a wrapper.
  if (initialised_ && (from_wrapper || vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_RECORD)) {
    IUnknown *assembly = nullptr, *type = nullptr;
    hr = FindType(name, &assembly, &type);
    ReleaseInto(assembly);
    if (SUCCEEDED(hr) && type) {
      auto *wrapper = new (std::nothrow) CClrDispatch(copy, type, 1);
      if (wrapper) {
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = wrapper;
        made = true;
      } else {
        // The failed wrapper took over nothing: the type is released here and copy is cleared in
        // the failure branch below.
        type->Release();
        hr = E_OUTOFMEMORY;
      }
    }
  }
  if (SUCCEEDED(hr) && !made) {
    // The name is resolved only when the value goes to a .NET call.
    BSTR text = SysAllocString(name ? name : L"");
    CClrTypedValue *typed = nullptr;
    // Success hands both text and copy to the typed value; failure leaves them here, so text is
    // freed at once and copy further down.
    hr = text ? MakeClrTypedValue(text, copy, &typed) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
      V_VT(out) = VT_UNKNOWN;
      V_UNKNOWN(out) = typed;
    } else {
      SysFreeString(text);
    }
  }
  if (FAILED(hr)) {
    VariantClear(&copy);
    bds->error.err = MapComError(bds, hr, "CDotNet::CreateCastObject");
    return 0;
  }
  if (!bds->error.err) bds->error.err = saved;
  return 1;
}

// ---------------------------------------------------------------- the script functions

int FnObjectClrNew(BDS *bds, const wchar_t *type_name, ExprCell *first_arg, int arg_count, ExprCell *R) {
  CResultVar result(bds);
  int count = arg_count > 0 ? arg_count : 0;
  std::vector<CResultVar *> args;
  bool made = true;
  try {
    // Reserving first means push_back does not have to allocate, so a new CResultVar cannot be
    // lost between its creation and its place in the list.
    args.reserve(size_t(count));
    for (int i = 0; i < count && made; ++i) {
      args.push_back(new CResultVar(bds));
      made = CopyArgument(bds, first_arg[i], *args.back());
    }
  } catch (...) {
    bds->error.err = kMsgCOMUnableAllocateLockMemory;
    made = false;
  }
  if (made && TheComAdapter().EnsureOleInit(bds)) {
    CDotNet *host = GetDotNet(bds);
    CClrDispatch *wrapper = nullptr;
    if (!host) bds->error.err = kMsgOleInitiateInitiateFailed;
    else if (host->Initialize(bds) && host->CreateClassInstance(bds, type_name, args.data(), count, &wrapper))
      MakeHandle(bds, wrapper, result);
    // Drops the reference the wrapper was created with; the pointer is still null when creation
    // failed.
    ReleaseInto(wrapper);
  }
  // The copies go only now, since the argument list borrowed their values during the call.
  for (CResultVar *arg : args) delete arg;
  DetachResult(result, R);
  // Returns 1 after a failure too; the error is in bds->error.err and R receives whatever result
  // holds.
  return 1;
}

int FnObjectClrType(BDS *bds, const wchar_t *type_name, ExprCell *value, ExprCell *R) {
  CResultVar result(bds);
  CResultVar var(bds);
  // The conversion comes last, on the private copy, and any step that fails skips the cast.
  if (CopyArgument(bds, *value, var) && TheComAdapter().EnsureOleInit(bds) &&
      var.ToVariant(var.IsObjectHandle() ? VARTYPE(VT_DISPATCH) : VARTYPE(0))) {
    CDotNet *host = GetDotNet(bds);
    VARIANT cast;
    VariantInit(&cast);
    if (!host) {
      bds->error.err = kMsgOleInitiateInitiateFailed;
    } else if (host->CreateCastObject(bds, type_name, var.cell.v.variant, &cast)) {
      if (V_VT(&cast) == VT_DISPATCH) {
        MakeHandle(bds, V_DISPATCH(&cast), result);
        VariantClear(&cast);
      } else {
        // A typed value stays a variant value.
        result.Clear();
        // The VARIANT's bytes are moved, not copied, so cast is not cleared in this branch;
        // owns_variant makes result responsible for the typed value's reference.
        result.cell.v.variant = cast;
        result.cell.v.flags = VAL_VARIANT;
        result.owns_variant = true;
      }
    }
  }
  DetachResult(result, R);
  return 1;
}
