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

# find_package(rcutils CONFIG) for the stand-in: the imported target rcutils::rcutils,
# loaded once, as the package ament generates for Humble's rcutils gives it.
if(NOT TARGET rcutils::rcutils)
  include("${CMAKE_CURRENT_LIST_DIR}/rcutilsExport.cmake")
endif()
