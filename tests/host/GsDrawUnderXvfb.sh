#!/usr/bin/env bash
# lyrport's entry over the GS drawing program under a private Xvfb: with the
# SDL host (VU1 on the game thread and on its own thread, then on SDL's dummy
# driver) the GS output read back without aspect correction at the 60th frame
# equals the program's reference picture; with the built-in window its
# screenshot does. The program's read-back (through the host's queue) equals
# it too, and the null renderer runs the program to its end.
set -euo pipefail
lyrport="$1" elf="$2" compare="$3" reference="$4"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/EachHost.sh"

launch() {
  local name="$1"; shift
  mkdir -p "$work/$name"
  # The output blur off, so the output holds the merged picture as it is.
  if ! env LY1_GS_BLUR=0 LY1_SHOT_RAW=1 "$@" "$lyrport" "$elf" --mute --shot-every 60 --shots "$work/$name" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
}

run() {
  local name="$1"; shift
  launch "$name" "$@"
  grep -q "\[gs_draw\] read-back equals the reference" "$work/$name.out" \
    || { echo "$name: read-back"; cat "$work/$name.out"; exit 1; }
  # Under a sanitizer the built-in window draws too slowly to reach its 60th
  # frame before the program ends; its read-back is still checked above.
  if [ "$name" = raylib ] && [ -n "${LYR_SANITIZED_BUILD:-}" ]; then return; fi
  [ -f "$work/$name/frame_000060.png" ] || { echo "$name: no frame_000060.png"; ls "$work/$name"; exit 1; }
  # The SDL host's screenshot is aspect-corrected; its output picture is not.
  local picture="$work/$name/frame_000060.png"
  [ "$name" = raylib ] || picture="$work/$name/output_000060.png"
  "$compare" "$picture" "$reference" || { echo "$name: the picture differs"; exit 1; }
}

run_each_host
run dummy SDL_VIDEODRIVER=dummy
grep -q "\[gs\] renderer: OpenGL" "$work/dummy.err" || { cat "$work/dummy.err"; exit 1; }
launch null LY1_RENDERER=null
grep -q "\[gs\] renderer: null" "$work/null.err" || { cat "$work/null.err"; exit 1; }
echo ok
