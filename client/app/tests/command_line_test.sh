#!/bin/bash
# Both programs' command lines as a user types them, with no display: --help and --version answer on
# standard output with status 0, an option they do not know is refused with one line of usage on
# standard error and status 2, all before anything of the desktop is touched (a program that
# reached for a display here would fail); a start that would need a display says in one line that
# none could be opened, with status 1.
#   command_line_test.sh <kestrune program> <ksdownload program>
set -u
kestrune=$1
ksdownload=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb KESTRUNE_HOME="$work/home" KESTRUNE_DATA="$work/data" XDG_RUNTIME_DIR="$work"
failed=0

# program, expected status, where the answer goes (out/err), what it starts with, arguments...
check() {
  local program=$1 status=$2 stream=$3 start=$4
  shift 4
  "$program" "$@" > "$work/out" 2> "$work/err"
  local got=$? answer other
  if [ "$stream" = out ]; then answer="$work/out" other="$work/err"; else answer="$work/err" other="$work/out"; fi
  if [ "$got" -ne "$status" ] || [ -s "$other" ] || [[ "$(head -c ${#start} "$answer")" != "$start" ]] ||
     { [ "$stream" = err ] && [ "$(wc -l < "$answer")" -ne 1 ]; }; then
    echo "$(basename "$program") $*: status $got (expected $status), stdout:"; cat "$work/out"
    echo "stderr:"; cat "$work/err"
    failed=1
  fi
}

check "$kestrune" 0 out "Usage: kestrune" --help
check "$kestrune" 0 out "kestrune " --version
check "$kestrune" 2 err "kestrune: unknown option '-x'" -x --bogus
check "$kestrune" 2 err "kestrune: 'not a host' cannot be" not a host
check "$ksdownload" 0 out "Usage: ksdownload" --help
check "$ksdownload" 0 out "ksdownload " --version
check "$ksdownload" 2 err "ksdownload: unknown option '--bogus'" --bogus

# Where no display can be opened (over ssh, or a display that does not answer), each program says so
# in one line and ends with 1 before Qt is touched, which would abort (134) with advice to reinstall.
# The environment's changes (as env takes them), the program, what it says first, its arguments...
no_display() {
  local changes=$1 program=$2 start=$3
  shift 3
  # shellcheck disable=SC2086 # the changes are words of their own
  check env 1 err "$start" $changes "$program" "$@"
}
for program in "$kestrune" "$ksdownload"; do
  name=$(basename "$program")
  arguments=()
  [ "$name" = ksdownload ] && arguments=("$work/request")
  no_display "" "$program" "$name: no display could be opened: DISPLAY is not set" "${arguments[@]}"
  no_display "-u QT_QPA_PLATFORM" "$program" "$name: no display could be opened: DISPLAY is not set" "${arguments[@]}"
  no_display "DISPLAY=:4093" "$program" "$name: no display could be opened: DISPLAY=:4093 does not answer" "${arguments[@]}"
  no_display "QT_QPA_PLATFORM=wayland" "$program" "$name: no display could be opened: WAYLAND_DISPLAY is not set" \
    "${arguments[@]}"
done
[ -e "$work/data" ] && { echo "a refused or answered start wrote its data folder"; failed=1; }
[ "$failed" -eq 0 ] && echo "answered, refused and told of no display before any window"
exit "$failed"
