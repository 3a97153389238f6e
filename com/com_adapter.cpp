// The COM adapter and the Object functions; see com_adapter.h.
#include "com/com_adapter.h"
#include <cstring>
#include <string>
#include "com/clr_host.h"
#include "com/com_errors.h"
#include "com/com_services.h"
#include "com/event_sink.h"
#include "com/member_call.h"
#include "com/object_request.h"
#include "com/type_constants.h"
#include "com/variant_type_names.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/errors/message_ids.h"
#include "engine/core/arrays.h"
#include "engine/errors/set_error.h"

namespace {

CComAdapter g_adapter;

const wchar_t *const kMonikerProviders[] = {L"ADS:", L"GC:", L"IIS:", L"LDAP:", L"NDS:",
                                            L"NWCOMPAT:", L"Sample:", L"WinNT:", L"winmgmts:"};

// A wide copy of an ANSI text in the script code page; empty (false) when
// it cannot be made (1491).
bool WideName(BDS *bds, const char *text, std::wstring *out) {
  out->clear();
  if (!text) return true;
  int n = MultiByteToWideChar(bds->settings.code_page, 0, text, -1, nullptr, 0);
  if (n <= 0) return bds->error.err = kMsgCOMUnableAllocateLockMemory, false;
  out->resize(size_t(n));
  MultiByteToWideChar(bds->settings.code_page, 0, text, -1, &(*out)[0], n);
  out->resize(size_t(n - 1));
  return true;
}

inline bool IsObjectVt(VARTYPE vt) {
  return vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == (VT_BYREF | VT_DISPATCH) || vt == (VT_BYREF | VT_UNKNOWN);
}

// A handle, or a VARIANT that could be wrapped into one.
bool HoldsObject(const ValueCell &c) {
  if (!(c.flags & VAL_VARIANT)) return false;
  if (IsHandleCell(c)) return true;
  return IsObjectVt(V_VT(&c.variant));
}

// Entry shape: the result starts empty; a shallow copy of an object argument
// keeps its home known and never releases what the argument owns.
struct ArgumentCopy {
  CResultVar var;
  ArgumentCopy(BDS *bds, const ExprCell *cell) : var(bds) {
    if (cell) var.CopyFrom(*cell);
  }
  ~ArgumentCopy() { var.cell.v.flags = 0; }
};

}  // namespace

CComAdapter &TheComAdapter() { return g_adapter; }

bool IsMonikerName(const wchar_t *name) {
  if (!name) return false;
  if (wcsstr(name, L"://")) return true;
  for (const wchar_t *p : kMonikerProviders)
    if (!lstrcmpiW(name, p)) return true;
  return false;
}

void DetachResult(CResultVar &result, ExprCell *destination) {
  // What the result shares with a home becomes its own: the caller's cell
  // then owns all it holds.
  if (!result.OwnVariant()) {
    result.Clear();
  }
  result.Detach(destination, true);
  destination->var_index = VAR_INDEX_NONE;
  destination->var_segment = -1;
  destination->source_cell = 0;
}

bool CComAdapter::EnsureOleInit(BDS *bds) {
  if (bds->settings.com_host_flags & (kComOleInitialised | kComHostOwner)) return true;
  HRESULT hr = OleInitialize(nullptr);
  if (hr != S_OK && hr != S_FALSE) {
    bds->error.err = kMsgCOMSystemInitializationFailure;
    return false;
  }
  bds->settings.com_host_flags |= kComOleInitialised;
  bds->lib.ole_thread = GetCurrentThreadId();
  ++init_count_;
  return true;
}

void CComAdapter::Terminate(BDS *bds) {
  if (!(bds->settings.com_host_flags & kComOleInitialised)) return;
  // OLE is per thread: only the thread that initialised it may undo that.
  // It is never undone from the module's unload, where COM may not be called.
  if (bds->lib.ole_thread == GetCurrentThreadId()) {
    OleUninitialize();
    --init_count_;
  }
  bds->settings.com_host_flags &= ~uint32_t(kComOleInitialised);
  bds->lib.ole_thread = 0;
}

