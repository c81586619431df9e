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

// Each operation next to its floor: the C library primitive that moves, inspects or
// obtains the same bytes. bench/run.sh pairs every row with its floor and prints the
// ratio. The library runs with the real rcutils default allocator.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filled_sequence.hpp"
#include "korvane/msg/pose6_d.h"

namespace
{

using Pose = korvane__msg__Pose6D;
using PoseSequence = korvane__msg__Pose6D__Sequence;

// Fastest of the repetitions: on a shared machine a run can only be slowed down by
// others, never sped up.
double fastest(const std::vector<double> & times)
{
  return *std::min_element(times.begin(), times.end());
}

void record_counts(benchmark::internal::Benchmark * benchmark)
{
  for (int64_t count : {1, 16, 1024, 262144}) {
    benchmark->Arg(count);
  }
  benchmark->ComputeStatistics("min", fastest);
}

// Copies also at sizes around and beyond the last-level cache: 16,384 records are
// 2.9 MB, 1,048,576 are 184 MB.
void copy_counts(benchmark::internal::Benchmark * benchmark)
{
  for (int64_t count : {1, 16, 1024, 16384, 65536, 262144, 1048576}) {
    benchmark->Arg(count);
  }
  benchmark->ComputeStatistics("min", fastest);
}

// Block sizes from well inside to well beyond a 32 MiB last-level cache, in records
// (190,651 is the first at or above 32 MiB), for finding where the large-block copy
// starts to pay.
void crossover_counts(benchmark::internal::Benchmark * benchmark)
{
  for (int64_t count : {65536, 131072, 163840, 183000, 190000, 190651, 196608, 262144, 524288}) {
    benchmark->Arg(count);
  }
  benchmark->ComputeStatistics("min", fastest);
}

size_t count_of(const benchmark::State & state) { return static_cast<size_t>(state.range(0)); }

void set_bytes(benchmark::State & state, size_t count)
{
  state.SetBytesProcessed(
    static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count * sizeof(Pose)));
}

/// Runs `step` on two equal sequences of the benchmark's record count, over and over.
template <typename Step>
void on_two_equal_sequences(benchmark::State & state, Step step)
{
  const size_t count = count_of(state);
  PoseSequence first = filled(count);
  PoseSequence second = filled(count);
  for (auto _ : state) {
    step(first, second, count * sizeof(Pose));
  }
  set_bytes(state, count);
  korvane__msg__Pose6D__Sequence__fini(&second);
  korvane__msg__Pose6D__Sequence__fini(&first);
}

void SequenceCopyIntoRoom(benchmark::State & state)
{
  on_two_equal_sequences(state, [](PoseSequence & input, PoseSequence & output, size_t) {
    benchmark::DoNotOptimize(korvane__msg__Pose6D__Sequence__copy(&input, &output));
    benchmark::ClobberMemory();
  });
}

void Memcpy(benchmark::State & state)
{
  on_two_equal_sequences(state, [](PoseSequence & input, PoseSequence & output, size_t bytes) {
    benchmark::DoNotOptimize(std::memcpy(output.data, input.data, bytes));
    benchmark::ClobberMemory();
  });
}

// The second floor of a copy: record after record, as a plain loop. Compilers would
// turn the loop into a memcpy call; this keeps it a loop.
#if defined(__clang__)
#define KEEP_LOOP __attribute__((noinline, no_builtin("memcpy")))
#else
#define KEEP_LOOP __attribute__((noinline, optimize("no-tree-loop-distribute-patterns")))
#endif
KEEP_LOOP void copy_record_by_record(const Pose * input, Pose * output, size_t count)
{
  for (size_t i = 0; i < count; ++i) {
    output[i] = input[i];
  }
}

void RecordLoop(benchmark::State & state)
{
  on_two_equal_sequences(state, [](PoseSequence & input, PoseSequence & output, size_t bytes) {
    copy_record_by_record(input.data, output.data, bytes / sizeof(Pose));
    benchmark::ClobberMemory();
  });
}

#if defined(__x86_64__)
// The string move the processor offers for whole blocks, as a third way of moving one.
void RepMovsb(benchmark::State & state)
{
  on_two_equal_sequences(state, [](PoseSequence & input, PoseSequence & output, size_t bytes) {
    void * destination = output.data;
    const void * source = input.data;
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(bytes) : : "memory");
  });
}
#endif

