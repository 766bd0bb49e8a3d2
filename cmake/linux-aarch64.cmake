# 64-bit ARM Linux: Raspberry Pi 3, 4 and 5 with a 64-bit OS, handhelds, servers.
set(KELVRAM_TARGET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELVRAM_COMPILER_PACKAGE g++-aarch64-linux-gnu)
set(KELVRAM_QEMU qemu-aarch64)
set(KELVRAM_QEMU_OPTIONS)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
