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

// The Pose6D sequence: its lifecycle with the exact allocator traffic, equality over
// the records in use, and the deep copy that reuses or grows the output's block.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/msg/pose6_d.h"
#include "test_support.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace korvane_test
{
namespace
{

constexpr size_t kPose = sizeof(Pose);

/// A sequence record full of bits that no operation would write, to see whether an
/// operation wrote it.
PoseSequence garbage_sequence()
{
  PoseSequence sequence;
  std::memset(&sequence, 0xab, sizeof sequence);
  return sequence;
}

bool same_members(const PoseSequence & a, const PoseSequence & b)
{
  return std::memcmp(&a, &b, sizeof(PoseSequence)) == 0;
}

/// Fills every record of the block, the ones past `size` too, with distinct values.
void fill(PoseSequence & sequence, double seed)
{
  for (size_t i = 0; i < sequence.capacity; ++i) {
    sequence.data[i] = distinct_pose(seed + static_cast<double>(i));
  }
}

bool all_bits_zero(const PoseSequence & sequence)
{
  const auto * bytes = reinterpret_cast<const unsigned char *>(sequence.data);
  for (size_t i = 0; i < sequence.capacity * kPose; ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

using SequenceLifecycle = AllocatorTest;

TEST_F(SequenceLifecycle, InitRejectsNullWithoutFetchingTheAllocator)
{
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__init(nullptr, 3));
  EXPECT_EQ(recorder().fetches(), 0u);
  EXPECT_TRUE(recorder().calls().empty());
}

TEST_F(SequenceLifecycle, InitWithZeroMakesAnEmptySequenceWithoutMemory)
{
  PoseSequence sequence = garbage_sequence();
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&sequence, 0));
  EXPECT_EQ(sequence.data, nullptr);
  EXPECT_EQ(sequence.size, 0u);
  EXPECT_EQ(sequence.capacity, 0u);
  EXPECT_TRUE(recorder().calls().empty());

  korvane__msg__Pose6D__Sequence__fini(&sequence);
  EXPECT_TRUE(recorder().calls().empty());
}

TEST_F(SequenceLifecycle, InitGetsOneZeroFilledBlockAndFiniReleasesIt)
{
  for (size_t count : {size_t{1}, size_t{3}, size_t{1000}}) {
    recorder().forget_calls();
    PoseSequence sequence = garbage_sequence();
    ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&sequence, count));
    EXPECT_NE(sequence.data, nullptr);
    EXPECT_EQ(sequence.size, count);
    EXPECT_EQ(sequence.capacity, count);
    EXPECT_TRUE(all_bits_zero(sequence)) << count << " records";
    Pose * block = sequence.data;

    korvane__msg__Pose6D__Sequence__fini(&sequence);
    EXPECT_EQ(sequence.data, nullptr);
    EXPECT_EQ(sequence.size, 0u);
    EXPECT_EQ(sequence.capacity, 0u);

    const std::vector<Call> expected = {
      zero_allocate_call(count, kPose, block), deallocate_call(block)};
    EXPECT_EQ(recorder().calls(), expected) << count << " records";
    EXPECT_EQ(recorder().live_blocks(), 0u);
  }
}

TEST_F(SequenceLifecycle, InitLeavesTheSequenceUnwrittenWhenMemoryIsExhausted)
{
  PoseSequence sequence = garbage_sequence();
  const PoseSequence before = sequence;
  recorder().fail_call(0);
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__init(&sequence, 4));
  EXPECT_TRUE(same_members(sequence, before));
  const std::vector<Call> expected = {zero_allocate_call(4, kPose, nullptr)};
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(SequenceLifecycle, InitAndCreateFailCleanlyForCountsNoMemoryCanHold)
{
  // The count and the record size reach zero_allocate apart, never as a product that
  // could wrap to a small block.
  for (size_t count : {size_t{1} << 60, SIZE_MAX / kPose + 1, SIZE_MAX}) {
    recorder().forget_calls();
    PoseSequence sequence = garbage_sequence();
    const PoseSequence before = sequence;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__init(&sequence, count)) << count;
    EXPECT_TRUE(same_members(sequence, before)) << count;
    std::vector<Call> expected = {zero_allocate_call(count, kPose, nullptr)};
    EXPECT_EQ(recorder().calls(), expected);

    recorder().forget_calls();
    EXPECT_EQ(korvane__msg__Pose6D__Sequence__create(count), nullptr) << count;
    ASSERT_EQ(recorder().calls().size(), 3u);
    void * record = recorder().calls()[0].result;
    expected = {
      allocate_call(sizeof(PoseSequence), record),
      zero_allocate_call(count, kPose, nullptr),
      deallocate_call(record),
    };
    EXPECT_EQ(recorder().calls(), expected);
  }
}

TEST_F(SequenceLifecycle, FiniOfNullOrBlocklessSequenceChangesNothing)
{
  korvane__msg__Pose6D__Sequence__fini(nullptr);
  EXPECT_EQ(recorder().fetches(), 0u);

  PoseSequence blockless = garbage_sequence();
  blockless.data = nullptr;
  const PoseSequence before = blockless;
  korvane__msg__Pose6D__Sequence__fini(&blockless);
  EXPECT_TRUE(same_members(blockless, before)) << "counts of a blockless sequence are kept";
  EXPECT_TRUE(recorder().calls().empty());
}

TEST_F(SequenceLifecycle, FiniReleasesTheWholeCapacityOnceAndASecondFiniDoesNothing)
{
  PoseSequence sequence;
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&sequence, 5));
  sequence.size = 2;
  Pose * block = sequence.data;
  korvane__msg__Pose6D__Sequence__fini(&sequence);
  EXPECT_EQ(sequence.data, nullptr);
  EXPECT_EQ(sequence.size, 0u);
  EXPECT_EQ(sequence.capacity, 0u);
  korvane__msg__Pose6D__Sequence__fini(&sequence);

  const std::vector<Call> expected = {zero_allocate_call(5, kPose, block), deallocate_call(block)};
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(SequenceLifecycle, CreateAndDestroyWithRecords)
{
  PoseSequence * sequence = korvane__msg__Pose6D__Sequence__create(3);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->size, 3u);
  EXPECT_EQ(sequence->capacity, 3u);
  EXPECT_TRUE(all_bits_zero(*sequence));
  Pose * block = sequence->data;
  korvane__msg__Pose6D__Sequence__destroy(sequence);

  const std::vector<Call> expected = {
    allocate_call(sizeof(PoseSequence), sequence),
    zero_allocate_call(3, kPose, block),
    deallocate_call(block),
    deallocate_call(sequence),
  };
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(SequenceLifecycle, CreateWithZeroHasNoBlock)
{
  PoseSequence * sequence = korvane__msg__Pose6D__Sequence__create(0);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->data, nullptr);
  EXPECT_EQ(sequence->size, 0u);
  EXPECT_EQ(sequence->capacity, 0u);
  korvane__msg__Pose6D__Sequence__destroy(sequence);

  const std::vector<Call> expected = {
    allocate_call(sizeof(PoseSequence), sequence), deallocate_call(sequence)};
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(SequenceLifecycle, CreateReturnsNullAndKeepsNothingWhenEitherAllocationFails)
{
  recorder().fail_call(0);
  EXPECT_EQ(korvane__msg__Pose6D__Sequence__create(3), nullptr);
  std::vector<Call> expected = {allocate_call(sizeof(PoseSequence), nullptr)};
  EXPECT_EQ(recorder().calls(), expected);

  recorder().forget_calls();
  recorder().fail_call(1);
  EXPECT_EQ(korvane__msg__Pose6D__Sequence__create(3), nullptr);
  ASSERT_EQ(recorder().calls().size(), 3u);
  void * sequence = recorder().calls()[0].result;
  expected = {
    allocate_call(sizeof(PoseSequence), sequence),
    zero_allocate_call(3, kPose, nullptr),
    deallocate_call(sequence),
  };
  EXPECT_EQ(recorder().calls(), expected);
}

