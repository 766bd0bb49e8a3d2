# The tests of the native Linux build: the units against the test double and the
# host, the program itself for real, the package, and the benchmark.
find_package(GTest QUIET)
find_package(benchmark QUIET)

if(GTest_FOUND)
  include(GoogleTest)

  add_executable(kelvram_unit_tests ${KELVRAM_SHARED_UNIT_TESTS} ${KELVRAM_LINUX_UNIT_TESTS})
  target_include_directories(kelvram_unit_tests PRIVATE tests)
  target_link_libraries(kelvram_unit_tests PRIVATE kelvram_core GTest::gtest_main)
  gtest_discover_tests(kelvram_unit_tests PROPERTIES TIMEOUT 120)

  # Run the built program for real: on a pseudo-terminal and through pipes.
  include(cmake/fault_shim.cmake)
  set(KELVRAM_PROGRAM $<TARGET_FILE:kelvram>)
  set(KELVRAM_VERSION ${PROJECT_VERSION})
  add_subdirectory(tests)

  # A sanitizer's runtime defines the fortified functions inside the program,
  # where lintian cannot see them: only an uninstrumented package is judged.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(package_kind instrumented)
  else()
    set(package_kind release)
  endif()
  add_test(NAME InstallAndPackage.HoldTheProgramAndItsManPage
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}
                   ${PROJECT_VERSION} ${package_kind} ${CMAKE_CPACK_COMMAND})
  # It says which tools it lacks, and exits with 77 for a skip.
  set_tests_properties(InstallAndPackage.HoldTheProgramAndItsManPage PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
else()
  message(STATUS "GoogleTest not found: the tests are left out (Debian: apt-get install libgtest-dev)")
  # So that the test command says what it lacks instead of passing on nothing.
  add_test(NAME GoogleTestMissing
           COMMAND ${CMAKE_COMMAND} -E echo "The tests need GoogleTest (Debian: apt-get install libgtest-dev)")
  set_tests_properties(GoogleTestMissing PROPERTIES WILL_FAIL ON)
endif()

# Built with the tests so that it cannot rot; run by hand, never by CTest.
if(benchmark_FOUND)
  add_executable(kelvram_swap_benchmark bench/swap_benchmark.cc)
  target_link_libraries(kelvram_swap_benchmark PRIVATE kelvram_core benchmark::benchmark)
else()
  message(STATUS "Google Benchmark not found: the benchmark is left out (Debian: apt-get install libbenchmark-dev)")
endif()

# The release's tarballs, packed by cmake/pack_tarball.cmake.
add_test(NAME ReleaseTarball.DependsOnlyOnTheFilesContents
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/pack_tarball_test.sh ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND})
set_tests_properties(ReleaseTarball.DependsOnlyOnTheFilesContents PROPERTIES TIMEOUT 120)
