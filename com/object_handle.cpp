// COM object handles and parameter blocks; see object_handle.h.
#include "com/object_handle.h"
#include "com/event_sink.h"
#include "com/object_request.h"
#include "com/type_info.h"
#include "com/type_constants.h"
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Holds what stands behind a script's COM handle: the argument block of one Invoke call, the
// per-object cache of member types, and the record that ties an object to its holder, type
// information, enumerator, constants and sink. A record is filled by Init, which lets a request
// resolve to a holder and then reads type information through it. The cache lives in the holder
// and keeps just the type part of a parameter block. A process-wide counter goes up in both record
// constructors and down in the destructor, so copies balance too.
volatile long g_live_records = 0;
constexpr WORD kPutKinds = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
}  // namespace

long LiveObjectRecords() { return g_live_records; }

// ---------------------------------------------------------------- CParamBlock

CParamBlock::~CParamBlock() {
  free(arguments);
  free(named);
}

bool CParamBlock::SetArgumentCount(uint32_t n) {
  // Only the array goes here; nothing the old entries refer to is released, so that has to happen
  // before a resize. The calloc zeroes make each new entry VT_EMPTY.
  free(arguments);
  arguments = n ? static_cast<VARIANTARG *>(calloc(n, sizeof(VARIANTARG))) : nullptr;
  argument_count = arguments ? n : 0;
  return n == 0 || arguments;
}

bool CParamBlock::SetNamed(const DISPID *ids, uint32_t count) {
  // The old array goes before ids is read, so ids must not point into it.
  free(named);
  named = count ? static_cast<DISPID *>(malloc(count * sizeof(DISPID))) : nullptr;
  named_count = named ? count : 0;
  if (!named) return count == 0;
  memcpy(named, ids, count * sizeof(DISPID));
  return true;
}

// Named arguments come last in source order but first in the array. With n = 3 and named_count =
// 1, argument 2 takes its position from named[0], while argument 1 (1 + 1 < 3) keeps its own. A
// property put's single name is DISPID_PROPERTYPUT, which is no position, so it is left out.
uint32_t CParamBlock::ParameterOf(uint32_t i, uint32_t n) const {
  // A named argument's DISPID is its parameter's position.
  if (!IsPropertyPut() && named_count && i + named_count >= n && i < n) return uint32_t(named[n - 1 - i]);
  return i;
}

VARTYPE CParamBlock::TypeOfArgument(uint32_t i, uint32_t n) const {
  uint32_t p = ParameterOf(i, n);
  // A negative DISPID turns into a huge unsigned index, fails this test and gives 0, as an unknown
  // parameter does.
  return p < info.Count() ? info.types[p] : VARTYPE(0);
}

uint16_t CParamBlock::FlagsOfArgument(uint32_t i, uint32_t n) const {
  uint32_t p = ParameterOf(i, n);
  return p < info.Count() ? info.flags[p] : uint16_t(0);
}

WORD CParamBlock::PutKind(VARTYPE v) const {
  bool by_ref = (v & VT_BYREF) != 0;
  WORD kind;
  if (!info.Count() && !info.first_put_kind) {
    kind = by_ref ? kPutKinds : DISPATCH_PROPERTYPUT;
  } else {
    VARTYPE first = FirstPutValueType(), second = info.put_value_type;
    WORD k1 = info.first_put_kind, k2 = info.second_put_kind;
    // An exact type match with either put function beats a VT_VARIANT one, and the first function
    // beats the second; with no match both kinds are offered.
    if (v == first && (k1 & kPutKinds)) kind = k1;
    else if (second && v == second && (k2 & kPutKinds)) kind = k2;
    else if (first == VT_VARIANT && (k1 & kPutKinds)) kind = k1;
    else if (second == VT_VARIANT && (k2 & kPutKinds)) kind = k2;
    else kind = kPutKinds;
  }
  // A put by reference alone is kept just for a by-reference value; any other value offers both
  // kinds.
  if (kind == DISPATCH_PROPERTYPUTREF && !by_ref) kind = kPutKinds;
  return kind;
}

