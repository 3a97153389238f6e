// COM events; see event_sink.h.
#include "com/event_sink.h"
#include <ocidl.h>
#include <cstring>
#include <new>
#include "com/com_errors.h"
#include "com/dialog_events.h"
#include "com/event_info.h"
#include "com/result_var.h"
#include "com/type_info.h"
#include "engine/core/heap.h"
#include "engine/core/running_instances.h"
#include "engine/core/udf_entry.h"
#include "engine/core/value_cell.h"
#include "engine/core/var_segments.h"
#include "engine/core/variables.h"
#include "engine/errors/message_ids.h"
#include "engine/errors/run_codes.h"
#include "engine/errors/set_error.h"
#include "engine/eval/evaluator.h"
#include "engine/exec/line_loop.h"
#include "engine/exec/udf.h"

namespace {

// Carries events fired by a COM object into script functions and takes results back. A sink is
// advised on the object's source interface and holds a chain of handlers keyed by DISPID; an
// incoming call is checked for thread, live run and re-entry, then passed to the matching handler.
// The handler runs the function with a hook that fills the parameters, runs the body and writes
// by-reference values back; a dialog binding goes through the dialog procedure and an event object
// instead. The sink's reference count, its handle count and the running counters decide when
// handlers and sink may be freed.
constexpr int kSubroutine = 1;

// The EXCEPINFO of a handler that failed: from the pending script error.
void DescribeFailure(BDS *bds, EXCEPINFO *info) {
  if (info && FillExcepInfoFromError(bds, info, E_FAIL)) info->scode = E_FAIL;
}

// An id alone does not prove that the bound function is still there, so the entry must also have a
// body and the remembered name, compared without regard to case. Null tells Run that the function
// is gone.
UdfEntry *LiveFunction(BDS *bds, int id, const std::string &name) {
  int index = id - kUdfIdFirst;
  if (index < 0 || index >= int(bds->funcs.udf_count)) return nullptr;
  UdfEntry *udf = UdfRecord(bds, index);
  return udf && udf->body && !lstrcmpiA(udf->name, name.c_str()) ? udf : nullptr;
}

// What a dialog procedure hands back when it hands back nothing.
void SetNoDialogResult(VARIANT *v) {
  VariantClear(v);
  V_VT(v) = VT_ERROR;
  V_ERROR(v) = DISP_E_PARAMNOTFOUND;
}

// Writes the n bytes of value's data through the reference.
void StoreBytes(VARIANTARG *target, const VARIANT &value, size_t n) { memcpy(V_BYREF(target), &V_I8(&value), n); }

}  // namespace

// ---------------------------------------------------------------- CEventHandler

CEventHandler::CEventHandler() { VariantInit(&dialog_result); }

CEventHandler::~CEventHandler() {
  if (event_object) event_object->Release();
  VariantClear(&dialog_result);
}

// The hooks clear err after the body has run, so the err tested here is that of the write-back.
// When the write-back went well, the error the body left, or 0, is put back.
void CEventHandler::EndHook(BDS *bds, uint16_t saved) {
  // A failed run reports the line the event interrupted, not one of the
  // handler's own.
  if (bds->error.err) {
    bds->outcome.final_offset = saved_offset_;
    bds->outcome.final_buffer = saved_buffer_;
  } else {
    bds->error.err = saved;
  }
}

// With 2 declared parameters and 3 positional arguments the answer is 3; with 2 and 1 it is 2, and
// ArgumentFor may then give null for the second. The comparison before the subtraction keeps the
// unsigned count from wrapping.
uint32_t CEventHandler::EventArgumentCount() const {
  uint32_t n = params.Count();
  uint32_t given = incoming_ && incoming_->cArgs > incoming_->cNamedArgs ? incoming_->cArgs - incoming_->cNamedArgs : 0;
  return given > n ? given : n;
}

// Maps a zero-based parameter position to its slot in the reversed array: of 3 positional
// arguments, position 0 is rgvarg[2] and position 2 is rgvarg[0]. Null means there is no argument
// for that position, which callers have to handle.
VARIANTARG *CEventHandler::ArgumentFor(uint32_t k) const {
  const DISPPARAMS *p = incoming_;
  if (!p || !p->rgvarg) return nullptr;
  // A named argument's DISPID is its parameter's position; the positional
  // ones follow the named ones in the array, the last argument first.
  for (UINT j = 0; j < p->cNamedArgs && j < p->cArgs; ++j)
    if (p->rgdispidNamedArgs && p->rgdispidNamedArgs[j] == DISPID(k)) return &p->rgvarg[j];
  // With cArgs 3 and one named argument, rgvarg[0] is the named one and two are positional:
  // position 0 reads rgvarg[2] and position 1 reads rgvarg[1].
  UINT positional = p->cArgs > p->cNamedArgs ? p->cArgs - p->cNamedArgs : 0;
  return k < positional ? &p->rgvarg[p->cArgs - 1 - k] : nullptr;
}

