#!/usr/bin/env bash
# Measures what a program in a window costs while it sits there: CPU time over 10 seconds, from
# /proc/PID/stat, with SDL's software renderer on an Xvfb server of its own.
#   tools/window_cpu.sh PROGRAM [host options and arguments...]
#   e.g. tools/window_cpu.sh build/marlview/marlview          (run in the directory to browse)
#        tools/window_cpu.sh build/tamblo/tamblo samples/PLASMA.FLI 60
# SETTLE (seconds before measuring, default 3) and SECONDS_MEASURED (default 10) change the timing.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [arguments...]" >&2
  exit 2
fi
program=$1
shift
settle=${SETTLE:-3}
span=${SECONDS_MEASURED:-10}

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display" SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software} SDL_FRAMEBUFFER_ACCELERATION=0

"$program" --display=window "$@" >/dev/null 2>&1 &
pid=$!
cleanup() {
  # The program first, while its display is still there to close the window on.
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep "$settle"
before=$(ticks)
sleep "$span"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$span" \
  'BEGIN { printf "cpu: %.2f%% of a core (%d ticks of 1/%d s in %d s)\n", 100 * t / hz / s, t, hz, s }'
