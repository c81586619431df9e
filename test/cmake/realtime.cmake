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

# What the header's attribute tables promise a real-time loop, beyond the unit
# programs (which count each function's allocator calls and run the loop's calls under
# seccomp's strict mode): the built file's machine code; natively, Doxygen's rendering
# of the tables and, in a development build with KORVANE_PLANTED_FAULTS, copies of the
# library with a system call and an allocator call planted in a copy into room, which
# those programs must catch, and one with an endless loop there, which the harness of
# the system call test must report as hung.

# The built library, its architecture and this build's disassembler (CMAKE_OBJDUMP) are
# what every check is given.
korvane_add_check(NAME machine_code LABEL realtime
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_machine_code.sh")
# The disassembler is the toolchain's: GNU's objdump under gcc, LLVM's llvm-objdump
# under clang, whose listings differ. The workshop reads the file and refuses the
# planted faults with each of the two, whichever the toolchain has, so that neither
# reading can break unseen: the mode is the kind, and the tool is NEEDS' <kind>-objdump.
# GNU's is named gnu-objdump first, a name no program has, so that its path
# (KORVANE_GNU_OBJDUMP) is not taken for this build's KORVANE_OBJDUMP.
if(KORVANE_DEVELOPMENT_BUILD)
  if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
    set(korvane_gnu_objdump "${CMAKE_LIBRARY_ARCHITECTURE}-objdump")
    string(REPLACE "_" "-" korvane_binutils "binutils-${CMAKE_LIBRARY_ARCHITECTURE}")
  else()
    set(korvane_gnu_objdump objdump)
    set(korvane_binutils binutils)
  endif()
  foreach(kind gnu llvm)
    if(kind STREQUAL "gnu")
      set(need "gnu-objdump|${korvane_gnu_objdump}=${korvane_binutils}")
    else()
      set(need "llvm-objdump|llvm-objdump-14=llvm-14, or llvm")
    endif()
    korvane_add_check(NAME machine_code.${kind}_objdump LABEL machinery NEEDS "${need}"
      COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_machine_code.sh" ${kind})
  endforeach()
endif()

# Doxygen over every public header (KORVANE_PUBLIC_HEADERS), every warning an error:
# each header, macro and declaration is documented and each of the twelve attribute
# tables renders as a table of six rows.
if(NOT CMAKE_CROSSCOMPILING)
  korvane_add_check(NAME doxygen_header LABEL realtime NEEDS doxygen=doxygen python3=python3
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_doxygen_header.sh")
endif()

# The planted faults (KORVANE_PLANTED_FAULTS) are shown once, by one native development
# build.
if(CMAKE_CROSSCOMPILING OR NOT KORVANE_DEVELOPMENT_BUILD OR NOT KORVANE_PLANTED_FAULTS)
  return()
endif()

# A copy of the library built as the library is, from its source with STATEMENT
# planted at the end of every copy into room (and HEADER included, where one is
# named). The copy of the source is made at build time by plant_fault.cmake, from the
# source as it is then, and made again whenever the source, the plant or that script
# changes. Where the source no longer has the text a plant goes beside, that build step
# stops, so that a plant cannot vanish. The copy keeps the library's file name, so that
# a program loads it in the library's place where its folder comes first on the
# library path.
function(korvane_add_planted_library name header statement)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/planted/${name}")
  set(library_source "${PROJECT_SOURCE_DIR}/src/pose6_d__functions.cpp")
  set(planted_source "${folder}/pose6_d__functions.cpp")
  set(plant_script "${CMAKE_CURRENT_SOURCE_DIR}/cmake/plant_fault.cmake")
  # What is planted, for the script: a file rather than arguments, so that a statement
  # with semicolons or quotes reaches it whole. Written only when it changes, so that a
  # configure alone does not make the copy again.
  set(plant "${folder}/plant.cmake")
  file(WRITE "${folder}/plant.new" "set(name [==[${name}]==])\n"
    "set(header [==[${header}]==])\nset(statement [==[${statement}]==])\n")
  configure_file("${folder}/plant.new" "${plant}" COPYONLY)
  add_custom_command(OUTPUT "${planted_source}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${library_source}" "-DPLANT=${plant}"
      "-DOUTPUT=${planted_source}" -P "${plant_script}"
    DEPENDS "${library_source}" "${plant}" "${plant_script}"
    COMMENT "Planting ${name} in a copy of the library's source"
    VERBATIM)
  # The library's other sources, as they are.
  get_target_property(sources korvane__rosidl_generator_c SOURCES)
  list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}/" REGEX "^[^/]")
  list(REMOVE_ITEM sources "${library_source}")
  set(library korvane_planted_${name})
  add_library(${library} SHARED "${planted_source}" ${sources})
  # What the library's build says, taken from its target rather than said again.
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
      LINK_OPTIONS LINK_LIBRARIES)
    set_property(TARGET ${library} PROPERTY ${property}
      "$<TARGET_PROPERTY:korvane__rosidl_generator_c,${property}>")
  endforeach()
  foreach(property CXX_EXTENSIONS C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET
      VISIBILITY_INLINES_HIDDEN)
    get_target_property(value korvane__rosidl_generator_c ${property})
    set_property(TARGET ${library} PROPERTY ${property} "${value}")
  endforeach()
  # The source's own folder, where its private headers lie beside it.
  target_include_directories(${library} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  # KORVANE_PLANTED_SOURCE: where the copy of the source is, for the check that the
  # copy follows the source.
  set_target_properties(${library} PROPERTIES
    OUTPUT_NAME korvane__rosidl_generator_c
    LIBRARY_OUTPUT_DIRECTORY "${folder}"
    KORVANE_PLANTED_SOURCE "${planted_source}")
endfunction()

korvane_add_planted_library(system_call unistd.h "(void)getpid();")
korvane_add_planted_library(allocator_call ""
  "rcutils_allocator_t planted = rcutils_get_default_allocator(); planted.deallocate(planted.allocate(16, planted.state), planted.state);")
# volatile, so that the compiler may not take the loop away.
korvane_add_planted_library(endless_loop "" "for (volatile bool spinning = true; spinning;) {}")

# Each planted copy, loaded in place of the library, must fail the row's test with the
# row's own message. It has the library's name, and its folder goes first on the
# library path, which ld.so searches before the programs' RUNPATH: LD_PRELOAD would
# split a path with a space into two.
korvane_add_check(NAME planted.system_call LABEL realtime
  COMMAND test_system_calls "--gtest_filter=*CopyIntoRoom*"
  ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:korvane_planted_system_call>"
  PASS_REGULAR_EXPRESSION "copy into room: the child was killed by signal 9 \\(SIGKILL\\): it made a system call"
  SKIP_REGULAR_EXPRESSION "SKIP: ")
korvane_add_check(NAME planted.allocator_call LABEL realtime
  COMMAND test_pose6_d "--gtest_filter=SequenceCopy.IntoRoomReusesTheBlockWithoutTheAllocator"
  ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:korvane_planted_allocator_call>"
  PASS_REGULAR_EXPRESSION "the allocator is not even fetched")

# The endless loop, in one copy into room, with a deadline of 2 s: the child must be
# killed and reported as hung (30 s is the deadline otherwise).
korvane_add_check(NAME planted.endless_loop LABEL realtime
  COMMAND test_system_calls
    "--gtest_filter=Records/SequenceInStrictMode.CopyIntoRoomMakesNoSystemCall/16"
  ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:korvane_planted_endless_loop>"
    KORVANE_STRICT_MODE_DEADLINE_SECONDS=2
  PASS_REGULAR_EXPRESSION "copy into room: the child hung: it did not finish within 2 s, and was killed"
  SKIP_REGULAR_EXPRESSION "SKIP: "
  TIMEOUT 60)

# The planted copies follow the source: in a copy of the checkout, an edit of the
# library's source is in the planted copy at the next build, with no configure between,
# and a source without the text a plant goes beside fails that build. The check's build
# lays the copy and its library out as this one does, where this build says (the
# planted target, its copy of the source and its file).
korvane_add_check(NAME planted.copy_follows_source LABEL machinery
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_planted_copy_follows_source.sh"
  ENVIRONMENT KORVANE_PLANTED_TARGET=korvane_planted_system_call
    "KORVANE_PLANTED_COPY=$<TARGET_PROPERTY:korvane_planted_system_call,KORVANE_PLANTED_SOURCE>"
    "KORVANE_PLANTED_LIBRARY=$<TARGET_FILE:korvane_planted_system_call>")

# The strict-mode tests under a seccomp filter that allows every call, as in a
# container: strict mode is refused there, and they skip, saying why (in CI too; CI
# allows it only where the run names strict-mode, .ci/allowed-skips).
add_executable(korvane_under_seccomp_filter programs/under_seccomp_filter.c)
korvane_add_check(NAME strict_mode.under_filter LABEL machinery
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/checks/check_strict_mode_under_filter.sh"
  ENVIRONMENT "KORVANE_UNDER_SECCOMP_FILTER=$<TARGET_FILE:korvane_under_seccomp_filter>"
    "KORVANE_STRICT_MODE_TESTS=$<TARGET_FILE:test_system_calls>")
