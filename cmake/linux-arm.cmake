# 32-bit ARM Linux from ARMv5 up, the Raspberry Pi 1 and Zero (ARMv6) among
# them. Debian's armhf compiler and libraries need ARMv7, so this is the
# armel one, linked statically so that it runs under armhf systems too; it
# is tested on the Pi 1 and Zero's processor, the ARM1176.
set(KELVRAM_TARGET arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KELVRAM_COMPILER_PACKAGE g++-arm-linux-gnueabi)
set(KELVRAM_QEMU qemu-arm)
set(KELVRAM_QEMU_OPTIONS -cpu arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
