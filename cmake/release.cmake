# Makes every file of a release in dist/, the same bytes on every run from
# the same commit:
#   cmake -P cmake/release.cmake
# Static programs for Linux on x86-64, 64-bit ARM and 32-bit ARM (ARMv5 up),
# the Debian packages for amd64 and arm64 (holding the same static programs
# as the x86-64 and 64-bit ARM tarballs), the Windows zip, the page for the
# browser, the same page as an installable site in a zip, and SHA256SUMS.
# Each build starts from an empty tree. Every program is then tried as it
# comes out of its file: unpacked from the tarball, from the package (with
# dpkg-deb -x) and from the zip, it converts the example exactly as
# dd conv=swab does and prints its version with --version; the ARM programs
# run under qemu-user and kelvram.exe under Wine. The Linux programs must
# also have no program interpreter (they are static), and the packages no
# dependency.
# GoogleTest is not needed: the builds leave the tests out.
cmake_minimum_required(VERSION 3.25)

get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(dist "${source}/dist")
set(builds "${source}/build-release")

# A missing tool stops the release with the Debian package that brings it,
# as tools/debian_packages.txt lists them; a tool named by its path (Wine's
# runner, which Debian installs off the PATH) is looked for in its folder.
file(STRINGS "${source}/tools/debian_packages.txt" needed REGEX "^[^#].* release( |$)")
foreach(line IN LISTS needed)
  string(REGEX REPLACE " +" ";" fields "${line}")
  list(GET fields 0 tool)
  list(GET fields 1 package)
  if(tool MATCHES "^package:")
    continue()
  endif()
  get_filename_component(folder "${tool}" DIRECTORY)
  get_filename_component(tool "${tool}" NAME)
  find_program(found_${tool} ${tool} HINTS ${folder})
  if(NOT found_${tool})
    message(FATAL_ERROR "The release needs ${tool}: apt-get install ${package}")
  endif()
endforeach()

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

