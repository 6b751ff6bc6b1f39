#!/usr/bin/env bash
# The search walk (search_walk: SearchCounter on, EnableFeedback off) beside `find TREE -type f`,
# each a whole process, taken in turn on the same trees from the page cache:
#   100,000 files in 10,001 folders, then twice that (the cost per file should not grow), then a
#   chain 500 folders deep holding 5,000 files (the cost per file should not grow with depth).
# Before timing, each tree's counts are checked equal: find's files against the walk's.
#
# Usage: walk_vs_find.sh [build-folder] [pairs]     (defaults: build/default, 7)
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-7}
walk="$build/bin/search_walk"
[ -x "$walk" ] || { echo "no $walk: cmake --build $build --target search_walk" >&2; exit 1; }

work=$(mktemp -d --tmpdir walk_vs_find.XXXXXX)
trap 'rm -rf "$work"' EXIT

# make_tree <tree> <top folders>: each top folder holds 99 sub-folders, and every folder 10 files.
# make_chain <tree> <depth>: one folder in another, <depth> deep, 10 files in each.
make_tree() {
  python3 - "$@" <<'PY'
import os, sys
root, kind, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
ext = ("exe", "dll", "dat", "txt", "pak")
def files(folder):
    for f in range(10):
        open(os.path.join(folder, "File%d.%s" % (f, ext[f % 5])), "w").close()
os.makedirs(root)
if kind == "wide":
    for t in range(n):
        top = os.path.join(root, "Game%03d" % t)
        for s in range(100):
            folder = top if s == 0 else os.path.join(top, "Data%02d" % s)
            os.makedirs(folder, exist_ok=True)
            files(folder)
else:
    fd = os.open(root, os.O_RDONLY)
    for d in range(n):
        os.mkdir("Level%03d" % d, dir_fd=fd)
        nxt = os.open("Level%03d" % d, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = nxt
        for f in range(10):
            os.close(os.open("File%d.%s" % (f, ext[f % 5]), os.O_WRONLY | os.O_CREAT, dir_fd=fd))
    os.close(fd)
PY
}

bench_machine
for shape in "wide 100" "wide 200" "chain 500"; do
  set -- $shape
  tree="$work/tree-$1-$2"
  make_tree "$tree" "$1" "$2"
  found=$(find "$tree" -type f | wc -l)
  folders=$(find "$tree" -type d | wc -l)
  ours=$("$walk" "$tree")
  echo "tree: $1, $found files in $folders folders; search_walk: $ours"
  case "$ours" in
    "files $found folders $folders "*) ;;
    *) echo "counts differ: find $found files in $folders folders" >&2; exit 1 ;;
  esac
  bench_pairs "$pairs" "search_walk" "exec '$walk' '$tree'" "find -type f" "exec find '$tree' -type f"
  awk -v a="$BENCH_MEDIAN_A" -v b="$BENCH_MEDIAN_B" -v n="$found" \
    'BEGIN { printf "  per file: search_walk %.2f us, find %.2f us\n", a / n * 1e6, b / n * 1e6 }'
  rm -rf "$tree"
done
echo "$(bench_machine | tail -n1) at the end"
