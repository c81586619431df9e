// Copyright 2026 The korvane authors.
// SPDX-License-Identifier: Apache-2.0

// Which vector instructions the processor and the kernel allow, as glibc (2.33 and
// later) reports them. Without glibc's report only the SSE2 path is built, and
// KORVANE_HAVE_CPU_FEATURES is 0. Private to the library and its tests.

#ifndef KORVANE__CPU_FEATURES_HPP_
#define KORVANE__CPU_FEATURES_HPP_

#if defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header spells bool as C's _Bool, which clang does not accept in C++.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define KORVANE_HAVE_CPU_FEATURES 1
#endif
#endif
#ifndef KORVANE_HAVE_CPU_FEATURES
#define KORVANE_HAVE_CPU_FEATURES 0
#endif

#if KORVANE_HAVE_CPU_FEATURES
namespace korvane
{
// Asking glibc costs a call, so callers ask once per operation, not per record.
inline bool avx2_usable() { return CPU_FEATURE_ACTIVE(AVX2); }
}  // namespace korvane
#endif

#endif  // KORVANE__CPU_FEATURES_HPP_
