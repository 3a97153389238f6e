// Named system sounds for the processor's boxes and dialogs.
#include "lib/system/system_services.h"
#include <mmsystem.h>
#include <cstdio>

namespace {

constexpr int kModeQuietAsync = 99;

// A sound of the user's sound scheme: its key there has a default value.
bool IsSchemeSound(const char *name) {
  char key[300];
  snprintf(key, sizeof key, "AppEvents\\Schemes\\Apps\\.Default\\%s\\.Current", name);
  char value[MAX_PATH];
  LONG size = sizeof value;
  return RegQueryValueA(HKEY_CURRENT_USER, key, value, &size) == ERROR_SUCCESS;
}

bool IsSoundFile(const char *name, char *path) {
  DWORD n = SearchPathA(nullptr, name, nullptr, MAX_PATH, path, nullptr);
  return n && n < MAX_PATH;
}

}  // namespace

int PlaySoundEvent(BDS *bds, const char *name, int mode) {
  if (!name || bds->quiet.quiet_mode) return 0;
  uint16_t err = bds->error.err;
  UINT flags = mode == kModeQuietAsync ? (SND_ASYNC | SND_NODEFAULT) : mode ? SND_SYNC : SND_ASYNC;
  char path[MAX_PATH];
  int answer;
  if (IsSchemeSound(name)) answer = sndPlaySoundA(name, flags);
  else if (IsSoundFile(name, path)) answer = sndPlaySoundA(path, flags);
  else if (mode == kModeQuietAsync) answer = 1;
  else answer = sndPlaySoundA("SystemDefault", flags);
  if (mode == kModeQuietAsync) bds->error.err = err;
  return answer;
}
