#!/usr/bin/env bash
# The Windows zip holds the program, the README and the licence, nothing
# else, and the program needs no DLL but Windows' own: a user unpacks it
# anywhere and runs it. The test and the release both check their zip here.
#   tests/windows_zip_contents.sh ZIP OBJDUMP
set -euo pipefail
zip=$1
objdump=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

members=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
if [[ $members != "LICENSE README.md kelvram.exe " ]]; then
  echo "FAIL: $zip holds: $members" >&2
  exit 1
fi
unzip -p "$zip" kelvram.exe >"$scratch/kelvram.exe"
dlls=$("$objdump" -p "$scratch/kelvram.exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
if [[ $dlls != "ADVAPI32.dll KERNEL32.dll SHELL32.dll msvcrt.dll " ]]; then
  echo "FAIL: kelvram.exe in $zip imports: $dlls" >&2
  exit 1
fi
