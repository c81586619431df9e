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

# What measures and analyses the library's source. A coverage build measures coverage
# alone (and returns here); a native build has the second compiler, the linters, the
# static analysers and the benchmark gate's check.

# A coverage build measures what its tests run of the library's source: on this path,
# and (from the default build) on the SSE2, plain and NEON paths in builds of their
# own, whose suites run as tests here. The report, after every other test, is given
# each build as PATH:GCOV:BUILD_DIR, GCOV being the gcov of the build's compiler.
if(KORVANE_COVERAGE AND KORVANE_VECTOR STREQUAL "auto" AND KORVANE_ARCH STREQUAL "x86_64")
  find_program(KORVANE_GCOV gcov)
  set(korvane_coverage_builds "${KORVANE_VECTOR_PATH}:${KORVANE_GCOV}:${PROJECT_BINARY_DIR}")
  function(korvane_add_coverage_suite path gcov)
    set(build "${CMAKE_CURRENT_BINARY_DIR}/coverage/${path}")
    set(korvane_coverage_builds ${korvane_coverage_builds} "${path}:${gcov}:${build}" PARENT_SCOPE)
    add_test(NAME coverage.${path}-path
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_coverage.sh" suite "${PROJECT_SOURCE_DIR}"
        "${build}" ${ARGN} "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
        "-DPython3_EXECUTABLE=${Python3_EXECUTABLE}")
    set_tests_properties(coverage.${path}-path PROPERTIES TIMEOUT 900)
  endfunction()
  korvane_add_coverage_suite(sse2 "${KORVANE_GCOV}" -DKORVANE_VECTOR=sse2)
  korvane_add_coverage_suite(plain "${KORVANE_GCOV}" -DKORVANE_VECTOR=plain)
  # The NEON path, cross-built for AArch64 and run under qemu-user, where gcov's
  # counters are written as natively.
  find_program(KORVANE_AARCH64_GCOV aarch64-linux-gnu-gcov)
  find_program(KORVANE_QEMU_AARCH64 qemu-aarch64)
  if(KORVANE_AARCH64_GCOV AND KORVANE_QEMU_AARCH64
      AND EXISTS /usr/lib/aarch64-linux-gnu/librcutils.so)
    korvane_add_coverage_suite(neon "${KORVANE_AARCH64_GCOV}"
      "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/aarch64-linux-gnu.cmake")
  elseif(KORVANE_AARCH64_GCOV AND KORVANE_QEMU_AARCH64)
    # A Humble machine has no rcutils for AArch64 to link the cross build against.
    korvane_add_missing_tool(coverage.neon-path "rcutils for AArch64" "Debian's librcutils-dev:arm64")
  else()
    korvane_add_missing_tool(coverage.neon-path "aarch64-linux-gnu-gcov or qemu-aarch64"
      "g++-aarch64-linux-gnu, qemu-user")
  endif()
endif()
if(KORVANE_COVERAGE AND korvane_coverage_builds)
  add_test(NAME coverage.reset
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_coverage.sh" reset "${PROJECT_SOURCE_DIR}"
      "${PROJECT_BINARY_DIR}")
  set_tests_properties(coverage.reset PROPERTIES FIXTURES_SETUP korvane_coverage)
  add_test(NAME coverage.report
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_coverage.sh" report "${PROJECT_SOURCE_DIR}"
      "${PROJECT_BINARY_DIR}/coverage" ${korvane_coverage_builds})
  set_tests_properties(coverage.report PROPERTIES FIXTURES_CLEANUP korvane_coverage)
endif()

if(KORVANE_COVERAGE)
  # Every test of a coverage build runs before its report.
  get_property(korvane_tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM korvane_tests coverage.report coverage.reset)
  if(korvane_tests)
    set_tests_properties(${korvane_tests} PROPERTIES FIXTURES_REQUIRED korvane_coverage)
  endif()
  return()
endif()