TEST_F(SequenceLifecycle, DestroyHandsNullToDeallocate)
{
  korvane__msg__Pose6D__Sequence__destroy(nullptr);
  const std::vector<Call> expected = {deallocate_call(nullptr)};
  EXPECT_EQ(recorder().calls(), expected);
}

/// Sequences in caller storage, filled with distinct values and finalised at the end
/// of the test, whatever block they hold by then.
class SequenceTest : public AllocatorTest
{
protected:
  PoseSequence & make(size_t count, double seed)
  {
    sequences_.emplace_back();
    PoseSequence & sequence = sequences_.back();
    EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&sequence, count));
    fill(sequence, seed);
    return sequence;
  }

  void TearDown() override
  {
    for (PoseSequence & sequence : sequences_) {
      korvane__msg__Pose6D__Sequence__fini(&sequence);
    }
    AllocatorTest::TearDown();
  }

private:
  std::deque<PoseSequence> sequences_;  // stable addresses
};

using SequenceEquality = SequenceTest;

TEST_F(SequenceEquality, NullIsEqualToNothing)
{
  PoseSequence & sequence = make(2, 1.0);
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(nullptr, &sequence));
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&sequence, nullptr));
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(nullptr, nullptr));
}

TEST_F(SequenceEquality, EmptySequencesAreEqualWhateverTheirBlocks)
{
  PoseSequence blockless{nullptr, 0, 0};
  PoseSequence & with_block = make(4, 1.0);
  with_block.size = 0;
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&blockless, &with_block));
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&with_block, &blockless));
}

TEST_F(SequenceEquality, DifferentSizesAreUnequalWithoutReadingRecords)
{
  // Both blocks hold the same records, so only the sizes differ: a compare that read
  // as many records as either side counts would find them equal. In both orders, and
  // with one record (the record compare) or more (the wide one, where the processor
  // has it) in the shorter.
  for (size_t shorter : {size_t{1}, size_t{2}, size_t{5}}) {
    const PoseSequence & longer = make(shorter + 1, 1.0);
    PoseSequence & cut = make(shorter + 1, 1.0);
    cut.size = shorter;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&longer, &cut)) << shorter;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&cut, &longer)) << shorter;
  }
}

TEST_F(SequenceEquality, SequenceWithoutTheBlockItCountsRecordsInEqualsNothing)
{
  // Data NULL with records counted in it, as copy refuses it: unequal to a sequence
  // that has its records, to another such sequence and to itself. One record takes the
  // record compare, more the wide one where the processor has it; a path that read
  // through the NULL block would crash here.
  struct Case
  {
    const char * name;
    PoseSequence blockless;
  };
  const Case cases[] = {
    {"one record, no capacity", {nullptr, 1, 0}},
    {"two records, no capacity", {nullptr, 2, 0}},
    {"five records, no capacity", {nullptr, 5, 0}},
    {"two records, capacity two", {nullptr, 2, 2}},
    {"nine records, capacity nine", {nullptr, 9, 9}},
  };
  for (const Case & c : cases) {
    const PoseSequence & blockless = c.blockless;
    const PoseSequence other_blockless = c.blockless;
    const PoseSequence & with_block = make(blockless.size, 1.0);
    recorder().forget_calls();
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&blockless, &with_block)) << c.name;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&with_block, &blockless)) << c.name;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&blockless, &other_blockless)) << c.name;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&blockless, &blockless)) << c.name;
    EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&with_block, &with_block)) << c.name;
    EXPECT_EQ(recorder().fetches(), 0u) << c.name;
  }
}

TEST_F(SequenceEquality, OneDifferingRecordMakesThemUnequal)
{
  const PoseSequence & left = make(5, 1.0);
  PoseSequence & right = make(5, 1.0);
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&left, &right));
  for (size_t index : {size_t{0}, size_t{2}, size_t{4}}) {
    const Pose saved = right.data[index];
    right.data[index].covariance[8] += 1.0;
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&left, &right)) << "record " << index;
    right.data[index] = saved;
  }
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&left, &right));
}

TEST_F(SequenceEquality, OnlyRecordsInUseCount)
{
  PoseSequence & left = make(6, 1.0);
  PoseSequence & right = make(3, 1.0);
  left.size = 3;
  left.data[5] = distinct_pose(-50.0);
  left.data[0].position_x = 0.0;
  right.data[0].position_x = -0.0;
  recorder().forget_calls();
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&left, &right));
  EXPECT_EQ(recorder().fetches(), 0u) << "equality needs no allocator";
}

TEST_F(SequenceEquality, EveryValueOfEveryRecordIsComparedByIeeeRules)
{
  // Sizes around the vector widths: a compare that drops a value, a lane or the last
  // record of an odd count is caught.
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{8}, size_t{9}}) {
    PoseSequence & left = make(size, 1.0);
    PoseSequence & right = make(size, 1.0);
    for (const ValueCase & c : kValueCases) {
      for (size_t record = 0; record < size; ++record) {
        for (size_t i = 0; i < kValues; ++i) {
          const Pose left_saved = left.data[record];
          const Pose right_saved = right.data[record];
          set_value(left.data[record], i, c.left);
          set_value(right.data[record], i, c.right);
          EXPECT_EQ(korvane__msg__Pose6D__Sequence__are_equal(&left, &right), c.equal)
            << c.name << ": " << size << " records, record " << record << ", value " << i;
          EXPECT_EQ(korvane__msg__Pose6D__Sequence__are_equal(&right, &left), c.equal)
            << c.name << ": sides swapped";
          left.data[record] = left_saved;
          right.data[record] = right_saved;
        }
      }
    }
  }
}

TEST_F(SequenceEquality, SequenceHoldingNaNIsNotEqualToItself)
{
  PoseSequence & sequence = make(3, 1.0);
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&sequence, &sequence));
  sequence.data[2].orientation_w = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__are_equal(&sequence, &sequence));
}

using SequenceCopy = SequenceTest;

TEST_F(SequenceCopy, NullOnEitherSideChangesNothing)
{
  PoseSequence & sequence = make(2, 1.0);
  const PoseSequence before = sequence;
  const Pose first = sequence.data[0];
  recorder().forget_calls();
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(nullptr, &sequence));
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(&sequence, nullptr));
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(nullptr, nullptr));
  EXPECT_TRUE(same_members(sequence, before));
  EXPECT_TRUE(same_bytes(sequence.data[0], first));
  EXPECT_EQ(recorder().fetches(), 0u);
}

