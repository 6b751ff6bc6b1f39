# Sourced by the program's script tests. What they wait for (the web engine's start above all) comes
# well within this many seconds, however busy the machine: beside other builds and tests a start took
# minutes where it takes a second at rest.
generous=300

# wait_until <command> [arguments...]: true once the command succeeds, false when it still fails after
# $generous seconds.
wait_until() {
  local end=$((SECONDS + generous))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# gone <pid>: true once the process has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }
