#!/bin/bash
# Both programs' command lines as a user types them, with no display: --help and --version answer on
# standard output with status 0, an option they do not know is refused with one line of usage on
# standard error and status 2, all before anything of the desktop is touched (a program that
# reached for a display here would fail).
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
[ -e "$work/data" ] && { echo "a refused or answered start wrote its data folder"; failed=1; }
[ "$failed" -eq 0 ] && echo "answered and refused before any window"
exit "$failed"
