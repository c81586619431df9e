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

# The package as its users build with it: the configure's messages, the install
# scripts' package check, and the installed package used downstream.

# Asked for benchmarks without Google Benchmark, the configure step names the package.
korvane_add_check(NAME benchmarks_name_their_package LABEL downstream
  COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}"
    -B "${CMAKE_CURRENT_BINARY_DIR}/benchmarks_name_their_package"
    -DKORVANE_BUILD_BENCHMARKS=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON
  PASS_REGULAR_EXPRESSION "needs Google Benchmark: install[ \n]+libbenchmark-dev")

# The scripts' missing-package check, against a stand-in dpkg: a copy of a package for
# another architecture does not count as this machine's.
korvane_add_check(NAME install_deps LABEL downstream
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_install_deps.sh")

# The package as downstream users meet it: installed and found by CMake (and by an
# ament_cmake package, where ament is present), found by pkg-config, built and tested
# in a colcon workspace, built against a Humble-shaped prefix, and configured with
# every package that package.xml does not declare hidden. Each is given the checks'
# python3 (KORVANE_PYTHON3: Debian's, which ament's modules need) and told whether ament
# may be used (KORVANE_AMENT) and the compiler's multiarch folder (KORVANE_MULTIARCH).
if(CMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core)
  set(korvane_downstream_ament OFF)
else()
  set(korvane_downstream_ament ON)
endif()
# Each mode of check_downstream.sh, with the tools it runs, if any, and each tool's
# Debian package (fetchcontent and colcon run python3 themselves; the others give it
# only to CMake). subproject, fetchcontent, colcon-test and manifest build the project
# anew from its source, with the machine's default compiler and this build's
# ament setting only, so that a build which differs from another only in its vector
# path or compiler would repeat them exactly: such a build turns
# KORVANE_DOWNSTREAM_REBUILDS off.
set(korvane_downstream_checks cmake version)
if(KORVANE_DOWNSTREAM_REBUILDS)
  list(APPEND korvane_downstream_checks subproject fetchcontent:python3=python3 manifest)
endif()
list(APPEND korvane_downstream_checks humble-prefix:patchelf=patchelf
  pkg-config:pkg-config=pkgconf colcon:colcon=colcon:python3=python3)
if(KORVANE_DOWNSTREAM_REBUILDS)
  list(APPEND korvane_downstream_checks colcon-test:colcon=colcon)
endif()
foreach(check ${korvane_downstream_checks})
  string(REPLACE ":" ";" check "${check}")
  list(GET check 0 mode)
  list(REMOVE_AT check 0)
  # The test's name has one spelling: downstream.pkg_config for the mode pkg-config.
  string(REPLACE "-" "_" name "downstream.${mode}")
  # colcon runs the package's own suite, whose downstream tests must not be among the
  # subset it runs; the manifest check builds the whole project once more.
  if(mode STREQUAL "colcon-test" OR mode STREQUAL "manifest")
    set(timeout TIMEOUT 600)
  else()
    set(timeout)
  endif()
  korvane_add_check(NAME ${name} LABEL downstream NEEDS ${check}
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_downstream.sh" ${mode}
    ENVIRONMENT "KORVANE_AMENT=${korvane_downstream_ament}"
      "KORVANE_MULTIARCH=${CMAKE_LIBRARY_ARCHITECTURE}"
    ${timeout})
endforeach()

# A cross build with a toolchain file as users write one, naming no emulator: it
# configures with the tests on, builds, installs, and its consumer runs under qemu-user.
# Once, from the build on the default path.
if(KORVANE_DOWNSTREAM_REBUILDS AND KORVANE_VECTOR STREQUAL "auto")
  korvane_add_check(NAME downstream.cross_toolchain LABEL downstream
    NEEDS qemu-aarch64=qemu-user aarch64-linux-gnu-gcc=gcc-aarch64-linux-gnu
    NEEDS_FILE "/usr/lib/aarch64-linux-gnu/librcutils.so=librcutils-dev:arm64"
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_downstream_cross_toolchain.sh")
endif()
