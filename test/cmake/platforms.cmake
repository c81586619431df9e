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

# The library as each platform meets it. On Windows: the DLL and, in a development
# build, an installed consumer, a configure without Wine and the build with Visual
# Studio's ABI. Elsewhere: outside coverage builds, the built file as the loader sees
# it and its binary interface; in a development build, the unit programs on emulated
# processor models and, natively, the fortification of rebuilds.

if(WIN32)
  if(TARGET pose6_d_sequence_example)
    korvane_add_windows_test(example platform pose6_d_sequence_example
      PASS_REGULAR_EXPRESSION "released both sequences")
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  # Cross-built on Linux: the DLL as Windows users link it (its exports, imports and
  # hardening); in a development build, the installed package used by a consumer; the
  # library built the way Visual Studio builds it, and the suite run against that DLL;
  # a configure as a Windows machine makes it, with no emulator; and a build laid out
  # as Visual Studio's, against rcutils' CMake package.
  korvane_add_check(NAME dll_file LABEL platform
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_dll_file.sh" mingw)
  if(NOT KORVANE_DEVELOPMENT_BUILD)
    return()
  endif()
  # rcutils' prefix, above the folder of its DLL (bin/).
  set(korvane_rcutils_prefix "KORVANE_RCUTILS_PREFIX=$<TARGET_FILE_DIR:rcutils::rcutils>/..")
  korvane_add_check(NAME windows_consumer LABEL platform
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_windows_consumer.sh"
    ENVIRONMENT "${korvane_rcutils_prefix}"
    FIXTURES_REQUIRED wine_prefix TIMEOUT 300)
  # The tests a configure as Windows makes it must register, as this one does, each
  # without Wine or a shell: all that korvane_add_windows_test registered.
  get_property(korvane_windows_tests GLOBAL PROPERTY korvane_windows_tests)
  list(JOIN korvane_windows_tests "\n" korvane_windows_tests)
  korvane_add_check(NAME windows_native_configure LABEL platform
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_windows_native_configure.sh"
    ENVIRONMENT "KORVANE_WINDOWS_TESTS=${korvane_windows_tests}" "${korvane_rcutils_prefix}")
  # The build as colcon makes it on Windows: a multi-configuration generator in
  # Release, and rcutils from its own CMake package (ament found). It needs ninja,
  # ament's CMake modules and the python3 that they run.
  korvane_add_check(NAME windows_multi_config LABEL platform
    NEEDS ninja=ninja-build python3=python3
    NEEDS_FILE /usr/share/ament_cmake_core/cmake/ament_cmake_coreConfig.cmake=ament-cmake
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_windows_multi_config.sh"
    FIXTURES_REQUIRED wine_prefix TIMEOUT 300 COST 90)
  # Visual Studio's ABI needs clang-cl, lld-link and LLVM's library tools (clang-tools,
  # lld, llvm), under their own names or Debian's versioned ones; without them the test
  # skips and names them. Against its DLL run the MinGW-w64 build's unit suite, C caller
  # and thread test, one program a line.
  set(korvane_msvc_needs "clang-cl|clang-cl-14|clang-cl-19=clang-tools-14"
    "lld-link|lld-link-14|lld-link-19=lld")
  foreach(tool llvm-lib llvm-dlltool llvm-readobj llvm-objdump)
    list(APPEND korvane_msvc_needs "${tool}|${tool}-14|${tool}-19=llvm-14")
  endforeach()
  set(korvane_msvc_programs)
  foreach(program test_pose6_d test_c_caller test_threads)
    list(APPEND korvane_msvc_programs "$<TARGET_FILE:${program}>")
  endforeach()
  list(JOIN korvane_msvc_programs "\n" korvane_msvc_programs)
  korvane_add_check(NAME msvc_dll LABEL platform NEEDS ${korvane_msvc_needs}
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_msvc_dll.sh"
    ENVIRONMENT "KORVANE_MSVC_PROGRAMS=${korvane_msvc_programs}"
    FIXTURES_REQUIRED wine_prefix TIMEOUT 300)
  return()
endif()

# The unit suite, the C caller and the thread test once more on emulated processor
# models (qemu-user): the oldest the file promises to run on, and newer ones with the
# features that its paths choose between, so that every fallback runs where the
# feature it falls back from is missing. Each model is given with the features it has;
# the run checks that it saw exactly those.
if(KORVANE_VECTOR_PATH STREQUAL "avx2")
  set(korvane_cpu_models
    qemu64 "avx2=0,erms=0"
    Haswell "avx2=1,erms=1"
    "Haswell,-erms" "avx2=1,erms=0")
elseif(KORVANE_ARCH STREQUAL "x86_64")
  set(korvane_cpu_models qemu64 "avx2=0")
elseif(KORVANE_ARCH STREQUAL "aarch64")
  set(korvane_cpu_models cortex-a53 "paca=0,bti=0" max "paca=1,bti=1")
endif()
if(korvane_cpu_models AND KORVANE_DEVELOPMENT_BUILD)
  # The probe runs first on each model, and the run skips where this qemu does not
  # give the model its features (run_emulated.sh). A run is named after its model, in
  # lower case, with _no_ for a feature taken away: emulated.haswell_no_erms.test_pose6_d.
  add_executable(cpu_probe programs/cpu_probe.c programs/cpu_features_seen.c)
  korvane_select_vector_path(cpu_probe)
  target_include_directories(cpu_probe PRIVATE "${PROJECT_SOURCE_DIR}/src")
  set(korvane_qemu "qemu-${KORVANE_ARCH}=qemu-user")
  list(LENGTH korvane_cpu_models korvane_cpu_count)
  math(EXPR korvane_cpu_last "${korvane_cpu_count} - 2")
  foreach(index RANGE 0 ${korvane_cpu_last} 2)
    math(EXPR features_index "${index} + 1")
    list(GET korvane_cpu_models ${index} model)
    list(GET korvane_cpu_models ${features_index} features)
    string(REPLACE ",-" "_no_" label "${model}")
    string(MAKE_C_IDENTIFIER "${label}" label)
    string(TOLOWER "${label}" label)
    foreach(program test_pose6_d test_c_caller test_threads)
      korvane_add_check(NAME emulated.${label}.${program} LABEL platform NEEDS ${korvane_qemu}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/run_emulated.sh"
        ENVIRONMENT "KORVANE_EMULATED_CPU=${model}" "KORVANE_EXPECTED_FEATURES=${features}"
          "KORVANE_CPU_PROBE=$<TARGET_FILE:cpu_probe>"
          "KORVANE_EMULATED_PROGRAM=$<TARGET_FILE:${program}>")
    endforeach()
  endforeach()
  if(KORVANE_VECTOR_PATH STREQUAL "avx2")
    # The same runs against Ubuntu 22.04's qemu-user 6.2, which gives Haswell no AVX2.
    korvane_add_check(NAME emulated.old_qemu LABEL platform NEEDS ${korvane_qemu}
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_emulated_old_qemu.sh"
      ENVIRONMENT "KORVANE_CPU_PROBE=$<TARGET_FILE:cpu_probe>"
        "KORVANE_EMULATED_PROGRAM=$<TARGET_FILE:test_pose6_d>")
  endif()
endif()

if(KORVANE_COVERAGE)
  return()
endif()

# The RUNPATH is the declaration's, written here as a literal: a changed default of
# KORVANE_RUNPATH must fail, not move the check with it. The hardening flags are read
# from the compile commands where the build writes them, and the library's own objects
# tell its code and data from the toolchain's start-up files' (one object a line).
# python3 reads the compile commands, where there are any.
if(CMAKE_EXPORT_COMPILE_COMMANDS)
  set(korvane_compile_commands "${PROJECT_BINARY_DIR}/compile_commands.json")
  set(korvane_library_file_needs NEEDS python3=python3)
else()
  set(korvane_compile_commands "")
  set(korvane_library_file_needs)
endif()
korvane_add_check(NAME library_file LABEL platform ${korvane_library_file_needs}
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_library_file.sh"
  ENVIRONMENT "KORVANE_PROMISED_RUNPATH=/opt/ros/humble/lib"
    "KORVANE_GLIBC_NEEDED=${KORVANE_GLIBC_NEEDED}"
    "KORVANE_COMPILE_COMMANDS=${korvane_compile_commands}"
    "KORVANE_HAVE_STACK_CLASH_PROTECTION=${KORVANE_HAVE_STACK_CLASH_PROTECTION}"
    "KORVANE_BUILD_RUNPATH=${KORVANE_RUNPATH}"
    "KORVANE_LIBRARY_OBJECTS=$<JOIN:$<TARGET_OBJECTS:korvane__rosidl_generator_c>,\n>")

# The binary interface against the committed description of this architecture's.
# The target abi_baseline writes it anew, given what the check is given by name.
if(KORVANE_ABI_CHECK)
  set(korvane_abi_baseline "KORVANE_ABI_BASELINE=${PROJECT_SOURCE_DIR}/abi/${KORVANE_ARCH}.abi")
  korvane_add_check(NAME abi LABEL platform
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_abi.sh"
    ENVIRONMENT "${korvane_abi_baseline}")
  add_custom_target(abi_baseline
    COMMAND "${CMAKE_COMMAND}" -E env "KORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "KORVANE_BUILD_DIR=${PROJECT_BINARY_DIR}"
      "KORVANE_SCRATCH_DIR=${CMAKE_CURRENT_BINARY_DIR}/checks/abi"
      "KORVANE_JOBS=${KORVANE_CHECK_JOBS}"
      "KORVANE_LIBRARY_FILE=$<TARGET_FILE:korvane__rosidl_generator_c>" "${korvane_abi_baseline}"
      "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_abi.sh" --update
    DEPENDS korvane__rosidl_generator_c VERBATIM
    COMMENT "Describing the binary interface into abi/${KORVANE_ARCH}.abi")
endif()

# The build raises the fortification of libc calls, never lowers it, shown in builds of
# their own (so in a development build): the level in effect (glibc's, after its
# headers) of the library's compile commands, with this build's compilers, read from
# compile_commands.json with python3. Shown once, by the test preset's build: the same
# under Ninja, which writes no flags.make; a planted copy whose korvane_harden lowers
# an asked-for 3 to 2, and one that builds the library with -O0 in Release, where
# glibc fortifies nothing, each of which must fail with the check's own message for
# it; and, with the stand-in of Ubuntu 22.04's GCC (tools/ubuntu-gcc), which
# fortifies at 2 by itself, the stand-in against what Ubuntu's GCC gives and the check
# with it, where an asked-for 3 is in effect 2, as glibc gives GCC 11 no more.
if(NOT KORVANE_DEVELOPMENT_BUILD)
  return()
endif()
set(korvane_fortify "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_fortify.sh")
if(NOT CMAKE_CROSSCOMPILING)
  korvane_add_check(NAME fortify LABEL platform NEEDS python3=python3
    COMMAND "${korvane_fortify}")
endif()
if(NOT CMAKE_CROSSCOMPILING AND KORVANE_PLANTED_FAULTS)
  korvane_add_check(NAME fortify.ninja LABEL platform NEEDS python3=python3 ninja=ninja-build
    COMMAND "${korvane_fortify}"
    ENVIRONMENT CMAKE_GENERATOR=Ninja CMAKE_MAKE_PROGRAM=@ninja@)
  korvane_add_check(NAME fortify.planted LABEL machinery NEEDS python3=python3
    COMMAND "${korvane_fortify}" --planted
    PASS_REGULAR_EXPRESSION
      "FAIL: asked-for-3 build \\(Release, -D_FORTIFY_SOURCE=3\\): [^ ]+ asked for 2, in effect 2: the build lowered the 3 its flags ask for")
  korvane_add_check(NAME fortify.planted_o0 LABEL machinery NEEDS python3=python3
    COMMAND "${korvane_fortify}" --planted-o0
    PASS_REGULAR_EXPRESSION
      "FAIL: release build \\(Release\\): [^ ]+ asked for [^,]+, in effect none: a Release build whose command does not optimise")
  set(korvane_gcc11 gcc-11=gcc-11 g++-11=g++-11)
  korvane_add_check(NAME ubuntu_gcc LABEL platform NEEDS ${korvane_gcc11}
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_ubuntu_gcc.sh")
  korvane_add_check(NAME fortify.ubuntu_gcc LABEL platform NEEDS python3=python3 ${korvane_gcc11}
    COMMAND "${korvane_fortify}"
    ENVIRONMENT "KORVANE_FORTIFY_C_COMPILER=${PROJECT_SOURCE_DIR}/tools/ubuntu-gcc/gcc"
      "KORVANE_FORTIFY_CXX_COMPILER=${PROJECT_SOURCE_DIR}/tools/ubuntu-gcc/g++"
      KORVANE_IN_EFFECT_AT_3=2)
endif()

# The check of the built file, shown to refuse copies of the library, each built with
# one fault planted: a relaxed atomic cache, a plain static one, an ifunc, a
# constructor, and flags after the library's own that undo its control-flow
# protection, its stack protector or its stack clash probes; and shown to pass the
# library linked with compiler-rt's start-up files, as clang links it with
# --rtlib=compiler-rt, and to refuse a constructor there still.
if(NOT CMAKE_CROSSCOMPILING AND KORVANE_PLANTED_FAULTS)
  set(korvane_planted_inputs "KORVANE_GLIBC_NEEDED=${KORVANE_GLIBC_NEEDED}"
    "KORVANE_VECTOR=${KORVANE_VECTOR}")
  korvane_add_check(NAME library_file.planted LABEL machinery NEEDS python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_library_file.sh" --planted
    ENVIRONMENT ${korvane_planted_inputs}
    TIMEOUT 300)
  korvane_add_check(NAME library_file.compiler_rt LABEL machinery NEEDS clang=clang python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_library_file.sh" --compiler-rt
    ENVIRONMENT ${korvane_planted_inputs}
    TIMEOUT 120)
endif()
