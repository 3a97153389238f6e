// Calls into the host command procedure.
#include "engine/host_call.h"
#include "host/dll_services.h"
#include <cstring>

void FillExtenderServices(BDS *bds, ExtenderServices *s, ExprCell *result) {
  memset(s, 0, sizeof *s);
  s->bds = bds;
  s->result = result;
  s->version = kServicesVersion;
  s->size = sizeof *s;
  s->dll_services = reinterpret_cast<void *>(&DLLServices);
  s->bds_handle = bds->bds_handle;
  s->logon_token = bds->logon_token;
  s->hwnd_host = bds->hwnd_host;
}

int32_t CallHostHook(BDS *bds, int32_t id, const char *const *texts, int count) {
  if (!bds->host_command_proc) return 0;
  ExtenderArgRecord records[5];
  memset(records, 0, sizeof records);
  for (int i = 0; i < 5; ++i) {
    records[i].flags = VAL_STRING;
    records[i].text = const_cast<char *>(i < count && texts[i] ? texts[i] : "");
  }
  ExtenderArgRecord empty;
  memset(&empty, 0, sizeof empty);
  ExtenderServices services;
  FillExtenderServices(bds, &services, nullptr);
  char dir[MAX_PATH];
  DWORD had_dir = GetCurrentDirectoryA(MAX_PATH, dir);
  int32_t answer = bds->host_command_proc(bds->hwnd_owner, bds->host_module, kExtenderTag, id,
                                          reinterpret_cast<void *>(&ViperAnswer), &services, nullptr, records, 5,
                                          &empty);
  // The host may have raised an error (a stop request is 9012): it stays.
  if (had_dir && had_dir < MAX_PATH) SetCurrentDirectoryA(dir);
  return answer;
}

extern "C" int32_t WINAPI ViperAnswer(int32_t code, int32_t, ExtenderServices *services,
                                      ExtenderArgRecord *answer) {
  // Notifications carry no result cell; function answers are stored by the
  // extender module.
  if (!services || !services->result || !answer) return code;
  return code;
}
