#!/usr/bin/env bash
# The XML layer's reads beside an earlier build's, side by side in one run: the same program
# (xml_load_bench) run in turn against this build's layer and against the earlier build's library
# folder (its libxml.so found first), over application data of 1, 10 and 50 MB. Each process times
# its reads inside itself (the median of RUNS); pairs are taken in turn (A B A B ...), and the median
# and range of the pair ratios (this build / the earlier one) are printed per size and read.
#
#   platform/xml/benchmarks/load_vs_before.sh BUILD EARLIER_LIB_FOLDER [PAIRS] [RUNS] [MODES]
#
# MODES: "load scan" by default (the check of the client's application data and the quick scan);
# "tree" adds the compact load.
#
# The earlier layer: a worktree of that commit, configured with the default preset and built with
# `cmake --build --preset default --target xml`; its build/default/lib is the folder to name.
set -euo pipefail
build=${1:?build folder}
earlier=${2:?the lib folder of the earlier build}
pairs=${3:-7}
runs=${4:-5}
modes=${5:-load scan}
bench="$build/bin/xml_load_bench"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../testing/bench/pairs.sh
source "$here/../../../testing/bench/pairs.sh"
bench_machine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 1 10 50; do
  "$bench" generate "$size" "$work/data$size.xml"
done
for size in 1 10 50; do
  for mode in $modes; do
    rows=""
    LD_LIBRARY_PATH="$earlier" "$bench" "$mode" "$work/data$size.xml" 1 >/dev/null
    "$bench" "$mode" "$work/data$size.xml" 1 >/dev/null
    for ((i = 0; i < pairs; i++)); do
      a=$("$bench" "$mode" "$work/data$size.xml" "$runs")
      b=$(LD_LIBRARY_PATH="$earlier" "$bench" "$mode" "$work/data$size.xml" "$runs")
      rows+="$a $b"$'\n'
    done
    printf '%s' "$rows" | awk -v size="$size" -v mode="$mode" '
      { n++; a[n] = $1; b[n] = $2; r[n] = $1 / $2 }
      function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
      function median(v, n) { sort(v, n); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
      END {
        ma = median(a, n); mb = median(b, n); mr = median(r, n)
        printf "%3d MB %-4s this build %.4f s, earlier %.4f s, ratio %.3f (%.3f-%.3f)\n", size, mode, ma, mb, mr, r[1], r[n]
      }'
  done
done
