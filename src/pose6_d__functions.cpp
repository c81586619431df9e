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

#include <rcutils/allocator.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "korvane/msg/pose6_d.h"

// One vector path per architecture, chosen when the library is compiled: SSE2 on
// x86-64 (where the build asks glibc about the processor, also AVX2 for sequence
// equality and rep movsb for large copies: KORVANE_WITH_CPU_FEATURES), NEON
// on AArch64, plain C++ elsewhere or when the build forces it (KORVANE_VECTOR_PLAIN).
// All paths give the same results and make the same allocator calls.
#if defined(KORVANE_VECTOR_PLAIN)
#define KORVANE_PATH_PLAIN 1
#elif defined(__x86_64__) || defined(_M_X64)
#define KORVANE_PATH_SSE2 1
#include <immintrin.h>
#elif defined(__aarch64__) || defined(_M_ARM64)
#define KORVANE_PATH_NEON 1
#include <arm_neon.h>
#else
#define KORVANE_PATH_PLAIN 1
#endif

// What GCC and Clang spell as attributes and pragmas, in Visual Studio's form there
// (and in clang-cl, which takes Visual Studio's part).
#if defined(_MSC_VER)
#define KORVANE_NOINLINE __declspec(noinline)
#define KORVANE_UNROLL_11
#else
#define KORVANE_NOINLINE __attribute__((noinline))
#define KORVANE_UNROLL_11 _Pragma("GCC unroll 11")
#endif

#if defined(KORVANE_WITH_CPU_FEATURES)
#if !defined(KORVANE_PATH_SSE2)
#error "the processor report of glibc is asked on x86-64 only"
#endif
#include "korvane/cpu_features.h"
#endif

// Callers' binaries read and write these members directly, so the layouts are part
// of the interface and must never drift.
static_assert(sizeof(double) == 8, "float64 must be 8 bytes");
// Records are cleared bytewise: all-zero bytes are +0.0 only in IEEE 754's format.
static_assert(std::numeric_limits<double>::is_iec559, "float64 is IEEE 754 binary64");
// The interface counts records in size_t and promises unsigned 64-bit counts; on a
// 32-bit target the two differ, and callers' binaries would disagree with the layout.
static_assert(
  sizeof(size_t) == sizeof(uint64_t),
  "korvane needs a 64-bit target: sequence counts are unsigned 64-bit (size_t)");
static_assert(sizeof(korvane__msg__Pose6D) == 22 * sizeof(double), "record is 22 float64");
static_assert(alignof(korvane__msg__Pose6D) == 8, "record is 8-byte aligned");
static_assert(offsetof(korvane__msg__Pose6D, position_x) == 0 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, position_y) == 1 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, position_z) == 2 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_x) == 3 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_y) == 4 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_z) == 5 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, orientation_w) == 6 * sizeof(double), "value order");
static_assert(
  offsetof(korvane__msg__Pose6D, linear_velocity_x) == 7 * sizeof(double), "value order");
static_assert(
  offsetof(korvane__msg__Pose6D, linear_velocity_y) == 8 * sizeof(double), "value order");
static_assert(
  offsetof(korvane__msg__Pose6D, linear_velocity_z) == 9 * sizeof(double), "value order");
static_assert(
  offsetof(korvane__msg__Pose6D, angular_velocity_x) == 10 * sizeof(double), "value order");
static_assert(
  offsetof(korvane__msg__Pose6D, angular_velocity_y) == 11 * sizeof(double), "value order");
static_assert(
  offsetof(korvane__msg__Pose6D, angular_velocity_z) == 12 * sizeof(double), "value order");
static_assert(offsetof(korvane__msg__Pose6D, covariance) == 13 * sizeof(double), "array is last");
static_assert(sizeof(korvane__msg__Pose6D::covariance) == 9 * sizeof(double), "nine values");
static_assert(offsetof(korvane__msg__Pose6D__Sequence, data) == 0, "sequence layout");
static_assert(offsetof(korvane__msg__Pose6D__Sequence, size) == 8, "sequence layout");
static_assert(offsetof(korvane__msg__Pose6D__Sequence, capacity) == 16, "sequence layout");
static_assert(sizeof(korvane__msg__Pose6D__Sequence) == 24, "sequence layout");

