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

// The sequences that the benchmarks time and the counted load counts.

#ifndef FILLED_SEQUENCE_HPP_
#define FILLED_SEQUENCE_HPP_

#include <cstdlib>
#include <cstring>

#include "korvane/msg/pose6_d.h"

/// A sequence of `count` records holding ordinary, NaN-free values; the program stops
/// where memory is exhausted.
inline korvane__msg__Pose6D__Sequence filled(size_t count)
{
  korvane__msg__Pose6D__Sequence sequence;
  if (!korvane__msg__Pose6D__Sequence__init(&sequence, count)) {
    std::abort();
  }
  for (size_t i = 0; i < count; ++i) {
    double values[22];
    for (size_t v = 0; v < 22; ++v) {
      values[v] = static_cast<double>(i) + static_cast<double>(v) * 0.25;
    }
    std::memcpy(&sequence.data[i], values, sizeof values);
  }
  return sequence;
}

#endif  // FILLED_SEQUENCE_HPP_
