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

# What Ubuntu 22.04's GCC 11 turns on by itself, as flags for Debian's gcc-11 and
# g++-11, so that a build here meets the compiler a Humble user has. Sourced by the gcc
# and g++ beside it, with the compiler's arguments; sets ubuntu_defaults to:
#   -D_FORTIFY_SOURCE=2 when optimising (any -O but -O0; the last -O counts), unless
#     the command line itself defines or undefines _FORTIFY_SOURCE;
#   -fstack-protector-strong, -fstack-clash-protection, -Wformat -Wformat-security;
#   -fcf-protection on x86-64.
# The entry points put them before the caller's arguments, so that the caller's flags
# win, as they do over Ubuntu's built-in ones. PIE needs nothing: Debian's GCC makes
# position-independent executables by default, as Ubuntu's does. Arguments in @files
# are not read.
optimised=0
fortify_named=0
previous=""
for argument in "$@"; do
  case "$argument" in
    -O0) optimised=0 ;;
    -O*) optimised=1 ;;
    -[DU]_FORTIFY_SOURCE | -D_FORTIFY_SOURCE=*) fortify_named=1 ;;
    _FORTIFY_SOURCE | _FORTIFY_SOURCE=*)
      if [ "$previous" = -D ] || [ "$previous" = -U ]; then fortify_named=1; fi
      ;;
  esac
  previous=$argument
done
ubuntu_defaults=(-fstack-protector-strong -fstack-clash-protection -Wformat -Wformat-security)
if [ "$optimised" = 1 ] && [ "$fortify_named" = 0 ]; then
  ubuntu_defaults+=(-D_FORTIFY_SOURCE=2)
fi
if [ "$HOSTTYPE" = x86_64 ]; then
  ubuntu_defaults+=(-fcf-protection)
fi
unset optimised fortify_named previous argument
