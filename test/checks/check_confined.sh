#!/usr/bin/env bash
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

# The suite where ROS 2 developers often run it, and no private mount namespace can be
# made for the release packages:
#   no-sys-admin  as root without CAP_SYS_ADMIN, as in a default Docker container
#                 (capsh --drop=cap_sys_admin)
#   chroot        in a chroot whose / is not a mount point (the machine's /usr, /etc,
#                 /var and /dev bound read-only into a plain folder, so that nothing in
#                 it can change the machine, and every write there is shown to fail)
# In each, the release tests skip and name the reason, tools/build-deb.sh fails at once
# with the same reason before it installs or builds anything, and the rest of the
# suite (the unit programs, an install used downstream) still passes.
# Usage: check_confined.sh MODE
# MODE is no-sys-admin or chroot; it takes the rest by name, as every check does
# (test/checks/lib.sh): the checkout, the build, whose programs it runs, and its
# scratch folder. Its own runs inside the confinement are the modes inside-no-sys-admin
# and inside-chroot, and make-chroot, which makes the chroot in the folder
# KORVANE_CONFINED_ROOT; each is given the same by name, at the same paths.
# Exits 77, a skip, where the confinement itself cannot be made.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ $# = 1 ] || fail "usage: check_confined.sh MODE"
mode=$1
self=$(realpath "$0")

# What the probe must name in each confinement.
case "$mode" in
  no-sys-admin | inside-no-sys-admin) reason="no CAP_SYS_ADMIN" ;;
  chroot | make-chroot | inside-chroot) reason="/ is not a mount point" ;;
  *) fail "unknown mode $mode" ;;
esac

# The chroot's mount points, one a line, as /proc/self/mountinfo gives them (a space
# in a path written \040).
mount_points() {
  awk '{ point = $5; gsub(/\\040/, " ", point); gsub(/\\011/, "\t", point); gsub(/\\134/, "\\", point); print point }' \
    /proc/self/mountinfo
}

