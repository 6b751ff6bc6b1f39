# Sourced by the program's script tests: a machine of its own in $work, the test server on it and
# the client against it. Sets $host, $server and $client; a step that fails ends the test.
. "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"
mkdir -m 700 "$work/runtime"
export KESTRUNE_HOME="$work/home" KESTRUNE_DATA="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export KESTRUNE_DRIVES="c:=$work/c"
mkdir -p "$work/c" "$work/files"

# start_server <kestrune-testserver program>
start_server() {
  "$1" "$work/files" 0 > "$work/server.out" &
  server=$!
  wait_until grep -qs http "$work/server.out"
  host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$work/server.out")
  [ -n "$host" ] || { echo "the test server did not start"; exit 1; }
}

running_or_gone() { grep -q "kestrune: running" "$work/client.err" || gone "$client"; }

# start_client <kestrune program>: its standard error in $work/client.err, its main window up.
start_client() {
  "$1" "$host" 2> "$work/client.err" &
  client=$!
  wait_until running_or_gone
  if ! grep -q "kestrune: running, login server $host" "$work/client.err"; then
    echo "--- client's standard error:"; cat "$work/client.err"
    echo "--- server:"; cat "$work/server.out"
    gone "$client" && echo "the client ended without a main window" || echo "no main window after $generous s, the client still runs"
    exit 1
  fi
}
