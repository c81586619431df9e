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

// A small trajectory of poses: made on the heap, filled, deep-copied into a
// sequence of our own, compared, changed, compared again, and released.

#include <korvane/msg/pose6_d.h>
#include <stdio.h>
#include <stdlib.h>

static int fail(const char * what)
{
  fprintf(stderr, "pose6d example: %s failed\n", what);
  return EXIT_FAILURE;
}

int main(void)
{
  const size_t count = 3;
  korvane__msg__Pose6D__Sequence * trajectory = korvane__msg__Pose6D__Sequence__create(count);
  if (trajectory == NULL) {
    return fail("Sequence__create");
  }
  printf(
    "created a sequence of %zu poses (capacity %zu)\n", trajectory->size, trajectory->capacity);

  for (size_t i = 0; i < trajectory->size; ++i) {
    korvane__msg__Pose6D * pose = &trajectory->data[i];
    pose->position_x = 0.5 * (double)i;
    pose->position_y = 1.0;
    pose->orientation_w = 1.0;
    pose->linear_velocity_x = 0.5;
    for (size_t k = 0; k < 9; k += 4) {
      pose->covariance[k] = 0.01;  // diagonal of the 3x3 matrix
    }
  }
  printf(
    "filled them: x = %.1f, %.1f, %.1f\n", trajectory->data[0].position_x,
    trajectory->data[1].position_x, trajectory->data[2].position_x);

  korvane__msg__Pose6D__Sequence copy;
  if (!korvane__msg__Pose6D__Sequence__init(&copy, 0)) {
    korvane__msg__Pose6D__Sequence__destroy(trajectory);
    return fail("Sequence__init");
  }
  if (!korvane__msg__Pose6D__Sequence__copy(trajectory, &copy)) {
    korvane__msg__Pose6D__Sequence__fini(&copy);
    korvane__msg__Pose6D__Sequence__destroy(trajectory);
    return fail("Sequence__copy");
  }
  printf("copied into an empty sequence: size %zu, capacity %zu\n", copy.size, copy.capacity);

  bool equal = korvane__msg__Pose6D__Sequence__are_equal(trajectory, &copy);
  printf("copy equals original: %s\n", equal ? "yes" : "no");

  copy.data[2].angular_velocity_z = 0.25;
  bool equal_after_change = korvane__msg__Pose6D__Sequence__are_equal(trajectory, &copy);
  printf("after turning the last pose of the copy: %s\n", equal_after_change ? "yes" : "no");

  korvane__msg__Pose6D__Sequence__fini(&copy);
  korvane__msg__Pose6D__Sequence__destroy(trajectory);
  printf("released both sequences\n");
  return (equal && !equal_after_change) ? EXIT_SUCCESS : fail("comparison");
}
