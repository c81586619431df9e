// Copyright 2026 The korvane authors.
// SPDX-License-Identifier: Apache-2.0

#include <rcutils/allocator.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvane/msg/pose6_d.h"

// Callers' binaries read and write these members directly, so the layouts are part
// of the interface and must never drift.
static_assert(sizeof(double) == 8, "float64 must be 8 bytes");
static_assert(sizeof(size_t) == sizeof(uint64_t), "counts are unsigned 64-bit");
static_assert(sizeof(korvane__msg__Pose6D) == 22 * sizeof(double), "record is 22 float64");
static_assert(alignof(korvane__msg__Pose6D) == 8, "record is 8-byte aligned");
static_assert(offsetof(korvane__msg__Pose6D, position_x) == 0 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, position_y) == 1 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, position_z) == 2 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_x) == 3 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_y) == 4 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_z) == 5 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_w) == 6 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, linear_velocity_x) == 7 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, linear_velocity_y) == 8 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, linear_velocity_z) == 9 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, angular_velocity_x) == 10 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, angular_velocity_y) == 11 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, angular_velocity_z) == 12 * 8, "value order");
static_assert(offsetof(korvane__msg__Pose6D, covariance) == 13 * 8, "array is last");
static_assert(sizeof(korvane__msg__Pose6D::covariance) == 9 * sizeof(double), "nine values");
static_assert(offsetof(korvane__msg__Pose6D__Sequence, data) == 0, "sequence layout");
static_assert(offsetof(korvane__msg__Pose6D__Sequence, size) == 8, "sequence layout");
static_assert(offsetof(korvane__msg__Pose6D__Sequence, capacity) == 16, "sequence layout");
static_assert(sizeof(korvane__msg__Pose6D__Sequence) == 24, "sequence layout");

extern "C" {

bool korvane__msg__Pose6D__init(korvane__msg__Pose6D * msg)
{
  // The values have no defaults: whatever the storage holds is kept.
  return msg != nullptr;
}

void korvane__msg__Pose6D__fini(korvane__msg__Pose6D * msg)
{
  // The record owns nothing.
  (void)msg;
}

korvane__msg__Pose6D * korvane__msg__Pose6D__create(void)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  auto * msg = static_cast<korvane__msg__Pose6D *>(
    allocator.allocate(sizeof(korvane__msg__Pose6D), allocator.state));
  if (msg == nullptr) {
    return nullptr;
  }
  std::memset(msg, 0, sizeof(*msg));
  if (!korvane__msg__Pose6D__init(msg)) {
    allocator.deallocate(msg, allocator.state);
    return nullptr;
  }
  return msg;
}

void korvane__msg__Pose6D__destroy(korvane__msg__Pose6D * msg)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (msg != nullptr) {
    korvane__msg__Pose6D__fini(msg);
  }
  allocator.deallocate(msg, allocator.state);
}

bool korvane__msg__Pose6D__are_equal(
  const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs)
{
  if (lhs == nullptr || rhs == nullptr) {
    return false;
  }
  // Quiet IEEE comparison, value by value in member order: NaN never equals, and
  // +0.0 equals -0.0, which a comparison of bytes would get wrong.
  if (lhs->position_x != rhs->position_x) {
    return false;
  }
  if (lhs->position_y != rhs->position_y) {
    return false;
  }
  if (lhs->position_z != rhs->position_z) {
    return false;
  }
  if (lhs->orientation_x != rhs->orientation_x) {
    return false;
  }
  if (lhs->orientation_y != rhs->orientation_y) {
    return false;
  }
  if (lhs->orientation_z != rhs->orientation_z) {
    return false;
  }
  if (lhs->orientation_w != rhs->orientation_w) {
    return false;
  }
  if (lhs->linear_velocity_x != rhs->linear_velocity_x) {
    return false;
  }
  if (lhs->linear_velocity_y != rhs->linear_velocity_y) {
    return false;
  }
  if (lhs->linear_velocity_z != rhs->linear_velocity_z) {
    return false;
  }
  if (lhs->angular_velocity_x != rhs->angular_velocity_x) {
    return false;
  }
  if (lhs->angular_velocity_y != rhs->angular_velocity_y) {
    return false;
  }
  if (lhs->angular_velocity_z != rhs->angular_velocity_z) {
    return false;
  }
  for (size_t i = 0; i < 9; ++i) {
    if (lhs->covariance[i] != rhs->covariance[i]) {
      return false;
    }
  }
  return true;
}

