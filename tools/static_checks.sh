#!/usr/bin/env bash
# The style and the static checks, every host: clang-format on every file,
# ESLint on the JavaScript, clang-tidy and cppcheck on what the program is
# built from, on the program suite and the fault shim (tests/), and on the
# fuzzers (fuzz/). clang-tidy
# reads the compile commands of build/ (POSIX, the suite), of build-windows/
# (the windows preset: the program, and in program-suite/ the suite built
# for this machine), of build-fuzz/ (the fuzz preset) and of build-web/ (the
# web preset). For the Windows program it is given MinGW's C++ headers and
# keeps clang's own intrinsic headers, as GCC's collide with them; for the
# web host, Emscripten's system headers, which its em++ would add.
# clang-tidy checks the headers of src/, tests/ and fuzz/ of this tree, named
# from its root, so that where the tree lies changes nothing; it runs a file
# at a time on every core.
set -euo pipefail
cd "$(dirname "$0")/.."

root_pattern=$(pwd -P | sed 's/[][\\.*^$+?(){}|]/\\&/g')
tidy() {
  xargs -n 1 -P "$(nproc)" clang-tidy --quiet --header-filter="^$root_pattern/(src|tests|fuzz)/" "$@"
}

program_sources() { git ls-files "$@" | grep -v '_test\.cc$'; }
linux_sources=$(program_sources 'src/*.cc' | grep -v -e '^src/platform/windows/' -e '^src/platform/web/')
# The console probe and the file holder are Windows programs of the Windows tests.
windows_sources="$(program_sources 'src/platform/windows/*.cc') tests/windows_console_probe.cc tests/windows_file_holder.cc"
web_sources=$(program_sources 'src/platform/web/*.cc')
suite_sources=$(git ls-files 'tests/*.cc' | grep -v -e '^tests/windows_' -e '^tests/fault_shim\.cc$')
windows_suite_sources=$(git ls-files 'tests/windows_*_test.cc')
fuzz_sources=$(git ls-files 'fuzz/*.cc')

clang-format --dry-run --Werror $(git ls-files '*.cc' '*.h')

echo $linux_sources $suite_sources | tidy -p build
# The shim defines C library functions under their own parameter names, and
# the analyzer's model of open does not see the shim's va_start.
echo tests/fault_shim.cc | tidy -p build \
  --checks=-readability-inconsistent-declaration-parameter-name,-clang-analyzer-valist.Uninitialized
mingw_cxx=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=include/c++/cstdlib)")
echo $windows_sources | tidy -p build-windows --extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
  --extra-arg=-isystem"$mingw_cxx" --extra-arg=-isystem"$mingw_cxx/x86_64-w64-mingw32" \
  --extra-arg=-isystem"$mingw_cxx/backward"
echo $windows_suite_sources | tidy -p build-windows/program-suite
echo $fuzz_sources | tidy -p build-fuzz
emscripten_include=/usr/share/emscripten/cache/sysroot/include
echo $web_sources | tidy -p build-web --extra-arg-before=--target=wasm32-unknown-emscripten --extra-arg=-D__EMSCRIPTEN__ \
  --extra-arg=-nostdinc++ --extra-arg=-isystem"$emscripten_include/compat" \
  --extra-arg=-isystem"$emscripten_include/c++/v1" --extra-arg=-isystem"$emscripten_include"

# The JavaScript: the page's scripts share one scope, so a name none of
# them declares fails only in a browser. ESLint as tools/lint pins it.
eslint=tools/lint/node_modules/.bin/eslint
[[ -x $eslint ]] || { echo "ESLint is missing: npm ci --prefix tools/lint --ignore-scripts" >&2; exit 1; }
"$eslint" -c tools/lint/eslint.config.js .

cppcheck_options=(--enable=warning,style,performance,portability --std=c++20 --inline-suppr --error-exitcode=1 --quiet -I src)
cppcheck "${cppcheck_options[@]}" $linux_sources
cppcheck "${cppcheck_options[@]}" -D_WIN32 $windows_sources
cppcheck "${cppcheck_options[@]}" --library=googletest -I tests $suite_sources tests/fault_shim.cc $windows_suite_sources
cppcheck "${cppcheck_options[@]}" $fuzz_sources
cppcheck "${cppcheck_options[@]}" --include=tools/cppcheck_emscripten.h $web_sources