# A second compiler: clang builds the library with warnings as errors, for this
# machine's x86-64 and for AArch64, and the file is checked as the shipped one.
find_program(KORVANE_CLANG clang)
if(KORVANE_CLANG AND KORVANE_ARCH STREQUAL "x86_64" AND NOT KORVANE_SANITIZERS
    AND KORVANE_VECTOR STREQUAL "auto")
  foreach(target x86_64:2.33 aarch64:2.17)
    string(REPLACE ":" ";" target "${target}")
    list(GET target 0 target_arch)
    list(GET target 1 target_glibc)
    add_test(NAME clang_build.${target_arch}
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_clang_build.sh" ${target_arch}
        "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/clang_build/${target_arch}" ${target_glibc})
    set_tests_properties(clang_build.${target_arch} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
elseif(NOT KORVANE_CLANG)
  korvane_add_missing_tool(clang_build clang clang)
endif()

# The benchmark bounds that block a release: the committed table is within them, and
# a table with one ratio past its bound is refused. (The benchmarks themselves run
# only as benchmarks, never timed here.)
if(KORVANE_PYTHON3)
  add_test(NAME bench_bounds
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_bench_bounds.sh" "${PROJECT_SOURCE_DIR}"
      "${KORVANE_PYTHON3}" "${CMAKE_CURRENT_BINARY_DIR}/bench_bounds")
else()
  korvane_add_missing_tool(bench_bounds python3 python3)
endif()

# The one CMake minimum, alike in CMakeLists.txt, the presets, the README and the
# declaration; a copy whose presets ask for less is refused.
add_test(NAME cmake_minimum
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_cmake_minimum.sh" "${PROJECT_SOURCE_DIR}"
    "${CMAKE_CURRENT_BINARY_DIR}/cmake_minimum")

# ament's linters, as ROS 2 packages run them, on the project's own files. Two overlap
# with the gates below, and each adds its own: ament_cppcheck is cppcheck as ament runs
# it for every ROS 2 package (its options, its Humble version check), where cppcheck
# adds the wider checks, every configuration and a planted defect; ament_clang_format
# checks against ROS 2's own style file, code_style against the committed .clang-format
# that editors in the checkout pick up, so that the two cannot drift apart. cppcheck
# reads the library's code: it cannot parse GoogleTest's macros in the tests.
# A linter that is not installed (on a Humble machine, one whose ros-humble-ament-*
# package is missing) skips and names its package, and fails in CI.
set(korvane_code_dirs include src test examples fuzz bench tools/rcutils-standin)
function(korvane_add_lint linter)
  find_program(KORVANE_AMENT_${linter} ament_${linter})
  if(KORVANE_AMENT_${linter})
    add_test(NAME ament_${linter} COMMAND "${KORVANE_AMENT_${linter}}" ${ARGN}
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  else()
    string(REPLACE "_" "-" package "${linter}")
    korvane_add_missing_tool(ament_${linter} ament_${linter}
      "python3-ament-${package}, or ros-humble-ament-${package}")
  endif()
endfunction()
korvane_add_lint(cpplint ${korvane_code_dirs})
korvane_add_lint(cppcheck include src)
korvane_add_lint(clang_format ${korvane_code_dirs})
# The copyright and license lines, over the whole checkout.
find_program(KORVANE_AMENT_copyright ament_copyright)
if(KORVANE_AMENT_copyright)
  add_test(NAME copyright
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_copyright.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_CURRENT_BINARY_DIR}/copyright")
else()
  korvane_add_missing_tool(copyright ament_copyright
    "python3-ament-copyright, or ros-humble-ament-copyright")
endif()
korvane_add_lint(lint_cmake CMakeLists.txt cmake test bench fuzz examples tools/rcutils-standin)
file(GLOB korvane_example_manifests RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/examples/*/package.xml")
korvane_add_lint(xmllint package.xml ${korvane_example_manifests})
if(TEST ament_cppcheck)
  # Debian's cppcheck 2.10 is one ament calls slow on large code; this code is small.
  set_tests_properties(ament_cppcheck PROPERTIES ENVIRONMENT AMENT_CPPCHECK_ALLOW_SLOW_VERSIONS=1)
endif()

# Static analysis of the library's source that fails on any finding, each gate also
# shown to fail on defects planted in a copy: cppcheck with its wider checks, and
# clang-tidy with the committed .clang-tidy over this build's compile commands (so over
# this flavour's vector path) and over an AArch64 configure's (the NEON path).
find_program(KORVANE_CPPCHECK cppcheck)
if(KORVANE_CPPCHECK)
  add_test(NAME cppcheck
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_cppcheck.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_CURRENT_BINARY_DIR}/cppcheck")
else()
  korvane_add_missing_tool(cppcheck cppcheck cppcheck)
endif()
find_program(KORVANE_CLANG_TIDY NAMES clang-tidy clang-tidy-14)
if(KORVANE_CLANG_TIDY AND CMAKE_EXPORT_COMPILE_COMMANDS)
  foreach(mode x86_64 neon)
    add_test(NAME clang_tidy.${mode}
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_clang_tidy.sh" ${mode} "${PROJECT_SOURCE_DIR}"
        "${PROJECT_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/clang_tidy/${mode}"
        "${KORVANE_CLANG_TIDY}")
    set_tests_properties(clang_tidy.${mode} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
elseif(NOT KORVANE_CLANG_TIDY)
  korvane_add_missing_tool(clang_tidy clang-tidy clang-tidy)
endif()

# The committed .clang-format is the house style; a source that drifts fails here.
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  file(GLOB_RECURSE korvane_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/include/*.h"
    "${PROJECT_SOURCE_DIR}/src/*.cpp"
    "${PROJECT_SOURCE_DIR}/src/*.c"
    "${PROJECT_SOURCE_DIR}/src/*.h"
    "${PROJECT_SOURCE_DIR}/test/*.c"
    "${PROJECT_SOURCE_DIR}/test/*.cpp"
    "${PROJECT_SOURCE_DIR}/test/*.hpp"
    "${PROJECT_SOURCE_DIR}/examples/*.c"
    "${PROJECT_SOURCE_DIR}/fuzz/*.cpp"
    "${PROJECT_SOURCE_DIR}/bench/*.cpp"
    "${PROJECT_SOURCE_DIR}/tools/rcutils-standin/*.h"
    "${PROJECT_SOURCE_DIR}/tools/rcutils-standin/*.c")
  add_test(NAME code_style
    COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${korvane_sources}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
else()
  korvane_add_missing_tool(code_style clang-format clang-format)
endif()
