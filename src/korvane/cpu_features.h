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

// What the processor and the kernel allow, as glibc (2.33 and later) reports it on
// x86-64, and the block size from which the library moves blocks with rep movsb.
// Private to the library and its tests; built only where the build asks glibc.

#ifndef KORVANE__CPU_FEATURES_H_
#define KORVANE__CPU_FEATURES_H_

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// True when AVX2 may be used. Asking costs a call into glibc, so callers ask once per
// operation, not per record.
bool korvane_avx2_usable(void);

// True when the processor has enhanced rep movsb (ERMS): a string move that writes
// whole cache lines without reading them first.
bool korvane_erms_usable(void);

// Blocks of at least this many bytes are moved with rep movsb where ERMS is usable;
// smaller ones with memcpy. The measurement behind it: bench/results/paths.md.
#define KORVANE_REP_MOVSB_MIN_BYTES ((size_t)32 * 1024 * 1024)

#ifdef __cplusplus
}
#endif

#endif  // KORVANE__CPU_FEATURES_H_