// Works on a copy of its own, converts that to the target's base type and moves the contents into
// the source's storage. After a string, an array or an object has been stored, the copy is not
// cleared, because the target owns the contents from then on.
int CEventHandler::SetOutParameter(BDS *bds, const VARIANT &value, VARIANTARG *target) {
  // A value the source passed by value lies in the source's own storage,
  // which it frees itself: writing there would lose or free what it owns.
  if (!(V_VT(target) & VT_BYREF) || !V_BYREF(target)) return 1;
  VARTYPE base = VARTYPE(V_VT(target) & ~VT_BYREF);
  VARIANT copy;
  VariantInit(&copy);
  // Resolving references into a separate copy means that a failed conversion leaves both value and
  // the source's target as they were.
  HRESULT hr = VariantCopyInd(&copy, const_cast<VARIANT *>(&value));
  // What is stored through a typed reference must be of that type.
  if (SUCCEEDED(hr) && base != VT_VARIANT && V_VT(&copy) != base) hr = VariantChangeType(&copy, &copy, 0, base);
  if (FAILED(hr)) {
    VariantClear(&copy);
    bds->error.err = MapComError(bds, hr, "CEventHandler::SetOutParameter");
    return 0;
  }
  // Tested before the switch because base still carries the element type: VT_ARRAY | VT_BSTR
  // matches none of the cases and would end in the default branch.
  if (base & VT_ARRAY) {
    SAFEARRAY **slot = V_ARRAYREF(target);
    // The slot owned the old array, which would leak if it were just overwritten.
    if (*slot) SafeArrayDestroy(*slot);
    *slot = V_ARRAY(&copy);
    return 1;
  }
  // StoreBytes copies from the start of the VARIANT's value, so the width has to be that of the
  // target's type; a larger one would write past the source's variable.
  switch (base) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: StoreBytes(target, copy, 2); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: StoreBytes(target, copy, 4); break;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_I8:
    case VT_UI8: StoreBytes(target, copy, 8); break;
    case VT_I1:
    case VT_UI1: StoreBytes(target, copy, 1); break;
    case VT_BSTR:
      // The callee frees the old string of an [in, out] parameter before it puts a new one there.
      // SysFreeString accepts null.
      SysFreeString(*V_BSTRREF(target));
      *V_BSTRREF(target) = V_BSTR(&copy);
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // The reference held by the old pointer ends here, and the one the copy holds passes to the
      // target.
      if (*V_UNKNOWNREF(target)) (*V_UNKNOWNREF(target))->Release();
      *V_UNKNOWNREF(target) = V_UNKNOWN(&copy);
      break;
    case VT_VARIANT:
      // What the source's VARIANT held is freed first; the plain assignment then hands over the
      // copy with its ownership.
      VariantClear(V_VARIANTREF(target));
      *V_VARIANTREF(target) = copy;
      break;
    case VT_DECIMAL: {
      DECIMAL d = V_DECIMAL(&copy);
      // In a VARIANT this field of the DECIMAL lies where the type tag is, so the copied value
      // would otherwise carry VT_DECIMAL in it.
      d.wReserved = 0;
      *V_DECIMALREF(target) = d;
      break;
    }
    default:
      VariantClear(&copy);  // a reference of a kind this layer does not write
      break;
  }
  return 1;
}