TEST_F(SequenceCopy, IntoRoomReusesTheBlockWithoutTheAllocator)
{
  struct Case
  {
    size_t input_size;
    size_t output_capacity;
  };
  for (const Case & c : {Case{0, 4}, Case{2, 5}, Case{5, 5}}) {
    PoseSequence & input = make(c.input_size, 100.0);
    if (c.input_size > 0) {
      input.data[0] = awkward_pose();
    }
    PoseSequence & output = make(c.output_capacity, 200.0);
    Pose * block = output.data;
    recorder().forget_calls();

    ASSERT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output));
    EXPECT_EQ(recorder().fetches(), 0u) << "the allocator is not even fetched";
    EXPECT_TRUE(recorder().calls().empty());
    EXPECT_EQ(output.data, block);
    EXPECT_EQ(output.size, c.input_size);
    EXPECT_EQ(output.capacity, c.output_capacity);
    for (size_t i = 0; i < c.input_size; ++i) {
      EXPECT_TRUE(same_bytes(output.data[i], input.data[i])) << "record " << i;
    }
    for (size_t i = c.input_size; i < c.output_capacity; ++i) {
      const Pose old = distinct_pose(200.0 + static_cast<double>(i));
      EXPECT_TRUE(same_bytes(output.data[i], old)) << "record " << i << " past the new size";
    }
  }
}

TEST_F(SequenceCopy, GrowsTheBlockToExactlyTheInputSize)
{
  struct Case
  {
    size_t input_size;
    size_t output_capacity;
  };
  for (const Case & c : {Case{1, 0}, Case{5, 0}, Case{5, 2}, Case{1000, 999}}) {
    PoseSequence & input = make(c.input_size, 100.0);
    input.data[c.input_size - 1] = awkward_pose();
    PoseSequence & output = make(c.output_capacity, 200.0);
    Pose * old_block = output.data;
    recorder().forget_calls();

    ASSERT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output));
    ASSERT_EQ(recorder().calls().size(), 1u);
    const std::vector<Call> expected = {
      reallocate_call(old_block, c.input_size * kPose, output.data)};
    EXPECT_EQ(recorder().calls(), expected);
    EXPECT_EQ(output.size, c.input_size);
    EXPECT_EQ(output.capacity, c.input_size) << "no spare room";
    EXPECT_EQ(std::memcmp(output.data, input.data, c.input_size * kPose), 0);
  }
}

TEST_F(SequenceCopy, ExhaustedMemoryLeavesTheOutputExactlyAsItWas)
{
  for (size_t output_capacity : {size_t{0}, size_t{2}}) {
    PoseSequence & input = make(4, 100.0);
    PoseSequence & output = make(output_capacity, 200.0);
    output.size = output_capacity / 2;
    const PoseSequence before = output;
    const std::vector<Pose> records(output.data, output.data + output.capacity);
    recorder().forget_calls();
    recorder().fail_call(0);

    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(&input, &output));
    const std::vector<Call> expected = {reallocate_call(before.data, 4 * kPose, nullptr)};
    EXPECT_EQ(recorder().calls(), expected);
    EXPECT_TRUE(same_members(output, before));
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_TRUE(same_bytes(output.data[i], records[i])) << "record " << i;
    }
  }
}

TEST_F(SequenceCopy, RefusesSizesWhoseByteCountWouldWrap)
{
  // Such an input cannot exist, but a corrupted or hostile size must not make the copy
  // ask for a wrapped, too small block and write past it.
  Pose one = distinct_pose(1.0);
  for (size_t size : {SIZE_MAX / kPose + 1, SIZE_MAX / 2, SIZE_MAX}) {
    const PoseSequence input{&one, size, size};
    PoseSequence & output = make(1, 2.0);
    const PoseSequence before = output;
    const Pose record = output.data[0];
    recorder().forget_calls();
    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(&input, &output)) << size;
    EXPECT_TRUE(recorder().calls().empty()) << size;
    EXPECT_TRUE(same_members(output, before));
    EXPECT_TRUE(same_bytes(output.data[0], record));
  }
}

TEST_F(SequenceCopy, LargestSizeThatFitsIsAskedForAndItsRefusalReported)
{
  Pose one = distinct_pose(1.0);
  const size_t size = SIZE_MAX / kPose;
  const PoseSequence input{&one, size, size};
  PoseSequence output{nullptr, 0, 0};
  // Any real allocator refuses this too; refusing it here keeps the request away from
  // memory checkers, which flag it as a fishy size.
  recorder().fail_call(0);
  EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(&input, &output));
  const std::vector<Call> expected = {reallocate_call(nullptr, size * kPose, nullptr)};
  EXPECT_EQ(recorder().calls(), expected);
  EXPECT_EQ(output.data, nullptr);
  EXPECT_EQ(output.size, 0u);
  EXPECT_EQ(output.capacity, 0u);
}

/// One page of memory that can be made read-only, after which any write to it faults.
class ReadOnlyPage
{
public:
  static constexpr size_t kBytes = 4096;

  ReadOnlyPage()
  {
#if defined(_WIN32)
    data_ = VirtualAlloc(nullptr, kBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    EXPECT_NE(data_, nullptr);
#else
    data_ = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(data_, MAP_FAILED);
#endif
  }

  ~ReadOnlyPage()
  {
#if defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, kBytes);
#endif
  }

  ReadOnlyPage(const ReadOnlyPage &) = delete;
  ReadOnlyPage & operator=(const ReadOnlyPage &) = delete;

  unsigned char * data() { return static_cast<unsigned char *>(data_); }

  void protect()
  {
#if defined(_WIN32)
    DWORD old_protection;
    ASSERT_TRUE(VirtualProtect(data_, kBytes, PAGE_READONLY, &old_protection));
#else
    ASSERT_EQ(mprotect(data_, kBytes, PROT_READ), 0);
#endif
  }

private:
  void * data_;
};

TEST_F(SequenceCopy, OntoItselfWritesNothingSoReadOnlyMemoryMayBeCopiedOntoItself)
{
  // The sequence record and its block in one page, which is then made read-only: a
  // single write by the copy would end the test program.
  ReadOnlyPage page;
  auto * block = reinterpret_cast<Pose *>(page.data());
  for (size_t i = 0; i < 6; ++i) {
    block[i] = distinct_pose(static_cast<double>(i));
  }
  auto * sequence = reinterpret_cast<PoseSequence *>(page.data() + 6 * kPose);
  *sequence = PoseSequence{block, 5, 6};
  const std::vector<unsigned char> before(page.data(), page.data() + 6 * kPose + sizeof(*sequence));
  page.protect();

  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(sequence, sequence));
  EXPECT_EQ(std::memcmp(page.data(), before.data(), before.size()), 0);
  EXPECT_EQ(recorder().fetches(), 0u);
}

