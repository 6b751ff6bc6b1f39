#!/usr/bin/env bash
# The games search over a generated collection (kestrune-collection), the whole road from the
# search button through the stored results (main_search_bench --collection, one run a process),
# beside what a collection manager does over the same tree: `find TREE -type f` and
# `rhash --crc32 -r TREE`, one after the other. Then the doublings, each beside the collection
# itself: the same machine with twice the applications, and twice the files the search walks (from
# C:\ twice the files on the drive with the same games; from a folder of the games, twice the games
# and files). Whole processes taken in turn (testing/bench/pairs.sh). A user searches with the
# application data stored already (after GET LATEST DATA): the client's store of each collection is
# written once before anything is timed (main_search_bench --prepare), and each timed process loads
# it as the client's start-up does. Before timing, every collection's search must store each
# installation at the version its truth gives. Last, the refresh of what the search of the base
# collection stored (REFRESH GAMES, main_search_bench --refresh), checked the same way, beside the
# same search made again over what it stored (--again), as a user's second search runs.
#
# Usage: collection_bench.sh [build-folder] [pairs] [games files applications [search folder]]
#   defaults: build/default, 3, and the large library: 500 games, 1,000,000 files, 20,000
#   applications, searched from C:\ (C:\Games holds the games). Needs rhash. The collections are
#   made under $TMPDIR or /tmp (about 5.5 GB for the large library, twice that for twice the files).
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-3}
games=${3:-500}
files=${4:-1000000}
apps=${5:-20000}
search=${6:-'C:\'}
bench="$build/bin/main_search_bench"
make="$build/bin/kestrune-collection"
for program in "$bench" "$make" "$build/bin/kestrune-testserver"; do
  [ -x "$program" ] || { echo "no $program: cmake --build $build" >&2; exit 1; }
done
command -v rhash >/dev/null || { echo "rhash is not installed (apt-get install rhash)" >&2; exit 1; }
case "$search" in
  [Cc]:\\*) ;;
  *) echo "the search folder is a folder of drive C: such as 'C:\\Games'" >&2; exit 1 ;;
esac

work=$(mktemp -d --tmpdir collection_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# tree <collection>: the Linux folder of the search folder.
tree() {
  local below=${search:3}
  below=${below%\\}
  printf '%s/c%s' "$1" "${below:+/${below//\\//}}"
}

bench_machine
"$make" --games "$games" --files "$files" --apps "$apps" "$work/base" | sed 's/^/  base: /'
"$make" --games "$games" --files "$files" --apps $((apps * 2)) "$work/apps2" | sed 's/^/  applications x2: /'
# The same machine as the base (the generator gives the same drive for more applications).
rm -rf "$work/apps2/c" && ln -s "$work/base/c" "$work/apps2/c"
if [ "$(tree "$work/base")" = "$work/base/c" ]; then
  "$make" --games "$games" --files $((files * 2)) --apps "$apps" "$work/files2" | sed 's/^/  files x2: /'
else
  "$make" --games $((games * 2)) --files $((files * 2)) --apps "$apps" "$work/files2" | sed 's/^/  files x2: /'
fi

for c in base apps2 files2; do
  "$bench" --collection "$work/$c" --prepare
  out=$("$bench" --collection "$work/$c" --search "$search" 1) || { echo "$c: $out" >&2; exit 1; }
  echo "$c, search $search over $(find "$(tree "$work/$c")/" -type f | wc -l) files:"
  echo "$out" | sed 's/^/  /'
done

# The game data of a search, kept beside the collection, made by the first of these runs.
for again in --refresh --again; do
  out=$("$bench" --collection "$work/base" --search "$search" $again 1) || { echo "base $again: $out" >&2; exit 1; }
  echo "base, $again over what the search of $search stored:"
  echo "$out" | sed 's/^/  /'
done

run() { echo "exec '$bench' --collection '$work/$1' --search '$search' ${2:-} 1"; }
base_tree=$(tree "$work/base")
bench_pairs "$pairs" "games search" "$(run base)" "find + rhash --crc32" \
  "find '$base_tree' -type f >/dev/null && exec rhash --crc32 -r '$base_tree' >/dev/null"
bench_pairs "$pairs" "applications x2" "$(run apps2)" "games search" "$(run base)"
bench_pairs "$pairs" "files x2" "$(run files2)" "games search" "$(run base)"
bench_pairs "$pairs" "refresh" "$(run base --refresh)" "games search again" "$(run base --again)"
echo "$(bench_machine | tail -n1) at the end"
