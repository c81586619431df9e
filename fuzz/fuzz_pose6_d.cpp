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

// Reads its input as a small program of operations on a few heap records and a few
// sequences (in caller storage or on the heap), runs each against the library and
// against a plain model, and stops the process at the first difference: sizes,
// capacities, bit-exact contents, equality results, a state changed by a failed
// operation, or memory not given back at the end. The test allocator can be told to
// fail its next call, so failure paths are explored as well. A sequence without a block
// can be made to count records ({NULL, n, 0}) or room ({NULL, 0, n}) in it, as a
// caller's mistake would: equality must find it unequal and copy refuse it, on every
// path, without reading through the NULL block. Two sequences can be laid over one
// block, as a caller may: copy moves nothing where the output has room, and refuses,
// changing neither, where the output would have to grow.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "korvane/msg/pose6_d.h"
#include "recording_allocator.hpp"

// Huge counts must come back as failure, not abort the run.
extern "C" const char * __asan_default_options() { return "allocator_may_return_null=1"; }

namespace
{

using korvane_test::RecordingAllocator;
using Pose = korvane__msg__Pose6D;
using PoseSequence = korvane__msg__Pose6D__Sequence;
using Values = std::array<uint64_t, 22>;  // a record's values as bit patterns

constexpr size_t kSlots = 3;
constexpr size_t kMaxCount = 40;

#define VERIFY(condition)                                                                \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

Values values_of(const Pose & pose)
{
  Values values;
  std::memcpy(values.data(), &pose, sizeof pose);
  return values;
}

bool ieee_equal(const Values & left, const Values & right)
{
  for (size_t i = 0; i < left.size(); ++i) {
    double l;
    double r;
    std::memcpy(&l, &left[i], sizeof l);
    std::memcpy(&r, &right[i], sizeof r);
    if (!(l == r)) {
      return false;
    }
  }
  return true;
}

struct RecordSlot
{
  Pose * record = nullptr;
  Values model{};
};

struct SequenceSlot
{
  enum class Kind { none, storage, heap };
  Kind kind = Kind::none;
  PoseSequence storage{};
  PoseSequence * heap = nullptr;
  size_t size = 0;
  std::vector<Values> model;          // one entry per record of the block: the capacity
  size_t capacity_without_block = 0;  // the room counted while there is no block

  /// The model of a sequence just set up with `count` zeroed records.
  void set_up(Kind how, size_t count)
  {
    kind = how;
    size = count;
    model.assign(count, Values{});
    capacity_without_block = 0;
  }

  size_t capacity() const { return model.empty() ? capacity_without_block : model.size(); }
  /// Records counted in a block that is not there: equality and copy's input refuse it.
  bool lacks_records() const { return model.empty() && size > 0; }
  /// Room counted in a block that is not there: copy's output refuses it.
  bool lacks_room() const { return model.empty() && capacity_without_block > 0; }

  PoseSequence * get()
  {
    return kind == Kind::storage ? &storage : kind == Kind::heap ? heap : nullptr;
  }
};

class Program
{
public:
  Program(const uint8_t * data, size_t size) : input_(data, size) {}

  void run()
  {
    while (input_.remaining_bytes() > 0) {
      step();
      check_all();
    }
    release_all();
    VERIFY(recorder().live_blocks() == 0);
    VERIFY(recorder().misuse().empty());
  }

private:
  enum Op : uint8_t {
    kCreateRecord,
    kDestroyRecord,
    kSetRecordValue,
    kCompareRecords,
    kCopyRecord,
    kInitSequence,
    kCreateSequence,
    kFiniSequence,
    kReleaseSequence,
    kSetSequenceValue,
    kSetSequenceSize,
    kCompareSequences,
    kCopySequence,
    kFailNextCall,
    kCopyWithinOneBlock,
    kOpCount
  };

  static RecordingAllocator & recorder() { return RecordingAllocator::instance(); }

