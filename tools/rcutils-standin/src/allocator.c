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

#include "rcutils/allocator.h"

#include <stdlib.h>

static void * heap_allocate(size_t size, void * state)
{
  (void)state;
  return malloc(size);
}

static void heap_deallocate(void * pointer, void * state)
{
  (void)state;
  free(pointer);
}

static void * heap_reallocate(void * pointer, size_t size, void * state)
{
  (void)state;
  return realloc(pointer, size);
}

static void * heap_zero_allocate(size_t number_of_elements, size_t size_of_element, void * state)
{
  (void)state;
  return calloc(number_of_elements, size_of_element);
}

rcutils_allocator_t rcutils_get_default_allocator(void)
{
  rcutils_allocator_t allocator = {
    heap_allocate, heap_deallocate, heap_reallocate, heap_zero_allocate, NULL};
  return allocator;
}
