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

# Provides the imported target rcutils::rcutils, or leaves it undefined when rcutils
# cannot be found: korvane_find_rcutils() for the build on its own,
# korvane_find_rcutils(INSTALLED) for a user of the installed korvane package, and
# korvane_find_rcutils(SUBPROJECT) for the build inside a bigger one (add_subdirectory,
# FetchContent), which is a user's project just the same.
#
# A ROS 2 installation ships rcutils as a CMake package, whose target is rcutils' own.
# That package needs ament's CMake modules, which set up ament in the project that loads
# them: they run ament's python, add cache entries (BUILD_TESTING, AMENT_CMAKE_* and
# more) and a target named uninstall. So the build loads them wherever they are found,
# but for a user of the installed package, and inside a bigger build, they are used
# only where that project has loaded them already (an ament_cmake package); a plain
# CMake project is left as it was, even on a machine where ament is installed and
# whichever python3 comes first on its PATH. Where rcutils' package is not used (Debian's
# librcutils-dev without ament, or a plain CMake user), its header and library are
# found directly. Either way CMAKE_PREFIX_PATH, and then the prefixes of the sourced
# ROS 2 installations (AMENT_PREFIX_PATH, which Humble's setup.sh sets where it may
# leave CMAKE_PREFIX_PATH unset), decide which installation is used.
#
# All of it runs in a function, so that a user of the package is left no helper
# variable; the direct route's cache entries are korvane's own (korvane_rcutils_*), and
# rcutils' package, where the user's ament loads it, adds only its own (rcutils_DIR).

function(korvane_find_rcutils)
  if(TARGET rcutils::rcutils)
    return()
  endif()
  if("${ARGN}" STREQUAL "INSTALLED" OR "${ARGN}" STREQUAL "SUBPROJECT")
    set(load_ament "${ament_cmake_core_FOUND}")
  elseif(NOT "${ARGN}" STREQUAL "")
    message(FATAL_ERROR "korvane_find_rcutils(${ARGN}): takes INSTALLED, SUBPROJECT or nothing")
  else()
    set(load_ament ON)
  endif()
  if(load_ament)
    find_package(ament_cmake_core QUIET)
    if(ament_cmake_core_FOUND)
      find_package(rcutils CONFIG QUIET)
      if(TARGET rcutils::rcutils)
        return()
      endif()
    endif()
  endif()

  # ROS 2 Humble and Debian keep the headers in include/rcutils/rcutils/, older
  # installations in include/rcutils/. The sourced workspaces are the build machine's,
  # so a cross build does not look in them.
  set(ament_prefixes)
  if(NOT CMAKE_CROSSCOMPILING)
    file(TO_CMAKE_PATH "$ENV{AMENT_PREFIX_PATH}" ament_prefixes)
  endif()
  set(include_hints)
  set(library_hints)
  foreach(prefix ${ament_prefixes})
    list(APPEND include_hints "${prefix}/include")
    list(APPEND library_hints "${prefix}/lib")
  endforeach()
  find_path(korvane_rcutils_INCLUDE_DIR rcutils/allocator.h PATH_SUFFIXES rcutils
    HINTS ${include_hints})
  find_library(korvane_rcutils_LIBRARY rcutils HINTS ${library_hints})
  mark_as_advanced(korvane_rcutils_INCLUDE_DIR korvane_rcutils_LIBRARY)
  set(dll_found ON)
  if(WIN32)
    # What links is the import library (lib/rcutils.lib); what loads is bin/rcutils.dll.
    get_filename_component(library_dir "${korvane_rcutils_LIBRARY}" DIRECTORY)
    find_file(korvane_rcutils_DLL rcutils.dll HINTS "${library_dir}/../bin" PATH_SUFFIXES bin)
    mark_as_advanced(korvane_rcutils_DLL)
    set(dll_found "${korvane_rcutils_DLL}")
  endif()
  if(korvane_rcutils_INCLUDE_DIR AND korvane_rcutils_LIBRARY AND dll_found)
    # Known to be shared, so that programs linking korvane are told where the
    # library it needs lies (rpath-link), as with rcutils' own CMake package.
    add_library(rcutils::rcutils SHARED IMPORTED)
    set_target_properties(rcutils::rcutils PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${korvane_rcutils_INCLUDE_DIR}")
    if(WIN32)
      set_target_properties(rcutils::rcutils PROPERTIES
        IMPORTED_IMPLIB "${korvane_rcutils_LIBRARY}" IMPORTED_LOCATION "${korvane_rcutils_DLL}")
    else()
      set_target_properties(rcutils::rcutils PROPERTIES IMPORTED_LOCATION "${korvane_rcutils_LIBRARY}")
    endif()
  endif()
endfunction()
