# The product: VORX52C.so from the six subsystem folders. No "lib" prefix: the
# program id comes from the module's file name. Tests of each folder live in its
# tests/ and link the module directly.
set(KV_PRODUCT_PARTS services controls framework purchase_return dialogs serial_numbers)
set(_product_sources)
foreach(part ${KV_PRODUCT_PARTS})
  kv_glob_sources(_s ${PROJECT_SOURCE_DIR}/${part})
  list(APPEND _product_sources ${_s})
endforeach()

if(_product_sources)
  add_library(VORX52C SHARED ${_product_sources})
  set_target_properties(VORX52C PROPERTIES PREFIX "" OUTPUT_NAME VORX52C)
  target_include_directories(VORX52C PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(VORX52C PUBLIC kvplatform)
  foreach(part ${KV_PRODUCT_PARTS})
    kv_glob_sources(_t ${PROJECT_SOURCE_DIR}/${part}/tests)
    kv_add_test(NAME ${part}_tests LABEL unit SOURCES ${_t} LIBS VORX52C kvtesting)
  endforeach()
endif()
