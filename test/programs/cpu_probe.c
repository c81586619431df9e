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

// Prints the processor features the suite tells models apart by, for the emulated
// runs to check first that the emulator gives their model's features.

#include <stdio.h>

#include "cpu_features_seen.h"  // NOLINT(build/include_subdir): a test header, beside it

int main(void)
{
  printf("%s\n", korvane_test_cpu_features());
  return 0;
}
