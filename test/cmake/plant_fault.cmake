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

# Writes a planted copy of the library's source, at build time, so that the copy is
# made again from the source as it is whenever the source changes. PLANT is the file
# korvane_add_planted_library writes at configure time: it sets name, header and
# statement. The statement goes at the end of every copy into room, and the header,
# where one is named, is included after the source's own includes. Where the source no
# longer has the text a plant goes beside, the build of the copy stops, saying so, so
# that a plant cannot vanish.
# Usage: cmake -DSOURCE=FILE -DPLANT=FILE -DOUTPUT=FILE -P plant_fault.cmake
foreach(variable SOURCE PLANT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "plant_fault.cmake needs -D${variable}=...")
  endif()
endforeach()
include("${PLANT}")

file(READ "${SOURCE}" source)
set(copy_end "  output->size = input->size;\n  return true;\n}")
set(includes "#include <cstring>\n")
foreach(text IN ITEMS "${copy_end}" "${includes}")
  string(FIND "${source}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "planted ${name}: the library's source no longer has '${text}'")
  endif()
endforeach()
string(REPLACE "${copy_end}" "  ${statement}\n${copy_end}" source "${source}")
if(header)
  string(REPLACE "${includes}" "${includes}\n#include <${header}>\n" source "${source}")
endif()
# Written every time, even unchanged, so that the copy is newer than what it is made
# from and the build does not make it again until one of those changes.
file(WRITE "${OUTPUT}" "${source}")
