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
# with KORVANE_RELEASE_TESTS, the chroot of docs/containers.md, set up and removed as
# the page says, the release packages built as the ROS build farm builds
# them (and once with their tests, as its binary job runs them), a Humble user's
# machine, the suite where no mount namespace can be made, and the suite from a
# checkout whose path has a space.

# The copy of the source that the release build and the copyright check take, and the
# author's own sign-off of every commit since 1.0.0.
korvane_add_check(NAME copy_source LABEL release NEEDS git=git
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_copy_source.sh")
korvane_add_check(NAME signoff LABEL release NEEDS git=git
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_signoff.sh")
# The release packages for both architectures, made by tools/build-deb.sh as the ROS
# build farm makes them, then checked, linted, installed, used and removed
# (KORVANE_RELEASE_TESTS). The checks whose answer no flavour changes (the release's
# facts, and the self-checks of the sign-off and of the facts) run with them, once.
if(KORVANE_RELEASE_TESTS)
  # The chroot of docs/containers.md, set up and removed by the page's own commands in
  # a private mount namespace: no mount is left under its folder, the folder is gone,
  # and the namespace's own mounts stay. It skips where no such namespace can be made.
  korvane_add_check(NAME containers.teardown LABEL platform
    NEEDS unshare=util-linux findmnt=util-linux
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_containers_teardown.sh")
  # The check itself, on scratch repositories: a commit signed off by someone other than
  # its author fails, and a shallow clone skips, or fails in CI.
  korvane_add_check(NAME signoff.self_check LABEL machinery NEEDS git=git
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_signoff.sh" --self-check)
  # The release's facts agree: package.xml's version, CHANGELOG.rst's newest release,
  # the installed CMake package and the versions it takes, and the number of functions
  # the documents state. Then copies with a planted fault each, each refused for its
  # fault, built with this build's generator.
  korvane_add_check(NAME release.facts LABEL release
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_release_facts.sh")
  korvane_add_check(NAME release.facts.self_check LABEL machinery
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_release_facts.sh" --self-check
    TIMEOUT 600)
  foreach(arch amd64 arm64)
    # The steps of one architecture share its folder, where the build leaves the
    # packages.
    set(korvane_release_dir "${CMAKE_CURRENT_BINARY_DIR}/release/${arch}")
    foreach(step build reproducible environment contents lintian install)
      # The build makes the packages the other steps check.
      if(step STREQUAL "build")
        set(fixture FIXTURES_SETUP release_${arch} TIMEOUT 600)
      else()
        set(fixture FIXTURES_REQUIRED release_${arch})
      endif()
      korvane_add_check(NAME release.${step}.${arch} LABEL release
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_release.sh" ${step}
        SCRATCH "${korvane_release_dir}" ENVIRONMENT "KORVANE_RELEASE_ARCH=${arch}"
        ${fixture})
    endforeach()
  endforeach()
  # The package as the farm's binary job builds it: tests on, as a user who is not
  # root, in a fresh root with only what package.xml declares (tools/build-deb.sh
  # --farm); every test it registers passes or skips naming its package.
  korvane_add_check(NAME release.farm.amd64 LABEL release
    NEEDS mmdebstrap=mmdebstrap python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_release_farm.sh"
    TIMEOUT 900 COST 150)
  # A Humble user's machine: ROS 2 only under /opt/ros/humble, none of Debian's.
  korvane_add_check(NAME humble_machine LABEL release
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_humble_machine.sh"
    TIMEOUT 900 COST 200)
  # Where no private mount namespace can be made, as in a default Docker container or
  # a chroot, those tests skip and say why, and the rest of the suite passes.
  foreach(confinement no-sys-admin chroot)
    string(REPLACE "-" "_" name "confined.${confinement}")
    korvane_add_check(NAME ${name} LABEL release
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_confined.sh" ${confinement})
  endforeach()
  # A checkout whose path has a space: the checks that take paths apart, run there.
  # The copy is configured with the checks' python3, which also reads ctest's results.
  korvane_add_check(NAME spaced_path LABEL release NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_spaced_path.sh"
    COST 50)
endif()
