# kv_add_test(NAME <name> LABEL <unit|scenario|gui> SOURCES <files...> LIBS <targets...>)
# One executable per test folder; every test case is registered with ctest.
function(kv_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "KV_TEST_BIN=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Sources of a folder, picked up without editing CMake files when one is added.
function(kv_glob_sources OUT DIR)
  file(GLOB _srcs CONFIGURE_DEPENDS ${DIR}/*.cpp)
  set(${OUT} ${_srcs} PARENT_SCOPE)
endfunction()
