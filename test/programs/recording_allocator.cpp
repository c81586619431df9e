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

#include "recording_allocator.hpp"

#include <rcutils/allocator.h>
#if defined(_WIN32)
// The test rcutils.dll beside the program (rcutils_for_tests.c).
extern "C" {
__declspec(dllimport) rcutils_allocator_t korvane_test_heap_allocator(void);
__declspec(dllimport) void korvane_test_set_allocator_source(rcutils_allocator_t (*source)(void));
}
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane_test
{
namespace
{

// The allocator rcutils itself hands out: on Windows the test DLL's C heap; elsewhere
// librcutils' own, found past this executable's definition of the same function.
const rcutils_allocator_t & real_allocator()
{
#if defined(_WIN32)
  static const rcutils_allocator_t real = korvane_test_heap_allocator();
#else
  static const rcutils_allocator_t real = [] {
    using Getter = rcutils_allocator_t (*)();
    auto getter = reinterpret_cast<Getter>(dlsym(RTLD_NEXT, "rcutils_get_default_allocator"));
    if (getter == nullptr) {
      std::fprintf(stderr, "recording allocator: librcutils is not loaded\n");
      std::abort();
    }
    return getter();
  }();
#endif
  return real;
}

const char * name(Op op)
{
  switch (op) {
    case Op::allocate:
      return "allocate";
    case Op::zero_allocate:
      return "zero_allocate";
    case Op::reallocate:
      return "reallocate";
    case Op::deallocate:
      return "deallocate";
  }
  return "?";
}

}  // namespace

bool Call::operator==(const Call & other) const
{
  return op == other.op && pointer == other.pointer && size == other.size && count == other.count &&
         state == other.state && result == other.result;
}

std::ostream & operator<<(std::ostream & out, const Call & call)
{
  out << name(call.op) << "(";
  switch (call.op) {
    case Op::allocate:
      out << call.size;
      break;
    case Op::zero_allocate:
      out << call.count << ", " << call.size;
      break;
    case Op::reallocate:
      out << call.pointer << ", " << call.size;
      break;
    case Op::deallocate:
      out << call.pointer;
      break;
  }
  return out << ", state " << call.state << ") -> " << call.result;
}

// Fields in declaration order: op, pointer, size, count, state, result.
Call allocate_call(size_t size, void * result)
{
  return {Op::allocate, nullptr, size, 0, RecordingAllocator::instance().state(), result};
}

Call zero_allocate_call(size_t count, size_t size, void * result)
{
  return {Op::zero_allocate, nullptr, size, count, RecordingAllocator::instance().state(), result};
}

Call reallocate_call(void * pointer, size_t size, void * result)
{
  return {Op::reallocate, pointer, size, 0, RecordingAllocator::instance().state(), result};
}

Call deallocate_call(void * pointer)
{
  return {Op::deallocate, pointer, 0, 0, RecordingAllocator::instance().state(), nullptr};
}

RecordingAllocator & RecordingAllocator::instance()
{
  static RecordingAllocator recorder;
  return recorder;
}

RecordingAllocator::RecordingAllocator() : default_state_(this), state_(this) {}

void RecordingAllocator::reset()
{
  state_ = default_state_;
  fetches_ = 0;
  failable_calls_ = 0;
  fault_armed_ = false;
  calls_.clear();
  live_.clear();
  misuse_.clear();
}

void RecordingAllocator::forget_calls()
{
  fetches_ = 0;
  calls_.clear();
}

void RecordingAllocator::fail_call(size_t k)
{
  fault_armed_ = true;
  fail_at_ = failable_calls_ + k;
}

bool RecordingAllocator::next_call_fails()
{
  const bool fails = fault_armed_ && failable_calls_ == fail_at_;
  ++failable_calls_;
  if (fails) {
    fault_armed_ = false;
  }
  return fails;
}

void RecordingAllocator::check_state(void * state, const char * op)
{
  if (state != state_) {
    misuse_.push_back(std::string(op) + " was passed a state other than the allocator's");
  }
}

template <typename Obtain>
void * RecordingAllocator::hand_out(Call call, size_t bytes, Obtain obtain)
{
  check_state(call.state, name(call.op));
  if (!next_call_fails()) {
    call.result = obtain();
  }
  if (call.result != nullptr) {
    live_.erase(call.pointer);
    live_[call.result] = bytes;
  }
  calls_.push_back(call);
  return call.result;
}

// What malloc hands out is often zero already (fresh pages), which would hide a block
// the library failed to clear or fill; every byte that allocate and reallocate hand
// out uninitialised is set to this instead, the bits of no double that a test writes.
constexpr unsigned char kGarbage = 0xA5;

void * RecordingAllocator::allocate(size_t size, void * state)
{
  Call call = allocate_call(size, nullptr);
  call.state = state;
  return instance().hand_out(call, size, [&] {
    void * block = real_allocator().allocate(size, real_allocator().state);
    if (block != nullptr) {
      std::memset(block, kGarbage, size);
    }
    return block;
  });
}

void * RecordingAllocator::zero_allocate(size_t count, size_t size, void * state)
{
  Call call = zero_allocate_call(count, size, nullptr);
  call.state = state;
  return instance().hand_out(call, count * size, [&] {
    return real_allocator().zero_allocate(count, size, real_allocator().state);
  });
}

void * RecordingAllocator::reallocate(void * pointer, size_t size, void * state)
{
  RecordingAllocator & self = instance();
  if (pointer != nullptr && self.live_.count(pointer) == 0) {
    self.misuse_.push_back("reallocate of a block that is not live");
  }
  const auto live = self.live_.find(pointer);
  const size_t old_size = live == self.live_.end() ? 0 : live->second;
  Call call = reallocate_call(pointer, size, nullptr);
  call.state = state;
  return self.hand_out(call, size, [&] {
    void * block = real_allocator().reallocate(pointer, size, real_allocator().state);
    if (block != nullptr && size > old_size) {
      std::memset(static_cast<unsigned char *>(block) + old_size, kGarbage, size - old_size);
    }
    return block;
  });
}

void RecordingAllocator::deallocate(void * pointer, void * state)
{
  RecordingAllocator & self = instance();
  Call call = deallocate_call(pointer);
  call.state = state;
  self.check_state(state, name(call.op));
  if (pointer != nullptr && self.live_.erase(pointer) == 0) {
    self.misuse_.push_back("deallocate of a block that is not live");
  }
  self.calls_.push_back(call);
  real_allocator().deallocate(pointer, real_allocator().state);
}

}  // namespace korvane_test

namespace korvane_test
{
namespace
{

rcutils_allocator_t recording_default_allocator()
{
  RecordingAllocator & recorder = RecordingAllocator::instance();
  recorder.note_fetch();
  rcutils_allocator_t allocator;
  allocator.allocate = &RecordingAllocator::allocate;
  allocator.deallocate = &RecordingAllocator::deallocate;
  allocator.reallocate = &RecordingAllocator::reallocate;
  allocator.zero_allocate = &RecordingAllocator::zero_allocate;
  allocator.state = recorder.state();
  return allocator;
}

#if defined(_WIN32)
// Registered before main runs, so that every call the tests make is recorded.
const bool registered = (korvane_test_set_allocator_source(&recording_default_allocator), true);
#endif

}  // namespace
}  // namespace korvane_test

#if !defined(_WIN32)
// Takes precedence over librcutils' definition for the library under test.
extern "C" rcutils_allocator_t rcutils_get_default_allocator(void)
{
  return korvane_test::recording_default_allocator();
}
#endif