// Hook that runs in the function's own call frame; data is the handler that Run passed in place of
// an argument frame. It returns 0 with err set when a parameter cannot be filled, and otherwise
// the body's answer, even if the write-back failed and set err.
int CEventHandler::AssignArguments(BDS *bds, ExprCell *result, void *data) {
  auto *h = static_cast<CEventHandler *>(data);
  UdfEntry *udf = UdfRecord(bds, h->function - kUdfIdFirst);
  for (int k = 0; k < udf->param_count; ++k) {
    VARIANTARG *arg = h->ArgumentFor(uint32_t(k));
    ValueCell cell;
    memset(&cell, 0, sizeof cell);
    VARIANT value;
    VariantInit(&value);
    if (arg) {
      // By-reference arguments are resolved to plain values, so changes the script makes reach the
      // source through the write-back below and not at once.
      HRESULT hr = VariantCopyInd(&value, arg);
      if (FAILED(hr)) return bds->error.err = MapComError(bds, hr, "CEventHandler::AssignArguments"), 0;
      cell.flags = VAL_VARIANT;
      cell.variant = value;
    } else {
      // A parameter without an argument gets the integer 0, as the rest of the cell is already
      // zeroed.
      cell.flags = VAL_INT;
    }
    int set = SetVarFromCell(bds, udf->params[k], cell);
    // The cell shares its contents with value, so this one clear serves both, and it has to wait
    // until SetVarFromCell has read the cell.
    VariantClear(&value);
    if (!set) return 0;
  }
  uint32_t line_start = 0, read_pos = 0;
  int answer = RunScriptBuffer(bds, result, udf->body, udf->body_length, &line_start, &read_pos);

  // The parameters the source passed by reference go back to it.
  uint16_t saved = bds->error.err;
  // Cleared so that the write-back also runs after a failed body and so that its own failure can
  // be told apart. EndHook uses the saved code.
  bds->error.err = 0;
  for (int k = 0; k < udf->param_count && !bds->error.err; ++k) {
    VARIANTARG *arg = h->ArgumentFor(uint32_t(k));
    if (!arg || !(V_VT(arg) & VT_BYREF) || !V_BYREF(arg)) continue;
    uint16_t flags = uint32_t(k) < h->params.Count() ? h->params.flags[size_t(k)] : uint16_t(0);
    // Flags of 0 tell nothing about the direction, and the reference is then written; a parameter
    // declared without the out flag is left alone.
    if (flags && !(flags & PARAMFLAG_FOUT)) continue;
    // The lookup gets a lower-case name, made on a copy so that the function's record keeps its
    // own spelling.
    char key[sizeof udf->params[0]];
    lstrcpynA(key, udf->params[k], sizeof key);
    CharLowerA(key);
    int index = lookup_var(bds, key);
    // The body may have dropped the variable; the source's argument then keeps the value it came
    // with.
    if (index == kNoVar) continue;
    // The value is converted in a separate cell with its own strings, so fitting it to the
    // source's type does not change the script's variable.
    CResultVar value(bds);
    ValueCell &c = value.cell.v;
    memset(&c, 0, sizeof c);
    if (!CopyValueCell(bds, &bds->vars.var_table[index].cell, &c, 0,
                       CELL_RAW | COPY_TO_RAW | COPY_DUP_STRINGS | COPY_VARIANT))
      break;
    value.owns_variant = (c.flags & VAL_VARIANT) != 0;
    VARTYPE base = VARTYPE(V_VT(arg) & ~VT_BYREF);
    // A VARIANT reference can take a value of whatever type, so no fixed type is asked for there.
    if (!value.ToVariant(base == VT_VARIANT ? VARTYPE(0) : base)) {
      KeepFirstError(bds, kMsgOleTypeMismatch);
      break;
    }
    SetOutParameter(bds, value.variant(), arg);
  }
  h->EndHook(bds, saved);
  return answer;
}

namespace {

// The procedure's parameter 3: a fresh cell (its heap text freed by the
// caller) with the control the binding names.
bool ControlCell(BDS *bds, const EventControlRef &ref, ValueCell *cell) {
  memset(cell, 0, sizeof *cell);
  cell->flags = VAL_INT;
  cell->integer = ref.number;
  if (ref.kind == VAL_STRING) {
    cell->text = HeapStringCopy(bds, ref.text.c_str(), uint32_t(ref.text.size()));
    cell->flags = cell->text ? uint32_t(VAL_STRING) : 0u;
  } else if (ref.kind == VAL_UNICODE) {
    cell->wide = HeapStringCopyW(bds, ref.wide.c_str(), uint32_t(ref.wide.size()));
    cell->flags = cell->wide ? uint32_t(VAL_UNICODE) : 0u;
  }
  // Flags of 0 mean that the heap copy of the name failed; the number form has VAL_INT set from
  // the start.
  return cell->flags != 0;
}

bool SetIntParameter(BDS *bds, const char *name, int32_t value) {
  ValueCell cell;
  memset(&cell, 0, sizeof cell);
  cell.flags = VAL_INT;
  cell.integer = value;
  return SetVarFromCell(bds, name, cell) != 0;
}

}  // namespace

