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

// Stand-ins for the objects Visual Studio's runtime library (msvcrt.lib) links into
// every DLL, which are not on this machine: the DLL's entry point, the stack
// protector's cookie and its check (/GS), the control-flow guard's check and dispatch
// pointers with the load configuration that names them to the loader (/guard:cf), and
// the marker of floating-point use. They do what the real ones do where a program
// runs correctly; nothing here is part of the library.

#include <stdint.h>

// The value the protector's code compares each frame's copy with. Windows' loader
// writes a fresh value over it when it maps the DLL; the constant is the runtime's
// own default.
uintptr_t __security_cookie = 0x00002B992DDFA232ULL;

void __security_check_cookie(uintptr_t cookie)
{
  if (cookie != __security_cookie) {
    __builtin_trap();
  }
}

// Where floating-point code is compiled, the compiler asks for this symbol.
int _fltused = 0x9875;

// Before an indirect call, guarded code calls through these pointers, which Windows'
// loader points at its own checks where control-flow guard is on. Until then they
// accept every target: the dispatch pointer jumps to the target, which is in rax.
static void check_indirect_call(void) {}
void korvane_guard_dispatch(void);
__asm__(
  ".text\n"
  ".globl korvane_guard_dispatch\n"
  "korvane_guard_dispatch:\n"
  "  jmp *%rax\n");
void * __guard_check_icall_fptr = (void *)check_indirect_call;
void * __guard_dispatch_icall_fptr = (void *)korvane_guard_dispatch;

// The load configuration (IMAGE_LOAD_CONFIG_DIRECTORY64, up to GuardFlags: 148
// bytes). The linker fills in the guard's table of call targets, their count and the
// flags, as the symbols named here; an assembler's data directives can name them,
// where C cannot take the address of an absolute symbol as a constant.
__asm__(
  ".section .rdata,\"dr\"\n"
  ".globl _load_config_used\n"
  ".p2align 3\n"
  "_load_config_used:\n"
  "  .long 148\n"                          // Size
  "  .fill 76, 1, 0\n"                     // up to EditList, all zero
  "  .quad 0\n"                            // EditList
  "  .quad __security_cookie\n"            // SecurityCookie
  "  .quad 0, 0\n"                         // SEHandlerTable, SEHandlerCount (x86 only)
  "  .quad __guard_check_icall_fptr\n"     // GuardCFCheckFunctionPointer
  "  .quad __guard_dispatch_icall_fptr\n"  // GuardCFDispatchFunctionPointer
  "  .quad __guard_fids_table\n"           // GuardCFFunctionTable
  "  .quad __guard_fids_count\n"           // GuardCFFunctionCount
  "  .long __guard_flags\n");              // GuardFlags

// The DLL's entry point: the library has nothing to set up or tear down.
int __stdcall _DllMainCRTStartup(void * instance, uint32_t reason, void * reserved)
{
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
