// Type information of COM objects: the dispatch type information a handle
// keeps, and the parameter types and flags of its members, found through
// ITypeComp::Bind. Missing information is never a failure: then no types
// are known and the natural conversions apply.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "com/object_handle.h"

class CTypeInfoReader {
 public:
  virtual ~CTypeInfoReader() = default;
  // The TKIND_DISPATCH type information of the holder's object (the dispatch
  // view of a dual interface); E_NOTIMPL when it has none. Sizes the
  // holder's parameter cache by the member count.
  HRESULT GetDispatchTypeInfo(CDispatchHolder *holder, CInterfaceBox<ITypeInfo> *out);
};

// The VARTYPE a type description stands for (VT_BYREF for pointers, VT_ARRAY
// for safe arrays, enumerations as VT_I4, interfaces as VT_DISPATCH or
// VT_UNKNOWN).
VARTYPE VarTypeOfTypeDesc(ITypeInfo *info, const TYPEDESC *desc);
// The parameters of a function into types.
HRESULT ReadFunctionParameters(ITypeInfo *info, const FUNCDESC *func, CParamTypes *types);
// Method or property-get binding of a member name.
HRESULT BindMethodParameters(ITypeInfo *info, const wchar_t *name, CParamTypes *types);
// Property-put binding: the put and putref functions of a property.
HRESULT BindPutParameters(ITypeInfo *info, const wchar_t *name, CParamTypes *types);
// An event of a source interface: its DISPID into *dispid, its parameters
// and its result type; DISP_E_MEMBERNOTFOUND when there is no such event.
HRESULT BindEventParameters(ITypeInfo *source, const wchar_t *name, DISPID *dispid, CParamTypes *types,
                            VARTYPE *result_type);
// The coclass type information of the holder's object: by its class in the
// dispatch type information's library, else IProvideClassInfo, else the
// class IPersist names.
HRESULT FindClassTypeInfo(CDispatchHolder *holder, ITypeInfo *dispatch_info, ITypeInfo **out);
// The class's [default, source] interface; E_NOTIMPL when it has none.
HRESULT GetDefaultSourceInterface(CDispatchHolder *holder, ITypeInfo *dispatch_info, CInterfaceBox<ITypeInfo> *out);
