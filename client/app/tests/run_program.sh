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
# A loaded two-core machine may take long to start the web engine: wait up to 90 s.
for _ in $(seq 900); do grep -q "kestrune: running" "$work/client.err" && break; kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
if ! grep -q "kestrune: running, login server $host" "$work/client.err"; then
  echo "--- client's standard error:"; cat "$work/client.err"
  echo "--- server:"; cat "$work/server.out"
  kill -0 "$client" 2>/dev/null && echo "no main window after 90 s, the client still runs" || echo "the client ended without a main window"
  exit 1
fi
kill -TERM "$client"
wait "$client"
status=$?
grep -q "kestrune: closed" "$work/client.err" || { cat "$work/client.err"; echo "not closed"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ -f "$work/data/Data/gamedata.xml" ] || { echo "no data folder"; exit 1; }
echo "started, shown and closed"