// ---------------------------------------------------------------- CParamCache

CParamCache::CParamCache() = default;

uint32_t CParamCache::Hash(DISPID dispid) {
  // Arithmetic shifts and wrapping arithmetic on a signed 32-bit word.
  int32_t k = dispid;
  auto add = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
  auto shl = [](int32_t a, int n) { return int32_t(uint32_t(a) << n); };
  k = add(k, ~shl(k, 15));
  k ^= k >> 10;
  k = add(k, shl(k, 3));
  k ^= k >> 6;
  k = add(k, ~shl(k, 11));
  k ^= k >> 16;
  return uint32_t(k);
}

// The result points into a bucket's vector, so a later Store or Clear can leave it dangling.
const CParamTypes *CParamCache::Find(DISPID dispid, bool put) const {
  if (buckets_.empty()) return nullptr;
  uint32_t h = Hash(dispid);
  for (const Node &node : buckets_[h % bucket_count_])
    if (node.hash == h && node.put == put && node.dispid == dispid) return &node.types;
  return nullptr;
}

HRESULT CParamCache::Store(DISPID dispid, bool put, const CParamTypes &types) {
  try {
    // Buckets are made on the first Store; until then Find answers null without hashing.
    if (buckets_.empty()) buckets_.resize(bucket_count_);
    uint32_t h = Hash(dispid);
    auto &bucket = buckets_[h % bucket_count_];
    for (Node &node : bucket)
      if (node.hash == h && node.put == put && node.dispid == dispid) {
        node.types = types;
        return S_OK;
      }
    // The count rises after the insert, so an exception leaves it unchanged.
    bucket.insert(bucket.begin(), Node{dispid, put, h, types});
    ++entries_;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void CParamCache::Resize(uint32_t buckets) {
  if (!buckets || !buckets_.empty()) return;  // only before the first entry
  bucket_count_ = buckets;
}

void CParamCache::Clear() {
  buckets_.clear();
  buckets_.shrink_to_fit();
  entries_ = 0;
}

// ---------------------------------------------------------------- holder and record

CDispatchHolder::CDispatchHolder(const CDispatchHolder &other)
    : dispatch(other.dispatch), clsid(other.clsid), cache_on(false) {
  if (dispatch) dispatch->AddRef();
}

CDispatchHolder::~CDispatchHolder() {
  cache.Clear();
  if (dispatch) dispatch->Release();
}

CComObjectAg::CComObjectAg() { InterlockedIncrement(&g_live_records); }

CComObjectAg::CComObjectAg(const CComObjectAg &other) {
  InterlockedIncrement(&g_live_records);
  if (other.holder) holder = new (std::nothrow) CDispatchHolder(*other.holder);
  type_info.Set(other.type_info.Get());
  enumerator.Set(other.enumerator.Get());
  if (other.constants) constants = new (std::nothrow) CConstantTree(*other.constants);
  sink = other.sink;
  if (sink) sink->AddHandle();
}

HRESULT CComObjectAg::Init(COleObjectRequest &request) {
  HRESULT hr = request.Resolve(&holder);
  if (SUCCEEDED(hr) && Dispatch()) {
    CTypeInfoReader reader;
    hr = reader.GetDispatchTypeInfo(holder, &type_info);
    // Other failures are returned with the holder already in the record, whose destructor then
    // frees it.
    if (hr == E_NOTIMPL) hr = S_OK;
  }
  return hr;
}

bool CComObjectAg::HasConstants() const { return constants && !constants->IsEmpty(); }

// The enumerator, sink and type information are let go before the holder gives up the record's
// dispatch reference.
CComObjectAg::~CComObjectAg() {
  InterlockedDecrement(&g_live_records);
  enumerator.Set(nullptr);
  if (sink) sink->DropHandle();
  sink = nullptr;
  type_info.Set(nullptr);
  delete holder;
  holder = nullptr;
  delete constants;
  constants = nullptr;
}