TEST_F(SequenceCopy, BetweenSequencesSharingOneBlockMovesNothingAndSetsTheSize)
{
  // Input and output are two sequence records over one block, which is then made
  // read-only: a record moved onto itself would end the test program. A few records
  // (copied one by one) or more (one block move), into an output that uses fewer or
  // more of the block; the output takes the input's size, as from any copy.
  struct Case
  {
    const char * name;
    size_t input_size;
    size_t output_size;
  };
  const Case cases[] = {
    {"three records, into an output using one", 3, 1},
    {"six records, into an output using two", 6, 2},
    {"six records, into an output using all eight", 6, 8},
    {"no records, into an output using all eight", 0, 8},
  };
  constexpr size_t kCapacity = 8;
  ReadOnlyPage page;
  auto * block = reinterpret_cast<Pose *>(page.data());
  for (size_t i = 0; i < kCapacity; ++i) {
    block[i] = distinct_pose(static_cast<double>(i));
  }
  const std::vector<unsigned char> before(page.data(), page.data() + kCapacity * kPose);
  page.protect();
  for (const Case & c : cases) {
    const PoseSequence input{block, c.input_size, kCapacity};
    PoseSequence output{block, c.output_size, kCapacity};
    recorder().forget_calls();

    EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output)) << c.name;
    EXPECT_EQ(output.data, block) << c.name;
    EXPECT_EQ(output.size, c.input_size) << c.name;
    EXPECT_EQ(output.capacity, kCapacity) << c.name;
    EXPECT_EQ(std::memcmp(page.data(), before.data(), before.size()), 0) << c.name;
    EXPECT_EQ(recorder().fetches(), 0u) << c.name << ": the allocator is not even fetched";
    EXPECT_TRUE(recorder().calls().empty()) << c.name;
    EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&input, &output)) << c.name;
  }
}

TEST_F(SequenceCopy, BetweenSequencesSharingOneBlockWithoutRoomRefusesAndChangesNeither)
{
  // Growth would release the block the input is read from, so a shared block that the
  // output would have to grow is refused before the allocator is fetched. The block is
  // read-only: a record moved would end the test program.
  struct Case
  {
    const char * name;
    size_t input_size;
    size_t output_size;
    size_t output_capacity;
  };
  const Case cases[] = {
    {"three records, into an output with room for two", 3, 1, 2},
    {"eight records, into an output with room for two", 8, 1, 2},
    {"eight records, into an output with room for none", 8, 0, 0},
  };
  constexpr size_t kRecords = 8;
  ReadOnlyPage page;
  auto * block = reinterpret_cast<Pose *>(page.data());
  for (size_t i = 0; i < kRecords; ++i) {
    block[i] = distinct_pose(static_cast<double>(i));
  }
  const std::vector<unsigned char> before(page.data(), page.data() + kRecords * kPose);
  page.protect();
  for (const Case & c : cases) {
    const PoseSequence input{block, c.input_size, kRecords};
    PoseSequence output{block, c.output_size, c.output_capacity};
    const PoseSequence output_before = output;
    recorder().forget_calls();

    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(&input, &output)) << c.name;
    EXPECT_TRUE(same_members(output, output_before)) << c.name;
    EXPECT_EQ(std::memcmp(page.data(), before.data(), before.size()), 0) << c.name;
    EXPECT_EQ(recorder().fetches(), 0u) << c.name << ": the allocator is not even fetched";
    EXPECT_TRUE(recorder().calls().empty()) << c.name;
  }
}

TEST_F(SequenceCopy, RefusesASequenceWithoutTheBlockItCountsRecordsIn)
{
  // An input that counts records, or an output that counts room, in a NULL block: a
  // few records (copied one by one) or more (one block move), into an output with room
  // or one that would grow.
  struct Case
  {
    const char * name;
    PoseSequence input;
    size_t output_records;
    size_t room_without_block;
  };
  Pose one = distinct_pose(1.0);
  Pose six[6] = {distinct_pose(1.0), distinct_pose(2.0), distinct_pose(3.0),
                 distinct_pose(4.0), distinct_pose(5.0), distinct_pose(6.0)};
  const Case cases[] = {
    {"one record, into room", {nullptr, 1, 1}, 8, 0},
    {"six records, into room", {nullptr, 6, 6}, 8, 0},
    {"six records, into growth", {nullptr, 6, 6}, 2, 0},
    {"one record, into an output with room but no block", {&one, 1, 1}, 0, 4},
    {"six records, into an output with room but no block", {six, 6, 6}, 0, 8},
  };
  for (const Case & c : cases) {
    PoseSequence & output = make(c.output_records, 3.0);
    if (c.room_without_block > 0) {
      output.capacity = c.room_without_block;
    }
    const PoseSequence before = output;
    const std::vector<Pose> records(output.data, output.data + c.output_records);
    recorder().forget_calls();

    EXPECT_FALSE(korvane__msg__Pose6D__Sequence__copy(&c.input, &output)) << c.name;
    EXPECT_TRUE(same_members(output, before)) << c.name;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_TRUE(same_bytes(output.data[i], records[i])) << c.name << ", record " << i;
    }
    EXPECT_EQ(recorder().fetches(), 0u) << c.name;
    if (c.room_without_block > 0) {
      output.capacity = 0;
    }
  }
}

TEST_F(SequenceCopy, OntoItselfChangesNothing)
{
  PoseSequence & sequence = make(4, 1.0);
  sequence.data[1] = awkward_pose();
  sequence.size = 3;
  const PoseSequence before = sequence;
  const std::vector<Pose> records(sequence.data, sequence.data + 4);
  recorder().forget_calls();
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&sequence, &sequence));
  EXPECT_TRUE(same_members(sequence, before));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(same_bytes(sequence.data[i], records[i])) << "record " << i;
  }
  EXPECT_EQ(recorder().fetches(), 0u);
}

TEST_F(SequenceCopy, CopyOfNaNFreeSequenceComparesEqual)
{
  const PoseSequence & input = make(7, 1.0);
  PoseSequence & output = make(0, 0.0);
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output));
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&input, &output));
}

// No call keeps the allocator: each function that takes or gives back memory runs once
// with one default allocator, which is then swapped for another (its state changed),
// and runs again. Every allocator call after the swap must go to the new one; a
// function that fetched the allocator once and kept it would still use the old.
using FreshAllocator = SequenceTest;

