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

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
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

}  // namespace
}  // namespace korvane_test
