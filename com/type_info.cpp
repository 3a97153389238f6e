// Type information; see type_info.h.
#include "com/type_info.h"
#include <ocidl.h>

namespace {

// Reads COM type information to learn which types the parameters of methods, properties and events
// have. The Bind functions look a member name up through BindOnce, whose callbacks pass the
// description found to ReadFunctionParameters or OneVariable, and these fill the caller's
// CParamTypes by way of TypeOf. CTypeInfoReader supplies the dispatch description such lookups
// start from, while GetDefaultSourceInterface goes through FindClassTypeInfo to reach an object's
// event interface. Descriptions belong to the ITypeInfo that returned them, so each is released
// through that same object, and before it.
ULONG NameHash(const wchar_t *name) { return LHashValOfNameSys(SYS_WIN32, LOCALE_USER_DEFAULT, name); }

// Resolves a reference to another type and reduces it to a VARTYPE. 0 means that the reference
// could not be followed or that its kind has no counterpart here.
VARTYPE UserDefinedType(ITypeInfo *info, HREFTYPE ref, int depth) {
  ITypeInfo *target = nullptr;
  if (depth > 8 || FAILED(info->GetRefTypeInfo(ref, &target))) return 0;
  TYPEATTR *attr = nullptr;
  VARTYPE vt = 0;
  if (SUCCEEDED(target->GetTypeAttr(&attr))) {
    switch (attr->typekind) {
      case TKIND_ENUM: vt = VT_I4; break;
      case TKIND_RECORD: vt = VT_RECORD; break;
      case TKIND_INTERFACE: vt = (attr->wTypeFlags & TYPEFLAG_FDUAL) ? VT_DISPATCH : VT_UNKNOWN; break;
      case TKIND_DISPATCH: vt = VT_DISPATCH; break;
      case TKIND_COCLASS: vt = (attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE) ? VT_DISPATCH : VT_UNKNOWN; break;
      // A reference number has meaning only within its own ITypeInfo, so the alias is resolved
      // against target, not info.
      case TKIND_ALIAS: vt = VarTypeOfTypeDesc(target, &attr->tdescAlias); break;
      default: break;
    }
    target->ReleaseTypeAttr(attr);
  }
  target->Release();
  return vt;
}

// Walks from the outermost type inwards, collecting flags until a base type ends the walk. A
// pointer to a safe array of BSTR gives VT_BYREF, then VT_ARRAY, then VT_BSTR: 0x4000 | 0x2000 | 8
// = 0x6008. Several pointer levels set the same bit, so their number is lost.
VARTYPE TypeOf(ITypeInfo *info, const TYPEDESC *desc, int depth) {
  VARTYPE vt = 0;
  while (desc && depth < 16) {
    switch (desc->vt) {
      case VT_PTR:
        vt |= VT_BYREF;
        desc = desc->lptdesc;
        break;
      case VT_SAFEARRAY:
        vt |= VT_ARRAY;
        desc = desc->lptdesc;
        break;
      case VT_CARRAY:
        vt = VARTYPE((vt & 0xFF00) | 28);
        desc = desc->lpadesc ? &desc->lpadesc->tdescElem : nullptr;
        break;
      case VT_USERDEFINED:
        return VARTYPE(vt | UserDefinedType(info, desc->hreftype, depth));
      // These add no base type: a pointer to void yields VT_BYREF alone, and a plain HRESULT
      // result yields 0.
      case VT_VOID:
      case VT_HRESULT:
        return vt;
      default:
        return VARTYPE(vt | desc->vt);
    }
    ++depth;
  }
  return vt;
}

// One Bind in the type's ITypeComp, following further ITypeComps. Calls
// on_func or on_var with what was bound; answers whether anything was.
template <class OnFunc, class OnVar>
bool BindOnce(ITypeComp *comp, const wchar_t *name, WORD flags, OnFunc on_func, OnVar on_var, int depth = 0) {
  ITypeInfo *bound_info = nullptr;
  DESCKIND kind = DESCKIND_NONE;
  BINDPTR ptr = {};
  // Bind also succeeds when the name is unknown and then leaves the kind at DESCKIND_NONE, so
  // success alone does not mean that something was found.
  if (FAILED(comp->Bind(const_cast<LPOLESTR>(name), NameHash(name), flags, &bound_info, &kind, &ptr))) return false;
  bool found = false;
  switch (kind) {
    case DESCKIND_FUNCDESC:
      // The description is released right after the callback, so a callback must copy what it
      // needs and keep no pointer into it.
      on_func(bound_info, ptr.lpfuncdesc);
      bound_info->ReleaseFuncDesc(ptr.lpfuncdesc);
      found = true;
      break;
    case DESCKIND_VARDESC:
      on_var(bound_info, ptr.lpvardesc);
      bound_info->ReleaseVarDesc(ptr.lpvardesc);
      found = true;
      break;
    case DESCKIND_TYPECOMP:
      // The name continues in another ITypeComp; the depth limit ends a chain that keeps referring
      // onwards.
      if (depth < 4) found = BindOnce(ptr.lptcomp, name, flags, on_func, on_var, depth + 1);
      ptr.lptcomp->Release();
      break;
    default:
      break;
  }
  if (bound_info) bound_info->Release();
  return found;
}

// A property described as a variable has no parameter list, so it is presented as one required
// parameter of the variable's type.
void OneVariable(ITypeInfo *info, const VARDESC *var, CParamTypes *types) {
  types->SetCount(1, 0);
  types->types[0] = VarTypeOfTypeDesc(info, &var->elemdescVar.tdesc);
}

}  // namespace

VARTYPE VarTypeOfTypeDesc(ITypeInfo *info, const TYPEDESC *desc) { return TypeOf(info, desc, 0); }

HRESULT ReadFunctionParameters(ITypeInfo *info, const FUNCDESC *func, CParamTypes *types) {
  try {
    // cParamsOpt is negative for a variable argument list, which counts as no optional parameters
    // here. SetCount comes first because the loop below writes into the arrays by index.
    types->SetCount(uint32_t(func->cParams), uint32_t(func->cParamsOpt > 0 ? func->cParamsOpt : 0));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  for (SHORT i = 0; i < func->cParams; ++i) {
    const ELEMDESC &e = func->lprgelemdescParam[i];
    types->types[size_t(i)] = VarTypeOfTypeDesc(info, &e.tdesc);
    types->flags[size_t(i)] = uint16_t(e.paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT));
  }
  return S_OK;
}

HRESULT CTypeInfoReader::GetDispatchTypeInfo(CDispatchHolder *holder, CInterfaceBox<ITypeInfo> *out) {
  out->Set(nullptr);
  IDispatch *dispatch = holder ? holder->dispatch : nullptr;
  if (!dispatch) return E_NOTIMPL;
  UINT count = 0;
  HRESULT hr = dispatch->GetTypeInfoCount(&count);
  if (FAILED(hr)) return hr;
  ITypeInfo *info = nullptr;
  // Failing to deliver the description is treated like having none.
  if (!count || FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info) return E_NOTIMPL;
  TYPEATTR *attr = nullptr;
  hr = info->GetTypeAttr(&attr);
  if (FAILED(hr)) return info->Release(), hr;
  if (attr->typekind == TKIND_INTERFACE && (attr->wTypeFlags & TYPEFLAG_FDUAL)) {
    HREFTYPE ref;
    ITypeInfo *view = nullptr;
    // Index -1 asks a dual interface for its dispatch counterpart. If any step fails, info stays
    // as it was and the kind test below answers E_NOTIMPL.
    if (SUCCEEDED(info->GetRefTypeOfImplType(UINT(-1), &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &view))) {
      TYPEATTR *view_attr = nullptr;
      if (SUCCEEDED(view->GetTypeAttr(&view_attr))) {
        if (view_attr->typekind == TKIND_DISPATCH) {
          // The old description is released before info is replaced, as it belongs to the old
          // object. view then becomes null so that the release below does not drop the reference
          // info has just taken over.
          info->ReleaseTypeAttr(attr);
          info->Release();
          info = view;
          attr = view_attr;
          view = nullptr;
        } else {
          view->ReleaseTypeAttr(view_attr);
        }
      }
      if (view) view->Release();
    }
  }
  hr = attr->typekind == TKIND_DISPATCH ? S_OK : E_NOTIMPL;
  if (SUCCEEDED(hr)) {
    out->Set(info);
    // One slot more than there are members: 12 functions and 3 variables give 16. attr is still
    // needed here, so it is released only afterwards.
    if (holder->cache_on) holder->cache.Resize(uint32_t(attr->cFuncs) + attr->cVars + 1);
  }
  info->ReleaseTypeAttr(attr);
  info->Release();
  return hr;
}