HRESULT CEventHandler::PutArguments() {
  // This event's arguments, in the order the source declared them, and no
  // value handed back yet.
  event_object->ClearReturn();
  for (uint32_t k = 0, n = EventArgumentCount(); k < n; ++k) {
    VARIANT zero;
    VariantInit(&zero);
    V_VT(&zero) = VT_I4;
    V_I4(&zero) = 0;
    VARIANTARG *arg = ArgumentFor(k);
    // An argument the source left out is stored as the integer 0, so the later ones keep their
    // positions.
    HRESULT hr = event_object->SetParameter(k, arg ? *arg : zero);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Mirrors PutArguments after the body has run. SetParameter counts from 0 but Parameter from 1, so
// k = 0 reads Parameter(1). The loop ends at the first err, and SetOutParameter leaves by-value
// arguments as they are.
void CEventHandler::ReturnArguments(BDS *bds, const char *label) {
  for (uint32_t k = 0, n = EventArgumentCount(); k < n && !bds->error.err; ++k) {
    VARIANTARG *arg = ArgumentFor(k);
    CEventValue *value = event_object->Parameter(k + 1);
    if (!arg || !value) continue;
    uint16_t flags = k < params.Count() ? params.flags[k] : uint16_t(0);
    if (flags && !(flags & PARAMFLAG_FOUT)) continue;
    VARIANT v;
    HRESULT hr = value->Get(&v);
    if (FAILED(hr)) {
      bds->error.err = MapComError(bds, hr, label);
      return;
    }
    SetOutParameter(bds, v, arg);
    VariantClear(&v);
  }
}

// Fills the procedure's five parameters with the dialog handle, the event code, the control, the
// event object and 0, then runs the body. A return before the body leaves dialog_result at the
// "nothing handed back" value that Run prepared.
int CEventHandler::ProcessDialogCallbackEventHandler(BDS *bds, ExprCell *result, void *data) {
  auto *h = static_cast<CEventHandler *>(data);
  // The procedure is the function whose frame is current, not one looked up through the handler's
  // own id.
  UdfEntry *udf = UdfRecord(bds, bds->funcs.udf_current);
  if (!udf || udf->param_count != 5 || !h->event_object) return 0;
  const char *label = "CEventHandler::ProcessDialogCallbackEventHandler";
  CEventInfo *info = h->event_object;
  if (!SetIntParameter(bds, udf->params[0], int32_t(reinterpret_cast<intptr_t>(h->dialog))) ||
      !SetIntParameter(bds, udf->params[1], kComControlEvent) || !SetIntParameter(bds, udf->params[4], 0))
    return 0;
  ValueCell control;
  if (!ControlCell(bds, h->control, &control)) return 0;
  int set = SetVarFromCell(bds, udf->params[2], control);
  // The heap text made by ControlCell belongs to this method, so it is released before the outcome
  // of the assignment is tested.
  ClearValueCell(bds, &control, 0, CELL_RAW);
  if (!set) return 0;

  HRESULT hr = h->PutArguments();
  if (FAILED(hr)) return bds->error.err = MapComError(bds, hr, label), 0;
  {
    // This cell exists just long enough to give the parameter its object handle; the scope closes
    // before the script body starts.
    CResultVar object(bds);
    V_VT(&object.variant()) = VT_DISPATCH;
    V_DISPATCH(&object.variant()) = static_cast<IDispatch *>(info);
    // The VARIANT counts as a holder and needs a reference of its own, because the one in
    // event_object has to last for later events.
    info->AddRef();
    object.v().flags = VAL_VARIANT;
    object.SetNoHome();
    if (!object.WrapDispatch()) {
      if (!bds->error.err) bds->error.err = kMsgOleObjectNULLObjectHandle;
      return 0;
    }
    if (!SetVarFromCell(bds, udf->params[3], object.v())) return 0;
  }

  uint32_t line_start = 0, read_pos = 0;
  int answer = RunScriptBuffer(bds, result, udf->body, udf->body_length, &line_start, &read_pos);

  uint16_t saved = bds->error.err;
  bds->error.err = 0;
  h->ReturnArguments(bds, label);
  VariantClear(&h->dialog_result);
  // An empty return value counts as none, so the source receives DISP_E_PARAMNOTFOUND and not an
  // empty VARIANT.
  if (FAILED(VariantCopyInd(&h->dialog_result, const_cast<VARIANT *>(&info->ReturnValue()))) ||
      V_VT(&h->dialog_result) == VT_EMPTY) {
    SetNoDialogResult(&h->dialog_result);
  }
  h->EndHook(bds, saved);
  return answer;
}

int CEventHandler::SetFixedCallBackParams(BDS *bds, DISPID id, HWND dialog_window, const ValueCell *control_cell,
                                          const wchar_t *event_name, int32_t event_number, HWND control_host) {
  CEventHandler *h = this;
  while (h && h->dispid != id) h = h->next;
  if (!h) return 0;
  h->dialog = dialog_window;
  h->control_window = control_host;
  h->control = EventControlRef();
  if (control_cell) {
    const ValueCell &c = *control_cell;
    if (c.flags & VAL_STRING) {
      h->control.kind = VAL_STRING;
      h->control.text = c.text ? reinterpret_cast<const char *>(HeapPtr(bds, c.text)) : "";
    } else if (c.flags & VAL_UNICODE) {
      h->control.kind = VAL_UNICODE;
      h->control.wide = c.wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, c.wide)) : L"";
    } else {
      // A float is used when VAL_INT is not set as well, and it loses its fraction: 101.7 becomes
      // 101.
      h->control.number = (c.flags & VAL_FLOAT) && !(c.flags & VAL_INT) ? int32_t(c.real) : c.integer;
    }
  }
  // The old object goes before the new one is made, and a new one that is not ready is dropped at
  // once, so event_object ends up either usable or null.
  if (h->event_object) h->event_object->Release();
  h->event_object = new (std::nothrow) CEventInfo(event_number, event_name);
  if (h->event_object && !h->event_object->Ready()) {
    h->event_object->Release();
    h->event_object = nullptr;
  }
  if (!h->event_object) return bds->error.err = kMsgCOMUnableAllocateLockMemory, 0;
  // Set last, when the dialog, the control and the event object are in place, because Run takes
  // the dialog path as soon as this is true.
  h->is_dialog_callback = true;
  return 1;
}

