#!/bin/bash
# Starts the client offscreen against a test server, waits until its main window is up, ends a
# second copy waiting on its box, closes the first the ordinary way (SIGTERM) and checks that both
# ended cleanly.
#   run_program.sh <kestrune program> <kestrune-testserver program>
set -u
program=$1
server_program=$2
work=$(mktemp -d)
second= server= client=
trap 'kill "$server" 2>/dev/null; kill "$client" 2>/dev/null; [ -z "$second" ] || kill -KILL "$second" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
. "$(dirname "$0")/client_run.sh"
start_server "$server_program"
start_client "$program"

# A second copy shows its box and waits for the user; a SIGTERM ends it there, cleanly, and the
# running copy neither notices nor logs anything of it.
"$program" "$host" 2> "$work/second.err" &
second=$!
wait_until grep -q "another copy is running" "$work/second.err" ||
  { cat "$work/second.err"; echo "the second copy did not see the first"; exit 1; }
sleep 0.5
kill -TERM "$second"
wait_until gone "$second" || { kill -KILL "$second"; echo "the second copy lived on after SIGTERM"; exit 1; }
wait "$second"
second_status=$?
[ "$second_status" -eq 0 ] || { cat "$work/second.err"; echo "second copy's exit status $second_status"; exit 1; }
logged=$(find "$work/data" -name error.log)
[ -z "$logged" ] || { cat $logged; echo "errors logged"; exit 1; }
kill -0 "$client" 2>/dev/null || { cat "$work/client.err"; echo "the first copy ended with the second"; exit 1; }

kill -TERM "$client"
wait "$client"
status=$?
grep -q "kestrune: closed" "$work/client.err" || { cat "$work/client.err"; echo "not closed"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ -f "$work/data/Data/gamedata.xml" ] || { echo "no data folder"; exit 1; }
echo "started, shown, a second copy ended by SIGTERM, and closed"
