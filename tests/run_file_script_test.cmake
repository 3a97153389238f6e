# Runs one file-library script in a fresh folder of its own and compares its
# variable dump with the expected output beside it. Header lines of the
# script prepare the folder:
#   ; drive: M          the drive letter M: names the folder (a link in the
#                       prefix's dosdevices, removed afterwards)
#   ; sparse: NAME SIZE a sparse file of SIZE bytes in the folder
#   ; port: com9 NAME   the device name com9 writes to the empty file NAME of
#                       the folder (a dosdevices link, removed afterwards)
# The fixture files of tests/scripts/files/fixtures are copied into its
# subfolder "fixtures" first.
#   -DZYLRUN=... -DEXEC=tools/wine-exec.sh -DSCRIPT=x.zyl -DEXPECTED=x.out -DWORK=dir -DFIXTURES=dir
cmake_minimum_required(VERSION 3.20)
get_filename_component(name "${SCRIPT}" NAME_WE)
set(folder "${WORK}/${name}")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(GLOB fixtures "${FIXTURES}/*")
if(fixtures)
  file(COPY ${fixtures} DESTINATION "${folder}/fixtures")
endif()

if(NOT DEFINED ENV{WINEPREFIX})
  message(FATAL_ERROR "WINEPREFIX is not set: run the tests through tools/run-tests.sh")
endif()
set(links "")
file(STRINGS "${SCRIPT}" header REGEX "^; (drive|sparse|port): ")
foreach(line IN LISTS header)
  if(line MATCHES "^; drive: ([A-Za-z])$")
    string(TOLOWER "${CMAKE_MATCH_1}" letter)
    set(link "$ENV{WINEPREFIX}/dosdevices/${letter}:")
    file(REMOVE "${link}")
    file(CREATE_LINK "${folder}" "${link}" SYMBOLIC)
    list(APPEND links "${link}")
  elseif(line MATCHES "^; port: ([a-z]+[0-9]) ([^ ]+)$")
    set(link "$ENV{WINEPREFIX}/dosdevices/${CMAKE_MATCH_1}")
    file(TOUCH "${folder}/${CMAKE_MATCH_2}")
    file(REMOVE "${link}")
    file(CREATE_LINK "${folder}/${CMAKE_MATCH_2}" "${link}" SYMBOLIC)
    list(APPEND links "${link}")
  elseif(line MATCHES "^; sparse: ([^ ]+) ([0-9]+)$")
    get_filename_component(parent "${folder}/${CMAKE_MATCH_1}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    execute_process(COMMAND truncate -s "${CMAKE_MATCH_2}" "${folder}/${CMAKE_MATCH_1}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not make the sparse file ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

# The run and the comparison are those of every script test, in the folder.
execute_process(COMMAND "${CMAKE_COMMAND}" -DZYLRUN=${ZYLRUN} -DEXEC=${EXEC} -DSCRIPT=${SCRIPT} -DEXPECTED=${EXPECTED}
                        -DWORK=${WORK} -DCWD=${folder} -P "${CMAKE_CURRENT_LIST_DIR}/run_script_test.cmake"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(link IN LISTS links)
  file(REMOVE "${link}")
endforeach()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}${err}")
endif()
file(REMOVE_RECURSE "${folder}")
