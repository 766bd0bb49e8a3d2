#!/usr/bin/env bash
# Installs the build under a scratch prefix and packs it as a Debian package,
# then checks that both hold a working program and a man page that renders
# without a warning.
#   tests/install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[[ -x $scratch/prefix/bin/kelvram ]] || fail "no bin/kelvram under the prefix"
page=$scratch/prefix/share/man/man1/kelvram.1
[[ -f $page ]] || fail "no share/man/man1/kelvram.1 under the prefix"

"$scratch/prefix/bin/kelvram" "$source/examples/hello.v64" "$scratch/hello.bin" >/dev/null
dd if="$source/examples/hello.v64" of="$scratch/hello.dd" conv=swab status=none
cmp "$scratch/hello.bin" "$scratch/hello.dd" || fail "the installed program converts wrongly"

warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
[[ -z $warnings ]] || fail "groff warns about the man page: $warnings"
rendered=$(groff -man -Tutf8 "$page" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION "THE OVERWRITE QUESTION" "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "the man page has no $section section"
done

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
package=$(echo "$scratch"/kelvram_*.deb)
[[ -f $package ]] || fail "cpack made no Debian package"
contents=$(dpkg-deb -c "$package")
grep -q '\./usr/bin/kelvram$' <<<"$contents" || fail "the package holds no usr/bin/kelvram"
grep -q '\./usr/share/man/man1/kelvram\.1' <<<"$contents" || fail "the package holds no man page"
[[ $(dpkg-deb -f "$package" Maintainer) == *"<"*"@"*">" ]] || fail "the package has no maintainer address"
[[ -n $(dpkg-deb -f "$package" Depends) ]] || fail "the package names no dependencies"
dpkg-deb -f "$package" Description | grep -q "Doctor V64" || fail "the package has no description"
echo "install, man page and package are sound"
