# Sourced by the client's benchmark scripts, after they set `here` (the project), `bin` (the build's
# programs) and `results` (the file the runs' lines go to): the web engine's flags, a virtual display
# when there is none, the machine's line, medians, and one run of a benchmark program.

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -ne 0 ] || QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS --no-sandbox"
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")
# Set by a script before its runs: more of the machine's environment, and the test server's options.
machine_env=()
server_options=()

machine_line() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR) printf "median %s (%s-%s)", v[int((NR+1)/2)], v[1], v[NR]}'; }

# bench_run RUN PROGRAM [ARGUMENTS…]: a fresh demo machine (tools/demo-machine) and the test server
# for it, then PROGRAM with the server's host and the arguments on the display; its line is added
# to $results and printed as "run RUN: …".
bench_run() {
  local run=$1 program=$2
  shift 2
  local machine
  machine=$(mktemp -d -t kestrune-bench.XXXXXX)
  (
    while IFS= read -r line; do export "$line"; done < <("$here/tools/demo-machine" "$machine")
    for line in "${machine_env[@]}"; do export "$line"; done
    "$bin/kestrune-testserver" --user demo:demo "${server_options[@]}" "$machine/files" 0 > "$machine/server.url" &
    server=$!
    for _ in $(seq 300); do grep -q http "$machine/server.url" && break; sleep 0.1; done
    host=$(sed -n 's|^http://\([^/]*\)/.*|\1|p' "$machine/server.url")
    "${display[@]}" "$program" "$host" "$@" 2>/dev/null | tee -a "$results" | sed "s/^/run $run: /"
    kill "$server"; wait "$server" 2>/dev/null || true
  )
  rm -rf "$machine"
}
