# Runs a script with an error through "zylrun -e", the way tools/zylrun.sh
# runs it on a display no one sees: the run must end on its own (no box
# waits), with status 1 and the error on standard error.
#   -DZYLRUN=... -DEXEC=tools/wine-exec.sh -DSCRIPT=x.zyl
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${EXEC}" "${ZYLRUN}" -e "${SCRIPT}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
get_filename_component(name "${SCRIPT}" NAME)
set(want "${name}\\(3\\): error 3061: Illegal Syntax\r?\n    b = a \\+")
if(NOT rc EQUAL 1 OR NOT err MATCHES "${want}")
  message(FATAL_ERROR "zylrun -e: exit ${rc} (want 1)\n--- stderr\n${err}\n--- want (regex)\n${want}\n--- stdout\n${out}")
endif()
