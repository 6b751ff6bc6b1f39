#!/bin/bash
# The README's main command, offscreen: tools/run-client makes the demo machine and starts the test
# server and the client; once the main window is up, the script is asked to stop, and the client
# must close cleanly, having said nothing of the web engine's set-up. The home the run was given stays
# untouched, and the demo machine goes.
#   run_client_test.sh <tools/run-client> <build folder>
set -u
. "$(dirname "$0")/wait_until.sh"
work=$(mktemp -d)
trap 'kill "$script" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/home"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen HOME="$work/home" TMPDIR="$work"
unset KESTRUNE_HOME KESTRUNE_DATA XDG_CONFIG_HOME XDG_DATA_HOME
"$1" "$2" > "$work/out" 2> "$work/err" &
script=$!
wait_until grep -q "kestrune: running" "$work/err"
grep -q "kestrune: running, login server 127.0.0.1:" "$work/err" || { cat "$work/out" "$work/err"; exit 1; }
machine=$(sed -n 's|^demo machine: \([^ ]*\) .*|\1|p' "$work/out")
[ -d "$machine/c/Games/Harbour Siege" ] || { cat "$work/out"; echo "no demo machine with its games"; exit 1; }
kill -TERM "$script"
wait "$script"
grep -q "kestrune: closed" "$work/err" || { cat "$work/out" "$work/err"; echo "not closed"; exit 1; }
grep -q "user demo, password demo" "$work/out" || { cat "$work/out"; exit 1; }
# The web engine's report of its set-up is not for the user: it stays off the terminal unless asked for.
! grep -q "qt.webenginecontext" "$work/err" || { cat "$work/err"; echo "the engine's set-up reached the terminal"; exit 1; }
[ ! -e "$machine" ] || { echo "the demo machine $machine was left behind"; exit 1; }
[ -z "$(ls -A "$work/home")" ] || { echo "the run wrote into the user's home:"; find "$work/home"; exit 1; }
echo "run-client started the client on its demo machine and closed it"
