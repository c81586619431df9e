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

// The fixed load whose work bench/count.sh counts under callgrind: every exported
// function, ten calls at each record count, each case between a reset of callgrind's
// counters and a dump named after it. Everything a case needs is made before the reset
// and undone after the dump, so that a dump holds the library's work for that case
// alone. Outside valgrind the requests do nothing and the program only runs the load.
// It prints the C library's version that ran it.

#include <gnu/libc-version.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filled_sequence.hpp"
#include "korvane/msg/pose6_d.h"

namespace
{

using Pose = korvane__msg__Pose6D;
using PoseSequence = korvane__msg__Pose6D__Sequence;

// The calls of a case: more than one, so that work done only on a first call (a lazy
// binding, say) would show as a count that is not a multiple of them.
constexpr size_t kCalls = 10;

// The record counts of the benchmark's table, through the largest that stays in the
// cache (the counts do not depend on the cache, and larger blocks only take longer).
constexpr size_t kCounts[] = {1, 16, 1024, 16384};

// False for the first, uncounted round.
bool counting = false;

void require(bool done, const char * what)
{
  if (!done) {
    std::fprintf(stderr, "count_pose6_d: %s failed\n", what);
    std::exit(1);
  }
}

/// One case: `setup` before the counters are reset, `call` ten times (its argument is
/// the call's index), `undo` after the dump. The dump is named
/// "FUNCTION|VARIANT|RECORDS", which bench/counts.py reads.
void count(
  const char * function, const char * variant, size_t records,
  const std::function<void(size_t)> & call, const std::function<void()> & undo = [] {})
{
  const std::string name = std::string(function) + "|" + variant + "|" + std::to_string(records);
  if (counting) {
    CALLGRIND_ZERO_STATS;
  }
  for (size_t i = 0; i < kCalls; ++i) {
    call(i);
  }
  if (counting) {
    CALLGRIND_DUMP_STATS_AT(name.c_str());
  }
  undo();
}

void count_at(size_t records)
{
  // The record functions work on the first record of a sequence of this many, so that
  // their work is seen not to depend on the records around it.
  PoseSequence left = filled(records);
  PoseSequence right = filled(records);
  PoseSequence output = filled(records);
  std::vector<Pose *> poses(kCalls);
  std::vector<PoseSequence> sequences(kCalls);
  std::vector<PoseSequence *> made(kCalls);

  count("korvane__msg__Pose6D__init", "", records, [&](size_t) {
    require(korvane__msg__Pose6D__init(&left.data[0]), "init");
  });
  count("korvane__msg__Pose6D__fini", "", records, [&](size_t) {
    korvane__msg__Pose6D__fini(&left.data[0]);
  });
  count(
    "korvane__msg__Pose6D__create", "", records,
    [&](size_t i) { poses[i] = korvane__msg__Pose6D__create(); },
    [&] {
      for (Pose * pose : poses) {
        require(pose != nullptr, "create");
        korvane__msg__Pose6D__destroy(pose);
      }
    });
  for (Pose *& pose : poses) {
    pose = korvane__msg__Pose6D__create();
    require(pose != nullptr, "create");
  }
  count("korvane__msg__Pose6D__destroy", "", records, [&](size_t i) {
    korvane__msg__Pose6D__destroy(poses[i]);
  });
  count("korvane__msg__Pose6D__are_equal", "equal inputs", records, [&](size_t) {
    require(korvane__msg__Pose6D__are_equal(&left.data[0], &right.data[0]), "are_equal");
  });
  count("korvane__msg__Pose6D__copy", "", records, [&](size_t) {
    require(korvane__msg__Pose6D__copy(&left.data[0], &output.data[0]), "copy");
  });

  count("korvane__msg__Pose6D__Sequence__init", "", records, [&](size_t i) {
    require(korvane__msg__Pose6D__Sequence__init(&sequences[i], records), "Sequence__init");
  });
  count("korvane__msg__Pose6D__Sequence__fini", "", records, [&](size_t i) {
    korvane__msg__Pose6D__Sequence__fini(&sequences[i]);
  });
  count(
    "korvane__msg__Pose6D__Sequence__create", "", records,
    [&](size_t i) { made[i] = korvane__msg__Pose6D__Sequence__create(records); },
    [&] {
      for (PoseSequence * sequence : made) {
        require(sequence != nullptr, "Sequence__create");
        korvane__msg__Pose6D__Sequence__destroy(sequence);
      }
    });
  for (PoseSequence *& sequence : made) {
    sequence = korvane__msg__Pose6D__Sequence__create(records);
    require(sequence != nullptr, "Sequence__create");
  }
  count("korvane__msg__Pose6D__Sequence__destroy", "", records, [&](size_t i) {
    korvane__msg__Pose6D__Sequence__destroy(made[i]);
  });
  count("korvane__msg__Pose6D__Sequence__are_equal", "equal inputs", records, [&](size_t) {
    require(korvane__msg__Pose6D__Sequence__are_equal(&left, &right), "Sequence__are_equal");
  });
  count("korvane__msg__Pose6D__Sequence__copy", "into room", records, [&](size_t) {
    require(korvane__msg__Pose6D__Sequence__copy(&left, &output), "Sequence__copy");
  });
  for (PoseSequence & sequence : sequences) {
    sequence = PoseSequence{nullptr, 0, 0};
  }
  count(
    "korvane__msg__Pose6D__Sequence__copy", "growing", records,
    [&](size_t i) {
      require(korvane__msg__Pose6D__Sequence__copy(&left, &sequences[i]), "Sequence__copy");
    },
    [&] {
      for (PoseSequence & sequence : sequences) {
        korvane__msg__Pose6D__Sequence__fini(&sequence);
      }
    });

  korvane__msg__Pose6D__Sequence__fini(&output);
  korvane__msg__Pose6D__Sequence__fini(&right);
  korvane__msg__Pose6D__Sequence__fini(&left);
}

}  // namespace

int main()
{
  // One round first, uncounted, so that whatever happens on a process's first calls
  // (the binding of the library's symbols, the heap's set-up) lies outside the counts.
  count_at(kCounts[0]);
  counting = true;
  for (size_t records : kCounts) {
    count_at(records);
  }
  std::printf("glibc %s\n", gnu_get_libc_version());
  return 0;
}