  size_t slot() { return input_.ConsumeIntegralInRange<size_t>(0, kSlots - 1); }
  /// A slot's object, or null when the input picks "none".
  size_t slot_or_null() { return input_.ConsumeIntegralInRange<size_t>(0, kSlots); }
  Pose * record_at(size_t i) { return i < kSlots ? records_[i].record : nullptr; }
  PoseSequence * sequence_at(size_t i) { return i < kSlots ? sequences_[i].get() : nullptr; }

  uint64_t value_bits()
  {
    static const uint64_t special[] = {
      0x0000000000000000u,  // +0.0
      0x8000000000000000u,  // -0.0
      0x7ff8000000000000u,  // quiet NaN
      0xfff8000000000001u,  // quiet NaN, sign and payload
      0x7ff0000000000001u,  // signalling NaN
      0x7ff0000000000000u,  // +infinity
      0x0000000000000001u,  // smallest subnormal
      0x3ff0000000000000u,  // 1.0
    };
    if (input_.ConsumeBool()) {
      return special[input_.ConsumeIntegralInRange<size_t>(0, 7)];
    }
    return input_.ConsumeIntegral<uint64_t>();
  }

  size_t count()
  {
    static const size_t huge[] = {
      size_t{1} << 60, SIZE_MAX / sizeof(Pose) + 1, SIZE_MAX / sizeof(Pose), SIZE_MAX};
    if (input_.ConsumeIntegralInRange<int>(0, 15) == 0) {
      return huge[input_.ConsumeIntegralInRange<size_t>(0, 3)];
    }
    return input_.ConsumeIntegralInRange<size_t>(0, kMaxCount);
  }

  /// Whether the call made by `operation` hits the armed fault. Calls a real allocator
  /// can refuse (huge counts) fail without it too.
  template <typename Operation>
  bool fault_hit(Operation operation)
  {
    const bool pending = recorder().fault_pending();
    operation();
    return pending && !recorder().fault_pending();
  }

