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

// Copies into room of blocks around the size from which the library moves them with
// rep movsb (where the processor has ERMS; the suite's second run hides it, so that
// memcpy moves them). Whatever moves the bytes, every record arrives bit for bit,
// nothing past the input's size is touched, and the allocator is not used.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "korvane/cpu_features.h"
#include "korvane/msg/pose6_d.h"
#include "test_support.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvane_test
{
namespace
{

constexpr size_t kThreshold = KORVANE_REP_MOVSB_MIN_BYTES;
constexpr size_t kJustBelow = (kThreshold - 1) / sizeof(Pose);  // last size for memcpy
constexpr size_t kJustAbove = kJustBelow + 1;                   // first for rep movsb
static_assert(kJustBelow * sizeof(Pose) < kThreshold, "below the threshold");
static_assert(kJustAbove * sizeof(Pose) >= kThreshold, "at or above the threshold");

// A block of the test's own, its first record `offset` bytes past a 64-byte boundary,
// every byte set from a seed so that any byte moved wrongly or not at all shows.
class Block
{
public:
  Block(size_t records, size_t offset, uint64_t seed)
  : storage_(static_cast<unsigned char *>(
      ::operator new (rounded(records * sizeof(Pose)), std::align_val_t{64}, std::nothrow))),
    records_(records)
  {
    if (storage_ == nullptr) {
      throw std::bad_alloc();
    }
    data_ = reinterpret_cast<Pose *>(storage_.get() + offset);
    uint64_t state = seed;
    auto * words = reinterpret_cast<uint64_t *>(data_);
    for (size_t i = 0; i < records * sizeof(Pose) / sizeof(uint64_t); ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      words[i] = state;
    }
  }

  Pose * data() const { return data_; }
  // Whole multiples of the alignment, with room for the offset.
  static size_t rounded(size_t bytes) { return (bytes + 64 + 63) / 64 * 64; }
  size_t bytes() const { return records_ * sizeof(Pose); }

private:
  struct Free
  {
    void operator()(unsigned char * p) const { ::operator delete (p, std::align_val_t{64}); }
  };
  std::unique_ptr<unsigned char, Free> storage_;
  Pose * data_;
  size_t records_;
};

using LargeCopy = AllocatorTest;

TEST_F(LargeCopy, MovesEveryByteAroundTheThresholdAtAnyAlignment)
{
  struct Case
  {
    size_t records;
    size_t offset;  // of both blocks from a 64-byte boundary
  };
  const Case cases[] = {
    {kJustBelow, 0}, {kJustAbove, 0}, {kJustAbove, 16}, {kJustBelow, 16}, {kJustAbove + 1, 48}};
  for (const Case & c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records at offset " << c.offset);
    // Room for two records more than the input has; they must keep their bytes.
    const Block input(c.records, c.offset, 1);
    const Block output(c.records + 2, c.offset, 2);
    const std::vector<unsigned char> beyond(
      reinterpret_cast<unsigned char *>(output.data() + c.records),
      reinterpret_cast<unsigned char *>(output.data() + c.records + 2));
    PoseSequence in{input.data(), c.records, c.records};
    PoseSequence out{output.data(), 0, c.records + 2};
    recorder().forget_calls();

    ASSERT_TRUE(korvane__msg__Pose6D__Sequence__copy(&in, &out));
    EXPECT_TRUE(recorder().calls().empty());
    EXPECT_EQ(out.data, output.data());
    EXPECT_EQ(out.size, c.records);
    EXPECT_EQ(out.capacity, c.records + 2);
    EXPECT_EQ(std::memcmp(out.data, in.data, input.bytes()), 0);
    EXPECT_EQ(std::memcmp(out.data + c.records, beyond.data(), beyond.size()), 0)
      << "records past the new size were written";
  }
}

#if defined(__linux__)
// The whole pages inside a block, read-only while this lives: a write to them ends the
// test program. rep movsb writes every byte it moves, even onto the bytes themselves.
class ReadOnlyPages
{
public:
  ReadOnlyPages(const void * data, size_t bytes)
  {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data);
    begin_ = (start + page - 1) / page * page;
    const uintptr_t end = (start + bytes) / page * page;
    bytes_ = end > begin_ ? end - begin_ : 0;
    protected_ = bytes_ > 0 && mprotect(pages(), bytes_, PROT_READ) == 0;
  }

  ~ReadOnlyPages()
  {
    if (protected_) {
      mprotect(pages(), bytes_, PROT_READ | PROT_WRITE);
    }
  }

  ReadOnlyPages(const ReadOnlyPages &) = delete;
  ReadOnlyPages & operator=(const ReadOnlyPages &) = delete;

  bool made() const { return protected_; }

private:
  void * pages() const { return reinterpret_cast<void *>(begin_); }

  uintptr_t begin_ = 0;
  size_t bytes_ = 0;
  bool protected_ = false;
};
#endif

TEST_F(LargeCopy, OntoTheSameBlockChangesNothing)
{
  const Block block(kJustAbove, 16, 3);
  const std::vector<unsigned char> before(
    reinterpret_cast<unsigned char *>(block.data()),
    reinterpret_cast<unsigned char *>(block.data()) + block.bytes());
  PoseSequence sequence{block.data(), kJustAbove, kJustAbove};
  // A second sequence record over the same block: only its size changes.
  PoseSequence alias{block.data(), 0, kJustAbove};
#if defined(__linux__)
  const ReadOnlyPages read_only(block.data(), block.bytes());
  ASSERT_TRUE(read_only.made()) << "the block's pages could not be made read-only";
#endif

  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&sequence, &sequence));
  EXPECT_TRUE(korvane__msg__Pose6D__Sequence__copy(&sequence, &alias));
  EXPECT_EQ(alias.size, kJustAbove);
  EXPECT_EQ(alias.data, block.data());
  EXPECT_EQ(std::memcmp(block.data(), before.data(), before.size()), 0);
  EXPECT_TRUE(recorder().calls().empty());
}

TEST_F(LargeCopy, GrowthIntoANewBlockCopiesEveryByte)
{
  const Block input(kJustAbove, 16, 4);
  PoseSequence in{input.data(), kJustAbove, kJustAbove};
  PoseSequence out;
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&out, 0));
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__copy(&in, &out));
  EXPECT_EQ(out.capacity, kJustAbove);
  EXPECT_EQ(std::memcmp(out.data, in.data, input.bytes()), 0);
  korvane__msg__Pose6D__Sequence__fini(&out);
}

}  // namespace
}  // namespace korvane_test
