// Object creation and binding; see object_request.h.
#include "com/object_request.h"
#include <new>
#include "engine/errors/message_ids.h"

namespace {

// Turns a request into a dispatch holder. The caller first describes the object by name or by an
// existing IDispatch, then Resolve makes a holder, has it filled by the path that the kind
// selects, and hands it over only on success. Names are copied and a given IDispatch is
// referenced, so the request depends on nothing of the caller's afterwards. On failure the
// half-filled holder is deleted, which also releases a pointer it may have received.
typedef HRESULT(WINAPI *CoCreateInstanceExProc)(REFCLSID, IUnknown *, DWORD, COSERVERINFO *, DWORD, MULTI_QI *);

// An IDispatch of an object reached only through IUnknown.
HRESULT DispatchOf(IUnknown *unknown, IDispatch **out) {
  *out = nullptr;
  return unknown ? unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out)) : E_NOINTERFACE;
}

HRESULT CreateLocal(const CLSID &clsid, IDispatch **out) {
  *out = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void **>(out));
  // Only a refusal of IDispatch itself earns a second try, through IUnknown and a query on the
  // finished object. If that fails as well, the first failure is the one reported.
  if (hr != E_NOINTERFACE) return hr;
  IUnknown *unknown = nullptr;
  HRESULT first = hr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void **>(&unknown))))
    return first;
  hr = DispatchOf(unknown, out);
  unknown->Release();
  return SUCCEEDED(hr) && *out ? S_OK : first;
}

HRESULT CreateRemote(const CLSID &clsid, BSTR server, IDispatch **out) {
  *out = nullptr;
  HMODULE ole = GetModuleHandleA("ole32.dll");
  auto create = ole ? reinterpret_cast<CoCreateInstanceExProc>(reinterpret_cast<void *>(GetProcAddress(ole, "CoCreateInstanceEx"))) : nullptr;
  // The function is looked up at run time, and a system without it gives E_NOTIMPL.
  if (!create) return E_NOTIMPL;
  COSERVERINFO info = {};
  info.pwszName = server;
  MULTI_QI qi = {&IID_IDispatch, nullptr, S_OK};
  HRESULT hr = create(clsid, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &qi);
  if (FAILED(hr)) return hr;
  // The call and the requested interface report separately, so both results are checked before the
  // pointer is used.
  if (FAILED(qi.hr)) return qi.hr;
  *out = static_cast<IDispatch *>(qi.pItf);
  return S_OK;
}

}  // namespace

HRESULT ClassIdOf(const wchar_t *name, CLSID *out) {
  if (!name) return E_INVALIDARG;
  // A leading brace settles the route: malformed text after it fails and is not retried as a
  // ProgID.
  if (name[0] == L'{') return CLSIDFromString(const_cast<LPOLESTR>(name), out);
  return CLSIDFromProgID(name, out);
}

COleObjectRequest::~COleObjectRequest() {
  if (dispatch_) dispatch_->Release();
  SysFreeString(first_);
  SysFreeString(second_);
}

void COleObjectRequest::InitByName(BDS *bds, Kind kind, const wchar_t *first, const wchar_t *second) {
  kind_ = kind;
  cache_on_ = true;
  auto copy = [&](const wchar_t *name, BSTR *to, bool *has) {
    if (!name) return;
    *to = SysAllocString(name);
    // A failed copy leaves its flag false and the count unraised, so the later steps treat the
    // name as not given. Empty text does count as given, which Get relies on.
    if (!*to) {
      bds->error.err = kMsgCOMUnableAllocateLockMemory;
      return;
    }
    *has = true;
    ++name_count_;
  };
  copy(first, &first_, &has_first_);
  copy(second, &second_, &has_second_);
}

void COleObjectRequest::InitByDispatch(IDispatch *dispatch, bool cache_on) {
  kind_ = kWrap;
  cache_on_ = cache_on;
  // Referencing the new pointer before releasing the old one keeps the object alive when both are
  // the same.
  if (dispatch) dispatch->AddRef();
  if (dispatch_) dispatch_->Release();
  dispatch_ = dispatch;
}

HRESULT COleObjectRequest::Create(CDispatchHolder *holder) {
  if (!has_first_) return E_INVALIDARG;
  CLSID clsid;
  HRESULT hr = ClassIdOf(first_, &clsid);
  if (FAILED(hr)) return hr;
  hr = has_second_ ? CreateRemote(clsid, second_, &holder->dispatch) : CreateLocal(clsid, &holder->dispatch);
  // The class is recorded on success only; otherwise the holder keeps its all-zero value.
  if (SUCCEEDED(hr)) holder->clsid = clsid;
  return hr;
}

HRESULT COleObjectRequest::Get(CDispatchHolder *holder) {
  // The names given choose the path: first alone binds a moniker, second alone fetches a running
  // object, both load a file into a new object, and both with an empty first just create one.
  if (name_count_ != 1 && name_count_ != 2) return E_FAIL;
  HRESULT hr;
  if (name_count_ == 1 && has_first_) {
    // A file or moniker name.
    IBindCtx *ctx = nullptr;
    hr = CreateBindCtx(0, &ctx);
    if (FAILED(hr)) return hr;
    IMoniker *moniker = nullptr;
    ULONG eaten = 0;
    hr = MkParseDisplayName(ctx, first_, &eaten, &moniker);
    if (SUCCEEDED(hr)) {
      hr = BindMoniker(moniker, 0, IID_IDispatch, reinterpret_cast<void **>(&holder->dispatch));
      moniker->Release();
    }
    ctx->Release();
    // No class is known on this path, so clsid stays zero.
    return hr;
  }
  CLSID clsid;
  hr = ClassIdOf(second_, &clsid);
  if (FAILED(hr)) return hr;
  if (name_count_ == 1) {
    // A running object of the class.
    IUnknown *unknown = nullptr;
    hr = GetActiveObject(clsid, nullptr, &unknown);
    if (FAILED(hr)) return hr;
    hr = DispatchOf(unknown, &holder->dispatch);
    unknown->Release();
  } else if (first_ && first_[0]) {
    // A file opened by the class.
    IUnknown *unknown = nullptr;
    // The object is asked for as IUnknown because the file has to be loaded through IPersistFile
    // before its IDispatch is wanted.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void **>(&unknown));
    if (FAILED(hr)) return hr;
    IPersistFile *file = nullptr;
    hr = unknown->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    if (SUCCEEDED(hr)) {
      hr = file->Load(first_, 0);
      file->Release();
    }
    if (SUCCEEDED(hr)) hr = DispatchOf(unknown, &holder->dispatch);
    unknown->Release();
  } else {
    hr = CreateLocal(clsid, &holder->dispatch);
  }
  if (SUCCEEDED(hr)) holder->clsid = clsid;
  return hr;
}

HRESULT COleObjectRequest::Resolve(CDispatchHolder **out) {
  *out = nullptr;
  CDispatchHolder *holder = new (std::nothrow) CDispatchHolder;
  if (!holder) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  switch (kind_) {
    case kCreate: hr = Create(holder); break;
    case kGet: hr = Get(holder); break;
    case kWrap:
      // The holder takes a reference of its own, since the request's destructor releases the
      // other.
      holder->dispatch = dispatch_;
      if (dispatch_) dispatch_->AddRef();
      break;
  }
  if (FAILED(hr)) {
    delete holder;
    return hr;
  }
  holder->cache_on = cache_on_;
  *out = holder;
  return hr;
}
