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

# The helpers that the tests, the benchmarks and the fuzzer register their programs
# and checks with, so that each concern's file reads as a list of checks.

# A program of the suite: C++17 with the house warnings, linked to the library.
function(korvane_add_test_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE korvane__rosidl_generator_c)
  target_compile_features(${name} PRIVATE cxx_std_17)
  target_compile_options(${name} PRIVATE ${korvane_warnings})
  set_target_properties(${name} PROPERTIES CXX_EXTENSIONS OFF)
  if(MSVC)
    # Exceptions and RTTI, for GoogleTest: the build takes CMake's defaults out of
    # CMAKE_CXX_FLAGS, for the library's sake.
    target_compile_options(${name} PRIVATE /EHsc /GR)
  endif()
  if(MINGW)
    # GCC's C++ and thread runtimes linked in: the programs load only the DLLs of the test.
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

# The library's sources, its public headers and its linker map, as paths from the top
# of the checkout, which every check is given (KORVANE_LIBRARY_SOURCES,
# KORVANE_PUBLIC_HEADERS, KORVANE_EXPORT_MAP) so that no script names them; test/checks/lib.sh
# reads them.
# A path is taken apart as a path, never as a pattern: a checkout may be anywhere, under
# a folder named c++ or "proj (v2)".
get_target_property(korvane_library_target_sources korvane__rosidl_generator_c SOURCES)
set(korvane_library_sources)
foreach(source IN LISTS korvane_library_target_sources)
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${source}")
  list(APPEND korvane_library_sources "${source}")
endforeach()
list(JOIN korvane_library_sources "\n" korvane_library_sources)
# A glob reads [, * and ? as patterns, so the checkout's path is given to one with each
# of them in brackets (korvane_source_glob), which the concern files glob under too.
set(korvane_source_glob "${PROJECT_SOURCE_DIR}")
foreach(special "[" "*" "?")
  string(REPLACE "${special}" "[${special}]" korvane_source_glob "${korvane_source_glob}")
