#!/bin/bash
# compare_run and compare_shared.sh over a small collection: a folder given relative to where they
# start is found, and a run that would time nothing (no drive, a search that found no file, a
# compare that found no installation, a side that measured nothing) fails and says why.
#   compare_run_test.sh <build folder>
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

"$build/bin/kestrune-collection" --games 4 --files 2000 --apps 40 "$work/made" > /dev/null || { echo "no collection made"; exit 1; }

# A copy of the collection for one row, changed by the row's own command (run in the copy).
copy() {
  rm -rf "$work/row"
  cp -a "$work/made" "$work/row"
  (cd "$work/row" && eval "$1")
}
# name, what changes the copy, expected status, what its output holds (stdout and stderr together),
# the command, run in the copy's parent folder...
check() {
  local name=$1 change=$2 status=$3 expected=$4
  shift 4
  copy "$change"
  local out got
  out=$(cd "$work" && "$@" 2>&1)
  got=$?
  if [ "$got" -ne "$status" ] || ! grep -qE -- "$expected" <<< "$out"; then
    echo "$name: status $got (expected $status), output (expected to match '$expected'):"
    echo "$out"
    failed=1
  fi
}

measured='installations [1-9][0-9]* '
check "a relative folder" : 0 "$measured" "$build/bin/compare_run" collection row
check "search data kept by a run that found nothing" \
  "printf '<brc_searchdata search_start=\"\" search_end=\"\" refresh=\"0\"/>' > search.xml" \
  0 "$measured" "$build/bin/compare_run" collection "$work/row"
check "a collection without its drive" "rm -rf c" 1 "no drive C: .*/row/c is not a folder" \
  "$build/bin/compare_run" collection "$work/row"
check "a drive where the search finds no file" "rm -rf c && mkdir c" 1 "found no file: nothing to compare" \
  "$build/bin/compare_run" collection "$work/row"
check "a drive with no installation on it" "rm -rf c && mkdir c && echo other > c/other.exe" 1 \
  "found no installation in .*/row: nothing was measured" "$build/bin/compare_run" collection "$work/row"

# An other build whose compare_run times an empty compare and ends well, as one did.
mkdir -p "$work/empty/bin"
cat > "$work/empty/bin/compare_run" << 'EOF'
#!/bin/sh
[ "$1" = collection ] || { echo "usage: collection <folder>" >&2; exit 2; }
printf '<kst_gamedata/>' > "$3"
echo "installations 0 candidates 0; job 1.0 ms (processor 1.0 ms), 0 turns; longest stretch without a turn 0.0 ms before the first application, 0.0 ms from there on"
EOF
chmod +x "$work/empty/bin/compare_run"
check "the script, a collection relative to where it starts" : 0 "the job: .* pair ratio" \
  "$here/compare_shared.sh" "$build" "$build" 1 10 2000 row
check "the script, a side that measured nothing" : 1 "B \(.*/empty\) found no installation .*: nothing was measured" \
  "$here/compare_shared.sh" "$build" "$work/empty" 1 10 2000 row

[ "$failed" -eq 0 ] && echo "folders found from where the programs start; every empty measurement refused with its reason"
exit "$failed"
