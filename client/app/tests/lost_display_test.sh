#!/bin/bash
# The X server goes away under the running client: the client closes the ordinary way (it says
# "kestrune: closed" once its close has run) and ends with status 1 within seconds, instead of
# ending with nothing of its close done or living on.
#   lost_display_test.sh <kestrune program> <kestrune-testserver program>
set -u
program=$1
server_program=$2
work=$(mktemp -d)
xvfb= server= client=
trap 'for p in $client $server $xvfb; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
. "$(dirname "$0")/client_run.sh"

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r number < "$work/display"
[ -n "$number" ] || { echo "no virtual X server"; exit 1; }
export DISPLAY=":$number"

start_server "$server_program"
start_client "$program"

kill -TERM "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
if ! wait_until gone "$client"; then
  echo "the client lives on $generous s after its display went away"; cat "$work/client.err"; exit 1
fi
wait "$client"
status=$?
client=
grep -q "kestrune: closed" "$work/client.err" || { cat "$work/client.err"; echo "ended without its close"; exit 1; }
[ "$status" -eq 1 ] || { cat "$work/client.err"; echo "exit status $status"; exit 1; }
echo "closed and ended when its display went away"