namespace
{

// Equality of records is IEEE 754 equality of all twenty-two values: a NaN equals
// nothing, +0.0 equals -0.0, so bytes cannot be compared. The vector compares below
// are the quiet (ordered, non-signalling) kind, as the scalar comparison would be.
// Reading all the values before deciding gives the same answer as stopping at the
// first unequal pair.
constexpr size_t kValues = sizeof(korvane__msg__Pose6D) / sizeof(double);

// Value i of a record, reached by its byte offset (8 * i, as the static assertions
// above pin), not by indexing past the first member.
inline const double * value_at(const korvane__msg__Pose6D * msg, size_t i)
{
  // cppcheck-suppress invalidPointerCast ; a double lies at every such offset
  return reinterpret_cast<const double *>(
    reinterpret_cast<const unsigned char *>(msg) + i * sizeof(double));
}

#if defined(KORVANE_PATH_SSE2)
// SSE2 is part of every x86-64 processor.
inline bool values_equal(const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs)
{
  __m128d equal = _mm_cmpeq_pd(_mm_loadu_pd(value_at(lhs, 0)), _mm_loadu_pd(value_at(rhs, 0)));
  for (size_t i = 2; i < kValues; i += 2) {
    equal = _mm_and_pd(
      equal, _mm_cmpeq_pd(_mm_loadu_pd(value_at(lhs, i)), _mm_loadu_pd(value_at(rhs, i))));
  }
  return _mm_movemask_pd(equal) == 0x3;
}

#elif defined(KORVANE_PATH_NEON)
// Advanced SIMD is part of every AArch64 processor. FCMEQ is the quiet compare.
inline bool values_equal(const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs)
{
  uint64x2_t equal = vceqq_f64(vld1q_f64(value_at(lhs, 0)), vld1q_f64(value_at(rhs, 0)));
  for (size_t i = 2; i < kValues; i += 2) {
    equal = vandq_u64(equal, vceqq_f64(vld1q_f64(value_at(lhs, i)), vld1q_f64(value_at(rhs, i))));
  }
  // Every lane is all ones exactly when its smallest 32-bit part is.
  return vminvq_u32(vreinterpretq_u32_u64(equal)) == UINT32_MAX;
}

#else
// Plain C++: every pair is compared and the results combined without branches, which
// the compiler may turn into vector compares of its own.
inline bool values_equal(const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs)
{
  bool equal = true;
  for (size_t i = 0; i < kValues; ++i) {
    double a;
    double b;
    std::memcpy(&a, value_at(lhs, i), sizeof a);
    std::memcpy(&b, value_at(rhs, i), sizeof b);
    equal &= a == b;
  }
  return equal;
}

#endif

// A record cleared as eleven 16-byte stores of zero, one vector store each on every
// path (all-zero bytes are +0.0: is_iec559, above). A memset of the whole record would
// be rep stos with GCC on x86-64, whose start-up costs more than the stores.
inline void zero_record(korvane__msg__Pose6D * msg)
{
  auto * bytes = reinterpret_cast<unsigned char *>(msg);
  KORVANE_UNROLL_11
  for (size_t offset = 0; offset < sizeof(*msg); offset += 16) {
    std::memset(bytes + offset, 0, 16);
  }
}

// Up to this many records, copying them one by one in place beats the call to memcpy.
constexpr size_t kRecordsCopiedInPlace = 4;

#if defined(KORVANE_WITH_CPU_FEATURES)
// Twenty values in five 256-bit compares, the last two in one 128-bit compare.
__attribute__((target("avx2"))) inline bool values_equal_avx2(
  const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs)
{
  __m256d equal =
    _mm256_cmp_pd(_mm256_loadu_pd(value_at(lhs, 0)), _mm256_loadu_pd(value_at(rhs, 0)), _CMP_EQ_OQ);
  for (size_t i = 4; i < 20; i += 4) {
    equal = _mm256_and_pd(
      equal, _mm256_cmp_pd(
               _mm256_loadu_pd(value_at(lhs, i)), _mm256_loadu_pd(value_at(rhs, i)), _CMP_EQ_OQ));
  }
  const __m128d last =
    _mm_cmp_pd(_mm_loadu_pd(value_at(lhs, 20)), _mm_loadu_pd(value_at(rhs, 20)), _CMP_EQ_OQ);
  const __m128d folded =
    _mm_and_pd(_mm_and_pd(_mm256_castpd256_pd128(equal), _mm256_extractf128_pd(equal, 1)), last);
  return _mm_movemask_pd(folded) == 0x3;
}

__attribute__((target("avx2"))) bool records_equal_avx2(
  const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs, size_t size)
{
  for (size_t i = 0; i < size; ++i) {
    if (!values_equal_avx2(&lhs[i], &rhs[i])) {
      return false;
    }
  }
  return true;
}

#endif

// Where a copy writes: into a block the output already had, or into one that growth
// has just obtained.
enum class Destination { kReused, kFresh };

#if defined(KORVANE_WITH_CPU_FEATURES)
// A block larger than the last-level cache goes to memory whatever moves it; rep movsb
// on a processor with ERMS writes it in whole cache lines without first reading them,
// where memcpy's vector stores read each line they overwrite, so less crosses the
// memory bus. Below that size rep movsb is no faster, and on AMD processors often
// slower. KORVANE_REP_MOVSB_MIN_BYTES is where it starts to pay (the measurement:
// bench/results/paths.md). A block that growth has just obtained is always filled by
// memcpy: its new pages are still in the cache, which rep movsb would bypass.
// Out of line, so that the question to glibc costs small copies no stack frame.
KORVANE_NOINLINE void move_large_block(void * destination, const void * source, size_t bytes)
{
  if (korvane_erms_usable()) {
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(bytes) : : "memory");
    return;
  }
  std::memcpy(destination, source, bytes);
}

