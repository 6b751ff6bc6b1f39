# Sourced by the program's script tests: a machine of its own in $work, the test server on it and
# the client against it. Sets $host, $server and $client; a step that fails ends the test.
mkdir -m 700 "$work/runtime"
export KESTRUNE_HOME="$work/home" KESTRUNE_DATA="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export KESTRUNE_DRIVES="c:=$work/c"
mkdir -p "$work/c" "$work/files"

# start_server <kestrune-testserver program>
start_server() {
  "$1" "$work/files" 0 > "$work/server.out" &
  server=$!
  for _ in $(seq 600); do grep -q http "$work/server.out" && break; sleep 0.1; done
  host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$work/server.out")
  [ -n "$host" ] || { echo "the test server did not start"; exit 1; }
}

# start_client <kestrune program>: its standard error in $work/client.err, its main window up.
start_client() {
  "$1" "$host" 2> "$work/client.err" &
  client=$!
  # A loaded two-core machine may take long to start the web engine: wait up to 90 s.
  for _ in $(seq 900); do grep -q "kestrune: running" "$work/client.err" && break; kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
  if ! grep -q "kestrune: running, login server $host" "$work/client.err"; then
    echo "--- client's standard error:"; cat "$work/client.err"
    echo "--- server:"; cat "$work/server.out"
    kill -0 "$client" 2>/dev/null && echo "no main window after 90 s, the client still runs" || echo "the client ended without a main window"
    exit 1
  fi
}
