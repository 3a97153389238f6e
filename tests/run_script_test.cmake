# Runs one script through zylrun under Wine in quiet mode with the variable
# dump, and compares what it prints with the expected output beside it.
#   -DZYLRUN=... -DEXEC=tools/wine-exec.sh -DSCRIPT=x.zyl -DEXPECTED=x.out -DWORK=dir
cmake_minimum_required(VERSION 3.20)
get_filename_component(name "${SCRIPT}" NAME_WE)
file(MAKE_DIRECTORY "${WORK}")
set(log "${WORK}/${name}.log")
file(REMOVE "${log}")
execute_process(COMMAND "${EXEC}" "${ZYLRUN}" -q "${log}" -d "${SCRIPT}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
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
