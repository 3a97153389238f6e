// The DDE client: conversations on channels 1 to 10 with synchronous
// transactions of text, each bounded by the instance's time-out. Each open
// conversation is registered with its instance, so that the DDEML callback,
// which receives only the conversation, can free the channel of a server
// that ends it.
#include "lib/system/dde_client.h"
#include <ddeml.h>
#include <cstring>
#include "engine/core/result_cell.h"
#include "engine/errors/message_ids.h"
#include "lib/system/system_services.h"

namespace {

constexpr char kNack[] = "***NACK***";
constexpr DWORD kClientFlags =
    APPCMD_CLIENTONLY | CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;
constexpr DWORD kUnlimited = 0x7FFFFFFF;  // the longest synchronous wait DDEML takes

// The open conversations of every instance of the process.
struct Registration {
  HCONV conversation;
  BDS *bds;
};
constexpr int kRegistrations = 64;
Registration g_registrations[kRegistrations];

void Register(HCONV conversation, BDS *bds) {
  for (Registration &r : g_registrations)
    if (!r.conversation) {
      r = {conversation, bds};
      return;
    }
}

void Unregister(HCONV conversation) {
  for (Registration &r : g_registrations)
    if (r.conversation == conversation) r = {};
}

int Fail(BDS *bds, MessageId number) {
  bds->error.err = number;
  return 0;
}

HCONV ConversationOf(const DdeChannel &c) { return static_cast<HCONV>(c.conversation); }

// Frees a channel's handles; the conversation itself is ended by the caller.
void FreeChannel(BDS *bds, DdeChannel &c) {
  if (c.application) DdeFreeStringHandle(bds->res.dde_instance, static_cast<HSZ>(c.application));
  if (c.topic) DdeFreeStringHandle(bds->res.dde_instance, static_cast<HSZ>(c.topic));
  Unregister(ConversationOf(c));
  c = DdeChannel{};
}

// A conversation the server ended whose notice never came (some systems
// mark it disconnected without calling back): its channel is freed here
// as the callback would have done.
bool Ended(BDS *bds, DdeChannel &c) {
  if (!c.conversation) return false;
  CONVINFO info{};
  info.cb = sizeof info;
  if (DdeQueryConvInfo(ConversationOf(c), QID_SYNC, &info) && (info.wStatus & ST_CONNECTED)) return false;
  FreeChannel(bds, c);
  return true;
}

// The open channel of a script's number: null with 3152 (outside 1..10) or
// `not_open`.
DdeChannel *OpenChannel(BDS *bds, int32_t channel, MessageId not_open) {
  if (channel < 1 || channel > kDdeChannels) return Fail(bds, kMsgDDEReqBadChannelNumber), nullptr;
  DdeChannel &c = bds->lib.dde_channels[channel - 1];
  if (!c.conversation || Ended(bds, c)) return Fail(bds, not_open), nullptr;
  return &c;
}

DWORD Timeout(const BDS *bds) { return int32_t(bds->settings.dde_timeout) == -1 ? kUnlimited : bds->settings.dde_timeout; }

// Serves the thread's messages for a moment after a transaction: DDEML
// needs its window messages handled before the next transaction of the
// conversation is taken.
void ServeMessages() {
  DWORD end = GetTickCount() + 20;
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {  // left for the loop that waits for it
        PostQuitMessage(int(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(1);
  } while (int32_t(end - GetTickCount()) > 0);
}

HDDEDATA Transaction(BDS *bds, DdeChannel &c, const char *data, HSZ item, UINT format, UINT type) {
  DWORD length = data ? DWORD(strlen(data) + 1) : 0;
  HDDEDATA answer = DdeClientTransaction(reinterpret_cast<BYTE *>(const_cast<char *>(data)), length,
                                         ConversationOf(c), item, format, type, Timeout(bds), nullptr);
  ServeMessages();
  return answer;
}

}  // namespace

extern "C" HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA, ULONG_PTR,
                                            ULONG_PTR) {
  if (type != XTYP_DISCONNECT) return nullptr;
  for (Registration &r : g_registrations) {
    if (r.conversation != conversation) continue;
    BDS *bds = r.bds;
    for (DdeChannel &c : bds->lib.dde_channels)
      if (ConversationOf(c) == conversation) FreeChannel(bds, c);
    r = {};
  }
  return nullptr;
}

int FnDDEInitiate(BDS *bds, const char *application, const char *topic) {
  if (!bds->res.dde_active) {
    DWORD instance = 0;
    if (DdeInitializeA(&instance, ClientCallback, kClientFlags, 0) != DMLERR_NO_ERROR)
      return Fail(bds, kMsgDDEReqNullHandleReturned);
    bds->res.dde_instance = instance;
    bds->res.dde_active = 1;
  }
  for (DdeChannel &c : bds->lib.dde_channels) Ended(bds, c);
  int index = 0;
  while (index < kDdeChannels && bds->lib.dde_channels[index].conversation) ++index;
  if (index == kDdeChannels) return Fail(bds, kMsgDDEInitiateTooManyDDEConversations);
  DdeChannel &c = bds->lib.dde_channels[index];
  HSZ service = DdeCreateStringHandleA(bds->res.dde_instance, application ? application : "", CP_WINANSI);
  HSZ subject = service ? DdeCreateStringHandleA(bds->res.dde_instance, topic ? topic : "", CP_WINANSI) : nullptr;
  if (!service || !subject) {
    if (service) DdeFreeStringHandle(bds->res.dde_instance, service);
    return Fail(bds, kMsgDDEInitiateCreateStringFailure);
  }
  HCONV conversation = DdeConnect(bds->res.dde_instance, service, subject, nullptr);
  ServeMessages();
  if (!conversation) {
    DdeFreeStringHandle(bds->res.dde_instance, service);
    DdeFreeStringHandle(bds->res.dde_instance, subject);
    return 0;
  }
  c = {conversation, service, subject};
  Register(conversation, bds);
  return index + 1;
}

int FnDDEExecute(BDS *bds, int32_t channel, const char *command) {
  DdeChannel *c = OpenChannel(bds, channel, kMsgDDEInitiateBadChannelNumber);
  if (!c) return 0;
  return Transaction(bds, *c, command ? command : "", nullptr, CF_TEXT, XTYP_EXECUTE) ? 1 : 0;
}

int FnDDEPoke(BDS *bds, int32_t channel, const char *item, const char *data) {
  DdeChannel *c = OpenChannel(bds, channel, kMsgDDEInitiateBadChannelNumber);
  if (!c) return 0;
  HSZ name = DdeCreateStringHandleA(bds->res.dde_instance, item ? item : "", CP_WINANSI);
  if (!name) return Fail(bds, kMsgDDEReqCreateStringFailed);
  HDDEDATA answer = Transaction(bds, *c, data ? data : "", name, CF_TEXT, XTYP_POKE);
  DdeFreeStringHandle(bds->res.dde_instance, name);
  return answer ? 1 : 0;
}

int FnDDERequest(BDS *bds, ExprCell *result, int32_t channel, const char *item) {
  DdeChannel *c = OpenChannel(bds, channel, kMsgDDEInitiateBadChannelNumber);
  if (!c) return 0;
  HSZ name = DdeCreateStringHandleA(bds->res.dde_instance, item ? item : "", CP_WINANSI);
  if (!name) return Fail(bds, kMsgDDEReqCreateStringFailed);
  HDDEDATA data = Transaction(bds, *c, nullptr, name, CF_TEXT, XTYP_REQUEST);
  DdeFreeStringHandle(bds->res.dde_instance, name);
  if (!data) return SetTextResult(bds, result, kNack);
  DWORD size = 0;
  BYTE *bytes = DdeAccessData(data, &size);
  if (!bytes) {
    DdeFreeDataHandle(data);
    return Fail(bds, kMsgDDEReqGlobalLockFailed);
  }
  // At most what the server handed over: its text need not end in a NUL.
  const char *text = reinterpret_cast<const char *>(bytes);
  int answer = SetTextResult(bds, result, text, uint32_t(strnlen(text, size)));
  DdeUnaccessData(data);
  DdeFreeDataHandle(data);
  return answer;
}

int FnDDETerminate(BDS *bds, int32_t channel) {
  DdeChannel *c = OpenChannel(bds, channel, kMsgDDETerminateChannelNotOpen);
  if (!c) return 0;
  DdeDisconnect(ConversationOf(*c));
  FreeChannel(bds, *c);
  return 1;
}

int FnDDETimeout(BDS *bds, int32_t milliseconds) {
  int32_t old = int32_t(bds->settings.dde_timeout);
  bds->settings.dde_timeout = uint32_t(milliseconds);
  return old;
}

void DdeShutdown(BDS *bds) {
  for (int channel = 1; channel <= kDdeChannels; ++channel)
    if (bds->lib.dde_channels[channel - 1].conversation) FnDDETerminate(bds, channel);
  if (bds->res.dde_instance) DdeUninitialize(bds->res.dde_instance);
  bds->res.dde_instance = 0;
  bds->res.dde_active = 0;
}
