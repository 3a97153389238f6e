# Sources of the processor, by folder. Each module adds its files here
# (one line each, kept sorted within its folder).
set(ZYL_SOURCES
  engine/error_box.cpp
  engine/error_info.cpp
  engine/heap.cpp
  engine/host_call.cpp
  engine/keyword_table.cpp
  engine/line_loop.cpp
  engine/message_pump.cpp
  engine/messages.cpp
  engine/process_state.cpp
  engine/scramble.cpp
  host/dlg_point.cpp
  host/dll_init.cpp
  host/dll_services.cpp
  host/encoded_script.cpp
  host/includes.cpp
  host/script_codec.cpp
  host/settings.cpp
  lib/system/dde.cpp
  lib/system/foreground.cpp
  lib/system/media_notify.cpp
  lib/system/perf_counters.cpp
  lib/system/registry_keys.cpp
  com/com_services.cpp
  ui/window_procs.cpp
)
