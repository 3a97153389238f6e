# Runs one script through zylrun under Wine in quiet mode with the variable
# dump, and compares what it prints with the expected output beside it.
#   -DZYLRUN=... -DEXEC=tools/wine-exec.sh -DSCRIPT=x.zyl -DEXPECTED=x.out -DWORK=dir [-DCWD=dir]
# CWD is the folder the script runs in (default: the script's own, see below;
# -DRUN_IN=dir runs it elsewhere but still from drive Y:).
# With -DCOMPANIONS=dir the script runs as a copy in a folder of its own
# under WORK, beside a copy of every file of that folder, and in that folder.
cmake_minimum_required(VERSION 3.20)
get_filename_component(name "${SCRIPT}" NAME_WE)
get_filename_component(dir "${SCRIPT}" DIRECTORY)
file(MAKE_DIRECTORY "${WORK}")
# Without CWD the script runs from drive Y:, which the test prefix maps to
# the scripts' folder (SCRIPTS_ROOT, else the script's own), and in that
# folder: its path, which the processor writes into the text's line markers
# (and so into every offset), is then the same in every checkout, and the
# files it includes or calls (linked/) are found.
# A drive Y: that an earlier run left pointing elsewhere (another checkout,
# another folder) is pointed at SCRIPTS_ROOT again: the new link is made
# beside it and renamed over it, so that a test running meanwhile never
# finds the drive missing. A script run as a copy (COMPANIONS) or in a
# given folder (CWD) does not use the drive.
set(script_arg "${SCRIPT}")
set(script_file_seen "${SCRIPT}")
if(NOT DEFINED CWD AND NOT COMPANIONS)
  if(NOT SCRIPTS_ROOT)
    set(SCRIPTS_ROOT "${dir}")
  endif()
  set(CWD "${SCRIPTS_ROOT}")
  if(DEFINED ENV{WINEPREFIX} AND IS_DIRECTORY "$ENV{WINEPREFIX}/dosdevices")
    set(drive "$ENV{WINEPREFIX}/dosdevices/y:")
    file(REAL_PATH "${SCRIPTS_ROOT}" root_real)
    set(drive_real "")
    if(IS_SYMLINK "${drive}" OR EXISTS "${drive}")
      file(REAL_PATH "${drive}" drive_real)
    endif()
    if(NOT drive_real STREQUAL root_real)
      string(RANDOM LENGTH 12 tag)
      set(fresh "$ENV{WINEPREFIX}/dosdevices/.y-${tag}")
      file(CREATE_LINK "${SCRIPTS_ROOT}" "${fresh}" SYMBOLIC)
      file(RENAME "${fresh}" "${drive}")
    endif()
    file(RELATIVE_PATH relative "${SCRIPTS_ROOT}" "${SCRIPT}")
    set(script_file_seen "${drive}/${relative}")
    string(REPLACE "/" "\\" relative "${relative}")
    set(script_arg "Y:\\${relative}")
  endif()
endif()
# RUN_IN keeps the script on drive Y: but runs it in another folder (the
# launching tests run beside the build's programs and write files there).
if(RUN_IN)
  file(MAKE_DIRECTORY "${RUN_IN}")
  set(CWD "${RUN_IN}")
endif()
if(COMPANIONS)
  set(place "${WORK}/${name}")
  file(REMOVE_RECURSE "${place}")
  file(MAKE_DIRECTORY "${place}")
  file(GLOB companions "${COMPANIONS}/*")
  file(COPY ${companions} "${SCRIPT}" DESTINATION "${place}")
  get_filename_component(script_file "${SCRIPT}" NAME)
  set(script_arg "${place}/${script_file}")
  set(script_file_seen "${script_arg}")
  set(CWD "${place}")
endif()
# A script the runner cannot open prints nothing, which an empty expected
# output would take for a pass.
if(NOT EXISTS "${script_file_seen}")
  message(FATAL_ERROR "${name}: the script is not where the run looks for it: ${script_file_seen}")
endif()
set(log "${WORK}/${name}.log")
file(REMOVE "${log}")
# A NAME.args beside the script holds its command-line parameters, one a line.
set(ARGS "")
if(EXISTS "${dir}/${name}.args")
  file(STRINGS "${dir}/${name}.args" ARGS)
endif()
# A NAME.opts beside it holds runner options put before the script, one a line.
set(OPTS "")
if(EXISTS "${dir}/${name}.opts")
  file(STRINGS "${dir}/${name}.opts" OPTS)
endif()
execute_process(COMMAND "${EXEC}" "${ZYLRUN}" -q "${log}" -d ${OPTS} "${script_arg}" ${ARGS}
                WORKING_DIRECTORY "${CWD}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
# Whatever it printed, a run whose script could not be loaded tested nothing.
if(err MATCHES "zylrun: cannot (open|read) ")
  message(FATAL_ERROR "${name}: the runner could not load its script (exit ${rc})\n${err}")
endif()
string(REPLACE "\r\n" "\n" out "${out}")
file(READ "${EXPECTED}" want)
string(REPLACE "\r\n" "\n" want "${want}")
if(NOT out STREQUAL want)
  file(WRITE "${WORK}/${name}.actual" "${out}")
  set(logtext "")
  if(EXISTS "${log}")
    file(READ "${log}" logtext)
  endif()
  message(FATAL_ERROR "output of ${name} differs (exit ${rc})\n--- expected\n${want}--- got\n${out}--- stderr\n${err}\n--- error log\n${logtext}")
endif()

# A NAME.err beside the script is what the runner must write to standard
# error.
if(EXISTS "${dir}/${name}.err")
  file(READ "${dir}/${name}.err" want_err)
  string(REPLACE "\r\n" "\n" got_err "${err}")
  if(NOT got_err STREQUAL want_err)
    message(FATAL_ERROR "standard error of ${name} differs\n--- expected\n${want_err}--- got\n${got_err}")
  endif()
endif()

# A NAME.log beside the script is the error log the run must leave: each
# line ends with CR LF, and an entry's date and time read MM/DD/YY HH:MM:SS.
set(expected_log "${dir}/${name}.log")
if(EXISTS "${expected_log}")
  set(logtext "")
  if(EXISTS "${log}")
    file(READ "${log}" logtext)
  endif()
  # file(READ) does not keep CR as it is: the line ends are checked in the bytes.
  set(bare_lf -1)
  if(EXISTS "${log}")
    file(READ "${log}" hex HEX)
    string(REGEX MATCHALL ".." bytes "${hex}")
    set(previous "")
    set(at 0)
    foreach(byte IN LISTS bytes)
      if(byte STREQUAL "0a" AND NOT previous STREQUAL "0d" AND bare_lf EQUAL -1)
        set(bare_lf ${at})
      endif()
      set(previous ${byte})
      math(EXPR at "${at} + 1")
    endforeach()
  endif()
  string(REPLACE "\r\n" "\n" logtext "${logtext}")
  string(REGEX REPLACE "[0-9][0-9]/[0-9][0-9]/[0-9][0-9]  [0-9][0-9]:[0-9][0-9]:[0-9][0-9]" "MM/DD/YY  HH:MM:SS"
         logtext "${logtext}")
  file(READ "${expected_log}" want_log)
  string(REPLACE "\r\n" "\n" want_log "${want_log}")
  if(NOT bare_lf EQUAL -1 OR NOT logtext STREQUAL want_log)
    file(WRITE "${WORK}/${name}.log.actual" "${logtext}")
    message(FATAL_ERROR "error log of ${name} differs (first LF without CR at ${bare_lf}, -1 none)\n--- expected\n${want_log}--- got\n${logtext}")
  endif()
endif()
