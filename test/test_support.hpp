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

// Shared by the tests: a fixture that watches all allocator traffic, and ways to
// reach a record's twenty-two values by index and to fill records with telling bits.

#ifndef TEST_SUPPORT_HPP_
#define TEST_SUPPORT_HPP_

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "korvane/msg/pose6_d.h"
#include "recording_allocator.hpp"

namespace korvane_test
{

using Pose = korvane__msg__Pose6D;
using PoseSequence = korvane__msg__Pose6D__Sequence;

constexpr size_t kValues = 22;

/// The i-th value in member order (the thirteen scalars, then the array).
inline double value(const Pose & pose, size_t i)
{
  double v;
  std::memcpy(&v, reinterpret_cast<const unsigned char *>(&pose) + i * sizeof(double), sizeof v);
  return v;
}

inline void set_value(Pose & pose, size_t i, double v)
{
  std::memcpy(reinterpret_cast<unsigned char *>(&pose) + i * sizeof(double), &v, sizeof v);
}

inline uint64_t bits(double v)
{
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline double from_bits(uint64_t b)
{
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

inline bool same_bytes(const Pose & a, const Pose & b)
{
  return std::memcmp(&a, &b, sizeof(Pose)) == 0;
}

/// A record whose values all differ, from each other and from those of other seeds.
inline Pose distinct_pose(double seed)
{
  Pose pose;
  for (size_t i = 0; i < kValues; ++i) {
    set_value(pose, i, seed * 100.0 + static_cast<double>(i) + 0.125);
  }
  return pose;
}

/// A record full of values that a sloppy copy would damage: -0.0, NaNs with payloads,
/// infinities, subnormals.
inline Pose awkward_pose()
{
  Pose pose = distinct_pose(7.0);
  set_value(pose, 0, -0.0);
  set_value(pose, 3, from_bits(0x7ff8000000000123u));  // quiet NaN with a payload
  set_value(pose, 7, from_bits(0xfff0000000000001u));  // signalling NaN, sign set
  set_value(pose, 12, std::numeric_limits<double>::infinity());
  set_value(pose, 13, -std::numeric_limits<double>::infinity());
  set_value(pose, 17, std::numeric_limits<double>::denorm_min());
  set_value(pose, 21, -0.0);
  return pose;
}

// Each case changes value i of one side only, for every one of the 22 positions, so a
// comparison that skips a member, or stops early, is caught.
struct ValueCase
{
  const char * name;
  double left;
  double right;
  bool equal;
};

inline const ValueCase kValueCases[] = {
  {"different numbers", 1.5, 2.5, false},
  {"plus and minus zero", 0.0, -0.0, true},
  {"minus and plus zero", -0.0, 0.0, true},
  {"smallest step", 1.0, std::nextafter(1.0, 2.0), false},
  {"NaN on the left", std::numeric_limits<double>::quiet_NaN(), 1.0, false},
  {"NaN on the right", 1.0, std::numeric_limits<double>::quiet_NaN(), false},
  {"the same NaN bits", from_bits(0x7ff8000000000042u), from_bits(0x7ff8000000000042u), false},
  {"infinities", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
   true},
  {"opposite infinities", std::numeric_limits<double>::infinity(),
   -std::numeric_limits<double>::infinity(), false},
};

/// What the header's table says of each function in the two rows the tests show:
/// Allocates Memory, against the recorder's counts (Promises.* in test_pose6_d), and
/// System Calls, against the runs in strict mode (StrictModeRows.* in test_system_calls).
/// doxygen_header reads this table and fails unless the header says the same, word for
/// word, so a row cannot promise what no test holds the function to.
struct Promise
{
  const char * function;
  const char * allocates_memory;
  const char * system_calls;
};

inline const Promise kPromises[] = {
  {"korvane__msg__Pose6D__init", "No", "None"},
  {"korvane__msg__Pose6D__fini", "No", "None"},
  {"korvane__msg__Pose6D__create", "Yes: one block of 176 bytes", "Only the allocator's"},
  {"korvane__msg__Pose6D__destroy", "No: it releases the record's block", "Only the allocator's"},
  {"korvane__msg__Pose6D__are_equal", "No", "None"},
  {"korvane__msg__Pose6D__copy", "No", "None"},
  {"korvane__msg__Pose6D__Sequence__init", "Yes: one block of `size` records (none for 0)",
   "Only the allocator's"},
  {"korvane__msg__Pose6D__Sequence__fini", "No: it releases the block", "Only the allocator's"},
  {"korvane__msg__Pose6D__Sequence__create",
   "Yes: the sequence record's block, and one of `size` records (none for 0)",
   "Only the allocator's"},
  {"korvane__msg__Pose6D__Sequence__destroy", "No: it releases both blocks",
   "Only the allocator's"},
  {"korvane__msg__Pose6D__Sequence__are_equal", "No", "None"},
  {"korvane__msg__Pose6D__Sequence__copy", "Only when the output must grow: one reallocate",
   "None into room; on growth, only the allocator's"},
};

inline bool starts_with(const char * text, const char * prefix)
{
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

/// Every test runs against a fresh recorder and ends with all memory given back, once
/// each, through the allocator it came from.
class AllocatorTest : public ::testing::Test
{
protected:
  void SetUp() override { recorder().reset(); }

  void TearDown() override
  {
    EXPECT_EQ(recorder().live_blocks(), 0u) << "blocks still allocated at the end of the test";
    for (const std::string & problem : recorder().misuse()) {
      ADD_FAILURE() << problem;
    }
  }

  static RecordingAllocator & recorder() { return RecordingAllocator::instance(); }
};

}  // namespace korvane_test

#endif  // TEST_SUPPORT_HPP_
