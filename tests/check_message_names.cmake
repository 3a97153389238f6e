# Message numbers have one name each, the one engine/errors/message_ids.h
# gives them from the string table: a constant of a source's own named
# kErr... or kMsg... whose value is a message of the table fails the test.
#   cmake -DROOT=<sources> -P check_message_names.cmake
cmake_minimum_required(VERSION 3.20)

file(STRINGS "${ROOT}/resources/strings.rc" rc_lines REGEX "^  [0-9]+ \"" ENCODING UTF-8)
set(messages "")
foreach(line IN LISTS rc_lines)
  string(REGEX MATCH "^  ([0-9]+)" number "${line}")
  list(APPEND messages "${CMAKE_MATCH_1}")
endforeach()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/engine/*.cpp" "${ROOT}/engine/*.h" "${ROOT}/lib/*.cpp"
     "${ROOT}/lib/*.h" "${ROOT}/com/*.cpp" "${ROOT}/com/*.h" "${ROOT}/ui/*.cpp" "${ROOT}/ui/*.h"
     "${ROOT}/dispatch/*.cpp" "${ROOT}/dispatch/*.h" "${ROOT}/host/*.cpp" "${ROOT}/host/*.h")
set(failures "")
foreach(source IN LISTS sources)
  file(STRINGS "${ROOT}/${source}" lines REGEX "constexpr [A-Za-z0-9_ ]+ k(Err|Msg)[A-Z][A-Za-z0-9_]* = [0-9]+;")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "(k(Err|Msg)[A-Z][A-Za-z0-9_]*) = ([0-9]+);" found "${line}")
    if(CMAKE_MATCH_3 IN_LIST messages)
      string(APPEND failures "  ${source}: ${CMAKE_MATCH_1} = ${CMAKE_MATCH_3}: use the message's kMsg name\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Message numbers named outside the message header:\n${failures}")
endif()