# In the chroot, every mount but /proc, /tmp and the build folder refuses a write: a
# new file in a folder, an append to a file bound on its own.
refuses_writes() {
  local point probe output refused=()
  while IFS= read -r point; do
    case "$point" in
      / | /proc | /proc/* | /tmp | "$build_dir" | "$build_dir"/*) continue ;;
    esac
    if [ -d "$point" ]; then
      probe="$point/.korvane-confined-write"
      if output=$(: 2>&1 >"$probe"); then
        rm -f "$probe"
        fail "in the chroot, $probe could be written: $point is not read-only"
      fi
    else
      probe=$point
      # shellcheck disable=SC2188 # an append of nothing: only the open is tried
      if output=$(: 2>&1 >>"$probe"); then
        fail "in the chroot, $probe could be opened for writing: it is not read-only"
      fi
    fi
    case "$output" in
      *"Read-only file system"*) refused+=("$point") ;;
      *) fail "in the chroot, writing $probe failed, but not as read-only: $output" ;;
    esac
  done < <(mount_points)
  [ ${#refused[@]} -gt 0 ] || fail "in the chroot, no mount was tried"
  echo "in the chroot, every mount of the machine refuses a write (Read-only file system): ${refused[*]}"
}

# The checks, run inside the confinement, where the release tests must skip, saying
# why, in CI as anywhere: whether a run may let them is test.sh's to decide
# (.ci/allowed-skips).
inside() {
  local output status
  mkdir -p "$scratch"
  # shellcheck disable=SC2310 # the probe's failure is the point
  output=$("$source_dir/tools/humble-standin.sh" probe) && fail "the probe found a namespace"
  echo "probe: $output"
  case "$output" in
    *"$reason"*) ;;
    *) fail "the probe does not name '$reason'" ;;
  esac

  for step in build reproducible environment contents lintian install; do
    status=0
    output=$(KORVANE_SCRATCH_DIR=$scratch/release KORVANE_RELEASE_ARCH=amd64 \
      "$source_dir/test/checks/check_release.sh" "$step") || status=$?
    [ "$status" = 77 ] || fail "release.$step.amd64 exited $status, not 77 (a skip): $output"
    case "$output" in
      "SKIP: "*"$reason"*) ;;
      *) fail "release.$step.amd64 skipped without naming '$reason': $output" ;;
    esac
  done
  echo "release tests: every step skips and names '$reason'"

  status=0
  output=$("$source_dir/tools/build-deb.sh" amd64 "$scratch/out" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "tools/build-deb.sh exited $status, not 1: $output"
  [ "$(echo "$output" | wc -l)" = 1 ] || fail "tools/build-deb.sh said more than its reason: $output"
  case "$output" in
    *"$reason"*) ;;
    *) fail "tools/build-deb.sh does not name '$reason': $output" ;;
  esac
  [ ! -e "$scratch/out" ] || fail "tools/build-deb.sh wrote $scratch/out before it stopped"
  echo "build-deb.sh: $output"

  # The rest of the suite needs no namespace.
  if [ "$mode" = inside-chroot ]; then
    refuses_writes
  fi

  "$build_dir/test/test_pose6_d" --gtest_brief=1 >"$scratch/unit.log" 2>&1 ||
    { tail -20 "$scratch/unit.log"; fail "the unit tests failed"; }
  "$build_dir/test/test_c_caller" >/dev/null || fail "the C caller failed"
  KORVANE_SCRATCH_DIR=$scratch/downstream "$source_dir/test/checks/check_downstream.sh" cmake \
    >"$scratch/downstream.log" 2>&1 ||
    { tail -20 "$scratch/downstream.log"; fail "downstream use failed"; }
  echo "the unit tests, the C caller and downstream use pass"
}

case "$mode" in
  inside-*)
    inside
    exit 0
    ;;
esac

[ "$(id -u)" = 0 ] || skip "the confinements are made as root"
rm -rf "$scratch"
mkdir -p "$scratch"

case "$mode" in
  no-sys-admin)
    command -v capsh >/dev/null 2>&1 || missing_tool capsh libcap2-bin
    capsh --drop=cap_sys_admin -- "$self" inside-no-sys-admin
    ;;
  chroot)
    # The chroot is made in a namespace of its own, which must be possible here.
    problem=$("$source_dir/tools/humble-standin.sh" probe) ||
      skip_without_namespace "the chroot is made" "$problem"
    root=$(mktemp -d)
    # Only empty folders and links are removed, never crossing into a mount.
    trap 'find "$root" -xdev -depth -mindepth 1 \( -type l -o -type d -empty \) -delete; rmdir "$root"' EXIT
    KORVANE_CONFINED_ROOT=$root unshare --mount --propagation private "$self" make-chroot
    ;;
  make-chroot)
    # A plain folder as /, with the machine's own system bound into it read-only, and
    # the checkout (read-only too) and the build at the paths they have outside.
    need_inputs KORVANE_CONFINED_ROOT
    root=$KORVANE_CONFINED_ROOT
    # read_only TARGET: TARGET and every mount below it read-only. A remount of a bind
    # mount changes that mount's own flag, in this namespace: the machine's mounts stay
    # as they are.
    read_only() {
      local point
      mount_points | while IFS= read -r point; do
        case "$point" in
          "$1" | "$1"/*) mount -o remount,bind,ro "$point" ||
            fail "$point could not be made read-only" ;;
        esac
      done
    }
    mkdir -p "$root/proc" "$root/tmp" "$root/opt" "$root/root"
    for top in bin lib lib64 sbin; do
      if [ -L "/$top" ]; then
        ln -s "$(readlink "/$top")" "$root/$top"
      elif [ -d "/$top" ]; then
        mkdir -p "$root/$top"
        mount --rbind "/$top" "$root/$top"
        read_only "$root/$top"
      fi
    done
    for top in usr etc var dev; do
      mkdir -p "$root/$top"
      mount --rbind "/$top" "$root/$top"
      read_only "$root/$top"
    done
    # A Humble machine's ROS 2, which the build's programs load rcutils from.
    if [ -d /opt/ros ]; then
      mkdir -p "$root/opt/ros"
      mount --rbind /opt/ros "$root/opt/ros"
      read_only "$root/opt/ros"
    fi
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/tmp"
    # The build last, as it may lie in the checkout; the checks write only below it.
    mkdir -p "$root$source_dir"
    mount --bind "$source_dir" "$root$source_dir"
    read_only "$root$source_dir"
    mkdir -p "$root$build_dir"
    mount --bind "$build_dir" "$root$build_dir"
    exec chroot "$root" "$self" inside-chroot
    ;;
esac