bool korvane__msg__Pose6D__copy(const korvane__msg__Pose6D * input, korvane__msg__Pose6D * output)
{
  if (input == nullptr || output == nullptr) {
    return false;
  }
  // Moving the bytes keeps NaN payloads and the sign of zero exactly.
  if (input != output) {
    std::memcpy(output, input, sizeof(*output));
  }
  return true;
}

bool korvane__msg__Pose6D__Sequence__init(korvane__msg__Pose6D__Sequence * array, size_t size)
{
  if (array == nullptr) {
    return false;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  korvane__msg__Pose6D * data = nullptr;
  if (size > 0) {
    // zero_allocate gets the count and the element size apart, so it can refuse a
    // product that does not fit.
    data = static_cast<korvane__msg__Pose6D *>(
      allocator.zero_allocate(size, sizeof(korvane__msg__Pose6D), allocator.state));
    if (data == nullptr) {
      return false;
    }
    for (size_t i = 0; i < size; ++i) {
      if (!korvane__msg__Pose6D__init(&data[i])) {
        while (i > 0) {
          --i;
          korvane__msg__Pose6D__fini(&data[i]);
        }
        allocator.deallocate(data, allocator.state);
        return false;
      }
    }
  }
  array->data = data;
  array->size = size;
  array->capacity = size;
  return true;
}

void korvane__msg__Pose6D__Sequence__fini(korvane__msg__Pose6D__Sequence * array)
{
  if (array == nullptr) {
    return;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (array->data == nullptr) {
    return;
  }
  // Records past `size` are owned and initialised too.
  for (size_t i = 0; i < array->capacity; ++i) {
    korvane__msg__Pose6D__fini(&array->data[i]);
  }
  allocator.deallocate(array->data, allocator.state);
  array->data = nullptr;
  array->size = 0;
  array->capacity = 0;
}

korvane__msg__Pose6D__Sequence * korvane__msg__Pose6D__Sequence__create(size_t size)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  auto * array = static_cast<korvane__msg__Pose6D__Sequence *>(
    allocator.allocate(sizeof(korvane__msg__Pose6D__Sequence), allocator.state));
  if (array == nullptr) {
    return nullptr;
  }
  if (!korvane__msg__Pose6D__Sequence__init(array, size)) {
    allocator.deallocate(array, allocator.state);
    return nullptr;
  }
  return array;
}

void korvane__msg__Pose6D__Sequence__destroy(korvane__msg__Pose6D__Sequence * array)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (array != nullptr) {
    korvane__msg__Pose6D__Sequence__fini(array);
  }
  allocator.deallocate(array, allocator.state);
}

bool korvane__msg__Pose6D__Sequence__are_equal(
  const korvane__msg__Pose6D__Sequence * lhs, const korvane__msg__Pose6D__Sequence * rhs)
{
  if (lhs == nullptr || rhs == nullptr) {
    return false;
  }
  if (lhs->size != rhs->size) {
    return false;
  }
  for (size_t i = 0; i < lhs->size; ++i) {
    if (!korvane__msg__Pose6D__are_equal(&lhs->data[i], &rhs->data[i])) {
      return false;
    }
  }
  return true;
}

bool korvane__msg__Pose6D__Sequence__copy(
  const korvane__msg__Pose6D__Sequence * input, korvane__msg__Pose6D__Sequence * output)
{
  if (input == nullptr || output == nullptr) {
    return false;
  }
  if (output->capacity < input->size) {
    // A size whose byte count wraps would ask for a block too small for the records
    // written into it below.
    if (input->size > SIZE_MAX / sizeof(korvane__msg__Pose6D)) {
      return false;
    }
    rcutils_allocator_t allocator = rcutils_get_default_allocator();
    auto * data = static_cast<korvane__msg__Pose6D *>(allocator.reallocate(
      output->data, input->size * sizeof(korvane__msg__Pose6D), allocator.state));
    if (data == nullptr) {
      return false;
    }
    // reallocate has released the old block, if it moved it.
    output->data = data;
    for (size_t i = output->capacity; i < input->size; ++i) {
      if (!korvane__msg__Pose6D__init(&data[i])) {
        while (i > output->capacity) {
          --i;
          korvane__msg__Pose6D__fini(&data[i]);
        }
        return false;
      }
    }
    output->capacity = input->size;
  }
  output->size = input->size;
  for (size_t i = 0; i < input->size; ++i) {
    if (!korvane__msg__Pose6D__copy(&input->data[i], &output->data[i])) {
      return false;
    }
  }
  return true;
}

}  // extern "C"