  void step()
  {
    switch (input_.ConsumeIntegralInRange<uint8_t>(0, kOpCount - 1)) {
      case kCreateRecord: {
        RecordSlot & target = records_[slot()];
        if (target.record != nullptr) {
          break;
        }
        const bool hit = fault_hit([&] { target.record = korvane__msg__Pose6D__create(); });
        VERIFY((target.record == nullptr) == hit);
        VERIFY(!recorder().fault_pending());  // create always asks the allocator
        target.model = Values{};
        break;
      }
      case kDestroyRecord: {
        RecordSlot & target = records_[slot()];
        korvane__msg__Pose6D__destroy(target.record);
        target.record = nullptr;
        break;
      }
      case kSetRecordValue: {
        RecordSlot & target = records_[slot()];
        const size_t index = input_.ConsumeIntegralInRange<size_t>(0, 21);
        const uint64_t bits = value_bits();
        if (target.record != nullptr) {
          std::memcpy(reinterpret_cast<unsigned char *>(target.record) + index * 8, &bits, 8);
          target.model[index] = bits;
        }
        break;
      }
      case kCompareRecords: {
        const size_t left = slot_or_null();
        const size_t right = slot_or_null();
        const bool expected = record_at(left) != nullptr && record_at(right) != nullptr &&
                              ieee_equal(records_[left].model, records_[right].model);
        VERIFY(korvane__msg__Pose6D__are_equal(record_at(left), record_at(right)) == expected);
        break;
      }
      case kCopyRecord: {
        const size_t from = slot_or_null();
        const size_t to = slot_or_null();
        const bool expected = record_at(from) != nullptr && record_at(to) != nullptr;
        VERIFY(korvane__msg__Pose6D__copy(record_at(from), record_at(to)) == expected);
        if (expected) {
          records_[to].model = records_[from].model;
        }
        break;
      }
      case kInitSequence: {
        SequenceSlot & target = sequences_[slot()];
        const size_t n = count();
        if (target.kind != SequenceSlot::Kind::none) {
          break;
        }
        std::memset(&target.storage, 0xab, sizeof target.storage);
        const PoseSequence before = target.storage;
        bool ok = false;
        const bool hit =
          fault_hit([&] { ok = korvane__msg__Pose6D__Sequence__init(&target.storage, n); });
        VERIFY(ok == (n <= kMaxCount && !hit));
        if (!ok) {
          VERIFY(std::memcmp(&target.storage, &before, sizeof before) == 0);
          break;
        }
        target.set_up(SequenceSlot::Kind::storage, n);
        break;
      }
      case kCreateSequence: {
        SequenceSlot & target = sequences_[slot()];
        const size_t n = count();
        if (target.kind != SequenceSlot::Kind::none) {
          break;
        }
        const bool hit =
          fault_hit([&] { target.heap = korvane__msg__Pose6D__Sequence__create(n); });
        VERIFY((target.heap != nullptr) == (n <= kMaxCount && !hit));
        if (target.heap != nullptr) {
          target.set_up(SequenceSlot::Kind::heap, n);
        }
        break;
      }
      case kFiniSequence: {
        // Without a block, fini changes nothing, whatever the sequence counts.
        SequenceSlot & target = sequences_[slot()];
        korvane__msg__Pose6D__Sequence__fini(target.get());
        if (!target.model.empty()) {
          target.size = 0;
          target.model.clear();
        }
        break;
      }
      case kReleaseSequence:
        release(sequences_[slot()]);
        break;
      case kSetSequenceValue: {
        SequenceSlot & target = sequences_[slot()];
        const size_t record = input_.ConsumeIntegral<size_t>();
        const size_t index = input_.ConsumeIntegralInRange<size_t>(0, 21);
        const uint64_t bits = value_bits();
        if (!target.model.empty()) {
          const size_t at = record % target.model.size();
          std::memcpy(
            reinterpret_cast<unsigned char *>(&target.get()->data[at]) + index * 8, &bits, 8);
          target.model[at][index] = bits;
        }
        break;
      }
      case kSetSequenceSize: {
        // Callers may use fewer records than the block holds. One without a block may
        // count records or room in the block it does not have.
        SequenceSlot & target = sequences_[slot()];
        PoseSequence * sequence = target.get();
        if (sequence != nullptr && target.model.empty()) {
          const size_t n = input_.ConsumeIntegralInRange<size_t>(0, kMaxCount);
          const bool counts_records = input_.ConsumeBool();
          target.size = counts_records ? n : 0;
          target.capacity_without_block = counts_records ? 0 : n;
          sequence->size = target.size;
          sequence->capacity = target.capacity_without_block;
          break;
        }
        const size_t size = input_.ConsumeIntegralInRange<size_t>(0, target.model.size());
        if (sequence != nullptr) {
          sequence->size = size;
          target.size = size;
        }
        break;
      }
      case kCompareSequences: {
        const size_t left = slot_or_null();
        const size_t right = slot_or_null();
        bool expected = sequence_at(left) != nullptr && sequence_at(right) != nullptr &&
                        sequences_[left].size == sequences_[right].size &&
                        !sequences_[left].lacks_records() && !sequences_[right].lacks_records();
        for (size_t i = 0; expected && i < sequences_[left].size; ++i) {
          expected = ieee_equal(sequences_[left].model[i], sequences_[right].model[i]);
        }
        VERIFY(
          korvane__msg__Pose6D__Sequence__are_equal(sequence_at(left), sequence_at(right)) ==
          expected);
        break;
      }
      case kCopySequence:
        copy_sequence(slot_or_null(), slot_or_null());
        break;
      case kFailNextCall:
        recorder().fail_call(0);
        break;
      case kCopyWithinOneBlock:
        copy_within_one_block(sequences_[slot()]);
        break;
    }
  }

