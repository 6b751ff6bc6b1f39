#!/bin/bash
# The games search over a generated collection (kestrune-collection) by the real client, its
# windows shown (under xvfb-run without a display), against the test server with the collection's
# data: kestrune_search_bench logs in, gets the latest data and searches, each run in a fresh home.
#   client/app/benchmarks/collection_search.sh <build folder> <collection> [runs] [search folder]
#   (defaults: 3 runs, C:\)
# Prints each run (seconds to the run's first window and to its end, processor seconds and peak
# MiB to the first window, the window's longest stall in ms, the installations stored), then the
# medians and ranges.
set -eu
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:?build folder}
collection=$(cd "${2:?collection folder}" && pwd)
runs=${3:-3}
search=${4:-'C:\'}
bin="$build/bin"
[ -x "$bin/kestrune_search_bench" ] && [ -x "$bin/kestrune-testserver" ] || { echo "build first" >&2; exit 1; }
[ -d "$collection/c" ] && [ -f "$collection/server/applicationdata.xml" ] || { echo "no collection in $collection" >&2; exit 1; }
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -ne 0 ] || QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS --no-sandbox"
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
  machine=$(mktemp -d -t kestrune-search.XXXXXX)
  (
    # A home of its own (tools/demo-machine), its drive C: the collection's.
    while IFS= read -r line; do export "$line"; done < <("$here/tools/demo-machine" "$machine")
    export KESTRUNE_DRIVES="c:=$collection/c"
    "$bin/kestrune-testserver" --user demo:demo --data "$collection/server" "$machine/files" 0 > "$machine/server.url" &
    server=$!
    for _ in $(seq 300); do grep -q http "$machine/server.url" && break; sleep 0.1; done
    host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$machine/server.url")
    "${display[@]}" "$bin/kestrune_search_bench" "$host" "$search" 2>/dev/null | tee -a "$results" | sed "s/^/run $run: /"
    kill "$server"; wait "$server" 2>/dev/null || true
  )
  rm -rf "$machine"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk '{v[NR]=$1} END {if (NR) printf "median %s (%s-%s)", v[int((NR+1)/2)], v[1], v[NR]}'; }
echo "first window, s:  $(awk '{print $2}' "$results" | median)"
echo "end, s:           $(awk '{print $4}' "$results" | median)"
echo "processor, s:     $(awk '{print $6}' "$results" | median)"
echo "peak, MiB:        $(awk '{print $8}' "$results" | median)"
echo "longest stall, ms: $(awk '{print $10}' "$results" | median)"
