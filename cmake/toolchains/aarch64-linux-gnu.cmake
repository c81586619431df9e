# Cross-builds for 64-bit Arm Linux with Debian's cross compiler, taking the target's
# libraries from the multiarch folders of Debian's arm64 packages, and runs the target's
# programs through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
find_program(KORVANE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KORVANE_QEMU_AARCH64}")
