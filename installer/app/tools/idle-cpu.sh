#!/usr/bin/env bash
# The installer's CPU use while it waits on a screen: the whole process (window loop, sound thread,
# mixer) on a virtual X display, measured from its own accounting in /proc over a span at rest.
#   installer/app/tools/idle-cpu.sh [build folder] [seconds] [runs]
set -euo pipefail
build=${1:-build/default}
seconds=${2:-20}
runs=${3:-3}
disk="$PWD/$build/sample-disk"
program="$PWD/$build/bin/installer"
[ -x "$program" ] && [ -d "$disk" ] || { echo "no $program or $disk: build the installer first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
installer_pid=
cleanup() {
  [ -n "$installer_pid" ] && kill "$installer_pid" 2>/dev/null && wait "$installer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$scratch/display")"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The sound device's thread (SDL names it SDLAudio...), where the music is mixed.
audio_ticks() {
  local sum=0 task
  for task in /proc/"$1"/task/*; do
    case $(cat "$task/comm") in SDLAudio*) sum=$((sum + $(awk '{ print $14 + $15 }' "$task/stat"))) ;; esac
  done
  echo "$sum"
}
hz=$(getconf CLK_TCK)

echo "installer at rest on the language screen, ${seconds} s a run, whole process (user + system):"
for run in $(seq "$runs"); do
  home="$scratch/home$run"
  mkdir -p "$home"
  # The sound goes to /dev/null through SDL's disk driver: the mixer runs as it would on a desktop.
  DISPLAY=$display HOME=$home KESTRUNE_HOME=$home/.kestrune XDG_CONFIG_HOME=$home/.config \
    XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home SDL_VIDEODRIVER=x11 \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$program" -CDPath "$disk" >/dev/null 2>&1 &
  installer_pid=$!
  sleep 3 # start-up: window, music, first frame
  before=$(ticks "$installer_pid")
  audio_before=$(audio_ticks "$installer_pid")
  sleep "$seconds"
  after=$(ticks "$installer_pid")
  audio_after=$(audio_ticks "$installer_pid")
  kill "$installer_pid"; wait "$installer_pid" 2>/dev/null || true
  installer_pid=
  awk -v t=$((after - before)) -v a=$((audio_after - audio_before)) -v hz="$hz" -v s="$seconds" -v r="$run" \
    'BEGIN { printf "  run %d: %.2f %% of a core (the sound thread %.2f %%, the rest %.2f %%)\n", r,
             100 * t / hz / s, 100 * a / hz / s, 100 * (t - a) / hz / s }'
done
