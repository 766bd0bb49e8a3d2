# The tests of the Windows build, under Wine: the units against the test
# double and the Windows host, then the program suite (a native program)
# against kelvram.exe.
# Debian installs Wine's runner off the PATH, in /usr/lib/wine.
find_program(KELVRAM_WINE wine64 HINTS /usr/lib/wine)
find_program(KELVRAM_WINESERVER wineserver HINTS /usr/lib/wine)
if(NOT KELVRAM_WINE OR NOT KELVRAM_WINESERVER)
  message(FATAL_ERROR "No wine64 and wineserver here to run the tests: apt-get install wine64 "
                      "(or name them with -DKELVRAM_WINE=... -DKELVRAM_WINESERVER=...)")
endif()
set(KELVRAM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(cmake/wine-run.in wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Made once before any test, so that no test's time runs out while Wine
# sets up its prefix.
add_test(NAME WinePrefix COMMAND ${CMAKE_BINARY_DIR}/wine-run cmd /c exit)
set_tests_properties(WinePrefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

# GoogleTest built for Windows from its sources.
include(cmake/googletest_sources.cmake)
include(GoogleTest)

add_executable(kelvram_unit_tests
  ${KELVRAM_SHARED_UNIT_TESTS}
  src/platform/windows/host_files_test.cc
  src/platform/windows/file_identity_test.cc
  src/platform/windows/key_decoder_test.cc
  src/platform/windows/process_start_test.cc
  src/platform/windows/long_path_test.cc
  src/platform/windows/closing_pause_test.cc
  src/platform/windows/host_messages_test.cc
  src/platform/windows/host_error_status_test.cc
  src/platform/windows/wide_text_test.cc
)
target_include_directories(kelvram_unit_tests PRIVATE tests)
target_link_libraries(kelvram_unit_tests PRIVATE kelvram_core gtest_main)
# Listing the tests is the first run under Wine, which may first have to make the prefix.
gtest_discover_tests(kelvram_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                     PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine_prefix)

# The program suite is built for this machine, and runs kelvram.exe
# through launchers: straight from Unix, and from Windows' cmd.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kelvram-under-wine
     CONTENT "#!/bin/sh\nexec '${CMAKE_BINARY_DIR}/wine-run' '$<TARGET_FILE:kelvram>' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
string(REPLACE "/" "\\" windows_path_of_kelvram "Z:${CMAKE_BINARY_DIR}/kelvram.exe")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kelvram-in-cmd
     CONTENT "#!/bin/sh\nexec '${CMAKE_BINARY_DIR}/wine-run' cmd /c \"${windows_path_of_kelvram} $1\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A Windows program of the suite's own: it starts kelvram.exe on its console,
# with the console's input mode set, sends Ctrl-Break, and reports the mode after.
add_executable(kelvram_console_probe tests/windows_console_probe.cc)
# Another, built beside it: it holds a file open while kelvram.exe runs.
add_executable(kelvram_file_holder tests/windows_file_holder.cc)
include(cmake/program_suite.cmake)
kelvram_program_suite(-DKELVRAM_PROGRAM=${CMAKE_BINARY_DIR}/kelvram-under-wine -DKELVRAM_HOST=windows
                      -DKELVRAM_IN_CMD=${CMAKE_BINARY_DIR}/kelvram-in-cmd -DKELVRAM_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run
                      -DKELVRAM_WINDOWS_EXE=${CMAKE_BINARY_DIR}/kelvram.exe
                      -DKELVRAM_CONSOLE_PROBE=${CMAKE_BINARY_DIR}/kelvram_console_probe.exe
                      -DKELVRAM_TEST_FIXTURE=wine_prefix)
add_dependencies(kelvram_program_suite kelvram_console_probe kelvram_file_holder)

# The manifest is in the program, as resource 1 of type 24 with the long-path setting.
add_test(NAME WindowsManifest.DeclaresLongPathAwareness
         COMMAND sh -c "resources=$('${CMAKE_RC_COMPILER}' -i '$<TARGET_FILE:kelvram>' -O rc) || exit 1
case \"$resources\" in
  *'1 24 /* RT_MANIFEST */'*'<ws2:longPathAware>true</ws2:longPathAware>'*) ;;
  *) printf '%s\\n' \"no long-path manifest in kelvram.exe:\" \"$resources\"; exit 1 ;;
esac")

# The zip as a user gets it, packed here by CPack into a folder of the test's own.
find_program(KELVRAM_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
add_test(NAME WindowsZip.HoldsTheProgramItsDocumentsAndOnlyWindowsOwnDlls
         COMMAND sh -c "folder=$(mktemp -d) && trap 'rm -rf \"$folder\"' EXIT &&
'${CMAKE_CPACK_COMMAND}' --config '${CMAKE_BINARY_DIR}/CPackConfig.cmake' -B \"$folder\" >/dev/null &&
'${CMAKE_CURRENT_SOURCE_DIR}/tests/windows_zip_contents.sh' \"$folder\"/kelvram-*-win64.zip '${KELVRAM_OBJDUMP}'")
