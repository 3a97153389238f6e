// COM events: the sink an object's events reach (CComSink, a hand-made
// IDispatch advised on the connection point of the object's default source
// interface), made by CSinkFactory, and its bindings of events to the
// script's user-defined functions (CEventHandler), which run the function
// with the event's arguments and hand its result and by-reference
// parameters back to the source; a dialog's COMCONTROL binds its events to
// the dialog procedure, which gets them in an event object.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <string>
#include "com/object_handle.h"
#include "engine/core/bds.h"
#include "engine/core/value_cell.h"

class CEventInfo;

// The control a dialog binding names to its procedure: its number (6.1) or
// its name (6.2), kept as the script gave it.
struct EventControlRef {
  uint32_t kind = VAL_INT;  // VAL_INT, VAL_STRING or VAL_UNICODE
  int32_t number = 0;
  std::string text;
  std::wstring wide;
};

// One binding: an event (by DISPID) and the function that handles it, or,
// for a dialog's COMCONTROL, the dialog procedure that receives the event as
// event 14 with an event object.
class CEventHandler {
 public:
  CEventHandler();
  CEventHandler(const CEventHandler &) = delete;
  CEventHandler &operator=(const CEventHandler &) = delete;
  virtual ~CEventHandler();

  // Runs the function for the event: true when it handled it; otherwise
  // *failed tells a script error (left pending, described in info).
  bool Run(BDS *bds, DISPPARAMS *params, VARIANT *result, EXCEPINFO *info, bool *failed);
  // Stores value through the by-reference target the source passed; a
  // target passed by value is the source's own and is left alone. 1, or 0
  // with err.
  static int SetOutParameter(BDS *bds, const VARIANT &value, VARIANTARG *target);
  // Makes the binding of dispid (this handler or a later one of its chain)
  // a dialog binding: the dialog whose procedure runs, the control it names,
  // a new event object with the event's name and number. 1, or 0 with err.
  int SetFixedCallBackParams(BDS *bds, DISPID id, HWND dialog_window, const ValueCell *control_cell,
                             const wchar_t *event_name, int32_t event_number, HWND control_window);

  DISPID dispid = DISPID_UNKNOWN;
  int16_t function = 0;        // the function's id, 4000 + index
  std::string function_name;   // checked before a run: the id is void once the function is gone
  CParamTypes params;          // the event's parameter types and flags
  VARTYPE result_type = 0;     // the event's return type; 0 void
  CEventHandler *next = nullptr;
  bool delete_pending = false;  // unlinked while it ran: deleted when the run ends
  int running = 0;
  // Dialog bindings.
  bool is_dialog_callback = false;
  HWND dialog = nullptr;           // the dialog whose procedure is called
  HWND control_window = nullptr;   // the control's host window
  EventControlRef control;         // parameter 3 of the procedure
  CEventInfo *event_object = nullptr;  // one reference; reused for every event
  VARIANT dialog_result;           // what the procedure handed back to the source

 private:
  // Run in place of the function's (or the dialog procedure's) body, inside
  // its call frame.
  static int AssignArguments(BDS *bds, ExprCell *result, void *data);
  static int ProcessDialogCallbackEventHandler(BDS *bds, ExprCell *result, void *data);
  VARIANTARG *ArgumentFor(uint32_t k) const;
  // Dialog bindings: the event's arguments into the event object, and what
  // the procedure put into its parameters back into the source's
  // by-reference arguments (err and a mapped HRESULT under label on failure).
  HRESULT PutArguments();
  void ReturnArguments(BDS *bds, const char *label);
  // Ends a hook's run: the saved error back, or the interrupted line's
  // position kept for the error's report.
  void EndHook(BDS *bds, uint16_t saved);
  // The number of arguments an event object carries: the event's
  // parameters, or more when the source passed more.
  uint32_t EventArgumentCount() const;

  DISPPARAMS *incoming_ = nullptr;  // the event's arguments during a run (not owned)
  int32_t saved_offset_ = 0;
  HGLOBAL saved_buffer_ = nullptr;
};

class CComSink : public IDispatch {
 public:
  // One COM reference and one handle using it; bds is the binding instance.
  CComSink(BDS *bds, IUnknown *object, ITypeInfo *source, const IID &source_iid);
  CComSink(const CComSink &) = delete;
  CComSink &operator=(const CComSink &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo **out) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                   EXCEPINFO *info, UINT *arg_error) override;

  // Binds the function to the event (a second binding replaces the first);
  // 1, or 0 with err (1751, 1753, 1756, 1491, mapped HRESULTs). With a
  // dialog window the function is that dialog's procedure, which receives
  // the event for control_cell with event_number.
  int AddEvent(BDS *bds, const wchar_t *event, const char *function, HWND dialog_window = nullptr,
               const ValueCell *control_cell = nullptr, int32_t event_number = 0, HWND control_window = nullptr);
  // Unbinds the event; 1, or 0 with err (1753).
  int RemoveEvent(BDS *bds, const wchar_t *event);
  HRESULT Advise();
  HRESULT Unadvise();
  // The object handles sharing the sink: the last one gone disconnects it.
  void AddHandle() { ++handle_uses_; }
  void DropHandle();

 protected:
  virtual ~CComSink();

 private:
  HRESULT FindEvent(BDS *bds, const wchar_t *event, DISPID *dispid, CParamTypes *types, VARTYPE *result_type,
                    const char *label);
  HRESULT FindConnectionPoint(IConnectionPoint **point);
  // Takes the handler out of the chain: deleted, or marked when it runs.
  void Unlink(CEventHandler *handler);

  CEventHandler *handlers_ = nullptr;
  DWORD cookie_ = 0;
  IID source_iid_;
  bool connected_ = false;
  IUnknown *object_ = nullptr;     // one reference
  ITypeInfo *source_ = nullptr;    // one reference
  VARIANT spare_result_;
  bool advise_ = true;
  volatile LONG refs_ = 1;
  uint32_t handle_uses_ = 1;
  volatile LONG running_ = 0;
  HGLOBAL bds_handle_;             // the instance, found anew at every event
  DWORD thread_;
};

class CSinkFactory {
 public:
  explicit CSinkFactory(BDS *bds) : bds_(bds) {}
  virtual ~CSinkFactory() = default;
  // A new sink for the handle's object through its class's default source
  // interface; callers report a failure as 1752.
  HRESULT Create(CComObjectAg *record, CComSink **out);

 private:
  BDS *bds_;
};
