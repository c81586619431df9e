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

// Stand-in for the Universal C runtime's <stdio.h>: what the C caller and the example
// print with. As in the runtime, stderr is the third of the streams
// __acrt_iob_func gives.
#ifndef STDIO_H_
#define STDIO_H_

typedef struct _iobuf
{
  void * _Placeholder;
} FILE;

FILE * __acrt_iob_func(unsigned index);
#define stderr (__acrt_iob_func(2))

int printf(const char * format, ...);
int fprintf(FILE * stream, const char * format, ...);

#endif  // STDIO_H_
