#!/usr/bin/env bash
# lyrport under a private Xvfb: the demo runs to its end in a real SDL window
# (an X11 window handed to the renderer), with VU1 on the game thread and on
# its own thread, with the built-in window when LY1_RAYLIB asks for it, and
# with the software renderer on 4 workers.
set -euo pipefail
lyrport="$1" demo_elf="$2"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/EachHost.sh"

# Started without arguments, lyrport keeps its card folder beside the boot ELF:
# each run boots a copy of the demo (and its chart) from a folder of its own,
# so that the demo's save stays out of the build.
run() {
  local name="$1"; shift
  mkdir -p "$work/$name"
  cp "$demo_elf" "$(dirname "$demo_elf")/CHART.BIN" "$work/$name/"
  if ! env VAXO_DEFAULT_BOOT_ELF="$work/$name/$(basename "$demo_elf")" "$@" "$lyrport" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -q "Lyrport demo: 33 frames, paced on the V-blank" "$work/$name.out" \
    || { echo "$name: the demo did not finish"; cat "$work/$name.out"; exit 1; }
}

run_each_host
run software LY1_RENDERER=sw LY1_SW_THREADS=4
grep -q "\[gs\] renderer: software" "$work/software.err" || { cat "$work/software.err"; exit 1; }
echo ok
