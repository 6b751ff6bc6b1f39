#!/bin/bash
# The games search over a generated collection (kestrune-collection) by the real client, its
# windows shown (under xvfb-run without a display), against the test server with the collection's
# data: kestrune_search_bench logs in, gets the latest data and searches, each run in a fresh home.
#   client/app/benchmarks/collection_search.sh <build folder> <collection> [runs] [search folder]
#   (defaults: 3 runs, C:\)
# Prints each run (seconds to the run's first window, "-" when it opened none, and to its end;
# processor seconds, peak MiB and the window's longest stall in ms over the run; the installations
# stored), then the medians and ranges.
set -eu
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:?build folder}
collection=$(cd "${2:?collection folder}" && pwd)
runs=${3:-3}
search=${4:-'C:\'}
bin="$build/bin"
[ -x "$bin/kestrune_search_bench" ] && [ -x "$bin/kestrune-testserver" ] || { echo "build first" >&2; exit 1; }
[ -d "$collection/c" ] && [ -f "$collection/server/applicationdata.xml" ] || { echo "no collection in $collection" >&2; exit 1; }
results=$(mktemp)
trap 'rm -f "$results"' EXIT
. "$here/client/app/benchmarks/clientruns.sh"
# A home of its own for each run, its drive C: the collection's.
machine_env=("KESTRUNE_DRIVES=c:=$collection/c")
server_options=(--data "$collection/server")

machine_line
for run in $(seq "$runs"); do
  bench_run "$run" "$bin/kestrune_search_bench" "$search"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "first window, s:  $(awk '$2 != "-" {print $2}' "$results" | median)"
echo "end, s:           $(awk '{print $4}' "$results" | median)"
echo "processor, s:     $(awk '{print $6}' "$results" | median)"
echo "peak, MiB:        $(awk '{print $8}' "$results" | median)"
echo "longest stall, ms: $(awk '{print $10}' "$results" | median)"
