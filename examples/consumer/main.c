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

// A downstream program: keeps a few poses in a sequence of its own, copies them and
// checks the copy, using only the installed header and library.

#include <korvane/msg/pose6_d.h>
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
  korvane__msg__Pose6D__Sequence * poses = korvane__msg__Pose6D__Sequence__create(4);
  korvane__msg__Pose6D__Sequence copy;
  if (poses == NULL || !korvane__msg__Pose6D__Sequence__init(&copy, 0)) {
    fprintf(stderr, "korvane_consumer: out of memory\n");
    return EXIT_FAILURE;
  }
  for (size_t i = 0; i < poses->size; ++i) {
    poses->data[i].position_x = (double)i;
    poses->data[i].orientation_w = 1.0;
  }
  const int ok = korvane__msg__Pose6D__Sequence__copy(poses, &copy) &&
                 korvane__msg__Pose6D__Sequence__are_equal(poses, &copy);
  printf("korvane_consumer: copied %zu poses, %s\n", copy.size, ok ? "equal" : "NOT EQUAL");
  korvane__msg__Pose6D__Sequence__fini(&copy);
  korvane__msg__Pose6D__Sequence__destroy(poses);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
