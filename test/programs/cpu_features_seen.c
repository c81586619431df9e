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

#include "cpu_features_seen.h"  // NOLINT(build/include_subdir): a test header, beside it

#include <stdio.h>

#if defined(KORVANE_WITH_CPU_FEATURES)
#include "korvane/cpu_features.h"
#elif defined(__aarch64__)
#include <sys/auxv.h>
#endif

const char * korvane_test_cpu_features(void)
{
  static char features[64];
#if defined(KORVANE_WITH_CPU_FEATURES)
  snprintf(
    features, sizeof features, "avx2=%d,erms=%d", korvane_avx2_usable(), korvane_erms_usable());
#elif defined(__x86_64__)
  snprintf(features, sizeof features, "avx2=%d", __builtin_cpu_supports("avx2") != 0);
#elif defined(__aarch64__)
  snprintf(
    features, sizeof features, "paca=%d,bti=%d", (getauxval(AT_HWCAP) & HWCAP_PACA) != 0,
    (getauxval(AT_HWCAP2) & HWCAP2_BTI) != 0);
#else
  features[0] = '\0';
#endif
  return features;
}
