#!/usr/bin/env bash
# Throughput of qvxTransfer::HTTP against curl on the loopback test server, with a 1 GiB file.
#   components/transfer/benchmarks/run_benchmark.sh [build folder] [runs]
# Needs the targets kestrune-testserver and qvxTransfer_download built in the build folder.
# Each download is timed with /usr/bin/time (elapsed seconds and maximum resident set); the best of
# [runs] (default 3) counts. Not part of the tests.
set -euo pipefail

build=${1:-build/default}
runs=${2:-3}
bin="$build/bin"
work=${QVX_BENCH_DIR:-/tmp/qvx-bench}
size=$((1024 * 1024 * 1024))
mkdir -p "$work/serve"
file="$work/serve/bench-1g.bin"
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne "$size" ]; then
  head -c "$size" /dev/urandom > "$file"
fi

"$bin/kestrune-testserver" "$work/serve" > "$work/url.txt" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$work"/out-*.bin' EXIT
for _ in $(seq 50); do [ -s "$work/url.txt" ] && break; sleep 0.1; done
url="$(cat "$work/url.txt")bench-1g.bin"

# best <label> <command...>: prints "<label> <seconds> <MiB/s> <max RSS KiB>" for the fastest run.
best() {
  local label=$1; shift
  local bestTime="" bestRss=""
  for _ in $(seq "$runs"); do
    rm -f "$work"/out-*.bin
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null
    read -r t rss < "$work/time.txt"
    if [ -z "$bestTime" ] || awk "BEGIN{exit !($t < $bestTime)}"; then bestTime=$t; bestRss=$rss; fi
  done
  cmp -s "$file" "$(ls "$work"/out-*.bin)" || { echo "$label: downloaded file differs" >&2; exit 1; }
  awk -v l="$label" -v t="$bestTime" -v r="$bestRss" -v s="$size" \
    'BEGIN{printf "%-28s %7.2f s %8.1f MiB/s  max RSS %7d KiB\n", l, t, s / t / 1048576, r}'
  echo "$bestTime" > "$work/last-$label.txt"
}

best curl curl -s -o "$work/out-curl.bin" "$url"
best qvxTransfer-default "$bin/qvxTransfer_download" "$url" "$work/out-default.bin"
best qvxTransfer-65536 "$bin/qvxTransfer_download" "$url" "$work/out-65536.bin" 65536

c=$(cat "$work/last-curl.txt")
awk -v c="$c" -v d="$(cat "$work/last-qvxTransfer-default.txt")" -v k="$(cat "$work/last-qvxTransfer-65536.txt")" \
  'BEGIN{printf "share of curl: default ChunkSize %.0f%% (needs 50%%), ChunkSize 65536 %.0f%% (needs 90%%)\n", 100 * c / d, 100 * c / k}'