inline void move_block(void * destination, const void * source, size_t bytes, Destination where)
{
  if (where == Destination::kReused && bytes >= KORVANE_REP_MOVSB_MIN_BYTES) {
    move_large_block(destination, source, bytes);
    return;
  }
  std::memcpy(destination, source, bytes);
}
#else
inline void move_block(void * destination, const void * source, size_t bytes, Destination)
{
  std::memcpy(destination, source, bytes);
}
#endif

// The last steps of a sequence copy, once the output has room: the records in use are
// copied, then the output's size becomes the input's. Both blocks are there and are
// not one block (the copy has checked), and they do not overlap (the caller's promise).
inline bool copy_records(
  const korvane__msg__Pose6D__Sequence * input, korvane__msg__Pose6D__Sequence * output,
  Destination where)
{
  if (input->size <= kRecordsCopiedInPlace) {
    for (size_t i = 0; i < input->size; ++i) {
      // GCOVR_EXCL_START: cannot run: record copy fails only for NULL, and both blocks are there
      if (!korvane__msg__Pose6D__copy(&input->data[i], &output->data[i])) {
        return false;
      }
      // GCOVR_EXCL_STOP
    }
  } else {
    // Records are plain values, so copying each onto its counterpart is one block move.
    move_block(output->data, input->data, input->size * sizeof(korvane__msg__Pose6D), where);
  }
  output->size = input->size;
  return true;
}

