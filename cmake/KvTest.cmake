# kv_add_test(NAME <name> LABEL <unit|scenario|gui> SOURCES <files...> LIBS <targets...>)
# One executable per test folder; every test case is registered with ctest.
#
# The test sources are most of the build, so they are built for speed:
#   - without optimization (KV_TEST_COMPILE_OPTIONS, after the build type's
#     flags): they only drive the code under test, which keeps the build type's
#     flags, and debug information stays;
#   - with one precompiled header for all of them (KV_PCH): gtest, gmock and the
#     standard library, built once by the target kv_test_pch and reused. Only
#     headers from outside the project go into it, so a test source that forgets
#     one of the project's headers fails as it would without it.
set(KV_TEST_COMPILE_OPTIONS -O0 CACHE STRING "Compile options of test code, after the build type's")
option(KV_PCH "Precompile the headers the tests share" ON)

set(KV_TEST_PCH_HEADERS
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <set> <sstream> <string> <string_view> <thread> <utility>
    <vector>)

# kv_test_code(<target>): compiles the target as test code.
function(kv_test_code target)
  target_compile_options(${target} PRIVATE ${KV_TEST_COMPILE_OPTIONS})
endfunction()

# The owner of the shared precompiled header: a program of its own, compiled as
# the test executables are, so they may reuse what it built.
if(KV_PCH)
  add_executable(kv_test_pch ${CMAKE_CURRENT_LIST_DIR}/KvTestPch.cpp)
  target_link_libraries(kv_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(kv_test_pch PRIVATE ${KV_TEST_PCH_HEADERS})
  kv_test_code(kv_test_pch)
endif()

function(kv_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  kv_test_code(${T_NAME})
  if(KV_PCH)
    target_precompile_headers(${T_NAME} REUSE_FROM kv_test_pch)
  endif()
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
