#!/usr/bin/env bash
# Times a whole conversion of a 64 MiB image against dd with the same 8 KiB
# transfers, with and without dd's own byte exchange, and shows peak memory.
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

names=(kelvram "dd conv=swab" dd)
run_one() {
  rm -f out
  case $1 in
    0) "$kelvram" image.v64 out >/dev/null ;;
    1) dd if=image.v64 of=out bs=8192 conv=swab status=none ;;
    2) dd if=image.v64 of=out bs=8192 status=none ;;
  esac
}

for ((round = 0; round < rounds; round++)); do
  for ((turn = 0; turn < 3; turn++)); do
    which=$(((round + turn) % 3))
    start=$EPOCHREALTIME
    run_one "$which"
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >>"times.$which"
  done
done

run_one 0 && mv out kelvram.out
run_one 1
cmp kelvram.out out || { echo "kelvram and dd conv=swab disagree" >&2; exit 1; }

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
medians=("$(median times.0)" "$(median times.1)" "$(median times.2)")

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
printf '%-14s %12s %16s %16s\n' command "median s" "peak KB 64 MiB" "peak KB 1 GiB"
for which in 0 1 2; do
  printf '%-14s %12.4f %16s %16s\n' "${names[$which]}" "${medians[$which]}" \
    "$(peak_kb image.v64 "$which")" "$(peak_kb large.v64 "$which")"
done
awk -v k="${medians[0]}" -v s="${medians[1]}" -v d="${medians[2]}" 'BEGIN {
  printf "kelvram / dd            %.3f  (at most 1.10)\n", k / d
  printf "kelvram / dd conv=swab  %.3f  (below 1)\n", k / s
}'
