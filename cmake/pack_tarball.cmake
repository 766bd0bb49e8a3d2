# Packs one folder as a .tar.gz that depends on nothing but the files'
# contents: names in sorted order, owner and group 0, modes rw-r--r-- (and
# rwxr-xr-x for programs and folders), every time the given one, and a gzip
# header without name or time.
#   cmake -DFOLDER=path/to/kelvram-1.0 -DTIME=SECONDS -DOUTPUT=out.tar.gz -P cmake/pack_tarball.cmake
cmake_minimum_required(VERSION 3.25)

foreach(setting FOLDER TIME OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "pack_tarball.cmake needs -D${setting}=...")
  endif()
endforeach()
get_filename_component(parent "${FOLDER}" DIRECTORY)
get_filename_component(top "${FOLDER}" NAME)
execute_process(
  COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --mtime=@${TIME} --format=gnu
          -cf - "${top}"
  COMMAND gzip -9n
  WORKING_DIRECTORY "${parent}" OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
