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

// The calls that a real-time loop may make run without a single system call: each
// runs in a child process under seccomp's strict mode, where any system call but
// read, write and exit kills the process. The child reports through a pipe whether
// the call gave the right result; a child that is killed made a system call. Every
// call runs there for the first time, so nothing is warmed up beforehand. A child
// that does not finish within a deadline (30 s, or KORVANE_STRICT_MODE_DEADLINE_SECONDS)
// is killed and reported as hung, so that a call that never returns fails the test
// rather than stopping the suite.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/msg/pose6_d.h"
#include "test_support.hpp"

#if defined(__linux__)
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvane_test
{
namespace
{

/// How a call fared in the confined child.
struct Outcome
{
  bool ran = false;           ///< The child entered strict mode and reported a result.
  bool right = false;         ///< The call gave the result it should.
  std::string what_happened;  ///< For a call that did not run: what became of the child.
  int refused_errno = 0;      ///< Where strict mode could not be entered: prctl's errno.
};

#if defined(__linux__)
// What the child writes to its pipe: that strict mode could not be entered (and the
// errno), or the call's result.
constexpr char kRefused = 'e';
constexpr char kRight = 'y';
constexpr char kWrong = 'n';

/// How long a child may take before it is taken for hung: 30 s, far more than any
/// call here needs even under a sanitizer, or the whole seconds that
/// KORVANE_STRICT_MODE_DEADLINE_SECONDS names (the planted endless loop uses a short
/// one).
int deadline_seconds()
{
  const char * setting = std::getenv("KORVANE_STRICT_MODE_DEADLINE_SECONDS");
  if (setting != nullptr) {
    char * end = nullptr;
    const auto seconds = std::strtol(setting, &end, 10);
    if (end != setting && *end == '\0' && seconds > 0 && seconds <= 3600) {
      return static_cast<int>(seconds);
    }
  }
  return 30;
}

/// How the child's first thread ended, in waitpid's form, or -1 while it runs: the
/// exit code that /proc gives for a thread (field 52 of its stat line).
int ended_thread_status(pid_t child)
{
  std::ifstream stat_file("/proc/" + std::to_string(child) + "/stat");
  std::string line;
  std::getline(stat_file, line);
  const std::string::size_type name_end = line.rfind(')');
  if (name_end == std::string::npos) {
    return -1;
  }
  std::istringstream fields(line.substr(name_end + 2));
  std::vector<std::string> field;
  for (std::string value; fields >> value;) {
    field.push_back(value);
  }
  // The state is field 3, the first after the name.
  if (field.size() < 50 || (field[0] != "Z" && field[0] != "X")) {
    return -1;
  }
  return std::stoi(field[49]);
}

/// Runs `call` in a forked child's thread confined to read, write and exit.
Outcome run_in_strict_mode(const std::function<bool()> & call)
{
  Outcome outcome;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    outcome.what_happened = std::string("pipe failed: ") + std::strerror(errno);
    return outcome;
  }
  std::cout.flush();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    outcome.what_happened = std::string("fork failed: ") + std::strerror(errno);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return outcome;
  }
  if (child == 0) {
    close(pipe_ends[0]);
    // A child whose parent is gone (killed from outside while it waits) is killed too,
    // rather than left running, re-parented to init.
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(1);
    }
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) {
      const char report[2] = {kRefused, static_cast<char>(errno)};
      (void)!write(pipe_ends[1], report, sizeof report);
      _exit(0);
    }
    const char result = call() ? kRight : kWrong;
    (void)!write(pipe_ends[1], &result, 1);
    // exit, not exit_group (which _exit makes): strict mode allows only the former.
    syscall(SYS_exit, 0);
  }
  close(pipe_ends[1]);
  // Strict mode ends only the thread that breaks it, and exit only the thread that
  // makes it; a child that has another thread, such as ThreadSanitizer's, lives on
  // with its calling thread gone. So the report is awaited until the pipe closes or
  // that thread has ended, and the child is then ended whole; also when the deadline
  // passes first. In strict mode the child cannot start a process of its own, so
  // killing it leaves nothing behind.
  char report[2] = {0, 0};
  ssize_t got = 0;
  int status = -1;
  // Reads what the pipe holds, waiting up to `milliseconds` for it; false at its end.
  const auto read_report = [&](int milliseconds) {
    pollfd readable = {pipe_ends[0], POLLIN, 0};
    while (poll(&readable, 1, milliseconds) > 0) {
      char byte;
      if (read(pipe_ends[0], &byte, 1) != 1) {
        return false;
      }
      if (got < static_cast<ssize_t>(sizeof report)) {
        report[got++] = byte;
      }
    }
    return true;
  };
  const int deadline = deadline_seconds();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(deadline);
  bool hung = false;
  while (read_report(20)) {
    status = ended_thread_status(child);
    if (status >= 0) {
      // What the thread wrote before it ended is in the pipe by now.
      read_report(0);
      break;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      hung = true;
      break;
    }
  }
  close(pipe_ends[0]);
  kill(child, SIGKILL);
  int process_status = 0;
  while (waitpid(child, &process_status, 0) < 0 && errno == EINTR) {
  }
  if (status < 0) {
    status = process_status;
  }
  if (hung) {
    outcome.what_happened =
      "the child hung: it did not finish within " + std::to_string(deadline) + " s, and was killed";
  } else if (got >= 1 && report[0] == kRefused) {
    outcome.refused_errno = got == 2 ? report[1] : 0;
    outcome.what_happened = std::string("prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) failed: ") +
                            std::strerror(got == 2 ? report[1] : 0);
  } else if (WIFSIGNALED(status)) {
    outcome.what_happened =
      "the child was killed by signal " + std::to_string(WTERMSIG(status)) +
      (WTERMSIG(status) == SIGKILL ? " (SIGKILL): it made a system call" : "");
  } else if (got == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.ran = true;
    outcome.right = report[0] == kRight;
  } else {
    outcome.what_happened = "the child ended without reporting a result";
  }
  return outcome;
}

