# The browser build: the program as a worker script (kelvram.js) and its
# wasm, and the page that holds both, its own code and its style in one file
# (kelvram.html), which needs nothing else to run.
target_link_options(kelvram PRIVATE
  # The key wait gives the worker back to its event loop.
  -sASYNCIFY
  -sMODULARIZE -sEXPORT_NAME=createKelvram
  # The worker makes the program before the run's command line is known,
  # and calls its main once it is.
  -sEXPORTED_RUNTIME_METHODS=callMain
  -sENVIRONMENT=worker
  # The image never passes through the wasm memory, which holds one block,
  # the command line and the stack: a fixed 2 MiB, whatever the image's size.
  -sINITIAL_MEMORY=2097152 -sTOTAL_STACK=524288
  # The copy's loop stays a function of its own, with the exchange inlined
  # into it: Chromium compiles a hot function again at its top tier, and with
  # the copy inlined all the way up the hot function was main, many times
  # the work of a background thread a run (bench/README.md).
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=300)

# The page's one library, fflate, as web_libraries/package-lock.json pins it
# (npm ci --prefix web_libraries).
set(KELVRAM_PAGE_LIBRARY ${CMAKE_CURRENT_SOURCE_DIR}/web_libraries/node_modules/fflate)
if(NOT EXISTS ${KELVRAM_PAGE_LIBRARY}/umd/index.js)
  message(FATAL_ERROR "The page bundles fflate: run npm ci --prefix web_libraries --ignore-scripts")
endif()
set(KELVRAM_PAGE_SCRIPTS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_messages.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/console_screen.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/destination_name.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/result_facts.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/status_line.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/page_keys.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/source_checks.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/saving_words.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/folder_saving.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/batch_zip.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/checksums.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/zip_reading.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/archive_entries.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/dropped_folders.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/spoken_lines.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/piece_size.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/bell.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/console_view.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/question_view.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/run_queue.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/run_names.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_session.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/results_list.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/intake.js
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/page.js)
set(KELVRAM_PAGE_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/page.html.in)
# The worker's own code (its output, presses, source and result), with its
# messages and the checksums it works out for a result.
set(KELVRAM_WORKER_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_messages.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/checksums.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_output.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_presses.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_source.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker_result.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/worker.js)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kelvram.html
  COMMAND ${CMAKE_COMMAND} "-DTEMPLATE=${KELVRAM_PAGE_TEMPLATE}" "-DPROGRAM=$<TARGET_FILE:kelvram>" "-DWASM=$<TARGET_FILE_DIR:kelvram>/kelvram.wasm"
          "-DWORKER=${KELVRAM_WORKER_SCRIPTS}" "-DSCRIPTS=${KELVRAM_PAGE_SCRIPTS}" "-DLIBRARY=${KELVRAM_PAGE_LIBRARY}" "-DVERSION=${PROJECT_VERSION}"
          "-DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/kelvram.html" -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_make_page.cmake
  DEPENDS kelvram ${KELVRAM_PAGE_TEMPLATE} ${KELVRAM_WORKER_SCRIPTS} ${KELVRAM_PAGE_SCRIPTS}
          ${KELVRAM_PAGE_LIBRARY}/umd/index.js ${KELVRAM_PAGE_LIBRARY}/LICENSE ${KELVRAM_PAGE_LIBRARY}/package.json
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_make_page.cmake
  VERBATIM)
add_custom_target(kelvram_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/kelvram.html)

# The same page as an installable site that works offline: build-web/site/.
set(KELVRAM_SITE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/site)
set(KELVRAM_SITE_FILES index.html manifest.webmanifest icon-192.png icon-512.png icon-maskable-512.png site_worker.js)
list(TRANSFORM KELVRAM_SITE_FILES PREPEND ${CMAKE_CURRENT_BINARY_DIR}/site/ OUTPUT_VARIABLE site_outputs)
file(GLOB site_sources CONFIGURE_DEPENDS ${KELVRAM_SITE_SOURCES}/*)
add_custom_command(
  OUTPUT ${site_outputs}
  COMMAND ${CMAKE_COMMAND} "-DPAGE=${CMAKE_CURRENT_BINARY_DIR}/kelvram.html" "-DSITE_SOURCES=${KELVRAM_SITE_SOURCES}"
          "-DVERSION=${PROJECT_VERSION}" "-DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/site"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_make_site.cmake
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/kelvram.html ${site_sources} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_make_site.cmake
  VERBATIM)
add_custom_target(kelvram_site ALL DEPENDS ${site_outputs})
