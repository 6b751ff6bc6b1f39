#!/usr/bin/env bash
# The installer's RAR extraction (installer_rar_bench extract: the seven entry points, every block
# to a progress callback, names, links and the CRC of every entry checked) beside `bsdtar -xf`,
# both on libarchive, each a whole process, taken in turn. Two stored RAR 4 packages from our own
# writer: 8 entries of 128 MiB, and 16,384 entries of 4 KiB in 64 folders. Each is extracted into
# tmpfs (/dev/shm) and into a folder on disk; both sides' trees are checked equal (diff -r) first.
# Then the small package again over a tree it made already, as a reinstall writes it: every entry
# replaces a file that is there (ours keeps each old file whole until its new content is complete).
# Then each package over the tree of an older version, as a patched game is reinstalled: every
# file differs from the old one in its last byte or in its middle byte, its last 64 KiB the same
# (the big package, one older version each), or in its first byte (the small one). With a build
# before, ours is also timed beside that build's in each reinstall; each pair is timed in wall and
# in processor time (user and system).
#   installer/rar/benchmarks/extract_vs_bsdtar.sh [build folder] [pairs] [big entry MiB] [build before]
#                                                  (build/default, 7, 128, none)
# Needs bsdtar (Debian: libarchive-tools). The packages live under $RAR_BENCH_DIR (default: a new
# folder in $TMPDIR or /tmp); say where its file system is when quoting figures. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/../../.."
source testing/bench/pairs.sh

build=${1:-build/default}
pairs=${2:-7}
big_mib=${3:-128}
before=${4:-}
bench="$build/bin/installer_rar_bench"
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target installer_rar_bench" >&2; exit 1; }
before_bench=${before:+$before/bin/installer_rar_bench}
[ -z "$before" ] || [ -x "$before_bench" ] || { echo "no $before_bench" >&2; exit 1; }
command -v bsdtar >/dev/null || { echo "no bsdtar: apt-get install libarchive-tools" >&2; exit 1; }
work=${RAR_BENCH_DIR:-$(mktemp -d --tmpdir rar-bench.XXXXXX)}
shm=$(mktemp -d /dev/shm/rar-bench.XXXXXX)
trap 'rm -rf "$shm"; rm -rf "$work"/out-*' EXIT

big="$work/big-8x${big_mib}m.rar"
small="$work/small-16384x4k.rar"
big_older="$work/big-8x${big_mib}m-older.rar"
big_middle="$work/big-8x${big_mib}m-middle.rar"
small_older="$work/small-16384x4k-older.rar"
[ -f "$big" ] || "$bench" make "$big" 8 $((big_mib * 1024 * 1024))
[ -f "$small" ] || "$bench" make "$small" 16384 4096
[ -f "$big_older" ] || "$bench" make "$big_older" 8 $((big_mib * 1024 * 1024)) last
[ -f "$big_middle" ] || "$bench" make "$big_middle" 8 $((big_mib * 1024 * 1024)) middle
[ -f "$small_older" ] || "$bench" make "$small_older" 16384 4096 first

# reinstall LABEL TREE_SETUP_OURS TREE_SETUP_THEIRS: ours beside bsdtar over what the setups leave,
# and beside the build before over the same.
reinstall() {
  echo "$1:"
  bench_pairs "$pairs" "ours (installer_rar_bench)" "$ours_cmd" "bsdtar -xf" "$theirs_cmd" "$2" "$3"
  if [ -n "$before" ]; then
    local earlier="$where/out-before"
    bench_pairs "$pairs" "ours (installer_rar_bench)" "$ours_cmd" "the build before" \
      "exec '$before_bench' extract '$package' '$earlier'" "$2" "${2//"$ours"/"$earlier"}"
    rm -rf "$earlier"
  fi
}

bench_machine
for package in "$big" "$small"; do
  for where in "$shm" "$work"; do
    ours="$where/out-ours" theirs="$where/out-bsdtar"
    fresh() { echo "rm -rf '$1' && mkdir '$1'"; }
    ours_cmd="exec '$bench' extract '$package' '$ours'"
    theirs_cmd="exec bsdtar -xf '$package' -C '$theirs'"
    bash -c "$(fresh "$ours")" && bash -c "$ours_cmd" >/dev/null
    bash -c "$(fresh "$theirs")" && bash -c "$theirs_cmd"
    diff -r "$ours" "$theirs" >/dev/null || { echo "$package: the extracted trees differ" >&2; exit 1; }
    echo "$(basename "$package") ($(du -m "$package" | cut -f1) MiB) into $where ($(df -T "$where" | awk 'NR == 2 { print $2 }')), trees checked equal:"
    bench_pairs "$pairs" "ours (installer_rar_bench)" "$ours_cmd" "bsdtar -xf" "$theirs_cmd" "$(fresh "$ours")" "$(fresh "$theirs")"
    if [ "$package" = "$small" ]; then
      reinstall "$(basename "$package") again over the tree it made in $where (a reinstall)" \
        "$(fresh "$ours") && $ours_cmd >/dev/null" "$(fresh "$theirs") && $theirs_cmd"
    fi
    olders=$([ "$package" = "$big" ] && echo "$big_older $big_middle" || echo "$small_older")
    for older in $olders; do
      reinstall "$(basename "$package") over the tree of $(basename "$older") in $where (a patched game reinstalled)" \
        "$(fresh "$ours") && exec '$bench' extract '$older' '$ours' >/dev/null" \
        "$(fresh "$theirs") && exec bsdtar -xf '$older' -C '$theirs'"
    done
    rm -rf "$ours" "$theirs"
  done
done
echo "$(bench_machine | tail -n1) at the end"
