# Sources of the processor, by folder. Each module adds its files here.
set(ZYL_SOURCES
  engine/heap.cpp
  engine/message_pump.cpp
  engine/messages.cpp
  engine/process_state.cpp
  host/dlg_point.cpp
  host/dll_init.cpp
  host/settings.cpp
  lib/system/dde.cpp
  lib/system/foreground.cpp
  lib/system/media_notify.cpp
  lib/system/perf_counters.cpp
  lib/system/registry_keys.cpp
  com/com_services.cpp
  ui/window_procs.cpp
)
