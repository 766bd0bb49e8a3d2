#!/usr/bin/env bash
# The style and the static checks on the program's sources, every host:
# clang-format on every file, clang-tidy and cppcheck on what the program is
# built from. clang-tidy reads the compile commands of build/ (POSIX), of
# build-windows/ (the windows preset) and of build-web/ (the web preset).
# For Windows it is given MinGW's C++ headers and keeps clang's own
# intrinsic headers, as GCC's collide with them; for the web, Emscripten's
# system headers, which its em++ would add.
set -euo pipefail
cd "$(dirname "$0")/.."

program_sources() { git ls-files "$@" | grep -v '_test\.cc$'; }
posix_sources=$(program_sources 'src/*.cc' | grep -v -e '^src/platform/windows/' -e '^src/platform/web/')
windows_sources=$(program_sources 'src/platform/windows/*.cc')
web_sources=$(program_sources 'src/platform/web/*.cc')

clang-format --dry-run --Werror $(git ls-files '*.cc' '*.h')

clang-tidy -p build --quiet $posix_sources
mingw_cxx=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=include/c++/cstdlib)")
clang-tidy -p build-windows --quiet --extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
  --extra-arg=-isystem"$mingw_cxx" --extra-arg=-isystem"$mingw_cxx/x86_64-w64-mingw32" \
  --extra-arg=-isystem"$mingw_cxx/backward" $windows_sources
emscripten_include=/usr/share/emscripten/cache/sysroot/include
clang-tidy -p build-web --quiet --extra-arg-before=--target=wasm32-unknown-emscripten --extra-arg=-D__EMSCRIPTEN__ \
  --extra-arg=-nostdinc++ --extra-arg=-isystem"$emscripten_include/compat" \
  --extra-arg=-isystem"$emscripten_include/c++/v1" --extra-arg=-isystem"$emscripten_include" $web_sources

cppcheck_options=(--enable=warning,style,performance,portability --std=c++20 --inline-suppr --error-exitcode=1 --quiet -I src)
cppcheck "${cppcheck_options[@]}" $posix_sources
cppcheck "${cppcheck_options[@]}" -D_WIN32 $windows_sources
cppcheck "${cppcheck_options[@]}" --include=tools/cppcheck_emscripten.h $web_sources