TEST_F(FreshAllocator, EveryCallThatTakesOrGivesMemoryUsesTheAllocatorOfTheMoment)
{
  using Swap = std::function<void()>;
  const PoseSequence & input = make(3, 1.0);
  struct Case
  {
    const char * name;
    std::function<void(const Swap &)> run;  // a call, the swap, the same call again
  };
  const Case cases[] = {
    {"record create",
     [](const Swap & swap) {
       Pose * first = korvane__msg__Pose6D__create();
       swap();
       Pose * second = korvane__msg__Pose6D__create();
       korvane__msg__Pose6D__destroy(first);
       korvane__msg__Pose6D__destroy(second);
     }},
    {"record destroy",
     [](const Swap & swap) {
       Pose * first = korvane__msg__Pose6D__create();
       Pose * second = korvane__msg__Pose6D__create();
       korvane__msg__Pose6D__destroy(first);
       swap();
       korvane__msg__Pose6D__destroy(second);
     }},
    {"sequence init",
     [](const Swap & swap) {
       PoseSequence first{};
       PoseSequence second{};
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&first, 2));
       swap();
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&second, 2));
       korvane__msg__Pose6D__Sequence__fini(&first);
       korvane__msg__Pose6D__Sequence__fini(&second);
     }},
    {"sequence fini",
     [](const Swap & swap) {
       PoseSequence first{};
       PoseSequence second{};
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&first, 2));
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&second, 2));
       korvane__msg__Pose6D__Sequence__fini(&first);
       swap();
       korvane__msg__Pose6D__Sequence__fini(&second);
     }},
    {"sequence create",
     [](const Swap & swap) {
       PoseSequence * first = korvane__msg__Pose6D__Sequence__create(2);
       swap();
       PoseSequence * second = korvane__msg__Pose6D__Sequence__create(2);
       korvane__msg__Pose6D__Sequence__destroy(first);
       korvane__msg__Pose6D__Sequence__destroy(second);
     }},
    {"sequence destroy",
     [](const Swap & swap) {
       PoseSequence * first = korvane__msg__Pose6D__Sequence__create(2);
       PoseSequence * second = korvane__msg__Pose6D__Sequence__create(2);
       korvane__msg__Pose6D__Sequence__destroy(first);
       swap();
       korvane__msg__Pose6D__Sequence__destroy(second);
     }},
    {"sequence copy that grows its output",
     [&input](const Swap & swap) {
       PoseSequence first{};
       PoseSequence second{};
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &first));
       swap();
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &second));
       korvane__msg__Pose6D__Sequence__fini(&first);
       korvane__msg__Pose6D__Sequence__fini(&second);
     }},
  };
  int before = 0;
  int after = 0;
  for (const Case & c : cases) {
    recorder().set_state(&before);
    recorder().forget_calls();
    size_t swapped_at = 0;
    c.run([&] {
      swapped_at = recorder().calls().size();
      recorder().set_state(&after);
    });
    const std::vector<Call> & calls = recorder().calls();
    EXPECT_GT(swapped_at, 0u) << c.name << ": no allocator call before the swap";
    EXPECT_LT(swapped_at, calls.size()) << c.name << ": no allocator call after the swap";
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].state, i < swapped_at ? &before : &after)
        << c.name << ": call " << i << " (" << calls[i] << ") should go to the allocator of "
        << (i < swapped_at ? "before" : "after") << " the swap";
    }
  }
}

// The rows of each function's table that the tests show, as kPromises states them and
// doxygen_header holds the header to: what the recorder sees of one successful call.
using Promises = SequenceTest;

struct Counts
{
  size_t takes = 0;  // allocate, zero_allocate and reallocate calls
  size_t reallocates = 0;
  size_t releases = 0;  // deallocate calls
  size_t fetches = 0;
};

Counts counted(const std::function<void()> & call)
{
  RecordingAllocator & recorder = RecordingAllocator::instance();
  recorder.forget_calls();
  call();
  Counts counts;
  counts.fetches = recorder.fetches();
  for (const Call & c : recorder.calls()) {
    counts.takes += c.op != Op::deallocate ? 1 : 0;
    counts.reallocates += c.op == Op::reallocate ? 1 : 0;
    counts.releases += c.op == Op::deallocate ? 1 : 0;
  }
  return counts;
}

TEST_F(Promises, AllocatesMemoryAndSystemCallsRowsAreWhatTheAllocatorSees)
{
  Pose pose = distinct_pose(1.0);
  const Pose other = distinct_pose(2.0);
  const PoseSequence & input = make(3, 10.0);
  // One successful call of each function, set up beforehand; `grow` makes the copy
  // grow its output.
  const std::map<std::string, std::function<Counts(bool)>> runs = {
    {"korvane__msg__Pose6D__init",
     [&](bool) { return counted([&] { EXPECT_TRUE(korvane__msg__Pose6D__init(&pose)); }); }},
    {"korvane__msg__Pose6D__fini",
     [&](bool) { return counted([&] { korvane__msg__Pose6D__fini(&pose); }); }},
    {"korvane__msg__Pose6D__create",
     [](bool) {
       Pose * made = nullptr;
       const Counts counts = counted([&] { made = korvane__msg__Pose6D__create(); });
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__destroy(made);
       return counts;
     }},
    {"korvane__msg__Pose6D__destroy",
     [](bool) {
       Pose * made = korvane__msg__Pose6D__create();
       EXPECT_NE(made, nullptr);
       return counted([&] { korvane__msg__Pose6D__destroy(made); });
     }},
    {"korvane__msg__Pose6D__are_equal",
     [&](bool) {
       return counted([&] { EXPECT_FALSE(korvane__msg__Pose6D__are_equal(&pose, &other)); });
     }},
    {"korvane__msg__Pose6D__copy",
     [&](bool) {
       return counted([&] { EXPECT_TRUE(korvane__msg__Pose6D__copy(&other, &pose)); });
     }},
    {"korvane__msg__Pose6D__Sequence__init",
     [](bool) {
       PoseSequence made{};
       const Counts counts =
         counted([&] { EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&made, 3)); });
       korvane__msg__Pose6D__Sequence__fini(&made);
       return counts;
     }},
    {"korvane__msg__Pose6D__Sequence__fini",
     [](bool) {
       PoseSequence made{};
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&made, 3));
       return counted([&] { korvane__msg__Pose6D__Sequence__fini(&made); });
     }},
    {"korvane__msg__Pose6D__Sequence__create",
     [](bool) {
       PoseSequence * made = nullptr;
       const Counts counts = counted([&] { made = korvane__msg__Pose6D__Sequence__create(3); });
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__Sequence__destroy(made);
       return counts;
     }},
    {"korvane__msg__Pose6D__Sequence__destroy",
     [](bool) {
       PoseSequence * made = korvane__msg__Pose6D__Sequence__create(3);
       EXPECT_NE(made, nullptr);
       return counted([&] { korvane__msg__Pose6D__Sequence__destroy(made); });
     }},
    {"korvane__msg__Pose6D__Sequence__are_equal",
     [&](bool) {
       const PoseSequence & twin = make(3, 10.0);
       return counted(
         [&] { EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&input, &twin)); });
     }},
    {"korvane__msg__Pose6D__Sequence__copy",
     [&](bool grow) {
       PoseSequence & output = make(grow ? 1 : 5, 20.0);
       return counted([&] { EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output)); });
     }},
  };
  EXPECT_EQ(runs.size(), std::size(kPromises)) << "a run of a function not in kPromises";
  for (const Promise & promise : kPromises) {
    const auto run = runs.find(promise.function);
    ASSERT_NE(run, runs.end()) << "no run of " << promise.function;
    const Counts once = run->second(false);
    const std::string where = std::string(promise.function) + ": Allocates Memory says \"" +
                              promise.allocates_memory + "\"";
    if (starts_with(promise.allocates_memory, "No")) {
      EXPECT_EQ(once.takes, 0u) << where << ", yet it took memory";
      if (std::strstr(promise.allocates_memory, "releases") != nullptr) {
        EXPECT_GT(once.releases, 0u) << where << ", yet it released nothing";
      }
    } else if (starts_with(promise.allocates_memory, "Yes")) {
      EXPECT_GT(once.takes, 0u) << where << ", yet it took no memory";
    } else if (starts_with(promise.allocates_memory, "Only when the output must grow")) {
      EXPECT_EQ(once.takes, 0u) << where << ", yet a copy into room took memory";
      const Counts grown = run->second(true);
      EXPECT_EQ(grown.takes, 1u) << where << ", yet growth took memory other than once";
      EXPECT_EQ(grown.reallocates, 1u) << where << ", yet growth did not reallocate";
    } else {
      ADD_FAILURE() << where << ", which no test here shows";
    }
    // A call that makes no system call reaches no allocator either (strict mode shows
    // it makes none of its own); one whose only system calls are the allocator's does
    // reach it.
    const std::string says =
      std::string(promise.function) + ": System Calls says \"" + promise.system_calls + "\"";
    if (starts_with(promise.system_calls, "None")) {
      EXPECT_EQ(once.fetches, 0u) << says << ", yet it fetched the allocator";
    } else if (starts_with(promise.system_calls, "Only the allocator's")) {
      EXPECT_GT(once.fetches, 0u) << says << ", yet it never fetched the allocator";
    } else {
      ADD_FAILURE() << says << ", which no test here shows";
    }
  }
}

