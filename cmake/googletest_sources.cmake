# GoogleTest's sources, built with the tests for a machine whose own
# GoogleTest library this one does not have (Windows, a cross build).
# Debian ships them in /usr/src/googletest; KELVRAM_GOOGLETEST_SOURCES
# names them elsewhere.
find_path(KELVRAM_GOOGLETEST_SOURCES CMakeLists.txt HINTS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT KELVRAM_GOOGLETEST_SOURCES)
  message(FATAL_ERROR "No GoogleTest sources to build the tests with: apt-get install googletest "
                      "(or name them with -DKELVRAM_GOOGLETEST_SOURCES=...)")
endif()
set(INSTALL_GTEST OFF)
add_subdirectory(${KELVRAM_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
