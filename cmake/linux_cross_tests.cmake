# The tests of a cross-built Linux program, under qemu-user: the units
# against the test double and the POSIX host, then the program suite (a
# native program, as for Windows) against the cross-built kelvram, which it
# starts through the emulator.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
find_program(KELVRAM_QEMU_PROGRAM ${emulator})
if(NOT KELVRAM_QEMU_PROGRAM)
  message(FATAL_ERROR "No ${emulator} here to run the tests: apt-get install qemu-user")
endif()

# GoogleTest built for the target from its sources.
include(cmake/googletest_sources.cmake)
# Its own sources are not held to our warnings: GCC 12 for ARM sees a false -Wrestrict in them.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
include(GoogleTest)

add_executable(kelvram_unit_tests ${KELVRAM_SHARED_UNIT_TESTS} ${KELVRAM_LINUX_UNIT_TESTS})
target_include_directories(kelvram_unit_tests PRIVATE tests)
target_link_libraries(kelvram_unit_tests PRIVATE kelvram_core gtest_main)
gtest_discover_tests(kelvram_unit_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)

# kelvram under the emulator. A library the tests preload into the program
# comes as KELVRAM_TEST_PRELOAD, so that it reaches neither this shell nor
# the emulator, programs of this machine, and goes to the program alone.
include(cmake/fault_shim.cmake)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator_command)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kelvram-under-qemu
     CONTENT "#!/bin/sh
if [ -n \"\${KELVRAM_TEST_PRELOAD:-}\" ]; then
  exec ${emulator_command} -E LD_PRELOAD=\"\$KELVRAM_TEST_PRELOAD\" '$<TARGET_FILE:kelvram>' \"\$@\"
fi
exec ${emulator_command} '$<TARGET_FILE:kelvram>' \"\$@\"
"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(cmake/program_suite.cmake)
kelvram_program_suite(-DKELVRAM_PROGRAM=${CMAKE_BINARY_DIR}/kelvram-under-qemu -DKELVRAM_HOST=posix
                      -DKELVRAM_FAULT_SHIM=${KELVRAM_FAULT_SHIM} "-DKELVRAM_EMULATOR=${emulator_command}"
                      -DKELVRAM_TARGET_PROGRAM=$<TARGET_FILE:kelvram>)
