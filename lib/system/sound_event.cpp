// Named system sounds for the processor's boxes and dialogs.
#include "lib/system/system_services.h"
#include <mmsystem.h>
#include <cstdio>
#include "lib/files/file_exist.h"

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

// The sound flags a script may give: SND_ASYNC, SND_NODEFAULT, SND_LOOP
// (which brings SND_ASYNC with it) and SND_NOSTOP; 0 plays synchronously.
UINT SoundFlags(int mode) {
  if (mode == kModeQuietAsync) return SND_ASYNC | SND_NODEFAULT;
  UINT flags = UINT(mode) & (SND_ASYNC | SND_NODEFAULT | SND_LOOP | SND_NOSTOP);
  if (flags & SND_LOOP) flags |= SND_ASYNC;
  return flags;
}

}  // namespace

int PlaySoundEvent(BDS *bds, const char *name, int mode) {
  if (!name || bds->quiet.quiet_mode) return 0;
  uint16_t err = bds->error.err;
  UINT flags = SoundFlags(mode);
  char path[MAX_PATH] = "";
  if (!*name || IsSchemeSound(name)) {
    sndPlaySoundA(name, flags);
  } else if (LocateFile(bds, path, name, MAX_PATH, 0) & 0xFFFF) {
    sndPlaySoundA(path, flags);
  } else if (mode == kModeQuietAsync) {
    bds->error.err = err;
    return 1;
  } else {
    sndPlaySoundA("SystemDefault", flags);
  }
  if (mode == kModeQuietAsync) bds->error.err = err;
  return bds->error.err ? 0 : 1;
}
