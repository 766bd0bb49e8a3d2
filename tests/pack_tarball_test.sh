#!/usr/bin/env bash
# The release's tarball depends on nothing but what its files hold: the same
# folder, its files made in another order, under another umask and touched
# at other times, packs to the same bytes; and the tarball lists its members
# sorted, owned by 0, with fixed modes and the given time, in a gzip
# without a name or a time of its own.
#   tests/pack_tarball_test.sh SOURCE_DIR CMAKE
set -euo pipefail
source=$1
cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$source/tests/release_folder.sh"

pack() {
  "$cmake" -DFOLDER="$1/kelvram-9.9" -DTIME=1000000000 -DOUTPUT="$2" -P "$source/cmake/pack_tarball.cmake"
}

make_folder "$scratch/one" 022 1500000000 kelvram-9.9 README.md LICENSE kelvram kelvram.1 a-first z-last
make_folder "$scratch/two" 077 1700000000 kelvram-9.9 z-last kelvram.1 kelvram LICENSE README.md a-first
chmod u+x "$scratch/one/kelvram-9.9/kelvram" "$scratch/two/kelvram-9.9/kelvram"
pack "$scratch/one" "$scratch/one.tar.gz"
pack "$scratch/two" "$scratch/two.tar.gz"
cmp "$scratch/one.tar.gz" "$scratch/two.tar.gz" || fail "the same files packed twice give two tarballs"

listing=$(TZ=UTC tar --numeric-owner --full-time -tvzf "$scratch/two.tar.gz" | awk '{ print $1, $2, $4, $5, $6 }')
expected="drwxr-xr-x 0/0 2001-09-09 01:46:40 kelvram-9.9/
-rw-r--r-- 0/0 2001-09-09 01:46:40 kelvram-9.9/LICENSE
-rw-r--r-- 0/0 2001-09-09 01:46:40 kelvram-9.9/README.md
-rw-r--r-- 0/0 2001-09-09 01:46:40 kelvram-9.9/a-first
-rwxr-xr-x 0/0 2001-09-09 01:46:40 kelvram-9.9/kelvram
-rw-r--r-- 0/0 2001-09-09 01:46:40 kelvram-9.9/kelvram.1
-rw-r--r-- 0/0 2001-09-09 01:46:40 kelvram-9.9/z-last"
[[ $listing == "$expected" ]] || fail "the tarball holds
$listing
and not
$expected"

# Bytes 4 to 8 of a gzip are its time, the fourth its flags (8: a file name follows).
header=$(od -An -tx1 -j3 -N5 "$scratch/two.tar.gz" | tr -d ' \n')
[[ $header == 0000000000 ]] || fail "the gzip header holds a name or a time: $header"
echo "the tarball depends only on its files' contents"