void CComAdapter::CreateObject(BDS *bds, const wchar_t *class_name, const wchar_t *server, CResultVar &result) {
  if (!EnsureOleInit(bds)) return;
  if (server && !*server) server = nullptr;
  COleObjectRequest request;
  request.InitByName(bds, COleObjectRequest::kCreate, class_name, server);
  if (bds->error.err) return;
  if (!result.MakeObject(request) && bds->error.err == kMsgOleErrorCodeNotRecognized) bds->error.err = kMsgOleInitiateInitiateFailed;
  result.SetNoHome();
}

void CComAdapter::GetObject(BDS *bds, const wchar_t *name, const wchar_t *class_name, CResultVar &result) {
  if (!EnsureOleInit(bds)) return;
  COleObjectRequest request;
  request.InitByName(bds, COleObjectRequest::kGet, name, class_name);
  if (bds->error.err) return;
  if (!result.MakeObject(request) && bds->error.err == kMsgOleErrorCodeNotRecognized) bds->error.err = kMsgOleInitiateInitiateFailed;
  result.SetNoHome();
}

void CComAdapter::ObjectType(BDS *bds, VARTYPE type, CResultVar &value, CResultVar &result) {
  if (type == VT_DISPATCH || type == VT_UNKNOWN) {
    ValueCell copy;
    memset(&copy, 0, sizeof copy);
    bool zero = false;
    if (CopyValueCell(bds, &value.cell.v, &copy, 0, CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT)) {
      zero = CellToInt(bds, &copy, 1) && copy.integer == 0;
      ClearValueCell(bds, &copy, 0, CELL_RAW);
    }
    bds->error.err = 0;
    if (zero) {
      result.Clear();
      VARIANT empty;
      VariantInit(&empty);
      V_VT(&empty) = type;
      V_UNKNOWN(&empty) = nullptr;
      result.FromVariant(empty);
      return;
    }
  }
  bool ok = value.ToVariant(type);
  if (!ok && (!bds->error.err || bds->error.err == kMsgOleTypeMismatch)) bds->error.err = kMsgObjectTypeInvalidValue;
  if (!ok) return;
  VARTYPE got = V_VT(&value.cell.v.variant);
  bool fits = (type & VT_ARRAY) ? (got & type) != 0 : got == type;
  if (!fits) {
    bds->error.err = kMsgObjectTypeInvalidValue;
    return;
  }
  // The value becomes the result.
  result.Clear();
  result.cell = value.cell;
  result.owns_variant = value.owns_variant;
  value.cell.v.flags = 0;
  value.owns_variant = false;
}

void ComTerminate(BDS *bds) {
  ReleaseDotNet(bds);
  g_adapter.Terminate(bds);
}

// ---------------------------------------------------------------- the script functions

int FnObjectCreate(BDS *bds, const wchar_t *class_name, const wchar_t *server, ExprCell *R) {
  CResultVar result(bds);
  g_adapter.CreateObject(bds, class_name, server, result);
  DetachResult(result, R);
  return 1;
}

int FnObjectGet(BDS *bds, ExprCell *R) {
  CResultVar result(bds);
  CResultVarArray args(bds, 2);
  if (args.Count() < 2) {
    bds->error.err = kMsgUnableAllocateLockMemory;
  } else {
    int count = 2;
    if (ParseComArgList(bds, &count, args)) {
      std::wstring names[2];
      bool given[2] = {false, false};
      for (int i = 0; i < count && !bds->error.err; ++i) {
        ValueCell &c = args[i].cell.v;
        if (!c.flags) continue;
        if (!CellToUnicode(bds, &c) || !(c.flags & VAL_UNICODE)) {
          if (!bds->error.err) bds->error.err = kMsgVariableCouldNotConvertedString;
          break;
        }
        names[i] = c.wide ? reinterpret_cast<const wchar_t *>(bds->heap.heap_base + c.wide) : L"";
        given[i] = true;
      }
      if (!bds->error.err)
        g_adapter.GetObject(bds, given[0] ? names[0].c_str() : nullptr, given[1] ? names[1].c_str() : nullptr,
                            result);
    }
  }
  DetachResult(result, R);
  return 1;
}

