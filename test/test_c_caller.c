// Copyright 2026 The korvane authors.
// SPDX-License-Identifier: Apache-2.0

// The library as a C99 caller sees it: the layout the C compiler gives the two records,
// and the twelve functions used through the public header with the real default
// allocator of rcutils.

#include <korvane/msg/pose6_d.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

// Runs layout, single-record and sequence checks in turn, then turns the outcome into a printed
// summary and an exit status. The checks share two file-level counters, which grow across all
// three groups. A failed check is reported to stderr and the run goes on, so one run can show
// several failures. A group ends early when the object it works on could not be created.
static int checks = 0;
static int failures = 0;

// Evaluates the condition once, so calls that change state, such as init and copy, can stand
// inside it. The do-while makes the macro one statement that takes a semicolon.
#define CHECK(condition)                                                            \
  do {                                                                              \
    ++checks;                                                                       \
    if (!(condition)) {                                                             \
      ++failures;                                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                               \
  } while (0)

static void check_layout(void)
{
  // No padding anywhere: covariance starts at 104 and takes 72 bytes, and 104 + 72 = 176.
  CHECK(sizeof(korvane__msg__Pose6D) == 176);
  CHECK(offsetof(korvane__msg__Pose6D, position_x) == 0);
  CHECK(offsetof(korvane__msg__Pose6D, orientation_w) == 48);
  CHECK(offsetof(korvane__msg__Pose6D, angular_velocity_z) == 96);
  CHECK(offsetof(korvane__msg__Pose6D, covariance) == 104);
  // sizeof does not evaluate its operand, so the NULL pointer is never dereferenced.
  CHECK(sizeof(((korvane__msg__Pose6D *)NULL)->covariance) == 72);
  CHECK(sizeof(korvane__msg__Pose6D__Sequence) == 24);
  CHECK(offsetof(korvane__msg__Pose6D__Sequence, data) == 0);
  CHECK(offsetof(korvane__msg__Pose6D__Sequence, size) == 8);
  CHECK(offsetof(korvane__msg__Pose6D__Sequence, capacity) == 16);
}

static void check_record(void)
{
  korvane__msg__Pose6D * pose = korvane__msg__Pose6D__create();
  CHECK(pose != NULL);
  if (pose == NULL) {
    return;
  }
  korvane__msg__Pose6D zero;
  memset(&zero, 0, sizeof zero);
  // Comparing raw bytes is sound because the record has no padding.
  CHECK(memcmp(pose, &zero, sizeof zero) == 0);

  korvane__msg__Pose6D local;
  CHECK(korvane__msg__Pose6D__init(&local));
  CHECK(korvane__msg__Pose6D__copy(pose, &local));
  CHECK(korvane__msg__Pose6D__are_equal(pose, &local));
  // The other side holds 0.0 here: the bytes differ but the values are equal, so equality must go
  // by value.
  local.covariance[8] = -0.0;
  CHECK(korvane__msg__Pose6D__are_equal(pose, &local));
  // NaN differs from itself, so a shortcut for identical pointers would fail the next check.
  local.position_z = NAN;
  CHECK(!korvane__msg__Pose6D__are_equal(&local, &local));
  // Overwrites both the -0.0 and the NaN, which the byte comparison then confirms.
  CHECK(korvane__msg__Pose6D__copy(&local, pose));
  CHECK(memcmp(pose, &local, sizeof local) == 0);
  korvane__msg__Pose6D__fini(&local);

  CHECK(!korvane__msg__Pose6D__init(NULL));
  CHECK(!korvane__msg__Pose6D__are_equal(NULL, NULL));
  CHECK(!korvane__msg__Pose6D__copy(NULL, pose));
  korvane__msg__Pose6D__fini(NULL);
  korvane__msg__Pose6D__destroy(pose);
  korvane__msg__Pose6D__destroy(NULL);
}

static void check_sequence(void)
{
  korvane__msg__Pose6D__Sequence * input = korvane__msg__Pose6D__Sequence__create(4);
  CHECK(input != NULL);
  if (input == NULL) {
    return;
  }
  CHECK(input->size == 4 && input->capacity == 4 && input->data != NULL);
  for (size_t i = 0; i < input->size; ++i) {
    input->data[i].position_x = (double)i;
    // Gives 1, 1/2, 1/3 and 1/4, so a record copied to the wrong place shows.
    input->data[i].covariance[4] = 1.0 / (double)(i + 1);
  }

  korvane__msg__Pose6D__Sequence output;
  CHECK(korvane__msg__Pose6D__Sequence__init(&output, 0));
  CHECK(output.data == NULL && output.size == 0 && output.capacity == 0);
  CHECK(!korvane__msg__Pose6D__Sequence__are_equal(input, &output));
  CHECK(korvane__msg__Pose6D__Sequence__copy(input, &output));
  CHECK(output.size == 4 && output.capacity == 4);
  CHECK(korvane__msg__Pose6D__Sequence__are_equal(input, &output));
  CHECK(memcmp(output.data, input->data, 4 * sizeof(korvane__msg__Pose6D)) == 0);

  // Copying a shorter sequence reuses the block and keeps the records past it.
  input->size = 2;
  korvane__msg__Pose6D * block = output.data;
  CHECK(korvane__msg__Pose6D__Sequence__copy(input, &output));
  CHECK(output.data == block && output.size == 2 && output.capacity == 4);
  // The first copy put 3.0 in record 3, and the shorter copy must not touch it.
  CHECK(output.data[3].position_x == 3.0);
  input->size = 4;

  korvane__msg__Pose6D__Sequence__fini(&output);
  CHECK(output.data == NULL && output.size == 0 && output.capacity == 0);
  // The first fini left data NULL, so a repeated call has no block to release.
  korvane__msg__Pose6D__Sequence__fini(&output);
  korvane__msg__Pose6D__Sequence__fini(NULL);
  CHECK(!korvane__msg__Pose6D__Sequence__init(NULL, 1));
  CHECK(!korvane__msg__Pose6D__Sequence__copy(NULL, input));
  CHECK(korvane__msg__Pose6D__Sequence__create(SIZE_MAX) == NULL);
  korvane__msg__Pose6D__Sequence__destroy(input);
  korvane__msg__Pose6D__Sequence__destroy(NULL);
}

int main(void)
{
  check_layout();
  check_record();
  check_sequence();
  printf("C caller: %d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
