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

// A stand-in for the part of rcutils' <rcutils/allocator.h> that korvane uses, for
// building and testing on Windows, where Debian's rcutils cannot be had: the allocator
// record and the default allocator over the C heap. A real Windows install of ROS 2
// Humble has rcutils.dll with this interface and much more.

#ifndef RCUTILS__ALLOCATOR_H_
#define RCUTILS__ALLOCATOR_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(RCUTILS_BUILDING_DLL)
#define RCUTILS_PUBLIC __declspec(dllexport)
#else
#define RCUTILS_PUBLIC __declspec(dllimport)
#endif
#else
#define RCUTILS_PUBLIC __attribute__((visibility("default")))
#endif

/// An allocator: four functions over one `state`, which every call is given back.
typedef struct rcutils_allocator_s
{
  /// A block of `size` bytes, or NULL.
  void * (*allocate)(size_t size, void * state);
  /// Gives back a block from this allocator; NULL is accepted.
  void (*deallocate)(void * pointer, void * state);
  /// The block grown or shrunk to `size` bytes, or NULL (then `pointer` stays valid).
  void * (*reallocate)(void * pointer, size_t size, void * state);
  /// A zero-filled block of `number_of_elements` elements of `size_of_element` bytes,
  /// or NULL.
  void * (*zero_allocate)(size_t number_of_elements, size_t size_of_element, void * state);
  /// Passed to every function above.
  void * state;
} rcutils_allocator_t;

/// The default allocator: malloc, free, realloc and calloc, with no state.
RCUTILS_PUBLIC
rcutils_allocator_t rcutils_get_default_allocator(void);

#ifdef __cplusplus
}
#endif

#endif  // RCUTILS__ALLOCATOR_H_
