# Copyright 2026 The korvane authors.
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

# The unit programs: the C++ suite with the recording allocator, the C caller and the
# thread test, in every build, natively, under Wine, or under a wrapper such as
# valgrind. Sets korvane_gtest_found, and what the other concerns' files share:
# korvane_gtest_properties, and on Windows korvane_windows_env and the Wine prefix.

set(korvane_gtest_found ON)
# GoogleTest: its CMake package where one is installed (Debian's libgtest-dev), or else
# built here from a copy of its source: KORVANE_GTEST_SOURCE_DIR, by default
# src/gtest_vendor in a ROS 2 prefix (where Humble's gtest_vendor installs it, as on
# Windows, where Humble is built from source) or Debian's googletest package. Without
# any, the tests are left out and the library builds alone.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  file(TO_CMAKE_PATH "$ENV{AMENT_PREFIX_PATH}" korvane_ament_prefixes)
  set(korvane_gtest_candidates)
  foreach(prefix ${CMAKE_PREFIX_PATH} ${korvane_ament_prefixes})
    list(APPEND korvane_gtest_candidates "${prefix}/src/gtest_vendor")
  endforeach()
  find_path(KORVANE_GTEST_SOURCE_DIR NAMES src/gtest-all.cc
    PATHS ${korvane_gtest_candidates} /usr/src/googletest/googletest
    DOC "GoogleTest's source, built for the tests" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(KORVANE_GTEST_SOURCE_DIR)
    message(STATUS "GoogleTest: built from ${KORVANE_GTEST_SOURCE_DIR}")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # The C runtime of the library and its tests (/MD), for Visual Studio.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${KORVANE_GTEST_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/googletest"
      EXCLUDE_FROM_ALL)
    # GoogleTest 1.11 and later name their targets GTest:: themselves; a second alias of
    # a name is an error from CMake 3.18 on (policy CMP0107).
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    if(WIN32)
      set(korvane_gtest_help "build Humble's gtest_vendor into the workspace, or name GoogleTest's "
        "source in -DKORVANE_GTEST_SOURCE_DIR")
    else()
      set(korvane_gtest_help "install libgtest-dev")
    endif()
    message(WARNING "GoogleTest not found: the tests are left out. To build them, "
      ${korvane_gtest_help} "; -DBUILD_TESTING=OFF builds the library alone without this warning.")
    set(korvane_gtest_found OFF)
    return()
  endif()
endif()
include(GoogleTest)

# Checking builds run every test program under a wrapper such as valgrind; the
# variable sets it for each program made below, and for the runs that list a GoogleTest
# program's tests. CMake 3.29 applies it only to cross builds (policy CMP0158), unless
# the policy is kept at its old behaviour, as here; memcheck_canary shows that the
# wrapper ran.
if(KORVANE_TEST_WRAPPER)
  if(POLICY CMP0158)
    cmake_policy(SET CMP0158 OLD)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KORVANE_TEST_WRAPPER}")
endif()

# In a coverage build, every test runs before the report (FIXTURES_REQUIRED); the tests
# GoogleTest's discovery makes get that where they are made.
if(KORVANE_COVERAGE)
  set(korvane_gtest_properties FIXTURES_REQUIRED korvane_coverage)
endif()

if(WIN32)
  # On Windows, and under Wine, a program starts in about a second, so each runs whole
  # (a suite at a time where that says more), never at build time: a GoogleTest
  # program's tests are not listed by running it. Programs find the library's DLL and
  # rcutils.dll on the path: rcutils.dll is copied beside the library's DLL, so that
  # one folder serves both. Under Wine, the path is WINEPATH, and every test needs the
  # Wine prefix, made once, first, so that parallel first starts do not race.
  # Both are named through generator expressions: rcutils' own CMake package records
  # its DLL per configuration only (IMPORTED_LOCATION_RELEASE), and Visual Studio puts
  # each configuration's files in a folder of their own (Release/).
  set(korvane_library_dir "$<TARGET_FILE_DIR:korvane__rosidl_generator_c>")
  add_custom_target(korvane_rcutils_beside_library ALL
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:rcutils::rcutils>"
      "${korvane_library_dir}/")
  add_dependencies(korvane_rcutils_beside_library korvane__rosidl_generator_c)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Wine keeps its server's folder in TMPDIR, which the windows test preset points
    # here, so that no run leaves one in /tmp.
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/tmp")
    set(korvane_windows_env "WINEPATH=Z:${korvane_library_dir}")
    korvane_add_check(NAME wine_prefix LABEL platform
      COMMAND "${CMAKE_CROSSCOMPILING_EMULATOR}" wineboot --init
      FIXTURES_SETUP wine_prefix TIMEOUT 300)
  else()
    string(REPLACE ";" "\\;" korvane_path "$<SHELL_PATH:${korvane_library_dir}>;$ENV{PATH}")
    set(korvane_windows_env "PATH=${korvane_path}")
  endif()
