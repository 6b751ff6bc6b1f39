#!/usr/bin/env bash
# CRC-32 of one large file: our CalculateFile beside `rhash --crc32`, on the same file in the same
# run, both reading from the page cache. Prints each one's checksum and best throughput.
#
# Usage: crc_vs_rhash.sh [build-folder] [size-in-MiB]     (defaults: build/default, 1024)
set -euo pipefail
cd "$(dirname "$0")/../../.."

build=${1:-build/default}
mib=${2:-1024}
runs=5
bench="$build/bin/crc_benchmark"

command -v rhash >/dev/null || { echo "rhash is not installed (apt-get install rhash)" >&2; exit 1; }
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target crc_benchmark" >&2; exit 1; }

file=$(mktemp --tmpdir crc_vs_rhash.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c $((mib << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null
bytes=$(stat -c %s "$file")

echo "file: $file, $bytes bytes"

# Ours: Google Benchmark, best of the repetitions.
CRC_BENCH_FILE="$file" "$bench" --benchmark_filter='^CalculateFile/' \
  --benchmark_repetitions=$runs --benchmark_format=csv 2>/dev/null |
  awk -F, -v bytes="$bytes" '
    /^"CalculateFile\/real_time"/ {
      ms = $3; if (best == "" || ms < best) best = ms; label = $8
    }
    END {
      gsub(/"/, "", label)
      printf "kestrune CalculateFile: %s, best %.1f ms, %.0f MiB/s\n", label, best, bytes / 1048576 / (best / 1000)
    }'

# rhash: best wall time of the same number of runs.
best=""
for _ in $(seq $runs); do
  start=$(date +%s%N)
  sum=$(rhash --printf='%c' --crc32 "$file")
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
awk -v bytes="$bytes" -v ms="$best" -v sum="$sum" \
  'BEGIN { printf "rhash --crc32:          crc32=%s, best %d ms, %.0f MiB/s\n", sum, ms, bytes / 1048576 / (ms / 1000) }'