// Answers S_OK with types untouched when nothing is found, so callers cannot tell from the result
// whether the types are known. The failure it passes on is that of ReadFunctionParameters.
HRESULT BindMethodParameters(ITypeInfo *info, const wchar_t *name, CParamTypes *types) {
  ITypeComp *comp = nullptr;
  if (!info || FAILED(info->GetTypeComp(&comp))) return S_OK;
  HRESULT hr = S_OK;
  auto on_func = [&](ITypeInfo *in, const FUNCDESC *f) { hr = ReadFunctionParameters(in, f, types); };
  auto on_var = [&](ITypeInfo *in, const VARDESC *v) { OneVariable(in, v, types); };
  bool found = BindOnce(comp, name, INVOKE_FUNC | INVOKE_PROPERTYGET, on_func, on_var);
  comp->Release();
  if (found) return hr;
  // Not bound in the interface itself: the names of its library.
  ITypeLib *lib = nullptr;
  UINT index = 0;
  if (FAILED(info->GetContainingTypeLib(&lib, &index))) return S_OK;
  ITypeInfo *matches[16] = {};
  MEMBERID ids[16] = {};
  USHORT count = 16;
  wchar_t copy[256];
  // FindName may rewrite the buffer with the library's own spelling, so it gets a copy, cut to 255
  // characters and the terminator.
  lstrcpynW(copy, name, 256);
  if (SUCCEEDED(lib->FindName(copy, NameHash(copy), matches, ids, &count))) {
    for (USHORT i = 0; i < count; ++i) {
      // MEMBERID_NIL marks a match on the name of a type itself, which has no parameters to read.
      if (!found && ids[i] != MEMBERID_NIL && SUCCEEDED(matches[i]->GetTypeComp(&comp))) {
        auto match_func = [&](ITypeInfo *in, const FUNCDESC *f) {
          // Other interfaces of the library may use the same name for something else, so only a
          // function with the expected DISPID counts. The caller must have set types->member_id
          // before.
          if (f->memid == types->member_id) hr = ReadFunctionParameters(in, f, types);
        };
        found = BindOnce(comp, name, INVOKE_FUNC | INVOKE_PROPERTYGET, match_func, on_var);
        comp->Release();
      }
      // Each match carries a reference, so the loop runs on to release the rest even after a hit.
      matches[i]->Release();
    }
  }
  lib->Release();
  return hr;
}

// Looks the name up once as put and once as putref. The first function found supplies the whole
// parameter list and first_put_kind; a second adds only its value type and kind. A property with
// putref alone therefore has INVOKE_PROPERTYPUTREF as its first kind.
HRESULT BindPutParameters(ITypeInfo *info, const wchar_t *name, CParamTypes *types) {
  ITypeComp *comp = nullptr;
  if (!info || FAILED(info->GetTypeComp(&comp))) return S_OK;
  HRESULT hr = S_OK;
  int functions = 0;
  bool variable = false;
  for (WORD pass : {WORD(INVOKE_PROPERTYPUT), WORD(INVOKE_PROPERTYPUTREF)}) {
    auto on_func = [&](ITypeInfo *in, const FUNCDESC *f) {
      if (functions == 0 && !variable) {
        hr = ReadFunctionParameters(in, f, types);
        types->first_put_kind = WORD(f->invkind);
      } else if (functions >= 1 && f->cParams > 0) {
        // The new value is the last parameter, after any index parameters: with two indexes and a
        // value it is number 2, counted from 0.
        types->put_value_type = VarTypeOfTypeDesc(in, &f->lprgelemdescParam[f->cParams - 1].tdesc);
        types->second_put_kind = WORD(f->invkind);
      }
      ++functions;
    };
    auto on_var = [&](ITypeInfo *in, const VARDESC *v) {
      if (functions == 0 && !variable) {
        OneVariable(in, v, types);
        variable = true;
      }
    };
    BindOnce(comp, name, pass, on_func, on_var);
    if (FAILED(hr)) break;
  }
  comp->Release();
  return hr;
}