endforeach()
file(GLOB_RECURSE korvane_public_headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${korvane_source_glob}/include/*.h")
list(SORT korvane_public_headers)
list(JOIN korvane_public_headers "\n" korvane_public_headers)
file(RELATIVE_PATH korvane_export_map_path "${PROJECT_SOURCE_DIR}" "${korvane_export_map}")

# The environment that hides AVX2 and ERMS from glibc, for the runs that take the
# fallbacks of processors without them (korvane_features_hidden): the one line of
# tools/features-hidden.env, which the scripts source.
set(korvane_features_file "${PROJECT_SOURCE_DIR}/tools/features-hidden.env")
file(STRINGS "${korvane_features_file}" korvane_features_hidden REGEX "^features_hidden=")
list(LENGTH korvane_features_hidden korvane_features_lines)
if(NOT korvane_features_lines EQUAL 1)
  message(FATAL_ERROR "${korvane_features_file} holds ${korvane_features_lines} lines "
    "features_hidden=NAME=VALUE, not one")
endif()
string(REGEX REPLACE "^features_hidden=" "" korvane_features_hidden "${korvane_features_hidden}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${korvane_features_file}")

# The jobs each check's own builds take (KORVANE_JOBS in its environment; test/checks/lib.sh's
# check_jobs). ctest runs checks side by side, under its own -j, so a check that builds
# takes a share of the machine, not all of it: a quarter of its processors, at least 2.
cmake_host_system_information(RESULT korvane_processors QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR korvane_check_jobs "${korvane_processors} / 4")
if(korvane_check_jobs LESS 2)
  set(korvane_check_jobs 2)
endif()
set(KORVANE_CHECK_JOBS ${korvane_check_jobs} CACHE STRING
  "Jobs of the builds that a check makes itself, while ctest runs others beside it")

# The one python3 of the checks: KORVANE_PYTHON3 where it is given (the presets give
# Debian's, which ament's tools need, even to a cross build), else the one this build's
# CMake runs (Python3_EXECUTABLE, as ament's modules set it), else the first python3 on
# the path. A check that runs python3 names it in NEEDS, which finds this same one.
if(Python3_EXECUTABLE)
  set(KORVANE_PYTHON3 "${Python3_EXECUTABLE}" CACHE FILEPATH "The python3 the checks run")
endif()
find_program(KORVANE_PYTHON3 NAMES python3)

# What every check is given, by name, in its environment (test/checks/lib.sh reads it):
#   KORVANE_SOURCE_DIR    the checkout
#   KORVANE_BUILD_DIR     this build's folder
#   KORVANE_SCRATCH_DIR   the check's own folder in the build, checks/NAME, or SCRATCH
#   KORVANE_JOBS          the jobs of the builds the check makes itself
#   KORVANE_PYTHON3       the python3 above (empty where there is none)
#   KORVANE_<TOOL>        the path of each tool that NEEDS found
#   KORVANE_LIBRARY_FILE  the built library
#   KORVANE_C_COMPILER, KORVANE_CXX_COMPILER, KORVANE_OBJDUMP, KORVANE_GENERATOR,
#   KORVANE_BUILD_TYPE, KORVANE_TOOLCHAIN_FILE, KORVANE_EMULATOR and KORVANE_ARCH:
#                         this build's, as CMake found them (empty where it has none)
#   KORVANE_LIBRARY_SOURCES, KORVANE_PUBLIC_HEADERS, KORVANE_EXPORT_MAP (above)
# A list is given one item a line (lib.sh's read_list reads it); a ; in a value is
# escaped, so that the value stays one.
set(korvane_check_environment)
set(korvane_check_names)
foreach(pair "LIBRARY_FILE=$<TARGET_FILE:korvane__rosidl_generator_c>"
    "C_COMPILER=${CMAKE_C_COMPILER}" "CXX_COMPILER=${CMAKE_CXX_COMPILER}"
    "OBJDUMP=${CMAKE_OBJDUMP}" "GENERATOR=${CMAKE_GENERATOR}" "BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" "EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    "ARCH=${KORVANE_ARCH}" "PYTHON3=${KORVANE_PYTHON3}" "JOBS=${KORVANE_CHECK_JOBS}"
    "LIBRARY_SOURCES=${korvane_library_sources}" "PUBLIC_HEADERS=${korvane_public_headers}"
    "EXPORT_MAP=${korvane_export_map_path}")
  string(REPLACE ";" "\\;" pair "${pair}")
  list(APPEND korvane_check_environment "KORVANE_${pair}")
  # The names a tool of NEEDS may not take, so that each name has one value.
  string(REGEX REPLACE "=.*" "" korvane_check_name "KORVANE_${pair}")
  list(APPEND korvane_check_names "${korvane_check_name}")
endforeach()
list(APPEND korvane_check_names KORVANE_SOURCE_DIR KORVANE_BUILD_DIR KORVANE_SCRATCH_DIR)

# One check:
#   korvane_add_check(NAME name LABEL concern COMMAND command [mode]
#     [NEEDS tool=package ...] [NEEDS_FILE path=package ...] [SCRATCH dir]
#     [TIMEOUT seconds] [COST s] [FIXTURES_SETUP f] [FIXTURES_REQUIRED f]
#     [FIXTURES_CLEANUP f] [ENVIRONMENT VAR=value ...] [PASS_REGULAR_EXPRESSION r]
#     [FAIL_REGULAR_EXPRESSION r] [SKIP_REGULAR_EXPRESSION r] [WORKING_DIRECTORY dir])
# LABEL is the concern (unit, platform, realtime, analysis, mutation, downstream,
# release, speed, machinery), so that ctest -L runs one. Every check may skip with
# exit code 77. COST is about how many seconds the check takes on 2 CPUs, for a check
# that takes minutes: ctest starts such checks first, so that a run in parallel does
# not end on one of them alone.
# A script of test/checks takes one argument at most, a word that names its mode; all
# else it is given by name: the environment above, and ENVIRONMENT's KORVANE_ names
# for what is the check's own. No argument may be empty (add_test drops it).
# SCRATCH names the check's folder where checks share one (a build and the steps that
# check it).
# NEEDS names the programs the check runs and the Debian package of each; a tool may
# have other names after a |, as clang-tidy|clang-tidy-14. Each is found once and kept
# in the cache as KORVANE_<TOOL> (python3 as KORVANE_PYTHON3, clang-tidy as
# KORVANE_CLANG_TIDY), which is also its name in the check's environment; @tool@ in
# the command or the environment is its path.
# NEEDS_FILE names a file the check needs that is no program (a library for another
# architecture). Where one is missing, the check is the missing_tool.sh test of the
# same name and label: it skips and names the package, and it fails in CI, so that no
# gate vanishes unseen. korvane_check_missing is then set, in the caller, to what is
# missing (empty where nothing is).
function(korvane_add_check)
  cmake_parse_arguments(PARSE_ARGV 0 check ""
    "NAME;LABEL;SCRATCH;TIMEOUT;COST;FIXTURES_SETUP;FIXTURES_REQUIRED;FIXTURES_CLEANUP;PASS_REGULAR_EXPRESSION;FAIL_REGULAR_EXPRESSION;SKIP_REGULAR_EXPRESSION;WORKING_DIRECTORY"
    "COMMAND;NEEDS;NEEDS_FILE;ENVIRONMENT")
  if(check_UNPARSED_ARGUMENTS OR NOT check_NAME OR NOT check_LABEL OR NOT check_COMMAND)
    message(FATAL_ERROR "korvane_add_check(${check_NAME}): needs NAME, LABEL and COMMAND, "
      "and takes only the arguments it names; unknown: ${check_UNPARSED_ARGUMENTS}")
  endif()
  list(GET check_COMMAND 0 program)
  list(LENGTH check_COMMAND count)
  if(program MATCHES "/test/checks/[^/]+\\.sh$" AND count GREATER 2)
    message(FATAL_ERROR "korvane_add_check(${check_NAME}): a script takes one argument at "
      "most, its mode; give it the rest by name, in ENVIRONMENT: ${check_COMMAND}")
  endif()
  set(found_tools)
  set(missing)
  set(packages)
  foreach(need IN LISTS check_NEEDS)
    string(FIND "${need}" "=" at)
    if(at LESS 1)
      message(FATAL_ERROR "korvane_add_check(${check_NAME}): NEEDS ${need} is not tool=package")
    endif()
    string(SUBSTRING "${need}" 0 ${at} names)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${need}" ${at} -1 package)
    string(REPLACE "|" ";" names "${names}")
    list(GET names 0 tool)
    string(TOUPPER "KORVANE_${tool}" variable)
    string(MAKE_C_IDENTIFIER "${variable}" variable)
    if(variable IN_LIST korvane_check_names AND NOT variable STREQUAL "KORVANE_PYTHON3")
      message(FATAL_ERROR "korvane_add_check(${check_NAME}): NEEDS ${tool} would be "
        "${variable}, which every check is given already; name the tool otherwise")
    endif()
    find_program(${variable} NAMES ${names})
    if(${variable})
      # The name string(CONFIGURE) replaces @tool@ with, below.
      set("${tool}" "${${variable}}")
      if(NOT variable STREQUAL "KORVANE_PYTHON3")
        list(APPEND found_tools "${variable}=${${variable}}")
      endif()
    else()
      list(APPEND missing "${tool}")
      list(APPEND packages "${package}")
    endif()
  endforeach()
  foreach(need IN LISTS check_NEEDS_FILE)
    string(FIND "${need}" "=" at)
    string(SUBSTRING "${need}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${need}" ${at} -1 package)
    if(NOT EXISTS "${path}")
      list(APPEND missing "${path}")
      list(APPEND packages "${package}")
    endif()
  endforeach()

  if(NOT check_SCRATCH)
    set(check_SCRATCH "${CMAKE_CURRENT_BINARY_DIR}/checks/${check_NAME}")
  endif()
  string(REPLACE ";" "\\;" scratch "${check_SCRATCH}")
  string(REPLACE ";" "\\;" source_dir "${PROJECT_SOURCE_DIR}")
  string(REPLACE ";" "\\;" build_dir "${PROJECT_BINARY_DIR}")
  # Lists are appended quoted, so that a value's escaped ; stays escaped.
  set(environment "KORVANE_SOURCE_DIR=${source_dir}" "KORVANE_BUILD_DIR=${build_dir}"
    "KORVANE_SCRATCH_DIR=${scratch}" "${korvane_check_environment}")
  if(found_tools)
    list(APPEND environment "${found_tools}")
  endif()
  set(korvane_check_missing "${missing}" PARENT_SCOPE)
  if(missing)
    list(JOIN missing " and " missing)
    list(JOIN packages ", " packages)
    add_test(NAME ${check_NAME} COMMAND "${PROJECT_SOURCE_DIR}/test/checks/missing_tool.sh")
    list(APPEND environment "KORVANE_MISSING=${missing}" "KORVANE_MISSING_PACKAGES=${packages}")
    set_tests_properties(${check_NAME} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${check_LABEL}
      ENVIRONMENT "${environment}")
    message(STATUS "${missing} not found (${packages}): ${check_NAME} skips, and fails in CI")
    return()
  endif()

  # The found tools' paths, where the command or the environment names them.
  foreach(list_name check_COMMAND check_ENVIRONMENT)
    set(configured)
    foreach(argument IN LISTS ${list_name})
      if(argument STREQUAL "" AND list_name STREQUAL "check_COMMAND")
        message(FATAL_ERROR "korvane_add_check(${check_NAME}): an empty argument, which "
          "add_test would drop; give the value by name, in ENVIRONMENT")
      endif()
      if(argument MATCHES "@")
        string(CONFIGURE "${argument}" argument @ONLY)
      endif()
      list(APPEND configured "${argument}")
    endforeach()
    set(${list_name} "${configured}")
  endforeach()

  if(check_WORKING_DIRECTORY)
    add_test(NAME ${check_NAME} COMMAND ${check_COMMAND}
      WORKING_DIRECTORY "${check_WORKING_DIRECTORY}")
  else()
    add_test(NAME ${check_NAME} COMMAND ${check_COMMAND})
  endif()
  if(check_ENVIRONMENT)
    list(APPEND environment "${check_ENVIRONMENT}")
  endif()
  set_tests_properties(${check_NAME} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${check_LABEL}
    ENVIRONMENT "${environment}")
  foreach(property TIMEOUT COST FIXTURES_SETUP FIXTURES_REQUIRED FIXTURES_CLEANUP
      PASS_REGULAR_EXPRESSION FAIL_REGULAR_EXPRESSION SKIP_REGULAR_EXPRESSION)
    if(DEFINED check_${property})
      set_tests_properties(${check_NAME} PROPERTIES ${property} "${check_${property}}")
    endif()
  endforeach()
endfunction()

# One of ament's linters, as ROS 2 packages run them, on the checkout's files; its
# package is python3-ament-<linter> on Debian, ros-humble-ament-<linter> on Humble.
function(korvane_add_lint linter)
  string(REPLACE "_" "-" package "${linter}")
  korvane_add_check(NAME ament_${linter} LABEL analysis
    NEEDS "ament_${linter}=python3-ament-${package}, or ros-humble-ament-${package}"
    COMMAND "@ament_${linter}@" ${ARGN}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endfunction()

# On Windows, and under Wine, a program runs whole (a suite at a time where that says
# more), with the library's DLL and rcutils.dll on its path (korvane_windows_env, set
# where the unit programs are), and under Wine after the Wine prefix is made. Each
# name is kept, so that the check of a configure as Windows makes it can look for them
# all (KORVANE_WINDOWS_TESTS). After the command may come korvane_add_check's other
# keywords (PASS_REGULAR_EXPRESSION and the like).
function(korvane_add_windows_test name label)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(wine FIXTURES_REQUIRED wine_prefix)
  else()
    set(wine)
  endif()
  korvane_add_check(NAME ${name} LABEL ${label} COMMAND ${ARGN}
    ENVIRONMENT "${korvane_windows_env}" ${wine})
  set_property(GLOBAL APPEND PROPERTY korvane_windows_tests ${name})
endfunction()

# A GoogleTest program must have run some tests and failed none: a filter that
# matches nothing passes GoogleTest itself.
function(korvane_add_windows_gtest name label)
  korvane_add_windows_test(${name} ${label} ${ARGN}
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9][0-9]* tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()
