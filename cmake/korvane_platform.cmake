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

# The target architecture, the library's vector path on it, and the hardening of the
# shipped file.

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(FATAL_ERROR "korvane needs a 64-bit target: sequence counts are unsigned 64-bit")
endif()

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" korvane_processor)
if(korvane_processor MATCHES "^(x86_64|amd64)$")
  set(KORVANE_ARCH x86_64)
elseif(korvane_processor MATCHES "^(aarch64|arm64)")
  set(KORVANE_ARCH aarch64)
else()
  set(KORVANE_ARCH "${korvane_processor}")
endif()

# auto: SSE2, with AVX2 for sequence equality where glibc can say whether the processor
# has it, on x86-64; NEON on AArch64; plain C++ anywhere else. The others force a path,
# so that every one of them can be built and tested on one machine.
set(korvane_vector_paths_x86_64 sse2 plain)
set(korvane_vector_paths_aarch64 neon plain)
if(DEFINED korvane_vector_paths_${KORVANE_ARCH})
  set(korvane_allowed ${korvane_vector_paths_${KORVANE_ARCH}})
else()
  set(korvane_allowed plain)
endif()
if(KORVANE_VECTOR STREQUAL "auto")
  list(GET korvane_allowed 0 KORVANE_VECTOR_PATH)
elseif(KORVANE_VECTOR IN_LIST korvane_allowed)
  set(KORVANE_VECTOR_PATH "${KORVANE_VECTOR}")
else()
  message(FATAL_ERROR
    "KORVANE_VECTOR=${KORVANE_VECTOR} cannot be built for ${KORVANE_ARCH}; choose auto or one of: "
    "${korvane_allowed}")
endif()

if(KORVANE_ARCH STREQUAL "x86_64" AND KORVANE_VECTOR STREQUAL "auto")
  include(CheckIncludeFile)
  check_include_file(sys/platform/x86.h KORVANE_HAVE_X86_PLATFORM_H)
  if(KORVANE_HAVE_X86_PLATFORM_H)
    set(KORVANE_VECTOR_PATH avx2)
  endif()
endif()
message(STATUS "korvane vector path: ${KORVANE_VECTOR_PATH} on ${KORVANE_ARCH} (KORVANE_VECTOR=${KORVANE_VECTOR})")

# The newest glibc symbol version each path needs: memcpy's (2.14) on x86-64, the
# AArch64 baseline (2.17), and the processor report (2.33) for the AVX2 path.
if(KORVANE_VECTOR_PATH STREQUAL "avx2")
  set(KORVANE_GLIBC_NEEDED 2.33)
elseif(KORVANE_ARCH STREQUAL "x86_64")
  set(KORVANE_GLIBC_NEEDED 2.14)
elseif(KORVANE_ARCH STREQUAL "aarch64")
  set(KORVANE_GLIBC_NEEDED 2.17)
else()
  set(KORVANE_GLIBC_NEEDED "")
endif()

function(korvane_select_vector_path target)
  if(KORVANE_VECTOR_PATH STREQUAL "plain")
    target_compile_definitions(${target} PRIVATE KORVANE_VECTOR_PLAIN)
  elseif(KORVANE_VECTOR_PATH STREQUAL "avx2")
    target_compile_definitions(${target} PRIVATE KORVANE_WITH_CPU_FEATURES)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/cpu_features.c")
  endif()
endfunction()

# What Ubuntu's toolchain does for ROS 2 binaries: stack protector, fortified libc
# calls in optimised builds, stack clash probes, read-only relocations bound at load,
# a non-executable stack, and control-flow protection (CET on x86-64, PAC and BTI on
# AArch64). On Windows: the same protector and fortified calls, CET's landing pads,
# and the DLL marked for ASLR with high-entropy addresses and for NX; Windows probes
# the stack itself. Visual Studio's forms of the same: /GS, /guard:cf and the linker's
# /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT /CETCOMPAT.
# Stack clash probes where the compiler has them: clang 14 has none for AArch64, and
# there the file goes without, as the configure step says.
if(NOT WIN32)
  include(CheckCXXCompilerFlag)
  # clang only warns of a flag it ignores for the target; as an error, the check sees it.
  set(CMAKE_REQUIRED_FLAGS -Werror)
  check_cxx_compiler_flag(-fstack-clash-protection KORVANE_HAVE_STACK_CLASH_PROTECTION)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT KORVANE_HAVE_STACK_CLASH_PROTECTION)
    message(STATUS "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} has no "
      "-fstack-clash-protection for ${KORVANE_ARCH}: the library is built without stack clash probes")
  endif()
endif()

# Fortified libc calls at level 2 at least: a toolchain that already fortifies at 2 or
# more in optimised builds (Ubuntu's GCC does, newer ones at 3), or a user's flags that
# ask for 3, keep their level; only a lower or missing one is raised to 2.
if(NOT MSVC)
  include(CheckCXXSourceCompiles)
  # The probe's own "Performing Test ... - Failed" reads as an error; it is kept quiet,
  # and what it found is said once, plainly.
  set(CMAKE_REQUIRED_FLAGS -O2)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("
#if !defined(_FORTIFY_SOURCE) || _FORTIFY_SOURCE < 2
#error below 2
#endif
int main() { return 0; }" KORVANE_FORTIFIED_BY_DEFAULT)
  unset(CMAKE_REQUIRED_QUIET)
  unset(CMAKE_REQUIRED_FLAGS)
  if(KORVANE_FORTIFIED_BY_DEFAULT)
    message(STATUS "Fortified libc calls: the compiler's own level (2 or more), kept")
  else()
    message(STATUS "Fortified libc calls: the compiler sets no level of 2 or more; "
      "the library asks for 2 outside Debug builds")
  endif()
endif()

function(korvane_harden target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /GS /guard:cf)
    target_link_options(${target} PRIVATE
      /guard:cf /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT /CETCOMPAT)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(NOT KORVANE_FORTIFIED_BY_DEFAULT)
    target_compile_options(${target} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  if(KORVANE_HAVE_STACK_CLASH_PROTECTION)
    target_compile_options(${target} PRIVATE -fstack-clash-protection)
  endif()
  if(KORVANE_ARCH STREQUAL "x86_64")
    target_compile_options(${target} PRIVATE -fcf-protection=full)
  elseif(KORVANE_ARCH STREQUAL "aarch64")
    target_compile_options(${target} PRIVATE -mbranch-protection=standard)
  endif()
  if(WIN32)
    # MinGW-w64 keeps the protector's and the fortified calls' code in libssp; linked
    # in, so that the DLL needs no libssp-0.dll beside it.
    target_link_options(${target} PRIVATE -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
    target_link_libraries(${target} PRIVATE -l:libssp.a)
  else()
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
  endif()
endfunction()
