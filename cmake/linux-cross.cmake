# The common part of the Linux cross toolchains: Debian's cross compiler for
# KELVRAM_TARGET (a GNU triplet), its libraries under /usr/TRIPLET, and
# qemu-user to run what it builds. The toolchain files set:
#   KELVRAM_TARGET, CMAKE_SYSTEM_PROCESSOR, KELVRAM_COMPILER_PACKAGE,
#   KELVRAM_QEMU (the emulator) and KELVRAM_QEMU_OPTIONS (its -cpu, if any).
set(CMAKE_SYSTEM_NAME Linux)
set(KELVRAM_SYSROOT /usr/${KELVRAM_TARGET})

find_program(KELVRAM_CROSS_CXX ${KELVRAM_TARGET}-g++)
find_program(KELVRAM_CROSS_CC ${KELVRAM_TARGET}-gcc)
if(NOT KELVRAM_CROSS_CXX OR NOT KELVRAM_CROSS_CC)
  message(FATAL_ERROR "No ${KELVRAM_TARGET}-g++ here: apt-get install ${KELVRAM_COMPILER_PACKAGE}")
endif()
set(CMAKE_CXX_COMPILER ${KELVRAM_CROSS_CXX})
set(CMAKE_C_COMPILER ${KELVRAM_CROSS_CC})

set(CMAKE_FIND_ROOT_PATH ${KELVRAM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What runs a program of this build here: needed only by the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVRAM_QEMU} -L ${KELVRAM_SYSROOT} ${KELVRAM_QEMU_OPTIONS})
