// The Active Desktop road to the wallpaper: options, file, then the change
// applied in full (saved, the desktop's page rebuilt, the desktop redrawn).
#include "com/active_desktop.h"
#include <windows.h>
#include <wininet.h>
#include <shlobj.h>
#include <shlguid.h>

namespace {
constexpr int kFileMax = MAX_PATH - 1;
}

int SetActiveDesktopWallpaper(BDS *, const char *file, int style) {
  // A name too long for the shell is refused whole rather than cut, so that
  // no other file becomes the wallpaper.
  wchar_t name[kFileMax + 1];
  if (!MultiByteToWideChar(CP_ACP, 0, file ? file : "", -1, name, kFileMax + 1)) return 0;
  if (FAILED(CoInitialize(nullptr))) return 0;
  int applied = 0;
  IActiveDesktop *desktop = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop,
                                 reinterpret_cast<void **>(&desktop))) &&
      desktop) {
    WALLPAPEROPT options = {sizeof options, DWORD(style == 1 ? WPSTYLE_TILE : style == 2 ? WPSTYLE_STRETCH
                                                                                      : WPSTYLE_CENTER)};
    // the style alone does not decide: the change stands or falls with the file
    desktop->SetWallpaperOptions(&options, 0);
    if (SUCCEEDED(desktop->SetWallpaper(name, 0)))
      applied = SUCCEEDED(desktop->ApplyChanges(AD_APPLY_ALL)) ? 1 : 0;
    desktop->Release();
  }
  CoUninitialize();
  return applied;
}
