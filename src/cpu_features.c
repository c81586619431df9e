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

// Kept in C: glibc's <sys/platform/x86.h> spells its results as C's _Bool.

#include "korvane/cpu_features.h"

#include <sys/platform/x86.h>

bool korvane_avx2_usable(void) { return CPU_FEATURE_ACTIVE(AVX2); }

bool korvane_erms_usable(void) { return CPU_FEATURE_ACTIVE(ERMS); }
