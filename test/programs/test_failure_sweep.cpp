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

// Exhausted memory at every allocation point: each workload runs once per allocator
// call it makes, with that call failing. The operation that meets the failure must
// report it, leave every byte its caller can see as it was, and by the end of the
// workload every block must have come back once, through the allocator it came from.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "korvane/msg/pose6_d.h"
#include "test_support.hpp"

namespace korvane_test
{
namespace
{

/// Bytes that a caller can see.
struct Visible
{
  const void * address;
  size_t bytes;
};

/// The sequence record alone, for storage that is not set up yet.
std::vector<Visible> members_of(const PoseSequence & sequence)
{
  return {{&sequence, sizeof sequence}};
}

/// The sequence records and every record of their blocks.
std::vector<Visible> all_of(std::initializer_list<const PoseSequence *> sequences)
{
  std::vector<Visible> visible;
  for (const PoseSequence * sequence : sequences) {
    visible.push_back({sequence, sizeof *sequence});
    if (sequence->data != nullptr) {
      visible.push_back({sequence->data, sequence->capacity * sizeof(Pose)});
    }
  }
  return visible;
}

/// One run of a workload, with one allocator call set to fail.
class Sweep
{
public:
  explicit Sweep(size_t failing_call) : failing_call_(failing_call) {}

  /// Runs one operation of the workload and checks it against the injected fault.
  /// Returns whether the operation succeeded; the workload stops at a failure.
  template <typename Operation>
  bool step(const std::string & what, const std::vector<Visible> & watched, Operation operation)
  {
    std::vector<std::vector<unsigned char>> before;
    for (const Visible & visible : watched) {
      const auto * bytes = static_cast<const unsigned char *>(visible.address);
      before.emplace_back(bytes, bytes + visible.bytes);
    }
    RecordingAllocator & recorder = RecordingAllocator::instance();
    const bool fault_was_pending = recorder.fault_pending();
    const bool succeeded = operation();
    if (!(fault_was_pending && !recorder.fault_pending())) {
      EXPECT_TRUE(succeeded) << what << " failed although every allocator call succeeded";
      return succeeded;
    }
    failed_step_ = what;
    EXPECT_FALSE(succeeded) << what << " hid the failure of allocator call " << failing_call_;
    for (size_t i = 0; i < watched.size(); ++i) {
      EXPECT_TRUE(std::memcmp(watched[i].address, before[i].data(), watched[i].bytes) == 0)
        << what << " changed what its caller sees (region " << i << ") before failing";
    }
    return succeeded;
  }

  const std::string & failed_step() const { return failed_step_; }

private:
  size_t failing_call_;
  std::string failed_step_;
};

/// What a workload makes, each made through a checked step and released when the
/// workload ends, however far it got.
class Made
{
public:
  explicit Made(Sweep & sweep) : sweep_(sweep) {}
  Made(const Made &) = delete;
  Made & operator=(const Made &) = delete;

  ~Made()
  {
    for (Pose * record : records_) {
      korvane__msg__Pose6D__destroy(record);
    }
    for (PoseSequence * sequence : heap_) {
      korvane__msg__Pose6D__Sequence__destroy(sequence);
    }
    for (PoseSequence & sequence : storage_) {
      korvane__msg__Pose6D__Sequence__fini(&sequence);
    }
  }

  Pose * record()
  {
    Pose * record = nullptr;
    if (!sweep_.step("record create", {}, [&] {
          record = korvane__msg__Pose6D__create();
          return record != nullptr;
        })) {
      return nullptr;
    }
    records_.push_back(record);
    return record;
  }

  /// A heap sequence of `count` records filled with distinct values.
  PoseSequence * created(size_t count, double seed)
  {
    PoseSequence * sequence = nullptr;
    if (!sweep_.step("sequence create of " + std::to_string(count), {}, [&] {
          sequence = korvane__msg__Pose6D__Sequence__create(count);
          return sequence != nullptr;
        })) {
      return nullptr;
    }
    heap_.push_back(sequence);
    fill(*sequence, seed);
    return sequence;
  }

  /// A sequence in caller storage of `count` records filled with distinct values.
  PoseSequence * initialised(size_t count, double seed)
  {
    PoseSequence storage;
    std::memset(&storage, 0xab, sizeof storage);
    if (!sweep_.step("sequence init of " + std::to_string(count), members_of(storage), [&] {
          return korvane__msg__Pose6D__Sequence__init(&storage, count);
        })) {
      return nullptr;
    }
    storage_.push_back(storage);
    fill(storage_.back(), seed);
    return &storage_.back();
  }

