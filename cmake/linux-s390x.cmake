# 64-bit IBM Z Linux. Nobody converts images there: it is big-endian, and
# its tests show that nothing here assumes the byte order of the machine.
set(KELVRAM_TARGET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KELVRAM_COMPILER_PACKAGE g++-s390x-linux-gnu)
set(KELVRAM_QEMU qemu-s390x)
set(KELVRAM_QEMU_OPTIONS)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
