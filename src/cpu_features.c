// Copyright 2026 The korvane authors.
// SPDX-License-Identifier: Apache-2.0

// Kept in C: glibc's <sys/platform/x86.h> spells its results as C's _Bool.

#include "cpu_features.h"

#include <sys/platform/x86.h>

bool korvane_avx2_usable(void) { return CPU_FEATURE_ACTIVE(AVX2); }