// The Allocates Memory and Time rows in full: each allocator call of a function and the
// bytes of its block, as kPromises lists them, and how the work of the function grows
// with the size, counted without a clock.

/// One allocator call as a row states it: the operation and the bytes of its block.
struct Taken
{
  Op op;
  size_t bytes;

  bool operator==(const Taken & other) const { return op == other.op && bytes == other.bytes; }
};

std::ostream & operator<<(std::ostream & out, const Taken & taken)
{
  const char * const names[] = {"allocate", "zero_allocate", "reallocate", "deallocate"};
  return out << names[static_cast<int>(taken.op)] << " of " << taken.bytes << " bytes";
}

/// The bytes of the block a call hands out (none for deallocate).
size_t handed_out(const Call & call)
{
  switch (call.op) {
    case Op::zero_allocate:
      return call.count * call.size;
    case Op::allocate:
    case Op::reallocate:
      return call.size;
    case Op::deallocate:
      break;
  }
  return 0;
}

/// The allocator calls `call` makes, each with the bytes of its block; a deallocate with
/// those of the block it gives back, which the latest call before it that handed the
/// block out says (the recorder keeps every call since the test began).
std::vector<Taken> watched(const std::function<void()> & call)
{
  const std::vector<Call> & calls = RecordingAllocator::instance().calls();
  const size_t mark = calls.size();
  call();
  std::vector<Taken> taken;
  for (size_t i = mark; i < calls.size(); ++i) {
    size_t bytes = handed_out(calls[i]);
    if (calls[i].op == Op::deallocate && calls[i].pointer != nullptr) {
      for (size_t j = i; j-- > 0;) {
        if (calls[j].op != Op::deallocate && calls[j].result == calls[i].pointer) {
          bytes = handed_out(calls[j]);
          break;
        }
      }
    }
    taken.push_back({calls[i].op, bytes});
  }
  return taken;
}

/// The calls a row's blocks stand for, in a run over `records` records that grows its
/// output or not.
std::vector<Taken> promised_calls(const Promise & promise, size_t records, bool grow)
{
  std::vector<Taken> calls;
  for (const Block & block : promise.blocks) {
    if ((block.when == When::on_growth && !grow) || (block.per == Per::record && records == 0)) {
      continue;
    }
    calls.push_back({block.op, block.per == Per::record ? block.bytes * records : block.bytes});
  }
  return calls;
}

/// Whether a row lists a block taken only when a copy grows its output.
bool grows(const Promise & promise)
{
  for (const Block & block : promise.blocks) {
    if (block.when == When::on_growth) {
      return true;
    }
  }
  return false;
}

TEST_F(Promises, AllocatesMemoryRowsAreEveryCallAndEveryByteTheRecorderSees)
{
  // One successful call of each function over `records` records (where it takes any),
  // set up beforehand; `grow` makes the copy grow its output.
  using Run = std::function<std::vector<Taken>(size_t, bool)>;
  const std::map<std::string, Run> runs = {
    {"korvane__msg__Pose6D__init",
     [](size_t, bool) {
       Pose pose = distinct_pose(1.0);
       return watched([&] { EXPECT_TRUE(korvane__msg__Pose6D__init(&pose)); });
     }},
    {"korvane__msg__Pose6D__fini",
     [](size_t, bool) {
       Pose pose = distinct_pose(1.0);
       return watched([&] { korvane__msg__Pose6D__fini(&pose); });
     }},
    {"korvane__msg__Pose6D__create",
     [](size_t, bool) {
       Pose * made = nullptr;
       const std::vector<Taken> taken = watched([&] { made = korvane__msg__Pose6D__create(); });
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__destroy(made);
       return taken;
     }},
    {"korvane__msg__Pose6D__destroy",
     [](size_t, bool) {
       Pose * made = korvane__msg__Pose6D__create();
       EXPECT_NE(made, nullptr);
       return watched([&] { korvane__msg__Pose6D__destroy(made); });
     }},
    {"korvane__msg__Pose6D__are_equal",
     [](size_t, bool) {
       const Pose left = distinct_pose(1.0);
       const Pose right = distinct_pose(2.0);
       return watched([&] { EXPECT_FALSE(korvane__msg__Pose6D__are_equal(&left, &right)); });
     }},
    {"korvane__msg__Pose6D__copy",
     [](size_t, bool) {
       const Pose input = distinct_pose(1.0);
       Pose output = distinct_pose(2.0);
       return watched([&] { EXPECT_TRUE(korvane__msg__Pose6D__copy(&input, &output)); });
     }},
    {"korvane__msg__Pose6D__Sequence__init",
     [](size_t records, bool) {
       PoseSequence made{};
       const std::vector<Taken> taken =
         watched([&] { EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&made, records)); });
       korvane__msg__Pose6D__Sequence__fini(&made);
       return taken;
     }},
    {"korvane__msg__Pose6D__Sequence__fini",
     [](size_t records, bool) {
       PoseSequence made{};
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&made, records));
       return watched([&] { korvane__msg__Pose6D__Sequence__fini(&made); });
     }},
    {"korvane__msg__Pose6D__Sequence__create",
     [](size_t records, bool) {
       PoseSequence * made = nullptr;
       const std::vector<Taken> taken =
         watched([&] { made = korvane__msg__Pose6D__Sequence__create(records); });
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__Sequence__destroy(made);
       return taken;
     }},
    {"korvane__msg__Pose6D__Sequence__destroy",
     [](size_t records, bool) {
       PoseSequence * made = korvane__msg__Pose6D__Sequence__create(records);
       EXPECT_NE(made, nullptr);
       return watched([&] { korvane__msg__Pose6D__Sequence__destroy(made); });
     }},
    {"korvane__msg__Pose6D__Sequence__are_equal",
     [this](size_t records, bool) {
       const PoseSequence & left = make(records, 10.0);
       const PoseSequence & right = make(records, 10.0);
       return watched(
         [&] { EXPECT_TRUE(korvane__msg__Pose6D__Sequence__are_equal(&left, &right)); });
     }},
    {"korvane__msg__Pose6D__Sequence__copy",
     [this](size_t records, bool grow) {
       const PoseSequence & input = make(records, 10.0);
       PoseSequence & output = make(grow ? records / 2 : records + 2, 20.0);
       return watched([&] { EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output)); });
     }},
  };
  EXPECT_EQ(runs.size(), std::size(kPromises)) << "a run of a function not in kPromises";
  for (const Promise & promise : kPromises) {
    const auto run = runs.find(promise.function);
    ASSERT_NE(run, runs.end()) << "no run of " << promise.function;
    for (size_t records : {size_t{0}, size_t{1}, size_t{3}}) {
      // Growth needs records to grow for, and is run only for the copy, whose row
      // lists a block on growth.
      for (bool grow : {false, true}) {
        if (grow && (records == 0 || !grows(promise))) {
          continue;
        }
        EXPECT_EQ(run->second(records, grow), promised_calls(promise, records, grow))
          << promise.function << ", over " << records << " records" << (grow ? ", growing" : "")
          << ": Allocates Memory says \"" << promise.allocates_memory << "\"";
      }
    }
  }
}

