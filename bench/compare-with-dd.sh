#!/usr/bin/env bash
# Times a whole conversion of a 64 MiB image against dd with the same 8 KiB
# transfers, with and without dd's own byte exchange, into a new destination
# and over an existing one of the image's size, and shows peak memory.
#
#   bench/compare-with-dd.sh [ROUNDS] [KELVRAM]
#
# The three commands take turns within every round, so a slow patch of the
# machine hits them all alike. Needs GNU time (Debian: apt-get install time).
set -euo pipefail

rounds=${1:-31}
kelvram=$(realpath "${2:-build/kelvram}")
gnu_time=/usr/bin/time
[[ -x $kelvram ]] || { echo "no program at $kelvram; build it first" >&2; exit 2; }
[[ -x $gnu_time ]] || { echo "needs GNU time at $gnu_time (package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c $((64 << 20)) /dev/urandom >image.v64
cat image.v64 >/dev/null # in the page cache before the first round
printf 'y\n' >answer     # the overwrite question's, from a file: no process more than dd's

names=(kelvram "dd conv=swab" dd)
# $1 the command, $2 new or existing. An existing destination is made
# before the clock starts; a new one is removed then.
prepare() {
  rm -f out
  if [[ $2 == existing ]]; then cp image.v64 out; fi
}
run_one() {
  case $1 in
    0) "$kelvram" image.v64 out <answer >/dev/null ;;
    1) dd if=image.v64 of=out bs=8192 conv=swab status=none ;;
    2) dd if=image.v64 of=out bs=8192 status=none ;;
  esac
}

for destination in new existing; do
  for ((round = 0; round < rounds; round++)); do
    for ((turn = 0; turn < 3; turn++)); do
      which=$(((round + turn) % 3))
      prepare "$which" "$destination"
      start=$EPOCHREALTIME
      run_one "$which"
      end=$EPOCHREALTIME
      awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >>"times.$destination.$which"
    done
  done
done

rm -f out && run_one 0 && mv out kelvram.out
rm -f out && run_one 1
cmp kelvram.out out || { echo "kelvram and dd conv=swab disagree" >&2; exit 1; }

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Peak memory on this image and on a 1 GiB one, which should be alike.
truncate -s 1G large.v64
peak_kb() { # source, then the command index
  rm -f out
  case $2 in
    # Writing into /dev/null, kelvram sends its messages to standard error:
    # GNU time's figure goes to a file of its own.
    0) printf 'y\n' | "$gnu_time" -o rss -f %M "$kelvram" "$1" /dev/null >/dev/null 2>&1 && cat rss ;;
    1) "$gnu_time" -f %M dd if="$1" of=/dev/null bs=8192 conv=swab status=none 2>&1 ;;
    2) "$gnu_time" -f %M dd if="$1" of=/dev/null bs=8192 status=none 2>&1 ;;
  esac
}

echo "64 MiB image, page cache warm, $rounds rounds"
printf '%-14s %12s %12s %16s %16s\n' command "new s" "existing s" "peak KB 64 MiB" "peak KB 1 GiB"
for which in 0 1 2; do
  printf '%-14s %12.4f %12.4f %16s %16s\n' "${names[$which]}" "$(median "times.new.$which")" \
    "$(median "times.existing.$which")" "$(peak_kb image.v64 "$which")" "$(peak_kb large.v64 "$which")"
done
for destination in new existing; do
  awk -v k="$(median "times.$destination.0")" -v s="$(median "times.$destination.1")" \
    -v d="$(median "times.$destination.2")" -v where="$destination" 'BEGIN {
    printf "%-8s kelvram / dd            %.3f  (at most 1.05)\n", where, k / d
    printf "%-8s kelvram / dd conv=swab  %.3f  (below 1)\n", where, k / s
  }'
done
