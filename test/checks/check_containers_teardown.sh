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

# The chroot of docs/containers.md, set up and taken down by the page's own blocks, as
# they stand there: each is the code block after a comment line that names this test.
# They run in a private mount namespace, so that nothing they do reaches the machine's
# mounts. In it, / is shared, as systemd makes it, and /sys and /dev are stand-ins,
# tmpfs with mounts below them, so that the page's binds take whole trees, and a
# teardown that went into them would delete no file of the machine's. A folder a case:
#   mount_point  set up as the page says; then one of its mounts unmounted alone, as
#                from inside the chroot
#   shared_bind  set up without the page's --make-private, as the page once had it: each
#                mount is made twice, one hidden, and that one shares what is below it
#                with the namespace's own /sys and /dev
#   binds_alone  the page's set-up without its bind of the folder on itself, so the
#                folder is no mount point, as in a chroot made with binds alone
#   bound_over   binds_alone, then the folder bound on itself, which hides its mounts
#   in_use       set up as the page says, with a file under its /dev held open
# After the page's teardown no mount is left under the folder and the folder is gone.
# in_use keeps the folder, with its files, while the file is open, and goes once it is
# closed. The namespace's own mounts stay as they were.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, whose
# docs/containers.md it reads, and unshare's path (KORVANE_UNSHARE); the page's blocks
# run findmnt as the page has them. The mode word in-namespace is its own run inside
# the namespace, whose scratch folder (KORVANE_SCRATCH_DIR) is the folder of the cases.
# Exits 77, a skip, where no private mount namespace can be made.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
page=$(realpath "$source_dir/docs/containers.md")

if [ "${1:-}" != in-namespace ]; then
  unshare=$(tool unshare) || exit 1
  [ "$(id -u)" = 0 ] ||
    skip "the page's mounts are made as root, in a private mount namespace, and this is not root"
  error=$("$unshare" --mount --propagation private true 2>&1) ||
    skip "the page's mounts are made in a private mount namespace, and none can be made" \
      "here (no CAP_SYS_ADMIN, or / is not a mount point, as in a chroot): $error"
  cases=$(mktemp -d /tmp/korvane-containers-teardown.XXXXXX)
  # The namespace's mounts end with it, so by then the folder holds no mount.
  trap 'rm -rf --one-file-system "$cases"' EXIT
  status=0
  KORVANE_SCRATCH_DIR=$cases "$unshare" --mount --propagation private "$(realpath "$0")" \
    in-namespace || status=$?
  exit "$status"
fi

# The code block after the page's line <!-- containers.teardown runs this block: NAME -->.
page_block() {
  local block
  block=$(awk -v marker="<!-- containers.teardown runs this block: $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 { if ($0 ~ /^```/) { found = 2; next } exit }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$page")
  [ -n "$block" ] || refuse "$page has no code block after <!-- containers.teardown runs this block: $1 -->"
  echo "$block"
}
setup=$(page_block set-up) || exit 1
teardown=$(page_block unmounting) || exit 1
teardown+=$'\n'$(page_block removal) || exit 1
# The page's set-up without its making the folder private, and without the line that
# makes the folder a mount point.
# shellcheck disable=SC2016 # the page's text, which its shell expands
private=' && mount --make-private "$DIR"'
# shellcheck disable=SC2016
self_bind='mount --bind "$DIR" "$DIR"'
[[ "$setup" == *"$self_bind$private"* ]] ||
  fail "the page's set-up does not make the folder a private mount point ($self_bind$private)"
shared_bind=${setup/"$private"/}
binds_alone=$(grep -v -F -e "$self_bind" <<<"$setup")

# The mount points, one a line, as /proc/self/mountinfo gives them (a space in a path
# written \040), hidden ones too.
mount_points() {
  awk '{ point = $5; gsub(/\\040/, " ", point); gsub(/\\011/, "\t", point); gsub(/\\134/, "\\", point); print point }' \
    /proc/self/mountinfo
}
# mounts_under DIR: those at DIR or under it.
mounts_under() {
  mount_points | awk -v dir="$1" '$0 == dir || index($0, dir "/") == 1'
}
# The namespace's own mounts, which no case may change.
own_mounts() {
  mount_points | awk -v dir="$scratch" '$0 != dir && index($0, dir "/") != 1' | LC_ALL=C sort
}