// Growth of a sequence's block to exactly `size` records, for a copy that needs more
// room: one reallocate, then init on the new records. On failure the output's size and
// capacity are unchanged.
inline bool grow_block(korvane__msg__Pose6D__Sequence * output, size_t size)
{
  // A size whose byte count wraps would ask for a block too small for the records
  // written into it.
  if (size > SIZE_MAX / sizeof(korvane__msg__Pose6D)) {
    return false;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  auto * data = static_cast<korvane__msg__Pose6D *>(
    allocator.reallocate(output->data, size * sizeof(korvane__msg__Pose6D), allocator.state));
  if (data == nullptr) {
    return false;
  }
  // reallocate has released the old block, if it moved it.
  output->data = data;
  for (size_t i = output->capacity; i < size; ++i) {
    // GCOVR_EXCL_START: cannot run: record init fails only for NULL, and these lie in the block
    if (!korvane__msg__Pose6D__init(&data[i])) {
      while (i > output->capacity) {
        --i;
        korvane__msg__Pose6D__fini(&data[i]);
      }
      return false;
    }
    // GCOVR_EXCL_STOP
  }
  output->capacity = size;
  return true;
}

// Kept out of line, so that a copy into room needs no stack frame of its own.
KORVANE_NOINLINE bool grow_and_copy(
  const korvane__msg__Pose6D__Sequence * input, korvane__msg__Pose6D__Sequence * output)
{
  if (!grow_block(output, input->size)) {
    return false;
  }
  return copy_records(input, output, Destination::kFresh);
}

}  // namespace

extern "C" {

// cppcheck-suppress constParameter ; the signature is the interface's
bool korvane__msg__Pose6D__init(korvane__msg__Pose6D * msg)
{
  // The values have no defaults: whatever the storage holds is kept.
  return msg != nullptr;
}

void korvane__msg__Pose6D__fini(korvane__msg__Pose6D * msg)
{
  // The record owns nothing.
  (void)msg;
}

korvane__msg__Pose6D * korvane__msg__Pose6D__create(void)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  auto * msg = static_cast<korvane__msg__Pose6D *>(
    allocator.allocate(sizeof(korvane__msg__Pose6D), allocator.state));
  if (msg == nullptr) {
    return nullptr;
  }
  zero_record(msg);
  // GCOVR_EXCL_START: cannot run: record init fails only for NULL, and msg is not
  if (!korvane__msg__Pose6D__init(msg)) {
    allocator.deallocate(msg, allocator.state);
    return nullptr;
  }
  // GCOVR_EXCL_STOP
  return msg;
}

void korvane__msg__Pose6D__destroy(korvane__msg__Pose6D * msg)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (msg != nullptr) {
    korvane__msg__Pose6D__fini(msg);
  }
  allocator.deallocate(msg, allocator.state);
}

bool korvane__msg__Pose6D__are_equal(
  const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs)
{
  if (lhs == nullptr || rhs == nullptr) {
    return false;
  }
  return values_equal(lhs, rhs);
}

bool korvane__msg__Pose6D__copy(const korvane__msg__Pose6D * input, korvane__msg__Pose6D * output)
{
  if (input == nullptr || output == nullptr) {
    return false;
  }
  // Moving the bytes keeps NaN payloads and the sign of zero exactly.
  if (input != output) {
    std::memcpy(output, input, sizeof(*output));
  }
  return true;
}

