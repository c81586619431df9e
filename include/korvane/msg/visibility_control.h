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

/// \file
/// The mark of the package's exported functions, shared by the header of every message
/// type the package supports.

#ifndef KORVANE__MSG__VISIBILITY_CONTROL_H_
#define KORVANE__MSG__VISIBILITY_CONTROL_H_

/// Marks a function of the library's interface: exported from its DLL on Windows (and
/// imported from it by callers), of default visibility elsewhere. The library's own
/// build defines KORVANE_BUILDING_LIBRARY.
#if defined(_WIN32)
#if defined(KORVANE_BUILDING_LIBRARY)
#define KORVANE_MSG_PUBLIC __declspec(dllexport)
#else
#define KORVANE_MSG_PUBLIC __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KORVANE_MSG_PUBLIC __attribute__((visibility("default")))
#else
#define KORVANE_MSG_PUBLIC
#endif

#endif  // KORVANE__MSG__VISIBILITY_CONTROL_H_