// There are three outcomes: true, false with *failed set for a script error, and false alone when
// the function is gone. Invoke turns them into S_OK, DISP_E_EXCEPTION and DISP_E_MEMBERNOTFOUND. A
// handled event gives the interrupted line its earlier err back, while a failure leaves the new
// one pending.
bool CEventHandler::Run(BDS *bds, DISPPARAMS *params, VARIANT *result, EXCEPINFO *info, bool *failed) {
  *failed = false;
  UdfEntry *udf = LiveFunction(bds, function, function_name);
  if (!udf) return false;
  // A subroutine shares the variables of the main script, wherever the
  // event found the run.
  VarSegmentSave segment;
  bool switched = false;
  if (!is_dialog_callback && udf->kind == kSubroutine && bds->vars.cur_segment != 0) {
    if (!EnterVarSegment(bds, 0, &segment)) {
      // A switch that failed may already have made segment 0 current, and it is then undone before
      // the error is reported.
      if (bds->vars.cur_segment == 0) LeaveVarSegment(bds, &segment);
      bds->error.err = kMsgErrorAccessingVariableTable;
      DescribeFailure(bds, info);
      *failed = true;
      return false;
    }
    switched = true;
  }
  uint16_t saved = bds->error.err;
  bds->error.err = 0;
  incoming_ = params;
  // EndHook needs the position of the interrupted line, which the lines of the handler may
  // overwrite.
  saved_offset_ = bds->outcome.final_offset;
  saved_buffer_ = bds->outcome.final_buffer;
  // While this is above 0, Unlink marks the handler and does not delete it, so a script may unbind
  // the very event it is handling.
  ++running;
  if (is_dialog_callback) {
    // The dialog procedure runs for the event as event 14 of the dialog,
    // under the dialog's own rules (one call at a time, the controls'
    // events frozen meanwhile).
    SetNoDialogResult(&dialog_result);
    CallRegisteredDialogProcedure(bds, dialog, kComControlEvent, &ProcessDialogCallbackEventHandler, this);
    --running;
    incoming_ = nullptr;
    if (bds->error.err) {
      *failed = true;
      DescribeFailure(bds, info);
      return false;
    }
    if (result) {
      VariantClear(result);
      *result = dialog_result;
      // The contents moved to the caller with the plain assignment; left in place, they would be
      // freed a second time by the next clear.
      VariantInit(&dialog_result);
    }
    bds->error.err = saved;
    return true;
  }
  ExprCell answer;
  memset(&answer, 0, sizeof answer);
  InitExprCell(bds, &answer);
  answer.var_index = VAR_INDEX_NONE;
  answer.var_segment = -1;
  // The frame pointer does not point to a frame here: it carries this handler to AssignArguments,
  // which casts it back.
  CallUserFunctionById(bds, function, &answer, static_cast<ArgFrame *>(static_cast<void *>(this)), &AssignArguments,
                       UDF_CALL_COM_EVENT);
  --running;
  incoming_ = nullptr;

  bool handled = false;
  if (!bds->error.err) {
    CResultVar value(bds);
    value.cell = answer;
    value.SetNoHome();
    value.owns_variant = (answer.v.flags & VAL_VARIANT) != 0;
    // The contents of answer now belong to value, and zeroing them here keeps ReleaseExprCell from
    // freeing them again.
    memset(&answer.v, 0, sizeof answer.v);
    if (value.ToVariant(result_type)) {
      if (result) {
        VariantClear(result);
        *result = value.variant();
        VariantInit(&value.variant());
        // With the VARIANT handed to the caller, the cell must no longer claim to hold one, or its
        // cleanup would release the caller's result.
        value.cell.v.flags &= ~uint32_t(VAL_VARIANT | VAL_COMOBJ);
      }
      bds->error.err = saved;
      handled = true;
    }
  }
  ReleaseExprCell(bds, &answer);
  if (!handled) {
    *failed = true;
    DescribeFailure(bds, info);
  }
  // Undone after failure as well as success, since the interrupted line expects the variables of
  // its own segment.
  if (switched && !LeaveVarSegment(bds, &segment)) {
    bds->error.err = kMsgErrorAccessingVariableTable;
    *failed = true;
    handled = false;
  }
  return handled;
}

