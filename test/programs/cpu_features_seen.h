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

// The processor features that tell the emulated runs' models apart: as the library
// sees them where it asks glibc (the AVX2 path), and as the processor reports them
// otherwise. Shared by the unit suite, which checks that an emulated run saw exactly
// its model's, and by the probe that runs first on each model.

#ifndef PROGRAMS__CPU_FEATURES_SEEN_H_
#define PROGRAMS__CPU_FEATURES_SEEN_H_

#ifdef __cplusplus
extern "C" {
#endif

/// The features, as name=1 or name=0 separated by commas ("avx2=1,erms=0"); empty
/// on an architecture with none to tell apart. A static string, rewritten each call.
const char * korvane_test_cpu_features(void);

#ifdef __cplusplus
}
#endif

#endif  // PROGRAMS__CPU_FEATURES_SEEN_H_
