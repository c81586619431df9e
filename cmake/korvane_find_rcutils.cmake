# Provides the imported target rcutils::rcutils.
#
# A ROS 2 installation ships rcutils as a CMake package, but that package needs the
# ament CMake modules. Where those are missing (Debian's librcutils-dev on its own),
# the header and the library are found directly. Either way CMAKE_PREFIX_PATH decides
# which installation is used.

if(NOT TARGET rcutils::rcutils)
  find_package(ament_cmake_core QUIET)
  if(ament_cmake_core_FOUND)
    find_package(rcutils CONFIG QUIET)
  endif()
endif()

if(NOT TARGET rcutils::rcutils)
  # ROS 2 Humble and Debian keep the headers in include/rcutils/rcutils/, older
  # installations in include/rcutils/.
  find_path(RCUTILS_INCLUDE_DIR rcutils/allocator.h PATH_SUFFIXES rcutils)
  find_library(RCUTILS_LIBRARY rcutils)
  if(NOT RCUTILS_INCLUDE_DIR OR NOT RCUTILS_LIBRARY)
    message(FATAL_ERROR
      "rcutils not found: install librcutils-dev, or name a ROS 2 prefix in CMAKE_PREFIX_PATH")
  endif()
  add_library(rcutils::rcutils UNKNOWN IMPORTED)
  set_target_properties(rcutils::rcutils PROPERTIES
    IMPORTED_LOCATION "${RCUTILS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${RCUTILS_INCLUDE_DIR}")
endif()

get_target_property(_korvane_rcutils_include rcutils::rcutils INTERFACE_INCLUDE_DIRECTORIES)
message(STATUS "rcutils headers: ${_korvane_rcutils_include}")
unset(_korvane_rcutils_include)
