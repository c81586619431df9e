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

#ifndef PROGRAMS__TEST_SUPPORT_HPP_
#define PROGRAMS__TEST_SUPPORT_HPP_

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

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

/// A block that a call takes or gives back, as the recorder sees it: the operation and
/// the bytes of the block, `bytes` in all (Per::call) or `bytes` for each record of the
/// sequence (Per::record: then no call at all for 0 records). A block of When::on_growth
/// is taken only by a copy whose output must grow; into room the copy takes nothing.
/// For deallocate, the bytes are those of the block it gives back.
enum class Per { call, record };
enum class When { always, on_growth };

struct Block
{
  Op op;
  size_t bytes;
  Per per = Per::call;
  When when = When::always;
};

/// How the library's own work in a call grows (its Time row), counted without a clock as
/// the records it writes and the records whose values its result depends on: not at all,
/// or with the sequence's records in use (and not with its capacity). The blocks a call
/// takes and gives back are the allocator's work, which the row adds. bench/count.sh
/// holds the rows to the instructions counted at four sizes, too.
enum class Growth { constant, linear_in_records_in_use };

/// What the header's table says of each function, and what the tests hold it to:
/// Allocates Memory, against each allocator call and its bytes (Promises.* in
/// test_pose6_d__sequence); Thread-Safe, which names every pointer parameter, those read
/// (no call writes them) and those written (no other call uses them); System Calls,
/// against the runs in strict mode (StrictModeRows.* in test_system_calls); and Time,
/// against the counted work at three sizes (Promises.TimeRows*). doxygen_header reads
/// this table and fails unless the header says the same, word for word, so a row cannot
/// promise what no test holds the function to.
/// The bytes are written out, as the rows state them: a record is 176 bytes, a sequence
/// record 24.
struct Promise
{
  const char * function;
  const char * allocates_memory;
  std::vector<Block> blocks;
  const char * thread_safe;
  const char * system_calls;
  const char * time;
  Growth growth;
};

inline const Promise kPromises[] = {
  {"korvane__msg__Pose6D__init",
   "No",
   {},
   "Yes, while no other call uses `msg`",
   "None",
   "Constant",
   Growth::constant},
  {"korvane__msg__Pose6D__fini",
   "No",
   {},
   "Yes, while no other call uses `msg`",
   "None",
   "Constant",
   Growth::constant},
  {"korvane__msg__Pose6D__create",
   "Yes: one block of 176 bytes",
   {{Op::allocate, 176}},
   "Yes",
   "Only the allocator's",
   "Constant, plus the allocator's",
   Growth::constant},
  {"korvane__msg__Pose6D__destroy",
   "No: it releases the record's block",
   {{Op::deallocate, 176}},
   "Yes, while no other call uses `msg`",
   "Only the allocator's",
   "Constant, plus the allocator's",
   Growth::constant},
  {"korvane__msg__Pose6D__are_equal",
   "No",
   {},
   "Yes, while no call writes `lhs` or `rhs`",
   "None",
   "Constant",
   Growth::constant},
  {"korvane__msg__Pose6D__copy",
   "No",
   {},
   "Yes, while no call writes `input` and no other call uses `output`",
   "None",
   "Constant",
   Growth::constant},
  {"korvane__msg__Pose6D__Sequence__init",
   "Yes: one block of `size` records (none for 0)",
   {{Op::zero_allocate, 176, Per::record}},
   "Yes, while no other call uses `array`",
   "Only the allocator's",
   "Constant, plus the allocator's",
   Growth::constant},
  {"korvane__msg__Pose6D__Sequence__fini",
   "No: it releases the block",
   {{Op::deallocate, 176, Per::record}},
   "Yes, while no other call uses `array`",
   "Only the allocator's",
   "Constant, plus the allocator's",
   Growth::constant},
  {"korvane__msg__Pose6D__Sequence__create",
   "Yes: the sequence record's block, and one of `size` records (none for 0)",
   {{Op::allocate, 24}, {Op::zero_allocate, 176, Per::record}},
   "Yes",
   "Only the allocator's",
   "Constant, plus the allocator's",
   Growth::constant},
  {"korvane__msg__Pose6D__Sequence__destroy",
   "No: it releases both blocks",
   {{Op::deallocate, 176, Per::record}, {Op::deallocate, 24}},
   "Yes, while no other call uses `array`",
   "Only the allocator's",
   "Constant, plus the allocator's",
   Growth::constant},
  {"korvane__msg__Pose6D__Sequence__are_equal",
   "No",
   {},
   "Yes, while no call writes `lhs` or `rhs`",
   "None",
   "Linear in the records in use",
   Growth::linear_in_records_in_use},
  {"korvane__msg__Pose6D__Sequence__copy",
   "Only when the output must grow: one reallocate",
   {{Op::reallocate, 176, Per::record, When::on_growth}},
   "Yes, while no call writes `input` and no other call uses `output`",
   "None into room; on growth, only the allocator's",
   "Linear in the records in use; on growth, plus the allocator's",
   Growth::linear_in_records_in_use},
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

#endif  // PROGRAMS__TEST_SUPPORT_HPP_
