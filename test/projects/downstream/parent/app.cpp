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

// The parent's C++ program: korvane's header in C++20, under the parent's warnings as
// errors. It raises every pose of a sequence to a height fixed at compile time (a
// consteval function), copies the sequence and compares the copy.

#include <korvane/msg/pose6_d.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

consteval double raised_z() { return 1.5; }

int main()
{
  korvane__msg__Pose6D__Sequence poses;
  korvane__msg__Pose6D__Sequence copy;
  if (!korvane__msg__Pose6D__Sequence__init(&poses, 3)) {
    std::fputs("parent: out of memory\n", stderr);
    return EXIT_FAILURE;
  }
  if (!korvane__msg__Pose6D__Sequence__init(&copy, 0)) {
    korvane__msg__Pose6D__Sequence__fini(&poses);
    std::fputs("parent: out of memory\n", stderr);
    return EXIT_FAILURE;
  }
  for (std::size_t i = 0; i < poses.size; ++i) {
    poses.data[i].position_z = raised_z();
    poses.data[i].orientation_w = 1.0;
  }
  const bool equal = korvane__msg__Pose6D__Sequence__copy(&poses, &copy) &&
                     korvane__msg__Pose6D__Sequence__are_equal(&poses, &copy);
  std::printf(
    "parent: copied %zu poses at z = %.1f from C++20, %s\n", copy.size,
    copy.size > 0 ? copy.data[0].position_z : 0.0, equal ? "equal" : "NOT EQUAL");
  korvane__msg__Pose6D__Sequence__fini(&copy);
  korvane__msg__Pose6D__Sequence__fini(&poses);
  return equal ? EXIT_SUCCESS : EXIT_FAILURE;
}
