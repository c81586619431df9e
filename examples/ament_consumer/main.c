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

// A node's view of one message: a pose kept on the heap, a copy of it in the node's own
// storage, and a check that the copy holds the same values. Built the ament way, with
// ament_target_dependencies().

#include <korvane/msg/pose6_d.h>
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
  korvane__msg__Pose6D * latest = korvane__msg__Pose6D__create();
  if (latest == NULL) {
    fprintf(stderr, "korvane_ament_consumer: out of memory\n");
    return EXIT_FAILURE;
  }
  latest->position_z = 1.5;
  latest->orientation_w = 1.0;
  latest->covariance[8] = 0.01;

  korvane__msg__Pose6D kept;
  const int ok = korvane__msg__Pose6D__init(&kept) && korvane__msg__Pose6D__copy(latest, &kept) &&
                 korvane__msg__Pose6D__are_equal(latest, &kept);
  printf(
    "korvane_ament_consumer: kept a pose at z = %.1f, %s\n", kept.position_z,
    ok ? "equal" : "NOT EQUAL");
  korvane__msg__Pose6D__fini(&kept);
  korvane__msg__Pose6D__destroy(latest);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
