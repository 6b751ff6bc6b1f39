#!/bin/bash
# Starts the client offscreen against a test server, waits until its main window is up, closes it
# the ordinary way (SIGTERM) and checks that it closed cleanly.
#   run_program.sh <kestrune program> <kestrune-testserver program>
set -u
program=$1
server_program=$2
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; kill "$client" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export KESTRUNE_HOME="$work/home" KESTRUNE_DATA="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen KESTRUNE_DRIVES="c:=$work/c"
mkdir -p "$work/c" "$work/files"

"$server_program" "$work/files" 0 > "$work/server.out" &
server=$!
for _ in $(seq 100); do grep -q http "$work/server.out" && break; sleep 0.1; done
host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$work/server.out")
[ -n "$host" ] || { echo "the test server did not start"; exit 1; }

"$program" "$host" 2> "$work/client.err" &
client=$!
for _ in $(seq 300); do grep -q "kestrune: running" "$work/client.err" && break; sleep 0.1; done
grep -q "kestrune: running, login server $host" "$work/client.err" || { cat "$work/client.err"; echo "no main window"; exit 1; }
kill -TERM "$client"
wait "$client"
status=$?
grep -q "kestrune: closed" "$work/client.err" || { cat "$work/client.err"; echo "not closed"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ -f "$work/data/Data/gamedata.xml" ] || { echo "no data folder"; exit 1; }
echo "started, shown and closed"
