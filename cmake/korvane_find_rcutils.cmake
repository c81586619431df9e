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
# cannot be found. Used by the build and by the installed korvane package.
#
# A ROS 2 installation ships rcutils as a CMake package, but that package needs the
# ament CMake modules. Where those are missing (Debian's librcutils-dev on its own),
# the header and the library are found directly. Either way CMAKE_PREFIX_PATH decides
# which installation is used.
#
# ament's modules run ament's python. The installed package therefore sets
# korvane_rcutils_ament_only_if_loaded and uses them only where its user has loaded
# them already (an ament_cmake package); a plain CMake user then needs no ament python.

if(NOT TARGET rcutils::rcutils)
  if(NOT korvane_rcutils_ament_only_if_loaded)
    find_package(ament_cmake_core QUIET)
  endif()
  if(ament_cmake_core_FOUND)
    find_package(rcutils CONFIG QUIET)
  endif()
endif()

if(NOT TARGET rcutils::rcutils)
  # ROS 2 Humble and Debian keep the headers in include/rcutils/rcutils/, older
  # installations in include/rcutils/. After CMAKE_PREFIX_PATH, the prefixes of the
  # sourced ROS 2 installations (AMENT_PREFIX_PATH, which Humble's setup.sh sets where
  # it may leave CMAKE_PREFIX_PATH unset), then the system's folders.
  file(TO_CMAKE_PATH "$ENV{AMENT_PREFIX_PATH}" korvane_ament_prefixes)
  set(korvane_rcutils_include_hints)
  set(korvane_rcutils_library_hints)
  foreach(prefix ${korvane_ament_prefixes})
    list(APPEND korvane_rcutils_include_hints "${prefix}/include")
    list(APPEND korvane_rcutils_library_hints "${prefix}/lib")
  endforeach()
  find_path(RCUTILS_INCLUDE_DIR rcutils/allocator.h PATH_SUFFIXES rcutils
    HINTS ${korvane_rcutils_include_hints})
  find_library(RCUTILS_LIBRARY rcutils HINTS ${korvane_rcutils_library_hints})
  if(WIN32)
    # What links is the import library (lib/rcutils.lib); what loads is bin/rcutils.dll.
    get_filename_component(korvane_rcutils_prefix "${RCUTILS_LIBRARY}" DIRECTORY)
    find_file(RCUTILS_DLL rcutils.dll HINTS "${korvane_rcutils_prefix}/../bin" PATH_SUFFIXES bin)
  endif()
  if(RCUTILS_INCLUDE_DIR AND RCUTILS_LIBRARY AND (RCUTILS_DLL OR NOT WIN32))
    # Known to be shared, so that programs linking korvane are told where the
    # library it needs lies (rpath-link), as with rcutils' own CMake package.
    add_library(rcutils::rcutils SHARED IMPORTED)
    set_target_properties(rcutils::rcutils PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${RCUTILS_INCLUDE_DIR}")
    if(WIN32)
      set_target_properties(rcutils::rcutils PROPERTIES
        IMPORTED_IMPLIB "${RCUTILS_LIBRARY}" IMPORTED_LOCATION "${RCUTILS_DLL}")
    else()
      set_target_properties(rcutils::rcutils PROPERTIES IMPORTED_LOCATION "${RCUTILS_LIBRARY}")
    endif()
  endif()
endif()
