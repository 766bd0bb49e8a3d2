#!/usr/bin/env bash
# Installs with apt-get what the jobs named (every job, when none is named)
# need of tools/debian_packages.txt and this machine lacks; nothing when it
# lacks nothing, so it runs without root on a machine that has it all.
#   tools/install_packages.sh [JOB...]
set -euo pipefail
list=$(dirname "$0")/debian_packages.txt
missing=()
while read -r needed package jobs; do
  [[ -z $needed || $needed == \#* ]] && continue
  if (($#)); then
    wanted=false
    for job in "$@"; do [[ " $jobs " == *" $job "* ]] && wanted=true; done
    $wanted || continue
  fi
  if [[ $needed == package:* ]]; then
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  else
    command -v "$needed" >/dev/null || missing+=("$package")
  fi
done <"$list"
((${#missing[@]})) || exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | LC_ALL=C sort -u)
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
