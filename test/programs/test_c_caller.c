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

// The library as a C99 caller sees it: the layout the C compiler gives the two records,
// and the twelve functions used through the public header with the real default
// allocator of rcutils.

#include <korvane/msg/pose6_d.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int checks = 0;
static int failures = 0;

#define VERIFY(condition)                                                           \
  do {                                                                              \
    ++checks;                                                                       \
    if (!(condition)) {                                                             \
      ++failures;                                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                               \
  } while (0)

// The layout is known when the file compiles, so it is checked then: a C99 static
// assertion, a typedef of an array whose size is negative where the condition is
// false. A run-time check of a constant would be a constant condition, which Visual
// Studio's /W4 reports (C4127).
#define LAYOUT(name, condition) typedef char korvane_layout_##name[(condition) ? 1 : -1]

LAYOUT(record_size, sizeof(korvane__msg__Pose6D) == 176);
LAYOUT(position_x, offsetof(korvane__msg__Pose6D, position_x) == 0);
LAYOUT(orientation_w, offsetof(korvane__msg__Pose6D, orientation_w) == 48);
LAYOUT(angular_velocity_z, offsetof(korvane__msg__Pose6D, angular_velocity_z) == 96);
LAYOUT(covariance, offsetof(korvane__msg__Pose6D, covariance) == 104);
LAYOUT(covariance_size, sizeof(((korvane__msg__Pose6D *)NULL)->covariance) == 72);
LAYOUT(sequence_size, sizeof(korvane__msg__Pose6D__Sequence) == 24);
LAYOUT(sequence_data, offsetof(korvane__msg__Pose6D__Sequence, data) == 0);
LAYOUT(sequence_size_field, offsetof(korvane__msg__Pose6D__Sequence, size) == 8);
LAYOUT(sequence_capacity, offsetof(korvane__msg__Pose6D__Sequence, capacity) == 16);

static void check_record(void)
{
  korvane__msg__Pose6D * pose = korvane__msg__Pose6D__create();
  VERIFY(pose != NULL);
  if (pose == NULL) {
    return;
  }
  korvane__msg__Pose6D zero;
  memset(&zero, 0, sizeof zero);
  VERIFY(memcmp(pose, &zero, sizeof zero) == 0);

  korvane__msg__Pose6D local;
  VERIFY(korvane__msg__Pose6D__init(&local));
  VERIFY(korvane__msg__Pose6D__copy(pose, &local));
  VERIFY(korvane__msg__Pose6D__are_equal(pose, &local));
  local.covariance[8] = -0.0;
  VERIFY(korvane__msg__Pose6D__are_equal(pose, &local));
  local.position_z = NAN;
  VERIFY(!korvane__msg__Pose6D__are_equal(&local, &local));
  VERIFY(korvane__msg__Pose6D__copy(&local, pose));
  VERIFY(memcmp(pose, &local, sizeof local) == 0);
  korvane__msg__Pose6D__fini(&local);

  VERIFY(!korvane__msg__Pose6D__init(NULL));
  VERIFY(!korvane__msg__Pose6D__are_equal(NULL, NULL));
  VERIFY(!korvane__msg__Pose6D__copy(NULL, pose));
  korvane__msg__Pose6D__fini(NULL);
  korvane__msg__Pose6D__destroy(pose);
  korvane__msg__Pose6D__destroy(NULL);
}

static void check_sequence(void)
{
  korvane__msg__Pose6D__Sequence * input = korvane__msg__Pose6D__Sequence__create(4);
  VERIFY(input != NULL);
  if (input == NULL) {
    return;
  }
  VERIFY(input->size == 4 && input->capacity == 4 && input->data != NULL);
  for (size_t i = 0; i < input->size; ++i) {
    input->data[i].position_x = (double)i;
    input->data[i].covariance[4] = 1.0 / (double)(i + 1);
  }

  korvane__msg__Pose6D__Sequence output;
  VERIFY(korvane__msg__Pose6D__Sequence__init(&output, 0));
  VERIFY(output.data == NULL && output.size == 0 && output.capacity == 0);
  VERIFY(!korvane__msg__Pose6D__Sequence__are_equal(input, &output));
  VERIFY(korvane__msg__Pose6D__Sequence__copy(input, &output));
  VERIFY(output.size == 4 && output.capacity == 4);
  VERIFY(korvane__msg__Pose6D__Sequence__are_equal(input, &output));
  VERIFY(memcmp(output.data, input->data, 4 * sizeof(korvane__msg__Pose6D)) == 0);

  // Copying a shorter sequence reuses the block and keeps the records past it.
  input->size = 2;
  korvane__msg__Pose6D * block = output.data;
  VERIFY(korvane__msg__Pose6D__Sequence__copy(input, &output));
  VERIFY(output.data == block && output.size == 2 && output.capacity == 4);
  VERIFY(output.data[3].position_x == 3.0);
  input->size = 4;

  korvane__msg__Pose6D__Sequence__fini(&output);
  VERIFY(output.data == NULL && output.size == 0 && output.capacity == 0);
  korvane__msg__Pose6D__Sequence__fini(&output);
  korvane__msg__Pose6D__Sequence__fini(NULL);
  VERIFY(!korvane__msg__Pose6D__Sequence__init(NULL, 1));
  VERIFY(!korvane__msg__Pose6D__Sequence__copy(NULL, input));
  VERIFY(korvane__msg__Pose6D__Sequence__create(SIZE_MAX) == NULL);
  korvane__msg__Pose6D__Sequence__destroy(input);
  korvane__msg__Pose6D__Sequence__destroy(NULL);
}

int main(void)
{
  check_record();
  check_sequence();
  printf("C caller: %d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
