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

# Each test case is a test of its own for ctest, run in its own process. Under the
# sanitizers a process start costs about a second (shadow memory, the leak check
# at exit), more than most cases take, so there each test program is one test that
# runs all its cases in one process (scripts/test --sanitize turns this off), and
# runs them twice there, so that state a case leaves behind for the next fails.
option(KV_TEST_PER_CASE "Register every test case with ctest, else one test per program" ON)

# kv_register_tests(<target> <label> <environment>): the target's tests for ctest.
function(kv_register_tests target label env)
  if(KV_TEST_PER_CASE)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES LABELS ${label} ENVIRONMENT "${env}"
      DISCOVERY_TIMEOUT 60)
  else()
    add_test(NAME ${target} COMMAND ${target} --gtest_repeat=2 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES LABELS ${label} ENVIRONMENT "${env}" TIMEOUT 1800)
  endif()
endfunction()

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
  kv_register_tests(${T_NAME} ${T_LABEL} "KV_TEST_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

# Sources of a folder, picked up without editing CMake files when one is added.
function(kv_glob_sources OUT DIR)
  file(GLOB _srcs CONFIGURE_DEPENDS ${DIR}/*.cpp)
  set(${OUT} ${_srcs} PARENT_SCOPE)
endfunction()