// ---------------------------------------------------------------- CComSink

CComSink::CComSink(BDS *bds, IUnknown *object, ITypeInfo *source, const IID &source_iid)
    : source_iid_(source_iid), object_(object), source_(source), bds_handle_(bds->host.bds_handle),
      thread_(GetCurrentThreadId()) {
  VariantInit(&spare_result_);
  if (object_) object_->AddRef();
  if (source_) source_->AddRef();
}

CComSink::~CComSink() {
  while (CEventHandler *h = handlers_) {
    handlers_ = h->next;
    delete h;
  }
  VariantClear(&spare_result_);
  if (source_) source_->Release();
  if (object_) object_->Release();
}

HRESULT CComSink::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_NOINTERFACE;
  *out = nullptr;
  // A connection point asks its sink for the interface it fires, so the source interface's id has
  // to be answered too; its calls then arrive through the same IDispatch pointer.
  if (riid != IID_IUnknown && riid != IID_IDispatch && riid != source_iid_) return E_NOINTERFACE;
  *out = static_cast<IDispatch *>(this);
  AddRef();
  return S_OK;
}

ULONG CComSink::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG CComSink::Release() {
  if (refs_ <= 0) return 0;
  LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return ULONG(n);
}

HRESULT CComSink::GetTypeInfoCount(UINT *) { return E_NOTIMPL; }
HRESULT CComSink::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }
HRESULT CComSink::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return E_NOTIMPL; }

