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

// A stand-in for the rcutils default allocator, for the tests: the test executable
// defines rcutils_get_default_allocator itself, which the loader prefers over the
// one in librcutils. Every call the library makes is recorded with its arguments and
// forwarded to the real default allocator; any chosen call can be made to fail; every
// block is tracked, so a test can tell whether all memory came back exactly once; and
// the bytes allocate and reallocate hand out uninitialised are filled with a non-zero
// pattern, so that a block the library should clear or fill and does not shows.

#ifndef PROGRAMS__RECORDING_ALLOCATOR_HPP_
#define PROGRAMS__RECORDING_ALLOCATOR_HPP_

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace korvane_test
{

enum class Op { allocate, zero_allocate, reallocate, deallocate };

/// One call into the allocator. Fields that an operation does not take stay zero:
/// `pointer` is the block handed in (reallocate, deallocate), `size` the byte count
/// (allocate, reallocate) or the element size (zero_allocate), `count` the element
/// count (zero_allocate), `result` the block handed out (null when it failed).
struct Call
{
  Op op;
  void * pointer = nullptr;
  size_t size = 0;
  size_t count = 0;
  void * state = nullptr;
  void * result = nullptr;

  bool operator==(const Call & other) const;
};

std::ostream & operator<<(std::ostream & out, const Call & call);

// Shorthands for expected calls; `state` is the recorder's unless said otherwise.
Call allocate_call(size_t size, void * result);
Call zero_allocate_call(size_t count, size_t size, void * result);
Call reallocate_call(void * pointer, size_t size, void * result);
Call deallocate_call(void * pointer);

class RecordingAllocator
{
public:
  static RecordingAllocator & instance();

  /// Forget all calls, blocks and faults; the state goes back to the default one.
  void reset();
  /// Forget the calls and fetches recorded so far, keeping the blocks still live and
  /// any armed fault.
  void forget_calls();

  /// Make the k-th allocator call from now on fail (0 is the next one). Only calls
  /// that can fail count: allocate, zero_allocate and reallocate.
  void fail_call(size_t k);
  /// Whether a fault is armed and its call has not happened yet.
  bool fault_pending() const { return fault_armed_; }

  /// The `state` the next fetched allocator carries; a test may change it to see that
  /// each operation uses the allocator it fetched, not one it kept.
  void set_state(void * state) { state_ = state; }
  void * state() const { return state_; }

  /// How often rcutils_get_default_allocator was called.
  size_t fetches() const { return fetches_; }
  const std::vector<Call> & calls() const { return calls_; }

  /// Blocks handed out and not yet given back, and everything that went wrong with the
  /// traffic (a block freed twice or never handed out, a foreign state).
  size_t live_blocks() const { return live_.size(); }
  const std::vector<std::string> & misuse() const { return misuse_; }

  // The allocator record's functions.
  static void * allocate(size_t size, void * state);
  static void * zero_allocate(size_t count, size_t size, void * state);
  static void * reallocate(void * pointer, size_t size, void * state);
  static void deallocate(void * pointer, void * state);

  void note_fetch() { ++fetches_; }

private:
  RecordingAllocator();
  bool next_call_fails();
  /// Records a call that hands out a block of `bytes`, failing it if it is the one
  /// chosen, and otherwise obtaining the block from the real allocator.
  template <typename Obtain>
  void * hand_out(Call call, size_t bytes, Obtain obtain);
  void check_state(void * state, const char * op);

  void * default_state_;
  void * state_;
  size_t fetches_ = 0;
  size_t failable_calls_ = 0;
  size_t fail_at_ = 0;
  bool fault_armed_ = false;
  std::vector<Call> calls_;
  std::map<void *, size_t> live_;  // block -> bytes
  std::vector<std::string> misuse_;
};

}  // namespace korvane_test

#endif  // PROGRAMS__RECORDING_ALLOCATOR_HPP_
