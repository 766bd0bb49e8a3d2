# The program suite of a build for another machine (Windows, a cross build):
# built for this machine from tests/, which runs the other build's program
# through a launcher, and its tests joined to that build's one by one.
#   kelvram_program_suite(-DKELVRAM_PROGRAM=... -DKELVRAM_HOST=... ...)
function(kelvram_program_suite)
  include(ExternalProject)
  ExternalProject_Add(kelvram_program_suite
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests
    BINARY_DIR ${CMAKE_BINARY_DIR}/program-suite
    # Held to the same warnings as the build it tests; its compile
    # commands are for the static checks.
    CMAKE_ARGS ${ARGN} -DKELVRAM_VERSION=${PROJECT_VERSION}
               -DCMAKE_COMPILE_WARNING_AS_ERROR=$<BOOL:${CMAKE_COMPILE_WARNING_AS_ERROR}>
               -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    INSTALL_COMMAND ""
    # Configured alone, it gives the static checks its compile commands.
    STEP_TARGETS configure
    BUILD_ALWAYS ON
    DEPENDS kelvram)
  file(WRITE ${CMAKE_BINARY_DIR}/program_suite_tests.cmake
       "if(EXISTS \"${CMAKE_BINARY_DIR}/program-suite/CTestTestfile.cmake\")
  include(\"${CMAKE_BINARY_DIR}/program-suite/CTestTestfile.cmake\")
else()
  add_test(ProgramSuiteNotBuilt /bin/false)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/program_suite_tests.cmake)
endfunction()
