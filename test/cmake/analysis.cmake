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
# own, whose suites run as tests here. The report, after every other test, reads each
# build from a file written here, one a line: PATH, GCOV and BUILD_DIR, each after a tab,
# GCOV being the gcov of the build's compiler, as a command: gcc's gcov of its version,
# or for clang LLVM's llvm-cov gcov of its version (gcc's gcov cannot read clang's
# counts, and counts nothing of them).
if(KORVANE_COVERAGE AND KORVANE_VECTOR STREQUAL "auto" AND KORVANE_ARCH STREQUAL "x86_64")
  string(REGEX MATCH "^[0-9]+" korvane_compiler_major "${CMAKE_CXX_COMPILER_VERSION}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(KORVANE_LLVM_COV NAMES llvm-cov-${korvane_compiler_major} llvm-cov)
    if(NOT KORVANE_LLVM_COV)
      message(FATAL_ERROR "A coverage build with clang ${korvane_compiler_major} reads its "
        "counts with LLVM's llvm-cov, which is not here (Debian's llvm-${korvane_compiler_major})")
    endif()
    set(korvane_gcov_command "${KORVANE_LLVM_COV} gcov")
  else()
    find_program(KORVANE_GCOV NAMES gcov-${korvane_compiler_major} gcov REQUIRED)
    set(korvane_gcov_command "${KORVANE_GCOV}")
  endif()
  set(korvane_coverage_builds
    "${KORVANE_VECTOR_PATH}\t${korvane_gcov_command}\t${PROJECT_BINARY_DIR}")
  # A suite's build is its scratch folder, coverage/PATH, which the report reads. GCOV
  # names the variable that holds the gcov command, found by NEEDS where the suite needs
  # one of its own. The suite's configure is told by name what it builds: the vector
  # path, with this build's compilers (KORVANE_COVERAGE_VECTOR), or a toolchain file
  # that chooses the compilers, and so the path (KORVANE_COVERAGE_TOOLCHAIN).
  function(korvane_add_coverage_suite path gcov)
    cmake_parse_arguments(PARSE_ARGV 2 suite "" "" "NEEDS;NEEDS_FILE;ENVIRONMENT")
    set(build "${CMAKE_CURRENT_BINARY_DIR}/coverage/${path}")
    korvane_add_check(NAME coverage.${path}_path LABEL analysis
      NEEDS python3=python3 ${suite_NEEDS} NEEDS_FILE ${suite_NEEDS_FILE} SCRATCH "${build}"
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_coverage.sh" suite
      ENVIRONMENT ${suite_ENVIRONMENT}
      TIMEOUT 900)
    # Only a suite that runs is in the report.
    if(NOT korvane_check_missing)
      set(korvane_coverage_builds ${korvane_coverage_builds} "${path}\t${${gcov}}\t${build}"
        PARENT_SCOPE)
    endif()
  endfunction()
  # The SSE2 and plain paths are built by this build's compilers, whose gcov reads them.
  korvane_add_coverage_suite(sse2 korvane_gcov_command ENVIRONMENT KORVANE_COVERAGE_VECTOR=sse2)
  korvane_add_coverage_suite(plain korvane_gcov_command ENVIRONMENT KORVANE_COVERAGE_VECTOR=plain)
  # The NEON path, cross-built for AArch64 and run under qemu-user, where gcov's
  # counters are written as natively. A Humble machine has no rcutils for AArch64 to
  # link the cross build against.
  korvane_add_coverage_suite(neon KORVANE_AARCH64_LINUX_GNU_GCOV
    NEEDS aarch64-linux-gnu-gcov=g++-aarch64-linux-gnu qemu-aarch64=qemu-user
    NEEDS_FILE "/usr/lib/aarch64-linux-gnu/librcutils.so=Debian's librcutils-dev:arm64"
    ENVIRONMENT
      "KORVANE_COVERAGE_TOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchains/aarch64-linux-gnu.cmake")
endif()
if(KORVANE_COVERAGE AND korvane_coverage_builds)
  korvane_add_check(NAME coverage.reset LABEL analysis
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_coverage.sh" reset
    FIXTURES_SETUP korvane_coverage)
  # The HTML reports go to coverage/<path>/index.html in the build's top folder.
  list(JOIN korvane_coverage_builds "\n" korvane_coverage_builds)
  set(korvane_coverage_list "${CMAKE_CURRENT_BINARY_DIR}/coverage/builds.tsv")
  file(WRITE "${korvane_coverage_list}" "${korvane_coverage_builds}\n")
  korvane_add_check(NAME coverage.report LABEL analysis NEEDS gcovr=gcovr python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_coverage.sh" report
    SCRATCH "${PROJECT_BINARY_DIR}/coverage"
    ENVIRONMENT "KORVANE_COVERAGE_BUILDS=${korvane_coverage_list}"
    FIXTURES_CLEANUP korvane_coverage)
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

# The linters, on the project's own files: the package's tests, which the ROS build farm
# runs too, each linter once. ament's linters run as ROS 2 packages run them;
# ament_clang_format reads the one style file, the committed .clang-format that editors
# in the checkout pick up (in a development build, clang_format.ros_style holds it to
# ROS 2's own, so that the two cannot drift apart). cppcheck and the copyright lines
# follow.
# A linter that is not installed (on a Humble machine, one whose ros-humble-ament-*
# package is missing) skips and names its package, and fails in CI.
set(korvane_code_dirs include src test examples fuzz bench tools/rcutils-standin)
korvane_add_lint(cpplint ${korvane_code_dirs})
korvane_add_lint(clang_format --config "${PROJECT_SOURCE_DIR}/.clang-format" ${korvane_code_dirs})
# cppcheck over the library's source, run directly for what ament_cppcheck cannot ask
# for: its warning, style, performance and portability checks, over every
# configuration. Any finding fails, and a defect planted in a copy must be reported.
# cppcheck reads the library's code: it cannot parse GoogleTest's macros in the tests.
korvane_add_check(NAME cppcheck LABEL analysis NEEDS cppcheck=cppcheck
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_cppcheck.sh")
# The copyright and license lines, over the whole checkout: ament_copyright, and the
# same lines in the files it does not read.
korvane_add_check(NAME copyright LABEL analysis
  NEEDS "ament_copyright=python3-ament-copyright, or ros-humble-ament-copyright"
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_copyright.sh")
korvane_add_lint(lint_cmake CMakeLists.txt cmake test bench fuzz examples tools/rcutils-standin)
file(GLOB korvane_example_manifests RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${korvane_source_glob}/examples/*/package.xml")
korvane_add_lint(xmllint package.xml ${korvane_example_manifests})

# The rest is the workshop's: a second compiler's rebuilds, the gates shown to fail on
# planted copies, and the self-checks of the release bounds, the CMake minimum and the
# test scripts' helpers.
if(NOT KORVANE_DEVELOPMENT_BUILD)
  return()
endif()

# The committed .clang-format, which ament_clang_format checks the code against, is
# ROS 2's style: clang-format reads it as the style file ament_clang_format ships, and
# a copy with one option changed is refused.
korvane_add_check(NAME clang_format.ros_style LABEL analysis
  NEEDS clang-format=clang-format
    "ament_clang_format=python3-ament-clang-format, or ros-humble-ament-clang-format"
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_clang_format_style.sh")

# A second compiler: clang builds the library with warnings as errors, for this
# machine's x86-64 and for AArch64, and the file is checked as the shipped one, against
# the glibc version that the target's vector path needs (KORVANE_GLIBC_NEEDED).
if(KORVANE_ARCH STREQUAL "x86_64" AND NOT KORVANE_SANITIZERS AND KORVANE_VECTOR STREQUAL "auto")
  foreach(target x86_64:2.33 aarch64:2.17)
    string(REPLACE ":" ";" target "${target}")
    list(GET target 0 target_arch)
    list(GET target 1 target_glibc)
    korvane_add_check(NAME clang_build.${target_arch} LABEL analysis NEEDS clang=clang
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_clang_build.sh" ${target_arch}
      ENVIRONMENT "KORVANE_GLIBC_NEEDED=${target_glibc}")
  endforeach()
endif()

# The self-checks of what no flavour changes (the release bounds, the CMake minimum,
# lib.sh's helpers, the coverage reader) and the mutants: shown once, by the build that
# plants faults.
if(KORVANE_PLANTED_FAULTS)
  # The benchmark bounds that block a release: the committed table is within them, and
  # a table with one ratio past its bound is refused. (The benchmarks themselves run
  # only as benchmarks, never timed here.)
  korvane_add_check(NAME bench_bounds LABEL machinery NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_bench_bounds.sh")

  # The one CMake minimum, alike in CMakeLists.txt, the presets, the README and the
  # declaration; a copy whose presets ask for less is refused.
  korvane_add_check(NAME cmake_minimum LABEL analysis NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_cmake_minimum.sh")

  # The helpers of test/checks/lib.sh that run a program fail the check loudly, saying
  # what ran, its status and its output, when that program fails or prints another line;
  # lib.sh refuses to run without what ctest gives every check, and its tool refuses a
  # tool the check was not given.
  korvane_add_check(NAME lib.self_check LABEL machinery
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_lib.sh")

  # korvane_add_check, in a scratch project: a script is given its inputs by name and
  # its mode alone, a check whose tool is missing skips naming its package, and a
  # script with two arguments, an empty one or a tool named as a given input is refused.
  korvane_add_check(NAME registration.self_check LABEL machinery
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_registration.sh")

  # CI's one rule for skipping, as test.sh applies it: a planted check that skips fails
  # in CI, named with its reason, unless .ci/allowed-skips or KORVANE_ALLOW_SKIP lets
  # it; a program that cannot start fails, in CI and out.
  korvane_add_check(NAME allowed_skips LABEL machinery NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_allowed_skips.sh")

  # The coverage report's reader of excluded regions allows one marker form alone, and
  # refuses each other form gcovr honours, an unknown marker, and each fault of a region,
  # shown on planted samples of a source and gcov's listing of it (no coverage build).
  korvane_add_check(NAME coverage.exclusions_self_check LABEL machinery NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_coverage.sh" self-check)

  # A weakened test cannot land: each mutant of the library's source that
  # test/checks/mutants.txt lists must fail the unit programs; apart from the dev loop's
  # labels, as it takes minutes.
  korvane_add_check(NAME mutants LABEL mutation NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_mutants.sh"
    TIMEOUT 900 COST 150)
endif()

# Static analysis of the library's source that fails on any finding, shown to fail on
# defects planted in a copy: clang-tidy with the committed .clang-tidy over this build's
# compile commands (so over this flavour's vector path) and over an AArch64 configure's
# (the NEON path).
if(CMAKE_EXPORT_COMPILE_COMMANDS)
  # The NEON path's configure needs AArch64's C headers and rcutils.
  set(korvane_tidy_needs_x86_64)
  set(korvane_tidy_needs_neon NEEDS_FILE
    "/usr/lib/aarch64-linux-gnu/librcutils.so=librcutils-dev:arm64"
    "/usr/include/aarch64-linux-gnu=libc6-dev:arm64")
  foreach(mode x86_64 neon)
    korvane_add_check(NAME clang_tidy.${mode} LABEL analysis
      NEEDS clang-tidy|clang-tidy-14=clang-tidy python3=python3 ${korvane_tidy_needs_${mode}}
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_clang_tidy.sh" ${mode}
      ENVIRONMENT "KORVANE_WARNINGS_AS_ERRORS=$<BOOL:${KORVANE_WARNINGS_AS_ERRORS}>")
  endforeach()
endif()