  /// Copies and checks that the output then holds what the input held.
  bool copy(const PoseSequence & input, PoseSequence & output)
  {
    const std::vector<Pose> expected(input.data, input.data + input.size);
    const std::string what =
      "copy of " + std::to_string(input.size) + " into capacity " + std::to_string(output.capacity);
    if (!sweep_.step(what, all_of({&input, &output}), [&] {
          return korvane__msg__Pose6D__Sequence__copy(&input, &output);
        })) {
      return false;
    }
    EXPECT_EQ(output.size, expected.size()) << what;
    EXPECT_GE(output.capacity, expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(same_bytes(output.data[i], expected[i])) << what << ", record " << i;
    }
    return true;
  }

private:
  static void fill(PoseSequence & sequence, double seed)
  {
    for (size_t i = 0; i < sequence.capacity; ++i) {
      sequence.data[i] = distinct_pose(seed + static_cast<double>(i) / 64.0);
    }
  }

  Sweep & sweep_;
  std::vector<Pose *> records_;
  std::vector<PoseSequence *> heap_;
  std::deque<PoseSequence> storage_;  // stable addresses
};

void create_and_destroy_records(Sweep & sweep)
{
  Made made(sweep);
  for (int i = 0; i < 2; ++i) {
    Pose * record = made.record();
    if (record == nullptr) {
      return;
    }
    *record = awkward_pose();
  }
}

void set_up_and_release_sequences(Sweep & sweep)
{
  Made made(sweep);
  for (size_t count : {size_t{0}, size_t{1}, size_t{5}}) {
    if (made.initialised(count, 1.0) == nullptr || made.created(count, 2.0) == nullptr) {
      return;
    }
  }
}

void copy_into_every_kind_of_output(Sweep & sweep)
{
  Made made(sweep);
  PoseSequence * input = made.created(8, 1.0);
  if (input == nullptr) {
    return;
  }
  input->data[5] = awkward_pose();
  PoseSequence * smaller = made.created(3, 2.0);
  PoseSequence * larger = smaller ? made.created(12, 3.0) : nullptr;
  PoseSequence * empty = larger ? made.initialised(0, 0.0) : nullptr;
  if (empty == nullptr) {
    return;
  }
  for (PoseSequence * output : {smaller, empty, larger, input}) {
    if (!made.copy(*input, *output)) {
      return;
    }
  }
  // An empty input keeps the output's block; a longer one grows a block already grown.
  PoseSequence * nothing = made.created(0, 0.0);
  PoseSequence * longer = nothing ? made.created(20, 4.0) : nullptr;
  if (
    longer == nullptr || !made.copy(*nothing, *larger) || !made.copy(*longer, *smaller) ||
    !made.copy(*longer, *empty)) {
    return;
  }
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(smaller, empty));
}

struct Workload
{
  const char * name;
  void (*run)(Sweep &);
  size_t allocator_calls;  // that can fail, in a run where none does
};

std::ostream & operator<<(std::ostream & out, const Workload & workload)
{
  return out << workload.name;
}

class FailureSweep : public AllocatorTest, public ::testing::WithParamInterface<Workload>
{
};

TEST_P(FailureSweep, EveryAllocationFailureIsReportedAndLeavesNothingBehind)
{
  const Workload & workload = GetParam();
  for (size_t k = 0;; ++k) {
    ASSERT_LE(k, workload.allocator_calls) << "the workload makes more allocator calls than known";
    recorder().reset();
    recorder().fail_call(k);
    Sweep sweep(k);
    workload.run(sweep);
    EXPECT_EQ(recorder().live_blocks(), 0u) << "blocks left when call " << k << " failed";
    for (const std::string & problem : recorder().misuse()) {
      ADD_FAILURE() << problem << ", when call " << k << " failed";
    }
    if (recorder().fault_pending()) {
      EXPECT_EQ(k, workload.allocator_calls) << "the workload makes fewer allocator calls";
      EXPECT_EQ(sweep.failed_step(), "");
      break;
    }
    EXPECT_NE(sweep.failed_step(), "") << "call " << k << " failed outside any checked step";
  }
}

INSTANTIATE_TEST_SUITE_P(
  Workloads, FailureSweep,
  ::testing::Values(
    Workload{"RecordCreateAndDestroy", create_and_destroy_records, 2},
    Workload{"SequenceInitCreateFiniDestroy", set_up_and_release_sequences, 7},
    Workload{"SequenceCopies", copy_into_every_kind_of_output, 13}),
  [](const ::testing::TestParamInfo<Workload> & param_info) {
    return std::string(param_info.param.name);
  });

}  // namespace
}  // namespace korvane_test
