# The layering of the sources, checked on their includes:
# - lib/ uses of the engine only engine/core, the error interfaces
#   (engine/errors), the message pumps every waiting built-in serves
#   (engine/exec/message_pump.h) and the keyword ids by which built-ins that
#   share one operation tell their keyword (engine/lex/keyword_ids.h);
# - engine/core includes nothing of lex, eval, exec or dispatch/, and of lib/
#   only the array object's reference interface (lib/values/arrays.h), which
#   value cells need;
# - nothing below host/ (engine, lib, com, ui) includes host/.
# An include that breaks a rule fails the test, unless it is one of the
# known ones listed below; a listed one that is gone fails it too, so the
# list only shrinks.
#   cmake -DROOT=<sources> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)

# Known breaches: "file|included header", each with the reason it stands.
set(known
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
)

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/engine/*.cpp" "${ROOT}/engine/*.h" "${ROOT}/lib/*.cpp"
     "${ROOT}/lib/*.h" "${ROOT}/com/*.cpp" "${ROOT}/com/*.h" "${ROOT}/ui/*.cpp" "${ROOT}/ui/*.h")
set(failures "")
set(seen "")
foreach(source IN LISTS sources)
  file(STRINGS "${ROOT}/${source}" lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    set(rule "")
    if(header MATCHES "^host/")
      set(rule "nothing below host/ includes host/")
    elseif(source MATCHES "^lib/" AND header MATCHES "^engine/" AND NOT header MATCHES "^engine/(core|errors)/"
           AND NOT header STREQUAL "engine/exec/message_pump.h" AND NOT header STREQUAL "engine/lex/keyword_ids.h")
      set(rule "lib/ uses only engine/core, engine/errors, the message pumps and the keyword ids")
    elseif(source MATCHES "^engine/core/" AND header MATCHES "^(engine/(lex|eval|exec)|dispatch)/")
      set(rule "engine/core includes no lex, eval, exec or dispatch")
    elseif(source MATCHES "^engine/core/" AND header MATCHES "^lib/" AND NOT header STREQUAL "lib/values/arrays.h")
      set(rule "engine/core includes of lib/ only lib/values/arrays.h")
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