# Configures and builds the program alone, in an empty tree, so that no
# cache of another version or compiler leaks in; further arguments go to
# CMake. Sets version to the project's, as that build knows it.
function(build name)
  file(REMOVE_RECURSE "${builds}/${name}")
  run(${CMAKE_COMMAND} -S "${source}" -B "${builds}/${name}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ${ARGN})
  run(${CMAKE_COMMAND} --build "${builds}/${name}" -j ${jobs})
  file(STRINGS "${builds}/${name}/project_version" project_version)
  if(DEFINED version AND NOT project_version STREQUAL version)
    message(FATAL_ERROR "${name} is version ${project_version}, the others ${version}")
  endif()
  set(version ${project_version} PARENT_SCOPE)
endfunction()

# Packs a build with cpack, the one of this CMake, into dist/.
function(pack name generator file)
  run(sh -c "cd \"$0\" && exec \"$1\" -G \"$2\" >/dev/null" "${builds}/${name}" "${CMAKE_CPACK_COMMAND}" ${generator})
  file(COPY_FILE "${builds}/${name}/${file}" "${dist}/${file}")
endfunction()

# Tries a program where it was unpacked to: it prints "kelvram VERSION" for
# --version, and converts the example as dd conv=swab does. Further
# arguments are what runs it (an emulator, Wine). The output's line ends
# are the host's own, so carriage returns are dropped before comparing.
function(try_program folder program)
  execute_process(COMMAND ${ARGN} "${program}" --version WORKING_DIRECTORY "${folder}"
                  OUTPUT_VARIABLE said COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\r" "" said "${said}")
  if(NOT said STREQUAL "kelvram ${version}\n")
    message(FATAL_ERROR "${folder}/${program} --version says '${said}', not 'kelvram ${version}'")
  endif()
  file(COPY_FILE "${source}/examples/hello.v64" "${folder}/hello.v64")
  file(REMOVE "${folder}/hello.bin")
  execute_process(COMMAND ${ARGN} "${program}" hello.v64 hello.bin WORKING_DIRECTORY "${folder}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  run(dd "if=${source}/examples/hello.v64" "of=${folder}/hello.dd" conv=swab status=none)
  run(cmp "${folder}/hello.bin" "${folder}/hello.dd")
endfunction()

function(require_static program)
  execute_process(COMMAND readelf -l "${program}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  if(headers MATCHES "INTERP")
    message(FATAL_ERROR "${program} is not static")
  endif()
endfunction()

# Unpacks a file of dist/ into a folder of its own for trying; gives that folder.
function(unpack file into)
  set(folder "${builds}/tried/${file}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  if(file MATCHES "\\.deb$")
    run(dpkg-deb -x "${dist}/${file}" "${folder}")
  else()
    file(ARCHIVE_EXTRACT INPUT "${dist}/${file}" DESTINATION "${folder}")
  endif()
  set(${into} "${folder}" PARENT_SCOPE)
endfunction()

# A static Linux program: its tarball, a folder kelvram-VERSION with the
# program, its manual, the README and the licence; and, for a Debian
# processor, its package. Further arguments run the programs.
function(linux_release name toolchain debian_architecture)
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
  set(tarball "kelvram-${version}-${name}.tar.gz")
  run(${CMAKE_COMMAND} "-DFOLDER=${folder}" "-DTIME=${epoch}" "-DOUTPUT=${dist}/${tarball}"
      -P "${source}/cmake/pack_tarball.cmake")
  unpack(${tarball} unpacked)
  require_static("${unpacked}/kelvram-${version}/kelvram")
  try_program("${unpacked}/kelvram-${version}" ./kelvram ${ARGN})
  if(debian_architecture)
    set(package "kelvram_${version}_${debian_architecture}.deb")
    pack(${name} DEB ${package})
    # Nothing of the system is needed, so that it installs on old releases too.
    execute_process(COMMAND dpkg-deb -f "${dist}/${package}" Depends OUTPUT_VARIABLE depends
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT depends STREQUAL "")
      message(FATAL_ERROR "${package} depends on ${depends}")
    endif()
    unpack(${package} unpacked)
    require_static("${unpacked}/usr/bin/kelvram")
    try_program("${unpacked}/usr/bin" ./kelvram ${ARGN})
  endif()
  set(version ${version} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${dist}")
file(MAKE_DIRECTORY "${dist}")

linux_release(linux-x86_64 "" amd64)
linux_release(linux-aarch64 linux-aarch64 arm64 qemu-aarch64)
linux_release(linux-arm linux-arm "" qemu-arm -cpu arm1176)

build(win64 "-DCMAKE_TOOLCHAIN_FILE=${source}/cmake/mingw-w64-x86_64.cmake")
set(zip "kelvram-${version}-win64.zip")
pack(win64 ZIP ${zip})
run("${source}/tests/windows_zip_contents.sh" "${dist}/${zip}" "${found_x86_64-w64-mingw32-objdump}")
unpack(${zip} unpacked)
# Wine through the tests' runner, in a prefix of the release's own.
set(KELVRAM_WINE "${found_wine64}")
set(KELVRAM_WINESERVER "${found_wineserver}")
set(KELVRAM_WINE_PREFIX "${builds}/wine-prefix")
configure_file("${source}/cmake/wine-run.in" "${builds}/wine-run" @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE
               OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
try_program("${unpacked}" kelvram.exe "${builds}/wine-run")

# The page for the browser, built with Emscripten: kelvram-VERSION.html.
# Debian's emscripten finds its acorn only there with this machine's Node.
set(ENV{NODE_PATH} /usr/share/nodejs)
# The library the page bundles, as its lockfile pins it.
run(${found_npm} ci --prefix "${source}/web_libraries" --ignore-scripts --no-audit --no-fund)
build(web "-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake")
file(COPY_FILE "${builds}/web/kelvram.html" "${dist}/kelvram-${version}.html")
# The installable site, its folder in a zip: kelvram-VERSION-site.zip, which
# must unpack to the very files of the build.
set(site_folder "kelvram-${version}-site")
file(REMOVE_RECURSE "${builds}/web/staging")
file(COPY "${builds}/web/site/" DESTINATION "${builds}/web/staging/${site_folder}")
set(site_zip "${site_folder}.zip")
run(${found_python3} "${source}/cmake/pack_zip.py" "${builds}/web/staging/${site_folder}" ${epoch} "${dist}/${site_zip}")
unpack(${site_zip} unpacked)
file(GLOB built RELATIVE "${builds}/web/site" "${builds}/web/site/*")
file(GLOB_RECURSE packed RELATIVE "${unpacked}/${site_folder}" "${unpacked}/*")
list(SORT built)
list(SORT packed)
if(NOT packed STREQUAL built)
  message(FATAL_ERROR "${site_zip} holds ${packed}, the site ${built}")
endif()
foreach(file IN LISTS built)
  run(cmp "${builds}/web/site/${file}" "${unpacked}/${site_folder}/${file}")
endforeach()

file(GLOB released RELATIVE "${dist}" "${dist}/*")
list(SORT released)
set(sums "")
foreach(file IN LISTS released)
  file(SHA256 "${dist}/${file}" hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE "${dist}/SHA256SUMS" "${sums}")
message(STATUS "The release is in ${dist}:\n${sums}")
