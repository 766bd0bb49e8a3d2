#!/usr/bin/env bash
# Installs the build under a scratch prefix and packs it as a Debian package,
# then checks that both hold a working program and a man page that renders
# without a warning, that the version is the same everywhere, and that
# lintian passes the package without an error or a warning.
#   tests/install_test.sh BUILD_DIR SOURCE_DIR VERSION release|instrumented CPACK
# Exits with 77, which CTest takes for a skip, when a tool it needs is missing.
set -euo pipefail
build=$1
source=$2
version=$3
kind=$4
cpack=$5

# Tools beyond the compiler and CMake, with the Debian package of each.
lacking=()
for tool_and_package in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev lintian:lintian groff:groff-base col:bsdextrautils \
  file:file zcat:gzip readelf:binutils; do
  command -v "${tool_and_package%%:*}" >/dev/null || lacking+=("${tool_and_package#*:}")
done
if ((${#lacking[@]})); then
  echo "SKIP: packing and judging the package needs apt-get install ${lacking[*]}"
  exit 77
fi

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

packed_at=$(date +%s)
(cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
package=$(echo "$scratch"/kelvram_*.deb)
[[ -f $package ]] || fail "cpack made no Debian package"
[[ $(dpkg-deb -f "$package" Version) == "$version" ]] || fail "the package's version is not $version"

# Packed again in a later second, elsewhere: the same bytes. (cpack gives the
# package's own members the umask's modes, so the release packs under 022.)
while [[ $(date +%s) == "$packed_at" ]]; do sleep 0.1; done
mkdir "$scratch/again"
(cd "$scratch/again" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
cmp "$package" "$scratch/again/$(basename "$package")" || fail "packing the same build twice gives two packages"
contents=$(dpkg-deb -c "$package")
for file in usr/bin/kelvram usr/share/man/man1/kelvram.1.gz usr/share/doc/kelvram/copyright \
  usr/share/doc/kelvram/changelog.gz; do
  grep -q "\./$file\$" <<<"$contents" || fail "the package holds no $file"
done
[[ $(dpkg-deb -f "$package" Maintainer) == "KELVRAM maintainers <"*"@"*">" ]] || fail "the maintainer is not the project"
# A static program needs nothing of the system, so that the package installs
# on every release of Debian and Ubuntu still supported; lintian is told why
# it is static. Any other needs the C library, as dpkg-shlibdeps finds.
depends=$(dpkg-deb -f "$package" Depends)
if [[ $(readelf -l "$build/kelvram") == *INTERP* ]]; then
  [[ $depends == *libc6* ]] || fail "the package does not name the C library, but '$depends'"
else
  [[ -z $depends ]] || fail "the static program's package depends on '$depends'"
  grep -q "\./usr/share/lintian/overrides/kelvram\$" <<<"$contents" || fail "the package holds no lintian override"
fi
description=$(dpkg-deb -f "$package" Description)
[[ $description == *"Doctor V64"* ]] || fail "the package has no description"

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
