#!/usr/bin/env bash
# The compare over a collection where a few file names are shared by thousands of applications that
# are not installed (kestrune-collection --shared-names: 10 of the 20 names that many games share,
# the default collection otherwise: 500 games among 1,000,000 files, 20,000 applications), as the
# client runs it (compare_run collection: feedback on, a loop that turns as the client's does), this
# build beside another one: the build before a change, with this compare_run built in it.
# The drive is searched once and both sides compare the same search data; their results are checked
# equal first (the compare times aside). Whole processes taken in turn (testing/bench/pairs.sh), then
# the pair ratios of the job's own time and of its processor time (which drifts less on a busy
# machine), and each side's loop turns and longest stretches.
#
# Usage: compare_shared.sh BUILD OTHER-BUILD [pairs] [shared names] [files] [collection]
#   defaults: 7 pairs, 10 names, 1,000,000 files, made under $TMPDIR or /tmp (about 2 GB) and removed
#   after. With 20 names the collection is the project's own. A collection folder given and holding
#   a collection already is used as it is and kept (names and files then say nothing); one that does
#   not exist yet is made there and kept. The builds are named from the project's root, the collection
#   from where the script is started.
# A side that measured nothing (no installation found) fails the run with its own words.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD OTHER-BUILD [pairs] [shared names] [files] [collection]" >&2; exit 2; }
collection=${6:-}
if [ -n "$collection" ]; then
  collection=$(realpath -m -- "$collection")
fi
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=$1
other=$2
pairs=${3:-7}
names=${4:-10}
files=${5:-1000000}
for program in "$build/bin/compare_run" "$other/bin/compare_run"; do
  [ -x "$program" ] || { echo "no $program: cmake --build ${program%/bin/*} --target ${program##*/}" >&2; exit 1; }
done
{ "$other/bin/compare_run" 2>&1 || true; } | grep -q 'collection <folder>' ||
  { echo "$other/bin/compare_run has no collection command: build this compare_run.cpp there" >&2; exit 1; }

work=$(mktemp -d --tmpdir compare_shared.XXXXXX)
trap 'rm -rf "$work"' EXIT

bench_machine
if [ -z "$collection" ]; then
  collection=$work/c
fi
if [ -f "$collection/truth.tsv" ]; then
  echo "  the collection in $collection"
else
  [ -x "$build/bin/kestrune-collection" ] ||
    { echo "no $build/bin/kestrune-collection: cmake --build $build --target kestrune-collection" >&2; exit 1; }
  "$build/bin/kestrune-collection" --shared-names "$names" --files "$files" "$collection" | sed 's/^/  /'
fi
# The first run searches the drive and keeps the search data for every run after it.
stamped='s/compare_(start|end)="[^"]*"//g'
for side in A B; do
  bin=$build
  [ $side = A ] || bin=$other
  # Taken apart from the echo: a failure inside an argument would not stop the script.
  out=$("$bin/bin/compare_run" collection "$collection" "$work/result$side.xml") ||
    { echo "$side ($bin): compare_run failed${out:+: $out}" >&2; exit 1; }
  echo "$side ($bin): $out"
  # The other build's compare_run may be one that times an empty compare and ends well.
  case "$out" in
    "installations 0 "* | "") echo "$side ($bin) found no installation in $collection: nothing was measured" >&2; exit 1 ;;
  esac
done
cmp <(sed -E "$stamped" "$work/resultA.xml") <(sed -E "$stamped" "$work/resultB.xml") >/dev/null ||
  { echo "the two builds' results differ" >&2; exit 1; }

run() { echo "exec '$1/bin/compare_run' collection '$collection' >>'$work/$2.txt'"; }
bench_pairs "$pairs" "this build" "$(run "$build" A)" "the other build" "$(run "$other" B)"
# The job's own time, pair by pair (each side's first line is its warm-up).
paste -d' ' <(tail -n +2 "$work/A.txt") <(tail -n +2 "$work/B.txt") | awk '
  function median(v, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function value(line, after,   rest) { rest = substr(line, index(line, after) + length(after)); return rest + 0 }
  {
    split($0, halves, "installations"); a = "installations" halves[2]; b = "installations" halves[3]
    n++; ja[n] = value(a, "job "); jb[n] = value(b, "job "); r[n] = ja[n] / jb[n]
    ca[n] = value(a, "processor "); cb[n] = value(b, "processor "); c[n] = ca[n] / cb[n]
    ta[n] = value(a, "ms), "); tb[n] = value(b, "ms), ")
    sa[n] = value(a, "application, "); sb[n] = value(b, "application, ")
  }
  function report(what, x, y, q,   i, lo, hi) {
    lo = hi = q[1]; for (i = 2; i <= n; i++) { if (q[i] < lo) lo = q[i]; if (q[i] > hi) hi = q[i] }
    printf "  the job%s: %.0f ms against %.0f ms, pair ratio median %.2f (range %.2f-%.2f)\n", what, median(x, n), median(y, n), median(q, n), lo, hi
  }
  END {
    report("", ja, jb, r)
    report("'"'"'s processor time", ca, cb, c)
    printf "  loop turns %d against %d; longest stretch without a turn while matching: median %.0f ms against %.0f ms\n", ta[1], tb[1], median(sa, n), median(sb, n)
  }'
echo "$(bench_machine | tail -n1) at the end"
