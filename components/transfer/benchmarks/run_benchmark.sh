#!/usr/bin/env bash
# Throughput of qvxTransfer::HTTP (qvxTransfer_download) beside `curl -o`, each a whole process,
# taken in turn: a 1 GiB file from the loopback test server into a folder on disk, with ChunkSize
# 65536 and with the default (1024). Every download is checked equal to the served file with cmp.
#   components/transfer/benchmarks/run_benchmark.sh [build folder] [pairs]   (build/default, 7)
# The files live under $QVX_BENCH_DIR (default: a new folder in $TMPDIR or /tmp); say where the
# folder's file system is when quoting figures. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-7}
bin="$build/bin"
for program in kestrune-testserver qvxTransfer_download; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: cmake --build $build --target $program" >&2; exit 1; }
done
work=${QVX_BENCH_DIR:-$(mktemp -d --tmpdir qvx-bench.XXXXXX)}
mkdir -p "$work/serve"
file="$work/serve/bench-1g.bin"
size=$((1024 * 1024 * 1024))
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne "$size" ]; then
  head -c "$size" /dev/urandom >"$file"
fi

"$bin/kestrune-testserver" "$work/serve" >"$work/url.txt" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$work"/out-*.bin' EXIT
for _ in $(seq 50); do [ -s "$work/url.txt" ] && break; sleep 0.1; done
url="$(head -n1 "$work/url.txt")bench-1g.bin"

# Each run writes a new file: the last one is removed before it, untimed.
curl_cmd="exec curl -s -o '$work/out-curl.bin' '$url'"
ours_cmd() { echo "exec '$bin/qvxTransfer_download' '$url' '$work/out-$1.bin' $1"; }
remove() { echo "rm -f '$work/out-$1.bin'"; }

# Each side's download must be whole and equal before it is timed.
for side in curl 65536 1024; do
  bash -c "$(remove $side)"
  if [ "$side" = curl ]; then bash -c "$curl_cmd"; else bash -c "$(ours_cmd $side)" >/dev/null; fi
  cmp -s "$file" "$work/out-$side.bin" || { echo "$side: the downloaded file differs" >&2; exit 1; }
done

bench_machine
echo "folder: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')), 1 GiB, checked with cmp"
rate() { awk -v s="$1" 'BEGIN { printf "%.0f MiB/s", 1024 / s }'; }
for chunk in 65536 1024; do
  bench_pairs "$pairs" "qvxTransfer ChunkSize $chunk" "$(ours_cmd $chunk)" "curl -o" "$curl_cmd" \
    "$(remove $chunk)" "$(remove curl)"
  echo "  throughput: ours $(rate "$BENCH_MEDIAN_A"), curl $(rate "$BENCH_MEDIAN_B"); ours/curl $(awk -v r="$BENCH_RATIO" 'BEGIN { printf "%.2f", 1 / r }')x"
done
echo "$(bench_machine | tail -n1) at the end"