void SequenceAreEqual(benchmark::State & state)
{
  on_two_equal_sequences(state, [](PoseSequence & left, PoseSequence & right, size_t) {
    benchmark::DoNotOptimize(korvane__msg__Pose6D__Sequence__are_equal(&left, &right));
  });
}

void Memcmp(benchmark::State & state)
{
  on_two_equal_sequences(state, [](PoseSequence & left, PoseSequence & right, size_t bytes) {
    benchmark::DoNotOptimize(std::memcmp(left.data, right.data, bytes));
  });
}

void SequenceInitFini(benchmark::State & state)
{
  const size_t count = count_of(state);
  PoseSequence sequence;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvane__msg__Pose6D__Sequence__init(&sequence, count));
    benchmark::DoNotOptimize(sequence.data);
    korvane__msg__Pose6D__Sequence__fini(&sequence);
  }
}

void CallocFree(benchmark::State & state)
{
  const size_t count = count_of(state);
  for (auto _ : state) {
    void * block = std::calloc(count, sizeof(Pose));
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}

void SequenceCopyGrowFini(benchmark::State & state)
{
  const size_t count = count_of(state);
  PoseSequence input = filled(count);
  PoseSequence output{nullptr, 0, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvane__msg__Pose6D__Sequence__copy(&input, &output));
    benchmark::ClobberMemory();
    korvane__msg__Pose6D__Sequence__fini(&output);
  }
  set_bytes(state, count);
  korvane__msg__Pose6D__Sequence__fini(&input);
}

void ReallocMemcpyFree(benchmark::State & state)
{
  const size_t count = count_of(state);
  PoseSequence input = filled(count);
  for (auto _ : state) {
    void * block = std::realloc(nullptr, count * sizeof(Pose));
    benchmark::DoNotOptimize(std::memcpy(block, input.data, count * sizeof(Pose)));
    benchmark::ClobberMemory();
    std::free(block);
  }
  set_bytes(state, count);
  korvane__msg__Pose6D__Sequence__fini(&input);
}

void ReallocLoopFree(benchmark::State & state)
{
  const size_t count = count_of(state);
  PoseSequence input = filled(count);
  for (auto _ : state) {
    auto * block = static_cast<Pose *>(std::realloc(nullptr, count * sizeof(Pose)));
    copy_record_by_record(input.data, block, count);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    std::free(block);
  }
  set_bytes(state, count);
  korvane__msg__Pose6D__Sequence__fini(&input);
}

void RecordCreateDestroy(benchmark::State & state)
{
  for (auto _ : state) {
    Pose * record = korvane__msg__Pose6D__create();
    benchmark::DoNotOptimize(record);
    korvane__msg__Pose6D__destroy(record);
  }
}

void CallocOneFree(benchmark::State & state)
{
  for (auto _ : state) {
    void * block = std::calloc(1, sizeof(Pose));
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}

}  // namespace

// Each library row is followed by its floors; run.sh relies on the names.
BENCHMARK(SequenceCopyIntoRoom)->Apply(copy_counts);
BENCHMARK(Memcpy)->Apply(copy_counts);
BENCHMARK(RecordLoop)->Apply(copy_counts);
BENCHMARK(SequenceAreEqual)->Apply(record_counts);
BENCHMARK(Memcmp)->Apply(record_counts);
BENCHMARK(SequenceInitFini)->Apply(record_counts);
BENCHMARK(CallocFree)->Apply(record_counts);
BENCHMARK(SequenceCopyGrowFini)->Apply(copy_counts);
BENCHMARK(ReallocMemcpyFree)->Apply(copy_counts);
BENCHMARK(ReallocLoopFree)->Apply(copy_counts);
BENCHMARK(RecordCreateDestroy)->ComputeStatistics("min", fastest);
BENCHMARK(CallocOneFree)->ComputeStatistics("min", fastest);
// Not in the table: the three ways of moving a block, for the crossover.
BENCHMARK(Memcpy)->Name("Crossover/memcpy")->Apply(crossover_counts);
BENCHMARK(RecordLoop)->Name("Crossover/record_loop")->Apply(crossover_counts);
#if defined(__x86_64__)
BENCHMARK(RepMovsb)->Name("Crossover/rep_movsb")->Apply(crossover_counts);
#endif

BENCHMARK_MAIN();
