# The fault shim, built for the machine the program runs on, preloaded into
# it by the program tests (KELVRAM_FAULT_SHIM). A static program takes no
# preload: then KELVRAM_FAULT_SHIM is empty, and the tests that need it skip.
if(KELVRAM_STATIC)
  set(KELVRAM_FAULT_SHIM "")
else()
  add_library(kelvram_fault_shim MODULE tests/fault_shim.cc)
  # It replaces open() itself, and must not be instrumented inside a sanitized program.
  target_compile_options(kelvram_fault_shim PRIVATE -U_FORTIFY_SOURCE -fno-sanitize=all)
  target_link_libraries(kelvram_fault_shim PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(kelvram kelvram_fault_shim)
  set(KELVRAM_FAULT_SHIM $<TARGET_FILE:kelvram_fault_shim>)
endif()
