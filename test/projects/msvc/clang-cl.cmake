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

# Builds for Windows x86-64 the way Visual Studio does, short of Visual Studio: clang-cl
# compiles in MSVC mode (MSVC is set, so the build takes its Visual Studio branches and
# flags) and lld-link links, against the stand-ins of test/projects/msvc/ for Visual Studio's
# headers and runtime objects. KORVANE_MSVC_RUNTIME names the folder of the runtime's
# stand-in libraries (msvcrt.lib, oldnames.lib), which check_msvc_dll.sh builds; it is
# read from the environment, so that the stand-in rcutils' own build sees it too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
find_program(KORVANE_CLANG_CL NAMES clang-cl clang-cl-14 clang-cl-19 REQUIRED)
find_program(KORVANE_LLVM_LIB NAMES llvm-lib llvm-lib-14 llvm-lib-19 REQUIRED)
find_program(KORVANE_LLVM_RC NAMES llvm-rc llvm-rc-14 llvm-rc-19 REQUIRED)
find_program(KORVANE_LLVM_MT NAMES llvm-mt llvm-mt-14 llvm-mt-19 REQUIRED)
set(CMAKE_C_COMPILER "${KORVANE_CLANG_CL}")
set(CMAKE_CXX_COMPILER "${KORVANE_CLANG_CL}")
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_AR "${KORVANE_LLVM_LIB}")
set(CMAKE_RC_COMPILER "${KORVANE_LLVM_RC}")
set(CMAKE_MT "${KORVANE_LLVM_MT}")
# lld-link, with every protection off unless the build asks for it (lld-link.sh).
set(CMAKE_LINKER "${CMAKE_CURRENT_LIST_DIR}/lld-link.sh")
# The compiler checks build a static library: a program would need the whole runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Windows' import libraries are not here, and nothing needs them.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
# No standard include folders but clang's own and the stand-ins; the stack protector
# and the guard start off (Visual Studio turns /GS on by default), so that the file
# carries them only where the build asks. The flags go into the command lines as they
# are written, so a folder is quoted there: its path may have a space.
set(korvane_msvc_flags
  "/X /clang:-ffreestanding /GS- /guard:cf- -imsvc \"${CMAKE_CURRENT_LIST_DIR}/include\"")
set(CMAKE_C_FLAGS_INIT "${korvane_msvc_flags}")
set(CMAKE_CXX_FLAGS_INIT "${korvane_msvc_flags}")
set(korvane_msvc_link_flags "/WX \"/LIBPATH:$ENV{KORVANE_MSVC_RUNTIME}\"")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${korvane_msvc_link_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${korvane_msvc_link_flags}")
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
