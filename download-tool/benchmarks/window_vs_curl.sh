#!/usr/bin/env bash
# The download tool with its window shown (on a virtual X display) beside `curl -o`, each a whole
# process, taken in turn: one file from the loopback test server (the server service answers the
# tool's download reports) into a folder on disk. Every download is checked equal to the served
# file with cmp before anything is timed.
#   download-tool/benchmarks/window_vs_curl.sh [build folder] [pairs] [MiB]   (build/default, 7, 1024)
# Without a display it runs itself under xvfb-run; one X server serves every run, so neither side
# pays for starting one. Each side's start-up alone (the same with a 1 KiB file) is timed too, so
# that the transfer's own throughput can be told apart from the cost of starting a windowed program
# (shared libraries, Qt, the window, the server reports). The files live under $KSD_BENCH_DIR (default: a new folder in $TMPDIR or
# /tmp); say where the folder's file system is when quoting figures. Not part of the tests.
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${KSD_BENCH_UNDER_XVFB:-}" ]; then
  export KSD_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
cd "$(dirname "$0")/../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-7}
mib=${3:-1024}
bin="$build/bin"
for program in kestrune-testserver ksdownload; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: cmake --build $build --target $program" >&2; exit 1; }
done
work=${KSD_BENCH_DIR:-$(mktemp -d --tmpdir ksd-bench.XXXXXX)}
mkdir -p "$work/serve" "$work/out" "$work/home" "$work/runtime"
chmod 0700 "$work/runtime"
name="bench-${mib}m.bin"
file="$work/serve/$name"
size=$((mib * 1024 * 1024))
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne "$size" ]; then
  head -c "$size" /dev/urandom >"$file"
fi
head -c 1024 /dev/urandom >"$work/serve/tiny.bin"

# The server reads the request key from the same settings as the tool.
KESTRUNE_HOME="$work/home" "$bin/kestrune-testserver" "$work/serve" >"$work/url.txt" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$work"/out/*' EXIT
for _ in $(seq 50); do [ -s "$work/url.txt" ] && break; sleep 0.1; done
base="$(head -n1 "$work/url.txt")"
host=$(echo "$base" | sed -E 's#^[a-z]+://([^/]+)/.*#\1#')

# The tool's argument file, as the client writes it: nine fields joined by "|", mode 0600. Type
# "demo" (a patch must lie in the patch folder); field 8 "0": nothing is opened when done.
env_vars="KESTRUNE_HOME='$work/home' XDG_RUNTIME_DIR='$work/runtime' XDG_DATA_HOME='$work/home/data' QT_QPA_PLATFORM=xcb"
# Sets ours_cmd, curl_cmd, remove_ours and remove_curl for the served file $1, and checks that both
# sides bring it whole.
sides() {
  local served=$1 ours="$work/out/ksdownload-$1" theirs="$work/out/curl-$1" args="$work/runtime/$1.args"
  printf '%s' "42|72|$base$served|$ours|Bench|$host|Test Server|demo|0" >"$args"
  chmod 0600 "$args"
  ours_cmd="$env_vars exec '$bin/ksdownload' '$args'"
  curl_cmd="exec curl -s -o '$theirs' '$base$served'"
  # A file or partial file left by the last run would make the tool ask; removed untimed.
  remove_ours="rm -f '$ours' '$work/out/_ksdownload-$1.ksd'*"
  remove_curl="rm -f '$theirs'"
  bash -c "$remove_ours"; bash -c "$ours_cmd" >/dev/null 2>&1
  cmp -s "$work/serve/$served" "$ours" || { echo "ksdownload: $served differs" >&2; exit 1; }
  bash -c "$remove_curl"; bash -c "$curl_cmd"
  cmp -s "$work/serve/$served" "$theirs" || { echo "curl: $served differs" >&2; exit 1; }
}

bench_machine
echo "display: $DISPLAY (Xvfb); folder: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')), $mib MiB, checked with cmp"
rate() { awk -v s="$1" -v m="$mib" 'BEGIN { printf "%.0f MiB/s", m / s }'; }
sides "$name"
bench_pairs "$pairs" "ksdownload, window shown" "$ours_cmd" "curl -o" "$curl_cmd" "$remove_ours" "$remove_curl"
whole_a=$BENCH_MEDIAN_A whole_b=$BENCH_MEDIAN_B
echo "  throughput: ours $(rate "$whole_a"), curl $(rate "$whole_b"); ours/curl $(awk -v r="$BENCH_RATIO" 'BEGIN { printf "%.2f", 1 / r }')x"
echo "start-up alone (the same with a 1 KiB file):"
sides tiny.bin
bench_pairs "$pairs" "ksdownload, window shown, 1 KiB" "$ours_cmd" "curl -o, 1 KiB" "$curl_cmd" "$remove_ours" "$remove_curl"
awk -v a="$whole_a" -v b="$whole_b" -v sa="$BENCH_MEDIAN_A" -v sb="$BENCH_MEDIAN_B" -v m="$mib" 'BEGIN {
  printf "  transfer after start-up (medians less the 1 KiB medians): ours %.0f MiB/s, curl %.0f MiB/s; ours/curl %.2fx\n",
    m / (a - sa), m / (b - sb), (b - sb) / (a - sa) }'
echo "$(bench_machine | tail -n1) at the end"
