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
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -ne 0 ] || QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS --no-sandbox"
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
  machine=$(mktemp -d -t kestrune-bench.XXXXXX)
  (
    while IFS= read -r line; do export "$line"; done < <("$here/tools/demo-machine" "$machine")
    "$bin/kestrune-testserver" --user demo:demo "$machine/files" 0 > "$machine/server.url" &
    server=$!
    for _ in $(seq 100); do grep -q http "$machine/server.url" && break; sleep 0.1; done
    host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$machine/server.url")
    "${display[@]}" "$bin/kestrune_start_bench" "$host" 2>/dev/null | tee -a "$results" | sed "s/^/run $run: /"
    kill "$server"; wait "$server" 2>/dev/null || true
  )
  rm -rf "$machine"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk '{v[NR]=$1} END {if (NR) printf "median %s (%s-%s)", v[int((NR+1)/2)], v[1], v[NR]}'; }
echo "main window shown, s: $(awk '{print $2}' "$results" | median)"
echo "login complete, s:    $(awk '{print $4}' "$results" | median)"
echo "PSS once idle, MiB:   $(awk '{print $6}' "$results" | median)"