  // Two sequences over one slot's block, each with a size and a capacity of its own
  // within it. Into room the copy moves nothing and takes the input's size; where the
  // output would have to grow, growth would release the block the input is read from,
  // so it refuses and changes nothing. The allocator is not fetched either way, and the
  // block's records stay as the slot's model has them (check_all).
  void copy_within_one_block(SequenceSlot & slot)
  {
    PoseSequence * owner = slot.get();
    if (owner == nullptr || slot.model.empty()) {
      return;
    }
    const size_t records = slot.model.size();
    const size_t input_size = input_.ConsumeIntegralInRange<size_t>(0, records);
    const PoseSequence input{owner->data, input_size, records};
    const size_t output_capacity = input_.ConsumeIntegralInRange<size_t>(0, records);
    const size_t output_size = input_.ConsumeIntegralInRange<size_t>(0, output_capacity);
    PoseSequence output{owner->data, output_size, output_capacity};
    const size_t fetches = recorder().fetches();
    const bool room = output_capacity >= input_size;
    VERIFY(korvane__msg__Pose6D__Sequence__copy(&input, &output) == room);
    VERIFY(output.data == owner->data && output.capacity == output_capacity);
    VERIFY(output.size == (room ? input_size : output_size));
    VERIFY(recorder().fetches() == fetches);
  }

  void copy_sequence(size_t from, size_t to)
  {
    PoseSequence * input = sequence_at(from);
    PoseSequence * output = sequence_at(to);
    const size_t fetches = recorder().fetches();
    bool ok = false;
    const bool hit = fault_hit([&] { ok = korvane__msg__Pose6D__Sequence__copy(input, output); });
    if (input == nullptr || output == nullptr) {
      VERIFY(!ok && !hit);
      return;
    }
    SequenceSlot & source = sequences_[from];
    SequenceSlot & target = sequences_[to];
    // Onto itself, and from or into a sequence without the block it counts in, nothing
    // changes and the allocator is not fetched.
    const bool onto_itself = from == to;
    if (onto_itself || source.lacks_records() || target.lacks_room()) {
      VERIFY(ok == onto_itself && !hit);
      VERIFY(recorder().fetches() == fetches);
      return;
    }
    const bool grows = target.model.size() < source.size;
    VERIFY(ok == !hit);
    VERIFY(grows || recorder().fetches() == fetches);  // room: the allocator is not fetched
    if (!ok) {
      return;
    }
    if (grows) {
      target.model.resize(source.size);  // exactly the needed count
    }
    target.size = source.size;
    for (size_t i = 0; i < source.size; ++i) {
      target.model[i] = source.model[i];
    }
  }

  void check_all()
  {
    for (const RecordSlot & slot : records_) {
      if (slot.record != nullptr) {
        VERIFY(values_of(*slot.record) == slot.model);
      }
    }
    for (SequenceSlot & slot : sequences_) {
      const PoseSequence * sequence = slot.get();
      if (sequence == nullptr) {
        continue;
      }
      VERIFY(sequence->size == slot.size);
      VERIFY(sequence->capacity == slot.capacity());
      VERIFY((sequence->data == nullptr) == slot.model.empty());
      for (size_t i = 0; i < slot.model.size(); ++i) {
        VERIFY(values_of(sequence->data[i]) == slot.model[i]);
      }
    }
  }

  static void release(SequenceSlot & slot)
  {
    if (slot.kind == SequenceSlot::Kind::storage) {
      korvane__msg__Pose6D__Sequence__fini(&slot.storage);
    } else if (slot.kind == SequenceSlot::Kind::heap) {
      korvane__msg__Pose6D__Sequence__destroy(slot.heap);
    }
    slot = SequenceSlot{};
  }

  void release_all()
  {
    for (RecordSlot & slot : records_) {
      korvane__msg__Pose6D__destroy(slot.record);
      slot = RecordSlot{};
    }
    for (SequenceSlot & slot : sequences_) {
      release(slot);
    }
  }

  FuzzedDataProvider input_;
  std::array<RecordSlot, kSlots> records_;
  std::array<SequenceSlot, kSlots> sequences_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size)
{
  RecordingAllocator::instance().reset();
  Program(data, size).run();
  return 0;
}