bool korvane__msg__Pose6D__Sequence__init(korvane__msg__Pose6D__Sequence * array, size_t size)
{
  if (array == nullptr) {
    return false;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  korvane__msg__Pose6D * data = nullptr;
  if (size > 0) {
    // zero_allocate gets the count and the element size apart, so it can refuse a
    // product that does not fit.
    data = static_cast<korvane__msg__Pose6D *>(
      allocator.zero_allocate(size, sizeof(korvane__msg__Pose6D), allocator.state));
    if (data == nullptr) {
      return false;
    }
    for (size_t i = 0; i < size; ++i) {
      // GCOVR_EXCL_START: cannot run: record init fails only for NULL, and these lie in the block
      if (!korvane__msg__Pose6D__init(&data[i])) {
        while (i > 0) {
          --i;
          korvane__msg__Pose6D__fini(&data[i]);
        }
        allocator.deallocate(data, allocator.state);
        return false;
      }
      // GCOVR_EXCL_STOP
    }
  }
  array->data = data;
  array->size = size;
  array->capacity = size;
  return true;
}

void korvane__msg__Pose6D__Sequence__fini(korvane__msg__Pose6D__Sequence * array)
{
  if (array == nullptr) {
    return;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (array->data == nullptr) {
    return;
  }
  // Records past `size` are owned and initialised too.
  for (size_t i = 0; i < array->capacity; ++i) {
    korvane__msg__Pose6D__fini(&array->data[i]);
  }
  allocator.deallocate(array->data, allocator.state);
  array->data = nullptr;
  array->size = 0;
  array->capacity = 0;
}

korvane__msg__Pose6D__Sequence * korvane__msg__Pose6D__Sequence__create(size_t size)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  auto * array = static_cast<korvane__msg__Pose6D__Sequence *>(
    allocator.allocate(sizeof(korvane__msg__Pose6D__Sequence), allocator.state));
  if (array == nullptr) {
    return nullptr;
  }
  if (!korvane__msg__Pose6D__Sequence__init(array, size)) {
    allocator.deallocate(array, allocator.state);
    return nullptr;
  }
  return array;
}

void korvane__msg__Pose6D__Sequence__destroy(korvane__msg__Pose6D__Sequence * array)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (array != nullptr) {
    korvane__msg__Pose6D__Sequence__fini(array);
  }
  allocator.deallocate(array, allocator.state);
}

bool korvane__msg__Pose6D__Sequence__are_equal(
  const korvane__msg__Pose6D__Sequence * lhs, const korvane__msg__Pose6D__Sequence * rhs)
{
  if (lhs == nullptr || rhs == nullptr) {
    return false;
  }
  if (lhs->size != rhs->size) {
    return false;
  }
  // A sequence that counts records in a block it does not have equals nothing, not even
  // itself, as copy refuses it; no path reads through its NULL block.
  if (lhs->size > 0 && (lhs->data == nullptr || rhs->data == nullptr)) {
    return false;
  }
#if defined(KORVANE_WITH_CPU_FEATURES)
  // With one record, the question would cost more than the wider compare saves
  // (bench/results/paths.md).
  if (lhs->size > 1 && korvane_avx2_usable()) {
    return records_equal_avx2(lhs->data, rhs->data, lhs->size);
  }
#endif
  for (size_t i = 0; i < lhs->size; ++i) {
    if (!korvane__msg__Pose6D__are_equal(&lhs->data[i], &rhs->data[i])) {
      return false;
    }
  }
  return true;
}

bool korvane__msg__Pose6D__Sequence__copy(
  const korvane__msg__Pose6D__Sequence * input, korvane__msg__Pose6D__Sequence * output)
{
  if (input == nullptr || output == nullptr) {
    return false;
  }
  // A sequence copied onto itself already holds its records: nothing is written, so a
  // sequence in read-only memory may be copied onto itself too.
  if (input == output) {
    return true;
  }
  // A sequence that counts records (or room for them) in a block it does not have is
  // refused before anything changes: reading or writing through its NULL block would
  // fault.
  const bool input_lacks_block = input->data == nullptr && input->size > 0;
  const bool output_lacks_block = output->data == nullptr && output->capacity > 0;
  if (input_lacks_block || output_lacks_block) {
    return false;
  }
  // Two sequences that share one block already hold the same records. Where the output
  // has room, only the size is copied, since a move onto itself (memcpy with one block
  // as both) is undefined. Where it must grow, growth would release the block the input
  // is read from: refused, before the allocator is fetched, with neither changed.
  if (input->data == output->data) {
    if (output->capacity < input->size) {
      return false;
    }
    output->size = input->size;
    return true;
  }
  if (output->capacity < input->size) {
    return grow_and_copy(input, output);
  }
  return copy_records(input, output, Destination::kReused);
}

}  // extern "C"
