# Writes the header of message numbers from the string table: every entry of
# resources/strings.rc names its number in a trailing comment
# ("  1039 "WinClose: Window not found"  // kMsgWinCloseWindowNotFound").
#   cmake -DRC=strings.rc -DOUT=message_ids.h -P message_ids.cmake
file(STRINGS "${RC}" rc_lines ENCODING UTF-8)
set(body "")
set(count 0)
foreach(line IN LISTS rc_lines)
  if(line MATCHES "^  ([0-9]+) \".*\"  // (kMsg[A-Za-z0-9_]+)$")
    string(APPEND body "  ${CMAKE_MATCH_2} = ${CMAKE_MATCH_1},\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^  [0-9]+ \"")
    message(FATAL_ERROR "strings.rc: an entry without its name: ${line}")
  endif()
endforeach()
set(text "// Generated from resources/strings.rc by cmake/message_ids.cmake: do not edit.
// The number of every message of the string table, by the name its entry
// gives. A failure is reported by storing one of these in the error word.
#pragma once
#include <cstdint>

enum MessageId : uint16_t {
${body}};
")
# Rewritten only when it changes, so that a table edit that keeps the names
# rebuilds nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