HRESULT BindEventParameters(ITypeInfo *source, const wchar_t *name, DISPID *dispid, CParamTypes *types,
                            VARTYPE *result_type) {
  ITypeComp *comp = nullptr;
  if (!source || FAILED(source->GetTypeComp(&comp))) return DISP_E_MEMBERNOTFOUND;
  // Only a bound function replaces this, so a variable of that name still counts as no event, and
  // *dispid and *result_type stay unwritten.
  HRESULT hr = DISP_E_MEMBERNOTFOUND;
  auto on_func = [&](ITypeInfo *in, const FUNCDESC *f) {
    *dispid = f->memid;
    *result_type = VarTypeOfTypeDesc(in, &f->elemdescFunc.tdesc);
    hr = ReadFunctionParameters(in, f, types);
  };
  auto on_var = [](ITypeInfo *, const VARDESC *) {};
  BindOnce(comp, name, INVOKE_FUNC | INVOKE_PROPERTYGET, on_func, on_var);
  comp->Release();
  return hr;
}

namespace {
HRESULT ClassInLibrary(ITypeInfo *dispatch_info, const GUID &clsid, ITypeInfo **out) {
  if (!dispatch_info) return E_NOTIMPL;
  ITypeLib *lib = nullptr;
  UINT index = 0;
  HRESULT hr = dispatch_info->GetContainingTypeLib(&lib, &index);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(clsid, out);
  lib->Release();
  return hr;
}
}  // namespace

HRESULT FindClassTypeInfo(CDispatchHolder *holder, ITypeInfo *dispatch_info, ITypeInfo **out) {
  *out = nullptr;
  if (!holder || !holder->dispatch) return E_NOTIMPL;
  // A class id already in the holder is tried first, since it needs no call to the object.
  if (holder->clsid != GUID() && SUCCEEDED(ClassInLibrary(dispatch_info, holder->clsid, out))) return S_OK;
  IProvideClassInfo *provider = nullptr;
  HRESULT hr = holder->dispatch->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void **>(&provider));
  if (SUCCEEDED(hr) && provider) {
    hr = provider->GetClassInfo(out);
    provider->Release();
    // Once the object offers IProvideClassInfo its answer is final, even a failure; IPersist is
    // not tried then.
    return hr;
  }
  HRESULT provider_hr = hr;
  IPersist *persist = nullptr;
  if (SUCCEEDED(holder->dispatch->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
    CLSID clsid;
    HRESULT got = persist->GetClassID(&clsid);
    persist->Release();
    if (SUCCEEDED(got) && SUCCEEDED(ClassInLibrary(dispatch_info, clsid, out))) return S_OK;
  }
  // The IPersist route reports no failure of its own; the caller sees the result of the earlier
  // IProvideClassInfo query.
  return provider_hr;
}

HRESULT GetDefaultSourceInterface(CDispatchHolder *holder, ITypeInfo *dispatch_info, CInterfaceBox<ITypeInfo> *out) {
  out->Set(nullptr);
  ITypeInfo *klass = nullptr;
  HRESULT hr = FindClassTypeInfo(holder, dispatch_info, &klass);
  if (FAILED(hr)) return hr;
  TYPEATTR *attr = nullptr;
  hr = klass->GetTypeAttr(&attr);
  if (FAILED(hr)) return klass->Release(), hr;
  // Stands when the loop finds no matching interface.
  hr = E_NOTIMPL;
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    INT flags = 0;
    if (FAILED(klass->GetImplTypeFlags(i, &flags))) continue;
    // Both bits must be set, whatever else is: flags of 1 (default) or 2 (source) alone are passed
    // over, while 3 matches.
    if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
      continue;
    HREFTYPE ref;
    ITypeInfo *source = nullptr;
    hr = klass->GetRefTypeOfImplType(i, &ref);
    if (SUCCEEDED(hr)) hr = klass->GetRefTypeInfo(ref, &source);
    if (SUCCEEDED(hr)) {
      out->Set(source);
      source->Release();
    }
    // The first match decides, even when its description could not be fetched.
    break;
  }
  klass->ReleaseTypeAttr(attr);
  klass->Release();
  return hr;
}
