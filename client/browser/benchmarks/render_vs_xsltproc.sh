#!/usr/bin/env bash
# The games view's render (view_render_bench render: the data file transformed by its view, the
# page as the pane gets it, written to a file) beside `xsltproc -o` with the same view over the same
# data, each a whole process, taken in turn. Before timing, the two pages are checked equal (cmp).
# The data: view_render_bench's game data of 1,000 and 10,000 installations (1.5 and 15 MB).
#
# Usage: render_vs_xsltproc.sh [build-folder] [pairs] [installations...]
#        (defaults: build/default, 7, 1000 10000; needs xsltproc)
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-7}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ $# -gt 0 ] || sizes=(1000 10000)
bench="$build/bin/view_render_bench"
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target view_render_bench" >&2; exit 1; }
command -v xsltproc >/dev/null || { echo "xsltproc is needed" >&2; exit 1; }

work=$(mktemp -d --tmpdir render_vs_xsltproc.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build"/share/kestrune/*.xsl* "$work/"

bench_machine
for n in "${sizes[@]}"; do
  data="$work/games$n.xml"
  "$bench" generate "$n" "$data"
  "$bench" render "$data" "$work/ours.html"
  xsltproc -o "$work/theirs.html" "$work/MyGames.xslt" "$data"
  cmp "$work/ours.html" "$work/theirs.html" || { echo "the pages differ at $n installations" >&2; exit 1; }
  echo "$n installations: data $(du -h "$data" | cut -f1), page $(du -h "$work/ours.html" | cut -f1), the same from both"
  bench_pairs "$pairs" "view_render_bench render" "exec '$bench' render '$data' '$work/ours.html'" \
    "xsltproc -o" "exec xsltproc -o '$work/theirs.html' '$work/MyGames.xslt' '$data'"
  rm -f "$data"
done
echo "$(bench_machine | tail -n1) at the end"