/// Whether the process runs under a seccomp filter, as a container's processes do:
/// its Seccomp line in /proc says mode 2.
bool runs_under_seccomp_filter()
{
  std::ifstream status_file("/proc/self/status");
  for (std::string line; std::getline(status_file, line);) {
    if (line.rfind("Seccomp:", 0) == 0) {
      return line.find('2') != std::string::npos;
    }
  }
  return false;
}
#else
Outcome run_in_strict_mode(const std::function<bool()> &) { return Outcome(); }
#endif

/// Why this process cannot show what a call does in strict mode, and what that means.
struct Unavailable
{
  enum Kind {
    kAvailable,    ///< Strict mode confines the probe's child: the tests run.
    kNoSuchMode,   ///< This system has no strict mode (Windows, qemu-user): the tests
                   ///< skip, and CI allows it always; the declaration checks the calls
                   ///< there by the built file's machine code instead.
    kRefusedHere,  ///< Strict mode exists but is refused here (a container's seccomp
                   ///< filter): the tests skip, and CI allows it only where the run
                   ///< names the strict-mode category.
    kBroken,       ///< The probe's child failed otherwise: the tests fail.
  };
  Kind kind = kAvailable;
  std::string reason;
};

#if defined(__linux__)
/// A child that only enters strict mode and reports must survive; only a prctl that is
/// refused (EINVAL: no such mode here, or a filter already set; EACCES) lets the tests
/// skip.
Unavailable find_why_strict_mode_is_unavailable()
{
  const Outcome probe = run_in_strict_mode([] { return true; });
  if (probe.ran && probe.right) {
    return Unavailable();
  }
  const bool refused = probe.what_happened.rfind("prctl", 0) == 0 &&
                       (probe.refused_errno == EINVAL || probe.refused_errno == EACCES);
  if (!refused) {
    return {
      Unavailable::kBroken,
      "seccomp's strict mode cannot be shown here: a child that only enters it and "
      "reports ended so (" +
        probe.what_happened + ")"};
  }
  if (runs_under_seccomp_filter()) {
    return {
      Unavailable::kRefusedHere, "seccomp's strict mode is refused here (" + probe.what_happened +
                                   "), since this process runs under a seccomp filter "
                                   "already, as in a container, and strict mode cannot be "
                                   "added to one"};
  }
  if (probe.refused_errno == EACCES) {
    return {
      Unavailable::kRefusedHere,
      "seccomp's strict mode is refused here (" + probe.what_happened + ")"};
  }
  return {
    Unavailable::kNoSuchMode,
    "seccomp's strict mode is refused here (" + probe.what_happened + "), as qemu-user refuses it"};
}
#else
Unavailable find_why_strict_mode_is_unavailable()
{
  return {
    Unavailable::kNoSuchMode,
    "seccomp's strict mode is Linux's; this system has no mode that confines a "
    "process to read, write and exit"};
}
#endif