standin_sys() {
  mount -t tmpfs standin-sys /sys &&
    mkdir -p /sys/fs/cgroup && mount -t tmpfs standin-cgroup /sys/fs/cgroup &&
    mkdir /sys/fs/cgroup/unified && mount -t tmpfs standin-unified /sys/fs/cgroup/unified
}
standin_dev() {
  mount -t tmpfs standin-dev /dev && mknod -m 666 /dev/null c 1 3 &&
    ln -s /proc/self/fd /dev/fd && mkdir /dev/shm /dev/pts &&
    mount -t tmpfs standin-shm /dev/shm && mount -t tmpfs standin-pts /dev/pts &&
    echo held >/dev/shm/held
}
standin_sys || fail "the stand-in /sys could not be made"
standin_dev || fail "the stand-in /dev could not be made"
mount --make-rshared / || fail "the namespace's mounts could not be made shared"
own=$(own_mounts)

for case in mount_point shared_bind binds_alone bound_over in_use; do
  # Each case reports its own problems, and shows the blocks' output where it has one.
  failed_before=$failed
  failed=0
  root=$scratch/$case
  log=$scratch/$case.log
  mkdir -p "$root/proc" "$root/sys" "$root/dev" "$root/etc"
  echo "$case" >"$root/etc/hostname"
  case "$case" in
    mount_point | in_use) DIR=$root bash -c "$setup" >"$log" 2>&1 || true ;;
    shared_bind) DIR=$root bash -c "$shared_bind" >"$log" 2>&1 || true ;;
    *) DIR=$root bash -c "$binds_alone" >"$log" 2>&1 || true ;;
  esac
  made=$(mounts_under "$root" | wc -l)
  for point in proc sys sys/fs/cgroup sys/fs/cgroup/unified dev dev/shm dev/pts; do
    mounts_under "$root" | grep -q -x -F -e "$root/$point" ||
      problem "$case: the set-up did not mount $root/$point"
  done
  case "$case" in
    mount_point | in_use)
      twice=$(mounts_under "$root" | LC_ALL=C sort | uniq -d)
      [ -z "$twice" ] ||
        problem "$case: the set-up mounted these twice, one hidden under the other: ${twice//$'\n'/ }"
      ;;
  esac
  case "$case" in
    mount_point)
      # One of the chroot's mounts unmounted alone, as from inside it: the namespace's
      # own stays, which the check below each case shows.
      umount "$root/dev/pts" || problem "$case: $root/dev/pts could not be unmounted alone"
      ;;
    bound_over)
      mount --bind "$root" "$root" || fail "$case: the folder could not be bound on itself"
      [ ! -e "$root/proc/self" ] || problem "$case: the bind on the folder did not hide its /proc"
      ;;
  esac
  if [ "$case" = in_use ]; then
    [ -f "$root/dev/shm/held" ] || fail "$case: $root/dev/shm/held is not there to hold open"
    exec 9<"$root/dev/shm/held"
    DIR=$root bash -c "$teardown" >>"$log" 2>&1 || true
    [ -n "$(mounts_under "$root")" ] || problem "$case: a mount in use was unmounted"
    [ -f "$root/etc/hostname" ] ||
      problem "$case: the folder's files were removed while a mount was left in it"
    exec 9<&-
  fi
  DIR=$root bash -c "$teardown" >>"$log" 2>&1 || true
  left=$(mounts_under "$root")
  [ -z "$left" ] || problem "$case: the teardown left these mounted under the folder: ${left//$'\n'/ }"
  [ ! -e "$root" ] || problem "$case: the teardown left the folder"
  # Where they changed, the stand-ins are not whole, and no later case can be judged.
  [ "$(own_mounts)" = "$own" ] ||
    { cat "$log"; fail "$case: the namespace's own mounts changed:" \
      "$(diff <(echo "$own") <(own_mounts) | grep '^[<>]' | tr '\n' ' ')"; }
  if [ "$failed" = 0 ]; then
    echo "$case: $made mounts made; after the teardown none is left and the folder is gone"
  else
    echo "$case: what the page's blocks printed:"
    cat "$log"
  fi
  [ "$failed_before" = 0 ] || failed=1
done
exit "$failed"