/// Whether `words` hold `part`.
bool says(const char * words, const char * part) { return std::strstr(words, part) != nullptr; }

TEST_F(Promises, AllocatesMemoryRowsNameTheirBlocks)
{
  // The words of each row, against the blocks beside them in the table: a size in bytes
  // is that of a block, `size` records are a block taken always, of a record each for
  // the `size` argument, a release is a deallocate (both blocks two), and growth a
  // reallocate taken on growth only.
  for (const Promise & promise : kPromises) {
    const std::string where = std::string(promise.function) + ": Allocates Memory says \"" +
                              promise.allocates_memory + "\"";
    size_t takes = 0;
    size_t releases = 0;
    size_t per_record_takes = 0;
    size_t on_growth = 0;
    size_t reallocates = 0;
    for (const Block & block : promise.blocks) {
      takes += block.op != Op::deallocate ? 1 : 0;
      releases += block.op == Op::deallocate ? 1 : 0;
      const bool taken_per_record =
        block.op != Op::deallocate && block.per == Per::record && block.when == When::always;
      per_record_takes += taken_per_record ? 1 : 0;
      on_growth += block.when == When::on_growth ? 1 : 0;
      reallocates += block.op == Op::reallocate ? 1 : 0;
    }
    const std::string words = promise.allocates_memory;
    for (size_t at = words.find(" bytes"); at != std::string::npos;
         at = words.find(" bytes", at + 1)) {
      size_t digits = at;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(words[digits - 1])) != 0) {
        --digits;
      }
      ASSERT_LT(digits, at) << where << ": no number before bytes";
      const size_t bytes = std::stoul(words.substr(digits, at - digits));
      bool listed = false;
      for (const Block & block : promise.blocks) {
        listed = listed || (block.per == Per::call && block.bytes == bytes);
      }
      EXPECT_TRUE(listed) << where << ", and the table lists no block of " << bytes << " bytes";
    }
    EXPECT_EQ(says(promise.allocates_memory, "`size` records"), per_record_takes > 0) << where;
    EXPECT_EQ(says(promise.allocates_memory, "(none for 0)"), per_record_takes > 0) << where;
    EXPECT_EQ(says(promise.allocates_memory, "releases"), releases > 0) << where;
    EXPECT_EQ(says(promise.allocates_memory, "both blocks"), releases == 2) << where;
    EXPECT_EQ(says(promise.allocates_memory, "reallocate"), reallocates > 0) << where;
    if (starts_with(promise.allocates_memory, "Only when the output must grow")) {
      EXPECT_EQ(on_growth, promise.blocks.size()) << where << ", and a block is taken always";
      EXPECT_GT(on_growth, 0u) << where << ", and no block is taken on growth";
    } else if (starts_with(promise.allocates_memory, "Yes")) {
      EXPECT_GT(takes, 0u) << where << ", and the table lists no block it takes";
      EXPECT_EQ(on_growth, 0u) << where;
    } else if (starts_with(promise.allocates_memory, "No")) {
      EXPECT_EQ(takes, 0u) << where << ", and the table lists a block it takes";
      EXPECT_EQ(on_growth, 0u) << where;
    } else {
      ADD_FAILURE() << where << ", which no test here shows";
    }
  }
}

/// The words a Time row starts with, for each growth.
const char * growth_words(Growth growth)
{
  switch (growth) {
    case Growth::constant:
      return "Constant";
    case Growth::linear_in_records_in_use:
      return "Linear in the records in use";
  }
  return "?";
}

TEST_F(Promises, TimeRowsSayTheGrowthAndWhetherTheAllocatorAddsToIt)
{
  // A Time row is its growth, and then the allocator's time where the call takes or gives
  // back a block: always, or only on growth.
  for (const Promise & promise : kPromises) {
    bool always = false;
    bool on_growth = false;
    for (const Block & block : promise.blocks) {
      always = always || block.when == When::always;
      on_growth = on_growth || block.when == When::on_growth;
    }
    std::string words = growth_words(promise.growth);
    if (always) {
      words += ", plus the allocator's";
    } else if (on_growth) {
      words += "; on growth, plus the allocator's";
    }
    EXPECT_EQ(promise.time, words) << promise.function;
  }
}

/// The library's own work in one call, counted without a clock: the records it writes,
/// and the records whose values its result depends on. The blocks it takes and gives
/// back are the allocator's work, which a row adds with "plus the allocator's" (and the
/// Allocates Memory rows count, byte for byte).
struct Work
{
  size_t records_written = 0;
  size_t records_read = 0;

  bool operator==(const Work & other) const
  {
    return records_written == other.records_written && records_read == other.records_read;
  }
};

std::ostream & operator<<(std::ostream & out, const Work & work)
{
  return out << "{" << work.records_written << " records written, " << work.records_read
             << " read}";
}

/// The records of a block whose bytes are no longer those of `before`.
size_t records_changed(const Pose * block, const std::vector<Pose> & before)
{
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    changed += same_bytes(block[i], before[i]) ? 0 : 1;
  }
  return changed;
}

std::vector<Pose> records_of(const PoseSequence & sequence)
{
  return std::vector<Pose>(sequence.data, sequence.data + sequence.capacity);
}

/// The records of `block` (its whole capacity) whose values decide `equal`: each is made
/// unequal to everything in turn (a NaN), and counts if `equal` then says false.
size_t records_deciding(PoseSequence & block, const std::function<bool()> & equal)
{
  EXPECT_TRUE(equal()) << "the records compared are not equal to begin with";
  size_t deciding = 0;
  for (size_t i = 0; i < block.capacity; ++i) {
    const Pose kept = block.data[i];
    set_value(block.data[i], 0, std::numeric_limits<double>::quiet_NaN());
    deciding += equal() ? 0 : 1;
    block.data[i] = kept;
  }
  return deciding;
}

/// Whether the works at three evenly spaced sizes grow along a straight line: every
/// count by the same step each time, none shrinking, and one at least growing.
bool grows_linearly(const std::vector<Work> & works)
{
  const auto step = [](size_t from, size_t to) {
    return static_cast<int64_t>(to) - static_cast<int64_t>(from);
  };
  bool grows = false;
  for (size_t Work::*count : {&Work::records_written, &Work::records_read}) {
    const int64_t first = step(works[0].*count, works[1].*count);
    if (first < 0 || first != step(works[1].*count, works[2].*count)) {
      return false;
    }
    grows = grows || first > 0;
  }
  return grows;
}

