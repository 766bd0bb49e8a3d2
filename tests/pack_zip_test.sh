#!/usr/bin/env bash
# The release's site zip depends on nothing but what its files hold: the
# same folder, its files made in another order, under another umask and
# owner and touched at other times, packs to the same bytes; and the zip
# lists the folder first, then its members sorted, with fixed modes, the
# given time and no extra fields.
#   tests/pack_zip_test.sh SOURCE_DIR PYTHON
set -euo pipefail
source=$1
python=$2
for tool in zipinfo unzip; do
  command -v "$tool" >/dev/null || { echo "the zip test needs $tool: apt-get install unzip"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$source/tests/release_folder.sh"

pack() { "$python" "$source/cmake/pack_zip.py" "$1/kelvram-9.9-site" 1000000000 "$2"; }

make_folder "$scratch/one" 022 1500000000 kelvram-9.9-site index.html site_worker.js icons/b.png icons/a.png a-first z-last
make_folder "$scratch/two" 077 1700000000 kelvram-9.9-site z-last icons/a.png site_worker.js a-first icons/b.png index.html
pack "$scratch/one" "$scratch/one.zip"
pack "$scratch/two" "$scratch/two.zip"
cmp "$scratch/one.zip" "$scratch/two.zip" || fail "the same files packed twice give two zips"

listing=$(zipinfo -T "$scratch/two.zip" | awk 'NR > 1 && $1 ~ /^[d-]/ { print $1, $3, $7, $8 }')
expected="drwxr-xr-x unx 20010909.014640 kelvram-9.9-site/
-rw-r--r-- unx 20010909.014640 kelvram-9.9-site/a-first
drwxr-xr-x unx 20010909.014640 kelvram-9.9-site/icons/
-rw-r--r-- unx 20010909.014640 kelvram-9.9-site/icons/a.png
-rw-r--r-- unx 20010909.014640 kelvram-9.9-site/icons/b.png
-rw-r--r-- unx 20010909.014640 kelvram-9.9-site/index.html
-rw-r--r-- unx 20010909.014640 kelvram-9.9-site/site_worker.js
-rw-r--r-- unx 20010909.014640 kelvram-9.9-site/z-last"
[[ $listing == "$expected" ]] || fail "the zip holds
$listing
and not
$expected"

extras=$(zipinfo -v "$scratch/two.zip" | awk '/length of extra field:/ && $5 != 0')
[[ -z $extras ]] || fail "the zip's members carry extra fields: $extras"

unzip -q "$scratch/two.zip" -d "$scratch/unpacked"
diff -r "$scratch/one/kelvram-9.9-site" "$scratch/unpacked/kelvram-9.9-site" || fail "the zip does not hold the folder's files"
echo "the zip depends only on its files' contents"
