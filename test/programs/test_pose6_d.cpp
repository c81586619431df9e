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

// The Pose6D record: its lifecycle, its IEEE equality and its bit-exact copy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_features_seen.h"  // NOLINT(build/include_subdir): a test header, beside it
#include "korvane/msg/pose6_d.h"
#include "test_support.hpp"

#if defined(KORVANE_WITH_CPU_FEATURES)
#include "korvane/cpu_features.h"
#endif

namespace korvane_test
{
namespace
{

using RecordLifecycle = AllocatorTest;

TEST_F(RecordLifecycle, InitRejectsNull) { EXPECT_FALSE(korvane__msg__Pose6D__init(nullptr)); }

TEST_F(RecordLifecycle, InitKeepsWhateverTheStorageHolds)
{
  Pose pose = awkward_pose();
  const Pose before = pose;
  EXPECT_TRUE(korvane__msg__Pose6D__init(&pose));
  EXPECT_TRUE(same_bytes(pose, before));
  korvane__msg__Pose6D__fini(&pose);
  EXPECT_TRUE(same_bytes(pose, before));
  korvane__msg__Pose6D__fini(nullptr);
  EXPECT_EQ(recorder().fetches(), 0u) << "init and fini need no allocator";
  EXPECT_TRUE(recorder().calls().empty());
}

TEST_F(RecordLifecycle, CreateAllocatesOneZeroedRecordAndDestroyGivesItBack)
{
  Pose * pose = korvane__msg__Pose6D__create();
  ASSERT_NE(pose, nullptr);
  for (size_t i = 0; i < kValues; ++i) {
    EXPECT_EQ(bits(value(*pose, i)), 0u) << "value " << i << " is not +0.0";
  }
  korvane__msg__Pose6D__destroy(pose);

  const std::vector<Call> expected = {allocate_call(sizeof(Pose), pose), deallocate_call(pose)};
  EXPECT_EQ(recorder().calls(), expected);
  EXPECT_EQ(recorder().fetches(), 2u);
}

TEST_F(RecordLifecycle, CreateReportsExhaustedMemoryAsNull)
{
  recorder().fail_call(0);
  EXPECT_EQ(korvane__msg__Pose6D__create(), nullptr);
  const std::vector<Call> expected = {allocate_call(sizeof(Pose), nullptr)};
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(RecordLifecycle, DestroyHandsNullToDeallocate)
{
  korvane__msg__Pose6D__destroy(nullptr);
  const std::vector<Call> expected = {deallocate_call(nullptr)};
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(RecordLifecycle, EachCallUsesTheAllocatorItFetches)
{
  int first_state = 0;
  int second_state = 0;
  recorder().set_state(&first_state);
  Pose * pose = korvane__msg__Pose6D__create();
  ASSERT_NE(pose, nullptr);
  recorder().set_state(&second_state);
  korvane__msg__Pose6D__destroy(pose);
  ASSERT_EQ(recorder().calls().size(), 2u);
  EXPECT_EQ(recorder().calls()[0].state, &first_state);
  EXPECT_EQ(recorder().calls()[1].state, &second_state);
}

using RecordEquality = AllocatorTest;

TEST_F(RecordEquality, NullIsEqualToNothing)
{
  Pose pose = distinct_pose(1.0);
  EXPECT_FALSE(korvane__msg__Pose6D__are_equal(nullptr, &pose));
  EXPECT_FALSE(korvane__msg__Pose6D__are_equal(&pose, nullptr));
  EXPECT_FALSE(korvane__msg__Pose6D__are_equal(nullptr, nullptr));
}

TEST_F(RecordEquality, RecordEqualsItselfAndAnEqualCopy)
{
  const Pose pose = distinct_pose(1.0);
  const Pose twin = pose;
  EXPECT_TRUE(korvane__msg__Pose6D__are_equal(&pose, &pose));
  EXPECT_TRUE(korvane__msg__Pose6D__are_equal(&pose, &twin));
  EXPECT_EQ(recorder().fetches(), 0u);
}

TEST_F(RecordEquality, ComparesEveryValueByIeeeRules)
{
  for (const ValueCase & c : kValueCases) {
    for (size_t i = 0; i < kValues; ++i) {
      Pose left = distinct_pose(3.0);
      Pose right = distinct_pose(3.0);
      set_value(left, i, c.left);
      set_value(right, i, c.right);
      EXPECT_EQ(korvane__msg__Pose6D__are_equal(&left, &right), c.equal)
        << c.name << " at value " << i;
      EXPECT_EQ(korvane__msg__Pose6D__are_equal(&right, &left), c.equal)
        << c.name << " at value " << i << ", sides swapped";
    }
  }
}

TEST_F(RecordEquality, RecordHoldingNaNIsNotEqualToItself)
{
  for (size_t i = 0; i < kValues; ++i) {
    Pose pose = distinct_pose(4.0);
    set_value(pose, i, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(korvane__msg__Pose6D__are_equal(&pose, &pose)) << "NaN at value " << i;
  }
}

TEST_F(RecordEquality, NamedMembersAreTheComparedValuesInOrder)
{
  Pose left = distinct_pose(5.0);
  Pose right = left;
  right.covariance[8] = -1.0;  // the very last value
  EXPECT_FALSE(korvane__msg__Pose6D__are_equal(&left, &right))
    << "covariance[8] changed to -1.0: expected the records to compare unequal";
  EXPECT_EQ(bits(value(right, 21)), bits(-1.0))
    << "covariance[8] changed to -1.0: expected it to be value 21, the last";
  right.covariance[8] = left.covariance[8];
  right.angular_velocity_z = -1.0;  // the last scalar
  EXPECT_EQ(bits(value(right, 12)), bits(-1.0))
    << "angular_velocity_z changed to -1.0: expected it to be value 12, the last scalar";
  EXPECT_FALSE(korvane__msg__Pose6D__are_equal(&left, &right))
    << "angular_velocity_z changed to -1.0: expected the records to compare unequal";
}

using RecordCopy = AllocatorTest;

TEST_F(RecordCopy, CopiesEveryBitIncludingNaNPayloadsAndSignedZeros)
{
  const Pose input = awkward_pose();
  Pose output = distinct_pose(9.0);
  EXPECT_TRUE(korvane__msg__Pose6D__copy(&input, &output));
  EXPECT_TRUE(same_bytes(output, input));
  EXPECT_EQ(recorder().fetches(), 0u);
  EXPECT_TRUE(recorder().calls().empty());
}

TEST_F(RecordCopy, CopyOfNaNFreeRecordComparesEqual)
{
  const Pose input = distinct_pose(2.0);
  Pose output = distinct_pose(8.0);
  ASSERT_FALSE(korvane__msg__Pose6D__are_equal(&input, &output));
  EXPECT_TRUE(korvane__msg__Pose6D__copy(&input, &output));
  EXPECT_TRUE(korvane__msg__Pose6D__are_equal(&input, &output));
}

TEST_F(RecordCopy, NullOnEitherSideWritesNothing)
{
  Pose input = distinct_pose(1.0);
  Pose output = distinct_pose(2.0);
  const Pose input_before = input;
  const Pose output_before = output;
  EXPECT_FALSE(korvane__msg__Pose6D__copy(nullptr, &output));
  EXPECT_FALSE(korvane__msg__Pose6D__copy(&input, nullptr));
  EXPECT_FALSE(korvane__msg__Pose6D__copy(nullptr, nullptr));
  EXPECT_TRUE(same_bytes(input, input_before));
  EXPECT_TRUE(same_bytes(output, output_before));
}

TEST_F(RecordCopy, CopyOntoItselfChangesNothing)
{
  Pose pose = awkward_pose();
  const Pose before = pose;
  EXPECT_TRUE(korvane__msg__Pose6D__copy(&pose, &pose));
  EXPECT_TRUE(same_bytes(pose, before));
}

// The suite also runs with glibc told to hide AVX2 and ERMS, so that sequence equality
// and large copies take their fallbacks; this checks that such a run really hides them.
TEST(CpuFeatures, HiddenFeaturesRunHidesAvx2AndErms)
{
  const char * tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, "-AVX2,-ERMS") == nullptr) {
    GTEST_SKIP() << "this run uses what the processor offers";
  }
#if defined(KORVANE_WITH_CPU_FEATURES)
  EXPECT_FALSE(korvane_avx2_usable());
  EXPECT_FALSE(korvane_erms_usable());
#else
  GTEST_SKIP() << "this build does not ask glibc about the processor";
#endif
}

// The features that tell the processor models of the emulated runs apart.
std::map<std::string, bool> observed_features()
{
  std::map<std::string, bool> features;
  std::istringstream list(korvane_test_cpu_features());
  std::string item;
  while (std::getline(list, item, ',')) {
    const std::string::size_type equals = item.find('=');
    features[item.substr(0, equals)] = item.substr(equals + 1) == "1";
  }
  return features;
}

// A run on an emulated processor names the model's features, as name=1 or name=0
// separated by commas, in KORVANE_EXPECTED_FEATURES. Seeing exactly those proves that
// the run took the model's paths: an emulator that offered every feature would fail
// here instead of passing for the older processor.
TEST(CpuFeatures, EmulatedRunSeesExactlyTheModelsFeatures)
{
  const char * expected = std::getenv("KORVANE_EXPECTED_FEATURES");
  if (expected == nullptr) {
    GTEST_SKIP() << "this run is not on an emulated processor";
  }
  const char * model = std::getenv("KORVANE_EMULATED_CPU");
  const std::map<std::string, bool> observed = observed_features();
  std::istringstream list(expected);
  std::string item;
  int checked = 0;
  while (std::getline(list, item, ',')) {
    const std::string::size_type equals = item.find('=');
    ASSERT_NE(equals, std::string::npos) << "not name=0 or name=1: " << item;
    const std::string name = item.substr(0, equals);
    const auto found = observed.find(name);
    ASSERT_NE(found, observed.end()) << "this build cannot observe " << name;
    EXPECT_EQ(found->second, item.substr(equals + 1) == "1")
      << name << " on " << (model != nullptr ? model : "the emulated processor");
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no feature named in KORVANE_EXPECTED_FEATURES";
}

}  // namespace
}  // namespace korvane_test
