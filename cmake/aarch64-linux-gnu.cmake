# Cross build for 64-bit ARM Linux (Raspberry Pi OS, Debian arm64) with Debian's cross compiler
# (package g++-aarch64-linux-gnu):
#   cmake -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The programs are linked statically, so that they run on any such system and, where qemu-user
# is installed (package qemu-user), under qemu-aarch64 here: CTest then runs the test binary
# and the programs it starts under the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(GUIDEPRINT_QEMU_AARCH64 qemu-aarch64)
if(GUIDEPRINT_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GUIDEPRINT_QEMU_AARCH64})
endif()
