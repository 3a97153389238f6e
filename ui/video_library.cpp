// The DrawDib entry points of the video library, loaded on first use.
#include "ui/video_library.h"

namespace {

// A null module yields a null entry, so a failed load overwrites all four pointers with null.
FARPROC Entry(HMODULE module, const char *name) { return module ? GetProcAddress(module, name) : nullptr; }

}  // namespace

bool VideoLibraryReady(BDS *bds) {
  // A recorded handle is not enough: if the DLL is no longer mapped, the stored entries would
  // dangle, so they are fetched again.
  if (!bds->api.video_module || !GetModuleHandleA("msvfw32.dll")) {
    // The error mode is process-wide, hence the restore right after loading.
    UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    bds->api.video_module = LoadLibraryA("msvfw32.dll");
    SetErrorMode(old_mode);
    HMODULE v = bds->api.video_module;
    bds->api.draw_dib_open = Entry(v, "DrawDibOpen");
    bds->api.draw_dib_realize = Entry(v, "DrawDibRealize");
    bds->api.draw_dib_draw = Entry(v, "DrawDibDraw");
    bds->api.draw_dib_close = Entry(v, "DrawDibClose");
  }
  return bds->api.draw_dib_open && bds->api.draw_dib_realize && bds->api.draw_dib_draw && bds->api.draw_dib_close;
}

void FreeVideoLibrary(BDS *bds) {
  if (bds->api.video_module) FreeLibrary(bds->api.video_module);
  // With the handle cleared, a repeated call frees nothing twice.
  bds->api.video_module = nullptr;
  bds->api.draw_dib_open = bds->api.draw_dib_realize = bds->api.draw_dib_draw = bds->api.draw_dib_close = nullptr;
}
