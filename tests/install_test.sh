#!/usr/bin/env bash
# Installs the build under a scratch prefix and packs it as a Debian package,
# then checks that both hold a working program and a man page that renders
# without a warning, that the version is the same everywhere, and that
# lintian passes the package without an error or a warning.
#   tests/install_test.sh BUILD_DIR SOURCE_DIR VERSION release|instrumented
set -euo pipefail
build=$1
source=$2
version=$3
kind=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[[ -x $scratch/prefix/bin/kelvram ]] || fail "no bin/kelvram under the prefix"
page=$scratch/prefix/share/man/man1/kelvram.1.gz
[[ -f $page ]] || fail "no share/man/man1/kelvram.1.gz under the prefix"

"$scratch/prefix/bin/kelvram" "$source/examples/hello.v64" "$scratch/hello.bin" >/dev/null
dd if="$source/examples/hello.v64" of="$scratch/hello.dd" conv=swab status=none
cmp "$scratch/hello.bin" "$scratch/hello.dd" || fail "the installed program converts wrongly"

zcat "$page" >"$scratch/kelvram.1"
warnings=$(groff -man -ww -z -Tutf8 "$scratch/kelvram.1" 2>&1)
[[ -z $warnings ]] || fail "groff warns about the man page: $warnings"
rendered=$(groff -man -Tutf8 "$scratch/kelvram.1" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION "THE OVERWRITE QUESTION" "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "the man page has no $section section"
done

# The one version, as CMake knows it: in the help screen, the manual and the package.
title=$("$scratch/prefix/bin/kelvram" | sed -n 4p)
[[ $title == *"KELVRAM $version - "* ]] || fail "the help screen's title is '$title', not version $version"
grep -q "^\.TH KELVRAM 1 .* \"KELVRAM $version\"" "$scratch/kelvram.1" || fail "the manual does not show version $version"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
package=$(echo "$scratch"/kelvram_*.deb)
[[ -f $package ]] || fail "cpack made no Debian package"
[[ $(dpkg-deb -f "$package" Version) == "$version" ]] || fail "the package's version is not $version"

# Packed again a second later, elsewhere: the same bytes. (cpack gives the
# package's own members the umask's modes, so the release packs under 022.)
sleep 1
mkdir "$scratch/again"
(cd "$scratch/again" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
cmp "$package" "$scratch/again/$(basename "$package")" || fail "packing the same build twice gives two packages"
contents=$(dpkg-deb -c "$package")
for file in usr/bin/kelvram usr/share/man/man1/kelvram.1.gz usr/share/doc/kelvram/copyright \
  usr/share/doc/kelvram/changelog.gz; do
  grep -q "\./$file\$" <<<"$contents" || fail "the package holds no $file"
done
[[ $(dpkg-deb -f "$package" Maintainer) == "KELVRAM maintainers <"*"@"*">" ]] || fail "the maintainer is not the project"
[[ -n $(dpkg-deb -f "$package" Depends) ]] || fail "the package names no dependencies"
dpkg-deb -f "$package" Description | grep -q "Doctor V64" || fail "the package has no description"

# Stripped in the package, with its symbols still in the build tree for debugging.
dpkg-deb -x "$package" "$scratch/unpacked"
file_type() { file -b "$1"; }
[[ $(file_type "$scratch/unpacked/usr/bin/kelvram") == *", stripped"* ]] || fail "the packaged program is not stripped"
[[ $(file_type "$build/kelvram") == *"not stripped"* ]] || fail "the program in the build tree is stripped"

if [[ $kind == instrumented ]]; then
  echo "install, man page and version are sound; lintian judges only an uninstrumented package"
  exit 0
fi

# Errors and warnings fail; -I also shows the informational tags, among them
# the hardening-* ones, which must not appear either.
# As root it warns that it runs as root; that line is about us, not the package.
report=$(lintian -I --fail-on error,warning "$package" 2>&1 | grep -v '^running with root privileges') ||
  true
lintian -I --fail-on error,warning "$package" >/dev/null 2>&1 || fail "lintian rejects the package: $report"
[[ -z $report ]] || fail "lintian has something to say: $report"
echo "install, man page, version and a lintian-clean package are sound"
