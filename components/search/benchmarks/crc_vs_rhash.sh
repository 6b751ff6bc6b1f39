#!/usr/bin/env bash
# CRC-32 of one large file: crc_file (CRC::CalculateFile) beside `rhash --crc32` and beside
# `dd bs=1M` reading the same file to /dev/null, each a whole process, taken in turn, the file in
# the page cache. The checksums are checked equal before timing.
#
# Usage: crc_vs_rhash.sh [build-folder] [size-in-MiB] [pairs]     (defaults: build/default, 1024, 7)
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
mib=${2:-1024}
pairs=${3:-7}
crc="$build/bin/crc_file"

command -v rhash >/dev/null || { echo "rhash is not installed (apt-get install rhash)" >&2; exit 1; }
[ -x "$crc" ] || { echo "no $crc: cmake --build $build --target crc_file" >&2; exit 1; }

file=$(mktemp --tmpdir crc_vs_rhash.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c $((mib << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null

ours=$("$crc" "$file")
theirs=$(rhash --printf='%c' --crc32 "$file")
bench_machine
echo "file: $mib MiB; crc_file $ours, rhash --crc32 $theirs"
[ "$ours" = "$theirs" ] || { echo "checksums differ" >&2; exit 1; }

rate() { awk -v s="$1" -v m="$mib" 'BEGIN { printf "%.0f MiB/s", m / s }'; }
bench_pairs "$pairs" "crc_file" "exec '$crc' '$file'" "rhash --crc32" "exec rhash --crc32 '$file'"
echo "  throughput: crc_file $(rate "$BENCH_MEDIAN_A"), rhash $(rate "$BENCH_MEDIAN_B"); crc_file/rhash throughput $(awk -v r="$BENCH_RATIO" 'BEGIN { printf "%.2f", 1 / r }')x"
bench_pairs "$pairs" "crc_file" "exec '$crc' '$file'" "dd bs=1M of=/dev/null" "exec dd if='$file' of=/dev/null bs=1M"
echo "  throughput: crc_file $(rate "$BENCH_MEDIAN_A"), dd $(rate "$BENCH_MEDIAN_B"); crc_file/dd throughput $(awk -v r="$BENCH_RATIO" 'BEGIN { printf "%.2f", 1 / r }')x"
echo "$(bench_machine | tail -n1) at the end"
