# Script mode: writes the dynamic list of a shared library (see KvLink.cmake).
#   cmake -DNM=<nm> -DOBJECTS="<a.o>|<b.o>|..." -DOUT=<file> -P KvDynamicList.cmake
# Lists the global data the objects define, except type information (_ZTI), type
# names (_ZTS) and virtual tables (_ZTV); the file is rewritten only when it changes.
string(REPLACE "|" ";" _objects "${OBJECTS}")
# A target with a precompiled header lists the header's compiled form among its objects.
list(FILTER _objects EXCLUDE REGEX "\\.(gch|pch)$")
execute_process(COMMAND ${NM} -g --defined-only ${_objects}
                OUTPUT_VARIABLE _nm RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed: ${_err}")
endif()
# "<value> <type> <name>": data are B/b (zeroed), D/d, G/g, R/r (read-only), S/s,
# V/v (weak objects) and u (unique globals).
string(REGEX MATCHALL "[0-9a-f]+ [BDGRSVuv] [^\n]+" _lines "${_nm}")
list(TRANSFORM _lines REPLACE "^[0-9a-f]+ . " "")
list(FILTER _lines EXCLUDE REGEX "^_ZT[ISV]")
list(REMOVE_DUPLICATES _lines)
list(SORT _lines)
set(_text "{\n")
foreach(_name IN LISTS _lines)
  string(APPEND _text "  \"${_name}\";\n")
endforeach()
string(APPEND _text "};\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${_text}")