int FnObjectOpen(BDS *bds, ExprCell *R, const char *name) {
  CResultVar result(bds);
  std::wstring wide;
  if (WideName(bds, name, &wide)) {
    if (IsMonikerName(wide.c_str())) g_adapter.GetObject(bds, wide.c_str(), nullptr, result);
    else g_adapter.CreateObject(bds, wide.c_str(), nullptr, result);
  }
  DetachResult(result, R);
  return 1;
}

int FnObjectAccess(BDS *bds, ExprCell *R, const char *name, int create) {
  CResultVar result(bds);
  std::wstring wide;
  if (WideName(bds, name, &wide)) {
    bool moniker = IsMonikerName(wide.c_str());
    if (moniker) g_adapter.GetObject(bds, wide.c_str(), nullptr, result);
    else g_adapter.GetObject(bds, nullptr, wide.c_str(), result);
    if (bds->error.err && create) {
      bds->error.err = 0;
      result.Clear();
      g_adapter.CreateObject(bds, moniker ? nullptr : wide.c_str(), nullptr, result);
    }
  }
  DetachResult(result, R);
  return 1;
}

int FnObjectClose(BDS *bds, ExprCell *R, ExprCell *object) {
  InitValueCell(bds, &R->v, CELL_EXPR, 1);
  if (object->var_index == VAR_INDEX_NONE || !HoldsObject(object->v)) {
    bds->error.err = kMsgOleTerminateNotValidOLEObject;
    return 0;
  }
  auto close = [](ValueCell *home) {
    FreeValueVariant(home->flags, &home->variant);
    home->flags = VAL_INT;  // the integer field stays: for a handle, its number
  };
  if (object->var_index == VAR_INDEX_ELEMENT) {
    auto *element = reinterpret_cast<ValueCell *>(uintptr_t(object->source_cell));
    MEMORY_BASIC_INFORMATION info;
    bool readable = element && VirtualQuery(element, &info, sizeof info) == sizeof info &&
                    info.State == MEM_COMMIT && !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) &&
                    reinterpret_cast<uint8_t *>(element) + sizeof(ValueCell) <=
                        static_cast<uint8_t *>(info.BaseAddress) + info.RegionSize;
    if (readable && (element->flags & VAL_VARIANT)) close(element);
    return 1;
  }
  int segment = object->var_segment == -1 ? bds->vars.cur_segment : object->var_segment;
  RunInSegment(bds, segment, [&] {
    if (object->var_index < bds->vars.var_count) {
      ValueCell &home = bds->vars.var_table[object->var_index].cell;
      if (home.flags & VAL_VARIANT) close(&home);
    }
    return 1;
  });
  return 1;
}

int FnObjectType(BDS *bds, ExprCell *R) {
  CResultVar result(bds);
  CResultVar value(bds);
  VARTYPE type = 0;
  if (ParseObjectTypeArgs(bds, &type, value)) g_adapter.ObjectType(bds, type, value, result);
  DetachResult(result, R);
  return 1;
}

int FnObjectConstantsGet(BDS *bds, ExprCell *object, ExprCell *R) {
  InitValueCell(bds, &R->v, CELL_EXPR, 0);
  ArgumentCopy arg(bds, object);
  if (!HoldsObject(arg.var.cell.v)) return bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod, 0;
  // A VARIANT that is no handle yet is read through a handle of its own.
  CResultVar wrapped(bds);
  CComObjectAg *record = arg.var.Handle();
  if (!record) {
    bool added = false;
    IDispatch *dispatch = GetDispatchFromVariant(bds, &arg.var.cell.v.variant, &added);
    if (!dispatch) return KeepFirstError(bds, kMsgOleExecuteNotValidOLEObjectPeriod), 0;
    COleObjectRequest request;
    request.InitByDispatch(dispatch, true);
    if (added) dispatch->Release();
    if (!wrapped.MakeObject(request)) return 0;
    record = wrapped.Handle();
  }
  ITypeInfo *info = record ? record->type_info.Get() : nullptr;
  if (!info) return bds->error.err = kMsgCOMObjectDoesNotProvideConstant, 0;
  CConstantTree *tree = nullptr;
  HRESULT hr = CTypeLibConstants(bds, info).Build(&tree);
  if (FAILED(hr)) {
    if (!bds->error.err) bds->error.err = MapComError(bds, hr, "CResultVar::CreateComObject");
    return 0;
  }
  if (tree->IsEmpty()) {
    delete tree;
    return bds->error.err = kMsgCOMObjectDoesNotProvideConstant, 0;
  }
  CResultVar result(bds);
  if (result.CreateComObject(tree)) DetachResult(result, R);
  return 1;
}

