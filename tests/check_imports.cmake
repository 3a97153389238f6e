# Fails when an image imports a DLL that is not part of Windows itself, or
# when zyl.dll imports at load time a library it binds on first use
# (engine/core/system_imports.S): that means a call the table lacks.
cmake_minimum_required(VERSION 3.20)
set(system_dlls advapi32 comctl32 comdlg32 crypt32 gdi32 kernel32 mpr msvcrt ole32 oleaut32
    shell32 shlwapi user32 version winmm wintrust zyl)
set(bound_on_first_use crypt32 mpr ole32 oleaut32 shell32 winmm)
foreach(image IN LISTS IMAGES)
  execute_process(COMMAND ${OBJDUMP} -p ${image} OUTPUT_VARIABLE dump)
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL].*" "\\1" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${image} imports ${dll}.dll")
    endif()
    if(image MATCHES "zyl\\.dll$" AND dll IN_LIST bound_on_first_use)
      message(FATAL_ERROR "${image} imports ${dll}.dll at load time: add the functions it calls to system_imports.S")
    endif()
  endforeach()
endforeach()
