# kv_bytes_of(FILE OUT): the bytes of FILE as a C array initializer ("0x41,0x42,..."),
# for files compiled into a library (configure_file of a .cpp.in template). Add the
# file to CMAKE_CONFIGURE_DEPENDS so that editing it re-runs the step.
function(kv_bytes_of FILE OUT)
  file(READ ${FILE} _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" _bytes "${_bytes}")
  set(${OUT} "${_bytes}" PARENT_SCOPE)
endfunction()
