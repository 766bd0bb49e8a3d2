# The fault shim, built for the machine the program runs on, preloaded into
# it by the program tests (KELVRAM_FAULT_SHIM). A static program takes no
# preload: then KELVRAM_FAULT_SHIM is empty, and the tests that need it skip.
if(KELVRAM_STATIC)
  set(KELVRAM_FAULT_SHIM "")
else()
  add_library(kelvram_fault_shim MODULE tests/fault_shim.cc)
  # It defines open() and open64() itself, plainly, and must not be
  # instrumented inside a sanitized program.
  target_compile_options(kelvram_fault_shim PRIVATE -U_FORTIFY_SOURCE -U_FILE_OFFSET_BITS -fno-sanitize=all)
  target_link_libraries(kelvram_fault_shim PRIVATE ${CMAKE_DL_LIBS})
  set(KELVRAM_FAULT_SHIM $<TARGET_FILE:kelvram_fault_shim>)
endif()
