#!/usr/bin/env bash
# The games view in the real web pane (view_pane_bench, under xvfb-run), in both its templates (My
# Games, the Version Management Console): seconds from the navigation to the page complete, and the
# longest stall of the window's thread meanwhile (a 5 ms timer on it), each run a whole process with
# the engine started and a page shown first.
#
# Usage: pane_stall.sh [build-folder] [runs] [installations...]
#        (defaults: build/default, 7, 500 5000 10000; needs xvfb-run)
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
runs=${2:-7}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ $# -gt 0 ] || sizes=(500 5000 10000)
pane="$build/bin/view_pane_bench"
[ -x "$pane" ] || { echo "no $pane: cmake --build $build --target view_pane_bench" >&2; exit 1; }
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -ne 0 ] || QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS --no-sandbox"

work=$(mktemp -d --tmpdir pane_stall.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build"/share/kestrune/*.xsl* "$work/"

median() { sort -n | awk '{ v[NR] = $1 } END { printf "median %s (%s-%s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
bench_machine
for n in "${sizes[@]}"; do
  for view in MyGames VMCGames; do
    data="$work/games$n.xml"
    "$build/bin/view_render_bench" generate "$n" "$data" "$view.xslt"
    : > "$work/runs"
    for run in $(seq "$runs"); do
      xvfb-run -a -s "-screen 0 1280x1024x24" "$pane" "$data" 2>/dev/null | tee -a "$work/runs" | sed "s/^/  $view run $run: /"
    done
    echo "$n installations, $view: page complete, s: $(awk '{ print $3 }' "$work/runs" | median);" \
      "longest stall, ms: $(awk '{ print $7 }' "$work/runs" | median)"
    rm -f "$data"
  done
done
echo "$(bench_machine | tail -n1) at the end"
