# The tests of the browser build, under Node: the units against the test
# double and the web host's key decoder, then the page's own scripts.
find_program(KELVRAM_NODE node REQUIRED)

# GoogleTest built with Emscripten from the sources Debian ships; a worker
# runs one thread.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(gtest_disable_pthreads ON)
include(cmake/googletest_sources.cmake)
include(GoogleTest)

# The test double ends a run by throwing, which Emscripten compiles only on
# request; the program itself is built without, so the tests get the same
# code built again.
get_target_property(core_sources kelvram_core SOURCES)
add_library(kelvram_core_with_exceptions STATIC ${core_sources})
get_target_property(core_includes kelvram_core INCLUDE_DIRECTORIES)
target_include_directories(kelvram_core_with_exceptions PUBLIC ${core_includes})
target_compile_options(kelvram_core_with_exceptions PUBLIC -fexceptions)
target_link_options(kelvram_core_with_exceptions PUBLIC -fexceptions)

add_executable(kelvram_unit_tests ${KELVRAM_SHARED_UNIT_TESTS} src/platform/web/key_decoder_test.cc)
target_include_directories(kelvram_unit_tests PRIVATE tests)
target_link_libraries(kelvram_unit_tests PRIVATE kelvram_core_with_exceptions gtest_main)
target_compile_options(gtest PRIVATE -fexceptions)
target_compile_options(gtest_main PRIVATE -fexceptions)
# Node ends with the tests' status; the copy's fixtures are images of several
# MiB; the wasm goes inside, as Node's fetch cannot read a file by its path.
target_link_options(kelvram_unit_tests PRIVATE -sEXIT_RUNTIME -sALLOW_MEMORY_GROWTH -sSINGLE_FILE -sENVIRONMENT=node)
gtest_discover_tests(kelvram_unit_tests PROPERTIES TIMEOUT 120)

# The page's scripts that need no browser (the console screen, the names,
# a result's facts, the status line, the question's keys), and the worker's script with the test in the page's place.
add_test(NAME PageScripts COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/page_scripts_test.js)
add_test(NAME WorkerScript COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_test.js)
# The messages and numbers the page and the worker share, against the C++.
add_test(NAME WorkerMessages COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_messages_test.js)
# The page's side of a run's worker, the worker played by the test.
add_test(NAME WorkerSession COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_session_test.js)
# The page's list of results, in a document of stand-in elements.
add_test(NAME ResultsList COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/results_list_test.js)
# What a choice, a launch or a dropped folder becomes.
add_test(NAME Intake COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/intake_test.js)
# The console pane and its bell.
add_test(NAME ConsoleView COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/console_view_test.js)
# The status line while a question waits.
add_test(NAME QuestionView COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/question_view_test.js)
# The runs, one after another.
add_test(NAME RunQueue COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/run_queue_test.js)
# What a run is called, and what it finds beside its destination.
add_test(NAME RunNames COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/run_names_test.js)
# The site's maskable icon, against the circle a launcher's mask keeps.
add_test(NAME SiteIcons COMMAND ${KELVRAM_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/site/site_icons_test.js)

# The release's site zip, packed by cmake/pack_zip.py with the Python that
# Emscripten runs on.
find_program(KELVRAM_PYTHON python3 REQUIRED)
add_test(NAME ReleaseSiteZip.DependsOnlyOnTheFilesContents
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/pack_zip_test.sh ${CMAKE_CURRENT_SOURCE_DIR} ${KELVRAM_PYTHON})
set_tests_properties(ReleaseSiteZip.DependsOnlyOnTheFilesContents PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# The page itself, in real browsers.
include(cmake/web_page_tests.cmake)
