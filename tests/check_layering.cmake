# The layering of the sources, checked on their includes. The floors, lowest
# first: engine/ (values, variables, the heap, the line loop and its stages),
# lib/ (the libraries of values, files and the system), com/ (COM), ui/ (the
# dialogs), dispatch/ (the routing of built-in calls to all of them) and
# host/ (the exported entry points). The rules:
# - no folder includes a floor above its own: nothing below host/ includes
#   host/, nothing below dispatch/ includes dispatch/ (the evaluator reaches
#   it only through engine/eval/builtin_call.h, which dispatch/ defines), the
#   engine includes nothing of lib/, com/ or ui/, lib/ nothing of com/ or ui/,
#   com/ nothing of ui/ (a dialog's COM events reach its procedure through
#   the call ui/ registers in com/dialog_events.h);
# - lib/ uses of the engine only engine/core, the error interfaces
#   (engine/errors), the message pumps every waiting built-in serves
#   (engine/exec/message_pump.h) and the keyword ids by which built-ins that
#   share one operation tell their keyword (engine/lex/keyword_ids.h);
# - engine/core includes nothing of lex, eval, exec or debug.
# An include that breaks a rule fails the test, unless it is one of the
# known ones listed below; a listed one that is gone fails it too, so the
# list only shrinks.
#   cmake -DROOT=<sources> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)

# Known breaches: "file|included header", each with the reason it stands.
set(known
  # Value cells and variables hold VARIANTs: copying, comparing, converting and
  # releasing a cell goes through the COM layer's entries for the engine.
  "engine/core/host_call.cpp|com/value_variant.h"
  "engine/core/value_cell.cpp|com/value_variant.h"
  "engine/core/variables.cpp|com/value_variant.h"
  "engine/core/variables.cpp|com/com_services.h"
  "engine/exec/jump_statements.cpp|com/value_variant.h"
  # Subscripts of a VARIANT array are read and written where those of a
  # script array are; VarType's text is the COM layer's type name.
  "engine/eval/evaluator.cpp|com/safe_arrays.h"
  "engine/eval/special_forms.cpp|com/safe_arrays.h"
  "engine/eval/special_forms.cpp|com/variant_type_names.h"
  # ForEach walks COM collections and VARIANT arrays.
  "engine/exec/collection_walk.cpp|com/collections.h"
  # The report of what a run left open counts the open COM objects.
  "engine/errors/resource_report.cpp|com/collections.h"
  # The error box, the traceback, the step dialog and Beep bring their
  # window forward, lift an input block and sound as the system library does.
  "engine/debug/step_dialog.cpp|lib/system/system_services.h"
  "engine/errors/error_box.cpp|lib/system/system_services.h"
  "engine/errors/extender_error.cpp|lib/system/system_services.h"
  "engine/errors/messages.cpp|lib/system/system_services.h"
  "engine/errors/traceback.cpp|lib/system/system_services.h"
  "engine/exec/statements.cpp|lib/system/system_services.h"
  # The trace's header records the elevation, the manifest and the trust of
  # the host and the time as the library functions give them; its values'
  # VARIANT types by the COM layer's names.
  "engine/debug/trace.cpp|lib/system/probes.h"
  "engine/debug/trace.cpp|lib/system/trust.h"
  "engine/debug/trace.cpp|lib/values/time_date.h"
  "engine/debug/trace.cpp|com/value_variant.h"
  "engine/debug/trace.cpp|com/variant_type_names.h"
  # The DBCS-safe bounded copies and the name comparison live with the tokenizer.
  "engine/core/variables.cpp|engine/lex/tokenizer.h"
  # Sorting and searching compare elements with the script's own comparison operators.
  "lib/values/array_functions.cpp|engine/eval/operators.h"
  # StrCat, Average, Max and Min read their own argument lists with the evaluator.
  "lib/values/value_lists.cpp|engine/eval/evaluator.h"
  "lib/values/value_lists.cpp|engine/lex/tokenizer.h"
  # IntControl disables keywords and reads the host's keyword table.
  "lib/system/intcontrol.cpp|engine/lex/keyword_table.h"
  "lib/system/intcontrol.cpp|engine/lex/tokenizer.h"
  # IntControl 78 frees the user-defined functions, 78 and 96 the DLL callbacks.
  "lib/system/intcontrol.cpp|engine/exec/udf.h"
  "lib/system/intcontrol.cpp|host/dll_callbacks.h"
  # The menu-path search of a window's menu is the one the host's services
  # offer extenders; the window-menu checks share it.
  "lib/system/process_windows.cpp|host/dll_services.h"
  # The file and window texts are copied with the tokenizer's bounded copies.
  "lib/files/fs_text.h|engine/lex/tokenizer.h"
  "lib/system/window_lookup.h|engine/lex/tokenizer.h"
  # IntControl 13 with 7777 runs a script held in a binary buffer: it decodes,
  # prepares and runs it as the host's scripts are run; 71 dumps the tables.
  "lib/system/intcontrol_actions.cpp|engine/debug/trace.h"
  "lib/system/intcontrol_actions.cpp|engine/exec/line_loop.h"
  "lib/system/intcontrol_actions.cpp|engine/exec/structure_stack.h"
  "lib/system/intcontrol_actions.cpp|engine/exec/udf.h"
  "lib/system/intcontrol_actions.cpp|engine/lex/keyword_table.h"
  "lib/system/intcontrol_actions.cpp|engine/lex/tokenizer.h"
  "lib/system/intcontrol_actions.cpp|engine/lex/scramble.h"
  "lib/system/intcontrol_actions.cpp|host/encoded_script.h"
  "lib/system/intcontrol_actions.cpp|host/extenders.h"
  "lib/system/intcontrol_actions.cpp|host/script_loader.h"
  # The listings ask the host's "itemizenull" function, found in its keyword table.
  "lib/files/file_listings.cpp|engine/lex/keyword_table.h"
  "lib/files/file_listings.cpp|engine/lex/tokenizer.h"
  # A logon's token is recorded as the host records it (DLLServices 32).
  "lib/system/logon.cpp|host/dll_services.h"
  # WinCloseNot reads its own argument list with the evaluator.
  "lib/system/window_close_not.cpp|engine/eval/evaluator.h"
  # IntControl 1 shows its texts in the clipped message box of the ask boxes.
  "lib/system/intcontrol_actions.cpp|ui/ask_boxes.h"
  # Wallpaper sets the Active Desktop's, SendMenusToEx walks command bars:
  # both are COM objects.
  "lib/system/window_lists.cpp|com/active_desktop.h"
  "lib/system/process_windows.cpp|com/command_bars.h"
)

