#!/usr/bin/env bash
# The client at rest: the CPU the kestrune process itself uses (user + system, from its own
# accounting in /proc; the web engine's processes are not counted) while its main window waits on
# a virtual X display, on a fresh demo machine against the test server, before a login (the
# introduction screen) and after one (the games view; the start-up login of the settings).
#   client/main/benchmarks/rest_cpu.sh [build folder] [seconds] [runs]   (defaults: build/default, 20, 3)
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$here/build/default}
seconds=${2:-20}
runs=${3:-3}
bin="$build/bin"
[ -x "$bin/kestrune" ] && [ -x "$bin/kestrune-testserver" ] || { echo "build first" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb and xdotool are needed" >&2; exit 1; }
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -ne 0 ] || QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS --no-sandbox"

scratch=$(mktemp -d)
xvfb_pid=
server=
client=
cleanup() {
  [ -n "$client" ] && stop "$client"
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$scratch/display")"

# Ends a process: its ordinary close, else after 5 s for good.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load: $(cut -d' ' -f1-3 /proc/loadavg)"
for state in "before a login" "after a login"; do
  results=()
  for run in $(seq "$runs"); do
    machine="$scratch/machine$run-${state// /-}"
    mkdir -p "$machine"
    (
      while IFS= read -r line; do export "$line"; done < <("$here/tools/demo-machine" "$machine")
      unset DBUS_SESSION_BUS_ADDRESS
      if [ "$state" = "after a login" ]; then
        # The start-up login with the saved user: the demo keeps no password, and the server's
        # user has none.
        hive="$KESTRUNE_HOME/HKEY_LOCAL_MACHINE.reg"
        sed -i 's|^"SearchPath"=.*|&\n"AutoLogin"=dword:1\n"SavePassword"=dword:1\n"Username"="demo"|' "$hive"
      fi
      "$bin/kestrune-testserver" --user demo: "$machine/files" 0 > "$machine/server.url" &
      echo $! > "$machine/server.pid"
      for _ in $(seq 100); do grep -qs http "$machine/server.url" && break; sleep 0.1; done
      host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$machine/server.url")
      DISPLAY=$display "$bin/kestrune" "$host" >/dev/null 2>&1 &
      echo $! > "$machine/client.pid"
    )
    server=$(cat "$machine/server.pid")
    client=$(cat "$machine/client.pid")
    sleep 8 # start-up, the login and the first screen
    if [ "$state" = "after a login" ]; then
      # The login's "Welcome back" waits for its CLOSE button (centred on the screen); the pointer
      # then rests over the main window.
      DISPLAY=$display xdotool mousemove 642 560 click 1
      sleep 4
    fi
    before=$(ticks "$client")
    sleep "$seconds"
    after=$(ticks "$client")
    stop "$client"
    client=
    kill "$server"; wait "$server" 2>/dev/null || true
    server=
    percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
    results+=("$percent")
    echo "  $state, run $run: $percent % of a core over $seconds s"
  done
  printf '%s\n' "${results[@]}" | sort -n |
    awk -v s="$state" '{ v[NR] = $1 } END { printf "%s: median %s %% of a core (%s-%s)\n", s, v[int((NR + 1) / 2)], v[1], v[NR] }'
done
