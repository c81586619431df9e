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

// Runs a program under a seccomp filter that allows every call, as a container's
// processes run under Docker's: seccomp's strict mode cannot be added to a process
// that has a filter, so the strict-mode tests meet what they meet in a container.
// Usage: under_seccomp_filter PROGRAM ARGS...

#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char ** argv)
{
  if (argc < 2) {
    fprintf(stderr, "usage: under_seccomp_filter PROGRAM ARGS...\n");
    return 2;
  }
  struct sock_filter allow_all[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
  struct sock_fprog program = {1, allow_all};
  // Without CAP_SYS_ADMIN a filter needs no_new_privs; it changes nothing else here.
  if (
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    fprintf(stderr, "under_seccomp_filter: no filter could be set: %s\n", strerror(errno));
    return 2;
  }
  execvp(argv[1], argv + 1);
  fprintf(stderr, "under_seccomp_filter: %s: %s\n", argv[1], strerror(errno));
  return 2;
}
