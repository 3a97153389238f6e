// The events of a dialog's COMCONTROL; see dialog_events.h.
#include "com/dialog_events.h"
#include <oleauto.h>
#include "com/control_host.h"
#include "com/event_sink.h"
#include "engine/core/heap.h"
#include "engine/errors/message_ids.h"

namespace {

// One function of this image for every instance and thread.
DialogProcedureCall g_dialog_procedure_call = nullptr;

// The event name of the cell as a BSTR (the caller frees it); null with err.
BSTR EventName(BDS *bds, ValueCell *cell) {
  uint16_t before = bds->error.err;
  if (!CellToUnicode(bds, cell) || !(cell->flags & VAL_UNICODE)) {
    if (bds->error.err == before) bds->error.err = kMsgVariableCouldNotConvertedUnicode;
    return nullptr;
  }
  const wchar_t *text = cell->wide ? reinterpret_cast<const wchar_t *>(HeapPtr(bds, cell->wide)) : L"";
  BSTR name = SysAllocString(text);
  if (!name) bds->error.err = kMsgCOMOutMemoryBufferTooSmall;
  return name;
}

// The object record of the control in the host window, made on first
// need; null (with err when making it failed) when there is none.
CComObjectAg *ControlRecord(HWND control) {
  CComHost *host = CComHost::FromWindow(control);
  if (!host) return nullptr;
  if (!host->ControlObject() && !host->MakeControlDispatchObject()) return nullptr;
  return host->ControlObject();
}

}  // namespace

void RegisterDialogProcedureCall(DialogProcedureCall call) { g_dialog_procedure_call = call; }

int CallRegisteredDialogProcedure(BDS *bds, HWND dialog, int event, UdfCallback hook, void *hook_data) {
  return g_dialog_procedure_call ? g_dialog_procedure_call(bds, dialog, event, hook, hook_data) : 0;
}

int DialogControlEventAdd(BDS *bds, HWND dialog, HWND control, const ValueCell *control_ref, ValueCell *event,
                          const char *procedure, int32_t event_number) {
  BSTR name = EventName(bds, event);
  if (!name) return 0;
  int answer = 0;
  if (IsWindow(control)) {
    CComObjectAg *record = ControlRecord(control);
    if (record && !record->sink) {
      CSinkFactory factory(bds);
      if (FAILED(factory.Create(record, &record->sink))) {
        record->sink = nullptr;
        bds->error.err = kMsgCOMObjectDoesNotSupportEvents;
      }
    }
    if (record && record->sink) {
      record->sink->AddEvent(bds, name, procedure, dialog, control_ref, event_number, control);
      answer = bds->error.err ? 0 : 1;
    } else if (!record && !bds->error.err) {
      bds->error.err = kMsgCOMObjectDoesNotSupportEvents;
    }
  }
  SysFreeString(name);
  return answer;
}

int DialogControlEventRemove(BDS *bds, HWND control, ValueCell *event) {
  BSTR name = EventName(bds, event);
  if (!name) return 0;
  int answer = 0;
  if (IsWindow(control)) {
    CComHost *host = CComHost::FromWindow(control);
    CComObjectAg *record = host ? host->ControlObject() : nullptr;
    if (!name[0] || !record || !record->sink) bds->error.err = kMsgCOMEventNotFound;
    else answer = record->sink->RemoveEvent(bds, name);
  }
  SysFreeString(name);
  return answer;
}