bool stays_the_same(const std::vector<Work> & works)
{
  return works[0] == works[1] && works[1] == works[2];
}

std::string shown(const std::vector<Work> & works)
{
  std::ostringstream out;
  for (const Work & work : works) {
    out << " " << work;
  }
  return out.str();
}

TEST_F(Promises, TimeRowsAreHowTheCountedWorkGrows)
{
  // One call of each function over a sequence of `size` records in use out of
  // `capacity`, set up beforehand; a record function works on the first record of such
  // a sequence, so that its work is seen not to depend on the records around it. `grow`
  // makes the copy grow its output, which then holds one record.
  using Run = std::function<Work(size_t, size_t, bool)>;
  const auto sequence = [this](size_t size, size_t capacity, double seed) -> PoseSequence & {
    PoseSequence & made = make(capacity, seed);
    made.size = size;
    return made;
  };
  const std::map<std::string, Run> runs = {
    {"korvane__msg__Pose6D__init",
     [&](size_t size, size_t capacity, bool) {
       PoseSequence & around = sequence(size, capacity, 1.0);
       const std::vector<Pose> before = records_of(around);
       EXPECT_TRUE(korvane__msg__Pose6D__init(around.data));
       Work work;
       work.records_written = records_changed(around.data, before);
       return work;
     }},
    {"korvane__msg__Pose6D__fini",
     [&](size_t size, size_t capacity, bool) {
       PoseSequence & around = sequence(size, capacity, 1.0);
       const std::vector<Pose> before = records_of(around);
       korvane__msg__Pose6D__fini(around.data);
       Work work;
       work.records_written = records_changed(around.data, before);
       return work;
     }},
    {"korvane__msg__Pose6D__create",
     [](size_t, size_t, bool) {
       Pose * made = korvane__msg__Pose6D__create();
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__destroy(made);
       return Work{};
     }},
    {"korvane__msg__Pose6D__destroy",
     [](size_t, size_t, bool) {
       Pose * made = korvane__msg__Pose6D__create();
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__destroy(made);
       return Work{};
     }},
    {"korvane__msg__Pose6D__are_equal",
     [&](size_t size, size_t capacity, bool) {
       PoseSequence & left = sequence(size, capacity, 1.0);
       const PoseSequence & right = sequence(size, capacity, 1.0);
       const auto equal = [&] { return korvane__msg__Pose6D__are_equal(left.data, right.data); };
       Work work;
       work.records_read = records_deciding(left, equal);
       return work;
     }},
    {"korvane__msg__Pose6D__copy",
     [&](size_t size, size_t capacity, bool) {
       const PoseSequence & input = sequence(size, capacity, 1.0);
       PoseSequence & output = sequence(size, capacity, 50.0);
       const std::vector<Pose> before = records_of(output);
       EXPECT_TRUE(korvane__msg__Pose6D__copy(input.data, output.data));
       Work work;
       work.records_written = records_changed(output.data, before);
       return work;
     }},
    {"korvane__msg__Pose6D__Sequence__init",
     [](size_t size, size_t, bool) {
       PoseSequence made{};
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__init(&made, size));
       korvane__msg__Pose6D__Sequence__fini(&made);
       return Work{};
     }},
    {"korvane__msg__Pose6D__Sequence__fini",
     [&](size_t size, size_t capacity, bool) {
       PoseSequence & made = sequence(size, capacity, 1.0);
       korvane__msg__Pose6D__Sequence__fini(&made);
       return Work{};
     }},
    {"korvane__msg__Pose6D__Sequence__create",
     [](size_t size, size_t, bool) {
       PoseSequence * made = korvane__msg__Pose6D__Sequence__create(size);
       EXPECT_NE(made, nullptr);
       korvane__msg__Pose6D__Sequence__destroy(made);
       return Work{};
     }},
    {"korvane__msg__Pose6D__Sequence__destroy",
     [](size_t size, size_t capacity, bool) {
       PoseSequence * made = korvane__msg__Pose6D__Sequence__create(capacity);
       EXPECT_NE(made, nullptr);
       made->size = size;
       korvane__msg__Pose6D__Sequence__destroy(made);
       return Work{};
     }},
    {"korvane__msg__Pose6D__Sequence__are_equal",
     [&](size_t size, size_t capacity, bool) {
       PoseSequence & left = sequence(size, capacity, 1.0);
       const PoseSequence & right = sequence(size, capacity, 1.0);
       const auto equal = [&] { return korvane__msg__Pose6D__Sequence__are_equal(&left, &right); };
       Work work;
       work.records_read = records_deciding(left, equal);
       return work;
     }},
    {"korvane__msg__Pose6D__Sequence__copy",
     [&](size_t size, size_t capacity, bool grow) {
       const PoseSequence & input = sequence(size, capacity, 1.0);
       PoseSequence & output = sequence(grow ? 1 : 0, grow ? 1 : capacity, 50.0);
       EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input, &output));
       Work work;
       // Every record of the output held other values than the input's before.
       for (size_t i = 0; i < output.capacity && i < input.capacity; ++i) {
         work.records_written += same_bytes(output.data[i], input.data[i]) ? 1 : 0;
       }
       return work;
     }},
  };
  // Three evenly spaced sizes, past the few records a copy moves one by one; where the
  // capacity stays, it is the largest, and where the size stays, the smallest.
  const size_t steps[] = {5, 10, 15};
  const size_t fewest = steps[0];
  const size_t most = steps[2];
  const auto over = [&](const Run & run, bool vary_size, bool vary_capacity, bool grow) {
    std::vector<Work> works;
    for (size_t step : steps) {
      works.push_back(run(vary_size ? step : fewest, vary_capacity ? step : most, grow));
    }
    return works;
  };
  EXPECT_EQ(runs.size(), std::size(kPromises)) << "a run of a function not in kPromises";
  for (const Promise & promise : kPromises) {
    const auto found = runs.find(promise.function);
    ASSERT_NE(found, runs.end()) << "no run of " << promise.function;
    const Run & run = found->second;
    const std::string where =
      std::string(promise.function) + ": Time says \"" + promise.time + "\", yet the work";
    std::vector<Work> works;
    switch (promise.growth) {
      case Growth::constant:
        works = over(run, true, true, false);
        EXPECT_TRUE(stays_the_same(works)) << where << " changes with the size:" << shown(works);
        break;
      case Growth::linear_in_records_in_use:
        works = over(run, true, false, false);
        EXPECT_TRUE(grows_linearly(works))
          << where << " does not grow linearly with the records in use:" << shown(works);
        works = over(run, false, true, false);
        EXPECT_TRUE(stays_the_same(works))
          << where << " changes with the capacity:" << shown(works);
        break;
    }
    // A call that takes a block only on growth grows along the same line when it grows.
    if (grows(promise)) {
      works = over(run, true, false, true);
      EXPECT_TRUE(grows_linearly(works)) << where << " on growth does not grow linearly with "
                                         << growth_words(promise.growth) << ":" << shown(works);
    }
  }
}

}  // namespace
}  // namespace korvane_test
