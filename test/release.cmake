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

# Releasing: the copy of the source a release takes and the sign-off of its commits;
# with KORVANE_RELEASE_TESTS, the release packages built as the ROS build farm builds
# them, a Humble user's machine, the suite where no mount namespace can be made, and
# the suite from a checkout whose path has a space.

# The copy of the source that the release build and the copyright check take, and the
# author's own sign-off of every commit since 1.0.0.
find_program(KORVANE_GIT git)
if(KORVANE_GIT)
  add_test(NAME copy_source
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_copy_source.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_CURRENT_BINARY_DIR}/copy_source")
  add_test(NAME signoff COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_signoff.sh" "${PROJECT_SOURCE_DIR}")
  set_tests_properties(signoff PROPERTIES SKIP_RETURN_CODE 77)
  # The check itself, on scratch repositories: a commit signed off by someone other than
  # its author fails, and a shallow clone skips, or fails in CI.
  add_test(NAME signoff.self_check COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_signoff.sh"
    --self-check "${CMAKE_CURRENT_BINARY_DIR}/signoff_self_check")
else()
  korvane_add_missing_tool(copy_source git git)
endif()

# The release packages for both architectures, made by tools/build-deb.sh as the ROS
# build farm makes them, then checked, linted, installed, used and removed.
option(KORVANE_RELEASE_TESTS "Build and check the ros-humble-korvane Debian packages" OFF)
if(KORVANE_RELEASE_TESTS)
  foreach(arch amd64 arm64)
    set(korvane_release_dir "${CMAKE_CURRENT_BINARY_DIR}/release/${arch}")
    foreach(step build reproducible environment contents lintian install)
      add_test(NAME release_${step}_${arch}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_release.sh" ${step} ${arch}
          "${korvane_release_dir}" "${PROJECT_SOURCE_DIR}")
      set_tests_properties(release_${step}_${arch} PROPERTIES SKIP_RETURN_CODE 77)
      if(step STREQUAL "build")
        set_tests_properties(release_${step}_${arch} PROPERTIES
          FIXTURES_SETUP release_${arch} TIMEOUT 600)
      else()
        set_tests_properties(release_${step}_${arch} PROPERTIES FIXTURES_REQUIRED release_${arch})
      endif()
    endforeach()
  endforeach()
  # A Humble user's machine: ROS 2 only under /opt/ros/humble, none of Debian's.
  add_test(NAME humble_machine
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_humble_machine.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_CURRENT_BINARY_DIR}/humble_machine")
  set_tests_properties(humble_machine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
  # Where no private mount namespace can be made, as in a default Docker container or
  # a chroot, those tests skip and say why, and the rest of the suite passes.
  foreach(confinement no-sys-admin chroot)
    add_test(NAME confined.${confinement}
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_confined.sh" ${confinement}
        "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}"
        "${CMAKE_CURRENT_BINARY_DIR}/confined/${confinement}")
    set_tests_properties(confined.${confinement} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  # A checkout whose path has a space: the checks that take paths apart, run there.
  add_test(NAME spaced_path
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/check_spaced_path.sh" "${PROJECT_SOURCE_DIR}"
      "${CMAKE_CURRENT_BINARY_DIR}/spaced_path")
  set_tests_properties(spaced_path PROPERTIES SKIP_RETURN_CODE 77)
endif()
