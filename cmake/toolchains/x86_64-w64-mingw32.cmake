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

# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers, and runs the
# target's programs through Wine where it is installed. -DCMAKE_CROSSCOMPILING_EMULATOR=
# (empty) configures as a Windows machine would, with no emulator: the tests are then
# registered as Windows runs them. The -posix compilers, since the default (win32)
# thread model has no std::thread. Headers, libraries and packages are found only in
# MinGW-w64's own folder and the prefixes of CMAKE_PREFIX_PATH, never in the build
# machine's Linux folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KORVANE_WINE wine64 PATHS /usr/lib/wine)
  if(KORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KORVANE_WINE}")
  endif()
endif()