endif()

# Under a wrapper (valgrind), whose start-up costs more than a test does, a GoogleTest
# program runs whole, as one test: it fails on a failed test and on the wrapper's
# report (GoogleTest's and valgrind's exit status), and on running none.
function(korvane_add_whole_gtest name program)
  korvane_add_check(NAME ${name} LABEL unit COMMAND ${program} ${ARGN}
    FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
endfunction()

# The recording allocator replaces rcutils_get_default_allocator for the library
# under test, so the executable exports its definition and loads the real rcutils
# to forward to.
korvane_add_test_program(test_pose6_d
  programs/cpu_features_seen.c
  programs/recording_allocator.cpp
  programs/test_failure_sweep.cpp
  programs/test_large_copy.cpp
  programs/test_pose6_d.cpp
  programs/test_pose6_d__sequence.cpp)
target_link_libraries(test_pose6_d PRIVATE GTest::gtest_main)
if(WIN32)
  # A DLL import is bound to the DLL's name, so the program cannot stand in for
  # rcutils itself: a test rcutils.dll beside it, which the library loads before any
  # other, hands out the recorder's allocator once the program has registered it.
  set(korvane_heap_allocator "${PROJECT_SOURCE_DIR}/tools/rcutils-standin/src/allocator.c")
  add_library(korvane_test_rcutils SHARED programs/rcutils_for_tests.c "${korvane_heap_allocator}")
  set_source_files_properties("${korvane_heap_allocator}" PROPERTIES
    COMPILE_DEFINITIONS rcutils_get_default_allocator=korvane_test_heap_allocator)
  target_include_directories(korvane_test_rcutils PRIVATE
    "$<TARGET_PROPERTY:rcutils::rcutils,INTERFACE_INCLUDE_DIRECTORIES>")
  target_compile_definitions(korvane_test_rcutils PRIVATE RCUTILS_BUILDING_DLL)
  target_compile_options(korvane_test_rcutils PRIVATE ${korvane_warnings})
  if(MINGW)
    target_link_options(korvane_test_rcutils PRIVATE -static-libgcc)
  endif()
  set_target_properties(korvane_test_rcutils PROPERTIES OUTPUT_NAME rcutils PREFIX ""
    C_STANDARD 99 RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/recording")
  target_link_libraries(test_pose6_d PRIVATE korvane_test_rcutils)
  target_include_directories(test_pose6_d PRIVATE
    "$<TARGET_PROPERTY:rcutils::rcutils,INTERFACE_INCLUDE_DIRECTORIES>")
  set_target_properties(test_pose6_d PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/recording")
else()
  target_link_libraries(test_pose6_d PRIVATE rcutils::rcutils ${CMAKE_DL_LIBS})
  target_link_options(test_pose6_d PRIVATE
    -Wl,--no-as-needed -Wl,--export-dynamic-symbol=rcutils_get_default_allocator)
endif()
# The private header gives the size from which large blocks are moved differently.
target_include_directories(test_pose6_d PRIVATE "${PROJECT_SOURCE_DIR}/src")
# The CpuFeatures tests belong to the runs that hide or emulate features.
if(WIN32)
  foreach(suite Record Sequence FailureSweep LargeCopy)
    korvane_add_windows_gtest(test_pose6_d.${suite} unit test_pose6_d
      "--gtest_filter=${suite}*:*/${suite}.*")
  endforeach()
elseif(KORVANE_TEST_WRAPPER)
  korvane_add_whole_gtest(test_pose6_d test_pose6_d "--gtest_filter=-CpuFeatures.*")
else()
  gtest_discover_tests(test_pose6_d DISCOVERY_TIMEOUT 60 TEST_PREFIX "test_pose6_d."
    TEST_FILTER "-CpuFeatures.*"
    PROPERTIES LABELS unit ${korvane_gtest_properties})
endif()
# The test asks glibc the same questions as the library does, where it asks them.
korvane_select_vector_path(test_pose6_d)
if(KORVANE_VECTOR_PATH STREQUAL "avx2")
  # Once more with AVX2 and ERMS hidden by glibc (korvane_features_hidden, from
  # test/cmake/helpers.cmake), for the fallbacks of processors without them.
  if(KORVANE_TEST_WRAPPER)
    korvane_add_whole_gtest(features_hidden.test_pose6_d test_pose6_d
      "--gtest_filter=-CpuFeatures.EmulatedRun*" ENVIRONMENT "${korvane_features_hidden}")
  else()
    gtest_discover_tests(test_pose6_d DISCOVERY_TIMEOUT 60
      TEST_PREFIX "features_hidden.test_pose6_d."
      TEST_FILTER "-CpuFeatures.EmulatedRun*"
      PROPERTIES LABELS unit ENVIRONMENT "${korvane_features_hidden}" ${korvane_gtest_properties})
  endif()
endif()

# A C99 caller through the public header, with the real default allocator. The
# header must compile in strict C99 whatever the project's warning settings are.
add_executable(test_c_caller programs/test_c_caller.c)
target_link_libraries(test_c_caller PRIVATE korvane__rosidl_generator_c)
set_target_properties(test_c_caller PROPERTIES
  C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(test_c_caller PRIVATE
  "$<IF:$<BOOL:${MSVC}>,/W4;/WX,-pedantic-errors;-Wall;-Wextra;-Werror>")
if(WIN32)
  korvane_add_windows_test(c_caller unit test_c_caller)
else()
  korvane_add_check(NAME c_caller LABEL unit COMMAND test_c_caller)
endif()
if(KORVANE_VECTOR_PATH STREQUAL "avx2")
  korvane_add_check(NAME features_hidden.c_caller LABEL unit COMMAND test_c_caller
    ENVIRONMENT "${korvane_features_hidden}")
endif()

# Threads at work on their own sequences and one shared input, with the real default
# allocator; a ThreadSanitizer build turns any data race into a failure.
find_package(Threads REQUIRED)
korvane_add_test_program(test_threads programs/test_threads.cpp)
target_link_libraries(test_threads PRIVATE GTest::gtest_main Threads::Threads)
if(WIN32)
  korvane_add_windows_gtest(test_threads unit test_threads)
elseif(KORVANE_TEST_WRAPPER)
  korvane_add_whole_gtest(test_threads test_threads)
else()
  gtest_discover_tests(test_threads DISCOVERY_TIMEOUT 60 TEST_PREFIX "test_threads."
    PROPERTIES LABELS unit ${korvane_gtest_properties})
endif()

# The calls a real-time loop may make, each in a child confined by seccomp's strict
# mode, with the real default allocator; where no such mode can confine the program
# (Windows, qemu-user), it skips and says why. A wrapper such as valgrind makes system
# calls of its own in the program, so that under one the program only skips: it is
# left out there.
if(NOT KORVANE_TEST_WRAPPER)
  korvane_add_test_program(test_system_calls programs/test_system_calls.cpp)
  target_link_libraries(test_system_calls PRIVATE GTest::gtest_main)
  if(WIN32)
    korvane_add_windows_test(test_system_calls realtime test_system_calls
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  else()
    gtest_discover_tests(test_system_calls DISCOVERY_TIMEOUT 60 TEST_PREFIX "test_system_calls."
      PROPERTIES LABELS realtime ${korvane_gtest_properties})
    if(KORVANE_VECTOR_PATH STREQUAL "avx2")
      gtest_discover_tests(test_system_calls DISCOVERY_TIMEOUT 60
        TEST_PREFIX "features_hidden.test_system_calls."
        PROPERTIES LABELS realtime ENVIRONMENT "${korvane_features_hidden}"
          ${korvane_gtest_properties})
    endif()
  endif()
endif()

# A build with a wrapper shows that it ran: a read past the end of a heap block that
# only valgrind reports, through add_test of a program (as the suite registers its
# programs under a wrapper) and through GoogleTest's discovery (as the other builds do).
if(KORVANE_TEST_WRAPPER)
  korvane_add_test_program(test_memcheck_canary programs/memcheck_canary.cpp)
  target_link_libraries(test_memcheck_canary PRIVATE GTest::gtest_main)
  set(korvane_valgrind_report "Invalid read of size [0-9]+")
  gtest_discover_tests(test_memcheck_canary DISCOVERY_TIMEOUT 60
    TEST_PREFIX "wrapper.test_memcheck_canary."
    PROPERTIES LABELS unit PASS_REGULAR_EXPRESSION "${korvane_valgrind_report}")
  korvane_add_check(NAME wrapper.program LABEL unit COMMAND test_memcheck_canary
    PASS_REGULAR_EXPRESSION "${korvane_valgrind_report}")
endif()
