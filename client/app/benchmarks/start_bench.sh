#!/bin/bash
# The client's start as whole processes: seconds from the process's start to the main window shown
# and to the login complete (through the login window), and the memory (PSS) of the client with its
# web engine's processes once idle; each run on a fresh demo machine against the test server.
#   client/app/benchmarks/start_bench.sh [build folder] [runs]     (defaults: build/default, 7)
# Without a display it runs under xvfb-run. Prints each run, then the medians and ranges.
set -eu
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$here/build/default}
runs=${2:-7}
bin="$build/bin"
[ -x "$bin/kestrune_start_bench" ] && [ -x "$bin/kestrune-testserver" ] || { echo "build first" >&2; exit 1; }
results=$(mktemp)
trap 'rm -f "$results"' EXIT
. "$here/client/app/benchmarks/clientruns.sh"

machine_line
for run in $(seq "$runs"); do
  bench_run "$run" "$bin/kestrune_start_bench"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "main window shown, s: $(awk '{print $2}' "$results" | median)"
echo "login complete, s:    $(awk '{print $4}' "$results" | median)"
echo "PSS once idle, MiB:   $(awk '{print $6}' "$results" | median)"
