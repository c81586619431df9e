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

// The library keeps no state and takes no locks, so threads that work on their own
// records and sequences may run at once, all reading one shared input. This test
// makes them do so with the real default allocator; under ThreadSanitizer any data
// race the library brings in is a failure.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "korvane/msg/pose6_d.h"

namespace
{

using Pose = korvane__msg__Pose6D;
using PoseSequence = korvane__msg__Pose6D__Sequence;

constexpr size_t kThreads = 8;
constexpr size_t kRounds = 200;
constexpr size_t kSharedSize = 37;

Pose pose_for(size_t index)
{
  double values[22];
  for (size_t i = 0; i < 22; ++i) {
    values[i] = static_cast<double>(index * 22 + i) * 0.5;
  }
  values[17] = -0.0;
  Pose pose;
  static_assert(sizeof values == sizeof pose, "22 values");
  std::memcpy(&pose, values, sizeof pose);
  return pose;
}

/// What one thread saw go wrong; the thread only records, the test asserts.
struct Outcome
{
  std::vector<std::string> problems;
  void check(bool ok, const char * what)
  {
    if (!ok) {
      problems.emplace_back(what);
    }
  }
};

void work_beside_others(const PoseSequence & shared, size_t thread, Outcome & outcome)
{
  for (size_t round = 0; round < kRounds; ++round) {
    // Outputs of several sizes, so some copies reuse the block and some grow it.
    const size_t start_size = (round + thread) % (kSharedSize + 5);
    PoseSequence * own = korvane__msg__Pose6D__Sequence__create(start_size);
    if (own == nullptr) {
      outcome.check(false, "create failed");
      continue;
    }
    outcome.check(korvane__msg__Pose6D__Sequence__copy(&shared, own), "copy failed");
    outcome.check(own->size == kSharedSize, "copy set the wrong size");
    outcome.check(
      std::memcmp(own->data, shared.data, kSharedSize * sizeof(Pose)) == 0,
      "copy is not bit-exact");
    outcome.check(korvane__msg__Pose6D__Sequence__are_equal(&shared, own), "copy not equal");

    own->data[round % kSharedSize].orientation_w += 1.0;
    outcome.check(!korvane__msg__Pose6D__Sequence__are_equal(own, &shared), "change not seen");
    outcome.check(korvane__msg__Pose6D__Sequence__copy(own, own), "copy onto itself failed");

    PoseSequence local;
    outcome.check(korvane__msg__Pose6D__Sequence__init(&local, thread + 1), "init failed");
    outcome.check(korvane__msg__Pose6D__Sequence__copy(own, &local), "copy into local failed");
    outcome.check(korvane__msg__Pose6D__Sequence__are_equal(&local, own), "local not equal");
    korvane__msg__Pose6D__Sequence__fini(&local);

    Pose * record = korvane__msg__Pose6D__create();
    outcome.check(record != nullptr, "record create failed");
    const Pose & source = shared.data[(round * 7 + thread) % kSharedSize];
    outcome.check(korvane__msg__Pose6D__copy(&source, record), "record copy failed");
    outcome.check(korvane__msg__Pose6D__are_equal(record, &source), "record copy not equal");
    korvane__msg__Pose6D__destroy(record);
    korvane__msg__Pose6D__Sequence__destroy(own);
  }
}

TEST(Threads, WorkOnOwnSequencesWhileSharingOneReadOnlyInput)
{
  PoseSequence * shared = korvane__msg__Pose6D__Sequence__create(kSharedSize);
  ASSERT_NE(shared, nullptr);
  for (size_t i = 0; i < kSharedSize; ++i) {
    shared->data[i] = pose_for(i);
  }
  const std::vector<Pose> original(shared->data, shared->data + kSharedSize);

  std::vector<Outcome> outcomes(kThreads);
  std::atomic<size_t> waiting{kThreads};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Start together, so that the calls overlap.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
        std::this_thread::yield();
      }
      work_beside_others(*shared, t, outcomes[t]);
    });
  }
  for (std::thread & thread : threads) {
    thread.join();
  }

  for (size_t t = 0; t < kThreads; ++t) {
    for (const std::string & problem : outcomes[t].problems) {
      ADD_FAILURE() << "thread " << t << ": " << problem;
    }
  }
  EXPECT_EQ(shared->size, kSharedSize);
  EXPECT_EQ(std::memcmp(shared->data, original.data(), kSharedSize * sizeof(Pose)), 0)
    << "the shared input was written";
  korvane__msg__Pose6D__Sequence__destroy(shared);
}

}  // namespace