# The floor of a path, 0 (engine/) to 5 (host/); -1 outside the floors.
set(floors engine lib com ui dispatch host)
function(floor_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  list(FIND floors "${top}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/engine/*.cpp" "${ROOT}/engine/*.h" "${ROOT}/lib/*.cpp"
     "${ROOT}/lib/*.h" "${ROOT}/com/*.cpp" "${ROOT}/com/*.h" "${ROOT}/ui/*.cpp" "${ROOT}/ui/*.h"
     "${ROOT}/dispatch/*.cpp" "${ROOT}/dispatch/*.h")
set(failures "")
set(seen "")
foreach(source IN LISTS sources)
  floor_of("${source}" source_floor)
  file(STRINGS "${ROOT}/${source}" lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    floor_of("${header}" header_floor)
    set(rule "")
    if(header_floor GREATER source_floor)
      list(GET floors ${source_floor} below)
      list(GET floors ${header_floor} above)
      set(rule "${below}/ includes nothing of ${above}/, a floor above its own")
    elseif(source MATCHES "^lib/" AND header MATCHES "^engine/" AND NOT header MATCHES "^engine/(core|errors)/"
           AND NOT header STREQUAL "engine/exec/message_pump.h" AND NOT header STREQUAL "engine/lex/keyword_ids.h")
      set(rule "lib/ uses only engine/core, engine/errors, the message pumps and the keyword ids")
    elseif(source MATCHES "^engine/core/" AND header MATCHES "^engine/(lex|eval|exec|debug)/")
      set(rule "engine/core includes no lex, eval, exec or debug")
    endif()
    if(rule)
      if("${source}|${header}" IN_LIST known)
        list(APPEND seen "${source}|${header}")
      else()
        string(APPEND failures "  ${source} includes ${header}: ${rule}\n")
      endif()
    endif()
  endforeach()
endforeach()
foreach(entry IN LISTS known)
  if(NOT entry IN_LIST seen)
    string(APPEND failures "  known breach ${entry} is gone: take it off the list\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the layering:\n${failures}")
endif()
