#!/usr/bin/env bash
# Compare (compare_run: inline, over generated data) at scale 1 beside scale 2, each a whole
# process, taken in turn: 5,000 applications x 2 versions x 10 files against 100,000 found files,
# then both doubled. A time ratio near 0.5 means the cost stays linear. The results are checked
# first (200 x scale installations, two candidate versions each); then one more run of each
# prints where its time went, teardown (freeing everything at the end) apart.
#
# Usage: compare_scale.sh [build-folder] [pairs]     (defaults: build/default, 7)
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-7}
run="$build/bin/compare_run"
[ -x "$run" ] || { echo "no $run: cmake --build $build --target compare_run" >&2; exit 1; }

work=$(mktemp -d --tmpdir compare_scale.XXXXXX)
trap 'rm -rf "$work"' EXIT

bench_machine
for scale in 1 2; do
  "$run" make "$work/s$scale" "$scale"
  out=$("$run" run "$work/s$scale")
  echo "scale $scale: $out"
  case "$out" in
    "installations $((200 * scale)) candidates $((400 * scale)) "*) ;;
    *) echo "scale $scale: expected $((200 * scale)) installations with $((400 * scale)) candidates" >&2; exit 1 ;;
  esac
done
bench_pairs "$pairs" "compare_run scale 1" "exec '$run' run '$work/s1'" "compare_run scale 2" "exec '$run' run '$work/s2'"
for scale in 1 2; do
  echo "  scale $scale: $("$run" run "$work/s$scale" | sed 's/.*; //')"
done
echo "$(bench_machine | tail -n1) at the end"