// Runs the handler at once or refuses the event; nothing is queued for later. The result and the
// error record are initialised ahead of the refusals that follow, so the source finds them empty
// and not undefined.
HRESULT CComSink::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                         EXCEPINFO *info, UINT *) {
  if (riid != IID_NULL) return E_INVALIDARG;
  if (!result) {
    // A source may want no result, but the handler still needs a place for one. The clear has to
    // come before the VariantInit below, which would drop the last event's value without freeing
    // it.
    VariantClear(&spare_result_);
    result = &spare_result_;
  }
  VariantInit(result);
  if (info) memset(info, 0, sizeof *info);
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  // A handler that unbinds itself while it runs can leave the sink connected with an empty chain;
  // the next event ends the connection here.
  if (!handlers_) {
    Unadvise();
    return DISP_E_MEMBERNOTFOUND;
  }
  // Script code runs only inside a run of the binding instance, on its
  // thread, and not after the run has begun to end.
  BDS *bds = GetCurrentThreadId() == thread_ ? RunningInstance(bds_handle_) : nullptr;
  if (!bds || IsRunCode(bds->error.err) || bds->error.cancel_flag) return DISP_E_MEMBERNOTFOUND;
  CEventHandler *handler = handlers_;
  while (handler && handler->dispid != id) handler = handler->next;
  if (!handler) return DISP_E_MEMBERNOTFOUND;
  // An event of this sink is handled already: refused, not queued.
  if (InterlockedIncrement(&running_) >= 2) {
    InterlockedDecrement(&running_);
    return DISP_E_MEMBERNOTFOUND;
  }
  // The handler may drop the last handle of the object, and with it the
  // sink's last references: the sink holds itself until the call is over.
  AddRef();
  bool failed = false;
  bool handled = handler->Run(bds, params, result, info, &failed);
  InterlockedDecrement(&running_);
  // Unlink took this handler out of the chain during the run and left the deletion to this line,
  // where nothing uses it any more.
  if (handler->delete_pending && handler->running == 0) delete handler;
  HRESULT hr = handled ? S_OK : failed ? DISP_E_EXCEPTION : DISP_E_MEMBERNOTFOUND;
  // This may delete the sink, so hr is worked out beforehand and no member is touched afterwards.
  Release();
  return hr;
}

HRESULT CComSink::FindEvent(BDS *bds, const wchar_t *event, DISPID *dispid, CParamTypes *types, VARTYPE *result_type,
                            const char *label) {
  HRESULT hr = BindEventParameters(source_, event, dispid, types, result_type);
  if (hr == DISP_E_MEMBERNOTFOUND) bds->error.err = kMsgCOMEventNotFound;
  else if (FAILED(hr)) bds->error.err = MapComError(bds, hr, label);
  return hr;
}

// Walks by the address of each link, so the first handler needs no special case. The next pointer
// is cleared because a running handler lives on outside the chain.
void CComSink::Unlink(CEventHandler *handler) {
  for (CEventHandler **link = &handlers_; *link; link = &(*link)->next) {
    if (*link != handler) continue;
    *link = handler->next;
    handler->next = nullptr;
    if (handler->running) handler->delete_pending = true;
    else delete handler;
    return;
  }
}

// Resolves the event and the function, replaces an older binding of the same event, and connects
// the sink when needed. The new handler is chained before the dialog data and the connection are
// set up, so a failure there is undone with Unlink. The caller's earlier err comes back on
// success.
int CComSink::AddEvent(BDS *bds, const wchar_t *event, const char *function, HWND dialog_window,
                       const ValueCell *control_cell, int32_t event_number, HWND control_window) {
  uint16_t saved = bds->error.err;
  bds->error.err = 0;
  DISPID dispid = DISPID_UNKNOWN;
  CParamTypes types;
  VARTYPE result_type = 0;
  if (FAILED(FindEvent(bds, event, &dispid, &types, &result_type, "CComSink::AddEvent"))) return 0;
  int index = -1;
  for (uint32_t i = 0; i < bds->funcs.udf_count && index < 0; ++i) {
    UdfEntry *u = UdfRecord(bds, int(i));
    if (u && !lstrcmpiA(u->name, function)) index = int(i);
  }
  if (index < 0) return bds->error.err = kMsgUserDefinedFunctionSubroutineNotFound, 0;
  UdfEntry *udf = UdfRecord(bds, index);
  // A dialog procedure takes its five parameters whatever the event has.
  uint32_t p = uint32_t(udf->param_count), n = types.Count();
  // With 3 event parameters of which 1 is optional, a function may take 2 or 3: 4 is more than the
  // event has, and 1 + 1 is less than 3.
  if (!dialog_window && (p > n || p + types.optional_count < n))
    return bds->error.err = kMsgCOMUserDefinedFunctionSubroutineHas, 0;
  for (CEventHandler *h = handlers_; h; h = h->next)
    if (h->dispid == dispid) {
      Unlink(h);
      break;
    }
  auto *handler = new (std::nothrow) CEventHandler;
  if (!handler) return bds->error.err = kMsgCOMUnableAllocateLockMemory, 0;
  handler->dispid = dispid;
  handler->function = int16_t(kUdfIdFirst + index);
  handler->function_name = udf->name;
  handler->params = std::move(types);
  handler->result_type = result_type;
  CEventHandler **end = &handlers_;
  while (*end) end = &(*end)->next;
  *end = handler;
  if (dialog_window &&
      !handler->SetFixedCallBackParams(bds, dispid, dialog_window, control_cell, event, event_number, control_window)) {
    Unlink(handler);
    return 0;
  }
  // Connected once and shared by later bindings. The handler is already in the chain, so an event
  // fired while connecting finds it and not an empty chain, which would make Invoke disconnect.
  if (!connected_ && advise_) {
    HRESULT hr = Advise();
    if (FAILED(hr)) {
      Unlink(handler);
      return bds->error.err = MapComError(bds, hr, "CComSink::AddEvent"), 0;
    }
  }
  bds->error.err = saved;
  return 1;
}

