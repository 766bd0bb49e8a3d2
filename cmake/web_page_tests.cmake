# The tests of kelvram.html and of the site in Chromium, Firefox and WebKit, driven from Node
# (tests/web/); they join the web preset's tests here. Their packages come
# from tests/web/package-lock.json (`npm ci` there). A browser that is not
# installed skips its test and says which package it is in.
foreach(engine chromium firefox webkit)
  add_test(NAME Page.${engine}
           COMMAND ${KELVRAM_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/page_test.js ${engine}
                   ${CMAKE_CURRENT_BINARY_DIR}/kelvram.html)
  # Each runs a 64 MiB image; WebKit, under Xvfb, is the slowest.
  # One engine drives one browser at a time.
  set_tests_properties(Page.${engine} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RESOURCE_LOCK ${engine})
  # The installable site, served from the loopback.
  add_test(NAME Site.${engine}
           COMMAND ${KELVRAM_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/site_test.js ${engine}
                   ${CMAKE_CURRENT_BINARY_DIR}/site)
  set_tests_properties(Site.${engine} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RESOURCE_LOCK ${engine})
endforeach()
