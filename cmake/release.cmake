# Makes every file of a release in dist/, the same bytes on every run from
# the same commit:
#   cmake -P cmake/release.cmake
# Static programs for Linux on x86-64, 64-bit ARM and 32-bit ARM (ARMv5 up),
# the Debian packages for amd64 and arm64, the Windows zip, the page for the
# browser, and SHA256SUMS.
# Each program is tried once on its processor (under qemu-user for ARM).
# Neither GoogleTest nor Wine is needed: the builds leave the tests out.
cmake_minimum_required(VERSION 3.25)

get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(dist "${source}/dist")
set(builds "${source}/build-release")

# A missing tool stops the release with the Debian package that brings it.
set(needed
  g++ g++
  aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
  arm-linux-gnueabi-g++ g++-arm-linux-gnueabi
  x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  qemu-aarch64 qemu-user
  qemu-arm qemu-user
  dpkg-shlibdeps dpkg-dev
  git git
  tar tar
  gzip gzip
  readelf binutils
  dd coreutils)
while(needed)
  list(POP_FRONT needed tool package)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "The release needs ${tool}: apt-get install ${package}")
  endif()
endwhile()

file(STRINGS "${source}/CMakeLists.txt" project_line REGEX "^project\\(kelvram VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" version_words "${project_line}")
set(version ${CMAKE_MATCH_1})

# Every time stamp is the commit's, unless SOURCE_DATE_EPOCH already names one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${source}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})
# Nothing of the caller's locale, time zone or umask may reach the files.
set(ENV{LC_ALL} C)
set(ENV{TZ} UTC)
# As many build jobs as CMAKE_BUILD_PARALLEL_LEVEL says, else one a core:
# the number changes nothing in the files.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

# Runs a command under umask 022 and stops the release if it fails.
function(run)
  execute_process(COMMAND sh -c "umask 022 && exec \"$@\"" sh ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Configures and builds the program alone; further arguments go to CMake.
function(build name)
  run(${CMAKE_COMMAND} -S "${source}" -B "${builds}/${name}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ${ARGN})
  run(${CMAKE_COMMAND} --build "${builds}/${name}" -j ${jobs})
endfunction()

# The program converts the example as dd conv=swab does, on its processor:
# further arguments are the emulator that runs it.
function(try_program name program)
  set(converted "${builds}/hello-${name}.bin")
  file(REMOVE "${converted}" "${converted}.dd")
  run(${ARGN} "${program}" "${source}/examples/hello.v64" "${converted}")
  run(dd "if=${source}/examples/hello.v64" "of=${converted}.dd" conv=swab status=none)
  run(cmp "${converted}" "${converted}.dd")
endfunction()

# A folder kelvram-VERSION with the static program, its manual, the README
# and the licence, in a tar of fixed order, owners, modes and times; further
# arguments are the emulator that tries the program.
function(static_tarball name toolchain)
  set(options -DKELVRAM_STATIC=ON)
  if(toolchain)
    list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${source}/cmake/${toolchain}.cmake")
  endif()
  build(${name} ${options})
  set(staging "${builds}/${name}/staging")
  file(REMOVE_RECURSE "${staging}")
  run(${CMAKE_COMMAND} --install "${builds}/${name}" --strip --prefix "${staging}/installed")
  set(folder "${staging}/kelvram-${version}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${staging}/installed/bin/kelvram" "${folder}/kelvram")
  file(COPY_FILE "${builds}/${name}/kelvram.1" "${folder}/kelvram.1")
  file(COPY_FILE "${source}/README.md" "${folder}/README.md")
  file(COPY_FILE "${source}/LICENSE" "${folder}/LICENSE")
  execute_process(COMMAND readelf -l "${folder}/kelvram" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  if(headers MATCHES "INTERP")
    message(FATAL_ERROR "${name}: the program is not static")
  endif()
  set(ENV{KELVRAM_RELEASE_TAR} "${dist}/kelvram-${version}-${name}.tar.gz")
  run(sh -c "cd \"$0\" && tar --sort=name --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
--mtime=@${epoch} --format=gnu -cf - kelvram-${version} | gzip -9n >\"$KELVRAM_RELEASE_TAR\"" "${staging}")
  try_program(${name} "${folder}/kelvram" ${ARGN})
endfunction()

# A Debian package, linked against the system's C library as Debian wants.
function(debian_package name toolchain file)
  set(options)
  if(toolchain)
    list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${source}/cmake/${toolchain}.cmake")
  endif()
  build(${name} ${options})
  run(sh -c "cd \"$0\" && cpack -G DEB >/dev/null" "${builds}/${name}")
  file(COPY_FILE "${builds}/${name}/${file}" "${dist}/${file}")
endfunction()

file(REMOVE_RECURSE "${dist}")
file(MAKE_DIRECTORY "${dist}")

static_tarball(linux-x86_64 "")
static_tarball(linux-aarch64 linux-aarch64 qemu-aarch64)
static_tarball(linux-arm linux-arm qemu-arm -cpu arm1176)
debian_package(deb-amd64 "" kelvram_${version}_amd64.deb)
debian_package(deb-arm64 linux-aarch64 kelvram_${version}_arm64.deb)

build(win64 "-DCMAKE_TOOLCHAIN_FILE=${source}/cmake/mingw-w64-x86_64.cmake")
run(sh -c "cd \"$0\" && cpack -G ZIP >/dev/null" "${builds}/win64")
file(COPY_FILE "${builds}/win64/kelvram-${version}-win64.zip" "${dist}/kelvram-${version}-win64.zip")

# The page for the browser, built with Emscripten: kelvram-VERSION.html.
find_program(found_em++ em++)
if(NOT found_em++)
  message(FATAL_ERROR "The release needs em++: apt-get install emscripten")
endif()
# Debian's emscripten finds its acorn only there with this machine's Node.
set(ENV{NODE_PATH} /usr/share/nodejs)
build(web "-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake")
file(COPY_FILE "${builds}/web/kelvram.html" "${dist}/kelvram-${version}.html")

file(GLOB released RELATIVE "${dist}" "${dist}/*")
list(SORT released)
set(sums "")
foreach(file IN LISTS released)
  file(SHA256 "${dist}/${file}" hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE "${dist}/SHA256SUMS" "${sums}")
message(STATUS "The release is in ${dist}:\n${sums}")
