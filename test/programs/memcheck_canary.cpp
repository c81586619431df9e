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

// The memcheck flavour's proof that its test programs run under valgrind: a read past
// the end of a heap block, which the program itself ignores (it succeeds), and which
// only valgrind reports. The tests built from this pass on valgrind's report, not on
// the program's exit status, so a build whose wrapper stopped applying fails them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

namespace
{

TEST(Memcheck, ReportsAReadPastTheEndOfAHeapBlock)
{
  // Not a constant, so that the compiler cannot see the read past the end.
  volatile size_t count = 4;
  auto * block = static_cast<int *>(std::malloc(count * sizeof(int)));
  ASSERT_NE(block, nullptr);
  for (size_t i = 0; i < count; ++i) {
    block[i] = 0;
  }
  const volatile int past_the_end = block[static_cast<size_t>(count)];
  (void)past_the_end;
  std::free(block);
}

}  // namespace
