#!/usr/bin/env bash
# Frames per second per renderer and window size under a private Xvfb, from
# the host's own report: with LY1_STATS the SDL host ends its run with the
# frame rate from its first present to its last and the main thread's time per
# frame split into events, GS work, present and waiting for the EE. Prints one
# line per run; with no arguments the program runs the bundled demo.
#   bash scripts/measure-frames.sh [lyrport arguments...]
# MEASURE_RENDERERS and MEASURE_SIZES narrow the runs ("opengl sw:4",
# "1280x960", "fullscreen"); LYRPORT names the program, MEASURE_FRAMES ends each run there.
# MEASURE_SPREAD spaces the demo's notes that many times wider (the chart
# writer's spread), for a run longer than the default chart's ~33 frames.
set -euo pipefail
cd "$(dirname "$0")/.."
lyrport="${LYRPORT:-build/runtime/lyrport}"
demo_elf=""
[ $# -gt 0 ] || demo_elf="$(dirname "$lyrport")/../app/demo.elf"
[ -z "$demo_elf" ] || [ -f "$demo_elf" ] || { echo "measure-frames: no demo at $demo_elf" >&2; exit 1; }
renderers="${MEASURE_RENDERERS:-opengl sw:0 sw:2 sw:4 null}"
sizes="${MEASURE_SIZES:-640x480 1280x960 1920x1080}"
[ -x "$lyrport" ] || { echo "measure-frames: no program at $lyrport" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_screen=1920x1080x24
source tests/host/StartXvfb.sh
# A "fullscreen" run has a window manager (matchbox) on the screen when one
# is installed, stopped after the run (it would fill the screen with the
# windowed runs too); without it the window merely covers the screen.
wm_pid=""
stop_wm() { [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true; wm_pid=""; }
trap 'stop_wm; cleanup' EXIT
start_wm() {
  command -v matchbox-window-manager > /dev/null || return 0
  matchbox-window-manager -use_titlebar no > "$work/wm.log" 2>&1 &
  wm_pid=$!
  sleep 0.5
}

echo "lyrport ${*:-(the demo)} per renderer and window size (the host's LY1_STATS run summary)"
for renderer in $renderers; do
  name="${renderer%%:*}" threads="${renderer#*:}"
  [ "$threads" = "$renderer" ] && threads=2
  for size in $sizes; do
    run="$work/$name-$threads-$size"
    mkdir -p "$run"
    # The demo keeps its card folder beside its ELF: each run gets a copy.
    [ -z "$demo_elf" ] || cp "$demo_elf" "$(dirname "$demo_elf")/CHART.BIN" "$run/"
    [ -z "$demo_elf" ] || [ -z "${MEASURE_SPREAD:-}" ] ||
      "$(dirname "$demo_elf")/demo_chart_writer" "$run/CHART.BIN" "$MEASURE_SPREAD"
    vars=(LY1_RENDERER="$name" LY1_SW_THREADS="$threads" LY1_STATS=1)
    [ -z "$demo_elf" ] || vars+=(VAXO_DEFAULT_BOOT_ELF="$run/$(basename "$demo_elf")")
    if [ "$size" = fullscreen ]; then start_wm; vars+=(LY1_FULLSCREEN=1); else vars+=(LY1_WINDOW="$size"); fi
    if ! env "${vars[@]}" \
        ${MEASURE_FRAMES:+LY1_EXIT_AT=$MEASURE_FRAMES} "$lyrport" --mute "$@" > "$run.out" 2> "$run.err"; then
      printf '%-10s %-10s lyrport failed: %s\n' "$renderer" "$size" "$(tail -1 "$run.err")"
      stop_wm
      continue
    fi
    stop_wm
    summary="$(grep -h "^\[gs\] run: " "$run.out" | tail -1)"
    printf '%-10s %-10s %s (load %s)\n' "$renderer" "$size" "${summary#\[gs\] run: }" "$(cut -d' ' -f1 /proc/loadavg)"
  done
done
