#!/usr/bin/env bash
# The XML layer's reads beside an earlier build's, side by side in one run: the same program
# (xml_load_bench) run in turn against this build's layer and against the earlier build's library
# folder (its libxml.so found first), over application data of 1, 10 and 50 MB in each of ENCODINGS.
# Each process times its reads inside itself (the median of RUNS, the first of which loads the
# document for the first time and the rest again, as the client does); pairs are taken in turn, the
# first of each pair alternately this build and the earlier one, and the median and range of the
# pair ratios (this build / the earlier one) are printed per size, encoding and read, in wall time
# and in processor time.
#
#   platform/xml/benchmarks/load_vs_before.sh BUILD EARLIER_LIB_FOLDER [PAIRS] [RUNS] [MODES] [ENCODINGS] [SIZES]
#
# MODES: "load scan" by default (the check of the client's application data and the quick scan);
# "tree" adds the compact load. ENCODINGS: "UTF-8" by default; "ISO-8859-1", "UTF-16" (the same data
# converted and declared) and "TSCII" (a document of Tamil text whose text, read as UTF-8, is the
# size) may be added. SIZES: "1 10 50" by default, in MB.
#
# The earlier layer: a worktree of that commit, configured with the default preset and built with
# `cmake --build --preset default --target xml`; its build/default/lib is the folder to name.
set -euo pipefail
build=${1:?build folder}
earlier=${2:?the lib folder of the earlier build}
pairs=${3:-7}
runs=${4:-5}
modes=${5:-load scan}
encodings=${6:-UTF-8}
sizes=${7:-1 10 50}
bench="$build/bin/xml_load_bench"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../testing/bench/pairs.sh
source "$here/../../../testing/bench/pairs.sh"
bench_machine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in $sizes; do
  for encoding in $encodings; do
    file="$work/data$size-$encoding.xml"
    if [ "$encoding" = TSCII ]; then
      "$bench" tscii "$size" "$file"
    else
      "$bench" generate "$size" "$file" "$encoding"
    fi
    for mode in $modes; do
      if ! LD_LIBRARY_PATH="$earlier" "$bench" "$mode" "$file" 1 >/dev/null 2>&1; then
        printf '%3d MB %-10s %-4s the earlier build does not read it\n' "$size" "$encoding" "$mode"
        continue
      fi
      "$bench" "$mode" "$file" 1 >/dev/null
      rows=""
      for ((i = 0; i < pairs; i++)); do
        if ((i % 2 == 0)); then
          a=$("$bench" "$mode" "$file" "$runs")
          b=$(LD_LIBRARY_PATH="$earlier" "$bench" "$mode" "$file" "$runs")
        else
          b=$(LD_LIBRARY_PATH="$earlier" "$bench" "$mode" "$file" "$runs")
          a=$("$bench" "$mode" "$file" "$runs")
        fi
        rows+="$a $b"$'\n'
      done
      printf '%s' "$rows" | awk -v size="$size" -v encoding="$encoding" -v mode="$mode" '
        { n++; a[n] = $1; b[n] = $3; r[n] = $1 / $3; ca[n] = $2; cb[n] = $4; c[n] = $4 > 0 ? $2 / $4 : 1 }
        function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
        function median(v, n) { sort(v, n); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        END {
          ma = median(a, n); mb = median(b, n); mr = median(r, n); mc = median(c, n)
          printf "%3d MB %-10s %-4s this build %.4f s, earlier %.4f s, ratio %.3f (%.3f-%.3f); processor %.3f (%.3f-%.3f)\n", size, encoding, mode, ma, mb, mr, r[1], r[n], mc, c[1], c[n]
        }'
    done
    rm -f "$file"
  done
done
