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

// Stand-in for the Universal C runtime's <string.h>: the two block calls the C caller
// makes, which Visual Studio's runtime gives from vcruntime140.dll.
#ifndef STRING_H_
#define STRING_H_

#include <stddef.h>

void * memset(void * destination, int value, size_t bytes);
int memcmp(const void * lhs, const void * rhs, size_t bytes);

#endif  // STRING_H_
