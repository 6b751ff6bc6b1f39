#!/usr/bin/env bash
# The search walk beside `find TREE -type f | wc -l` on the same generated trees, in the same run,
# both from the page cache: 100,000 files in 10,000 folders, then twice that, so that the cost per
# file can be compared. Prints the best of 5 runs of each.
#
# Usage: walk_vs_find.sh [build-folder]      (default build/default)
set -euo pipefail
cd "$(dirname "$0")/../../.."

build=${1:-build/default}
runs=5
bench="$build/bin/walk_benchmark"
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target walk_benchmark" >&2; exit 1; }

work=$(mktemp -d --tmpdir walk_vs_find.XXXXXX)
trap 'rm -rf "$work"' EXIT

# <tree> <top folders>: each top folder holds 99 sub-folders, and every folder 10 files.
make_tree() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, tops = sys.argv[1], int(sys.argv[2])
for t in range(tops):
    top = os.path.join(root, "Game%03d" % t)
    for s in range(100):
        folder = top if s == 0 else os.path.join(top, "Data%02d" % s)
        os.makedirs(folder, exist_ok=True)
        for f in range(10):
            open(os.path.join(folder, "File%d.%s" % (f, ("exe", "dll", "dat", "txt", "pak")[f % 5])), "w").close()
PY
}

for tops in 100 200; do
  tree="$work/tree$tops"
  make_tree "$tree" "$tops"
  find "$tree" >/dev/null
  best=""
  for _ in $(seq $runs); do
    start=$(date +%s%N)
    count=$(find "$tree" -type f | wc -l)
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  folders=$(find "$tree" -type d | wc -l)
  echo "tree: $count files in $folders folders"
  echo "  find -type f | wc -l: best ${best} ms"
  SEARCH_BENCH_TREE="$tree" "$bench" --benchmark_format=csv 2>/dev/null |
    awk -F, '
      /^"SearchWalk\/iterations:1\/repeats:[0-9]+\/real_time",/ { ms = $3; if (best == "" || ms < best) best = ms }
      END { printf "  search walk (SearchCounter on, EnableFeedback off): best %.0f ms\n", best }'
  rm -rf "$tree"
done