/// What the tests do where strict mode is not to be had: "" where it is; otherwise
/// "SKIP: reason" or "FAIL: reason". Found once a program, and printed then. A test only
/// says that it skips, and why: whether a run may let it is the run's to decide (in CI,
/// test.sh and .ci/allowed-skips).
std::string what_without_strict_mode()
{
  static const std::string verdict = [] {
    const Unavailable found = find_why_strict_mode_is_unavailable();
    std::string said;
    switch (found.kind) {
      case Unavailable::kAvailable:
        return said;
      case Unavailable::kNoSuchMode:
      case Unavailable::kRefusedHere:
        said = "SKIP: " + found.reason;
        break;
      case Unavailable::kBroken:
        said = "FAIL: " + found.reason;
        break;
    }
    std::cout << said << std::endl;
    return said;
  }();
  return verdict;
}

#define SKIP_WITHOUT_STRICT_MODE()                          \
  do {                                                      \
    const std::string verdict = what_without_strict_mode(); \
    if (verdict.rfind("SKIP: ", 0) == 0) {                  \
      GTEST_SKIP() << verdict.substr(6);                    \
    } else if (!verdict.empty()) {                          \
      FAIL() << verdict.substr(6);                          \
    }                                                       \
  } while (false)

void expect_no_system_call(const char * what, const std::function<bool()> & call)
{
  const Outcome outcome = run_in_strict_mode(call);
  EXPECT_TRUE(outcome.ran) << what << ": " << outcome.what_happened;
  EXPECT_TRUE(!outcome.ran || outcome.right) << what << " gave the wrong result";
}

TEST(RecordInStrictMode, InitFiniCopyAndAreEqualMakeNoSystemCall)
{
  SKIP_WITHOUT_STRICT_MODE();
  const Pose input = distinct_pose(3.0);
  Pose output = distinct_pose(9.0);
  expect_no_system_call("record init", [&] { return korvane__msg__Pose6D__init(&output); });
  expect_no_system_call("record fini", [&] {
    korvane__msg__Pose6D__fini(&output);
    return true;
  });
  expect_no_system_call("record copy", [&] {
    return korvane__msg__Pose6D__copy(&input, &output) &&
           std::memcmp(&input, &output, sizeof input) == 0;
  });
  const Pose equal = input;
  const Pose unequal = distinct_pose(4.0);
  expect_no_system_call("record are_equal", [&] {
    return korvane__msg__Pose6D__are_equal(&input, &equal) &&
           !korvane__msg__Pose6D__are_equal(&input, &unequal);
  });
}

/// Two sequences of `size` equal records, the output with room to spare, set up in the
/// parent so that the child only makes the call.
class SequenceInStrictMode : public ::testing::TestWithParam<size_t>
{
protected:
  void SetUp() override
  {
    SKIP_WITHOUT_STRICT_MODE();
    const size_t size = GetParam();
    ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&input_, size));
    ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&output_, size + 3));
    for (size_t i = 0; i < size; ++i) {
      input_.data[i] = distinct_pose(static_cast<double>(i));
    }
    for (size_t i = 0; i < output_.capacity; ++i) {
      output_.data[i] = distinct_pose(static_cast<double>(i + 7));
    }
  }

  void TearDown() override
  {
    korvane__msg__Pose6D__Sequence__fini(&input_);
    korvane__msg__Pose6D__Sequence__fini(&output_);
  }

  PoseSequence input_{};
  PoseSequence output_{};
};

