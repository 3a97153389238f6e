// Object requests: how a handle reaches its COM object (created from a class
// name, locally or on another machine; bound from a file or moniker; fetched
// from the running objects; or an IDispatch the processor already holds).
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "com/object_handle.h"
#include "engine/core/bds.h"

class COleObjectRequest {
 public:
  enum Kind : uint32_t { kCreate = 0, kGet = 1, kWrap = 2 };
  COleObjectRequest() = default;
  COleObjectRequest(const COleObjectRequest &) = delete;
  COleObjectRequest &operator=(const COleObjectRequest &) = delete;
  virtual ~COleObjectRequest();

  // Create: first = class, second = server; get: first = file or moniker,
  // second = class. A null name is not given; 1491 when a copy fails.
  void InitByName(BDS *bds, Kind kind, const wchar_t *first, const wchar_t *second);
  void InitByDispatch(IDispatch *dispatch, bool cache_on);
  // A new holder, or none with the failure.
  HRESULT Resolve(CDispatchHolder **out);

 private:
  HRESULT Create(CDispatchHolder *holder);
  HRESULT Get(CDispatchHolder *holder);

  BSTR first_ = nullptr;
  BSTR second_ = nullptr;
  bool has_first_ = false;
  bool has_second_ = false;
  uint32_t name_count_ = 0;
  Kind kind_ = kCreate;
  IDispatch *dispatch_ = nullptr;
  bool cache_on_ = true;
};

// The CLSID of a class text: "{...}" through CLSIDFromString, a ProgID
// through CLSIDFromProgID.
HRESULT ClassIdOf(const wchar_t *name, CLSID *out);
