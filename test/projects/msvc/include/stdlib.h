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

// Stand-in for the Universal C runtime's <stdlib.h>: the heap, for the stand-in rcutils,
// and the exit codes the example returns.
#ifndef STDLIB_H_
#define STDLIB_H_

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

void * malloc(size_t size);
void free(void * pointer);
void * realloc(void * pointer, size_t size);
void * calloc(size_t count, size_t size);

#endif  // STDLIB_H_