int CComSink::RemoveEvent(BDS *bds, const wchar_t *event) {
  if (!handlers_) return bds->error.err = kMsgCOMEventNotFound, 0;
  DISPID dispid = DISPID_UNKNOWN;
  CParamTypes types;
  VARTYPE result_type = 0;
  if (FAILED(FindEvent(bds, event, &dispid, &types, &result_type, "CComSink::RemoveEvent"))) return 0;
  CEventHandler *h = handlers_;
  while (h && h->dispid != dispid) h = h->next;
  if (!h) return bds->error.err = kMsgCOMEventNotFound, 0;
  // Read before Unlink, which may delete h.
  bool at_once = !h->running;
  Unlink(h);
  // A running handler's sink stays connected until an event finds no binding.
  if (at_once && !handlers_) Unadvise();
  return 1;
}

HRESULT CComSink::FindConnectionPoint(IConnectionPoint **point) {
  *point = nullptr;
  if (!object_) return E_INVALIDARG;
  IConnectionPointContainer *container = nullptr;
  HRESULT hr = object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
  if (FAILED(hr)) return hr;
  hr = container->FindConnectionPoint(source_iid_, point);
  container->Release();
  return hr;
}

HRESULT CComSink::Advise() {
  if (!object_) return E_INVALIDARG;
  if (connected_) return S_OK;
  IConnectionPoint *point = nullptr;
  HRESULT hr = FindConnectionPoint(&point);
  if (FAILED(hr)) return hr;
  // The connection point keeps its own reference to the sink until Unadvise; the cookie is what
  // identifies this connection to it.
  hr = point->Advise(static_cast<IDispatch *>(this), &cookie_);
  point->Release();
  if (SUCCEEDED(hr)) connected_ = true;
  return hr;
}

HRESULT CComSink::Unadvise() {
  if (!connected_) return S_OK;
  IConnectionPoint *point = nullptr;
  HRESULT hr = FindConnectionPoint(&point);
  if (FAILED(hr)) return hr;
  hr = point->Unadvise(cookie_);
  point->Release();
  // After a failure the flag stays set, so a later call can try again with the same cookie.
  if (SUCCEEDED(hr)) connected_ = false;
  return hr;
}

// With two handles the first drop only lowers the count to 1. The last one has to disconnect,
// because the source's reference would otherwise keep the sink alive, and then gives up the
// reference the sink was created with.
void CComSink::DropHandle() {
  if (handle_uses_ > 0) --handle_uses_;
  if (handle_uses_) return;
  if (connected_ && object_) Unadvise();
  Release();
}

// ---------------------------------------------------------------- CSinkFactory

HRESULT CSinkFactory::Create(CComObjectAg *record, CComSink **out) {
  *out = nullptr;
  if (!record || !record->holder || !record->Dispatch()) return E_INVALIDARG;
  CInterfaceBox<ITypeInfo> source;
  HRESULT hr = GetDefaultSourceInterface(record->holder, record->type_info.Get(), &source);
  if (FAILED(hr)) return hr;
  TYPEATTR *attr = nullptr;
  hr = source.Get()->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  // Copied out because the attributes are released on the next line.
  IID iid = attr->guid;
  source.Get()->ReleaseTypeAttr(attr);
  IUnknown *unknown = nullptr;
  hr = record->Dispatch()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown));
  if (FAILED(hr)) return hr;
  *out = new (std::nothrow) CComSink(bds_, unknown, source.Get(), iid);
  // The sink took a reference of its own in its constructor, and if the allocation failed this one
  // still has to go.
  unknown->Release();
  return *out ? S_OK : E_OUTOFMEMORY;
}