int FnObjectConstToArray(BDS *bds, ExprCell *object, ExprCell *R) {
  InitValueCell(bds, &R->v, CELL_EXPR, 0);
  const ValueCell &c = object->v;
  CComObjectAg *record = IsHandleCell(c) ? HandleRecord(&c.variant) : nullptr;
  if (!record || !record->HasConstants())
    return bds->error.err = kMsgParameterMustObjectReturnedObjectConstantsGet, 0;
  if (ConstantsToArray(bds, *record->constants, R)) return 1;
  // A half-filled array is given up.
  uint16_t err = bds->error.err;
  if (R->v.flags & VAL_ARRAY) FreeMyArray(bds, &R->v.text, 1);
  InitValueCell(bds, &R->v, CELL_EXPR, 0);
  bds->error.err = err;
  return 0;
}

int FnObjectEventAdd(BDS *bds, ExprCell *object, const char *event, const char *udf, ExprCell *R) {
  InitValueCell(bds, &R->v, CELL_EXPR, 0);
  if (object->var_index == VAR_INDEX_NONE) return bds->error.err = kMsgObjectEventAddFirstParameterMustVariableName, 0;
  if (!HoldsObject(object->v)) return bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod, 0;
  if (!event || !*event) return bds->error.err = kMsgCOMEventNotFound, 0;
  if (!udf || !*udf) return bds->error.err = kMsgUserDefinedFunctionSubroutineNotFound, 0;
  // The argument shares its handle with the variable: the sink lives in the
  // variable's handle. A bare VARIANT becomes a handle in its variable first.
  if (!IsHandleCell(object->v)) {
    CResultVar wrapped(bds);
    wrapped.CopyFrom(*object);
    if (!wrapped.WrapDispatch()) return 0;
    ValueCell handle = wrapped.cell.v;
    if (!wrapped.StoreToVariable()) return 0;
    object->v = handle;  // the variable's own handle, which the argument shares
  }
  CComObjectAg *record = IsHandleCell(object->v) ? HandleRecord(&object->v.variant) : nullptr;
  if (!record || !record->Dispatch()) return bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod, 0;
  if (!record->sink) {
    CSinkFactory factory(bds);
    if (FAILED(factory.Create(record, &record->sink))) return bds->error.err = kMsgCOMObjectDoesNotSupportEvents, 0;
  }
  std::wstring name;
  if (!WideName(bds, event, &name)) return 0;
  if (!record->sink->AddEvent(bds, name.c_str(), udf)) return 0;
  R->v.integer = 1;
  return 1;
}

int FnObjectEventRemove(BDS *bds, ExprCell *object, const char *event, ExprCell *R) {
  InitValueCell(bds, &R->v, CELL_EXPR, 0);
  if (!event || !*event) return bds->error.err = kMsgCOMEventNotFound, 0;
  const ValueCell &c = object->v;
  CComObjectAg *record = IsHandleCell(c) ? HandleRecord(&c.variant) : nullptr;
  if (!record || !record->Dispatch()) return bds->error.err = kMsgOleExecuteNotValidOLEObjectPeriod, 0;
  if (!record->sink) return 0;  // nothing was ever bound: no error
  std::wstring name;
  if (!WideName(bds, event, &name)) return 0;
  if (!record->sink->RemoveEvent(bds, name.c_str())) return 0;
  R->v.integer = 1;
  return 1;
}
