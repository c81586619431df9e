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
add_test(NAME benchmarks_name_their_package
  COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}"
    -B "${CMAKE_CURRENT_BINARY_DIR}/benchmarks_name_their_package"
    -DKORVANE_BUILD_BENCHMARKS=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON)
set_tests_properties(benchmarks_name_their_package PROPERTIES
  PASS_REGULAR_EXPRESSION "needs Google Benchmark: install[ \n]+libbenchmark-dev")

# The scripts' missing-package check, against a stand-in dpkg: a copy of a package for
# another architecture does not count as this machine's.
add_test(NAME install_deps_check
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_install_deps.sh" "${PROJECT_SOURCE_DIR}")

# The package as downstream users meet it: installed and found by CMake (and by an
# ament_cmake package, where ament is present), found by pkg-config, built and tested
# in a colcon workspace, built against a Humble-shaped prefix, and configured with
# every package that package.xml does not declare hidden. The tests pass on CMake
# Debian's python3, which ament's modules need, and whether ament may be used.
if(CMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core)
  set(korvane_downstream_ament OFF)
else()
  set(korvane_downstream_ament ON)
endif()
# A check whose tool is missing skips (fails in CI); each tool is its Debian package's
# name.
# colcon-test and manifest build the project anew from its source, with the machine's
# default compiler and this build's ament setting only, so that a build which differs
# from another only in its vector path or compiler would repeat them exactly; such a
# build (the sse2-path and gcc11 presets) turns KORVANE_DOWNSTREAM_REBUILDS off.
option(KORVANE_DOWNSTREAM_REBUILDS
  "Run the downstream checks that build the project anew from its source" ON)
set(korvane_downstream_modes cmake subproject version)
set(korvane_downstream_checks humble-prefix:patchelf pkg-config:pkgconf colcon:colcon)
if(KORVANE_DOWNSTREAM_REBUILDS)
  list(APPEND korvane_downstream_modes manifest)
  list(APPEND korvane_downstream_checks colcon-test:colcon)
endif()
foreach(check ${korvane_downstream_checks})
  string(REPLACE ":" ";" check "${check}")
  list(GET check 0 mode)
  list(GET check 1 tool)
  find_program(KORVANE_TOOL_${tool} ${tool})
  if(KORVANE_TOOL_${tool})
    list(APPEND korvane_downstream_modes ${mode})
  else()
    korvane_add_missing_tool(downstream_${mode} ${tool} ${tool})
  endif()
endforeach()
foreach(mode ${korvane_downstream_modes})
  add_test(NAME downstream_${mode}
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_downstream.sh" ${mode}
      "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/downstream/${mode}")
  set_tests_properties(downstream_${mode} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT
    "KORVANE_AMENT=${korvane_downstream_ament};KORVANE_PYTHON=${Python3_EXECUTABLE};KORVANE_MULTIARCH=${CMAKE_LIBRARY_ARCHITECTURE}")
endforeach()
# colcon runs the package's own suite, whose downstream tests must not be among the
# subset it runs; the manifest check builds the whole project once more.
if(KORVANE_DOWNSTREAM_REBUILDS)
  set_tests_properties(downstream_colcon-test downstream_manifest PROPERTIES TIMEOUT 600)
endif()
