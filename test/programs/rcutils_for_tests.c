// Copyright 2026 The korvane authors.
//
// Licensed under the Apache License, Version 2.0 (the "License");
// you may not use this file except in compliance with the License.
// You may obtain a copy of the License at
//
//     http://www.apache.org/licenses/LICENSE-2.0
//
// Unless required by applicable law or agreed to in writing, software
// distributed under the License is distributed on an "AS IS" BASIS,
// WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
// See the License for the specific language governing permissions and
// limitations under the License.

// rcutils.dll for the Windows unit tests. The library imports
// rcutils_get_default_allocator from a DLL of that name, and Windows loads the one
// beside the program before any other: this one hands out the C heap, as rcutils'
// default allocator does, until the test program registers the recording allocator
// in its place.

#include <rcutils/allocator.h>
#include <stddef.h>

typedef rcutils_allocator_t (*korvane_test_allocator_source)(void);

static korvane_test_allocator_source registered_source = NULL;

// The C heap's allocator, which the recorder forwards to: the stand-in rcutils' own
// default allocator, built into this DLL under this name (test/CMakeLists.txt).
__declspec(dllexport) rcutils_allocator_t korvane_test_heap_allocator(void);

/// From now on, the default allocator is what `source` returns.
__declspec(dllexport) void korvane_test_set_allocator_source(korvane_test_allocator_source source)
{
  registered_source = source;
}

rcutils_allocator_t rcutils_get_default_allocator(void)
{
  return registered_source != NULL ? registered_source() : korvane_test_heap_allocator();
}