TEST_P(SequenceInStrictMode, CopyIntoRoomMakesNoSystemCall)
{
  expect_no_system_call("copy into room", [&] {
    Pose * const block = output_.data;
    return korvane__msg__Pose6D__Sequence__copy(&input_, &output_) && output_.data == block &&
           output_.size == input_.size &&
           (input_.size == 0 ||
            std::memcmp(output_.data, input_.data, input_.size * sizeof(Pose)) == 0);
  });
}

TEST_P(SequenceInStrictMode, AreEqualMakesNoSystemCall)
{
  // The output's records in use made equal to the input's, so that every record is
  // compared; then one value of the last record changed.
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__copy(&input_, &output_));
  expect_no_system_call("sequence are_equal", [&] {
    if (!korvane__msg__Pose6D__Sequence__are_equal(&input_, &output_)) {
      return false;
    }
    if (input_.size == 0) {
      return true;
    }
    output_.data[input_.size - 1].covariance[8] = 1.5;
    return !korvane__msg__Pose6D__Sequence__are_equal(&input_, &output_);
  });
}

// Every function whose table says System Calls: None (kPromises, which doxygen_header
// holds the header to) runs here in strict mode, and no function whose table says
// otherwise: a row that promises None of a call with no run here, or one that withholds
// it from a call that has one, fails.
TEST(StrictModeRows, ExactlyTheFunctionsWhoseTableSaysNoneRunWithoutASystemCall)
{
  SKIP_WITHOUT_STRICT_MODE();
  const Pose input = distinct_pose(3.0);
  Pose output = distinct_pose(9.0);
  PoseSequence records{};
  PoseSequence room{};
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&records, 16));
  ASSERT_TRUE(korvane__msg__Pose6D__Sequence__init(&room, 19));
  for (size_t i = 0; i < records.size; ++i) {
    records.data[i] = distinct_pose(static_cast<double>(i));
  }
  const std::map<std::string, std::function<bool()>> runs = {
    {"korvane__msg__Pose6D__init", [&] { return korvane__msg__Pose6D__init(&output); }},
    {"korvane__msg__Pose6D__fini",
     [&] {
       korvane__msg__Pose6D__fini(&output);
       return true;
     }},
    {"korvane__msg__Pose6D__copy",
     [&] {
       return korvane__msg__Pose6D__copy(&input, &output) &&
              std::memcmp(&input, &output, sizeof input) == 0;
     }},
    {"korvane__msg__Pose6D__are_equal",
     [&] { return korvane__msg__Pose6D__are_equal(&input, &input); }},
    {"korvane__msg__Pose6D__Sequence__copy",
     [&] {
       Pose * const block = room.data;
       return korvane__msg__Pose6D__Sequence__copy(&records, &room) && room.data == block &&
              std::memcmp(room.data, records.data, records.size * sizeof(Pose)) == 0;
     }},
    {"korvane__msg__Pose6D__Sequence__are_equal",
     [&] { return korvane__msg__Pose6D__Sequence__are_equal(&records, &records); }},
  };
  size_t none = 0;
  for (const Promise & promise : kPromises) {
    const bool says_none = starts_with(promise.system_calls, "None");
    const auto run = runs.find(promise.function);
    if (says_none && run == runs.end()) {
      ADD_FAILURE() << promise.function << ": System Calls says \"" << promise.system_calls
                    << "\", and no run here shows it";
    } else if (!says_none && run != runs.end()) {
      ADD_FAILURE() << promise.function << ": System Calls says \"" << promise.system_calls
                    << "\", yet it runs here without a system call";
    } else if (says_none) {
      expect_no_system_call(promise.function, run->second);
      ++none;
    }
  }
  EXPECT_EQ(none, runs.size());
  korvane__msg__Pose6D__Sequence__fini(&records);
  korvane__msg__Pose6D__Sequence__fini(&room);
}

// 262,144 records (46 MB) are past the size from which a copy into room moves the
// block with rep movsb where the processor has ERMS.
INSTANTIATE_TEST_SUITE_P(
  Records, SequenceInStrictMode,
  ::testing::Values(size_t{0}, size_t{1}, size_t{16}, size_t{262144}),
  [](const ::testing::TestParamInfo<size_t> & param_info) {
    return std::to_string(param_info.param);
  });

}  // namespace
}  // namespace korvane_test
